/*
 * Builds the right pane's view of one download, from the shared state it reads to the widgets it
 * draws. RightPanelContext holds the queue, executions, cookies and playback objects and signals
 * when the lists change; pure functions turn a record into a body kind and card data.
 * RightPanelItemView joins the two: each rebuild resolves the freshest record, routes it to a
 * status card or a media body, and replaces the widget only when that kind changes. Buttons send
 * string ids back to its runAction, which starts the queue or list operation. Playback and
 * progress sources must be set on the context before a view is made, because the view connects to
 * them only in its constructor.
 */
#include "features/home/presentation/right_panel/right_panel_item_view.h"

#include "core/l10n/l10n.h"
#include "features/player/presentation/providers/playback_host.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/domain/repositories/download_progress_source.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/right_panel/right_panel_tabs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

QString l10nPositional(const QString& key, const QString& arg) { return l10nArgs(key, {arg}); }

// Takes Latin-1 literals for id and icon. The id is what RightPanelItemView::runAction compares
// against, so renaming one here means renaming it there as well.
RightPanelAction action(const char* id, const char* icon, QString label, bool primary, bool destructive)
{
    return RightPanelAction{QString::fromLatin1(id), QString::fromLatin1(icon), std::move(label), primary, destructive};
}

RightPanelAction cancelAction() { return action("cancel", "close_rounded", l10n(QStringLiteral("common.cancel")), false, true); }
RightPanelAction deleteAction() { return action("delete", "delete_outline", l10n(QStringLiteral("common.delete")), false, true); }
RightPanelAction recaptureAction() { return action("recapture", "open_in_browser", l10n(QStringLiteral("home.openBrowser")), true, false); }

// Rounds to the nearest whole number: 0.426 becomes 42.6 and then 43.
int percentOf(double progress) { return static_cast<int>(std::round(progress * 100.0)); }

// Without a known total there is no share to draw, and an empty result makes the status card hide
// its bar instead of showing it at zero.
std::optional<double> knownSizeBar(const DownloadEntity& record)
{
    if (record.totalBytes < 1)
        return std::nullopt;
    return record.progress();
}

QString retryLabel(const DownloadEntity& record)
{
    return l10n(record.isPartialBrowserGalleryRetry() ? QStringLiteral("downloads.retryFailed") : QStringLiteral("common.retry"));
}

// Muted leaves the switch and meets the final return, which also catches a value outside the enum.
QColor toneColour(RightPanelTone tone, Brightness b)
{
    switch (tone) {
    case RightPanelTone::active: return QColor::fromRgba(AppColors::statusActive(b));
    case RightPanelTone::info: return QColor::fromRgba(AppColors::info(b));
    case RightPanelTone::error: return QColor::fromRgba(AppColors::colorScheme(b, false).error);
    case RightPanelTone::muted: break;
    }
    return QColor::fromRgba(AppColors::muted(b));
}

// Empties a layout but keeps the layout itself. takeAt hands over the item, which is deleted here
// at once, while its widget waits for the event loop: the call may come from a click on one of
// these very widgets, and deleting the sender during its own signal would crash.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

// ---- context

RightPanelContext::RightPanelContext(RightPanelNotifier& panel, DownloadListActions& actions, QObject* parent)
    : QObject(parent), m_panel(panel), m_actions(actions)
{
}

// Emits nothing, unlike the list setters, so a view that is already open does not learn of the
// change by signal.
void RightPanelContext::setPlayback(std::shared_ptr<PlaybackCore> core, PlayerScreens* screens, bool miniPlayers)
{
    m_playbackCore = std::move(core);
    m_playerScreens = screens;
    m_miniPlayers = miniPlayers;
}

// Stores both values before the signal, so a listener that rebuilds at once sees the downloads and
// the missing files of the same moment.
void RightPanelContext::setQueueState(const DownloadList& downloads, const QSet<qint64>& fileMissingIds)
{
    m_downloads = downloads;
    m_fileMissing = fileMissingIds;
    Q_EMIT queueChanged();
}

// Scans the list and returns a copy, which stays valid when setQueueState replaces the list. An
// empty result means the id is not in the queue.
std::optional<DownloadEntity> RightPanelContext::download(qint64 id) const
{
    for (const DownloadEntity& d : std::as_const(m_downloads))
        if (d.id == id)
            return d;
    return std::nullopt;
}

// Records without a group are passed over, and the first match in list order wins. The execution
// view uses this to find the download that takes its place.
std::optional<DownloadEntity> RightPanelContext::downloadInGroup(const QString& playlistId) const
{
    for (const DownloadEntity& d : std::as_const(m_downloads))
        if (d.playlistId && *d.playlistId == playlistId)
            return d;
    return std::nullopt;
}

// An absent list and an empty one are kept apart, and loading is a flag of its own: the execution
// view waits while loading is true, but closes when its id is missing and loading has ended.
void RightPanelContext::setExecutions(std::optional<QList<PlaylistExecutionSession>> sessions, bool loading)
{
    m_executions = std::move(sessions);
    m_executionsLoading = loading;
    Q_EMIT executionsChanged();
}

// Shares executionsChanged with setExecutions, since the execution view draws session and summary
// together and needs one rebuild for either.
void RightPanelContext::setExecutionSummaries(QHash<QString, PlaylistExecutionHistorySummary> summaries)
{
    m_summaries = std::move(summaries);
    Q_EMIT executionsChanged();
}

// constFind looks the id up without adding an entry for one that is missing.
std::optional<PlaylistExecutionHistorySummary> RightPanelContext::executionSummary(const QString& id) const
{
    const auto it = m_summaries.constFind(id);
    if (it == m_summaries.constEnd())
        return std::nullopt;
    return *it;
}

// Emits nothing either; RightPanelItemView connects to the registry when it is constructed.
void RightPanelContext::setProgressRegistry(DownloadProgressSource* registry) { m_registry = registry; }

// An absent list means the saved platforms are not known, which rightPanelSignInExpired treats as
// "not expired".
void RightPanelContext::setSavedCookiePlatforms(std::optional<QStringList> platforms)
{
    m_cookiePlatforms = std::move(platforms);
    Q_EMIT cookiesChanged();
}

// ---- pure rules

