#pragma once

#include "core/utils/clock.h"
#include "core/utils/clock_waits.h"
#include "features/floating_capture/domain/repositories/clipboard_monitor.h"

#include <QCoroTask>
#include <QList>
#include <QMap>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

// Where the watcher hears of clipboard changes.
class ClipboardSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<> start(std::chrono::milliseconds interval) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<std::optional<QString>> readText() = 0;
    virtual void dispose() = 0;

Q_SIGNALS:
    // The clipboard's text after a change.
    void changed(const QString& text);
};

// The runner's clipboard monitor ("tarvo.clipboard_monitor/methods" and "/events").
class NativeClipboardSource final : public ClipboardSource {
public:
    using ClipboardSource::ClipboardSource;
    ~NativeClipboardSource() override;
    QCoro::Task<> start(std::chrono::milliseconds interval) override;
    QCoro::Task<> stop() override;
    QCoro::Task<std::optional<QString>> readText() override;
    void dispose() override;

private:
    bool m_started = false;
    QMetaObject::Connection m_events;
};

// The clipboard watcher: starts the source for its first consumer and stops it after the last;
// drops the echo of what the clipboard held before it started; announces each copied text and
// each eligible media link once within 60 seconds. Copied text is handed on, never logged.
class ClipboardMonitorService final : public ClipboardMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDedupWindow{60000};

    ClipboardMonitorService(std::shared_ptr<ClipboardSource> source, TimeSource now = systemTimeSource(),
                            QObject* parent = nullptr);
    ~ClipboardMonitorService() override;

    QFuture<void> acquire(ClipboardMonitorConsumer consumer) override;
    QFuture<void> release(ClipboardMonitorConsumer consumer) override;
    QFuture<void> dispose();
    std::optional<QString> normalizeEligibleMediaUrl(const QString& text) const override;
    void allowRetry(const QString& url) override;
    void resetDedup() override { m_seen.clear(); }
    bool isRunning() const { return m_running; }

private:
    QFuture<void> serialize(std::function<QCoro::Task<>()> step);
    QCoro::Task<> startSource();
    QCoro::Task<> stopSource();
    void processClipboardChange(const QString& text);

    std::shared_ptr<ClipboardSource> m_source;
    TimeSource m_now;
    QMap<QString, QDateTime> m_seen;
    std::optional<QString> m_baseline;
    bool m_ignoreBaselineEcho = false;
    bool m_running = false;
    bool m_disposed = false;
    QList<ClipboardMonitorConsumer> m_consumers;
    QMetaObject::Connection m_subscription;
    std::shared_ptr<Signal> m_tail;
};

} // namespace tarvo
