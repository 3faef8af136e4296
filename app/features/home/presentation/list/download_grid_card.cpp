/*
 * Turns one entry of the download list into a grid tile: how wide tiles are, what their text,
 * icons and menu say, and how they are laid out and drawn. Helpers reduce an entry, be it a single
 * download, a group, a playlist execution, a session or a link under analysis, to a title, a
 * source and a set of counts. layout() places the parts, and paint() calls it again with the same
 * state, then runs the drawing steps from the surface up to the border. A part that does not apply
 * is left as an invalid rectangle. The fade levels in the row state let a part be drawn after its
 * rectangle has gone, so some positions are worked out in both places and must agree.
 */
#include "features/home/presentation/list/download_grid_card.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "core/utils/file_utils.h"
#include "core/theme/platform_style_helper.h"
#include "features/home/domain/history/source_execution_item_view.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/download_row_mirroring.h"

#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {


const QString kJoin = QStringLiteral("  ·  ");

// The members a tile stands for: a group's, or an execution's downloads.
QList<DownloadEntity> membersOf(const DownloadListItem& item)
{
    // The group form wins: the variants below are looked at only when groupOfListItem yields
    // nothing.
    if (const std::optional<GroupedItem> group = groupOfListItem(item))
        return group->downloads;
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        return execution->downloads;
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
        return session->downloads;
    // An empty list is a normal answer, so callers test for it before they read the first member.
    return {};
}

// Processed covers every way of ending, so it can exceed completed plus failed: 5 completed, 1
// failed and 2 cancelled make 8 processed. All fields stay 0 for an item that is neither an
// execution, a group nor a session.
struct TileCounts {
    int total = 0;
    int processed = 0;
    int completed = 0;
    int active = 0;
    int failed = 0;
};

// An execution of one video shows as that video, through the same view its row uses.
std::optional<SourceExecutionItemView> singleVideoViewOf(const DownloadListItem& item)
{
    const auto* execution = std::get_if<PlaylistExecutionListItem>(&item);
    // Callers ask for this view before their general execution branch, because such an item would
    // match that branch as well.
    if (!execution || execution->session->historyProjection != QLatin1String("item"))
        return std::nullopt;
    return SourceExecutionItemView{execution->session, execution->summary};
}

TileCounts countsOf(const DownloadListItem& item)
{
    // The stored summary is taken first, then what the downloads or the session can tell. An
    // execution is settled in its own branch and never reaches the group code below.
    TileCounts c;
    const QList<DownloadEntity> members = membersOf(item);
    auto count = [&](auto pred) { return int(std::count_if(members.begin(), members.end(), pred)); };
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        const auto& s = execution->summary;
        // A summary that counts no items gives no usable total, so the session's totals are used
        // instead. The other counts still come from that summary.
        if (s && s->itemCount > 0) {
            c.total = s->itemCount;
        } else {
            // A resolved total, once set, hides the reported one. The larger of it and the number
            // of downloads is used: 10 reported with 12 downloads gives 12. With no positive total
            // the downloads alone count.
            const qint64 reported = execution->session->resolvedTotal.value_or(execution->session->reportedTotal.value_or(0));
            c.total = reported > 0 ? int(std::max<qint64>(reported, members.size())) : int(members.size());
        }
        // Missed items are known only to the summary; counted from the downloads, processed means
        // completed, failed or cancelled.
        c.processed = s ? s->completedCount + s->failedCount + s->cancelledCount + s->missedCount
                        : count([](const DownloadEntity& d) {
                              return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed ||
                                     d.status == DownloadStatus::cancelled;
                          });
        c.completed = s ? s->completedCount : count([](const DownloadEntity& d) { return d.status == DownloadStatus::completed; });
        c.active = s ? s->activeCount : count([](const DownloadEntity& d) { return d.isActive(); });
        c.failed = s ? s->failedCount : count([](const DownloadEntity& d) { return d.status == DownloadStatus::failed; });
        return c;
    }
    // The session is picked up from the item first and replaced by the group's own when there is a
    // group, even if the group has none.
    std::optional<GroupedItem> group = groupOfListItem(item);
    std::optional<PlaylistSession> session;
    if (const auto* sessionItem = std::get_if<PlaylistSessionItem>(&item))
        session = sessionItem->session;
    if (group) {
        session = group->session;
        c.total = group->expectedCount();
        // A batch whose downloads have not appeared yet counts through its session.
        const bool members = !group->downloads.isEmpty();
        c.processed = members ? group->processedCount() : session ? session->completed + session->failed + session->skipped : 0;
        c.failed = members ? group->failedCount() : session ? session->failed : 0;
        // The summary wins, then the session while no download has appeared, then a count of the
        // downloads themselves. With neither summary nor downloads, the active count below comes
        // out as 0.
        c.completed = group->summary ? group->summary->completedCount
                      : !members     ? (session ? session->completed : 0)
                                     : count([](const DownloadEntity& d) { return d.status == DownloadStatus::completed; });
        c.active = group->summary ? group->summary->activeCount : count([](const DownloadEntity& d) { return d.isActive(); });
    } else if (session) {
        // A session without a group has no count of running items to read here, so active stays 0.
        c.total = session->total;
        c.processed = session->completed + session->failed + session->skipped;
        c.completed = session->completed;
        c.failed = session->failed;
    }
    return c;
}

