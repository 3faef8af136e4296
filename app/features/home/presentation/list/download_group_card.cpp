/*
 * Decides what a grouped row says and offers, and paints it. The free functions turn a group into
 * texts, colours, icons, menu values and an open action; they prefer the history's summary where a
 * group has one and count the loaded members otherwise. The painter's layout step places the boxes
 * from the same facts, and its paint step calls layout again and fills each valid box, so a box
 * left invalid is how a missing part is expressed. Nothing here changes a group or keeps state
 * between calls, which means that equal input gives the same boxes for drawing and for any other
 * use of layout.
 */
#include "features/home/presentation/list/download_group_card.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/platform_style_helper.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "features/home/presentation/list/download_action_lane.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/download_row_mirroring.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarvo {

namespace {


const QString kJoin = QStringLiteral("  ·  ");

// Written as 0xAARRGGBB and read with fromRgba, which honours the alpha byte. The dark theme gets
// the lighter shade.
QColor violet(Brightness b) { return QColor::fromRgba(b == Brightness::dark ? 0xFF8B5CF6 : 0xFF7C3AED); }

// Counts waiting members as active, which suits the row's highlight. groupCardStatusParts needs
// the two apart and takes the waiting ones out again.
bool isActiveMember(DownloadStatus s)
{
    return s == DownloadStatus::pending || s == DownloadStatus::queued || s == DownloadStatus::downloading ||
           s == DownloadStatus::postProcessing || s == DownloadStatus::merging || s == DownloadStatus::remuxing ||
           s == DownloadStatus::converting;
}

QString addedOnText(const QDateTime& date)
{
    // The history hands its dates over in UTC; the user reads them on their own clock.
    return l10n(QStringLiteral("downloads.addedOn"), {{QStringLiteral("date"), Formatters::formatDateTime(date.toLocalTime())}});
}

// The fraction for the progress bar, or nothing when no bar should appear. An active session has
// none, as members may still be joining it and a fraction of those present would mislead.
std::optional<double> groupProgress(const GroupedItem& group)
{
    if (group.session && group.session->isActive)
        return std::nullopt;
    return aggregateDeterminateDownloadProgress(group.downloads);
}

// Sort rank of an extension: 0 video, 1 audio, 2 image, 3 anything else. The FileUtils tests take
// file names, so a name is made up around the extension, for example MP4 becomes media.mp4.
int mediaClassOf(const QString& extension)
{
    const QString name = QStringLiteral("media.") + extension.toLower();
    if (FileUtils::isVideoFile(name))
        return 0;
    if (FileUtils::isAudioFile(name))
        return 1;
    if (FileUtils::isImageFile(name))
        return 2;
    return 3;
}

} // namespace

// Gives the grouped view of a list item, or nothing for a single download. A session counts as a
// group once it has a member; before that it yields nothing. The group made from a session has its
// last two fields empty, so later code counts its members directly.
std::optional<GroupedItem> groupOfListItem(const DownloadListItem& item)
{
    if (const auto* group = std::get_if<GroupedItem>(&item))
        return *group;
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item); session && !session->downloads.isEmpty())
        return GroupedItem{session->downloads, session->session.title, session->groupId(), session->kind(),
                           session->session, std::nullopt, nullptr};
    return std::nullopt;
}

// ---- facts and texts

QString groupCardTitle(const GroupedItem& group)
{
    // The group's own title wins if it has more than blanks. Without one, an empty group can offer
    // no more than its id, and this return also keeps first() below from being reached with no
    // members.
    const QString own = group.title.value_or(QString()).trimmed();
    if (!own.isEmpty() || group.downloads.isEmpty())
        return own.isEmpty() ? group.groupId : own;
    const DownloadEntity& first = group.first();
    QString base = first.title.value_or(QString()).trimmed();
    // A member without a title lends its file name without the last suffix: "trip.day_3.jpg" gives
    // "trip.day_3".
    if (base.isEmpty())
        base = QFileInfo(first.filename).completeBaseName();
    // Matches a number at the very end together with the blanks, underscores or hyphens before it:
    // "Beach - 12" becomes "Beach", while "IMG12" has no separator and stays. Static, so the
    // pattern is built once and not on each repaint.
    static const QRegularExpression counter(QStringLiteral("[\\s_\\-]+\\d+$"));
    QString stripped = base;
    stripped.remove(counter);
    // A name that is nothing but a separator and a counter, such as "_7", would leave an empty
    // title, so it is kept whole.
    return stripped.trimmed().isEmpty() ? base : stripped;
}