RightPanelBody routeRightPanelBody(DownloadStatus status, bool fileMissing)
{
    // The file's presence counts only for a completed download. A failed or paused one keeps its
    // own body even when its id is in the missing set.
    switch (status) {
    case DownloadStatus::pending:
    case DownloadStatus::queued: return RightPanelBody::queued;
    // The steps after the transfer share the downloading body; the card tells them apart by
    // leaving out the pause button.
    case DownloadStatus::downloading:
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting: return RightPanelBody::downloading;
    case DownloadStatus::paused: return RightPanelBody::paused;
    case DownloadStatus::failed: return RightPanelBody::failed;
    case DownloadStatus::cancelled: return RightPanelBody::cancelled;
    case DownloadStatus::waitingForNetwork: return RightPanelBody::waitingForNetwork;
    case DownloadStatus::completed: return fileMissing ? RightPanelBody::missingFile : RightPanelBody::player;
    }
    // Reached only by a value outside the enum, which is then shown as queued.
    return RightPanelBody::queued;
}

// Divides by 1024 until the value drops below it or the unit is TB, then prints one decimal under
// 100 and none from there on. 1536 gives "1.5 KB" and 157286400 gives "150 MB". Zero and negative
// counts read "0 B".
QString rightPanelFormatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes);
    int unit = 0;
    // The bound on unit keeps the index inside the table: anything beyond TB stays in TB with a
    // larger number.
    while (v >= 1024 && unit < 4) {
        v /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', v < 100 ? 1 : 0).arg(QString::fromLatin1(units[unit]));
}

// Drops the fraction of a second and shows hours only when there are some. 65000 ms gives "01:05";
// 3725900 ms is 3725 s, so 1 hour, 125 / 60 = 2 minutes and 5 seconds, "01:02:05".
QString rightPanelFormatDuration(std::chrono::milliseconds duration)
{
    const qint64 total = duration.count() / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = hours != 0 ? (total % 3600) / 60 : total / 60;
    const qint64 seconds = total % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours == 0)
        return two(minutes) + QLatin1Char(':') + two(seconds);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

// Raises the first letter and leaves the rest as it is, so "site" becomes "Site". An empty name
// gets the general wording, so the sentences around it still read whole.
QString rightPanelPlatformLabel(const QString& platformName)
{
    if (platformName.isEmpty())
        return l10n(QStringLiteral("downloads.siteFallback"));
    return platformName.left(1).toUpper() + platformName.mid(1);
}

