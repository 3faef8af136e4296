/*
 * Lays out, hit-tests, labels and paints one row of the download list from an item and a state,
 * without a widget behind it. Group cards, playlist executions and provisional rows go to their
 * own painters first, in the same order in layout() and paint(); the rest is handled here. paint()
 * calls layout() itself, so what is drawn and what hitTest() answers for come from the same boxes.
 * It then works out theme, status and colours once, binds them into SingleRowPainting and runs its
 * steps on a saved painter. Fonts, metrics and icon pixmaps sit in unlocked static caches, so this
 * code must stay on the GUI thread.
 */
#include "features/home/presentation/list/download_row_painter.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/utils/file_utils.h"
#include "core/utils/video_platform.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/platform_icon.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/home/presentation/list/download_action_lane.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/download_row_mirroring.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tarvo {

namespace {



// Built on the first call rather than at program start, because a QFont takes its defaults from
// the application object. The size is in pixels, so it does not follow the screen's logical DPI
// and keeps fitting the 16 pixel metadata line that layout() reserves.
const QFont& metaFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        return f;
    }();
    return font;
}

// As tall as metaFont but heavier, so the disk-full notice can follow the metadata on the same
// line without a jump in size.
const QFont& statusFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

// The base that primaryButtonFont copies before it replaces the size; its weight therefore holds
// at every text scale.
const QFont& buttonFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

// The primary button's label grows with the program's text size.
const QFont& primaryButtonFont(double textScale)
{
    // Keyed by the rounded pixel size. The returned reference points into the hash, and a later
    // insert may move its entries, so callers use it at once and do not store it.
    static QHash<int, QFont> fonts;
    // Text scales below 1 do not shrink the label: 0.8 gives 11, raised to 14, while 1.5 gives 21.
    // Rounding lets 1.50 and 1.51 share one font.
    const int size = std::max(14, static_cast<int>(std::lround(14 * textScale)));
    auto found = fonts.constFind(size);
    if (found == fonts.constEnd()) {
        QFont f = buttonFont();
        f.setPixelSize(size);
        found = fonts.insert(size, f);
    }
    return *found;
}

} // namespace

// The widest the labelled primary button may get. Below a text scale of 1.5 the cap is a flat 204
// and a longer label is elided; from 1.5 on the cap follows the label. A label 190 wide then gets
// a cap of 248, above the 231 that layout() asks for, so it is shown whole.
double labeledActionMaxWidth(const QString& label, double textScale)
{
    if (textScale < 1.5)
        return 204;
    const QFont& font = primaryButtonFont(textScale);
    return std::max(204.0, cachedFontMetrics(font).horizontalAdvance(label) + 58);
}

// Sets the alpha outright instead of multiplying it, so a colour that was already translucent
// loses its old alpha. The colour is passed by value and the caller's own stays as it was.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Builds a new font on each call; a caller on the painting path keeps the result in a static, as
// the quality badge does.
QFont listPixelFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Built once per brand and density: a frame paints a title per row.
const QFont& downloadRowTitleFont(const DownloadListRowGeometry& geometry)
{
    static QHash<int, QFont> fonts;
    // Two slots per brand: brand value 1 gives 2 for the regular density and 3 for the compact
    // one. Anything else that titleSize() came to depend on would have to join this key, or the
    // first size built would be served for the others.
    const int key = static_cast<int>(geometry.brand) * 2 + (geometry.compact ? 1 : 0);
    auto found = fonts.constFind(key);
    if (found == fonts.constEnd()) {
        QFont f = DownloadListStyle::rowTitleFont(geometry.brand);
        f.setPixelSize(geometry.titleSize());
        f.setWeight(QFont::Normal);
        found = fonts.insert(key, f);
    }
    return *found;
}

// Metrics keyed by the font's own description, so equal fonts built in different places share one
// entry. Texts are elided with these metrics and drawn with the same font; measuring with another
// one would cut them too early or let them run out of their box. The reference points into the
// hash, so it is for use at once.
const QFontMetricsF& cachedFontMetrics(const QFont& font)
{
    static QHash<QString, QFontMetricsF> metrics;
    const QString key = font.key();
    auto found = metrics.constFind(key);
    if (found == metrics.constEnd())
        found = metrics.insert(key, QFontMetricsF(font));
    return *found;
}

// Icons are drawn once per name, colour and size and then only copied: a scrolled frame paints
// a few dozen of them.
void paintCachedIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& color)
{
    static QHash<QString, QPixmap> cache;
    // The icon is rendered in device pixels, so the device's ratio decides its resolution. A
    // painter without a device counts as ratio 1.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double side = std::min(box.width(), box.height());
    // The colour goes in with its alpha, and the ratio is part of the key so that a window moved
    // to a screen of another scale gets a sharp icon of its own instead of a stretched one.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(side).arg(dpr);
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        // Bounds the cache by emptying it whole once it holds more than 512 icons; those still in
        // use are drawn again when next asked for. The clearing ends the iterator found above,
        // which the insert below sets anew.
        if (cache.size() > 512)
            cache.clear();
        // A side of 17 at ratio 1.25 is 21.25 and becomes 21 pixels. The floor of 1 matters
        // because a pixmap without size is null and cannot be painted on.
        const int pixels = std::max(1, qRound(side * dpr));
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the pixmap is changed and copied into the
            // cache.
            QPainter layer(&pixmap);
            AppIcon::paint(layer, QRectF(0, 0, pixels, pixels), name, color);
        }
        // Set after the drawing, which counted in raw pixels; from here on the pixmap measures
        // about side by side in the row's own units.
        pixmap.setDevicePixelRatio(dpr);
        found = cache.insert(key, pixmap);
    }
    // In a box that is not square the icon takes the shorter side and stands in the middle.
    const QPointF topLeft(box.center().x() - side / 2, box.center().y() - side / 2);
    // An arrow that means a direction turns with the mirrored row; every other icon stands upright.
    if (AppIcon::meansDirection(name))
        p.drawPixmap(topLeft, *found);
    else
        paintUpright(p, box, [&] { p.drawPixmap(topLeft, *found); });
}