// Builds the status texts in display order: the session's phase, the counts above zero, then the
// date. Compact density leaves out the date. groupCardStatusKey relies on this order and on the
// number of parts.
QStringList groupCardStatusParts(const GroupedItem& group, bool compact)
{
    int completed = 0, active = 0, queued = 0, paused = 0, failed = 0, cancelled = 0;
    // The summary covers the whole group, whereas downloads may hold a part of it, so the
    // summary's counts are taken when it exists.
    if (group.summary) {
        completed = group.summary->completedCount;
        active = group.summary->activeCount;
        queued = group.summary->pendingCount;
        paused = group.summary->pausedWaitingCount;
        failed = group.summary->failedCount;
        cancelled = group.summary->cancelledCount;
    } else {
        for (const DownloadEntity& d : group.downloads) {
            // Comparisons are added as 0 or 1. Members that are downloading, pending and queued
            // end up as active 1 and queued 2.
            completed += d.status == DownloadStatus::completed;
            // A waiting member counts as queued only, as the history's summary counts it: counted
            // as both, an execution with one download running read "Downloading 3 · Queued 2".
            const bool waiting = d.status == DownloadStatus::pending || d.status == DownloadStatus::queued;
            active += isActiveMember(d.status) && !waiting;
            queued += waiting;
            // Waiting for the network is shown as paused, since the texts have no count of its own
            // for it.
            paused += d.status == DownloadStatus::paused || d.status == DownloadStatus::waitingForNetwork;
            cancelled += d.status == DownloadStatus::cancelled;
        }
        failed = group.failedCount();
    }
    QStringList parts;
    if (group.session && group.session->isActive) {
        // The finished phase adds no text; the counts that follow speak for the batch.
        switch (group.session->phase) {
        case PlaylistSessionPhase::extracting:
        case PlaylistSessionPhase::selecting:
            parts << l10n(QStringLiteral("home.preparingBatch"), {{QStringLiteral("count"), QString::number(group.expectedCount())}});
            break;
        case PlaylistSessionPhase::queueing:
            parts << l10n(QStringLiteral("home.startingBatchProgress"),
                        {{QStringLiteral("done"), QString::number(group.preparationProcessedCount())},
                         {QStringLiteral("total"), QString::number(group.expectedCount())}});
            break;
        case PlaylistSessionPhase::finished: break;
        }
    }
    // Translation keys paired with their counts, in the order shown. Zero counts are skipped, so a
    // group with 5 completed and 1 failed yields two parts.
    const std::pair<const char*, int> counts[] = {{"downloadStatus.completed", completed}, {"downloadStatus.active", active},
                                                  {"downloadStatus.queued", queued},       {"downloadStatus.paused", paused},
                                                  {"downloadStatus.failed", failed},       {"downloadStatus.cancelled", cancelled}};
    for (const auto& [key, count] : counts)
        if (count > 0)
            parts << l10n(QString::fromLatin1(key)) + QLatin1Char(' ') + QString::number(count);
    if (!compact && group.entry)
        parts << addedOnText(group.entry->sortDate);
    return parts;
}

// Places the status texts in the lane: the first part alone on the top line, the rest flowing
// below it and wrapping at the lane's width. No parts or a lane without width gives an empty list.
QList<GroupStatusLaneItem> groupCardStatusLaneItems(const QStringList& parts, const QRectF& lane, const QFontMetricsF& metrics)
{
    QList<GroupStatusLaneItem> items;
    if (parts.isEmpty() || lane.width() <= 0)
        return items;
    const double lineH = metrics.height();
    const double gap = 8;
    // Rows of the parts after the first, each part in its own width, then the block centred in the lane.
    int row = 0;
    double x = 0;
    for (const QString& part : parts) {
        // A part wider than the lane is cut to it first, so each part fits on a line of its own.
        // Rounding the width up keeps the last glyph from being clipped by a fraction of a pixel.
        const QString text = metrics.elidedText(part, Qt::ElideRight, lane.width());
        const double width = std::min(lane.width(), std::ceil(metrics.horizontalAdvance(text)));
        if (items.isEmpty()) {
            items.append({QRectF(0, 0, width, lineH), text});
            // Row 1 with x at 0 makes the second part begin a new line, however much room is left
            // beside the first.
            row = 1;
            x = 0;
            continue;
        }
        // Wraps when the gap and the part no longer fit. In a lane of 220, parts of 80, 60 and 90
        // after the first give 80 at 0, 60 at 88, and then 148 + 8 + 90 = 246 is too wide, so the
        // third starts the next row.
        if (x > 0 && x + gap + width > lane.width()) {
            ++row;
            x = 0;
        }
        const double left = x > 0 ? x + gap : 0;
        items.append({QRectF(left, row * lineH, width, lineH), text});
        x = left + width;
    }
    // The boxes were laid out from the origin because the block's height is known just now. With a
    // line height of 18 and rows 0 to 2 the block is 54 high and starts 27 above the lane's
    // centre.
    const double blockH = (items.size() > 1 ? row + 1 : 1) * lineH;
    const double top = lane.center().y() - blockH / 2;
    for (GroupStatusLaneItem& item : items)
        item.box.translate(lane.left(), top);
    return items;
}

// Names the look of the status text: the completed one applies when completed is the sole count.
// The comparison uses the same translation the parts were built from, so it works in every
// language.
QString groupCardStatusKey(const GroupedItem& group, bool compact)
{
    const QStringList parts = groupCardStatusParts(group, compact);
    const QString completed = l10n(QStringLiteral("downloadStatus.completed")) + QLatin1Char(' ');
    const bool dated = !compact && group.entry;
    // The date is a part too, so a dated group has two parts when just completed is counted, and
    // otherwise one. Completed 4 plus Failed 1 without a date is also two parts, but there one is
    // expected, so it stays neutral.
    const bool onlyCompleted = !parts.isEmpty() && parts.first().startsWith(completed) &&
                               parts.size() == (dated ? 2 : 1);
    return onlyCompleted ? QStringLiteral("group-completed-status") : QStringLiteral("group-neutral-status");
}

bool groupCardActiveLook(DownloadStatus s)
{
    return isActiveMember(s);
}

// Checks the members held in the group; ids of members that are not loaded cannot be found this
// way.
bool groupCardAnyFileMissing(const GroupedItem& group, const QSet<qint64>& missingIds)
{
    return std::any_of(group.downloads.begin(), group.downloads.end(),
                       [&](const DownloadEntity& d) { return missingIds.contains(d.id); });
}

// With a summary, at least one output is required and all outputs must be completed. Without one,
// an empty member list counts as completed, which is why layout tests for members before it offers
// the folder button.
bool groupCardAllCompleted(const GroupedItem& group)
{
    if (group.summary)
        return group.summary->outputCount > 0 && group.summary->outputCount == group.summary->completedCount;
    return std::all_of(group.downloads.begin(), group.downloads.end(),
                       [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; });
}

// Chooses between plain depth sheets and the members' own pictures behind the front one. Groups
// with a summary and posts get the sheets, and a group expecting a single item gets neither.
bool groupCardUsesDepthLayers(const GroupedItem& group)
{
    return (group.kind == GroupedItemKind::tiktokPost || group.summary) && group.expectedCount() > 1;
}

