/*
 * Shows one execution in the right pane while it has no download, and hands the pane on once it
 * has one. Free functions turn a snapshot of the execution into card data; the widget draws that
 * data and listens for its button ids. Context signals, a new execution and a palette change all
 * lead to the same rebuild, which finds the live session by id and then either schedules a
 * departure or redraws header and card. Button ids reach runAction, which starts the matching
 * callback as a coroutine. Callbacks can outlast the widget, so guarded pointers and local copies
 * stand between them and its members.
 */
#include "features/home/presentation/right_panel/right_panel_execution_item_view.h"

#include "features/home/presentation/list/download_list_actions.h"

#include "core/errors/unhandled_errors.h"
#include "core/l10n/l10n.h"
#include "core/utils/formatters.h"
#include "core/utils/platform_detector.h"

#include <QDesktopServices>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvo {

namespace {


// The two trailing flags are primary and destructive, in that order.
RightPanelAction deleteAction()
{
    return RightPanelAction{QStringLiteral("delete"), QStringLiteral("delete_outline"), l10n(QStringLiteral("common.delete")), false, true};
}

} // namespace

// Serves every state that is neither a failure nor cancelled. Waiting for a choice puts a primary
// button first; the other states show their status label and, if scheduled, the start converted to
// local time. Cancel closes the list in both branches.
RightPanelCard rightPanelExecutionPendingCard(const SourceExecutionItemView& view)
{
    RightPanelCard card;
    card.tone = RightPanelTone::muted;
    card.thumbnailUrl = view.thumbnail();
    const RightPanelAction cancel{QStringLiteral("cancel"), QStringLiteral("close_rounded"), l10n(QStringLiteral("common.cancel")), false, true};
    if (view.execution.state == PlaylistExecutionState::awaitingChoice) {
        card.icon = QStringLiteral("tune");
        card.title = l10n(view.statusLabel());
        card.subtitle = l10n(QStringLiteral("qualityDialog.chooseDownloadOptions"));
        card.actions << RightPanelAction{QStringLiteral("chooseOptions"), QStringLiteral("tune"),
                                         l10n(QStringLiteral("qualityDialog.chooseDownloadOptions")), true, false};
    } else {
        card.icon = QStringLiteral("schedule_rounded");
        card.title = l10n(QStringLiteral("rightPanel.pendingTitle"));
        card.subtitle = l10n(view.statusLabel());
        if (const std::optional<QDateTime> at = view.scheduledAt())
            card.subtitle += QStringLiteral(" · ") + Formatters::formatDateTime(at->toLocalTime());
    }
    card.actions << cancel;
    return card;
}

RightPanelCard rightPanelExecutionCancelledCard(const SourceExecutionItemView& view)
{
    RightPanelCard card;
    card.icon = QStringLiteral("do_not_disturb_on_outlined");
    card.title = l10n(QStringLiteral("rightPanel.cancelledTitle"));
    card.subtitle = l10n(QStringLiteral("rightPanel.cancelledSubtitle"));
    card.thumbnailUrl = view.thumbnail();
    if (view.canRetry())
        card.actions << RightPanelAction{QStringLiteral("redownload"), QStringLiteral("refresh"), l10n(QStringLiteral("downloads.redownload")), true, false};
    card.actions << deleteAction();
    return card;
}

RightPanelCard rightPanelExecutionFailedCard(const SourceExecutionItemView& view, const std::optional<QStringList>& cookiePlatforms)
{
    const DownloadErrorCode code = view.errorCode();
    const QString platformName = videoPlatformName(PlatformDetector::detectPlatform(view.sourceUrl()));
    const QString label = rightPanelPlatformLabel(platformName);
    const bool signIn = view.signInResolvesFailure();
    // A bot wall can still offer the sign-in button but keeps the title and hint of its own error
    // code, hence one flag for the button and another for the texts.
    const bool signInTexts = signIn && code != DownloadErrorCode::botWall;
    // A platform that has saved cookies and still asks for a sign-in counts as expired. With
    // "site" as the platform and "Site" in the saved list the subtitle uses
    // downloads.signInExpired; with no list, or one without it, downloads.needsSignIn.
    const bool expired = signInTexts && rightPanelSignInExpired(cookiePlatforms, platformName);
    RightPanelCard card;
    card.icon = rightPanelErrorIcon(code);
    card.tone = RightPanelTone::error;
    card.thumbnailUrl = view.thumbnail();
    if (signInTexts) {
        card.title = l10nArgs(QStringLiteral("downloads.needsSignInTitle"), {label});
        card.subtitle = l10nArgs(expired ? QStringLiteral("downloads.signInExpired") : QStringLiteral("downloads.needsSignIn"), {label});
    } else {
        card.title = l10n(DownloadErrorCodeX::titleKey(code));
        const QString hint = l10n(DownloadErrorCodeX::hintKey(code));
        card.subtitle = hint.isEmpty() ? l10n(QStringLiteral("rightPanel.failedDefaultHint")) : hint;
    }
    if (signIn)
        card.actions << RightPanelAction{QStringLiteral("signIn"), QStringLiteral("login"),
                                         l10n(QStringLiteral("home.loginTo"), {{QStringLiteral("platform"), label}}), true, false};
    // Retry is the primary button only when no sign-in button precedes it.
    if (view.canRetry())
        card.actions << RightPanelAction{QStringLiteral("retry"), QStringLiteral("refresh"), l10n(QStringLiteral("common.retry")), !signIn, false};
    card.actions << deleteAction();
    return card;
}

