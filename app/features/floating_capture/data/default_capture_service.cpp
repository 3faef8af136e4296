/*
 * Turns links copied to the clipboard into popup previews, and clicks in the popup into side
 * effects. A copied link enters through enqueueUrl, which applies the cooldowns and, while the
 * popup is visible, a short wait; processSerialized then queues it so that processUrl handles one
 * link at a time. A work generation number ties these steps together: raising it makes waiting or
 * half-fetched links drop out at their next check. start(), stop(), dispose() and processUrl can
 * outlive the service while suspended, so they test a QPointer before touching members again.
 */
#include "features/floating_capture/data/default_capture_service.h"

#include "core/errors/general_errors.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/floating_capture/domain/url_pattern_service.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo {

namespace {

// Bounds the previews remembered for later download clicks. Past it, the link shown or downloaded
// longest ago is forgotten, and a click on it gets a fallback preview instead.
constexpr int kShownPreviewLimit = 32;

} // namespace

// An entry lives for strictly less than the window: a link marked at 0 ms still counts at 119999
// ms and is gone at 120000 ms.
void RecentUrlTracker::evictExpired()
{
    const QDateTime now = m_clock->now();
    m_entries.removeIf([&](const auto& e) { return e.second.msecsTo(now) >= kWindowMs; });
}

// Expired entries go first so that they don't use up the limit, and an older entry for the same
// link is removed so that each link appears once. Appending keeps the list in order of time, which
// is why removeFirst() drops the oldest: with ten live links, marking an eleventh forgets the
// first.
void RecentUrlTracker::markActioned(const QString& url)
{
    evictExpired();
    remove(url);
    if (m_entries.size() >= kLimit)
        m_entries.removeFirst();
    m_entries.append({url, m_clock->now()});
}

// Evicts before searching, so a match is always inside the window; asking therefore also changes
// the list.
bool RecentUrlTracker::isRecentlyActioned(const QString& url)
{
    evictExpired();
    for (const auto& e : m_entries)
        if (e.first == url)
            return true;
    return false;
}