// The source badge is left out for playlists from YouTube and for groups whose first member comes
// from there. A group with no members yet keeps the badge, unless its kind already rules it out.
bool groupCardShowsSourceBadge(const GroupedItem& group)
{
    if (group.kind == GroupedItemKind::ytSourcePlaylist)
        return false;
    return group.downloads.isEmpty() || group.first().platform.trimmed().toLower() != QLatin1String("youtube");
}

QColor groupStatusColor(DownloadStatus status, Brightness b)
{
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    switch (status) {
    case DownloadStatus::downloading: return QColor::fromRgba(AppColors::statusActive(b));
    case DownloadStatus::pending:
    // A scheme value of 0 is taken as not set, and the plain text colour steps in.
    case DownloadStatus::queued: return QColor::fromRgba(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface);
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting: return violet(b);
    case DownloadStatus::completed: return QColor::fromRgba(AppColors::success(b));
    case DownloadStatus::paused: return QColor::fromRgba(AppColors::statusPaused(b));
    case DownloadStatus::failed: return QColor::fromRgba(AppColors::statusFailed(b));
    case DownloadStatus::cancelled: return QColor::fromRgba(AppColors::statusCancelled(b));
    case DownloadStatus::waitingForNetwork: return QColor::fromRgba(AppColors::warning(b));
    default: break;
    }
    return QColor::fromRgba(scheme.onSurfaceVariant);
}

// Shared by the icons in the action lane and by their hover and focus tint, so both stay in one
// hue.
QColor downloadGroupActionColour(Brightness b)
{
    return QColor::fromRgba(b == Brightness::dark ? AppColors::metaText(b) : AppColors::colorScheme(b, false).onSurfaceVariant);
}

QColor downloadGroupActionTint(Brightness b, bool focused)
{
    QColor tint = downloadGroupActionColour(b);
    tint.setAlphaF(focused ? 0.12f : 0.08f);
    return tint;
}

QColor groupKindColor(GroupedItemKind kind, Brightness b)
{
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    switch (kind) {
    case GroupedItemKind::imageCarousel: return violet(b);
    case GroupedItemKind::ytSourcePlaylist: return QColor::fromRgba(AppColors::info(b));
    case GroupedItemKind::userPlaylist: return QColor::fromRgba(scheme.primary);
    case GroupedItemKind::batch: return QColor::fromRgba(b == Brightness::dark ? 0xFFCBD5E1 : 0xFF475569);
    case GroupedItemKind::tiktokPost: return QColor::fromRgba(scheme.onSurfaceVariant);
    }
    // Reached just for a value outside the enum; the switch has no default so that the compiler
    // can warn about a kind that was added and not handled.
    return QColor::fromRgba(scheme.onSurfaceVariant);
}

QString groupKindIcon(GroupedItemKind kind)
{
    switch (kind) {
    case GroupedItemKind::imageCarousel: return QStringLiteral("collections");
    case GroupedItemKind::ytSourcePlaylist: return QStringLiteral("smart_display");
    case GroupedItemKind::userPlaylist: return QStringLiteral("bookmark");
    case GroupedItemKind::batch: return QStringLiteral("queue");
    case GroupedItemKind::tiktokPost: return QStringLiteral("perm_media");
    }
    return QStringLiteral("video_library");
}

// Counts the group's files by extension, in upper case, sorted by media class and then by name:
// two MP4, one MP3 and three PNG come out in that order, whatever order the members have.
QList<QPair<QString, int>> tiktokPostFormats(const GroupedItem& group)
{
    QMap<QString, int> counts;
    if (group.summary && !group.summary->typeCounts.isEmpty()) {
        // Keys that differ in case fall together here, so jpg 2 and JPG 1 become JPG 3; hence the
        // addition instead of an assignment.
        for (auto it = group.summary->typeCounts.cbegin(); it != group.summary->typeCounts.cend(); ++it)
            counts[it.key().toUpper()] += it.value();
    } else {
        for (const DownloadEntity& d : group.downloads) {
            // Names without a dot, or with nothing after the last one, have no format to show and
            // are not counted.
            const int dot = d.filename.lastIndexOf(QLatin1Char('.'));
            if (dot < 0)
                continue;
            const QString extension = d.filename.mid(dot + 1).trimmed().toUpper();
            if (!extension.isEmpty())
                ++counts[extension];
        }
    }
    QList<QPair<QString, int>> formats;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        formats.append({it.key(), it.value()});
    std::stable_sort(formats.begin(), formats.end(), [](const auto& a, const auto& b) {
        const int ca = mediaClassOf(a.first), cb = mediaClassOf(b.first);
        return ca != cb ? ca < cb : a.first < b.first;
    });
    return formats;
}

// Joins platform name, formats and date into one line, with the formats written like "2 MP4 + 3
// JPG". The date is the history entry's if there is one, otherwise the creation date of the first
// member. Compact density has no date.
QString tiktokPostLineText(const GroupedItem& group, bool compact)
{
    QStringList parts{PlatformStyleHelper::getNameForPlatform(QStringLiteral("tiktok"))};
    QStringList formats;
    for (const auto& [extension, count] : tiktokPostFormats(group))
        formats << QString::number(count) + QLatin1Char(' ') + extension;
    if (!formats.isEmpty())
        parts << formats.join(QStringLiteral(" + "));
    if (!compact) {
        if (group.entry)
            parts << addedOnText(group.entry->sortDate);
        else if (!group.downloads.isEmpty())
            parts << addedOnText(group.first().createdAt);
    }
    return parts.join(kJoin);
}

namespace {

// Prefers the summary's transfer progress and falls back to the members' combined one. Empty means
// the total is unknown, which the chip shows as a turning arc.
std::optional<double> tiktokChipProgress(const GroupedItem& group)
{
    return group.summary && group.summary->transferProgress() ? group.summary->transferProgress()
                                                              : aggregateDeterminateDownloadProgress(group.downloads);
}

} // namespace