// Meant for a failure that asks for a sign-in: cookies already saved for that platform then mean
// the old sign-in no longer works. Case is ignored, so "Site" in the list matches "site". An
// absent or empty list gives false.
bool rightPanelSignInExpired(const std::optional<QStringList>& cookiePlatforms, const QString& platformName)
{
    if (!cookiePlatforms)
        return false;
    for (const QString& saved : *cookiePlatforms)
        if (saved.compare(platformName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// No code and the unknown code end at the same icon. Both failed cards, of a download and of an
// execution, take their icon from here.
QString rightPanelErrorIcon(std::optional<DownloadErrorCode> code)
{
    if (!code)
        return QStringLiteral("error_outline");
    switch (*code) {
    case DownloadErrorCode::networkOffline: return QStringLiteral("wifi_off");
    case DownloadErrorCode::networkTimeout: return QStringLiteral("timer_off");
    case DownloadErrorCode::serverError: return QStringLiteral("cloud_off");
    case DownloadErrorCode::connectionRefused: return QStringLiteral("link_off");
    case DownloadErrorCode::sslError: return QStringLiteral("shield");
    case DownloadErrorCode::videoNotFound: return QStringLiteral("videocam_off");
    case DownloadErrorCode::geoRestricted: return QStringLiteral("location_off");
    case DownloadErrorCode::loginRequired: return QStringLiteral("lock");
    case DownloadErrorCode::membershipRequired: return QStringLiteral("card_membership");
    case DownloadErrorCode::ageRestricted: return QStringLiteral("no_adult_content");
    case DownloadErrorCode::formatUnavailable: return QStringLiteral("format_list_bulleted");
    case DownloadErrorCode::rateLimited: return QStringLiteral("speed");
    case DownloadErrorCode::circuitBreakerOpen: return QStringLiteral("hourglass_empty");
    case DownloadErrorCode::botWall: return QStringLiteral("verified_user_outlined");
    case DownloadErrorCode::accessDenied: return QStringLiteral("block");
    case DownloadErrorCode::contentUnavailable: return QStringLiteral("cloud_off");
    case DownloadErrorCode::ytdlpBinaryMissing: return QStringLiteral("terminal");
    case DownloadErrorCode::binaryNotAvailable: return QStringLiteral("desktop_access_disabled");
    case DownloadErrorCode::ffmpegError: return QStringLiteral("broken_image");
    case DownloadErrorCode::jsRuntimeUnavailable: return QStringLiteral("javascript");
    case DownloadErrorCode::potUnavailable: return QStringLiteral("key_off");
    case DownloadErrorCode::browserContextRequired: return QStringLiteral("open_in_browser");
    case DownloadErrorCode::cookieDbLocked: return QStringLiteral("cookie_outlined");
    case DownloadErrorCode::diskFull: return QStringLiteral("storage");
    case DownloadErrorCode::permissionDenied: return QStringLiteral("folder_off");
    case DownloadErrorCode::pathNotFound: return QStringLiteral("folder_delete");
    case DownloadErrorCode::unknown: break;
    }
    return QStringLiteral("error_outline");
}

// Combines the stored error with the recovery policy. The texts follow an order: sign-in first,
// then the one-shot browser post, then the error's own hint. The buttons are decided separately,
// so a record can offer sign-in, browser and retry together.
RightPanelCard rightPanelFailedCard(const DownloadEntity& record, const std::optional<QStringList>& cookiePlatforms)
{
    // Empty when the stored message yields no code; the title, hint and icon below each have a
    // fallback for that.
    const std::optional<DownloadErrorCode> code = DownloadErrorCodeX::fromStoredMessage(record.errorMessage);
    const DownloadRecoveryPresentation recovery = DownloadManagerActionPolicy::recoveryFor(record);
    const QString platformName = videoPlatformName(recovery.platform);
    const QString label = rightPanelPlatformLabel(platformName);
    const bool oneShot = record.isOneShotBrowserPost();
    // A one-shot browser post needs the browser whatever the policy says about the error.
    const bool browserAction = oneShot || recovery.requiresBrowserContext;
    // A bot wall keeps its own title and hint even though the sign-in button may still appear.
    const bool signInTexts = recovery.offersSignIn && recovery.errorCode != DownloadErrorCode::botWall;
    const bool expired = signInTexts && rightPanelSignInExpired(cookiePlatforms, platformName);

    RightPanelCard card;
    card.icon = rightPanelErrorIcon(code);
    card.tone = RightPanelTone::error;
    if (signInTexts)
        card.title = l10nPositional(QStringLiteral("downloads.needsSignInTitle"), label);
    else
        card.title = code ? l10n(DownloadErrorCodeX::titleKey(*code)) : l10n(QStringLiteral("rightPanel.failedTitle"));
    if (signInTexts) {
        card.subtitle = l10nPositional(expired ? QStringLiteral("downloads.signInExpired") : QStringLiteral("downloads.needsSignIn"), label);
    } else if (oneShot) {
        card.subtitle = l10n(QStringLiteral("browser.mediaSniffOpenSpecificVideo"));
    } else {
        const QString hint = code ? l10n(DownloadErrorCodeX::hintKey(*code)) : QString();
        // An error without a hint still gets a line under its title.
        card.subtitle = hint.isEmpty() ? l10n(QStringLiteral("rightPanel.failedDefaultHint")) : hint;
    }
    if (recovery.offersSignIn)
        card.actions << action("signIn", "login", l10n(QStringLiteral("home.loginTo"), {{QStringLiteral("platform"), label}}), true, false);
    // Both variants open the way to the browser but carry different ids: recapture goes to
    // recoverMissingFile in runAction, openBrowser to the primary action of that name.
    if (browserAction)
        card.actions << (oneShot ? recaptureAction()
                                 : action("openBrowser", "open_in_browser", l10n(QStringLiteral("home.openBrowser")), true, false));
    // Retry is highlighted only when neither sign-in nor browser is offered, since those deal with
    // the cause first.
    if (record.canRetry())
        card.actions << action("retry", "refresh", retryLabel(record), !recovery.offersSignIn && !browserAction, false);
    card.actions << deleteAction();
    return card;
}

std::optional<RightPanelCard> rightPanelStatusCard(const DownloadEntity& record, bool fileMissing,
                                                   const std::optional<QStringList>& cookiePlatforms)
{
    const RightPanelBody body = routeRightPanelBody(record.status, fileMissing);
    // A playable file has no card; the empty result tells the caller to show the media body.
    if (body == RightPanelBody::player)
        return std::nullopt;
    RightPanelCard card;
    const bool oneShot = record.isOneShotBrowserPost();
    // Worked out once for the downloading and paused titles; the other cases leave it unused.
    const QString percent = QString::number(percentOf(record.progress()));
    switch (body) {
    case RightPanelBody::queued:
        // Filled by position: the empty braces skip the optional members between the subtitle and
        // the actions.
        card = RightPanelCard{QStringLiteral("schedule_rounded"), RightPanelTone::muted, l10n(QStringLiteral("rightPanel.pendingTitle")),
                              l10n(QStringLiteral("rightPanel.pendingSubtitle")), {}, {}, {}, {cancelAction()}};
        break;
    case RightPanelBody::downloading:
        card.icon = QStringLiteral("downloading");
        card.tone = RightPanelTone::active;
        card.title = l10n(QStringLiteral("rightPanel.downloadingTitle"), {{QStringLiteral("percent"), percent}});
        // Until the total is known the line says the source is being prepared; after that it reads
        // like "1.5 MB / 150 MB".
        card.subtitle = record.totalBytes < 1 ? l10n(QStringLiteral("rightPanel.downloadingPreparingSource"))
                                              : rightPanelFormatBytes(record.downloadedBytes) + QStringLiteral(" / ") +
                                                    rightPanelFormatBytes(record.totalBytes);
        card.progress = knownSizeBar(record);
        // Only a running transfer can be paused. Merging, remuxing, converting and post-processing
        // share this body but offer cancel alone, and so does a one-shot browser post.
        if (record.status == DownloadStatus::downloading && !oneShot)
            card.actions << action("pause", "pause", l10n(QStringLiteral("downloads.pause")), false, false);
        card.actions << cancelAction();
        break;
    case RightPanelBody::paused:
        card.icon = QStringLiteral("pause_circle");
        card.title = l10n(QStringLiteral("rightPanel.pausedTitle"), {{QStringLiteral("percent"), percent}});
        card.subtitle = l10n(QStringLiteral("rightPanel.pausedSubtitle"));
        card.progress = knownSizeBar(record);
        // Resuming is preferred. A one-shot post that cannot resume has to be captured again in
        // the browser instead, and any other record is left with cancel.
        if (record.canResume())
            card.actions << action("resume", "play_arrow", l10n(QStringLiteral("downloads.resume")), true, false);
        else if (oneShot)
            card.actions << recaptureAction();
        card.actions << cancelAction();
        break;
    case RightPanelBody::waitingForNetwork:
        card.icon = QStringLiteral("wifi_off");
        card.title = l10n(QStringLiteral("rightPanel.waitingNetworkTitle"));
        card.subtitle = l10n(QStringLiteral("rightPanel.waitingNetworkSubtitle"));
        card.progress = knownSizeBar(record);
        if (oneShot)
            card.actions << recaptureAction();
        card.actions << cancelAction();
        break;
    case RightPanelBody::cancelled:
        card.icon = QStringLiteral("do_not_disturb_on_outlined");
        card.title = l10n(QStringLiteral("rightPanel.cancelledTitle"));
        card.subtitle = l10n(oneShot ? QStringLiteral("browser.mediaSniffOpenSpecificVideo") : QStringLiteral("rightPanel.cancelledSubtitle"));
        // The same order as for a paused record: a queue retry if the record allows it, else a new
        // capture for a one-shot post.
        if (record.canRetry())
            card.actions << action("redownload", "refresh", l10n(QStringLiteral("downloads.redownload")), true, false);
        else if (oneShot)
            card.actions << recaptureAction();
        card.actions << deleteAction();
        break;
    // The braces give the constant below its own scope; without them the later case labels would
    // jump over its initialization, which C++ forbids.
    case RightPanelBody::missingFile: {
        card.icon = QStringLiteral("warning_rounded");
        card.tone = RightPanelTone::error;
        card.title = l10n(QStringLiteral("rightPanel.fileMissingTitle"));
        card.subtitle = l10n(QStringLiteral("rightPanel.fileMissingSubtitle"));
        const bool recapture = missingFileRecoveryKind(record) == MissingFileRecoveryKind::recaptureInBrowser;
        // Both looks carry the id "recover", because recoverMissingFile receives the record and
        // serves both. Only the icon and the label tell the user whether a browser or a new
        // download follows.
        card.actions << (recapture ? action("recover", "open_in_browser", l10n(QStringLiteral("home.openBrowser")), true, false)
                                   : action("recover", "cloud_download", l10n(QStringLiteral("downloads.redownload")), true, false));
        // A different id and label from delete, as there is no file left, but runAction sends both
        // to the same deletion.
        card.actions << action("removeFromList", "delete_outline", l10n(QStringLiteral("rightPanel.actionRemoveFromList")), false, true);
        break;
    }
    case RightPanelBody::failed: card = rightPanelFailedCard(record, cookiePlatforms); break;
    // Ruled out by the early return above; listed so the switch names every body.
    case RightPanelBody::player: break;
    }
    // Set after the switch, because the queued and failed cases assign a whole new card and would
    // wipe anything stored earlier.
    card.thumbnailUrl = record.preferredThumbnail();
    card.fallbackThumbnailUrl = record.thumbnail;
    return card;
}

// Prefers the queue's record to the item handed in, then lays the latest progress over it. If the
// queue holds 10 MB and the registry 12 MB, the pane shows 12 MB. The status is not touched, so
// the choice of body still rests on the queue.
DownloadEntity resolveRightPanelRecord(const DownloadEntity& item, const RightPanelContext& context)
{
    DownloadEntity record = context.download(item.id).value_or(item);
    if (DownloadProgressSource* registry = context.progressRegistry()) {
        const std::optional<DownloadProgressSnapshot> snapshot = registry->snapshotFor(item.id);
        // Byte counts of another download must not end up on this record, so the snapshot has to
        // name the same id.
        if (snapshot && snapshot->downloadId == record.id) {
            record.downloadedBytes = snapshot->downloadedBytes;
            record.totalBytes = snapshot->totalBytes;
            record.speed = snapshot->speed;
        }
    }
    return record;
}

// ---- status card

RightPanelStatusCard::RightPanelStatusCard(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("right_panel_status_card"));
    // Its look is the card's own, whatever name its host gives it.
    setProperty("rightPanelCard", true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    row->addWidget(m_icon);
    // The title and the line under it in their text styles, a long one's lines that style's line height apart.
    m_title = new SpacedLabel(QString(), AppTypography::textTheme().titleSmall, this);
    m_title->setObjectName(QStringLiteral("right_panel_status_title"));
    // Changes only the weight of the font the label already has, so family and size stay those of
    // the text style.
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    row->addWidget(m_title, 1);
    m_column->addLayout(row);
    m_column->addSpacing(8);
    m_subtitle = new SpacedLabel(QString(), AppTypography::textTheme().bodySmall, this);
    m_subtitle->setObjectName(QStringLiteral("right_panel_status_subtitle"));
    m_column->addWidget(m_subtitle);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("right_panel_status_progress"));
    // A thousand steps let the bar move more finely than whole percents: 0.4256 lands on 426.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_column->addSpacing(16);
    m_column->addWidget(m_progress);
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("right_panel_status_actions"));
    // The gap of 16 sits inside the actions widget, so hiding that widget takes the gap away too
    // and a card without buttons ends evenly.
    auto* actionSpace = new QVBoxLayout(m_actions);
    actionSpace->setContentsMargins(0, 16, 0, 0);
    // The actions wrap onto further rows, 8 apart, rather than run past a narrow panel's edge.
    m_actionRows = new QWidget(m_actions);
    m_actionRows->setObjectName(QStringLiteral("right_panel_status_action_rows"));
    // Constructed with the widget as parent, which installs the layout there; apply reaches it
    // again through m_actionRows->layout().
    new FlowLayout(m_actionRows, 8);
    actionSpace->addWidget(m_actionRows);
    m_column->addWidget(m_actions);
}

void RightPanelStatusCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitThumbnail();
}

