/*
 * Runs the popup's side of floating capture: a queue of links, a state for each, commands from the
 * main window, clicks sent back, and a countdown that closes the popup. Links and states are
 * joined by URL, so a state can outlast a refreshed preview, and the selected link's phase decides
 * what is shown. Changes to queue, selection or phase end in syncResultTimersForSelection, which
 * drops the timers and sets a new one only if canAutoHide agrees. Commands arrive only after
 * connectChannel, and the destructor takes the handler off again.
 */
#include "features/floating_capture/presentation/floating_capture_home_state.h"

#include "core/platform/platform_channels.h"
#include "features/floating_capture/domain/floating_capture_launch.h"

#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace tarvo {

namespace {

MethodChannel popupChannel() { return MethodChannel(kFloatingCaptureChannel, ChannelSide::secondaryWindow); }

std::optional<QString> previewText(const QJsonObject& json, const QString& key)
{
    // A value of another type counts as absent, so a JSON null or a number is not turned into
    // text.
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool isResultPhase(PopupPhase phase)
{
    return phase == PopupPhase::resultStarted || phase == PopupPhase::resultCompleted
        || phase == PopupPhase::resultFailed || phase == PopupPhase::resultAuthRequired;
}

// resultStarted is a result phase and busy at once: the banner shows, yet the link still waits for
// its final result.
bool isBusy(PopupPhase phase) { return phase == PopupPhase::pending || phase == PopupPhase::resultStarted; }

PopupPhase phaseOf(PopupActionResult::Kind kind)
{
    switch (kind) {
    case PopupActionResult::Kind::started:
        return PopupPhase::resultStarted;
    case PopupActionResult::Kind::completed:
        return PopupPhase::resultCompleted;
    case PopupActionResult::Kind::failed:
        return PopupPhase::resultFailed;
    // Leaves the switch for the return below. Without a default label the compiler can warn when a
    // new kind is not handled.
    case PopupActionResult::Kind::authRequired:
        break;
    }
    return PopupPhase::resultAuthRequired;
}

QVariantMap urlArgument(const QString& url) { return {{QStringLiteral("url"), url}}; }

} // namespace

PopupPreviewState PopupPreviewState::fromJson(const QJsonObject& json)
{
    PopupPreviewState state;
    state.url = previewText(json, QStringLiteral("rawUrl")).value_or(QString());
    state.title = previewText(json, QStringLiteral("title"));
    state.uploader = previewText(json, QStringLiteral("uploader"));
    state.thumbnailUrl = previewText(json, QStringLiteral("thumbnailUrl"));
    state.platform = previewText(json, QStringLiteral("platform")).value_or(QString());
    state.urlType = previewText(json, QStringLiteral("urlType")).value_or(QStringLiteral("video"));
    return state;
}

FloatingCaptureHomeState::FloatingCaptureHomeState(const QJsonObject& initialPreview, std::shared_ptr<Clock> clock,
                                                   WindowControl window, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_window(std::move(window))
{
    // The queue starts with one link and appendQueuePreview does not evict the one it has just
    // added, so the queue is never empty and the selection has a link to point at.
    m_queue.append(PopupPreviewState::fromJson(initialPreview));
    m_selectedIndex = 0;
}

FloatingCaptureHomeState::~FloatingCaptureHomeState()
{
    // Only a state that connected clears the handler; one that never did must not remove a handler
    // set by another.
    if (m_connected)
        popupChannel().setMethodCallHandler({});
    m_idleTimer.reset();
    m_resultTimer.reset();
    m_countdownTicker.reset();
}

void FloatingCaptureHomeState::connectChannel()
{
    QPointer<FloatingCaptureHomeState> self(this);
    popupChannel().setMethodCallHandler([self](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
        // A state that is gone answers nothing and changes nothing.
        if (!self)
            co_return QVariant();
        QCoro::Task<QVariant> handling = self->handleCommand(method, argument);
        co_return co_await handling;
    });
    m_connected = true;
    resetIdleTimer();
    // Sent after the handler is in place, so that commands the main window sends in answer are
    // received.
    sendIgnoringFailure(QStringLiteral("popupReady"));
}

QCoro::Task<QVariant> FloatingCaptureHomeState::handleCommand(const QString& method, const QVariant& argument)
{
    // An unknown method or an argument of the wrong type gets the same empty answer as a command
    // carried out, so the sender sees no error for it.
    const bool isMap = argument.typeId() == QMetaType::QVariantMap;
    if (method == QLatin1String("isPopupReady"))
        co_return true;
    if (method == QLatin1String("showPreview") || method == QLatin1String("pushQueue")) {
        if (isMap) {
            // Must be cleared before the append, whose timer sync asks canAutoHide: with the flag
            // still set, the popup would come back without a countdown.
            m_hiddenLocally = false;
            appendQueuePreview(PopupPreviewState::fromJson(QJsonObject::fromVariantMap(argument.toMap())));
        }
        co_return QVariant();
    }
    if (method == QLatin1String("setActionResult")) {
        if (isMap)
            applyResult(argument);
        co_return QVariant();
    }
    if (method == QLatin1String("applyPlacement")) {
        if (isMap && m_window.place) {
            const auto rects = parseAvoidRects(QJsonObject::fromVariantMap(argument.toMap()).value(QStringLiteral("avoidRects")));
            QCoro::Task<> placing = m_window.place(rects);
            co_await placing;
        }
        co_return QVariant();
    }
    if (method == QLatin1String("setLanguage")) {
        if (argument.typeId() == QMetaType::QString && !argument.toString().trimmed().isEmpty())
            Q_EMIT languageRequested(argument.toString().trimmed());
        co_return QVariant();
    }
    if (method == QLatin1String("disposeForQuit")) {
        // The close timers go first, so neither can fire during the quit and report
        // onPopupAutoHidden.
        m_idleTimer.reset();
        m_resultTimer.reset();
        hideWindow();
        co_return QVariant();
    }
    co_return QVariant();
}

// operator[] inserts a default state for a link that has none, so the const readers use itemState
// instead. Use the reference at once, as a later insert or removal may leave it dangling.
CaptureItemState& FloatingCaptureHomeState::selectedState() { return m_itemStates[selected().url]; }

PopupPhase FloatingCaptureHomeState::phase() const { return itemState(selected().url).phase; }

std::optional<PopupActionResult> FloatingCaptureHomeState::actionResult() const
{
    return itemState(selected().url).actionResult;
}

bool FloatingCaptureHomeState::inResultPhase() const { return isResultPhase(phase()); }

bool FloatingCaptureHomeState::selectedItemOwnsOperation() const
{
    const auto& url = itemState(selected().url).activeOperationUrl;
    return url && *url == selected().url;
}

bool FloatingCaptureHomeState::actionLocked() const
{
    // An owned result of any kind, a failure included, keeps the actions locked until the link is
    // captured again and appendQueuePreview drops its state.
    return phase() == PopupPhase::pending || (inResultPhase() && selectedItemOwnsOperation());
}

bool FloatingCaptureHomeState::showResultBanner() const { return inResultPhase() && selectedItemOwnsOperation(); }

bool FloatingCaptureHomeState::canAutoHide() const
{
    if (m_hiddenLocally || m_hovering || m_menuOpen || m_focused)
        return false;
    // A busy link blocks closing wherever it stands. The second test skips the selected link,
    // because the countdown is about that one. With A completed and B selected and idle the popup
    // may close; with A never touched it may not.
    for (int i = 0; i < m_queue.size(); ++i) {
        const QString& url = m_queue.at(i).url;
        const auto it = m_itemStates.constFind(url);
        if (it != m_itemStates.constEnd() && isBusy(it->phase))
            return false;
        if (i == m_selectedIndex)
            continue;
        // A link the user has not dealt with keeps the popup up.
        if (it == m_itemStates.constEnd() || !(it->handled || it->phase == PopupPhase::resultCompleted))
            return false;
    }
    return true;
}

std::optional<double> FloatingCaptureHomeState::countdownProgress() const
{
    // No total means no countdown, which also avoids a division by zero. The paused remainder
    // comes before the deadline, since onHoverEnter leaves the deadline set. With 2000 of 8000 ms
    // left the result is 0.25, and a deadline already past clamps to 0.
    if (m_countdownTotal.count() <= 0)
        return std::nullopt;
    std::chrono::milliseconds remaining{0};
    if (m_countdownPausedRemaining)
        remaining = *m_countdownPausedRemaining;
    else if (m_countdownDeadline)
        remaining = std::chrono::milliseconds(m_clock->now().msecsTo(*m_countdownDeadline));
    return std::clamp(double(remaining.count()) / double(m_countdownTotal.count()), 0.0, 1.0);
}

void FloatingCaptureHomeState::appendQueuePreview(const PopupPreviewState& preview)
{
    int index = -1;
    for (int i = 0; i < m_queue.size(); ++i)
        if (m_queue.at(i).url == preview.url) {
            index = i;
            break;
        }
    if (index < 0) {
        m_queue.append(preview);
    } else {
        m_queue[index] = preview;
        const auto it = m_itemStates.constFind(preview.url);
        // A link captured again starts fresh if it was dealt with or ended in failure or a login
        // request. A busy one keeps its state, because the result still to come is matched by the
        // operation id stored there.
        if (it != m_itemStates.constEnd() && !isBusy(it->phase)
            && (it->handled || it->phase == PopupPhase::resultFailed || it->phase == PopupPhase::resultAuthRequired))
            m_itemStates.remove(preview.url);
    }
    // Evicts from the front, and only links that are completed, or handled and not busy. Untouched
    // and running links stay, so the limit is soft: when nothing can go, the loop stops and the
    // queue remains longer than kQueueLimit.
    while (m_queue.size() > kQueueLimit) {
        int evict = -1;
        for (int i = 0; i < m_queue.size(); ++i) {
            const QString& url = m_queue.at(i).url;
            const auto it = m_itemStates.constFind(url);
            if (url == preview.url || it == m_itemStates.constEnd())
                continue;
            if (it->phase == PopupPhase::resultCompleted || (it->handled && !isBusy(it->phase))) {
                evict = i;
                break;
            }
        }
        if (evict < 0)
            break;
        m_itemStates.remove(m_queue.at(evict).url);
        m_queue.removeAt(evict);
    }
    // The index is looked up again by URL because an eviction shifts what follows: a preview at 4
    // stands at 3 once the link at 1 is gone. The newest capture thus takes the selection.
    for (int i = 0; i < m_queue.size(); ++i)
        if (m_queue.at(i).url == preview.url)
            m_selectedIndex = i;
    changed();
    syncResultTimersForSelection();
}

void FloatingCaptureHomeState::selectQueueItem(int index)
{
    if (index == m_selectedIndex || index < 0 || index >= m_queue.size())
        return;
    m_selectedIndex = index;
    changed();
    // The timers follow the selected link's phase, so a new selection needs them set anew.
    syncResultTimersForSelection();
}

void FloatingCaptureHomeState::applyResult(const QVariant& argument)
{
    const std::optional<PopupActionResult> result = PopupActionResult::fromVariant(argument);
    if (!result || !result->operationId)
        return;
    // Finds the link by operation id and, if the result names one, by source URL. A new click
    // overwrites the id, so a late answer to an earlier click matches nothing and is dropped.
    int index = -1;
    for (int i = 0; i < m_queue.size(); ++i) {
        const QString& url = m_queue.at(i).url;
        const auto it = m_itemStates.constFind(url);
        if (it == m_itemStates.constEnd() || it->activeOperationId != result->operationId)
            continue;
        if (result->sourceUrl && *result->sourceUrl != url)
            continue;
        index = i;
        break;
    }
    if (index < 0)
        return;
    // The first final result stands: later ones are ignored, and so is a repeated started. What
    // remains is pending to any result, or started to a final one.
    const PopupPhase current = m_itemStates.value(m_queue.at(index).url).phase;
    if (current == PopupPhase::resultCompleted || current == PopupPhase::resultFailed
        || current == PopupPhase::resultAuthRequired)
        return;
    if (current == PopupPhase::resultStarted && result->kind == PopupActionResult::Kind::started)
        return;
    // The selection has to move first, because enterPhase writes to the selected link.
    m_selectedIndex = index;
    changed();
    enterPhase(phaseOf(result->kind), result);
}

void FloatingCaptureHomeState::enterPhase(PopupPhase phase, std::optional<PopupActionResult> result)
{
    CaptureItemState& state = selectedState();
    state.phase = phase;
    state.actionResult = std::move(result);
    changed();
    syncResultTimersForSelection();
}

void FloatingCaptureHomeState::syncResultTimersForSelection()
{
    // Starts from nothing each time, so the countdown that follows runs its full length. Only idle
    // and completed get one; with a failed link or one that needs a login selected, the popup
    // stays up.
    m_idleTimer.reset();
    m_resultTimer.reset();
    stopCountdownVisual();
    if (!canAutoHide())
        return;
    if (phase() == PopupPhase::idle)
        resetIdleTimer();
    else if (phase() == PopupPhase::resultCompleted)
        scheduleResultAutoClose(kCompletedClose, true);
}

void FloatingCaptureHomeState::scheduleIdleAutoClose(std::chrono::milliseconds duration, bool resetVisual)
{
    scheduleAutoClose(PopupPhase::idle, m_idleTimer, duration, resetVisual);
}

void FloatingCaptureHomeState::scheduleResultAutoClose(std::chrono::milliseconds duration, bool resetVisual)
{
    scheduleAutoClose(PopupPhase::resultCompleted, m_resultTimer, duration, resetVisual);
}

void FloatingCaptureHomeState::scheduleAutoClose(PopupPhase closing, std::unique_ptr<ScheduledCall>& timer,
                                                 std::chrono::milliseconds duration, bool resetVisual)
{
    timer.reset();
    const bool idle = closing == PopupPhase::idle;
    if (!canAutoHide() || (idle && phase() != PopupPhase::idle))
        return;
    // An idle link closes without counting as dealt with; a completed one is done.
    const auto close = [this, idle] {
        stopCountdownVisual();
        if (idle)
            hideIdleViaAutoClose();
        else
            hideViaAutoClose();
    };
    // A remainder of zero, as when the pointer came in just as time ran out, closes at once
    // instead of going through a timer.
    if (duration.count() <= 0) {
        close();
        return;
    }
    if (resetVisual || m_countdownTotal.count() <= 0)
        startCountdownVisual(duration);
    else
        resumeCountdownVisual(duration);
    QPointer<FloatingCaptureHomeState> self(this);
    // Phase and canAutoHide are asked again on firing, as they may differ from when the timer was
    // set. The QPointer test has to come first, because close holds a bare this.
    timer = m_clock->callAfter(duration, this, [self, closing, close] {
        if (!self || self->phase() != closing || !self->canAutoHide())
            return;
        close();
    });
}

bool FloatingCaptureHomeState::resumePausedAutoCloseIfPossible()
{
    // False tells onHoverExit that there is nothing to resume, and it then does a full sync. The
    // test of the total matters because onHoverEnter stores a remainder even when no countdown
    // ran.
    if (!m_countdownPausedRemaining || m_countdownTotal.count() <= 0 || !canAutoHide())
        return false;
    const auto remaining = *m_countdownPausedRemaining;
    if (phase() == PopupPhase::idle) {
        scheduleIdleAutoClose(remaining, false);
        return true;
    }
    if (phase() == PopupPhase::resultCompleted) {
        scheduleResultAutoClose(remaining, false);
        return true;
    }
    return false;
}

void FloatingCaptureHomeState::startCountdownVisual(std::chrono::milliseconds duration)
{
    m_countdownTotal = duration;
    // The deadline serves the progress shown and the remainder taken on hover; the closing itself
    // is up to the scheduled call.
    m_countdownDeadline = m_clock->now().addMSecs(duration.count());
    m_countdownPausedRemaining.reset();
    startCountdownTicker();
    changed();
}

void FloatingCaptureHomeState::resumeCountdownVisual(std::chrono::milliseconds duration)
{
    // Keeping the larger total lets the progress go on where it stood: 5000 ms paused with 2000
    // left resumes at 0.4, while startCountdownVisual would jump back to 1.0.
    m_countdownTotal = std::max(m_countdownTotal, duration);
    m_countdownDeadline = m_clock->now().addMSecs(duration.count());
    m_countdownPausedRemaining.reset();
    startCountdownTicker();
    changed();
}

void FloatingCaptureHomeState::stopCountdownVisual()
{
    // Taken before the total is cleared, so that listeners hear of a stop only when a countdown
    // was showing.
    const bool wasRunning = m_countdownTotal.count() > 0;
    m_countdownTicker.reset();
    m_countdownDeadline.reset();
    m_countdownPausedRemaining.reset();
    m_countdownTotal = std::chrono::milliseconds(0);
    if (wasRunning)
        changed();
}

void FloatingCaptureHomeState::startCountdownTicker()
{
    QPointer<FloatingCaptureHomeState> self(this);
    // Each tick is a single call that announces a change and schedules the next, so resetting
    // m_countdownTicker ends the chain. Ticks only refresh the display and do not close anything.
    m_countdownTicker = m_clock->callAfter(kTick, this, [self] {
        if (!self)
            return;
        self->changed();
        self->startCountdownTicker();
    });
}

void FloatingCaptureHomeState::onHoverEnter()
{
    m_hovering = true;
    m_idleTimer.reset();
    std::chrono::milliseconds remaining{0};
    if (m_countdownDeadline)
        remaining = std::max(std::chrono::milliseconds(0),
                             std::chrono::milliseconds(m_clock->now().msecsTo(*m_countdownDeadline)));
    // Keeps what is left, so that leaving the popup resumes the countdown instead of restarting
    // it. Without a deadline this is zero.
    m_countdownPausedRemaining = remaining;
    if (phase() == PopupPhase::resultCompleted)
        m_resultTimer.reset();
    m_countdownTicker.reset();
    changed();
}

void FloatingCaptureHomeState::onHoverExit()
{
    m_hovering = false;
    if (!resumePausedAutoCloseIfPossible())
        syncResultTimersForSelection();
}

void FloatingCaptureHomeState::onMenuActivity(bool open)
{
    m_menuOpen = open;
    changed();
    // Unlike hovering, a menu or focus change drops the paused remainder, so the next countdown
    // begins at full length. This holds also when it happens while the pointer is over the popup.
    syncResultTimersForSelection();
}

void FloatingCaptureHomeState::onFocusActivity(bool hasFocus)
{
    m_focused = hasFocus;
    syncResultTimersForSelection();
}

void FloatingCaptureHomeState::hideWindow()
{
    try {
        if (m_window.hide)
            m_window.hide();
    } catch (const std::exception&) {
        // A window that cannot hide stays; nothing else depends on it.
    }
}

void FloatingCaptureHomeState::hideIdleViaAutoClose()
{
    hideWindow();
    sendIgnoringFailure(QStringLiteral("onPopupAutoHidden"));
}

void FloatingCaptureHomeState::hideViaAutoClose()
{
    // Marked as dealt with, the link no longer holds the popup open for others, may be evicted,
    // and starts fresh when captured again.
    selectedState().handled = true;
    stopCountdownVisual();
    hideWindow();
    sendIgnoringFailure(QStringLiteral("onPopupAutoHidden"));
}

void FloatingCaptureHomeState::hideLocally()
{
    // Set before the sync, so that canAutoHide refuses and the sync only clears the timers.
    // Otherwise a new countdown could start for a hidden popup and report it hidden a second time.
    // A new preview or emitDownload clears the flag.
    m_hiddenLocally = true;
    selectedState().handled = true;
    changed();
    syncResultTimersForSelection();
    hideWindow();
}

// The parameters are taken by value because the coroutine's frame then owns them; references could
// dangle once it suspends.
QCoro::Task<> FloatingCaptureHomeState::send(QString method, QVariant argument)
{
    QCoro::Task<QVariant> call = popupChannel().invokeMethod(std::move(method), std::move(argument));
    co_await call;
}

void FloatingCaptureHomeState::sendIgnoringFailure(QString method, QVariant argument)
{
    // The lambda captures nothing and gets the task as a parameter, which lives in the coroutine's
    // frame. A capture would be gone with the temporary lambda while the send still waits.
    [](QCoro::Task<> sending) -> QCoro::Task<> {
        try {
            co_await sending;
        } catch (const std::exception&) {
            // The main window may be gone or not listening yet; the popup goes on.
        }
    }(send(std::move(method), std::move(argument)));
}

QCoro::Task<> FloatingCaptureHomeState::emitDownload()
{
    if (actionLocked())
        co_return;
    m_hiddenLocally = false;
    ++m_operationSequence;
    // The id joins the time in microseconds and a counter: 5000 ms with the counter at 3 gives
    // "5000000-3". The counter keeps two clicks within the same millisecond apart.
    const qint64 micros = m_clock->now().toMSecsSinceEpoch() * 1000;
    const QString operationId = QString::number(micros) + QLatin1Char('-') + QString::number(m_operationSequence);
    const QString url = selected().url;
    CaptureItemState& state = selectedState();
    // Id, URL and the pending phase are set before sending, so a result that arrives during the
    // wait finds its link and a second click meets the lock.
    state.activeOperationId = operationId;
    state.activeOperationUrl = url;
    enterPhase(PopupPhase::pending, std::nullopt);
    try {
        QCoro::Task<> sending = send(QStringLiteral("onDownloadClicked"),
                                     QVariantMap{{QStringLiteral("url"), url},
                                                 {QStringLiteral("operationId"), operationId},
                                                 {QStringLiteral("directDownload"), true}});
        co_await sending;
    } catch (const std::exception& e) {
        // The phase stays pending, since the outcome comes through setActionResult and not as the
        // answer to this call.
        std::fprintf(stderr, "[FloatingCapture] download request acknowledgement failed: %s\n", e.what());
    }
}

QCoro::Task<> FloatingCaptureHomeState::emitMoreOptions()
{
    if (actionLocked())
        co_return;
    const QString url = selected().url;
    hideLocally();
    // Carries no operation id: the link goes to the home screen, and the popup, already hidden,
    // waits for no result.
    QCoro::Task<> sending = send(QStringLiteral("onDownloadClicked"),
                                 QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("directDownload"), false}});
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitOpenInApp()
{
    if (actionLocked())
        co_return;
    const QString url = selected().url;
    hideLocally();
    QCoro::Task<> sending = send(QStringLiteral("onOpenInAppClicked"), urlArgument(url));
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitSnooze(SnoozeDuration duration)
{
    if (actionLocked())
        co_return;
    hideLocally();
    QCoro::Task<> sending =
        send(QStringLiteral("onSnoozeSelected"), QVariantMap{{QStringLiteral("duration"), snoozeDurationName(duration)}});
    co_await sending;
}

// Has no lock check and does not hide the popup, so it works during a download and leaves the
// countdown alone.
QCoro::Task<> FloatingCaptureHomeState::emitThumbnailClick()
{
    QCoro::Task<> sending = send(QStringLiteral("onThumbnailClicked"), urlArgument(selected().url));
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitDismiss()
{
    // The lock covers finished results as well, so closing a completed or failed banner is
    // reported as onPopupAutoHidden, too.
    const bool locked = actionLocked();
    const QString url = selected().url;
    hideLocally();
    // A download that runs on is no dismissal of the link.
    QCoro::Task<> sending = locked ? send(QStringLiteral("onPopupAutoHidden"))
                                   : send(QStringLiteral("onPopupDismissed"), urlArgument(url));
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitOpenMainApp()
{
    hideLocally();
    QCoro::Task<> sending = send(QStringLiteral("onMenuOpenApp"));
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitOpenSettings()
{
    // The popup stays up here, unlike with emitOpenMainApp.
    QCoro::Task<> sending = send(QStringLiteral("onMenuOpenSettings"));
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitOpenAppFromResult()
{
    QCoro::Task<> opening = emitOpenMainApp();
    co_await opening;
}

QCoro::Task<> FloatingCaptureHomeState::emitOpenInAppFromResult()
{
    // Prefers the link named in the result, then the one the operation began with; with neither,
    // the popup stays up and nothing is sent. There is no actionLocked check, as an owned result
    // is itself a locked state and the button would do nothing.
    const auto result = actionResult();
    std::optional<QString> url = result ? result->sourceUrl : std::nullopt;
    if (!url)
        url = itemState(selected().url).activeOperationUrl;
    if (!url)
        co_return;
    hideLocally();
    QCoro::Task<> sending = send(QStringLiteral("onOpenInAppClicked"), urlArgument(*url));
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitOpenSavedFolder()
{
    // actionResult hands out a copy, so the path is still valid after hideLocally has notified its
    // listeners. A result of another kind ends here, before the popup is hidden.
    const auto result = actionResult();
    if (!result || result->kind != PopupActionResult::Kind::completed)
        co_return;
    hideLocally();
    QCoro::Task<> sending = send(QStringLiteral("onOpenSavedFolder"), QVariantMap{{QStringLiteral("path"), result->savedPath}});
    co_await sending;
}

QCoro::Task<> FloatingCaptureHomeState::emitPlayFile()
{
    const auto result = actionResult();
    // Only a completed result has its savedPath read, as in emitOpenSavedFolder. The main window
    // looks this path up among its downloads before it plays anything.
    if (!result || result->kind != PopupActionResult::Kind::completed)
        co_return;
    hideLocally();
    QCoro::Task<> sending = send(QStringLiteral("onPlayFile"), QVariantMap{{QStringLiteral("path"), result->savedPath}});
    co_await sending;
}

} // namespace tarvo