namespace {

// The statuses that give a row its tint, border and rail. queued is not among them, so a queued
// row looks at rest although pending counts as active.
bool isActiveStatus(DownloadStatus s)
{
    return s == DownloadStatus::pending || s == DownloadStatus::downloading || s == DownloadStatus::postProcessing ||
           s == DownloadStatus::merging || s == DownloadStatus::remuxing || s == DownloadStatus::converting;
}

// A status-only stand-in download for the rows that are not one download: colours and icons
// come from the same functions.
DownloadEntity statusCarrier(DownloadStatus status)
{
    DownloadEntity d;
    d.status = status;
    return d;
}

// The usual way here to ask whether a row is one download: none for groups, sessions, executions
// and provisional rows, which the callers then treat separately. The value is a copy, so it stays
// as it was while the row is worked out.
std::optional<DownloadEntity> singleDownload(const DownloadListItem& item)
{
    if (const auto* single = std::get_if<SingleItem>(&item))
        return single->download();
    return std::nullopt;
}

QString groupCountText(int processed, int expected)
{
    // Plain digits without the locale's grouping: 1200 of 5000 reads 1200/5000.
    return QString::number(processed) + QLatin1Char('/') + QString::number(expected);
}

// The words for an execution's state. The grouping must stay in step with executionStatus below,
// which picks the status and with it the colour; otherwise a row could read as failed in the
// colour of another status. States not listed read as pending.
QString executionStatusKey(PlaylistExecutionState state)
{
    switch (state) {
    case PlaylistExecutionState::completed: return QStringLiteral("downloadStatus.completed");
    case PlaylistExecutionState::failed:
    case PlaylistExecutionState::completedWithErrors:
    case PlaylistExecutionState::needsAttention: return QStringLiteral("downloadStatus.failed");
    case PlaylistExecutionState::cancelled: return QStringLiteral("downloadStatus.cancelled");
    case PlaylistExecutionState::active: return QStringLiteral("downloadStatus.active");
    default: return QStringLiteral("downloadStatus.pending");
    }
}

// Completed with errors and needing attention both count as failed here. Because of the default, a
// newly added state compiles without a warning and shows as pending until it is given a case in
// both switches.
DownloadStatus executionStatus(PlaylistExecutionState state)
{
    switch (state) {
    case PlaylistExecutionState::completed: return DownloadStatus::completed;
    case PlaylistExecutionState::failed:
    case PlaylistExecutionState::completedWithErrors:
    case PlaylistExecutionState::needsAttention: return DownloadStatus::failed;
    case PlaylistExecutionState::cancelled: return DownloadStatus::cancelled;
    case PlaylistExecutionState::active: return DownloadStatus::downloading;
    default: return DownloadStatus::pending;
    }
}

// Provisional rows must be answered before the fall-through, since statusOf has no status for them
// and the text would be empty. Executions use their own key because statusOf turns active into
// downloading, which has another label.
QString statusTextOf(const DownloadListItem& item)
{
    if (const auto d = singleDownload(item))
        return downloadStatusLaneText(*d);
    if (const auto* provisional = std::get_if<ExtractionProvisionalItem>(&item))
        return extractionPhaseLabel(provisional->phase);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return l10n(executionStatusKey(execution->session->state));
    const std::optional<DownloadStatus> status = DownloadRowPainter::statusOf(item);
    return status ? l10n(displayLabelKey(*status)) : QString();
}

// The line under the title, by kind of item. An empty result is valid, and the callers test for it
// before they draw or read it out.
QString metadataTextOf(const DownloadListItem& item, const DownloadRowState& state)
{
    if (const auto d = singleDownload(item))
        return downloadMetadataParts(*d, DownloadListStyle::usesTableFrame(state.brand), state.compact)
            .join(QStringLiteral("  ·  "));
    if (const auto* group = std::get_if<GroupedItem>(&item)) {
        QStringList parts{groupCountText(group->processedCount(), group->expectedCount())};
        // A total of zero is left out, so a group whose size is not known yet shows its count
        // alone and no size of 0.
        if (group->summary && group->summary->totalBytes > 0)
            parts.append(FileUtils::formatBytes(group->summary->totalBytes, 0));
        return parts.join(QStringLiteral("  ·  "));
    }
    // Skipped entries count as dealt with: 7 completed, 1 failed and 2 skipped of 12 read 10/12.
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
        return groupCountText(session->session.completed + session->session.failed + session->session.skipped,
                              session->session.total);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        // Until a summary has been loaded there are no counts to show, and the uploader's name
        // stands in if there is one.
        if (execution->summary)
            return groupCountText(execution->summary->completedCount + execution->summary->failedCount,
                                  execution->summary->itemCount);
        return execution->session->uploader.value_or(QString());
    }
    if (const auto* provisional = std::get_if<ExtractionProvisionalItem>(&item))
        return extractionSourceLabel(provisional->url) + QStringLiteral("  ·  ") + extractionDisplayUrl(provisional->url);
    return {};
}

// The icon shown in place of a picture: by file type for one download, a globe for a link still
// being looked up, and a library for what holds several downloads.
QString placeholderIconOf(const DownloadListItem& item)
{
    if (const auto d = singleDownload(item))
        return getFileIcon(*d);
    if (std::holds_alternative<ExtractionProvisionalItem>(item))
        return QStringLiteral("public");
    return QStringLiteral("video_library");
}

} // namespace

// ---- texts

QString DownloadRowPainter::titleOf(const DownloadListItem& item)
{
    // The order of checks matters: content with a row of its own is asked first, so the title
    // matches what that row's painter shows. The plainer branches further down answer for the
    // items these helpers did not take.
    if (const std::optional<ProvisionalRowContent> provisional = provisionalRowContentOf(item))
        return provisional->title;
    if (const auto d = singleDownload(item))
        return downloadRowDisplayTitle(*d);
    if (const std::optional<GroupedItem> group = groupOfListItem(item))
        return groupCardTitle(*group);
    if (const auto* group = std::get_if<GroupedItem>(&item)) {
        const QString title = group->title.value_or(QString()).trimmed();
        if (!title.isEmpty())
            return title;
        // first() needs a download to return, so an empty group falls back to its id.
        return group->downloads.isEmpty() ? group->groupId : downloadRowDisplayTitle(group->first());
    }
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
        return session->session.title.trimmed().isEmpty() ? session->groupId() : session->session.title.trimmed();
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        // Falls from the session's own title to the first entry's title and at last to the source
        // address, so that an execution whose title is blank can still be told from the others.
        const QString title = execution->session->title.trimmed();
        if (!title.isEmpty())
            return title;
        if (execution->summary && execution->summary->firstTitle)
            return *execution->summary->firstTitle;
        return execution->session->sourceUrl;
    }
    if (const auto* provisional = std::get_if<ExtractionProvisionalItem>(&item))
        return provisional->title.value_or(extractionDisplayUrl(provisional->url));
    return {};
}

std::optional<DownloadStatus> DownloadRowPainter::statusOf(const DownloadListItem& item)
{
    if (const auto d = singleDownload(item))
        return d->status;
    if (const auto* group = std::get_if<GroupedItem>(&item))
        return group->aggregateStatus();
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item)) {
        // The session is dressed as a group for this one call, so that sessions and groups work
        // out their combined status by the same rule.
        GroupedItem standIn{session->downloads, session->session.title, session->groupId(), session->kind(), session->session,
                            std::nullopt, nullptr};
        return standIn.aggregateStatus();
    }
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return executionStatus(execution->session->state);
    return std::nullopt;
}

// The row as one sentence for assistive technology. Rows with a painter of their own are described
// from the same content that painter uses, and the rest is put together from title, status and
// metadata.
QString DownloadRowPainter::semanticsLabel(const DownloadListItem& item)
{
    if (const auto d = singleDownload(item))
        return downloadRowSemanticsLabel(*d);
    if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        QStringList parts{groupCardTitle(*group)};
        parts.append(group->kind == GroupedItemKind::tiktokPost ? tiktokPostLineText(*group, false)
                                                                : groupCardStatusParts(*group, false).join(QStringLiteral("  ·  ")));
        // Blank parts go before the join, which would otherwise leave stray commas: a title, an
        // empty part and 3/10 become the title, a comma and 3/10.
        parts.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
        return parts.join(QStringLiteral(", "));
    }
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return DownloadExecutionRowPainter::semanticsLabel(*execution);
    if (const std::optional<ProvisionalRowContent> provisional = provisionalRowContentOf(item))
        return DownloadProvisionalRowPainter::semanticsLabel(*provisional);
    QStringList parts{titleOf(item), statusTextOf(item)};
    // A default state is used, so the spoken text does not change with the view's density or
    // brand. For a provisional item this metadata is its source and address, which the next check
    // keeps out of the label.
    const QString meta = metadataTextOf(item, DownloadRowState{});
    if (!meta.isEmpty() && !std::holds_alternative<ExtractionProvisionalItem>(item))
        parts.append(meta);
    parts.removeIf([](const QString& p) { return p.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(", "));
}

// ---- actions