// Tells when the chip needs the list's spinner angle. The test matches paintTikTokChip, which uses
// that angle for a download without a known progress; the two have to change together.
bool tiktokStatusChipSpins(const GroupedItem& group)
{
    return group.kind == GroupedItemKind::tiktokPost && group.aggregateStatus() == DownloadStatus::downloading &&
           !tiktokChipProgress(group);
}

// The completed chip is a bare icon, so its label is empty, and both the painter and the width
// calculation treat it as such. A percentage appears for downloading and paused when progress is
// known: 0.426 reads as 43%.
QString tiktokStatusChipLabel(const GroupedItem& group)
{
    const DownloadStatus status = group.aggregateStatus();
    if (status == DownloadStatus::completed)
        return {};
    const QString label = l10n(displayLabelKey(status));
    const std::optional<double> progress = tiktokChipProgress(group);
    if ((status == DownloadStatus::downloading || status == DownloadStatus::paused) && progress)
        return label + QLatin1Char(' ') + QString::number(qRound(*progress * 100)) + QLatin1Char('%');
    return label;
}

// Opening and revealing need every file present, so they are offered for a completed group with
// none missing. These strings are matched by value in buildGroupMenu, which skips a value it does
// not know.
QStringList groupCardMenuValues(const GroupedItem& group, bool anyFileMissing)
{
    QStringList values;
    if (groupCardAllCompleted(group) && !anyFileMissing)
        values << QStringLiteral("open") << QStringLiteral("folder");
    values << QStringLiteral("copyUrl") << QStringLiteral("delete");
    return values;
}

QString groupedPrimaryActionLabel(GroupedPrimaryAction action)
{
    switch (action) {
    case GroupedPrimaryAction::cancelSession: return l10n(QStringLiteral("downloads.cancel"));
    case GroupedPrimaryAction::openCarousel: return l10n(QStringLiteral("downloads.viewAll"));
    case GroupedPrimaryAction::retry: return l10n(QStringLiteral("downloads.retryFailed"));
    case GroupedPrimaryAction::resume: return l10n(QStringLiteral("downloads.resume"));
    case GroupedPrimaryAction::pause: return l10n(QStringLiteral("downloads.pause"));
    case GroupedPrimaryAction::start: return l10n(QStringLiteral("downloadOptions.start"));
    case GroupedPrimaryAction::remove: return l10n(QStringLiteral("common.delete"));
    case GroupedPrimaryAction::none: break;
    }
    // No action has an empty label, and its icon is empty likewise; layout gives such a group no
    // button.
    return {};
}

QString groupedPrimaryActionIcon(GroupedPrimaryAction action)
{
    switch (action) {
    case GroupedPrimaryAction::cancelSession: return QStringLiteral("close_rounded");
    case GroupedPrimaryAction::openCarousel: return QStringLiteral("collections");
    case GroupedPrimaryAction::retry: return QStringLiteral("refresh");
    case GroupedPrimaryAction::resume:
    case GroupedPrimaryAction::start: return QStringLiteral("play_arrow");
    case GroupedPrimaryAction::pause: return QStringLiteral("pause");
    case GroupedPrimaryAction::remove: return QStringLiteral("delete_outline");
    case GroupedPrimaryAction::none: break;
    }
    return {};
}

// Stopping, retrying a failure and removing share the failed colour, resume and pause take the
// colour of the state they concern, and opening a carousel follows the group's kind. Start ends up
// with the theme's primary colour.
QColor groupedPrimaryActionColor(GroupedPrimaryAction action, GroupedItemKind kind, Brightness b)
{
    switch (action) {
    case GroupedPrimaryAction::cancelSession:
    case GroupedPrimaryAction::retry:
    case GroupedPrimaryAction::remove: return QColor::fromRgba(AppColors::statusFailed(b));
    case GroupedPrimaryAction::openCarousel: return groupKindColor(kind, b);
    case GroupedPrimaryAction::resume: return QColor::fromRgba(AppColors::statusPaused(b));
    case GroupedPrimaryAction::pause: return QColor::fromRgba(AppColors::statusActive(b));
    case GroupedPrimaryAction::start:
    case GroupedPrimaryAction::none: break;
    }
    return QColor::fromRgba(AppColors::colorScheme(b, false).primary);
}

// ---- open

namespace {
// Makes an action that starts at the first download and carries the full list as its queue. The
// list must not be empty, as first() needs an element; each call below has made sure of that.
template <typename Action>
GroupedCardOpenAction openOf(const QList<DownloadEntity>& downloads)
{
    return Action{downloads.first(), downloads};
}

QList<DownloadEntity> filesWhere(const QList<DownloadEntity>& downloads, bool (*test)(const QString&))
{
    QList<DownloadEntity> kept;
    for (const DownloadEntity& d : downloads)
        if (test(d.filename))
            kept.append(d);
    return kept;
}
} // namespace

// Picks the screen for a group from its kind and, for a post, from its files. An empty list is the
// caller's error and throws, so openGroup returns before it gets here.
std::optional<GroupedCardOpenAction> decideGroupedCardOpenAction(const QList<DownloadEntity>& downloads, GroupedItemKind kind)
{
    if (downloads.isEmpty())
        throw std::invalid_argument("downloads: Grouped card cannot be opened with an empty download list");
    switch (kind) {
    case GroupedItemKind::imageCarousel: return openOf<OpenImageCarousel>(downloads);
    case GroupedItemKind::tiktokPost: {
        // Video comes before audio and audio before images, and just the files of the chosen sort
        // go into the queue. A post with one MP4 and three JPG therefore plays the video alone.
        if (const QList<DownloadEntity> videos = filesWhere(downloads, &FileUtils::isVideoFile); !videos.isEmpty())
            return openOf<OpenVideoQueue>(videos);
        if (const QList<DownloadEntity> audio = filesWhere(downloads, &FileUtils::isAudioFile); !audio.isEmpty())
            return openOf<OpenAudioQueue>(audio);
        const QList<DownloadEntity> images = filesWhere(downloads, &FileUtils::isImageFile);
        // When no file is recognised by its name, the carousel gets all downloads, so the list
        // handed to openOf is not empty.
        return openOf<OpenImageCarousel>(images.isEmpty() ? downloads : images);
    }
    case GroupedItemKind::ytSourcePlaylist:
    case GroupedItemKind::userPlaylist:
    case GroupedItemKind::batch: return openOf<OpenVideoQueue>(downloads);
    }
    return std::nullopt;
}