QColor mixedTileColor(const QColor& from, const QColor& to, double t)
{
    // The ends return the given colours untouched, which spares them the trip through floats.
    // Between them each channel, alpha included, moves in a straight line: 0.2 to 0.6 at t = 0.5
    // gives 0.4.
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QString sourcePlatformOf(const DownloadListItem& item)
{
    // An empty platform on the session does not end the search; the group's summary and then the
    // first download are tried.
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item); execution && !execution->session->sourcePlatform.isEmpty())
        return execution->session->sourcePlatform;
    if (const std::optional<GroupedItem> group = groupOfListItem(item); group && group->summary && group->summary->platform)
        return *group->summary->platform;
    if (const QList<DownloadEntity> members = membersOf(item); !members.isEmpty() && !members.first().platform.isEmpty())
        return members.first().platform;
    // The word matters: downloadGroupGridSiteIcon compares against it to decide whether the site's
    // own icon is needed.
    return QStringLiteral("unknown");
}

QString sourceUrlOf(const DownloadListItem& item)
{
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        // A canonical address of nothing but spaces counts as missing. An execution is answered
        // here in any case, even when both addresses are empty.
        const QString canonical = execution->session->canonicalSourceUrl.value_or(QString()).trimmed();
        return canonical.isEmpty() ? execution->session->sourceUrl : canonical;
    }
    if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        if (group->summary && group->summary->sourceUrl)
            return *group->summary->sourceUrl;
        if (!group->downloads.isEmpty())
            return group->first().browserUrl();
    }
    return {};
}

QString tileTitleOf(const DownloadListItem& item)
{
    if (const auto* single = std::get_if<SingleItem>(&item))
        return downloadRowDisplayTitle(single->download());
    // This has to come before the general execution branch, which would title the same item by its
    // session.
    if (const std::optional<SourceExecutionItemView> view = singleVideoViewOf(item))
        return view->title();
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
        if (!execution->session->title.trimmed().isEmpty())
            return execution->session->title.trimmed();
        if (execution->summary && execution->summary->firstTitle && !execution->summary->firstTitle->trimmed().isEmpty())
            return execution->summary->firstTitle->trimmed();
        // An execution with neither title nor downloads gets the generic playlist name, so
        // groupCardTitle below is handed at least one download.
        if (execution->downloads.isEmpty())
            return l10n(QStringLiteral("youtubePlaylist.title"));
        // The downloads are wrapped in a temporary batch group, so that an untitled execution is
        // named by the same rule as an untitled group.
        return groupCardTitle(GroupedItem{execution->downloads, std::nullopt, execution->session->id, GroupedItemKind::batch,
                                          std::nullopt, std::nullopt, nullptr});
    }
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item); session && session->downloads.isEmpty())
        return session->session.title.trimmed().isEmpty() ? l10n(QStringLiteral("youtubePlaylist.title")) : session->session.title.trimmed();
    if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        // A title of only spaces counts as none, here and for the session's title below.
        const QString own = group->title.value_or(QString()).trimmed();
        if (!own.isEmpty())
            return own;
        if (group->session && !group->session->title.trimmed().isEmpty())
            return group->session->title.trimmed();
        // A tile names what it is rather than show an inner key.
        if (group->downloads.isEmpty())
            return l10n(QStringLiteral("youtubePlaylist.title"));
        return groupCardTitle(*group);
    }
    return DownloadRowPainter::titleOf(item);
}

QString tileKindIcon(const DownloadListItem& item)
{
    // Other group kinds leave the switch and go on to the execution test, ending at the playlist
    // icon if that fails too.
    if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        switch (group->kind) {
        case GroupedItemKind::imageCarousel: return QStringLiteral("photo_library");
        case GroupedItemKind::batch: return QStringLiteral("layers");
        case GroupedItemKind::tiktokPost: return QStringLiteral("perm_media");
        default: break;
        }
    }
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item);
        execution && execution->session->historyProjection == QLatin1String("item"))
        return QStringLiteral("videocam");
    return QStringLiteral("playlist_play");
}