// Sets the height alone, at 16:9: an inner width of 320 gives 180. Both a resize and a new picture
// need it, since the width can change without the picture and the picture without the width.
void RightPanelStatusCard::fitThumbnail()
{
    // The picture takes the width the card's column gives it, inside the border as well as the
    // margins, and asks none of its own: a picture that set its width from the card's would make
    // the card wider than its place by the border on every pass, past the panel's edge, and keep
    // it from narrowing with the panel.
    const int inner = contentsRect().marginsRemoved(m_column->contentsMargins()).width();
    // Before the first layout pass the inner width may not be positive; the resize that follows
    // sets the height then.
    if (m_thumbnail && inner > 0)
        m_thumbnail->setFixedHeight(inner * 9 / 16);
}

QList<QToolButton*> RightPanelStatusCard::actionButtons() const
{
    return m_actionRows->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Redraws only what differs from the card applied before. Progress can arrive many times a second,
// and rebuilding the picture and the buttons each time would make the image flicker and take a
// button away from under the pointer. Texts, icon and bar are simply set again.
void RightPanelStatusCard::apply(const RightPanelCard& card, Brightness brightness)
{
    const bool thumbnailChanged = !m_applied || card.thumbnailUrl != m_card.thumbnailUrl ||
                                  card.fallbackThumbnailUrl != m_card.fallbackThumbnailUrl;
    // The buttons carry their colours: a new theme draws them anew.
    const bool actionsChanged = !m_applied || card.actions != m_card.actions || m_look != brightness;
    // Stored only after the comparisons above, which need the previous card. They also have to
    // precede applyLook, which updates m_look and would hide a change of theme from the buttons.
    m_card = card;
    m_applied = true;
    if (thumbnailChanged) {
        if (m_thumbnail) {
            // The image and the gap under it go together.
            delete m_thumbnail;
            m_thumbnail = nullptr;
            // Deleting the image also took its item out of the layout, so index 0 is now the
            // spacing. Left in place, each change of picture would add another gap at the top of
            // the card.
            delete m_column->takeAt(0);
        }
        // The fallback alone shows no picture: without a main address the space is left out
        // altogether.
        if (card.thumbnailUrl && !card.thumbnailUrl->isEmpty()) {
            AppCachedImage::Options options;
            options.address = *card.thumbnailUrl;
            options.fit = ImageFit::cover;
            // Clipped to the card's own corner shape.
            options.radius = AppRadius::card();
            // The 32 are the column's two side margins. A card 400 wide asks for 368 by 207; one
            // not laid out yet falls back to 256 by 144.
            options.width = std::max(256, width() - 32);
            options.height = options.width * 9 / 16;
            // A fallback equal to the main address would only try the same picture twice.
            if (card.fallbackThumbnailUrl && !card.fallbackThumbnailUrl->isEmpty() && *card.fallbackThumbnailUrl != *card.thumbnailUrl)
                options.fallbackAddress = *card.fallbackThumbnailUrl;
            m_thumbnail = new AppCachedImage(options, nullptr, this);
            m_thumbnail->setObjectName(QStringLiteral("right_panel_status_thumbnail"));
            m_thumbnail->setMinimumWidth(0);
            m_thumbnail->setMaximumWidth(QWIDGETSIZE_MAX);
            // Ignored lets the column alone decide the width; the fixed height comes from
            // fitThumbnail.
            m_thumbnail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            fitThumbnail();
            // The picture goes to index 0 and its gap to index 1, the places the removal above
            // relies on.
            m_column->insertWidget(0, m_thumbnail);
            m_column->insertSpacing(1, 16);
        }
    }
    applyLook(brightness);
    m_icon->setPixmap(AppIcon::icon(card.icon, toneColour(card.tone, brightness), 20).pixmap(20, 20));
    m_title->setText(card.title);
    m_subtitle->setText(card.subtitle);
    m_progress->setVisible(card.progress.has_value());
    // Clamped first, so a progress slightly past the end cannot leave the bar's range. A hidden
    // bar keeps its old value, which is set anew before it can be seen.
    if (card.progress)
        m_progress->setValue(static_cast<int>(std::round(std::clamp(*card.progress, 0.0, 1.0) * 1000)));
    // The first apply always passes here, as nothing was applied before, so the row's visibility
    // is decided even for a card without actions.
    if (actionsChanged) {
        clearLayout(m_actionRows->layout());
        for (const RightPanelAction& a : card.actions) {
            auto* button = new QToolButton(m_actionRows);
            button->setObjectName(QStringLiteral("right_panel_action_") + a.id);
            button->setText(a.label);
            const AppColorScheme& scheme = AppColors::colorScheme(brightness, false);
            const AppSemanticColors roles = AppColors::rolesFor(brightness);
            // Primary outranks destructive, and the properties and style sheets below follow the
            // same order.
            const QColor tint = a.primary       ? QColor::fromRgba(roles.onActionBg)
                                : a.destructive ? QColor::fromRgba(scheme.error)
                                                : QColor::fromRgba(roles.textPrimary);
            const int radius = int(AppRadius::button());
            button->setIcon(AppIcon::icon(a.icon, tint, 16));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // Dynamic properties, so that a style sheet or a lookup can tell the kinds of button
            // apart.
            button->setProperty("primary", a.primary);
            button->setProperty("destructive", a.destructive && !a.primary);
            if (a.primary)
                button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: %3px; padding: 6px 10px; }")
                                          .arg(QColor::fromRgba(roles.actionBg).name(), QColor::fromRgba(roles.onActionBg).name())
                                          .arg(radius));
            else if (a.destructive) {
                QColor outline = QColor::fromRgba(scheme.error);
                outline.setAlphaF(0.56f);
                // The outline is written with its alpha, as the plain colour name would drop it
                // and draw the border at full strength.
                button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: %3px; padding: 6px 10px; }")
                                          .arg(QColor::fromRgba(scheme.error).name(), outline.name(QColor::HexArgb))
                                          .arg(radius));
            } else {
                button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: %3px; padding: 6px 10px; }")
                                          .arg(QColor::fromRgba(roles.textPrimary).name(), QColor::fromRgba(AppColors::border(brightness)).name())
                                          .arg(radius));
            }
            // Copied for the lambda, because the action belongs to a card that may be replaced
            // long before the click.
            const QString id = a.id;
            connect(button, &QToolButton::clicked, this, [this, id] { Q_EMIT actionTriggered(id); });
            m_actionRows->layout()->addWidget(button);
        }
        m_actions->setVisible(!card.actions.isEmpty());
    }
}