DownloadPrimaryAction DownloadRowPainter::primaryActionFor(const DownloadEntity& d, bool fileMissing)
{
    // Chooses the row's one main action; the first match wins, so the order of the checks is the
    // rule. A one-shot browser post gets no pause while it downloads and falls through to cancel,
    // if it can be cancelled.
    const bool downloadingNow = d.status == DownloadStatus::downloading && !d.isOneShotBrowserPost();
    // A gate before the status checks further down: a paused or queued download that can be
    // neither resumed, retried nor cancelled gets no button at all, although a later line names
    // its status.
    const bool has = downloadingNow || d.canResume() || d.canRetry() || d.canCancel() ||
                     d.status == DownloadStatus::cancelled || (d.status == DownloadStatus::completed && fileMissing);
    if (!has)
        return DownloadPrimaryAction::none;
    if (downloadingNow)
        return DownloadPrimaryAction::pause;
    // Asked before canRetry, so a failure that calls for a sign-in or for the browser offers that
    // step first, even where a plain retry would be possible too.
    if (d.status == DownloadStatus::failed) {
        const DownloadRecoveryPresentation recovery = DownloadManagerActionPolicy::recoveryFor(d);
        if (recovery.offersSignIn)
            return DownloadPrimaryAction::signIn;
        if (recovery.requiresBrowserContext)
            return DownloadPrimaryAction::openBrowser;
    }
    // Comes before the status checks, so whatever canRetry accepts shows retry, whichever status
    // it has.
    if (d.canRetry())
        return DownloadPrimaryAction::retry;
    if (d.status == DownloadStatus::paused)
        return DownloadPrimaryAction::resume;
    if (d.status == DownloadStatus::pending || d.status == DownloadStatus::queued)
        return DownloadPrimaryAction::startNow;
    // Reached by work that has no button of its own yet, such as merging or converting, provided
    // it can be cancelled.
    if (d.canCancel())
        return DownloadPrimaryAction::cancel;
    if (d.status == DownloadStatus::cancelled)
        return DownloadPrimaryAction::remove;
    // A finished download has a main action here only once its file is gone, unless canRetry or
    // canCancel has already answered for it.
    if (d.status == DownloadStatus::completed && fileMissing)
        return DownloadPrimaryAction::recoverFile;
    return DownloadPrimaryAction::none;
}

// The button's words. layout() measures this text and paintActions() draws it, so both must ask
// with the same action and download or the width will not fit.
QString DownloadRowPainter::primaryActionLabel(DownloadPrimaryAction action, const DownloadEntity& d)
{
    // The switch has no default, which lets the compiler point out an action that was added
    // without a label. The return after it answers for values outside the list.
    switch (action) {
    case DownloadPrimaryAction::none: return {};
    case DownloadPrimaryAction::pause: return l10n(QStringLiteral("downloads.pause"));
    case DownloadPrimaryAction::signIn: {
        QString name = videoPlatformName(DownloadManagerActionPolicy::recoveryFor(d).platform);
        // The first letter may be touched only if there is one: indexing into an empty name would
        // be out of range.
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        return l10n(QStringLiteral("home.loginTo"), {{QStringLiteral("platform"), name}});
    }
    case DownloadPrimaryAction::openBrowser: return l10n(QStringLiteral("home.openBrowser"));
    case DownloadPrimaryAction::retry:
        return l10n(d.isPartialBrowserGalleryRetry() ? QStringLiteral("downloads.retryFailed") : QStringLiteral("common.retry"));
    case DownloadPrimaryAction::resume: return l10n(QStringLiteral("downloads.resume"));
    case DownloadPrimaryAction::startNow: return l10n(QStringLiteral("downloadOptions.start"));
    case DownloadPrimaryAction::cancel: return l10n(QStringLiteral("downloads.cancel"));
    case DownloadPrimaryAction::remove: return l10n(QStringLiteral("common.delete"));
    case DownloadPrimaryAction::recoverFile:
        return l10n(d.isOneShotBrowserPost() ? QStringLiteral("home.openBrowser") : QStringLiteral("downloads.redownload"));
    }
    return {};
}

// Resuming and starting now share one icon; the button's colour and its label tell them apart. An
// empty name stands for no action.
QString DownloadRowPainter::primaryActionIcon(DownloadPrimaryAction action, const DownloadEntity& d)
{
    switch (action) {
    case DownloadPrimaryAction::pause: return QStringLiteral("pause");
    case DownloadPrimaryAction::signIn: return QStringLiteral("login");
    case DownloadPrimaryAction::openBrowser: return QStringLiteral("public");
    case DownloadPrimaryAction::retry: return QStringLiteral("refresh");
    case DownloadPrimaryAction::resume:
    case DownloadPrimaryAction::startNow: return QStringLiteral("play_arrow");
    case DownloadPrimaryAction::cancel: return QStringLiteral("close_rounded");
    case DownloadPrimaryAction::remove: return QStringLiteral("delete_outline");
    // A one-shot post is captured again in the browser, so its button shows the browser's mark.
    case DownloadPrimaryAction::recoverFile:
        return d.isOneShotBrowserPost() ? QStringLiteral("public") : QStringLiteral("cloud_download");
    case DownloadPrimaryAction::none: break;
    }
    return {};
}

namespace {

// The colour tells what the press does: pausing and resuming take the colours of those states,
// cancelling and removing the error colour. The remaining actions, retry and sign-in among them,
// take the primary colour.
QColor primaryActionColor(DownloadPrimaryAction action, Brightness b)
{
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    switch (action) {
    case DownloadPrimaryAction::pause: return QColor::fromRgba(AppColors::statusActive(b));
    case DownloadPrimaryAction::resume: return QColor::fromRgba(AppColors::statusPaused(b));
    case DownloadPrimaryAction::cancel:
    case DownloadPrimaryAction::remove: return QColor::fromRgba(scheme.error);
    default: return QColor::fromRgba(scheme.primary);
    }
}
} // namespace

// The rail's resting colour, or none where the row shows no rail: in selection mode and for
// failed, completed or queued downloads. The conditions and the 0.85 repeat those of
// paintStateRail and have to change together with them, or a colour worked out here would differ
// from the rail as painted.
std::optional<QColor> downloadStateRailColour(const DownloadEntity& d, Brightness b, bool selectionMode)
{
    if (selectionMode || d.status == DownloadStatus::failed ||
        !(isActiveStatus(d.status) || d.status == DownloadStatus::paused || d.status == DownloadStatus::cancelled))
        return std::nullopt;
    const std::optional<QColor> colour = getDownloadStatusColor(b, d);
    if (!colour)
        return std::nullopt;
    return withAlpha(*colour, 0.85);
}

// ---- geometry

int DownloadRowPainter::rowHeight(const DownloadRowState& state)
{
    // Outside the table brand one pixel is added for the divider, which paintFocusAndDivider draws
    // just below the row's own box. Neither the item nor the width has a say, so a layout change
    // that needs more room must grow rowMinHeight().
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    // Every row has the same height, so the view never measures rows: that keeps 10,000 rows
    // as cheap to scroll as ten. The wide layout's progress line sits in the bottom inset.
    return geometry.rowMinHeight() + (DownloadListStyle::usesTableFrame(state.brand) ? 0 : 1);
}