// The tracker is built from m_clock, not from the parameter, which has already been moved from.
// This relies on m_clock being declared before m_recent in the class.
DefaultCaptureService::DefaultCaptureService(std::shared_ptr<ClipboardMonitor> monitor,
                                             std::shared_ptr<FloatingWindow> window, PreviewResolver previews,
                                             std::shared_ptr<SnoozeStore> snoozeStore, FocusQuery focused,
                                             std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_monitor(std::move(monitor)), m_window(std::move(window)), m_previews(std::move(previews)),
      m_snoozeStore(std::move(snoozeStore)), m_focused(std::move(focused)), m_clock(std::move(clock)), m_recent(m_clock)
{
}

DefaultCaptureService::~DefaultCaptureService()
{
    QObject::disconnect(m_urlSubscription);
    QObject::disconnect(m_eventSubscription);
}

// In the coroutines that call this, the error is stored in the returned task and reaches the
// caller when it is awaited; resumeFromSnooze throws it directly.
void DefaultCaptureService::ensureNotDisposed(const char* operation) const
{
    if (m_disposed)
        throw StateError(QStringLiteral("DefaultCaptureService.") + QLatin1String(operation)
                         + QStringLiteral("() called after dispose()"));
}

QCoro::Task<> DefaultCaptureService::start()
{
    ensureNotDisposed("start");
    if (m_started)
        co_return;
    // Set before the await, so a second start() during a pending acquire returns at once. That
    // early return does not mean the monitor has been acquired yet.
    m_started = true;
    QPointer<DefaultCaptureService> self(this);
    std::exception_ptr failure;
    try {
        m_snooze = m_snoozeStore->read();
        Q_EMIT snoozeChanged(m_snooze);
        // Both connections are made before the acquire, so a link reported while it is still
        // pending is not missed.
        m_urlSubscription = connect(m_monitor.get(), &ClipboardMonitor::urlCopied, this,
                                    [this](const QString& url) { enqueueUrl(url, false); });
        m_eventSubscription = connect(m_window.get(), &FloatingWindow::event, this, &DefaultCaptureService::onWindowEvent);
        QFuture<void> acquiring = m_monitor->acquire(ClipboardMonitorConsumer::floatingCapture);
        co_await acquiring;
        if (!self)
            co_return;
        appLogger().info(QStringLiteral("[Capture] started; snooze=")
                         + (m_snooze.duration ? snoozeDurationName(*m_snooze.duration) : QStringLiteral("inactive")));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Undoes the partial start so that start() can be tried again, then passes the original error
    // on. If the service was destroyed during the wait, only the rethrow is left to do.
    if (self) {
        m_started = false;
        ++m_workGeneration;
        cancelPendingCandidate();
        QObject::disconnect(m_urlSubscription);
        QObject::disconnect(m_eventSubscription);
        appLogger().error(QStringLiteral("[Capture] start failed"));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> DefaultCaptureService::stop()
{
    ensureNotDisposed("stop");
    cancelPendingCandidate();
    if (!m_started)
        co_return;
    m_started = false;
    // Clearing m_started alone would not be enough: after a quick restart, links queued before the
    // stop would look valid again. Their old generation number still rules them out.
    ++m_workGeneration;
    QPointer<DefaultCaptureService> self(this);
    try {
        QFuture<void> releasing = m_monitor->release(ClipboardMonitorConsumer::floatingCapture);
        co_await releasing;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Capture] clipboard monitor stop failed"), exceptionText(e));
    }
    if (!self)
        co_return;
    // Also reached when the release failed, since that error is only logged; the service stops
    // listening either way.
    QObject::disconnect(m_urlSubscription);
    QObject::disconnect(m_eventSubscription);
    if (m_window->isVisible()) {
        try {
            QCoro::Task<> hiding = m_window->hide();
            co_await hiding;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("[Capture] hide on stop failed"), exceptionText(e));
        }
    }
    appLogger().info(QStringLiteral("[Capture] stopped"));
}

QCoro::Task<> DefaultCaptureService::dispose()
{
    if (m_disposed)
        co_return;
    ++m_workGeneration;
    QPointer<DefaultCaptureService> self(this);
    // The stop has to come before m_disposed is set, because stop() throws once the service is
    // disposed.
    if (m_started) {
        QCoro::Task<> stopping = stop();
        co_await stopping;
        if (!self)
            co_return;
    }
    m_disposed = true;
    m_pendingCandidateTimer.reset();
    try {
        QCoro::Task<> disposing = m_window->dispose();
        co_await disposing;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Capture] floatingWindow.dispose failed"), exceptionText(e));
    }
}

QCoro::Task<> DefaultCaptureService::snoozeFor(SnoozeDuration duration)
{
    ensureNotDisposed("snoozeFor");
    // The new state is stored and announced before the popup is hidden, so a failing hide leaves
    // the snooze in force. A link in mid-fetch meets it at processUrl's second snooze check.
    m_snooze = SnoozeState{resolveSnoozeEnd(duration, m_clock->now()), duration};
    m_snoozeStore->write(m_snooze);
    Q_EMIT snoozeChanged(m_snooze);
    if (m_window->isVisible()) {
        try {
            QCoro::Task<> hiding = m_window->hide();
            co_await hiding;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("[Capture] hide on snooze failed"), exceptionText(e));
        }
    }
    // This is the one duration that gets a toast; the others are only logged.
    if (duration == SnoozeDuration::untilManuallyResumed)
        emitEffect(ShowSnoozeToast{});
    appLogger().info(QStringLiteral("[Capture] snoozed for ") + snoozeDurationName(duration));
}

void DefaultCaptureService::resumeFromSnooze()
{
    ensureNotDisposed("resumeFromSnooze");
    m_snooze = SnoozeState{};
    m_snoozeStore->write(m_snooze);
    Q_EMIT snoozeChanged(m_snooze);
    appLogger().info(QStringLiteral("[Capture] resumed from snooze"));
}

// Clears all three places that can hold back a repeated link: the recent list, the timed block and
// the monitor's own memory. The times of the last "deduplicated" notices stay as they are.
void DefaultCaptureService::resetCooldowns()
{
    m_recent.clear();
    m_postActionBlockUntil.clear();
    m_monitor->resetDedup();
    appLogger().info(QStringLiteral("[Capture] cooldowns reset by user"));
}

// Releases one link from the same three places as resetCooldowns. Leaving it in either local one
// would make enqueueUrl drop the next copy.
void DefaultCaptureService::allowDownloadRetry(const QString& url)
{
    m_recent.remove(url);
    m_postActionBlockUntil.remove(url);
    m_monitor->allowRetry(url);
    appLogger().info(QStringLiteral("[Capture] retry suppression released for ") + url);
}

void DefaultCaptureService::setMainWindowForeground(bool foreground)
{
    // Losing the foreground needs no action: processUrl asks for the focus itself whenever a link
    // comes through.
    if (m_disposed || !foreground)
        return;
    invalidatePendingClipboardWork();
    hidePopup();
}

void DefaultCaptureService::cancelPendingCandidate()
{
    m_pendingCandidateTimer.reset();
    m_pendingCandidateUrl.reset();
}