// Style sheets cost a new polish of the widgets, so they are set only when the brightness differs
// from the last one used. The selector names the card's own property: a bare QFrame rule would
// reach the labels as well, since QLabel derives from QFrame, and give each its own border.
void RightPanelStatusCard::applyLook(Brightness brightness)
{
    if (m_look == brightness)
        return;
    m_look = brightness;
    // The second surface tone with the theme's border, in the brand's card shape; the texts and the
    // bar in their roles (style sheet colours: the theme's own label style outranks a palette).
    setStyleSheet(QStringLiteral("QFrame[rightPanelCard=\"true\"] { background: %1; "
                                 "border: 1px solid %2; border-radius: %3px; }")
                      .arg(QColor::fromRgba(AppColors::surface2(brightness)).name(), QColor::fromRgba(AppColors::border(brightness)).name())
                      .arg(int(AppRadius::card())));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(AppColors::rolesFor(brightness).textPrimary).name()));
    m_subtitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QColor::fromRgba(AppColors::muted(brightness)).name()));
    // The track is the text colour at 6 percent, so it stays faint on a light and on a dark card
    // alike; the alpha has to be written out with HexArgb.
    QColor track = QColor::fromRgba(AppColors::rolesFor(brightness).textPrimary);
    track.setAlphaF(0.06f);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; } "
                                             "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                  .arg(track.name(QColor::HexArgb), QColor::fromRgba(AppColors::statusActive(brightness)).name()));
}

// ---- header

RightPanelItemHeader::RightPanelItemHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("right_panel_close_button"));
    m_close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 20));
    m_close->setAutoRaise(true);
    row->addWidget(m_close);
    const QColor glyph = palette().color(QPalette::WindowText);
    m_fullscreen = new QToolButton(this);
    m_fullscreen->setObjectName(QStringLiteral("right_panel_header_fullscreen"));
    m_fullscreen->setIcon(AppIcon::icon(QStringLiteral("fullscreen"), glyph, 20));
    m_fullscreen->setAutoRaise(true);
    // Hidden until setTitle reports that the pane owns playback; the same goes for the mini player
    // button.
    m_fullscreen->hide();
    row->addWidget(m_fullscreen);
    m_miniPlayer = new QToolButton(this);
    m_miniPlayer->setObjectName(QStringLiteral("right_panel_header_miniplayer"));
    m_miniPlayer->setIcon(AppIcon::icon(QStringLiteral("picture_in_picture"), glyph, 20));
    m_miniPlayer->setAutoRaise(true);
    m_miniPlayer->hide();
    row->addWidget(m_miniPlayer);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("right_panel_title"));
    // Titles come from outside the program; plain text keeps any markup in them from being
    // interpreted.
    m_title->setTextFormat(Qt::PlainText);
    QFont font = AppTypography::textTheme().titleSmall.font(m_title->font());
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    // Without Ignored a long title would demand its full width and push the panel wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    row->addStretch(0);
    connect(m_close, &QToolButton::clicked, this, &RightPanelItemHeader::closeRequested);
    connect(m_fullscreen, &QToolButton::clicked, this, &RightPanelItemHeader::expandRequested);
    connect(m_miniPlayer, &QToolButton::clicked, this, &RightPanelItemHeader::minimizeRequested);
    // Runs once now and again at each change of language. The buttons show only icons, so the
    // tooltip doubles as the name a screen reader speaks.
    const auto setTexts = [this] {
        m_close->setToolTip(l10n(QStringLiteral("common.close")));
        m_close->setAccessibleName(m_close->toolTip());
        m_fullscreen->setToolTip(l10n(QStringLiteral("rightPanel.tooltipFullscreen")));
        m_fullscreen->setAccessibleName(m_fullscreen->toolTip());
        m_miniPlayer->setToolTip(l10n(QStringLiteral("player.openMiniPlayer")));
        m_miniPlayer->setAccessibleName(m_miniPlayer->toolTip());
    };
    setTexts();
    onLanguageChanged(this, setTexts);
}

