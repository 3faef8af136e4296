/*
 * Runs the actions behind the Following screen's controls as coroutines: downloading items,
 * changing the scan schedule, checking sources, signing in again, unfollowing and editing watch
 * settings. The two download dialogs only pick items and then hand them to admitItems, which lets
 * a single batch run at a time. Flags and id sets on the workspace, such as m_checking and
 * m_retryingIds, turn away a repeated call while the first is still waiting. The workspace can be
 * destroyed during any co_await, so each handler keeps a QPointer to itself, tests it before
 * touching members again, and holds shared copies of the services it still needs.
 */
#include "features/youtube_channel/presentation/following_workspace/following_workspace.h"

#include "core/l10n/l10n.h"
#include "core/utils/platform_detector.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "features/youtube_channel/presentation/following_watch_settings_dialog.h"
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

namespace {

// The key is the part after "following.", and n both picks the plural form and fills the count
// placeholder: "unreadBody" with 3 looks up following.unreadBody with count "3".
QString followingCountText(const char* key, qsizetype n)
{
    return l10nPlural(QStringLiteral("following.") + QLatin1String(key), n,
                               {{QStringLiteral("count"), QString::number(n)}});
}

// Adding to Downloads is no loss: its answer is filled in the accent, with the download mark.
void followingDrawAsDownload(QPushButton* answer)
{
    const AppThemeData theme = AppTheme::installed();
    answer->setProperty("variant", QStringLiteral("filled"));
    answer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(QColor::fromRgb(theme.roles.actionBg).name(), QColor::fromRgb(theme.roles.onActionBg).name()));
    answer->setIcon(AppIcon::icon(QStringLiteral("download"), QColor::fromRgb(theme.roles.onActionBg), 18));
}

} // namespace

QCoro::Task<> FollowingWorkspace::admitItems(QList<SubscriptionDiscoveredItem> items)
{
    // A call made while a batch is running is dropped, not queued.
    if (m_admitting || items.isEmpty())
        co_return;
    QPointer<FollowingWorkspace> self(this);
    // The notifier and the host's callback are copied out of the members because the loop below
    // may resume after the workspace is gone.
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = m_notifier;
    const FollowingDownloadAdmission admission = m_host.onAdmitFollowingDownload;
    // Set before the first co_await, so a second click finds the flag already up; the rebuild lets
    // the controls show it.
    m_admitting = true;
    rebuild();
    QList<qint64> admitted;
    // The controls come back however the run ends: a failed write must not leave every download
    // button of the feed dead until the workspace is built again.
    const auto finish = [&self, &admitted] {
        if (!self)
            return;
        self->m_admitting = false;
        // Only items that were really admitted lose their tick. If three are ticked and the second
        // is refused, that one stays ticked and can be tried again.
        for (qint64 id : admitted)
            self->m_selectedItemIds.remove(id);
        self->rebuild();
    };
    try {
        for (const SubscriptionDiscoveredItem& item : items) {
            // Closing the workspace stops the remaining items, but those already admitted are
            // still marked seen below, since that goes through the notifier alone.
            if (!self)
                break;
            // The inner coroutine reads admission through its closure, so the closure must outlive
            // it. Keeping it in a local of the loop body holds it until the await below has ended.
            ChannelSubscriptionNotifier::Admission road = [admission](QString url) -> QCoro::Task<std::optional<qint64>> {
                // A host that gave no download callback yields an empty id instead of a call to an
                // empty function.
                if (!admission)
                    co_return std::nullopt;
                QCoro::Task<std::optional<qint64>> admitting = admission(url);
                co_return co_await admitting;
            };
            QCoro::Task<bool> admitting = notifier->admitDiscoveredItem(item, road);
            if (co_await admitting)
                admitted << item.id;
        }
        QCoro::Task<> marking = notifier->markItemsSeen(admitted);
        co_await marking;
    } catch (...) {
        // The controls are restored first, then the error goes on to the caller, so a failed run
        // is still reported.
        finish();
        throw;
    }
    finish();
}