// Returns a reference into the action, valid as long as the action is; openGroup copies it. The
// explicit return type of the visitor matters, as a deduced one would return a copy and leave the
// reference dangling.
const DownloadEntity& groupedCardOpenStart(const GroupedCardOpenAction& action)
{
    return std::visit([](const auto& a) -> const DownloadEntity& { return a.start; }, action);
}

// ---- layout

DownloadRowLayout DownloadGroupCardPainter::layout(const QRectF& rect, const GroupedItem& group, const DownloadRowState& state)
{
    // Boxes are placed from both ends towards the middle: the thumbnail from the left, then the
    // chevron, the action lane and the status lane from the right. The title and the line under it
    // get what remains.
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    const bool iconOnlyAction = brandLook(state.brand).home.groupPrimaryActionIconOnly;
    DownloadRowLayout l;
    l.row = QRectF(rect.left(), rect.top(), rect.width(), geometry.rowMinHeight());
    l.wide = rect.width() >= DownloadRowPainter::kWideBreakpoint;
    const double inset = state.compact ? 4 : 8;
    // The inset is 4 or 8 by density, but no more than the geometry's own vertical inset allows.
    const double top = l.row.top() + std::min<double>(inset, geometry.verticalInset());
    const double thumbH = geometry.thumbnailHeight();
    double x = l.row.left() + 16;
    l.thumbnail = QRectF(x, top, geometry.thumbnailWidth(), thumbH);
    x = l.thumbnail.right() + (state.compact ? 12 : 16);

    double end = l.row.right() - 8;
    // The chevron's target is 48 wide, with 8 free on either side. For a row ending at 900 it
    // spans 844 to 892, and the lane is given 836 as its end.
    l.openTarget = QRectF(end - 48, top, 48, thumbH);
    end -= 48 + 8;
    DownloadActionLane lane(geometry, end, top, thumbH);
    const QRectF& laneBox = lane.box;
    // The order of the calls fixes the order on screen: each button is placed from the lane's next
    // position, so lane.next may be read for the primary action once both are in.
    l.more = lane.placeButton(0);
    // Needs a loaded member, because the completed test also accepts an empty list, and every file
    // in its place.
    if (!group.downloads.isEmpty() && groupCardAllCompleted(group) && !state.fileMissing)
        l.openFolder = lane.placeButton(4);
    double ax = lane.next;
    l.groupPrimary = groupedPrimaryActionFor(group, state.fileMissing);
    if (l.groupPrimary != GroupedPrimaryAction::none) {
        ax -= 8;
        if (iconOnlyAction) {
            l.primaryAction = QRectF(ax - 48, laneBox.center().y() - 24, 48, 48);
        } else {
            const QFontMetricsF& fm = cachedFontMetrics(listPixelFont(14, QFont::DemiBold));
            // Padding 8, icon 17, gap 6, the text, padding 8 and 2 spare pixels, capped at 204. A
            // label of 70 gives 111. The paint step uses the same offsets, so a change has to be
            // made in both places.
            double width = std::min(204.0, std::ceil(8 + 17 + 6 + fm.horizontalAdvance(groupedPrimaryActionLabel(l.groupPrimary)) + 8 + 2));
            // Narrowed to the room left in the lane, down to 0. A box of width 0 is not valid, so
            // the button is then not painted.
            width = std::max(0.0, std::min(width, ax - laneBox.left()));
            l.primaryAction = QRectF(ax - width, laneBox.center().y() - 19, width, 38);
        }
    }
    end = laneBox.left() - 16;
    // Wide rows of image groups show their status in a lane of 220 instead of under the title.
    // Together with the gap this takes 236 from the text width.
    if (l.wide && group.kind == GroupedItemKind::imageCarousel) {
        l.statusLane = QRectF(end - 220, top, 220, thumbH);
        l.showsStatusLane = true;
        end -= 220 + 16;
    }
    const double textWidth = std::max(0.0, end - x);
    // One line of text at 1.25 times the size, rounded up: a title of 15 gets 19.
    const double titleH = std::ceil(geometry.titleSize() * 1.25);
    l.title = QRectF(x, top, textWidth, titleH);
    l.metadata = QRectF(x, l.title.bottom() + 4, textWidth, 18);
    // Without a progress value the box stays invalid and the paint step draws no bar.
    if (groupProgress(group)) {
        if (l.wide) {
            const double from = l.thumbnail.right() + 16;
            // In a wide row the bar is 3 high and lies 2 above the lower edge. It ends before the
            // action lane, whose width plus 62 and the outer 8 are taken off; a negative length
            // becomes 0.
            const double to = l.row.right() - 8 - (laneBox.width() + 16 + 8 + 38);
            l.progress = QRectF(from, l.row.bottom() - 5, std::max(0.0, to - from), 3);
        } else {
            l.progress = QRectF(x, l.metadata.bottom() + 8, textWidth, 3);
        }
    }
    return l;
}

// ---- painting

namespace {

void paintPlaceholder(QPainter& p, const QRectF& box, const GroupedItem& group, const QColor& statusColor, Brightness b)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::colorScheme(b, false).surface));
    p.drawRoundedRect(box, 6, 6);
    p.setBrush(withAlpha(statusColor, b == Brightness::dark ? 0.08 : 0.10));
    p.drawRoundedRect(box, 6, 6);
    // The icon is at most 32 and leaves 2 free on each side of the shorter edge: a box 30 high
    // gets an icon of 26.
    const double side = std::min(32.0, std::min(box.width(), box.height()) - 4);
    paintCachedIcon(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), groupKindIcon(group.kind),
                    QColor::fromRgba(AppColors::colorScheme(b, false).onSurfaceVariant));
}