// Chooses between two looks: the player's buttons while this pane owns playback, or the title
// while no ready video is shown. A ready video that plays elsewhere gets neither, only the close
// button.
void RightPanelItemHeader::setTitle(const QString& title, bool videoReady, bool ownsPlayback, bool canExpand, bool canMinimize)
{
    // A ready video shows no title beside the close button (the player stands below it).
    m_fullscreen->setVisible(ownsPlayback && canExpand);
    m_miniPlayer->setVisible(ownsPlayback && canMinimize);
    m_title->setVisible(!ownsPlayback && !videoReady);
    m_title->setToolTip(title.toHtmlEscaped());
    const QFontMetrics metrics(m_title->font());
    // Cut to the label's width at the time of the call, with 40 as the floor for a label that has
    // no width yet. A later change of width needs another call.
    m_title->setText(metrics.elidedText(title, Qt::ElideRight, std::max(40, m_title->width())));
    // The label holds only the shortened text, so the whole title is kept beside it.
    m_title->setProperty("fullTitle", title);
}

// ---- media body (the player's place)

RightPanelMediaBody::RightPanelMediaBody(RightPanelContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("right_panel_media_body"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // 16 between the player and the tabs under it.
    m_column->setSpacing(16);
}

// Gives whichever widget fills the media place now: the player if there is one, else the
// thumbnail, which is null before the first setRecord.
QWidget* RightPanelMediaBody::mediaSlot() const { return m_player ? static_cast<QWidget*>(m_player) : m_slot; }

// Makes the thumbnail behave like a button. setRecord installs this filter on each slot it creates
// and lets the slot take focus, without which the key presses would not arrive. Returning true
// ends the event here.
bool RightPanelMediaBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_slot && event->type() == QEvent::MouseButtonRelease) {
        // Until the pane has a player, the desktop's program plays the file.
        QCoro::connect(m_context.actions().openDownload(m_record), this, [] {});
        return true;
    }
    if (watched == m_slot && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            QCoro::connect(m_context.actions().openDownload(m_record), this, [] {});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RightPanelMediaBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Follows the width at 16:9, so 480 gives 270. With a player in place the thumbnail no longer
    // decides the size.
    if (m_slot && !m_player)
        m_slot->setFixedSize(width(), width() * 9 / 16);
}

// Brings the body to a record in a fixed order: player or thumbnail, then the tabs, then the
// wiring between player and tabs. It is called on every rebuild, progress included, so each step
// keeps its widget when nothing that matters to it has changed.
void RightPanelMediaBody::setRecord(const DownloadEntity& record, int viewportHeight, PlayerEmbedInputs inputs)
{
    inputs.viewportHeight = viewportHeight;
    if (const std::shared_ptr<PlaybackCore>& core = m_context.playbackCore()) {
        // The same record only gets new inputs, so playback runs on through a rebuild. Another id
        // means a new player, put back at the top of the column.
        if (m_player && m_record.id == record.id) {
            m_player->setInputs(record, inputs);
        } else {
            delete m_player;
            m_player = new PlayerEmbedBody(record, core, m_context.panel(), m_context.playerScreens(), inputs, this);
            m_column->insertWidget(0, m_player);
        }
    }
    // Has to be worked out before m_record is overwritten, as it compares the old record with the
    // new one. With a player there is no thumbnail to draw.
    const bool slotChanged = !m_player && (m_slot == nullptr || m_record.id != record.id || m_record.preferredThumbnail() != record.preferredThumbnail());
    m_record = record;
    if (slotChanged) {
        // The new thumbnail goes back to the place of the old one, or to the top if there was
        // none, so the tabs stay below it.
        const int index = m_slot ? m_column->indexOf(m_slot) : 0;
        delete m_slot;
        AppCachedImage::Options options;
        options.address = record.preferredThumbnail().value_or(QString());
        options.fit = ImageFit::cover;
        options.background = QColor(Qt::black);
        options.width = std::max(288, width());
        options.height = options.width * 9 / 16;
        if (record.thumbnail && !record.thumbnail->isEmpty() && record.thumbnail != record.preferredThumbnail())
            options.fallbackAddress = *record.thumbnail;
        auto* glyph = new QLabel();
        glyph->setAlignment(Qt::AlignCenter);
        // The placeholder tells sound from video by the file's name.
        const QString icon = FileUtils::isAudioFile(record.filename) ? QStringLiteral("music_note") : QStringLiteral("play_circle_fill");
        glyph->setPixmap(AppIcon::icon(icon, QColor(Qt::white), 48).pixmap(48, 48));
        glyph->setAutoFillBackground(true);
        // The glyph is white and needs a dark ground of its own, whatever the theme's window
        // colour is.
        QPalette black = glyph->palette();
        black.setColor(QPalette::Window, Qt::black);
        glyph->setPalette(black);
        m_slot = new AppCachedImage(options, glyph, this);
        m_slot->setObjectName(QStringLiteral("right_panel_media"));
        m_slot->setCursor(Qt::PointingHandCursor);
        m_slot->setFocusPolicy(Qt::StrongFocus);
        m_slot->setToolTip(l10n(QStringLiteral("home.openFile")));
        m_slot->setAccessibleName(l10n(QStringLiteral("home.openFile")));
        QWidget* slot = m_slot;
        onLanguageChanged(m_slot, [slot] {
            slot->setToolTip(l10n(QStringLiteral("home.openFile")));
            slot->setAccessibleName(slot->toolTip());
        });
        // A width of 0 would fix the slot at nothing; the first resize sets the size instead.
        if (width() > 0)
            m_slot->setFixedSize(width(), width() * 9 / 16);
        m_slot->installEventFilter(this);
        m_column->insertWidget(index, m_slot);
    }
    const std::shared_ptr<PlaybackCore>& queue = m_context.playbackCore();
    // Without a playback core there is no queue, and the tabs are told 0.
    const int queued = queue ? int(queue->queueIds().size()) : 0;
    if (!m_tabs) {
        m_tabs = new RightPanelTabs(record, queued, std::max(0, viewportHeight), this);
        m_tabs->setQueueSource(queue.get());
        m_tabs->setTrackCells(m_context.audioTrackCell(), m_context.subtitleTrackCell());
        // Shown once the row's click has returned: the panel builds its view anew.
        RightPanelNotifier* panel = &m_context.panel();
        // The panel is both receiver and capture, so the delayed call does not touch this body,
        // which the change of item may have replaced.
        connect(m_tabs, &RightPanelTabs::queueItemChosen, panel, [panel](const DownloadEntity& d) { panel->showDetail(d, false); },
                Qt::QueuedConnection);
        m_column->addWidget(m_tabs);
        // Added once, after the tabs, and takes up the spare height so that the content stays at
        // the top.
        m_column->addStretch(1);
    } else {
        m_tabs->setInputs(record, queued, std::max(0, viewportHeight));
    }
    // m_wiredPlayer remembers which player the tabs are connected to, so a rebuild with the same
    // one does not connect it again and deliver each signal twice.
    if (m_player && m_wiredPlayer != m_player) {
        m_wiredPlayer = m_player;
        PlayerEmbedBody* body = m_player;
        RightPanelTabs* tabs = m_tabs;
        // The tabs get the player only while its body holds playback, and null otherwise. The call
        // after the connections sets the state of this moment, for which no signal will come.
        auto follow = [body, tabs] { tabs->setPlayer(body->holdsPlayback() ? body->player() : nullptr); };
        connect(body, &PlayerEmbedBody::playbackHoldChanged, tabs, follow);
        connect(body, &PlayerEmbedBody::positionChanged, tabs, &RightPanelTabs::setPosition);
        connect(tabs, &RightPanelTabs::chapterSeekRequested, body, &PlayerEmbedBody::seek);
        connect(body, &PlayerEmbedBody::viewChanged, this, &RightPanelMediaBody::followPlayerView);
        follow();
    }
    // A new player may already have its view, so the tabs are brought in line without waiting for
    // viewChanged.
    followPlayerView();
}

