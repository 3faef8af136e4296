#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

// Keeps the display awake while held: the session's screen saver is asked not to blank it
// (org.freedesktop.ScreenSaver Inhibit, UnInhibit on release); where the session has no screen
// saver service, logind's idle lock is taken instead and let go by closing its descriptor. A
// desktop with neither keeps its own idle rules: holding then asks nothing and fails nothing.
class DisplaySleepInhibitor : public QObject {
    Q_OBJECT
public:
    // Without a system bus given, logind's is reached only once the session bus has answered that
    // it has no screen saver.
    explicit DisplaySleepInhibitor(QString reason, QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                   std::optional<QDBusConnection> systemBus = std::nullopt, QObject* parent = nullptr);
    ~DisplaySleepInhibitor() override;

    // Held or released; the same again asks nothing.
    void setHeld(bool held);
    bool held() const { return m_held; }
    // Whether a screen saver cookie or a logind lock is in hand now.
    bool inhibiting() const { return m_cookie.has_value() || m_idleLock.isValid(); }

Q_SIGNALS:
    void inhibitingChanged(bool inhibiting);

private:
    void ask();
    void askLogind();
    void letGo();

    QString m_reason;
    QDBusConnection m_session;
    std::optional<QDBusConnection> m_system;
    bool m_held = false;
    bool m_asking = false;
    std::optional<uint> m_cookie;
    QDBusUnixFileDescriptor m_idleLock;
};

} // namespace tarvo
