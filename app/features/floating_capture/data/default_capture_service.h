/*
 * Declares the capture engine and the small tracker it uses for its longer cooldown. Input arrives
 * by two signals, copied links from the monitor and events from the popup window; results leave
 * through sideEffect and snoozeChanged. The private state falls into three groups: cooldown
 * records keyed by link, the single candidate waiting out the debounce, and the chain that keeps
 * processing in order.
 */
#pragma once

#include "core/utils/clock.h"
#include "features/floating_capture/data/capture_stores.h"
#include "core/utils/clock_waits.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"
#include "features/floating_capture/domain/repositories/clipboard_monitor.h"
#include "features/floating_capture/domain/floating_window.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// Links acted on in the last two minutes, ten at most.
class RecentUrlTracker {
public:
    static constexpr qint64 kWindowMs = 120000;
    static constexpr int kLimit = 10;
    explicit RecentUrlTracker(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}
    void markActioned(const QString& url);
    // Not const, because it also drops expired entries.
    bool isRecentlyActioned(const QString& url);
    void remove(const QString& url) { m_entries.removeIf([&](const auto& e) { return e.first == url; }); }
    void clear() { m_entries.clear(); }

private:
    void evictExpired();
    std::shared_ptr<Clock> m_clock;
    // Oldest first, with each link at most once; eviction at the limit relies on this order.
    QList<std::pair<QString, QDateTime>> m_entries;
};

// The floating capture's engine: takes the links the clipboard watcher reports, decides whether
// to offer each, fetches its preview and shows or queues it in the popup; turns the popup's
// events into side effects; owns the snooze.
class DefaultCaptureService final : public QObject {
    Q_OBJECT
public:
    using PreviewResolver = std::function<QFuture<VideoPreview>(const QString& url)>;
    // Whether the main window has the focus; a failure counts as focused.
    using FocusQuery = std::function<bool()>;
    static constexpr std::chrono::milliseconds kDebounce{1500};
    // Serves both as the length of the block after an action and as the least time between two
    // "deduplicated" notices for one link.
    static constexpr qint64 kBlockMs = 60000;

    DefaultCaptureService(std::shared_ptr<ClipboardMonitor> monitor, std::shared_ptr<FloatingWindow> window,
                          PreviewResolver previews, std::shared_ptr<SnoozeStore> snoozeStore, FocusQuery focused,
                          std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~DefaultCaptureService() override;

    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> dispose();
    const SnoozeState& currentSnooze() const { return m_snooze; }
    QCoro::Task<> snoozeFor(SnoozeDuration duration);
    void resumeFromSnooze();
    void resetCooldowns();
    void allowDownloadRetry(const QString& url);
    void setMainWindowForeground(bool foreground);
    bool isStarted() const { return m_started; }

Q_SIGNALS:
    void sideEffect(const tarvo::CaptureSideEffect& effect);
    void snoozeChanged(const tarvo::SnoozeState& state);

private:
    void ensureNotDisposed(const char* operation) const;
    void enqueueUrl(const QString& url, bool afterDebounce);
    void maybeNotifyDeduplicated(const QString& url);
    void processSerialized(const QString& url);
    // The generation is the one in force when the link was queued; a mismatch with
    // m_workGeneration means the work is stale.
    QCoro::Task<> processUrl(QString url, quint64 generation);
    bool foregroundBlocksCapture() const;
    void onWindowEvent(const FloatingWindowEvent& event);
    void invalidatePendingClipboardWork();
    void markActioned(const QString& url);
    void cancelPendingCandidate();
    void emitEffect(const CaptureSideEffect& effect);
    void hidePopup();
    VideoPreview fallbackPreview(const QString& url) const;

    std::shared_ptr<ClipboardMonitor> m_monitor;
    std::shared_ptr<FloatingWindow> m_window;
    // May be empty, in which case previews are built from the link's classification alone.
    PreviewResolver m_previews;
    std::shared_ptr<SnoozeStore> m_snoozeStore;
    FocusQuery m_focused;
    std::shared_ptr<Clock> m_clock;
    bool m_started = false;
    bool m_disposed = false;
    SnoozeState m_snooze;
    // Only ever goes up, so a number handed out earlier can't become current again.
    quint64 m_workGeneration = 0;
    // Must stay below m_clock, from which it is initialized.
    RecentUrlTracker m_recent;
    QHash<QString, QDateTime> m_postActionBlockUntil;
    QHash<QString, QDateTime> m_dedupNoticeAt;
    std::unique_ptr<ScheduledCall> m_pendingCandidateTimer;
    // Set together with the timer, and compared when it fires to make sure the call is still for
    // this link.
    std::optional<QString> m_pendingCandidateUrl;
    // The signal of the link queued last; the next one waits for it. Null until the first link is
    // queued.
    std::shared_ptr<Signal> m_processingTail;
    QHash<QString, VideoPreview> m_shownPreviews;
    // The keys of m_shownPreviews from least to most recently used. The two must change together,
    // or the limit would stop matching the map.
    QList<QString> m_shownOrder;
    QMetaObject::Connection m_urlSubscription;
    QMetaObject::Connection m_eventSubscription;
};

} // namespace tarvo