// Works inwards from both edges: x moves right past the picture, end moves left past the selection
// box, the buttons and the status lane, and the text column gets what remains between them. It
// thinks left to right throughout; right-to-left rows are mirrored afterwards. A part that does
// not apply keeps a null box, which hitTest passes over and the painting steps check for.
DownloadRowLayout DownloadRowPainter::layout(const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state)
{
    if (const std::optional<GroupedItem> group = groupOfListItem(item))
        return DownloadGroupCardPainter::layout(rect, *group, state);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return DownloadExecutionRowPainter::layout(rect, *execution, state);
    if (const std::optional<ProvisionalRowContent> provisional = provisionalRowContentOf(item))
        return DownloadProvisionalRowPainter::layout(rect, *provisional, state);
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    const bool table = DownloadListStyle::usesTableFrame(state.brand);
    DownloadRowLayout l;
    // The geometry's height is used and not rect's, which keeps the divider's pixel out of the
    // row's box.
    l.row = QRectF(rect.left(), rect.top(), rect.width(), geometry.rowMinHeight());
    l.wide = rect.width() >= kWideBreakpoint;
    const double top = l.row.top() + geometry.verticalInset();
    const double thumbH = geometry.thumbnailHeight();
    double x = l.row.left() + 16;
    l.thumbnail = QRectF(x, top, geometry.thumbnailWidth(), thumbH);
    // From here on x is the left edge of the text column, shared by title, metadata and progress
    // bar.
    x = l.thumbnail.right() + geometry.gapAfterThumbnail();
    if (const auto* opened = std::get_if<SingleItem>(&item);
        opened && !state.selectionMode && downloadThumbnailOpensMedia(opened->download(), state.fileMissing))
        l.openThumbnail = l.thumbnail;

    double end = l.row.right() - 8;
    // The table brand shows the box on hover or in selection mode; the other brands show it at all
    // times.
    const bool showSelection = !table || state.selectionMode || state.hovered;
    l.selection = QRectF(end - 48, top, 48, thumbH);
    if (!showSelection)
        l.selection = QRectF();
    // The 48 are given up even when the box is hidden; otherwise the buttons and the text would
    // jump sideways as the pointer enters a table row.
    end -= 48;

    const std::optional<DownloadEntity> single = singleDownload(item);
    // In selection mode the whole action lane is left out and its room goes to the text.
    if (!state.selectionMode) {
        end -= 8;
        // A live recording's stop-and-save button takes its own room, so the primary action keeps its width.
        const bool live = single && single->canStopAndSaveLiveRecording();
        // The 4 is the gap that placeButton(4) leaves before the button further down; the two
        // numbers belong together.
        double extra = live ? geometry.actionButtonSize() + 4 : 0;
        const DownloadPrimaryAction primary = single ? primaryActionFor(*single, state.fileMissing) : DownloadPrimaryAction::none;
        // Zero for the table brand, whose main action is a bare icon, and for rows without an
        // action. Otherwise the lane grows by whatever the cap plus 46 has over its width: a cap
        // of 204 in a lane of 200 adds 50.
        const double labelMax = single && !table && primary != DownloadPrimaryAction::none
                                    ? labeledActionMaxWidth(primaryActionLabel(primary, *single), state.textScale)
                                    : 0;
        // Large text: the lane grows so that a long label keeps its button whole.
        extra += std::max(0.0, labelMax + 8 + 38 - geometry.actionLaneWidth());
        // Each placeButton call moves lane.next on, and the main action is put before it at the
        // end. The order of the calls is thus the order on screen, from the row's end inwards.
        DownloadActionLane lane(geometry, end, top, thumbH, extra);
        const QRectF& laneBox = lane.box;
        const double button = lane.button;
        l.more = lane.placeButton(0);
        // Opening the folder or the studio needs the file, so a finished download whose file is
        // missing gets neither button.
        if (single && single->status == DownloadStatus::completed && !state.fileMissing) {
            l.openFolder = lane.placeButton(4);
            if (state.studioAction)
                l.studio = lane.placeButton(4);
        }
        if (live)
            l.stopAndSave = lane.placeButton(4);
        double ax = lane.next;
        if (single) {
            l.primary = primary;
            if (l.primary != DownloadPrimaryAction::none) {
                ax -= 8;
                double width = button;
                if (!table) {
                    const QString label = primaryActionLabel(l.primary, *single);
                    const QFontMetricsF& fm = cachedFontMetrics(primaryButtonFont(state.textScale));
                    // 17 for the icon, 6 between, 16 at the sides and 2 for the border: a label
                    // 60.3 wide asks for 102. paintActions takes 31 before and 8 after the text,
                    // which leaves it 63, so rounding does not elide it.
                    width = std::min(labelMax, std::ceil(17 + 6 + fm.horizontalAdvance(label) + 16 + 2));
                    // Keeps the button from reaching out of the lane into the text, whatever its
                    // label asks for.
                    width = std::min(width, ax - laneBox.left());
                }
                l.primaryAction = QRectF(ax - width, laneBox.center().y() - 19, width, 38);
            }
        }
        // The text stops at the lane's edge and not at the last button, so rows with few buttons
        // keep their columns in line with the others.
        end = laneBox.left();
    }

    const std::optional<DownloadStatus> status = statusOf(item);
    const bool progress = single && showsDownloadProgress(*single);
    // The wide layout sets aside a fixed 220 for the status, also on rows without progress, so
    // that the lanes stand under one another down the list.
    if (!table && l.wide) {
        end -= 16;
        l.statusLane = QRectF(end - 220, top + thumbH / 2 - 8, 220, 16);
        l.showsStatusLane = true;
        end -= 220;
    }
    end -= geometry.gapAfterText();
    // In a very narrow window end can fall to the left of x; the text column is then empty instead
    // of having a negative width.
    const double textWidth = std::max(0.0, end - x);
    // Room for one line at 1.25 times the font size, rounded up: a size of 14 gives 17.5 and so
    // 18.
    const double titleH = std::ceil(geometry.titleSize() * 1.25);
    l.title = QRectF(x, top, textWidth, titleH);
    l.metadata = QRectF(x, l.title.bottom() + geometry.titleGap(), textWidth, 16);
    // Centred on the metadata line. paintMetadata starts its text 15 + 8 further on when it draws
    // this mark, so a new size has to be changed there too.
    if (single && !table && !state.fileMissing && single->status == DownloadStatus::completed)
        l.completedMark = QRectF(l.metadata.left(), l.metadata.center().y() - 7.5, 15, 15);
    double below = l.metadata.bottom();
    if (table && progress) {
        l.progress = QRectF(x, below + 4, textWidth, 3);
    } else if (!table && !l.wide) {
        // In the narrow layout the bar and the status line share one place below the metadata: a
        // row with progress shows the bar, another the status. Failed rows show neither, and
        // completed ones show the status only if their file is missing.
        if (progress) {
            l.progress = QRectF(x, below + 6, textWidth, 3);
        } else if (status && *status != DownloadStatus::failed &&
                   (*status != DownloadStatus::completed || state.fileMissing)) {
            l.statusLane = QRectF(x, below + 4, textWidth, 16);
            l.showsStatusLane = true;
        }
    } else if (!table && progress) {
        // Wide: from the text column's start to the status lane's end, in the row's bottom inset.
        l.progress = QRectF(x, l.row.bottom() - 5, l.statusLane.right() - x, 3);
    }
    return l;
}

// Tells which part lies under a point. The order settles overlaps: the selection column comes
// first, then the buttons, and the picture comes after them, so a control on top of the picture
// wins. Null boxes contain no point. The point and the layout must share coordinates, and a
// mirrored row needs its mirrored layout.
DownloadRowPart DownloadRowPainter::hitTest(const DownloadRowLayout& l, const QPointF& p)
{
    if (!l.row.contains(p))
        return DownloadRowPart::none;
    // The column answers over the full height of the row although the box itself is as high as the
    // picture, so a press slightly above or below the checkbox still selects.
    if (l.selection.isValid() && QRectF(l.selection.left(), l.row.top(), l.selection.width(), l.row.height()).contains(p))
        return DownloadRowPart::selection;
    if (l.signIn.contains(p))
        return DownloadRowPart::signIn;
    if (l.primaryAction.contains(p))
        return DownloadRowPart::primaryAction;
    if (l.stopAndSave.contains(p))
        return DownloadRowPart::stopAndSave;
    if (l.studio.contains(p))
        return DownloadRowPart::studio;
    if (l.openFolder.contains(p))
        return DownloadRowPart::openFolder;
    if (l.more.contains(p))
        return DownloadRowPart::more;
    if (l.openTarget.contains(p))
        return DownloadRowPart::openTarget;
    if (l.thumbnail.contains(p))
        return DownloadRowPart::thumbnail;
    return DownloadRowPart::row;
}

