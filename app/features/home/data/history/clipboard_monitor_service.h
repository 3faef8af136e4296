#pragma once

#include "core/utils/clock.h"
#include "features/home/domain/history/clipboard_radar_ports.h"

#include <QHash>
#include <QList>

#include <functional>

namespace tarvo {

// Where the watcher reads copied text. The system source follows QClipboard; tests hand in their
// own and announce changes themselves.
struct ClipboardSource {
    // Begins calling `changed` after each clipboard change; false when no clipboard can be watched.
    std::function<bool(QObject* context, std::function<void()> changed)> start;
    std::function<void()> stop;
    std::function<QString()> read;

    static ClipboardSource system();
};

// The one clipboard watcher of the program: it runs while at least one consumer holds it and
// announces every copied text and, once a minute at most per link, every copied media link.
// Copied text is handed on, never logged.
class ClipboardMonitorService : public ClipboardMonitor {
    Q_OBJECT
public:
    static constexpr qint64 kRepeatedLinkWindowMs = 60'000;

    explicit ClipboardMonitorService(ClipboardSource source = ClipboardSource::system(),
                                     TimeSource now = systemTimeSource(), QObject* parent = nullptr);
    ~ClipboardMonitorService() override;

    QFuture<void> acquire(ClipboardMonitorConsumer consumer) override;
    QFuture<void> release(ClipboardMonitorConsumer consumer) override;
    std::optional<QString> normalizeEligibleMediaUrl(const QString& text) const override;

    bool isWatching() const { return m_watching; }
    // Stops for good; later acquisitions fail.
    void dispose();

private:
    void onClipboardChanged();
    void stopWatching();

    ClipboardSource m_source;
    TimeSource m_now;
    QList<ClipboardMonitorConsumer> m_consumers;
    QHash<QString, qint64> m_recentLinks;
    bool m_watching = false;
    bool m_disposed = false;
    // Bumped when watching stops, so that a change announced by an earlier start is ignored.
    quint64 m_session = 0;
};

} // namespace tarvo