// Two lines at most, the second cut with an ellipsis.
void drawTwoLines(QPainter& p, const QRectF& box, const QString& text, const QFont& font)
{
    const QFontMetricsF& fm = cachedFontMetrics(font);
    // The font must be sized in pixels, since pixelSize() is -1 for one sized in points. 14 px
    // gives 17.5, rounded up to an 18 px line.
    const double lineH = std::ceil(font.pixelSize() * 1.25);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // endLayout() still has to close the layout on this early way out.
    if (!first.isValid()) {
        layout.endLayout();
        return;
    }
    // Setting the width is what breaks the line; textLength() means nothing before it. The layout
    // serves only to find that break, and the text is drawn apart from it.
    first.setLineWidth(box.width());
    const int firstLength = first.textLength();
    layout.endLayout();
    p.setFont(font);
    const QString head = text.left(firstLength);
    // Trimming drops the space at the break, which would otherwise indent the second line.
    const QString rest = text.mid(firstLength).trimmed();
    if (rest.isEmpty()) {
        // Even a lone line is elided: wrapping breaks between words by default, so one long word
        // can come out wider than the box.
        drawUprightText(p, QRectF(box.left(), box.top(), box.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(head.trimmed(), Qt::ElideRight, box.width()));
        return;
    }
    drawUprightText(p, QRectF(box.left(), box.top(), box.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, head.trimmed());
    drawUprightText(p, QRectF(box.left(), box.top() + lineH, box.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(rest, Qt::ElideRight, box.width()));
}

} // namespace

DownloadGridMetrics DownloadGridMetrics::forWidth(double width, double textScale)
{
    DownloadGridMetrics m;
    const double usable = width - 16;
    // A column needs 200 px plus a 12 px gap, and the added 12 makes up for the last column having
    // no gap. A width of 900 leaves 884 usable, and 896 / 212 gives 4 columns.
    m.columns = usable <= 200 ? 1 : static_cast<int>(std::floor((usable + 12) / 212));
    m.columns = std::max(1, m.columns);
    // Rounding down keeps the row within the usable width: 884 less three gaps is 848, or 212 px
    // for each of 4 columns. What the division leaves over, less than a pixel per column, stays
    // unused.
    const int cellWidth = std::max(1, static_cast<int>(std::floor((usable - (m.columns - 1) * 12.0) / m.columns)));
    // The height depends on the text scale, so it should be the scale the tiles are later laid out
    // with, or title and metadata will not match the cell.
    m.cell = QSize(cellWidth, DownloadListStyle::gridMainAxisExtent(m.columns, textScale, width));
    return m;
}

double downloadGridTextScale(const QFont& applicationFont)
{
    // A font sized in points reports -1 pixels, so QFontInfo is asked for the size it resolves to.
    const int size = applicationFont.pixelSize() > 0 ? applicationFont.pixelSize() : QFontInfo(applicationFont).pixelSize();
    const double body = AppTypography::textTheme().bodyMedium.size;
    // Text at or below the body size gives 1, so tiles do not shrink under their base size, and
    // anything over twice the body size gives 2.
    return size > 0 ? std::clamp(size / body, 1.0, 2.0) : 1.0;
}

QString downloadGridMetadataText(const DownloadEntity& d)
{
    QStringList parts;
    QString extension = d.fileExtension();
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    extension = extension.toUpper();
    if (!extension.isEmpty())
        parts << extension;
    const QString quality = effectiveDownloadQualityLabel(d).value_or(QString()).trimmed();
    // A quality that merely repeats the extension is dropped, so an MP3 whose quality reads "mp3"
    // shows it once. The comparison ignores case because the extension is already in capitals.
    if (!quality.isEmpty() && quality.toUpper() != extension && !quality.contains(QLatin1String("browser"), Qt::CaseInsensitive))
        parts << quality;
    // A transfer metric takes the place of the size. Without one, the total size shows only for a
    // download that is not active and whose size is known.
    if (const std::optional<QString> metric = downloadTransferMetric(d))
        parts << *metric;
    else if (!d.isActive() && d.totalBytes > 0)
        parts << FileUtils::formatBytes(d.totalBytes);
    return parts.join(kJoin);
}

QString downloadGridFailureLabel(const DownloadEntity& d)
{
    // A full disk is the one failure named on the tile; other stored messages share the general
    // failed label.
    if (DownloadErrorCodeX::fromStoredMessage(d.errorMessage) == DownloadErrorCode::diskFull)
        return l10n(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull));
    return l10n(displayLabelKey(DownloadStatus::failed));
}

QString downloadGridTileTitle(const DownloadListItem& item) { return tileTitleOf(item); }

QString downloadGroupGridCountLabel(const DownloadListItem& item, int n)
{
    // The number comes from the caller and may differ from the downloads at hand; the downloads
    // only decide which noun goes with it.
    const TrNamedArgs count{{QStringLiteral("count"), QString::number(n)}};
    const std::optional<GroupedItem> group = groupOfListItem(item);
    if (group && group->kind == GroupedItemKind::imageCarousel)
        return l10n(QStringLiteral("qualityDialog.countImage"), count);
    const QList<DownloadEntity> members = membersOf(item);
    // This test must stay ahead of the ones below: all_of is true for an empty list, so a group
    // with no downloads yet would be labelled as audio.
    if (members.isEmpty())
        return l10n(QStringLiteral("qualityDialog.countVideo"), count);
    auto all = [&](bool (*test)(const QString&)) {
        return std::all_of(members.begin(), members.end(), [&](const DownloadEntity& d) { return test(d.filename); });
    };
    if (all(&FileUtils::isAudioFile))
        return l10n(QStringLiteral("qualityDialog.countAudio"), count);
    if (all(&FileUtils::isImageFile))
        return l10n(QStringLiteral("qualityDialog.countImage"), count);
    if (all(&FileUtils::isVideoFile))
        return l10n(QStringLiteral("qualityDialog.countVideo"), count);
    // A mixture gets the neutral word, and so does a group with even one file name that is none of
    // the three types.
    return l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), n, count);
}

