#pragma once

#include <QObject>

namespace tarvo {

// The system's sleep and wake-up, from logind's PrepareForSleep on the system bus (nothing when
// the bus or logind does not answer).
class PowerEventSource : public QObject {
    Q_OBJECT
public:
    explicit PowerEventSource(QObject* parent = nullptr);
    bool connected() const { return m_connected; }

Q_SIGNALS:
    // "suspend" before the system sleeps, "resume" after it woke.
    void powerEvent(const QString& event);

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    bool m_connected = false;
};

} // namespace tarvo