// ---- painting

void paintDownloadProgressBar(QPainter& p, const QRectF& rect, double value, const QColor& fill, const QColor& track,
                              const QColor& outline)
{
    // The clamp that follows would let a NaN through, since comparisons with it are false, and the
    // bar's width would be undefined. Infinity also becomes an empty bar.
    if (!std::isfinite(value))
        value = 0;
    value = std::clamp(value, 0.0, 1.0);
    const double radius = rect.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(rect, radius, radius);
    // Zero draws no fill at all. Anything above it is at least as wide as the bar is high, so that
    // the rounded ends stay whole: 1 percent of a bar 100 wide and 3 high shows 3 pixels and not
    // 1.
    if (value > 0) {
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect.left(), rect.top(), std::max(rect.width() * value, rect.height()), rect.height()),
                          radius, radius);
    }
    // The outline comes last, over track and fill. The inset of half a pixel keeps a one pixel pen
    // inside the bar.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Shared by the pill's width, its elision and its drawing, which have to agree.
const QFont& fileMissingFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        f.setBold(true);
        return f;
    }();
    return font;
}

// The 28 covers the 22 before the text, the 4 after it and 2 to spare, so a pill at its full width
// does not elide its own words.
double fileMissingPillWidth()
{
    return cachedFontMetrics(fileMissingFont()).horizontalAdvance(l10n(QStringLiteral("downloads.fileMissing"))) + 28;
}

// Returns the x at which the text after the pill may begin, 8 past its edge. On a short line that
// lies beyond the line's end, so the caller has to check the room that is left.
double paintFileMissingPill(QPainter& p, const QRectF& line, Brightness b)
{
    const QString missing = l10n(QStringLiteral("downloads.fileMissing"));
    // Dark: the failure colour over a faint pill of it; light: the scheme's error container.
    QColor ink, fill, edge;
    if (b == Brightness::dark) {
        ink = QColor::fromRgba(AppColors::statusFailed(b));
        fill = withAlpha(ink, 0.12);
        edge = withAlpha(ink, 0.40);
    } else {
        const AppColorScheme& scheme = AppColors::colorScheme(b, false);
        // A scheme may leave its container colours at 0, which as a colour is fully transparent.
        // Both fall back to the plain error colours, so the pill stays readable.
        ink = QColor::fromRgba(scheme.onErrorContainer ? scheme.onErrorContainer : scheme.onError);
        fill = QColor::fromRgba(scheme.errorContainer ? scheme.errorContainer : scheme.error);
        edge = QColor::fromRgba(scheme.error);
    }
    // On a line narrower than the pill it shrinks to the line, and its text is elided further
    // down.
    const QRectF pill(line.left(), line.top(), std::min(fileMissingPillWidth(), line.width()), line.height());
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
    paintCachedIcon(p, QRectF(pill.left() + 6, pill.center().y() - 6, 12, 12), QStringLiteral("broken_image"), ink);
    p.setFont(fileMissingFont());
    p.setPen(ink);
    // 22 is the icon's inset of 6, its 12 and a gap of 4.
    const QRectF text = pill.adjusted(22, 0, -4, 0);
    drawUprightText(p, text, Qt::AlignLeft | Qt::AlignVCenter,
                    cachedFontMetrics(fileMissingFont()).elidedText(missing, Qt::ElideRight, text.width()));
    return pill.right() + 8;
}