QString downloadGroupGridMetadataText(const DownloadListItem& item)
{
    // One video needs no counts; its status is given apart, by downloadGroupGridStatusLabel.
    if (const std::optional<SourceExecutionItemView> view = singleVideoViewOf(item)) {
        const QString source = sourceDisplayName(view->platform(), view->sourceUrl());
        const QString video = l10n(QStringLiteral("navigation.video"));
        return source.isEmpty() ? video : source + kJoin + video;
    }
    const TileCounts c = countsOf(item);
    QStringList parts;
    const QString source = sourceDisplayName(sourcePlatformOf(item), sourceUrlOf(item));
    if (!source.isEmpty())
        parts << source;
    parts << downloadGroupGridCountLabel(item, c.total);
    const std::pair<const char*, int> counts[] = {
        {"downloadStatus.completed", c.completed}, {"downloadStatus.active", c.active}, {"downloadStatus.failed", c.failed}};
    // Counts of zero are left out: 12 items with 9 completed and 1 failed show the source, the 12,
    // the 9 and the 1, and say nothing about active ones.
    for (const auto& [key, n] : counts)
        if (n > 0)
            parts << l10n(QString::fromLatin1(key)) + QLatin1Char(' ') + QString::number(n);
    return parts.join(kJoin);
}

std::optional<std::pair<QString, bool>> downloadGroupGridStatusLabel(const DownloadListItem& item)
{
    const std::optional<SourceExecutionItemView> view = singleVideoViewOf(item);
    // Other items have no single status; their metadata text carries counts by status instead. The
    // flag in the pair marks a failure, which is painted in the error colour.
    if (!view)
        return std::nullopt;
    return std::pair{l10n(view->statusLabel()), view->isFailure()};
}

std::optional<QString> downloadGroupGridSiteIcon(const DownloadListItem& item)
{
    // Only an unknown platform calls for the site's icon. No value means that the platform's or
    // the kind's own icon is enough.
    auto unknown = [](const QString& platform) { return platform.trimmed().toLower() == QLatin1String("unknown"); };
    if (const std::optional<SourceExecutionItemView> view = singleVideoViewOf(item))
        return unknown(view->platform()) ? sourceFaviconUri(view->sourceUrl()) : std::nullopt;
    // Without this test an item that has no group or execution would fall through to the "unknown"
    // default and ask for the icon of an empty address.
    if (!std::holds_alternative<PlaylistExecutionListItem>(item) && !groupOfListItem(item))
        return std::nullopt;
    return unknown(sourcePlatformOf(item)) ? sourceFaviconUri(sourceUrlOf(item)) : std::nullopt;
}

QStringList downloadGroupGridMenuValues(const GroupedItem& group)
{
    // The values are untranslated keys in menu order. Opening is offered for any group, while the
    // others need a failed item, an active session or at least one download.
    QStringList values{QStringLiteral("open")};
    if (group.failedCount() > 0)
        values << QStringLiteral("retryFailed");
    if (group.session && group.session->isActive)
        values << QStringLiteral("cancel");
    if (!group.downloads.isEmpty())
        values << QStringLiteral("deleteAll");
    return values;
}

// ---- layout

DownloadRowLayout DownloadGridCardPainter::layout(const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state)
{
    // Rectangles not set below stay invalid, and the drawing steps test isValid() to know whether
    // a part is shown.
    DownloadRowLayout l;
    l.row = rect;
    // The picture is 16:9, rounded to whole pixels: a tile 212 wide gets 119.25, so 119.
    l.thumbnail = QRectF(rect.left(), rect.top(), rect.width(), std::round(rect.width() * 9.0 / 16.0));
    const auto* single = std::get_if<SingleItem>(&item);
    const bool provisional = std::holds_alternative<ExtractionProvisionalItem>(item);
    // Only a single download can be selected from its tile; groups and links under analysis get no
    // box.
    if (single && (state.hovered || state.selected || state.focused))
        l.selection = QRectF(l.thumbnail.left() + 8, l.thumbnail.top() + 8, 20, 20);
    // The cancel button of a link under analysis sits at this very spot, so the two must not both
    // be set. Leaving such links out here ensures it.
    if (state.hovered && !provisional)
        l.more = QRectF(l.thumbnail.right() - 8 - 32, l.thumbnail.top() + 8, 32, 32);
    // A link being analysed can be stopped until its download is being handed over.
    if (const auto* extraction = std::get_if<ExtractionProvisionalItem>(&item);
        extraction && extraction->phase != ExtractionProvisionalPhase::handoff) {
        l.primaryAction = QRectF(l.thumbnail.right() - 8 - 32, l.thumbnail.top() + 8, 32, 32);
        l.primary = DownloadPrimaryAction::cancel;
    }
    // paint() applies the same limits before it sizes the fonts, so the boxes and the text in them
    // grow together.
    const double s = std::clamp(state.gridTextScale, 1.0, 2.0);
    l.title = QRectF(rect.left() + 8, l.thumbnail.bottom() + 8, rect.width() - 16, DownloadListStyle::gridTitleExtent(s));
    // The line's height is rounded up so that text is not cut: 16.8 becomes 17 at scale 1, and
    // 25.2 becomes 26 at scale 1.5.
    l.metadata = QRectF(l.title.left(), l.title.bottom() + 4, l.title.width(), std::ceil(14 * s * 1.2));
    // An active download has its bar from the start, even while no progress is known. The bar lies
    // over the last 3 px of the picture and adds nothing to the tile's height.
    if (single && single->download().isActive())
        l.progress = QRectF(l.thumbnail.left(), l.thumbnail.bottom() - 3, l.thumbnail.width(), 3);
    else if (!single && !provisional) {
        const TileCounts c = countsOf(item);
        // An unknown total counts as no progress, which also avoids dividing by zero. The bar
        // shows only part way: 3 of 12 has one, while 0 of 12 and 12 of 12 have none.
        const double progress = c.total < 1 ? 0 : std::clamp(double(c.processed) / c.total, 0.0, 1.0);
        if (progress > 0 && progress < 1)
            l.progress = QRectF(l.thumbnail.left(), l.thumbnail.bottom() - 3, l.thumbnail.width(), 3);
    }
    return l;
}