void DefaultCaptureService::invalidatePendingClipboardWork()
{
    // Links already queued or being fetched keep the number they were given, so they no longer
    // match; links copied from now on take the new one.
    ++m_workGeneration;
    cancelPendingCandidate();
}

// The two records cover different cases. The recent list lasts 120 seconds but holds ten links;
// the block lasts 60 seconds with no limit on count. If eleven links are actioned within a minute,
// the first has left the list but is still blocked.
void DefaultCaptureService::markActioned(const QString& url)
{
    m_recent.markActioned(url);
    m_postActionBlockUntil.insert(url, m_clock->now().addMSecs(kBlockMs));
}

void DefaultCaptureService::emitEffect(const CaptureSideEffect& effect)
{
    if (!m_disposed)
        Q_EMIT sideEffect(effect);
}

void DefaultCaptureService::hidePopup()
{
    // Starts the hide without waiting for it; a QCoro task runs on after its handle is dropped.
    // The window is passed as a parameter because parameters are kept in the coroutine's own
    // frame, while captures would die with the temporary lambda. Errors are caught inside, as
    // nobody awaits the result.
    QCoro::Task<> hiding = [](std::shared_ptr<FloatingWindow> window) -> QCoro::Task<> {
        try {
            QCoro::Task<> h = window->hide();
            co_await h;
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("[Capture] hide failed"), exceptionText(e));
        }
    }(m_window);
    Q_UNUSED(hiding);
}

// Called once for a fresh copy and, if the link had to wait, a second time with afterDebounce set.
// A fresh copy cancels the waiting candidate even if it is then dropped itself, so the newest copy
// wins.
void DefaultCaptureService::enqueueUrl(const QString& url, bool afterDebounce)
{
    if (!afterDebounce)
        cancelPendingCandidate();
    const QDateTime now = m_clock->now();
    if (m_recent.isRecentlyActioned(url)) {
        appLogger().info(QStringLiteral("[Capture] dropped (recently actioned, in cooldown): ") + url);
        maybeNotifyDeduplicated(url);
        return;
    }
    const auto blocked = m_postActionBlockUntil.constFind(url);
    if (blocked != m_postActionBlockUntil.constEnd() && *blocked > now) {
        appLogger().info(QStringLiteral("[Capture] dropped (post-action blocklist active until ")
                         + blocked->toString(Qt::ISODate) + QStringLiteral("): ") + url);
        maybeNotifyDeduplicated(url);
        return;
    }
    // Drops blocks that have run out, so the map does not keep links that are no longer held back.
    m_postActionBlockUntil.removeIf([&](const auto& e) { return e.value() < now; });
    // With no popup on screen the link goes ahead at once. With one visible it waits 1500 ms: if A
    // is copied at 0 ms and B at 1000 ms, A is discarded and B goes ahead at 2500 ms.
    if (!m_window->isVisible() || afterDebounce) {
        processSerialized(url);
        return;
    }
    m_pendingCandidateUrl = url;
    const quint64 generation = m_workGeneration;
    QPointer<DefaultCaptureService> self(this);
    m_pendingCandidateTimer = m_clock->callAfter(kDebounce, this, [self, url, generation] {
        // The call goes through only if this link is still the candidate and nothing stopped,
        // disposed or invalidated the work during the wait.
        if (!self || self->m_pendingCandidateUrl != url || !self->m_started || self->m_disposed
            || self->m_workGeneration != generation)
            return;
        self->m_pendingCandidateUrl.reset();
        // The timer's own handle goes once its call has run.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->m_pendingCandidateTimer.reset();
        });
        // Runs the cooldown checks again, because a direct download marks its link as actioned
        // without raising the generation.
        self->enqueueUrl(url, true);
    });
}

// Sends at most one notice per link a minute: after one at 0 ms, a repeat at 59999 ms is silent
// and one at 60000 ms is announced. Old times are pruned on each notice sent.
void DefaultCaptureService::maybeNotifyDeduplicated(const QString& url)
{
    const QDateTime now = m_clock->now();
    const auto last = m_dedupNoticeAt.constFind(url);
    if (last != m_dedupNoticeAt.constEnd() && last->msecsTo(now) < kBlockMs)
        return;
    m_dedupNoticeAt.insert(url, now);
    m_dedupNoticeAt.removeIf([&](const auto& e) { return e.value().msecsTo(now) > kBlockMs; });
    emitEffect(NotifyUrlDeduplicated{url});
}

