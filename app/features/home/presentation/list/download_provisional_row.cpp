/*
 * Builds and draws the placeholder row that stands in the download list while a link is being
 * extracted, or while a playlist session has no downloads yet. provisionalRowContentOf turns a
 * list item into a ProvisionalRowContent of plain texts and flags; layout turns that content and
 * the row state into rectangles, and paint draws into them. Since paint calls layout itself, a
 * caller that passes layout the same arguments gets the places that were drawn. Nothing is kept
 * between calls except the fonts, so the ring's angle and the loaded picture must arrive in
 * DownloadRowState each time.
 */
#include "features/home/presentation/list/download_provisional_row.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/download_row_mirroring.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {


// A missing, empty or blank value counts as absent: "  Clip " gives "Clip", while "   " gives the
// fallback. The fallback itself is returned as passed, untrimmed.
QString trimmedOr(const std::optional<QString>& value, const QString& fallback)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

const QFont& statusFont()
{
    // Built on the first call and then shared, so the returned reference stays valid for later
    // paints.
    static const QFont font = listPixelFont(12, QFont::Normal);
    return font;
}

const QFont& secondaryFont()
{
    static const QFont font = listPixelFont(12, QFont::Normal);
    return font;
}

// layout measures the cancel label in this font and paint draws it in the same one; with two
// different fonts the button's width would no longer suit its label.
const QFont& cancelFont()
{
    static const QFont font = listPixelFont(14, QFont::DemiBold);
    return font;
}

constexpr double kCancelIcon = 17;
// The cancel button's inner parts: inset, icon, gap to the label, inset.
constexpr double kCancelChrome = 8 + kCancelIcon + 6 + 8;

// A line height of 1.25 rounded up to whole pixels: 14 gives 17.5 and so 18, 16 gives 20.
double titleHeight(bool compact) { return std::ceil((compact ? 14 : 16) * 1.25); }

// An indeterminate ring: a three-quarter arc from the angle the list turns.
void paintRing(QPainter& p, const QRectF& box, const QColor& color, double stroke, int startAngle)
{
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the arc, so half the stroke is taken off each side to keep the ring
    // inside its box.
    const double inset = stroke / 2;
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise.
    p.drawArc(box.adjusted(inset, inset, -inset, -inset), startAngle * 16, -270 * 16);
}

} // namespace

QString playlistSessionStatusText(const PlaylistSession& session)
{
    switch (session.phase) {
    case PlaylistSessionPhase::extracting:
    case PlaylistSessionPhase::selecting:
        return l10n(QStringLiteral("home.preparingBatch"), {{QStringLiteral("count"), QString::number(session.total)}});
    case PlaylistSessionPhase::queueing:
        // Failed and skipped entries count as done here, so the progress can reach the total. With
        // 7 completed, 1 failed and 2 skipped of 10 this shows 10 of 10, while the finished text
        // below counts completed ones and shows 7 of 10.
        return l10n(QStringLiteral("home.startingBatchProgress"),
                  {{QStringLiteral("done"), QString::number(session.completed + session.failed + session.skipped)},
                   {QStringLiteral("total"), QString::number(session.total)}});
    case PlaylistSessionPhase::finished:
        return l10n(QStringLiteral("playlist.complete"), {{QStringLiteral("done"), QString::number(session.completed)},
                                                         {QStringLiteral("total"), QString::number(session.total)}});
    }
    // Reached for a phase value that no case handles; the status is then empty.
    return {};
}

ProvisionalRowContent provisionalRowContent(const ExtractionProvisionalItem& item)
{
    ProvisionalRowContent c;
    c.title = trimmedOr(item.title, extractionSourceLabel(item.url));
    c.secondary = trimmedOr(item.uploader, extractionDisplayUrl(item.url));
    c.thumbnail = item.thumbnail;
    c.status = extractionPhaseLabel(item.phase);
    c.icon = QStringLiteral("movie_creation_outlined");
    // Once the download is being handed over there is nothing left to stop.
    c.cancellable = item.phase != ExtractionProvisionalPhase::handoff;
    return c;
}

ProvisionalRowContent provisionalRowContent(const PlaylistSession& session)
{
    // The secondary text stays empty for a session, so layout reserves no metadata line and the
    // status moves up in a narrow row.
    ProvisionalRowContent c;
    c.title = trimmedOr(session.title, l10n(QStringLiteral("youtubePlaylist.title")));
    c.status = playlistSessionStatusText(session);
    c.icon = QStringLiteral("playlist_play_rounded");
    c.stacked = true;
    c.cancellable = true;
    return c;
}

std::optional<ProvisionalRowContent> provisionalRowContentOf(const DownloadListItem& item)
{
    if (const auto* provisional = std::get_if<ExtractionProvisionalItem>(&item))
        return provisionalRowContent(*provisional);
    // Once a session holds a download this gives nullopt, as it does for the other item kinds, so
    // the caller must check the result before using it.
    if (const auto* session = std::get_if<PlaylistSessionItem>(&item); session && session->downloads.isEmpty())
        return provisionalRowContent(session->session);
    return std::nullopt;
}