// Failure is tested first, so a view that reports one gets the failed card whatever its state
// says.
RightPanelCard rightPanelExecutionCard(const SourceExecutionItemView& view, const std::optional<QStringList>& cookiePlatforms)
{
    if (view.isFailure())
        return rightPanelExecutionFailedCard(view, cookiePlatforms);
    if (view.execution.state == PlaylistExecutionState::cancelled)
        return rightPanelExecutionCancelledCard(view);
    return rightPanelExecutionPendingCard(view);
}

RightPanelExecutionItemView::RightPanelExecutionItemView(const PlaylistExecutionSession& execution, RightPanelExecutionActions actions,
                                                         RightPanelContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_execution(execution), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("execution_") + execution.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new RightPanelItemHeader(this);
    column->addWidget(m_header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    auto* body = new QVBoxLayout(host);
    body->setContentsMargins(16, 8, 16, 16);
    m_card = new RightPanelStatusCard(host);
    body->addWidget(m_card);
    body->addStretch(1);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    connect(m_header, &RightPanelItemHeader::closeRequested, this, [this] { m_context.panel().showQuickStart(); });
    connect(m_card, &RightPanelStatusCard::actionTriggered, this, &RightPanelExecutionItemView::runAction);
    connect(&m_context, &RightPanelContext::executionsChanged, this, &RightPanelExecutionItemView::rebuild);
    // The queue matters here too: a download that joins the execution's group is what makes
    // rebuild hand the pane over.
    connect(&m_context, &RightPanelContext::queueChanged, this, &RightPanelExecutionItemView::rebuild);
    connect(&m_context, &RightPanelContext::cookiesChanged, this, &RightPanelExecutionItemView::rebuild);
    // Has to come last, since rebuild writes to the header and the card. If it already decides to
    // leave, the change still waits for the event loop, so the constructor finishes first.
    rebuild();
}

void RightPanelExecutionItemView::setExecution(const PlaylistExecutionSession& execution, RightPanelExecutionActions actions)
{
    m_execution = execution;
    m_actions = std::move(actions);
    rebuild();
}

// Looks up the live session first, then a download in its group, and draws only when neither sends
// the view away.
void RightPanelExecutionItemView::rebuild()
{
    std::optional<PlaylistExecutionSession> live;
    if (const auto& sessions = m_context.executions())
        for (const PlaylistExecutionSession& s : *sessions)
            if (s.id == m_execution.id) {
                live = s;
                break;
            }
    // An id that is not found means "gone" only once loading has ended. Until then the execution
    // handed in stays on show, so a list still on its way does not close the pane.
    if (!live && !m_context.executionsLoading()) {
        leave([](RightPanelNotifier& panel) { panel.showQuickStart(); });
        return;
    }
    const PlaylistExecutionSession shown = live.value_or(m_execution);
    if (const std::optional<DownloadEntity> download = m_context.downloadInGroup(shown.downloadGroupId())) {
        const DownloadEntity target = *download;
        leave([target](RightPanelNotifier& panel) { panel.showDetail(target); });
        return;
    }
    m_view = SourceExecutionItemView{shown, m_context.executionSummary(shown.id)};
    m_header->setTitle(m_view.title(), false);
    // Lightness runs from 0 to 255, so a window colour of 40 gives the dark look and one of 240
    // the light one.
    const Brightness brightness = palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
    m_card->apply(rightPanelExecutionCard(m_view, m_context.savedCookiePlatforms()), brightness);
}

void RightPanelExecutionItemView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_leaving)
        rebuild();
}

