#pragma once

#include <QObject>
#include <QVariant>

namespace tarvo {

// Tells the application when the clipboard's text changes ("tarvo.clipboard_monitor/events") and
// reads it on request ("tarvo.clipboard_monitor/methods": start, stop, readText). The text is
// handed over and never written anywhere else.
class ClipboardMonitorPlugin : public QObject {
    Q_OBJECT
public:
    explicit ClipboardMonitorPlugin(QObject* parent = nullptr);
    ~ClipboardMonitorPlugin() override;

    bool start();
    void stop();
    bool started() const { return m_started; }
    // The clipboard's text, or null when it holds none.
    static QVariant readText();

private:
    void onChanged();
    bool m_started = false;
};

} // namespace tarvo