QString provisionalGridTitle(const ExtractionProvisionalItem& item)
{
    // Uses the same fallback as the row's title, so an item keeps its name when the view changes.
    return trimmedOr(item.title, extractionSourceLabel(item.url));
}

QString provisionalGridMetadata(const ExtractionProvisionalItem& item)
{
    const QString phase = extractionPhaseLabel(item.phase);
    const QString uploader = item.uploader.value_or(QString()).trimmed();
    return uploader.isEmpty() ? phase : uploader + QStringLiteral(" · ") + phase;
}

// ---- row

QString DownloadProvisionalRowPainter::semanticsLabel(const ProvisionalRowContent& content)
{
    return content.title + QStringLiteral(", ") + content.status;
}

// Works inwards from both ends: thumbnail from the start, lanes from the end, and the texts get
// what remains. A rectangle left unset is invalid, which is how paint knows to skip the metadata
// or the button.
DownloadRowLayout DownloadProvisionalRowPainter::layout(const QRectF& rect, const ProvisionalRowContent& content,
                                                        const DownloadRowState& state)
{
    const DownloadListRowGeometry geometry{state.compact, state.brand};
    DownloadRowLayout l;
    // The height comes from the geometry; the height of the given rect is ignored.
    l.row = QRectF(rect.left(), rect.top(), rect.width(), geometry.rowMinHeight());
    l.wide = rect.width() >= DownloadRowPainter::kWideBreakpoint;
    const double top = l.row.top() + geometry.verticalInset();
    const double thumbH = geometry.thumbnailHeight();
    l.thumbnail = QRectF(l.row.left() + 16, top, geometry.thumbnailWidth(), thumbH);
    const double x = l.thumbnail.right() + (state.compact ? 12 : 16);

    // From the end: the open slot other rows have, then the action lane, then (wide) the status
    // column. The same places as a download row's, so the lanes line up.
    double end = l.row.right() - 8 - 48 - 8;
    const double lane = geometry.actionLaneWidth();
    const double button = geometry.actionButtonSize();
    const QRectF laneBox(end - lane, top, lane, thumbH);
    if (content.cancellable) {
        // Leaves one button's width and a gap of 8 free at the end of the lane.
        const double cancelEnd = laneBox.right() - button - 8;
        const QFontMetricsF& fm = cachedFontMetrics(cancelFont());
        // The smallest of the cap, the natural width and the room in the lane. A label 45.2 wide
        // needs ceil(39 + 45.2) = 85. The inner max keeps a very narrow lane from giving a
        // negative width.
        const double width = std::min({kCancelMaxWidth, std::ceil(kCancelChrome + fm.horizontalAdvance(l10n(QStringLiteral("common.cancel")))),
                                       std::max(0.0, cancelEnd - laneBox.left())});
        l.primaryAction = QRectF(cancelEnd - width, laneBox.center().y() - button / 2, width, button);
        l.primary = DownloadPrimaryAction::cancel;
    }
    // The lane is subtracted even without a cancel button, so the texts don't shift when an item
    // reaches handoff and the button goes.
    end = laneBox.left() - 16;
    if (l.wide) {
        l.statusLane = QRectF(end - kStatusColumnWidth, top, kStatusColumnWidth, thumbH);
        l.showsStatusLane = true;
        end = l.statusLane.left() - 16;
    }
    const double width = std::max(0.0, end - x);
    l.title = QRectF(x, top, width, titleHeight(state.compact));
    double below = l.title.bottom();
    // In a regular row with top at 10, the title spans 10 to 30, the metadata 34 to 50 and a
    // narrow row's status 54 to 70; without metadata the status takes 34 to 50.
    if (!content.secondary.trimmed().isEmpty()) {
        l.metadata = QRectF(x, below + 4, width, 16);
        below = l.metadata.bottom();
    }
    if (!l.wide) {
        l.statusLane = QRectF(x, below + 4, width, 16);
        l.showsStatusLane = true;
    }
    return l;
}