// ---- painting

// What every drawing step of a tile reads: the painter, the tile's layout and state, and its theme
// and kind, worked out once. The steps run in the order they overlap.
struct GridTilePainting {
    // The references point to the arguments and locals of paint(), so an object of this type must
    // not outlive that call. It is filled by position, so the order of the fields has to match the
    // list there.
    QPainter& p;
    const DownloadListItem& item;
    const DownloadRowState& state;
    const DownloadRowLayout& l;
    const Brightness b;
    const bool dark;
    const AppColorScheme& scheme;
    const double radius;
    // At most one of this pointer and the next is set, as both look into the same item. When both
    // are null the tile stands for a group, an execution or a session.
    const SingleItem* single;
    const ExtractionProvisionalItem* provisional;
    const QColor& muted;
    // The user's text size against the tile's, 1 to 2.
    const double textScale;

    // The border's colour and width.
    std::pair<QColor, double> edge() const;
    void paintSurface(const QRectF& surface) const;
    void paintPicture() const;
    void paintProvisionalOverlay() const;
    void paintProgress() const;
    void paintSelectionBox() const;
    void paintMoreButton() const;
    void paintTitle() const;
    void paintMetadata() const;
    void paintDownloadMetadata(const QFontMetricsF& fm, double x, double right) const;
    void paintSingleVideoMetadata(const SourceExecutionItemView& view, const QFontMetricsF& fm, double x,
                                  double right) const;
};

// Surface and its border: selected, focused, hovered, resting.
std::pair<QColor, double> GridTilePainting::edge() const
{
    QColor border = QColor::fromRgba(AppColors::border(b));
    double borderWidth = 1;
    // Selection settles the border alone; hover and focus are not mixed in.
    if (state.selected) {
        border = QColor::fromRgba(scheme.primary);
        borderWidth = 1.5;
    } else if (!provisional) {
        // The border moves between resting, hovered and focused over 300 ms.
        const double hover = std::clamp(state.hoverLevel.value_or(state.hovered ? 1.0 : 0.0), 0.0, 1.0);
        // Without an animated level the plain flag decides, and the border jumps straight to its
        // end state.
        const double focus = std::clamp(state.focusLevel.value_or(state.focused ? 1.0 : 0.0), 0.0, 1.0);
        border = mixedTileColor(border, QColor::fromRgba(dark ? AppColors::homeDarkBorderStrong() : scheme.outline), hover);
        // Focus is mixed in after hover, so full focus covers the hover colour entirely. The width
        // follows it too: a focus level of 0.4 gives 1.2 px.
        border = mixedTileColor(border, DownloadListStyle::focusColor(b), focus);
        borderWidth = 1 + 0.5 * focus;
    } else if (state.focused) {
        // A link under analysis has no fade and no hover colour; its border changes at once.
        border = DownloadListStyle::focusColor(b);
        borderWidth = 1.5;
    }
    return {border, borderWidth};
}

void GridTilePainting::paintSurface(const QRectF& surface) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(provisional ? scheme.surfaceContainerLowest : dark ? AppColors::homeDarkCardBg() : scheme.surface));
    p.drawRoundedRect(surface, radius, radius);
}