void RightPanelMediaBody::followPlayerView()
{
    // The tabs belong to a running player: a picture, a card, the placeholder or the thumbnail has
    // none. Hidden rather than dropped, so a player taken back keeps the tab the user chose.
    if (m_tabs)
        m_tabs->setVisible(m_player && m_player->view() == PlayerEmbedBody::View::player);
}

// ---- item view

RightPanelItemView::RightPanelItemView(const DownloadEntity& item, RightPanelContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_item(item)
{
    setObjectName(QStringLiteral("item_") + QString::number(item.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new RightPanelItemHeader(this);
    column->addWidget(m_header);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is meant to fit the panel's width, so only the height scrolls.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bodyHost = new QWidget(m_scroll);
    m_bodyColumn = new QVBoxLayout(m_bodyHost);
    m_bodyColumn->setContentsMargins(16, 8, 16, 16);
    m_bodyColumn->addStretch(1);
    m_scroll->setWidget(m_bodyHost);
    column->addWidget(m_scroll, 1);

    connect(m_header, &RightPanelItemHeader::closeRequested, this, [this] { m_context.panel().showQuickStart(); });
    // A status card in the body leaves m_media null, and a media body may have no player; the
    // request is then ignored.
    connect(m_header, &RightPanelItemHeader::expandRequested, this, [this] {
        if (PlayerEmbedBody* player = m_media ? m_media->player() : nullptr)
            QCoro::connect(player->expandFullscreen(), player, [] {});
    });
    connect(m_header, &RightPanelItemHeader::minimizeRequested, this, [this] {
        if (PlayerEmbedBody* player = m_media ? m_media->player() : nullptr)
            QCoro::connect(player->moveToResponsivePiP(), player, [] {});
    });
    // The header's buttons follow whether the pane owns playback, not every session change.
    if (m_context.playbackCore())
        connect(m_context.playbackCore().get(), &PlaybackCore::surfaceSessionChanged, this, [this] {
            if (m_built)
                refreshHeader();
        });
    connect(&m_context, &RightPanelContext::queueChanged, this, &RightPanelItemView::rebuild);
    connect(&m_context, &RightPanelContext::cookiesChanged, this, &RightPanelItemView::rebuild);
    // The cards are drawn anew in a language the user switches to while the pane is open.
    onLanguageChanged(this, [this] {
        if (m_built)
            rebuild();
    });
    // Progress is signalled for all downloads, so the id is checked before the work of a rebuild.
    if (DownloadProgressSource* registry = m_context.progressRegistry())
        connect(registry, &DownloadProgressSource::snapshotChanged, this, [this](qint64 id) {
            if (id == m_item.id)
                rebuild();
        });
    // Last, because it fills m_bodyColumn and the header, and sets m_built, which the handlers
    // above wait for.
    rebuild();
}

// The item is only a starting point, as rebuild prefers the queue's record with the same id. The
// autoplay pair is kept and passed on with every later rebuild, not just this one.
void RightPanelItemView::setItem(const DownloadEntity& item, bool autoPlay, qint64 autoPlaySequence)
{
    m_item = item;
    m_autoPlay = autoPlay;
    m_autoPlaySequence = autoPlaySequence;
    rebuild();
}

// Reaches the player as an input, so a change needs a rebuild; a repeated value is ignored.
void RightPanelItemView::setPanelVisible(bool visible)
{
    if (m_panelVisible == visible)
        return;
    m_panelVisible = visible;
    if (m_built)
        rebuild();
}

Brightness RightPanelItemView::brightness() const
{
    return palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// The one path from state to screen. The header is refreshed each time, while the body widget is
// replaced only when the kind of body changes: a step from downloading to merging updates the same
// card, one from downloading to completed swaps the card for the media body.
void RightPanelItemView::rebuild()
{
    m_record = resolveRightPanelRecord(m_item, m_context);
    const bool missing = m_context.isFileMissing(m_record.id);
    const RightPanelBody body = routeRightPanelBody(m_record.status, missing);
    refreshHeader();

    if (!m_built || body != m_body) {
        // The old widgets live on until the event loop runs, so a card whose button led here can
        // finish its signal. The pointers are cleared at once, so nothing below reaches the old
        // ones.
        clearLayout(m_bodyColumn);
        m_card = nullptr;
        m_media = nullptr;
        m_holdWatch = false;
        if (body == RightPanelBody::player) {
            m_media = new RightPanelMediaBody(m_context, m_bodyHost);
            m_bodyColumn->addWidget(m_media);
        } else {
            m_card = new RightPanelStatusCard(m_bodyHost);
            connect(m_card, &RightPanelStatusCard::actionTriggered, this, &RightPanelItemView::runAction);
            m_bodyColumn->addWidget(m_card);
        }
        m_bodyColumn->addStretch(1);
        m_body = body;
        m_built = true;
    }
    if (m_card) {
        const std::optional<RightPanelCard> card = rightPanelStatusCard(m_record, missing, m_context.savedCookiePlatforms());
        // Card and body follow the same routing, so the result is empty only for the player, which
        // has no m_card.
        if (card)
            m_card->apply(*card, brightness());
    }
    if (m_media) {
        PlayerEmbedInputs inputs;
        inputs.panelVisible = m_panelVisible;
        inputs.autoPlay = m_autoPlay;
        inputs.sequence = m_autoPlaySequence;
        // The height left under the header, never below 0: a view 700 high with its header of 52
        // passes 648.
        m_media->setRecord(m_record, std::max(0, height() - m_header->height()), inputs);
        if (m_media->player() && !m_holdWatch) {
            m_holdWatch = true;
            connect(m_media->player(), &PlayerEmbedBody::playbackHoldChanged, this, &RightPanelItemView::refreshHeader);
        }
    }
}

// Reads m_record, so rebuild resolves the record before calling it. It also runs by itself when
// playback changes hands, which alters the header's buttons but not the body.
void RightPanelItemView::refreshHeader()
{
    const bool missing = m_context.isFileMissing(m_record.id);
    // Sound files are left out on purpose of the rule: a completed one plays too, but keeps its
    // title in the header while the pane does not own playback.
    const bool videoReady = m_record.status == DownloadStatus::completed && !missing && FileUtils::isVideoFile(m_record.filename);
    const std::shared_ptr<PlaybackCore>& core = m_context.playbackCore();
    // The session names its owner by surface and record id together, so the same record playing on
    // another surface does not count as owned here.
    const bool ownsPlayback =
        videoReady && core && core->surfaceSession().owns(PlaybackSurfaceKind::rightPanel, QString::number(m_record.id));
    // A missing or empty title falls back to the file name.
    const QString title = m_record.title && !m_record.title->isEmpty() ? *m_record.title : m_record.filename;
    m_header->setTitle(title, videoReady, ownsPlayback, m_context.playerScreens() != nullptr, m_context.miniPlayers());
}

// Carries out the ids that the card builders gave their buttons; an unknown one does nothing. Each
// task is tied to the actions object, not to this view, because the operation may replace the view
// before it ends.
void RightPanelItemView::runAction(const QString& id)
{
    DownloadListActions& actions = m_context.actions();
    const DownloadListQueue& queue = actions.queue();
    // A copy, since a rebuild started by the operation overwrites m_record.
    const DownloadEntity record = m_record;
    const qint64 downloadId = record.id;
    QObject* owner = &actions;
    // The part's operation holds the queue for its whole run once it has started.
    const auto control = queue.control.lock();
    // The queue is held weakly and may be gone. Cancel, pause and resume then match no branch and
    // the click has no effect.
    if (id == QLatin1String("cancel") && control) {
        QCoro::connect(control->cancelDownload(downloadId), owner, [] {});
    } else if (id == QLatin1String("pause") && control) {
        QCoro::connect(control->pauseDownload(downloadId), owner, [](bool) {});
    } else if (id == QLatin1String("resume") && control) {
        QCoro::connect(control->resumeDownload(downloadId), owner, [](bool) {});
    } else if (id == QLatin1String("redownload") || id == QLatin1String("retry")) {
        // One path for both labels: a cancelled record is fetched again the same way a failed one
        // is retried.
        QCoro::connect(actions.retryWithFeedback(downloadId), owner, [] {});
    } else if (id == QLatin1String("recapture") || id == QLatin1String("recover")) {
        QCoro::connect(actions.recoverMissingFile(record), owner, [] {});
    } else if (id == QLatin1String("signIn")) {
        QCoro::connect(actions.runPrimaryAction(DownloadPrimaryAction::signIn, record), owner, [] {});
    } else if (id == QLatin1String("openBrowser")) {
        QCoro::connect(actions.runPrimaryAction(DownloadPrimaryAction::openBrowser, record), owner, [] {});
    } else if (id == QLatin1String("delete") || id == QLatin1String("removeFromList")) {
        // Once the deletion has started (asked and accepted, or staged), the pane empties.
        if (!m_deleteWatch) {
            // Set once, so repeated clicks on delete do not stack up connections.
            m_deleteWatch = true;
            QPointer<RightPanelItemView> self(this);
            // The signals speak of any download, so the set has to contain this one. The pane is
            // then emptied only if it still shows that item, which leaves alone whatever the user
            // has opened since.
            auto started = [self, downloadId](const QSet<qint64>& ids) {
                if (!self || !ids.contains(downloadId))
                    return;
                const RightPanelState& state = self->m_context.panel().state();
                if (state.item && state.item->id == downloadId)
                    self->m_context.panel().showQuickStart();
            };
            // Connected before the deletion is started below, so a signal sent right at its start
            // is not missed. Either signal is enough: one reports pending deletions, the other
            // finished ones.
            connect(&actions, &DownloadListActions::pendingDeletionIdsChanged, this, started);
            connect(&actions, &DownloadListActions::deleted, this, started);
        }
        QCoro::connect(actions.deleteDownload(record), owner, [] {});
    }
}

// The player's inputs carry the free height and the title is cut to the header's width, so a new
// size needs a rebuild and not only a new layout.
void RightPanelItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_built)
        rebuild();
}

void RightPanelItemView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Hands the card its own data again: with the brightness changed, apply redraws the look and
    // the buttons and keeps the picture.
    if (event->type() == QEvent::PaletteChange && m_card)
        m_card->apply(m_card->card(), brightness());
}

} // namespace tarvo