// Defers the change to the next turn of the event loop, because changing the pane can destroy this
// view while rebuild is still on the stack. The first call wins: m_leaving is not cleared again.
void RightPanelExecutionItemView::leave(std::function<void(RightPanelNotifier&)> change)
{
    if (m_leaving)
        return;
    m_leaving = true;
    QPointer<RightPanelExecutionItemView> self(this);
    const QString id = m_execution.id;
    QTimer::singleShot(0, this, [self, id, change = std::move(change)] {
        if (!self)
            return;
        RightPanelNotifier& panel = self->m_context.panel();
        const RightPanelState& state = panel.state();
        // The user may have opened something else in the meantime; then the pane is left as it is.
        if (state.executionSession && state.executionSession->id == id)
            change(panel);
    });
}

// Lets one action run at a time. A second click during a run is dropped, not queued, and an empty
// callback ends at once. The action is taken by value, so the coroutine's frame keeps it and its
// captures alive across the wait.
QCoro::Task<> RightPanelExecutionItemView::run(std::function<QCoro::Task<>()> action)
{
    if (m_busy || !action)
        co_return;
    m_busy = true;
    QPointer<RightPanelExecutionItemView> self(this);
    try {
        QCoro::Task<> running = action();
        co_await running;
    } catch (...) {
        // The view frees its buttons and lets the failure go on as it came.
        if (self)
            self->m_busy = false;
        throw;
    }
    // The wait may have outlived the view, so members are out of reach until the guard has been
    // asked.
    if (!self)
        co_return;
    m_busy = false;
}

// Leaves the pane first and removes afterwards, so the user does not watch the card of an
// execution that is being removed.
QCoro::Task<> RightPanelExecutionItemView::remove()
{
    if (m_busy)
        co_return;
    m_busy = true;
    // Copied before showQuickStart, which may destroy this view; from there on only locals are
    // used.
    std::function<QCoro::Task<>()> onRemove = m_actions.onRemove;
    m_context.panel().showQuickStart();
    if (onRemove) {
        QCoro::Task<> removing = onRemove();
        co_await removing;
    }
}

// Maps the ids set by the card builders to callbacks; an unknown id does nothing. The tasks are
// tied to the context instead of this view, so a failure is still reported after the view has
// gone.
void RightPanelExecutionItemView::runAction(const QString& id)
{
    // What an action lets pass reaches the reporter of failures nobody handled.
    auto start = [this](QCoro::Task<> task) {
        QCoro::connect(reportUnhandledErrors(std::move(task), m_context.errorReporter()), &m_context, [] {});
    };
    if (id == QLatin1String("cancel")) {
        start(run(m_actions.onCancel));
    } else if (id == QLatin1String("chooseOptions") || id == QLatin1String("redownload") || id == QLatin1String("retry")) {
        // Three ids share one callback, which is left to tell the states apart.
        start(run(m_actions.onRetryForCurrentState));
    } else if (id == QLatin1String("delete")) {
        start(remove());
    } else if (id == QLatin1String("signIn")) {
        // The sign-in flow retries the execution once after a sign-in.
        if (const DownloadListActions::SourceSignIn flow = m_context.actions().sourceSignIn()) {
            const QString key = QStringLiteral("execution:") + m_execution.id;
            const QString address = m_view.sourceUrl();
            // After the sign-in only the failed items run again, and only while this view still shows.
            const std::function<QCoro::Task<>()> failedItems = m_actions.onRetryFailedItems;
            const QPointer<RightPanelExecutionItemView> shown(this);
            // A plain function that returns a task, not a coroutine itself, so its captures are
            // read before it returns and need not survive the wait. A closed view or an empty
            // callback yields a task that finishes at once.
            const std::function<QCoro::Task<>()> retry = [shown, failedItems]() -> QCoro::Task<> {
                if (!shown || !failedItems)
                    return []() -> QCoro::Task<> { co_return; }();
                return failedItems();
            };
            // Going through run keeps the view busy for the whole sign-in, the retry included if
            // the flow awaits it.
            start(run([flow, key, address, retry] { return flow(key, address, retry); }));
            return;
        }
        // Without it the source's page opens in the desktop's browser (web addresses only); the
        // user retries once signed in.
        const QUrl page(m_view.sourceUrl());
        // Lower case makes the comparison independent of how the address was typed. Other schemes,
        // and addresses without a host, open nothing.
        const QString scheme = page.scheme().toLower();
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !page.host().isEmpty())
            QDesktopServices::openUrl(page);
    }
}

} // namespace tarvo