namespace {

// The table brand's metadata line: the source's mark, the parts, and after a lone dot the status
// (its ring or symbol, then its words unless it is done). The parts give way to the status.
void paintTableMetadataLine(QPainter& p, const QRectF& line, const DownloadEntity& d, const QString& parts,
                            const DownloadRowState& state, const QColor& statusColor, const QColor& meta)
{
    static const QFont regular = [] {
        QFont f;
        f.setPixelSize(14);
        return f;
    }();
    static const QFont small = [] {
        QFont f;
        f.setPixelSize(12);
        return f;
    }();
    static const QFont strong = [] {
        QFont f;
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    // The density changes the size of the parts and the dot alone; the status words keep their 14
    // pixels.
    const QFont& partsFont = state.compact ? small : regular;
    const double cy = line.center().y();
    double x = line.left();
    // A blank platform still gets a mark, so the text starts at the same place in each row.
    const QString platform = d.platform.trimmed();
    PlatformIcon::paint(p, QRectF(x, cy - 8, 16, 16), platform.isEmpty() ? QStringLiteral("unknown") : platform, std::nullopt,
                        state.brightness == Brightness::dark);
    x += 16 + 4;
    // A finished download shows its symbol without words, and the room they would take goes to the
    // parts.
    const QString words = d.status == DownloadStatus::completed ? QString() : pelkinDownloadStatusLabel(d, state.recoveryAttempt);
    const double wordsWidth = words.isEmpty() ? 0 : 4 + cachedFontMetrics(strong).horizontalAdvance(words);
    const QString dot = QStringLiteral("·");
    const double dotWidth = 4 + cachedFontMetrics(partsFont).horizontalAdvance(dot) + 4;
    const double segment = 14 + wordsWidth;
    const double partsWidth = std::max(0.0, line.right() - x - dotWidth - segment);
    p.setFont(partsFont);
    p.setPen(meta);
    if (!parts.isEmpty() && partsWidth > 0) {
        const QString shown = cachedFontMetrics(partsFont).elidedText(parts, Qt::ElideRight, partsWidth);
        drawUprightText(p, QRectF(x, line.top(), partsWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // Moves on by the width actually drawn and not by the room set aside, so the status
        // follows directly after short parts.
        x += cachedFontMetrics(partsFont).horizontalAdvance(shown);
    }
    x += 4;
    drawUprightText(p, QRectF(x, line.top(), dotWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter, dot);
    // The gap of 4 before the dot has already been added above, so only the rest of the dot's
    // width is due here; the mark then stands 4 past the dot.
    x += dotWidth - 4;
    const QRectF mark(x, cy - 7, 14, 14);
    if (d.status == DownloadStatus::downloading) {
        p.setPen(QPen(withAlpha(statusColor, 0.25), 2));
        p.setBrush(Qt::NoBrush);
        // The inset of 1 is half the pen's width, which keeps the whole ring inside its box.
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        p.setPen(QPen(statusColor, 2, Qt::SolidLine, Qt::RoundCap));
        // Without a known total the ring turns.
        const std::optional<double> fraction = determinateDownloadProgress(d);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. A start of
        // 90 is thus the top, and the negative span runs clockwise: a fraction of 0.5 gives -2880,
        // half a circle. Without a fraction a quarter arc starts at the spin angle.
        p.drawArc(mark.adjusted(1, 1, -1, -1), (fraction ? 90 : state.spinAngle) * 16,
                  -static_cast<int>(360 * 16 * fraction.value_or(0.25)));
    } else {
        paintCachedIcon(p, mark, getDownloadStatusIcon(d), statusColor);
    }
    if (!words.isEmpty()) {
        p.setFont(strong);
        p.setPen(statusColor);
        // Limited to what the line still has; when the mark itself already passes the end, the box
        // is empty instead of negative.
        const QRectF box(mark.right() + 4, line.top(), std::max(0.0, line.right() - mark.right() - 4), line.height());
        drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter, cachedFontMetrics(strong).elidedText(words, Qt::ElideRight, box.width()));
    }
}

// The placeholder of a picture still to come: the skeleton's bone, with the shimmer's highlight
// band at `phase` of its sweep (none: the bone alone).
void paintShimmeringBox(QPainter& p, const QRectF& box, double radius, std::optional<double> phase, Brightness b)
{
    // The skeleton colours of the shimmer widgets, for the row's own theme.
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    // The two themes turn the contrast round: on dark ground the highlight has more of the text
    // colour than the bone, 0.15 against 0.08, and on light ground less, 0.06 against 0.12. The
    // band comes out brighter in both.
    const bool dark = b == Brightness::dark;
    const QColor bone = QColor::fromRgba(AppColors::blend(AppColors::withOpacity(scheme.onSurface, dark ? 0.08 : 0.12), scheme.surface));
    const QColor light = QColor::fromRgba(AppColors::blend(AppColors::withOpacity(scheme.onSurface, dark ? 0.15 : 0.06), scheme.surface));
    p.save();
    p.setPen(Qt::NoPen);
    if (phase) {
        // The band sweeps a length half again the box's, as the shimmer widgets' does.
        const double t = *phase;
        // At two thirds of the sweep the band's peak reaches the box's far edge, and after that it
        // runs out of sight: at 0.8 it stands 1.2 box widths along. This leaves a pause before the
        // next pass.
        QLinearGradient sweep(QPointF(box.left(), 0), QPointF(box.left() + box.width() * 1.5, 0));
        sweep.setColorAt(0.0, bone);
        // The band is 0.15 wide on either side of its peak: a phase of 0.5 puts bone at 0.35 and
        // 0.65 with the highlight between. The stops are held within 0 to 1 because a gradient
        // ignores positions outside that range; the phase itself has to lie within it too.
        sweep.setColorAt(std::max(0.0, t - 0.15), bone);
        sweep.setColorAt(t, light);
        sweep.setColorAt(std::min(1.0, t + 0.15), bone);
        sweep.setColorAt(1.0, bone);
        p.setBrush(sweep);
    } else {
        p.setBrush(bone);
    }
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

// Draws the bare icon in the middle of the box, with no ground of its own; the placeholder on the
// picture uses it as well. Dividing by 2.0 keeps the half pixel of odd sizes.
void paintIconButton(QPainter& p, const QRectF& box, const QString& icon, const QColor& color, int iconSize)
{
    paintCachedIcon(p, QRectF(box.center().x() - iconSize / 2.0, box.center().y() - iconSize / 2.0, iconSize, iconSize),
                   icon, color);
}

} // namespace

// What every drawing step of a download's own row reads: the painter, the row's layout and state,
// and its theme and status, worked out once. The steps run in the order they overlap.
struct SingleRowPainting {
    // The members are mostly references to locals of DownloadRowPainter::paint, so an instance
    // must not outlive that call.
    QPainter& p;
    const DownloadListItem& item;
    const DownloadRowState& state;
    const DownloadRowLayout& l;
    const DownloadListRowGeometry& geometry;
    const Brightness b;
    const AppColorScheme& scheme;
    const bool table;
    const std::optional<DownloadEntity>& single;
    const std::optional<DownloadStatus>& status;
    const DownloadEntity& carrier;
    const QColor& statusColor;
    const bool active;
    const double radius;
    const QColor& text;
    const QColor& meta;

    void paintSurface() const;
    void paintStateRail() const;
    void paintThumbnail() const;
    void paintThumbnailBadges() const;
    void paintPlayMark() const;
    void paintTitle() const;
    void paintMetadata() const;
    void paintStatusLane() const;
    void paintProgress() const;
    void paintActions() const;
    void paintFocusAndDivider() const;
};

// Surface: selection or focus, then the active tint, then hover.
void SingleRowPainting::paintSurface() const
{
    // The first match wins, so a selected row hides its active tint and its hover. The table brand
    // has no active tint, and there an active row does answer the hover.
    QColor fill = Qt::transparent;
    if (state.selected || state.focused)
        fill = QColor::fromRgba(scheme.secondaryContainer);
    else if (!table && active)
        fill = withAlpha(getDownloadStatusContainerColor(b, carrier).value_or(Qt::transparent), b == Brightness::dark ? 0.40 : 0.25);
    else if (state.hovered)
        fill = QColor::fromRgba(b == Brightness::dark ? AppColors::homeDarkCardHover() : scheme.surfaceContainerHighest);
    // Chosen apart from the fill: a selected row that is downloading keeps its active border on
    // the selection's ground, and so does an active table row without a tint.
    QColor border = Qt::transparent;
    if (state.focused)
        border = DownloadListStyle::focusColor(b);
    else if (active)
        border = withAlpha(statusColor, b == Brightness::dark ? 0.25 : 0.15);
    // A transparent border becomes no pen at all.
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(l.row.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The state rail along the row's start.
void SingleRowPainting::paintStateRail() const
{
    // The same conditions as in downloadStateRailColour. A colour in the state, set while the rail
    // passes from one status's colour to the next, goes before the resting one.
    if (!state.selectionMode && status && *status != DownloadStatus::failed &&
        (active || *status == DownloadStatus::paused || *status == DownloadStatus::cancelled)) {
        p.setPen(Qt::NoPen);
        p.setBrush(state.railColour.value_or(withAlpha(statusColor, 0.85)));
        p.drawRect(QRectF(l.row.left(), l.row.top(), 3, l.row.height()));
    }
}

// Thumbnail: the file-type placeholder (the picture itself is a later layer).
void SingleRowPainting::paintThumbnail() const
{
    // Rows that are not one download have no file type and take the primary colour.
    const QColor typeColor = single ? getFileTypeColor(b, *single).value_or(statusColor) : QColor::fromRgba(scheme.primary);
    const bool shimmers = single && downloadThumbnailShimmers(*single);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(scheme.surfaceContainerHighest));
    p.drawRoundedRect(l.thumbnail, 6, 6);
    // A picture still to come is left without the type's tint, which the shimmering box would
    // cover anyway.
    if (!shimmers) {
        p.setBrush(withAlpha(typeColor, 0.14));
        p.drawRoundedRect(l.thumbnail, 6, 6);
    }
    // A failed, cancelled or paused download's picture is what fades; a download with no picture
    // to show keeps its file-type placeholder in full colour, as the placeholder tells its kind.
    if (!state.thumbnail.isNull() &&
        (status == DownloadStatus::failed || status == DownloadStatus::cancelled || status == DownloadStatus::paused))
        p.setOpacity(p.opacity() * (status == DownloadStatus::failed ? 0.68 : status == DownloadStatus::cancelled ? 0.42 : 0.70));
    if (shimmers) {
        paintShimmeringBox(p, l.thumbnail, 6, state.shimmerPhase, b);
    } else if (state.thumbnail.isNull()) {
        paintIconButton(p, l.thumbnail, placeholderIconOf(item), typeColor, 32);
    } else if (status == DownloadStatus::failed || status == DownloadStatus::cancelled) {
        // What did not finish loses its colour as well as its strength.
        QImage grey = state.thumbnail.convertToFormat(QImage::Format_Grayscale8);
        // Carries the picture's ratio over, so the grey copy is fitted at the same size as the
        // coloured picture.
        grey.setDevicePixelRatio(state.thumbnail.devicePixelRatio());
        paintThumbnailContained(p, l.thumbnail, grey, 6);
    } else {
        paintThumbnailContained(p, l.thumbnail, state.thumbnail, 6);
    }
    // Ends the picture's fading, which was multiplied onto the row's opacity: a cancelled row's
    // picture stood at 0.85 x 0.42, about 0.36. The value is set outright and has to match the
    // 0.85 that paint() starts with, or the steps after this one would differ from the surface.
    p.setOpacity(status == DownloadStatus::cancelled ? 0.85 : 1.0);
}

// The quality, platform and duration badges on the picture.
void SingleRowPainting::paintThumbnailBadges() const
{
    // The quality and platform badges share the picture's top left corner; they cannot meet,
    // because one belongs to the table brand and the other to the rest. The duration has the lower
    // right corner to itself and is dropped in the compact density, as the quality is.
    const double badgeRadius = DownloadListStyle::cardCornerRadius(state.brand);
    if (single && table && !state.compact) {
        if (const std::optional<QString> quality = downloadQualityBadgeText(*single)) {
            static const QFont f = listPixelFont(10, QFont::Normal);
            const QFontMetricsF& fm = cachedFontMetrics(f);
            const QRectF badge(l.thumbnail.left() + 5, l.thumbnail.top() + 5, fm.horizontalAdvance(*quality) + 8, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 217));
            // The brand's corner radius is capped at half the badge's height, where the ends are
            // already fully round.
            p.drawRoundedRect(badge, std::min(badgeRadius, badge.height() / 2), std::min(badgeRadius, badge.height() / 2));
            p.setFont(f);
            p.setPen(Qt::white);
            drawUprightText(p, badge, Qt::AlignCenter, *quality);
        }
    }
    if (single && !table && showsDownloadPlatformBadge(*single)) {
        const QRectF badge(l.thumbnail.left() + 4, l.thumbnail.top() + 4, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 153));
        p.drawRoundedRect(badge, std::min(badgeRadius, 10.0), std::min(badgeRadius, 10.0));
        // The badge's place follows the mirrored row, but a platform's logo must not be shown
        // reversed.
        paintUpright(p, badge, [&] {
            PlatformIcon::paint(p, badge.adjusted(2, 2, -2, -2), single->platform.trimmed(), std::nullopt, true);
        });
    }
    if (single && !state.compact) {
        if (const std::optional<QString> duration = single->formattedDuration()) {
            static const QFont f = [] {
                QFont badge;
                badge.setPixelSize(10);
                return badge;
            }();
            p.setFont(f);
            const QFontMetricsF& fm = cachedFontMetrics(f);
            // Sized from the text, with 4 on either side, and kept 4 inside the picture: a
            // duration 24 wide gives a badge 32 wide that starts 36 before the picture's right
            // edge.
            const QRectF badge(l.thumbnail.right() - 4 - fm.horizontalAdvance(*duration) - 8, l.thumbnail.bottom() - 4 - 14,
                               fm.horizontalAdvance(*duration) + 8, 14);
            p.setBrush(QColor(0, 0, 0, 217));
            p.drawRoundedRect(badge, DownloadListStyle::cardCornerRadius(state.brand), DownloadListStyle::cardCornerRadius(state.brand));
            p.setPen(Qt::white);
            drawUprightText(p, badge, Qt::AlignCenter, *duration);
        }
    }
}

// A picture that opens its media answers the pointer: it darkens and shows its play mark.
void SingleRowPainting::paintPlayMark() const
{
    // While a fade runs, its value decides; at rest the mark is fully there under the pointer and
    // gone otherwise. The other conditions are the ones under which layout() sets openThumbnail,
    // so the mark does not promise a click that would open nothing.
    if (const double mark = state.playMark.value_or(state.thumbnailHovered ? 1.0 : 0.0);
        single && !state.selectionMode && mark > 0 && downloadThumbnailOpensMedia(*single, state.fileMissing)) {
        // Multiplied onto the row's opacity and put back afterwards, so that the fade does not
        // carry over into the title.
        const double before = p.opacity();
        p.setOpacity(before * mark);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 61));
        p.drawRoundedRect(l.thumbnail, 6, 6);
        const QRectF circle(l.thumbnail.center().x() - 19, l.thumbnail.center().y() - 19, 38, 38);
        p.setBrush(QColor(0, 0, 0, 184));
        p.setPen(QPen(QColor(255, 255, 255, 199), 1.5));
        // The inset is half of the 1.5 pen, so the white ring stays within the 38 pixel circle.
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        paintCachedIcon(p, circle.adjusted(8, 8, -8, -8), QStringLiteral("play_arrow"), Qt::white);
        p.setOpacity(before);
    }
}

// The title, on one line.
void SingleRowPainting::paintTitle() const
{
    // The same font serves for measuring and drawing, and the text is cut at the column's width,
    // so a long title ends in dots before the status lane or the buttons.
    const QFont& tf = downloadRowTitleFont(geometry);
    p.setFont(tf);
    p.setPen(text);
    drawUprightText(p, l.title, Qt::AlignLeft | Qt::AlignVCenter,
               cachedFontMetrics(tf).elidedText(DownloadRowPainter::titleOf(item), Qt::ElideRight, l.title.width()));
}

// The metadata line under the title.
void SingleRowPainting::paintMetadata() const
{
    // Where the line's text begins; it moves on past the pill or the finished mark, whichever is
    // drawn.
    double mx = l.metadata.left();
    // A missing file goes before the finished mark: layout() gives such a row no completedMark, so
    // drawing the mark here would find a null box.
    if (single && state.fileMissing) {
        mx = paintFileMissingPill(p, l.metadata, b);
    } else if (single && !table && single->status == DownloadStatus::completed) {
        paintCachedIcon(p, l.completedMark, QStringLiteral("check_circle_outline"), QColor::fromRgba(AppColors::success(b)));
        mx += 15 + 8;
    }
    const QString metaText = metadataTextOf(item, state);
    // The table brand's line is painted even when there are no parts, as it also carries the
    // platform's mark and the status.
    if (table && single) {
        paintTableMetadataLine(p, QRectF(mx, l.metadata.top(), std::max(0.0, l.metadata.right() - mx), l.metadata.height()),
                               *single, metaText, state, statusColor, meta);
    } else if (!metaText.isEmpty() && mx < l.metadata.right()) {
        // A failed download that ran out of disk space says so after its details, at every width.
        const QString diskFull = single && single->status == DownloadStatus::failed &&
                                             DownloadErrorCodeX::fromStoredMessage(single->errorMessage) == DownloadErrorCode::diskFull
                                     ? l10n(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull))
                                     : QString();
        const double diskFullWidth = diskFull.isEmpty() ? 0 : 8 + cachedFontMetrics(statusFont()).horizontalAdvance(diskFull);
        p.setFont(metaFont());
        p.setPen(meta);
        const QRectF box(mx, l.metadata.top(), std::max(0.0, l.metadata.right() - mx - diskFullWidth), l.metadata.height());
        const QString shownMeta = cachedFontMetrics(metaFont()).elidedText(metaText, Qt::ElideRight, box.width());
        drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter, shownMeta);
        if (!diskFull.isEmpty()) {
            // Follows the details as drawn and not the end of their box: when they fill 90 of the
            // 132, the notice starts at 98.
            const double start = mx + cachedFontMetrics(metaFont()).horizontalAdvance(shownMeta) + 8;
            p.setFont(statusFont());
            p.setPen(statusColor);
            const QRectF titleBox(start, l.metadata.top(), std::max(0.0, l.metadata.right() - start), l.metadata.height());
            drawUprightText(p, titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                            cachedFontMetrics(statusFont()).elidedText(diskFull, Qt::ElideRight, titleBox.width()));
        }
    }
}