QCoro::Task<> FollowingWorkspace::confirmDownloadUnread()
{
    // The list is fixed before the question opens. The number shown is therefore the number handed
    // on, even if the feed changes while the user decides. Only items the feed pane currently
    // shows are considered.
    QList<SubscriptionDiscoveredItem> candidates;
    for (const SubscriptionDiscoveredItem& item : visibleItems())
        if (item.readState == SubscriptionReadState::unread && item.admissionState != SubscriptionAdmissionState::admitted
            && item.admissionState != SubscriptionAdmissionState::admitting)
            candidates << item;
    if (candidates.isEmpty())
        co_return;
    QPointer<FollowingWorkspace> self(this);
    // The dialog's parent is the top-level window, not the workspace, so either can vanish without
    // the other; both are tracked separately.
    QPointer<AppConfirmDialog> question = new AppConfirmDialog(l10n(QStringLiteral("followingWorkspace.downloadUnreadTitle")),
                                                               followingCountText("unreadBody", candidates.size()),
                                                               l10n(QStringLiteral("common.download")), window());
    question->setObjectName(QStringLiteral("following-download-unread"));
    followingDrawAsDownload(question->confirmButton());
    question->open();
    // Keyboard focus starts on Cancel, so starting a whole batch takes a deliberate move to the
    // other button.
    question->cancelButton()->setFocus(Qt::OtherFocusReason);
    DialogFinished finished{QPointer<QDialog>(question.data())};
    const bool confirmed = co_await finished == QDialog::Accepted;
    if (question)
        question->deleteLater();
    if (!self || !confirmed)
        co_return;
    // admitItems tests m_admitting again, so a batch begun elsewhere while the question was open
    // makes this one do nothing.
    QCoro::Task<> admitting = admitItems(candidates);
    co_await admitting;
}

QCoro::Task<> FollowingWorkspace::showDownloadRecent()
{
    const QList<SubscriptionDiscoveredItem> visible = visibleItems();
    std::shared_ptr<Clock> clock = m_services->clock ? m_services->clock : systemClock();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("following-download-recent"));
    dialog->setWindowTitle(l10n(QStringLiteral("followingWorkspace.downloadRecentTitle")));
    dialog->setFixedWidth(420);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(l10n(QStringLiteral("followingWorkspace.downloadRecentTitle")), dialog));
    column->addWidget(new QLabel(l10n(QStringLiteral("followingWorkspace.published")), dialog));
    auto* window = new QComboBox(dialog);
    window->setObjectName(QStringLiteral("following-recent-window"));
    // Each entry carries its length in hours as item data, which recompute reads back: three days
    // is 72.
    window->addItem(l10n(QStringLiteral("followingWorkspace.last24Hours")), 24);
    window->addItem(l10n(QStringLiteral("followingWorkspace.last3Days")), 72);
    window->addItem(l10n(QStringLiteral("followingWorkspace.last7Days")), 168);
    column->addWidget(window);
    auto* summary = new QLabel(dialog);
    summary->setObjectName(QStringLiteral("following-recent-summary"));
    column->addWidget(summary);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* download = buttons->addButton(l10n(QStringLiteral("common.download")), QDialogButtonBox::AcceptRole);
    download->setObjectName(QStringLiteral("following-recent-download"));
    followingDrawAsDownload(download);
    Q_UNUSED(cancel);
    column->addWidget(buttons);
    // Shared between the recompute lambda, which is copied into the signal connection, and this
    // coroutine, which reads the list after the dialog has closed. A plain local captured by value
    // would leave the two with different lists.
    auto eligible = std::make_shared<QList<SubscriptionDiscoveredItem>>();
    const auto recompute = [=] {
        const QDateTime now = clock->now();
        const QDateTime cutOff = FollowingRules::recentCutOff(now, window->currentData().toInt());
        eligible->clear();
        // The window excludes its start and includes its end: with a cut-off of Monday 09:00 and
        // now at Tuesday 09:00, an item from exactly Monday 09:00 is out and one from Tuesday
        // 09:00 is in. Items without a date or dated in the future are skipped. Unlike the unread
        // download, items already seen count too.
        for (const SubscriptionDiscoveredItem& item : visible)
            if (item.publishedAt && *item.publishedAt > cutOff && *item.publishedAt <= now
                && item.admissionState != SubscriptionAdmissionState::admitted
                && item.admissionState != SubscriptionAdmissionState::admitting)
                *eligible << item;
        summary->setText(eligible->isEmpty() ? l10n(QStringLiteral("following.nothingReady"))
                                             : followingCountText("recentBody", eligible->size()));
        download->setEnabled(!eligible->isEmpty());
    };
    connect(window, &QComboBox::currentIndexChanged, dialog, recompute);
    // The combo box was filled before the signal was connected, so the first summary and button
    // state need this direct call.
    recompute();
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<FollowingWorkspace> self(this);
    QPointer<QDialog> guard(dialog);
    dialog->open();
    DialogFinished finished{guard};
    const int result = co_await finished;
    if (guard)
        guard->deleteLater();
    if (!self || result != QDialog::Accepted || eligible->isEmpty())
        co_return;
    QCoro::Task<> admitting = admitItems(*eligible);
    co_await admitting;
}