void DownloadProvisionalRowPainter::paint(QPainter& p, const QRectF& rect, const ProvisionalRowContent& content,
                                          const DownloadRowState& state)
{
    const DownloadRowLayout l = layout(rect, content, state);
    const Brightness b = state.brightness;
    const AppColorScheme& scheme = AppColors::colorScheme(b, false);
    const QColor active = QColor::fromRgba(AppColors::statusActive(b));
    const QColor muted = QColor::fromRgba(AppColors::metaText(b));
    const double radius = DownloadListStyle::listCornerRadius(state.brand);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(l.row, radius, radius);
    // Rounds off the rail and anything else that would reach past the row's corners.
    p.setClipPath(clip);
    p.fillPath(clip, QColor::fromRgba(scheme.surfaceContainerLow));
    // The state rail along the start edge.
    p.fillRect(QRectF(l.row.left(), l.row.top(), 3, l.row.height()), withAlpha(active, 0.85));

    // Thumbnail.
    auto iconIn = [&](const QRectF& tile) {
        paintCachedIcon(p, QRectF(tile.center().x() - 14, tile.center().y() - 14, 28, 28), content.icon, active);
    };
    p.setPen(Qt::NoPen);
    if (content.stacked) {
        // Smaller than the thumbnail by 16 and 9, so the rearmost layer, shifted by 8 and 4, still
        // fits inside it. The layers go from back to front, and their translucent tints add up
        // where they overlap.
        const QRectF tile(l.thumbnail.left(), l.thumbnail.top(), l.thumbnail.width() - 16, l.thumbnail.height() - 9);
        const struct {
            double dx, dy, tint;
        } layers[] = {{8, 4, 0.055}, {4, 2, 0.075}, {0, 0, 0.10}};
        for (const auto& layer : layers) {
            p.setBrush(withAlpha(active, layer.tint));
            p.drawRoundedRect(tile.translated(layer.dx, layer.dy), 6, 6);
        }
        iconIn(tile);
    } else {
        p.setBrush(withAlpha(active, 0.10));
        p.drawRoundedRect(l.thumbnail, 6, 6);
        // The picture is taken from the state, not from content.thumbnail; until one is there the
        // icon stands in.
        if (state.thumbnail.isNull()) {
            iconIn(l.thumbnail);
        } else {
            p.setBrush(Qt::black);
            p.drawRoundedRect(l.thumbnail, 6, 6);
            paintThumbnailContained(p, l.thumbnail, state.thumbnail, 6);
        }
    }

    // Texts.
    const QFont titleFont = listPixelFont(state.compact ? 14 : 16, QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(scheme.onSurface));
    drawUprightText(p, l.title, Qt::AlignLeft | Qt::AlignVCenter,
               cachedFontMetrics(titleFont).elidedText(content.title, Qt::ElideRight, l.title.width()));
    if (l.metadata.isValid()) {
        p.setFont(secondaryFont());
        p.setPen(muted);
        drawUprightText(p, l.metadata, Qt::AlignLeft | Qt::AlignVCenter,
                   cachedFontMetrics(secondaryFont()).elidedText(content.secondary.trimmed(), Qt::ElideRight, l.metadata.width()));
    }

    // Status line: the ring and the text, centred in its own column when wide.
    {
        const QFontMetricsF& fm = cachedFontMetrics(statusFont());
        // 18 is the ring's 14 plus a gap of 4. In a column 100 wide, a text of 60 makes a line of
        // 78, centred; a text of 120 is cut to 82 and the line fills the column.
        const double textWidth = std::min(fm.horizontalAdvance(content.status), std::max(0.0, l.statusLane.width() - 18));
        const double lineWidth = 18 + textWidth;
        const double left = l.wide ? l.statusLane.center().x() - lineWidth / 2 : l.statusLane.left();
        const double cy = l.statusLane.center().y();
        paintRing(p, QRectF(left, cy - 7, 14, 14), active, 2, state.spinAngle);
        p.setFont(statusFont());
        p.setPen(muted);
        drawUprightText(p, QRectF(left + 18, cy - 8, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(content.status, Qt::ElideRight, textWidth));
    }

    // Cancel: an outlined button with a close icon and its label.
    if (l.primaryAction.isValid()) {
        const QColor color = QColor::fromRgba(scheme.primary);
        p.setPen(QPen(DownloadListStyle::interactiveOutline(b), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so the 1 wide outline stays within the button.
        p.drawRoundedRect(l.primaryAction.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        paintCachedIcon(p, QRectF(l.primaryAction.left() + 8, l.primaryAction.center().y() - kCancelIcon / 2, kCancelIcon, kCancelIcon),
                        QStringLiteral("close_rounded"), color);
        p.setFont(cancelFont());
        p.setPen(color);
        // Takes off the same 39 that layout added around the label, so the text is cut with an
        // ellipsis only when the button got less than its natural width.
        const QRectF label = l.primaryAction.adjusted(8 + kCancelIcon + 6, 0, -8, 0);
        drawUprightText(p, label, Qt::AlignLeft | Qt::AlignVCenter,
                   cachedFontMetrics(cancelFont()).elidedText(l10n(QStringLiteral("common.cancel")), Qt::ElideRight, label.width()));
    }
    // The focus outline below is stroked along the row's edge, and the rounded clip could trim it
    // at the corners.
    p.setClipping(false);

    if (state.focused) {
        p.setPen(QPen(DownloadListStyle::focusColor(b), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(l.row.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    p.restore();
}

} // namespace tarvo