// Paints from back to front: the layers behind, the front picture, the source badge and the count
// pill. The order matters, as each covers part of what was drawn before.
void paintStack(QPainter& p, const QRectF& thumb, const GroupedItem& group, const QColor& statusColor, Brightness b,
                Brand brand, const QImage& thumbnail, const QList<QImage>& back)
{
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    // The front picture gives up 8 in width and 5 in height, the room into which the layers behind
    // it are shifted.
    const QRectF front(thumb.left(), thumb.top(), thumb.width() - 8, thumb.height() - 5);
    if (groupCardUsesDepthLayers(group)) {
        // The far sheet ends 4 to the right of the front and 2 below it, the near one 2 and 1, so
        // each shows as a thin edge. The far one is drawn first and has the fainter outline.
        const QRectF far(front.left() + 8, front.top() + 4, front.width() - 4, front.height() - 2);
        const QRectF near(front.left() + 4, front.top() + 2, front.width() - 2, front.height() - 1);
        QColor outline = QColor::fromRgba(scheme.outlineVariant);
        p.setPen(QPen(withAlpha(outline, 0.38), 1));
        p.setBrush(QColor::fromRgba(scheme.surfaceContainerHigh));
        p.drawRoundedRect(far, 6, 6);
        p.setPen(QPen(withAlpha(outline, 0.60), 1));
        p.setBrush(QColor::fromRgba(scheme.surfaceContainerHighest));
        p.drawRoundedRect(near, 6, 6);
    } else {
        // The second and third members' own pictures, the far one first.
        if (group.count() > 2) {
            paintPlaceholder(p, front.translated(8, 4), group, statusColor, b);
            // back[0] belongs to the second member and back[1] to the third. Either may be absent
            // or null while the count already says there are more members; the placeholder then
            // stays visible.
            if (back.size() > 1 && !back[1].isNull())
                paintThumbnailContained(p, front.translated(8, 4), back[1], 6);
        }
        if (group.count() > 1) {
            paintPlaceholder(p, front.translated(4, 2), group, statusColor, b);
            if (!back.isEmpty() && !back[0].isNull())
                paintThumbnailContained(p, front.translated(4, 2), back[0], 6);
        }
    }
    paintPlaceholder(p, front, group, statusColor, b);
    if (!thumbnail.isNull())
        paintThumbnailContained(p, front, thumbnail, 6);

    if (groupCardShowsSourceBadge(group)) {
        const QRectF badge(front.left() + 4, front.top() + 4, 18, 18);
        const double r = brandLook(brand).home.sourceBadgeRadius;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 153));
        p.drawRoundedRect(badge, r, r);
        paintCachedIcon(p, badge.adjusted(2, 2, -2, -2), groupKindIcon(group.kind), Qt::white);
    }

    const QColor kind = groupKindColor(group.kind, b);
    const QString count = QString::number(group.expectedCount());
    const QFont font = listPixelFont(11, QFont::DemiBold);
    // At least as wide as it is high, so with a corner radius of 11 a single digit sits in a
    // circle. Text 21 wide gives a pill of 33.
    const double w = std::max(22.0, cachedFontMetrics(font).horizontalAdvance(count) + 12);
    // Its right edge lies 12 inside the thumbnail box, which is 4 inside the front picture.
    const QRectF pill(thumb.right() - 12 - w, thumb.top() + 4, w, 22);
    p.setPen(Qt::NoPen);
    // A soft shadow of the kind colour, one pixel down: the pill less one pixel all round, blurred
    // over 6, built of thin layers that add up to 32 % inside and fade to nothing outside.
    const QRectF shadow = pill.translated(0, 1).adjusted(1, 1, -1, -1);
    constexpr int kLayers = 7;
    // Translucent layers combine by multiplying what they let through, so each takes the seventh
    // root of 0.68 and has an alpha of about 0.054. Dividing 0.32 by 7 would fall short of 32 %
    // where all seven overlap.
    const double layerAlpha = 1.0 - std::pow(1.0 - 0.32, 1.0 / kLayers);
    p.setBrush(withAlpha(kind, layerAlpha));
    for (int i = kLayers - 1; i >= 0; --i) {
        // With seven layers this is i - 1, so the outlines run from 5 outside the shadow box to 1
        // inside it. The radius follows along, which keeps the corners concentric.
        const double grow = i - 0.5 * (kLayers - 1) + 2.0;
        const double radius = std::max(0.0, 10.0 + grow);
        p.drawRoundedRect(shadow.adjusted(-grow, -grow, grow, grow), radius, radius);
    }
    p.setBrush(kind);
    p.drawRoundedRect(pill, 11, 11);
    // Relative luminance, over the linear channels: the slate of a light batch reads white on it.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance = 0.2126 * linear(kind.redF()) + 0.7152 * linear(kind.greenF()) + 0.0722 * linear(kind.blueF());
    // Above this luminance black contrasts better than white. The batch slate of the light theme
    // comes to about 0.09 and gets white text, its pale dark theme counterpart to about 0.66 and
    // gets black.
    p.setPen(luminance > 0.179 ? Qt::black : Qt::white);
    p.setFont(font);
    drawUprightText(p, pill, Qt::AlignCenter, count);
}