QCoro::Task<> FollowingWorkspace::setSchedule(SubscriptionScanSchedule schedule)
{
    // The new value is shown at once and stored afterwards; the old one is kept to return to if
    // the write throws.
    const SubscriptionScanSchedule previous = m_schedule;
    m_schedule = schedule;
    rebuild();
    QPointer<FollowingWorkspace> self(this);
    std::shared_ptr<ChannelSubscriptionLocalDataSource> local = m_local;
    bool stored = true;
    try {
        QCoro::Task<> storing = local->setScanSchedule(schedule);
        co_await storing;
    } catch (...) {
        stored = false;
    }
    // After a successful write the panes already show the right value, so nothing more is drawn.
    if (stored || !self)
        co_return;
    m_schedule = previous;
    rebuild();
    AppSnackBar::error(this, l10n(QStringLiteral("followingWorkspace.scanFrequencyUpdateFailed")));
}

QCoro::Task<> FollowingWorkspace::checkNow()
{
    if (m_checking)
        co_return;
    m_checking = true;
    rebuild();
    QPointer<FollowingWorkspace> self(this);
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = m_notifier;
    bool failed = false;
    try {
        QCoro::Task<int> checking = notifier->checkAllForNewVideos();
        co_await checking;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        AppSnackBar::error(this, l10n(QStringLiteral("followingWorkspace.checkAllFailed")));
    // Reached after success and failure alike because the error was caught above; otherwise
    // m_checking would stay set and block later checks.
    m_checking = false;
    rebuild();
}

QCoro::Task<> FollowingWorkspace::retrySource(SubscribedChannel source)
{
    // The guard is per channel, so different sources can be retried side by side while a second
    // retry of the same one is ignored.
    if (m_retryingIds.contains(source.channelId))
        co_return;
    m_retryingIds.insert(source.channelId);
    QPointer<FollowingWorkspace> self(this);
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = m_notifier;
    bool failed = false;
    try {
        QCoro::Task<int> checking = notifier->checkSourceNow(source.channelId);
        co_await checking;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        AppSnackBar::error(this, l10n(QStringLiteral("followingWorkspace.checkSourceFailed")));
    else
        AppSnackBar::success(this, l10n(QStringLiteral("followingWorkspace.sourceChecked")));
    m_retryingIds.remove(source.channelId);
}

QCoro::Task<> FollowingWorkspace::reconnectSource(SubscribedChannel source)
{
    if (!FollowingRules::needsInstagramSignIn(source) || m_reconnectingIds.contains(source.channelId))
        co_return;
    const std::optional<QString> loginUrl = PlatformDetector::getLoginUrl(VideoPlatform::instagram);
    if (!loginUrl || !m_services->signIn)
        co_return;
    // Added only after the early returns above, so a source that cannot be reconnected never
    // leaves its id behind.
    m_reconnectingIds.insert(source.channelId);
    QPointer<FollowingWorkspace> self(this);
    std::shared_ptr<FollowingServices> services = m_services;
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = m_notifier;
    bool failed = false;
    bool signedIn = false;
    int found = 0;
    try {
        QCoro::Task<bool> signing = services->signIn(this, QStringLiteral("instagram"), *loginUrl);
        signedIn = co_await signing;
        if (signedIn && self) {
            // This optional step sits between sign-in and check, so the check never starts ahead
            // of it.
            if (services->dropCookieFile)
                services->dropCookieFile(source.webpageUrl);
            QCoro::Task<int> checking = notifier->checkSourceNow(source.channelId);
            found = co_await checking;
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    m_reconnectingIds.remove(source.channelId);
    // A sign-in that ends without success or error shows no message. After a successful one, found
    // = 0 gives the plain reconnected text and found = 3 the counted one.
    if (failed)
        AppSnackBar::error(this, l10n(QStringLiteral("followingWorkspace.reconnectInstagramFailed")));
    else if (signedIn)
        AppSnackBar::success(this, found < 1 ? l10n(QStringLiteral("following.reconnected"))
                                             : followingCountText("reconnectedFound", found));
}

QCoro::Task<> FollowingWorkspace::confirmUnfollow(SubscribedChannel source)
{
    QPointer<FollowingWorkspace> self(this);
    QCoro::Task<bool> asking = AppConfirmDialog::show(
        this, l10n(QStringLiteral("followingWorkspace.unfollowTitle")),
        l10n(QStringLiteral("following.unfollowBody"), {{QStringLiteral("source"), source.channelName}}),
        l10n(QStringLiteral("followingWorkspace.unfollow")));
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = m_notifier;
    bool failed = false;
    try {
        QCoro::Task<> leaving = notifier->unsubscribe(source.channelId);
        co_await leaving;
    } catch (...) {
        failed = true;
    }
    // Only a failure is announced here.
    if (self && failed)
        AppSnackBar::error(this, l10n(QStringLiteral("followingWorkspace.unfollowFailed")));
}

QCoro::Task<> FollowingWorkspace::showWatchSettings(SubscribedChannel source)
{
    FollowingWatchSettingsDialog::Inputs inputs;
    inputs.source = source;
    // The service callbacks are optional: without this one the preset fields keep their defaults,
    // a missing path becomes an empty string and a missing auto-start counts as off.
    if (m_services->activePreset) {
        const FollowingServices::PresetChoice active = m_services->activePreset();
        inputs.activePresetId = active.presetId;
        inputs.activePreset = active.preset;
        inputs.useManualMode = active.useManualMode;
    }
    inputs.downloadPath = m_services->downloadPath ? m_services->downloadPath() : QString();
    inputs.autoStartDownloads = m_services->autoStartDownloads && m_services->autoStartDownloads();
    inputs.now = m_services->clock ? m_services->clock->now() : QDateTime::currentDateTime();
    auto* dialog = new FollowingWatchSettingsDialog(inputs, this);
    QPointer<FollowingWatchSettingsDialog> guard(dialog);
    QPointer<FollowingWorkspace> self(this);
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    co_await finished;
    if (!guard)
        co_return;
    // The choice is copied out before the dialog is released. An empty one means there is nothing
    // to store.
    const std::optional<FollowingWatchSettingsDialog::Choice> choice = guard->choice();
    guard->deleteLater();
    if (!self || !choice)
        co_return;
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = m_notifier;
    QCoro::Task<bool> storing =
        notifier->setWatchConfiguration(source.channelId, choice->config, choice->lookbackHours, choice->mode);
    // A false result brings up the message below, while an exception is not caught here and
    // travels to the caller.
    const bool stored = co_await storing;
    if (self && !stored)
        AppSnackBar::error(this, l10n(QStringLiteral("followingWorkspace.saveWatchSettingsFailed")));
}

} // namespace tarvo