// Chains the links: each call makes its own signal the new tail and waits for the one before it,
// so B's processing begins after A's has ended. The generation is taken here and not when the turn
// comes, so an invalidation in between also catches links still in the queue.
void DefaultCaptureService::processSerialized(const QString& url)
{
    const quint64 generation = m_workGeneration;
    auto previous = m_processingTail;
    auto done = std::make_shared<Signal>();
    m_processingTail = done;
    QPointer<DefaultCaptureService> self(this);
    [](QPointer<DefaultCaptureService> engine, std::shared_ptr<Signal> before, std::shared_ptr<Signal> after, QString link,
       quint64 gen) -> QCoro::Task<> {
        if (before) {
            auto waiting = before->wait();
            co_await waiting;
        }
        // If the service is gone the link is skipped, but the signal below is still completed so
        // that the next in the chain can go on.
        if (engine) {
            try {
                QCoro::Task<> processing = engine->processUrl(link, gen);
                co_await processing;
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("[Capture] processUrl failed for ") + link, exceptionText(e));
            }
        }
        after->complete(true);
    }(self, previous, done, url, generation);
}

// When the focus can't be known, because no query was given or it threw, capture is blocked rather
// than risking a popup over the main window.
bool DefaultCaptureService::foregroundBlocksCapture() const
{
    try {
        return !m_focused || m_focused();
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Capture] main-window focus unavailable"), exceptionText(e));
        return true;
    }
}

VideoPreview DefaultCaptureService::fallbackPreview(const QString& url) const
{
    VideoPreview preview = UrlPatternService::classify(url).toPreview();
    preview.rawUrl = url;
    return preview;
}

// The url is taken by value so that the coroutine's frame owns it across its waits. Conditions are
// checked again after each wait, since focus, snooze and cooldowns can all change meanwhile.
QCoro::Task<> DefaultCaptureService::processUrl(QString url, quint64 generation)
{
    QPointer<DefaultCaptureService> self(this);
    // The pointer is tested first, because reading m_workGeneration needs a live service.
    const auto invalidated = [&] { return !self || m_workGeneration != generation; };
    if (!m_started || m_disposed || invalidated())
        co_return;
    if (foregroundBlocksCapture() || invalidated())
        co_return;
    if (m_snooze.isActive(m_clock->now())) {
        appLogger().info(QStringLiteral("[Capture] dropped (snoozed): ") + url);
        co_return;
    }
    UrlClassification classification = UrlPatternService::classify(url);
    // A link the classifier can't place gets a second chance with the monitor's media rule. Text
    // classified as notUrl does not.
    const bool takenAsVideo = classification.urlType == UrlType::unknown && m_monitor->normalizeEligibleMediaUrl(url);
    if (takenAsVideo)
        classification.urlType = UrlType::video;
    if (classification.urlType == UrlType::notUrl || classification.urlType == UrlType::unknown) {
        appLogger().info(QStringLiteral("[Capture] dropped (not a known URL): ") + url);
        co_return;
    }
    VideoPreview preview;
    bool fetched = false;
    if (m_previews) {
        try {
            QFuture<VideoPreview> resolving = m_previews(url);
            preview = co_await resolving;
            // Set only once the await has succeeded, so a missing resolver and a failed fetch both
            // lead to the fallback built from the classification.
            fetched = true;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("[Capture] preview fetch failed; using fallback"), exceptionText(e));
        }
    }
    if (!self)
        co_return;
    if (!fetched) {
        preview = classification.toPreview();
        preview.rawUrl = url;
    }
    // A preview that does not know the link's kind is a video only where the link was taken as one
    // for its media host; otherwise the preview's own word stands.
    if (preview.urlType == UrlType::unknown && takenAsVideo)
        preview.urlType = UrlType::video;
    // The recent list is asked again because a direct download during the fetch marks the link but
    // leaves the generation unchanged.
    if (invalidated() || m_recent.isRecentlyActioned(url)) {
        appLogger().info(QStringLiteral("[Capture] dropped post-fetch (work invalidated): ") + url);
        co_return;
    }
    if (m_snooze.isActive(m_clock->now())) {
        appLogger().info(QStringLiteral("[Capture] dropped post-fetch (snoozed mid-fetch): ") + url);
        co_return;
    }
    // Sent before the popup is touched, so listeners get the preview even if the popup is then
    // held back. Their handlers may change focus or invalidate the work, hence the check that
    // follows.
    emitEffect(ClipboardPreviewCaptured{preview});
    if (foregroundBlocksCapture() || invalidated())
        co_return;
    try {
        // The popup is in one of three states: not yet created, so it is spawned and then shown;
        // visible, so the preview joins its queue; or created but hidden, so it is shown with this
        // preview.
        if (!m_window->isSpawned()) {
            QCoro::Task<> spawning = m_window->spawn(preview);
            co_await spawning;
            if (!self)
                co_return;
            if (foregroundBlocksCapture() || invalidated()) {
                QCoro::Task<> hiding = m_window->hide();
                co_await hiding;
                co_return;
            }
            QCoro::Task<> showing = m_window->show();
            co_await showing;
        } else if (m_window->isVisible()) {
            QCoro::Task<> pushing = m_window->pushQueue(preview);
            co_await pushing;
        } else {
            QCoro::Task<> showing = m_window->showPreview(preview);
            co_await showing;
        }
        if (!self)
            co_return;
        // The main window may have come forward while the popup was opening. The popup is then
        // hidden again and the preview is not remembered as shown.
        if (invalidated() || foregroundBlocksCapture()) {
            QCoro::Task<> hiding = m_window->hide();
            co_await hiding;
            co_return;
        }
        m_shownPreviews.insert(url, preview);
        // Removing before appending keeps each link in the order list once, with the latest at the
        // end. A 33rd link pushes out the one at the front, from both the list and the map.
        m_shownOrder.removeAll(url);
        m_shownOrder.append(url);
        while (m_shownOrder.size() > kShownPreviewLimit)
            m_shownPreviews.remove(m_shownOrder.takeFirst());
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Capture] failed to update popup"), exceptionText(e));
    }
}