// Draws a mark 14 wide and the status label after a gap of 4. While downloading, the mark is a
// ring with an arc; any other status has an icon, with the clock for those not listed.
void paintTikTokChip(QPainter& p, const QRectF& box, const GroupedItem& group, const QColor& statusColor, int spinAngle)
{
    const DownloadStatus status = group.aggregateStatus();
    const QRectF mark(box.left(), box.center().y() - 7, 14, 14);
    if (status == DownloadStatus::downloading) {
        const std::optional<double> progress = tiktokChipProgress(group);
        p.setPen(QPen(withAlpha(statusColor, 0.25), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        p.setPen(QPen(statusColor, 2, Qt::SolidLine, Qt::RoundCap));
        // Without a known total the quarter arc turns with the list's spinner.
        p.drawArc(mark.adjusted(1, 1, -1, -1), (progress ? 90 : spinAngle) * 16, -static_cast<int>(360 * 16 * progress.value_or(0.25)));
    } else {
        QString icon = QStringLiteral("schedule_rounded");
        switch (status) {
        case DownloadStatus::completed: icon = QStringLiteral("check_circle_rounded"); break;
        case DownloadStatus::paused: icon = QStringLiteral("pause_circle"); break;
        case DownloadStatus::waitingForNetwork: icon = QStringLiteral("wifi_off"); break;
        case DownloadStatus::failed: icon = QStringLiteral("error_outline"); break;
        case DownloadStatus::cancelled: icon = QStringLiteral("cancel"); break;
        default: break;
        }
        paintCachedIcon(p, mark, icon, statusColor);
    }
    const QString label = tiktokStatusChipLabel(group);
    if (label.isEmpty())
        return;
    const QFont font = listPixelFont(14, QFont::DemiBold);
    p.setFont(font);
    p.setPen(statusColor);
    const QRectF text = box.adjusted(18, 0, 0, 0);
    // Cut to the width that is left, because the caller narrows the box when the line is short of
    // room.
    drawUprightText(p, text, Qt::AlignLeft | Qt::AlignVCenter, cachedFontMetrics(font).elidedText(label, Qt::ElideRight, text.width()));
}

} // namespace

// Paints one row in layers: background, status stripe, thumbnails, texts, progress, actions and,
// outside the clip, focus ring and separator. The boxes come from layout with the same arguments,
// so a caller of layout knows where each part is drawn.
void DownloadGroupCardPainter::paint(QPainter& p, const QRectF& rect, const GroupedItem& group, const DownloadRowState& state)
{
    const DownloadRowLayout l = layout(rect, group, state);
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    const Brightness b = state.brightness;
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const DownloadStatus status = group.aggregateStatus();
    const QColor statusColor = groupStatusColor(status, b);
    const bool active = groupCardActiveLook(status);
    const double radius = DownloadListStyle::listCornerRadius(state.brand);
    const bool dark = b == Brightness::dark;

    // Saved because the clip is replaced and later switched off; restore at the end gives the
    // caller back its own clip, pen and brush.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(l.row, radius, radius);
    // The rounded clip shapes the square status stripe at the row's corners.
    p.setClipPath(clip);

    QColor fill = Qt::transparent;
    // The first match wins: focus or selection covers the active tint, and that covers the hover
    // colour. An active row therefore does not change its fill under the pointer.
    if (state.focused || state.selected)
        fill = QColor::fromRgba(scheme.secondaryContainer);
    else if (active)
        fill = withAlpha(statusColor, dark ? 0.12 : 0.10);
    else if (state.hovered)
        fill = QColor::fromRgba(dark ? AppColors::homeDarkCardHover() : scheme.surfaceContainerHighest);
    QColor border = Qt::transparent;
    if (state.focused)
        border = DownloadListStyle::focusColor(b);
    else if (active)
        border = withAlpha(statusColor, dark ? 0.25 : 0.15);
    // A fully transparent border means no pen at all. The half pixel inset below centres the one
    // pixel line on whole pixels.
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(l.row.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // A stripe of 3 in the status colour marks every state but completed.
    if (status != DownloadStatus::completed) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(statusColor, 0.85));
        p.drawRect(QRectF(l.row.left(), l.row.top(), 3, l.row.height()));
    }

    paintStack(p, l.thumbnail, group, statusColor, b, state.brand, state.thumbnail, state.backThumbnails);

    // Title.
    QFont titleFont = downloadRowTitleFont(geometry);
    titleFont.setWeight(brandLook(state.brand).home.groupTitleWeight);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(dark ? AppColors::darkLightText() : scheme.onSurface));
    drawUprightText(p, l.title, Qt::AlignLeft | Qt::AlignVCenter,
               cachedFontMetrics(titleFont).elidedText(groupCardTitle(group), Qt::ElideRight, l.title.width()));

    // The line under it: missing badge, then the TikTok line or the status text.
    double mx = l.metadata.left();
    const QColor muted = QColor::fromRgba(AppColors::metaText(b));
    if (state.fileMissing)
        mx = paintFileMissingPill(p, l.metadata, b);
    // Only the post's line is smaller in compact density; the status text keeps 14.
    const QFont lineFont = listPixelFont(group.kind == GroupedItemKind::tiktokPost && state.compact ? 12 : 14, QFont::Normal);
    const QFontMetricsF& lineMetrics = cachedFontMetrics(lineFont);
    if (group.kind == GroupedItemKind::tiktokPost && mx < l.metadata.right()) {
        // A post's line stays within 360 even in a wide row, so that its status chip remains close
        // to the text.
        const double maxRight = std::min(l.metadata.right(), l.metadata.left() + 360);
        paintCachedIcon(p, QRectF(mx, l.metadata.center().y() - 8, 16, 16),
                        PlatformStyleHelper::getIconForPlatform(QStringLiteral("tiktok")), muted);
        mx += 16 + 4;
        const QString chip = tiktokStatusChipLabel(group);
        // Mark, gap and label have to add up to what paintTikTokChip draws, including the missing
        // gap when the label is empty.
        const double chipWidth = 14 + (chip.isEmpty() ? 0 : 4 + cachedFontMetrics(listPixelFont(14, QFont::DemiBold)).horizontalAdvance(chip));
        const double dotWidth = lineMetrics.horizontalAdvance(QStringLiteral(" · "));
        // The text yields first, so that the chip keeps its full width. With the limit at 360, the
        // text starting at 20, a dot of 12 and a chip of 100, 228 is left; a longer text is
        // elided, and a negative rest becomes 0.
        const double textWidth = std::max(0.0, std::min(lineMetrics.horizontalAdvance(tiktokPostLineText(group, state.compact)),
                                                        maxRight - mx - dotWidth - chipWidth));
        p.setFont(lineFont);
        p.setPen(muted);
        drawUprightText(p, QRectF(mx, l.metadata.top(), textWidth, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lineMetrics.elidedText(tiktokPostLineText(group, state.compact), Qt::ElideRight, textWidth));
        mx += textWidth;
        drawUprightText(p, QRectF(mx, l.metadata.top(), dotWidth, l.metadata.height()), Qt::AlignCenter, QStringLiteral("·"));
        mx += dotWidth;
        paintTikTokChip(p, QRectF(mx, l.metadata.top(), std::max(0.0, maxRight - mx), l.metadata.height()), group, statusColor,
                        state.spinAngle);
    } else if (!l.showsStatusLane && mx < l.metadata.right()) {
        const QString text = groupCardStatusParts(group, state.compact).join(kJoin);
        p.setFont(lineFont);
        p.setPen(muted);
        const QRectF box(mx, l.metadata.top(), l.metadata.right() - mx, l.metadata.height());
        drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(text, Qt::ElideRight, box.width()));
    }
    // This lane exists for image groups in wide rows. The line under the title was skipped above
    // for them, so the status is not shown twice.
    if (l.showsStatusLane) {
        const QStringList parts = groupCardStatusParts(group, state.compact);
        if (!parts.isEmpty()) {
            p.setFont(lineFont);
            p.setPen(muted);
            for (const GroupStatusLaneItem& item : groupCardStatusLaneItems(parts, l.statusLane, lineMetrics))
                drawUprightText(p, item.box, Qt::AlignLeft | Qt::AlignVCenter, item.text);
        }
    }

    if (l.progress.isValid()) {
        if (const std::optional<double> progress = groupProgress(group))
            paintDownloadProgressBar(p, l.progress, state.shownProgress.value_or(*progress),
                                     QColor::fromRgba(status == DownloadStatus::paused ? AppColors::statusPaused(b)
                                                                                      : AppColors::statusActive(b)),
                                     DownloadListStyle::progressTrack(b), DownloadListStyle::interactiveOutline(b));
    }

    // Action lane.
    const QColor secondary = downloadGroupActionColour(b);
    if (l.primaryAction.isValid()) {
        const QString icon = groupedPrimaryActionIcon(l.groupPrimary);
        // The icon-only look has no outline or label and uses the primary colour, whatever the
        // action is.
        if (brandLook(state.brand).home.groupPrimaryActionIconOnly) {
            const QRectF box(l.primaryAction.center().x() - 10, l.primaryAction.center().y() - 10, 20, 20);
            paintCachedIcon(p, box, icon, QColor::fromRgba(scheme.primary));
        } else {
            const QColor color = groupedPrimaryActionColor(l.groupPrimary, group.kind, b);
            p.setPen(QPen(DownloadListStyle::interactiveOutline(b), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(l.primaryAction.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            paintCachedIcon(p, QRectF(l.primaryAction.left() + 8, l.primaryAction.center().y() - 8.5, 17, 17), icon, color);
            const QFont font = listPixelFont(14, QFont::DemiBold);
            p.setFont(font);
            p.setPen(color);
            // Starts after padding, icon and gap, the 31 that layout counted. When the button was
            // narrowed or capped, the label is elided here.
            const QRectF label = l.primaryAction.adjusted(8 + 17 + 6, 0, -8, 0);
            drawUprightText(p, label, Qt::AlignLeft | Qt::AlignVCenter,
                       cachedFontMetrics(font).elidedText(groupedPrimaryActionLabel(l.groupPrimary), Qt::ElideRight, label.width()));
        }
    }
    const int iconSize = geometry.actionIconSize();
    // Centres an icon in its box; dividing by 2.0 keeps the half pixel of an odd size.
    auto iconButton = [&](const QRectF& box, const QString& name, int size) {
        paintCachedIcon(p, QRectF(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size), name, secondary);
    };
    // The folder and more buttons show their colour faintly under the pointer (the keyboard's
    // stronger tint is the focused button's own).
    auto hoverTint = [&](const QRectF& box, DownloadRowPart part) {
        if (!box.isValid() || state.hoveredPart != part)
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(downloadGroupActionTint(b, false));
        p.drawRoundedRect(box, 6, 6);
    };
    hoverTint(l.openFolder, DownloadRowPart::openFolder);
    hoverTint(l.more, DownloadRowPart::more);
    if (l.openFolder.isValid())
        iconButton(l.openFolder, QStringLiteral("folder_open"), brandLook(state.brand).home.openFolderIconSize);
    iconButton(l.more, QStringLiteral("more_vert"), iconSize);
    iconButton(l.openTarget, QStringLiteral("chevron_right"), 20);

    // The clip has to go before the last two steps, because the separator lies half a pixel below
    // the row and would be cut away.
    p.setClipping(false);
    if (state.focused) {
        // The ring comes in over 200 ms.
        QColor ring = DownloadListStyle::focusColor(b);
        // Without a level the ring has its full strength; a level of 0.5 halves its alpha, and
        // values outside 0 to 1 are clamped.
        ring.setAlphaF(ring.alphaF() * float(std::clamp(state.focusLevel.value_or(1.0), 0.0, 1.0)));
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // A pen of 2 inset by 1 puts the ring's outer edge exactly on the row's edge.
        p.drawRoundedRect(l.row.adjusted(1, 1, -1, -1), radius, radius);
    }
    // The last row has nothing to be separated from, and brands with a table frame do without this
    // line.
    if (!state.lastRow && !DownloadListStyle::usesTableFrame(state.brand)) {
        p.setPen(QPen(QColor::fromRgba(AppColors::border(b)), 1));
        p.drawLine(QPointF(l.row.left(), l.row.bottom() + 0.5), QPointF(l.row.right(), l.row.bottom() + 0.5));
    }
    p.restore();
}

} // namespace tarvo