// The status lane: the status's icon, or a ring while downloading, and its text.
void SingleRowPainting::paintStatusLane() const
{
    // layout() decides whether there is a lane. Its box can also be set aside on a row that has no
    // status, and nothing is drawn there.
    if (l.showsStatusLane && status) {
        const QRectF icon(l.statusLane.left(), l.statusLane.center().y() - 8, 16, 16);
        if (*status == DownloadStatus::downloading) {
            p.setPen(QPen(withAlpha(statusColor, 0.25), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(icon.adjusted(1, 1, -1, -1));
            // A row that is downloading but is not one download has no fraction of its own, so its
            // ring turns like that of an unknown total.
            const std::optional<double> fraction = single ? determinateDownloadProgress(*single) : std::nullopt;
            p.setPen(QPen(statusColor, 2, Qt::SolidLine, Qt::RoundCap));
            // Without a known total the ring turns.
            p.drawArc(icon.adjusted(1, 1, -1, -1), (fraction ? 90 : state.spinAngle) * 16,
                      -static_cast<int>(360 * 16 * fraction.value_or(0.25)));
        } else {
            paintCachedIcon(p, icon, getDownloadStatusIcon(carrier), statusColor);
        }
        p.setFont(statusFont());
        // Only a failure colours its words; for the other statuses the icon alone carries the
        // colour.
        p.setPen(*status == DownloadStatus::failed ? statusColor : text);
        // The icon's 16 and a gap of 4.
        const QRectF box = l.statusLane.adjusted(20, 0, 0, 0);
        drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter,
                   cachedFontMetrics(statusFont()).elidedText(statusTextOf(item), Qt::ElideRight, box.width()));
    }
}

// The byte-progress bar.
void SingleRowPainting::paintProgress() const
{
    // While the bar moves, the state's value is drawn instead of the download's own. Without a
    // known total the bar stays empty, and the ring or the words have to tell that work goes on.
    if (l.progress.isValid() && single) {
        paintDownloadProgressBar(p, l.progress, state.shownProgress.value_or(determinateDownloadProgress(*single).value_or(0)),
                                 QColor::fromRgba(single->status == DownloadStatus::paused ? AppColors::statusPaused(b)
                                                                                            : AppColors::statusActive(b)),
                                 DownloadListStyle::progressTrack(b), DownloadListStyle::interactiveOutline(b));
    }
}

// The action buttons, and the selection box.
void SingleRowPainting::paintActions() const
{
    // Each button is drawn if layout() gave it a box, so the choice of buttons is made there and
    // is not repeated here.
    if (!state.selectionMode) {
        const QColor secondary = QColor::fromRgba(scheme.onSurfaceVariant);
        if (l.primaryAction.isValid() && single) {
            const QColor color = primaryActionColor(l.primary, b);
            // The table brand shows the bare icon in the secondary colour; the other brands show
            // an outlined button whose icon and label take the action's colour.
            if (table) {
                paintIconButton(p, l.primaryAction, DownloadRowPainter::primaryActionIcon(l.primary, *single), secondary, geometry.actionIconSize());
            } else {
                p.setPen(QPen(DownloadListStyle::interactiveOutline(b), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(l.primaryAction.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
                paintCachedIcon(p, QRectF(l.primaryAction.left() + 8, l.primaryAction.center().y() - 8.5, 17, 17),
                               DownloadRowPainter::primaryActionIcon(l.primary, *single), color);
                const QFont& labelFont = primaryButtonFont(state.textScale);
                p.setFont(labelFont);
                p.setPen(color);
                // The 31 before and 8 after the text must fit the 41 that layout() adds to the
                // label's width, or labels would be elided in buttons made to hold them.
                const QRectF label = l.primaryAction.adjusted(8 + 17 + 6, 0, -8, 0);
                const QString primaryLabel = DownloadRowPainter::primaryActionLabel(l.primary, *single);
                drawUprightText(p, label, Qt::AlignLeft | Qt::AlignVCenter,
                           cachedFontMetrics(labelFont).elidedText(primaryLabel, Qt::ElideRight, label.width()));
            }
        }
        if (l.stopAndSave.isValid())
            paintIconButton(p, l.stopAndSave, QStringLiteral("stop_circle_outlined"), secondary, geometry.actionIconSize());
        if (l.openFolder.isValid())
            paintIconButton(p, l.openFolder, QStringLiteral("folder_open"), secondary, geometry.actionIconSize());
        if (l.studio.isValid())
            paintIconButton(p, l.studio, QStringLiteral("movie_filter"), secondary, geometry.actionIconSize());
        if (l.more.isValid())
            paintIconButton(p, l.more, QStringLiteral("more_vert"), secondary, geometry.actionIconSize());
    }
    // Stands outside the check above because the box is shown in both modes. During a change the
    // mark is drawn part of the way; at rest it is fully on or off.
    if (l.selection.isValid() && single)
        paintSelectionCheckboxAt(p, l.selection, state.selectionMarked.value_or(state.selected ? 1.0 : 0.0), false, false, b);
}

// Focus ring, then the divider between rows.
void SingleRowPainting::paintFocusAndDivider() const
{
    // Sets the opacity outright, which also ends a cancelled row's 0.85: the ring fades by its own
    // value, and the divider looks the same under each row.
    p.setOpacity(state.focused ? state.focusRing.value_or(1.0) : 1.0);
    if (state.focused) {
        p.setPen(QPen(DownloadListStyle::focusColor(b), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by half of the 2 pixel pen, so the ring stays within the row and does not paint
        // over its neighbours.
        p.drawRoundedRect(l.row.adjusted(1, 1, -1, -1), radius, radius);
        p.setOpacity(1.0);
    }
    // The table brand's lines are the list's frame, drawn around every kind of row.
    if (!table && !state.lastRow) {
        // Half a pixel below the row's box, which is the middle of the extra pixel that
        // rowHeight() adds outside the table brand.
        p.setPen(QPen(QColor::fromRgba(AppColors::border(b)), 1));
        p.drawLine(QPointF(l.row.left(), l.row.bottom() + 0.5), QPointF(l.row.right(), l.row.bottom() + 0.5));
    }
}

// The checks before the painting must keep the order used in layout(), or an item could be drawn
// by one painter while its clicks are answered from the boxes of another.
void DownloadRowPainter::paint(QPainter& p, const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state)
{
    if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        DownloadGroupCardPainter::paint(p, rect, *group, state);
        return;
    }
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        DownloadExecutionRowPainter::paint(p, rect, *execution, state);
        return;
    }
    if (const std::optional<ProvisionalRowContent> provisional = provisionalRowContentOf(item)) {
        DownloadProvisionalRowPainter::paint(p, rect, *provisional, state);
        return;
    }
    // Worked out anew for each painting, so no stored box can fall behind a changed item, width or
    // state.
    const DownloadRowLayout l = layout(rect, item, state);
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    const Brightness b = state.brightness;
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const bool table = DownloadListStyle::usesTableFrame(state.brand);
    const std::optional<DownloadEntity> single = singleDownload(item);
    const std::optional<DownloadStatus> status = statusOf(item);
    // Without any status the row is coloured as pending, while the steps that depend on a real
    // status check status itself.
    const DownloadEntity carrier = single ? *single : statusCarrier(status.value_or(DownloadStatus::pending));
    const QColor statusColor = getDownloadStatusColor(b, carrier).value_or(QColor::fromRgba(scheme.onSurfaceVariant));
    const bool active = status && isActiveStatus(*status);
    const double radius = DownloadListStyle::listCornerRadius(state.brand);
    const QColor text = QColor::fromRgba(scheme.onSurface);
    const QColor meta = QColor::fromRgba(AppColors::metaText(b));
    // Filled by position, so this list must follow the order of the members exactly; text and
    // meta, for one, are both colours and could be swapped without an error. The locals named here
    // have to live until the last step has run.
    const SingleRowPainting row{p,      item,    state,       l,      geometry, b,    scheme, table,
                                single, status,  carrier,     statusColor,      active, radius, text, meta};

    // The steps change pen, brush, font and opacity freely and leave them so; the restore at the
    // end keeps this from reaching the next row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (status == DownloadStatus::cancelled)
        p.setOpacity(0.85);
    // Later steps cover earlier ones: the rail needs the surface beneath it, and the badges and
    // play mark need the picture. paintThumbnail also leaves the opacity that the steps after it
    // rely on.
    row.paintSurface();
    row.paintStateRail();
    row.paintThumbnail();
    row.paintThumbnailBadges();
    row.paintPlayMark();
    row.paintTitle();
    row.paintMetadata();
    row.paintStatusLane();
    row.paintProgress();
    row.paintActions();
    row.paintFocusAndDivider();
    p.restore();
}

} // namespace tarvo