void DefaultCaptureService::onWindowEvent(const FloatingWindowEvent& event)
{
    // Most branches invalidate pending work first, so that a link still waiting or being fetched
    // does not reopen or refill the popup after the user has moved on.
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DownloadClicked>) {
                // A direct download leaves other waiting links alone, so they can still reach the
                // popup.
                if (!e.directDownload)
                    invalidatePendingClipboardWork();
                markActioned(e.url);
                VideoPreview preview;
                if (m_shownPreviews.contains(e.url)) {
                    preview = m_shownPreviews.value(e.url);
                    // Counts as a use, so a link just downloaded is among the last to be
                    // forgotten.
                    m_shownOrder.removeAll(e.url);
                    m_shownOrder.append(e.url);
                } else {
                    preview = fallbackPreview(e.url);
                }
                emitEffect(StartDownloadRequested{
                    CaptureDownloadRequest{e.operationId, preview, e.presetKey, m_clock->now(), e.directDownload}});
            } else if constexpr (std::is_same_v<E, SnoozeSelected>) {
                invalidatePendingClipboardWork();
                // Runs detached, with its arguments held in the coroutine's frame. The catch also
                // covers the error snoozeFor raises on a disposed service.
                QCoro::Task<> snoozing = [](QPointer<DefaultCaptureService> engine, SnoozeDuration d) -> QCoro::Task<> {
                    try {
                        if (engine) {
                            QCoro::Task<> s = engine->snoozeFor(d);
                            co_await s;
                        }
                    } catch (const std::exception& err) {
                        appLogger().error(QStringLiteral("[Capture] snoozeFor from event failed"), exceptionText(err));
                    }
                }(QPointer<DefaultCaptureService>(this), e.duration);
                Q_UNUSED(snoozing);
            } else if constexpr (std::is_same_v<E, MenuOpenAppRequested>) {
                invalidatePendingClipboardWork();
                emitEffect(OpenMainAppWindow{});
            } else if constexpr (std::is_same_v<E, MenuOpenSettingsRequested>) {
                invalidatePendingClipboardWork();
                emitEffect(OpenCaptureSettings{});
            } else if constexpr (std::is_same_v<E, PopupDismissed>) {
                invalidatePendingClipboardWork();
                // Dismissing a particular link counts as acting on it, so copying it again soon
                // does not bring the popup back. Without a link, no cooldown starts.
                if (e.url)
                    markActioned(*e.url);
            } else if constexpr (std::is_same_v<E, ThumbnailClicked>) {
                // Neither invalidates nor marks the link: pending links carry on, and this one can
                // be offered again.
                emitEffect(OpenExternalUrl{e.url});
            } else if constexpr (std::is_same_v<E, OpenInAppClicked>) {
                invalidatePendingClipboardWork();
                markActioned(e.url);
                emitEffect(OpenInAppUrl{e.url});
            } else if constexpr (std::is_same_v<E, OpenSavedFolderClicked>) {
                invalidatePendingClipboardWork();
                emitEffect(OpenSavedFolder{e.path});
            } else if constexpr (std::is_same_v<E, PlayFileClicked>) {
                invalidatePendingClipboardWork();
                emitEffect(PlaySavedFile{e.path});
            }
        },
        event);
}

} // namespace tarvo