// The picture, the file-type placeholder, or a ring for work not yet a download.
void GridTilePainting::paintPicture() const
{
    const QRectF thumb = l.thumbnail;
    if (single) {
        const DownloadEntity& d = single->download();
        const QColor typeColor = getFileTypeColor(b, d).value_or(muted);
        // A cancelled or paused tile fades its picture layer, the placeholder included; a failed
        // one keeps it whole (its label tells the failure).
        const double before = p.opacity();
        // The factor is applied to the opacity already set for the tile, so a fully cancelled
        // download shows its picture at 0.32 × 0.20, about 6 %.
        if (d.status == DownloadStatus::cancelled)
            p.setOpacity(before * 0.20);
        else if (d.status == DownloadStatus::paused)
            p.setOpacity(before * 0.60);
        if (state.thumbnail.isNull()) {
            p.fillRect(thumb, withAlpha(typeColor, dark ? 0.12 : 0.08));
            paintCachedIcon(p, QRectF(thumb.center().x() - 20, thumb.center().y() - 20, 40, 40), getFileIcon(d), withAlpha(typeColor, 0.6));
        } else {
            // Black fills the bars that a picture of another shape leaves when it is fitted inside
            // the area.
            p.fillRect(thumb, Qt::black);
            paintThumbnailContained(p, thumb, state.thumbnail, 0);
        }
        // The opacity goes back before the pause veil and mark are drawn, or they would be faded
        // along with the picture.
        p.setOpacity(before);
        if (d.status == DownloadStatus::paused) {
            p.fillRect(thumb, QColor(0, 0, 0, 102));
            paintCachedIcon(p, QRectF(thumb.center().x() - 18, thumb.center().y() - 18, 36, 36), QStringLiteral("pause"),
                            QColor(255, 255, 255, 153));
        }
    } else if (provisional) {
        p.fillRect(thumb, QColor::fromRgba(scheme.surfaceContainerLow));
        const QRectF ring(thumb.center().x() - 14, thumb.center().y() - 14, 28, 28);
        p.setPen(QPen(QColor::fromRgba(scheme.primary), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise, so
        // this is three quarters of a circle. The inset of 1.25 is half the pen's width and keeps
        // the stroke inside the 28 px square.
        p.drawArc(ring.adjusted(1.25, 1.25, -1.25, -1.25), state.spinAngle * 16, -270 * 16);
    } else {
        p.fillRect(thumb, QColor::fromRgba(scheme.surfaceContainerHigh));
        // The icon is drawn whether or not there is a picture, and comes first so that the picture
        // lies over it.
        paintCachedIcon(p, QRectF(thumb.center().x() - 20, thumb.center().y() - 20, 40, 40), tileKindIcon(item),
                        QColor::fromRgba(scheme.onSurfaceVariant));
        paintThumbnailContained(p, thumb, state.thumbnail, 0);
    }
}

// Work being analysed: its picture under the ring once it has one, and its cancel button.
void GridTilePainting::paintProvisionalOverlay() const
{
    const QRectF thumb = l.thumbnail;
    // Filling the area covers the ring that paintPicture has just drawn, so it is drawn again on
    // top with the same geometry and angle.
    if (provisional && !state.thumbnail.isNull()) {
        p.fillRect(thumb, Qt::black);
        paintThumbnailContained(p, thumb, state.thumbnail, 0);
        const QRectF ring(thumb.center().x() - 14, thumb.center().y() - 14, 28, 28);
        p.setPen(QPen(QColor::fromRgba(scheme.primary), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ring.adjusted(1.25, 1.25, -1.25, -1.25), state.spinAngle * 16, -270 * 16);
    }
    // The rectangle is valid until the handover begins, so the button disappears with the chance
    // to cancel.
    if (provisional && l.primaryAction.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(QColor::fromRgba(scheme.surfaceContainerLowest), 0.85));
        p.drawRoundedRect(l.primaryAction, radius, radius);
        paintCachedIcon(p, QRectF(l.primaryAction.center().x() - 9, l.primaryAction.center().y() - 9, 18, 18),
                        QStringLiteral("close_rounded"), QColor::fromRgba(scheme.onSurface));
    }
}

// The progress bar along the picture's foot.
void GridTilePainting::paintProgress() const
{
    if (l.progress.isValid()) {
        double value = 0;
        QColor fill = QColor::fromRgba(AppColors::statusActive(b));
        if (single) {
            // With no known progress the value is 0 and only the track shows.
            value = determinateDownloadProgress(single->download()).value_or(0);
            fill = getDownloadStatusColor(b, single->download()).value_or(fill);
        } else {
            const TileCounts c = countsOf(item);
            // This is the fraction layout() used to decide whether the bar exists; the two must
            // change together.
            value = c.total < 1 ? 0 : std::clamp(double(c.processed) / c.total, 0.0, 1.0);
        }
        // A single download's track is the raised surface in dark and the third surface in light.
        const QRgb track = single ? (dark ? AppColors::elevated(b) : AppColors::surface3(b))
                                  : (dark ? scheme.surfaceContainerHighest : scheme.surfaceContainerHigh);
        p.fillRect(l.progress, QColor::fromRgba(track));
        const QRectF filled(l.progress.left(), l.progress.top(), l.progress.width() * value, l.progress.height());
        // Each pass adds a strip that ends at the bar's top edge and reaches one pixel higher than
        // the last. The strips overlap: the pixel next to the bar gets four layers of 10 %, about
        // 34 % together, and the fourth pixel up gets one.
        if (single && filled.width() > 0) {
            // A soft glow of the status colour rises a few pixels above the filled part.
            for (int step = 1; step <= 4; ++step)
                p.fillRect(filled.adjusted(0, -step, 0, -l.progress.height()), withAlpha(fill, 0.10));
        }
        p.fillRect(filled, fill);
    }
}

// The selection box fades in 150 ms as the tile is hovered, selected or focused, and out again;
// it answers only while it is meant to show.
void GridTilePainting::paintSelectionBox() const
{
    // During the fade out the layout no longer holds a selection rectangle while the level is
    // still above 0. The box is therefore drawn at a position worked out here, which has to equal
    // the one in layout().
    const double selectionShown =
        single ? std::clamp(state.selectionLevel.value_or(l.selection.isValid() ? 1.0 : 0.0), 0.0, 1.0) : 0.0;
    if (selectionShown > 0) {
        const double before = p.opacity();
        p.setOpacity(before * selectionShown);
        paintSelectionCheckboxAt(p, QRectF(l.thumbnail.left() + 8, l.thumbnail.top() + 8, 20, 20),
                                 state.selectionMarked.value_or(state.selected ? 1.0 : 0.0), false, true, b);
        p.setOpacity(before);
    }
}

// The more button fades in 150 ms as the pointer comes and goes; it answers only while hovered.
void GridTilePainting::paintMoreButton() const
{
    const double moreShown = provisional ? 0.0 : std::clamp(state.moreLevel.value_or(l.more.isValid() ? 1.0 : 0.0), 0.0, 1.0);
    if (moreShown > 0) {
        // The position is repeated from layout() for the same reason as the selection box: its
        // rectangle is gone once the pointer leaves, before the fade has ended.
        const QRectF more(l.thumbnail.right() - 8 - 32, l.thumbnail.top() + 8, 32, 32);
        const double before = p.opacity();
        p.setOpacity(before * moreShown);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawRoundedRect(more, radius, radius);
        paintCachedIcon(p, QRectF(more.center().x() - 10, more.center().y() - 10, 20, 20), QStringLiteral("more_vert"), Qt::white);
        p.setOpacity(before);
    }
}

// The title box, on up to two lines.
void GridTilePainting::paintTitle() const
{
    p.setPen(QColor::fromRgba(dark ? AppColors::darkLightText() : scheme.onSurface));
    // drawTwoLines reads the box's top, left and width but does not clip to its height, so two
    // lines must fit into gridTitleExtent. At scale 1.25 the font is 17.5 rounded to 18 px, and
    // each line takes 23.
    drawTwoLines(p, l.title, provisional ? provisionalGridTitle(*provisional) : tileTitleOf(item),
                 listPixelFont(int(std::lround(14 * textScale)), QFont::DemiBold));
}

// The metadata line, by the tile's kind.
void GridTilePainting::paintMetadata() const
{
    const QFont metaFont = listPixelFont(int(std::lround(12 * textScale)), QFont::Normal);
    const QFontMetricsF& fm = cachedFontMetrics(metaFont);
    p.setFont(metaFont);
    double x = l.metadata.left();
    const double right = l.metadata.right();
    if (single) {
        paintDownloadMetadata(fm, x, right);
    } else if (provisional) {
        p.setPen(muted);
        drawUprightText(p, l.metadata, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(provisionalGridMetadata(*provisional), Qt::ElideRight, l.metadata.width()));
    } else if (const std::optional<SourceExecutionItemView> view = singleVideoViewOf(item)) {
        // This test comes before the general branch so that one video gets its platform's mark and
        // a status, not the mark of a playlist.
        paintSingleVideoMetadata(*view, fm, x, right);
    } else {
        const QRectF mark(x, l.metadata.center().y() - 7.5, 15, 15);
        if (state.sourceIcon.isNull())
            paintCachedIcon(p, mark, tileKindIcon(item), QColor::fromRgba(scheme.primary));
        else
            paintSiteIcon(p, mark, state.sourceIcon);
        x += 15 + 4;
        p.setPen(muted);
        // On a very narrow tile the mark may use up the line; the width then stops at 0 and does
        // not turn negative.
        const QRectF box(x, l.metadata.top(), std::max(0.0, right - x), l.metadata.height());
        drawUprightText(p, box, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(downloadGroupGridMetadataText(item), Qt::ElideRight, box.width()));
    }
}

// A download's line: its status mark, its details, then what failed and a missing file.
void GridTilePainting::paintDownloadMetadata(const QFontMetricsF& fm, double x, double right) const
{
    const DownloadEntity& d = single->download();
    const QColor statusColor = getDownloadStatusColor(b, d).value_or(muted);
    paintCachedIcon(p, QRectF(x, l.metadata.center().y() - 7, 14, 14), getDownloadStatusIcon(d), statusColor);
    x += 14 + 4;
    QStringList trailing;
    const QString meta = downloadGridMetadataText(d);
    const QString failure = d.status == DownloadStatus::failed ? downloadGridFailureLabel(d) : QString();
    const QString missing = state.fileMissing ? l10n(QStringLiteral("downloads.fileMissing")) : QString();
    // The items shrink to fit: the metadata gives way first.
    const double tailWidth = (failure.isEmpty() ? 0 : fm.horizontalAdvance(failure) + 4) +
                             (missing.isEmpty() ? 0 : fileMissingPillWidth() + 4);
    // With 180 px left and a failure label of 50, the tail keeps 54 and metadata 150 wide is cut
    // to 126. Without a tail it would be drawn whole.
    const double metaWidth = std::max(0.0, std::min(fm.horizontalAdvance(meta), right - x - tailWidth));
    if (!meta.isEmpty()) {
        p.setPen(muted);
        drawUprightText(p, QRectF(x, l.metadata.top(), metaWidth, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(meta, Qt::ElideRight, metaWidth));
        x += metaWidth + 4;
    }
    if (!failure.isEmpty() && x < right) {
        p.setPen(statusColor);
        // The label was measured in full above, but on a narrow tile even the tail may not fit, so
        // it is cut to what is left.
        const double w = std::min(fm.horizontalAdvance(failure), right - x);
        drawUprightText(p, QRectF(x, l.metadata.top(), w, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(failure, Qt::ElideRight, w));
        x += w + 4;
    }
    // The pill comes last and gets whatever room remains, or is left out when there is none.
    if (!missing.isEmpty() && x < right)
        paintFileMissingPill(p, QRectF(x, l.metadata.top(), right - x, l.metadata.height()), b);
}

// A group standing for one video: its source's mark, its source and kind, then its status.
void GridTilePainting::paintSingleVideoMetadata(const SourceExecutionItemView& view, const QFontMetricsF& fm, double x,
                                                double right) const
{
    const QRectF mark(x, l.metadata.center().y() - 7.5, 15, 15);
    if (state.sourceIcon.isNull())
        paintCachedIcon(p, mark, PlatformStyleHelper::getIconForPlatform(view.platform()), muted);
    else
        paintSiteIcon(p, mark, state.sourceIcon);
    x += 15 + 4;
    // The status keeps its room; the source and kind give way first.
    const std::optional<std::pair<QString, bool>> status = downloadGroupGridStatusLabel(item);
    const QString head = downloadGroupGridMetadataText(item);
    const double statusWidth = status ? fm.horizontalAdvance(status->first) : 0;
    // The status and a 4 px gap are set aside first: with 200 px left and a status of 60, the
    // source and kind get at most 136.
    const double headWidth = std::max(0.0, std::min(fm.horizontalAdvance(head), right - x - (status ? statusWidth + 4 : 0)));
    p.setPen(muted);
    drawUprightText(p, QRectF(x, l.metadata.top(), headWidth, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(head, Qt::ElideRight, headWidth));
    x += headWidth + 4;
    if (status && x < right) {
        p.setPen(status->second ? QColor::fromRgba(scheme.error) : muted);
        const double w = std::min(statusWidth, right - x);
        drawUprightText(p, QRectF(x, l.metadata.top(), w, l.metadata.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(status->first, Qt::ElideRight, w));
    }
}

void DownloadGridCardPainter::paint(QPainter& p, const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state)
{
    // The layout is worked out anew from the same inputs, so clicks match the picture only if they
    // are tested against layout() with an equal state.
    const DownloadRowLayout l = layout(rect, item, state);
    const Brightness b = state.brightness;
    const bool dark = b == Brightness::dark;
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const double radius = DownloadListStyle::cardCornerRadius(state.brand);
    const auto* single = std::get_if<SingleItem>(&item);
    const auto* provisional = std::get_if<ExtractionProvisionalItem>(&item);
    // This has to be a named local: the tile object below keeps a reference to it through all the
    // steps.
    const QColor muted = QColor::fromRgba(AppColors::metaText(b));
    const double textScale = std::clamp(state.gridTextScale, 1.0, 2.0);
    const GridTilePainting tile{p, item, state, l, b, dark, scheme, radius, single, provisional, muted, textScale};

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // A cancelled download's whole tile fades to 32 %.
    if (single) {
        const double cancelled =
            std::clamp(state.cancelledLevel.value_or(single->download().status == DownloadStatus::cancelled ? 1.0 : 0.0), 0.0, 1.0);
        // The opacity is set outright, not multiplied, and stays in force for the steps below,
        // which scale it and put it back. A level of 0.5 gives 0.66.
        if (cancelled > 0)
            p.setOpacity(1.0 - 0.68 * cancelled);
    }

    // The border is needed before the surface, because its width decides how far the surface is
    // drawn in.
    const auto [border, borderWidth] = tile.edge();
    // A stroke is centred on its path, so half its width would fall outside the tile. Drawing in
    // by that half, 0.75 px for a 1.5 px border, keeps it within the row.
    const QRectF surface = l.row.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    tile.paintSurface(surface);

    // Picture area, clipped to the card's corners.
    p.save();
    // The clip lasts until the matching restore. It rounds the picture's top corners and also
    // holds in the progress bar with its glow; the buttons and text are drawn after it has been
    // lifted.
    QPainterPath clip;
    clip.addRoundedRect(surface, radius, radius);
    p.setClipPath(clip);
    tile.paintPicture();
    tile.paintProvisionalOverlay();
    tile.paintProgress();
    p.restore();

    tile.paintSelectionBox();
    tile.paintMoreButton();
    tile.paintTitle();
    tile.paintMetadata();

    // The border is drawn last, over the picture's edge, and at full strength even when the rest
    // of a cancelled tile is faded.
    p.setOpacity(1.0);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(surface, radius, radius);
    // This undoes the opacity, pen, brush and antialiasing set here, so the caller gets its
    // painter back as it was.
    p.restore();
}

} // namespace tarvo
