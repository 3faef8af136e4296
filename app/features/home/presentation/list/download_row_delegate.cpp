/*
 * Turns each row of the downloads list model into a painted list row or grid tile, and turns
 * clicks and tooltips back into the part of the row they hit. Painting, clicks and tooltips share
 * one path: stateFor gathers the model's facts, pictures and running fades into a state, and
 * layoutFor places the parts from it, so a hit test works on the same geometry that was drawn.
 * DownloadRowMotion keeps the animated values between paints, keyed by row identity. Its frames
 * and newly loaded pictures both leave through thumbnailReady, the delegate's signal that
 * something drawn has changed.
 */
#include "features/home/presentation/list/download_row_delegate.h"

#include "core/l10n/localization.h"
#include "core/theme/app_typography.h"
#include "core/utils/file_utils.h"
#include "core/widgets/fade_slide.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/download_row_mirroring.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The user's text size against the 14-pixel body text the rows are drawn for.
double downloadsListAmbientTextScale()
{
    // QFont gives a pixel size of -1 when the font was set in points; QFontInfo then supplies the
    // size really used. A 21-pixel font gives a scale of 1.5, and a size that cannot be found out
    // gives 1.0.
    const QFont font = QApplication::font();
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return size > 0 ? size / 14.0 : 1.0;
}

} // namespace

Brightness downloadRowBrightness(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so the background colour of the list itself decides, split at
    // the middle: 127 is dark, 128 is light.
    return palette.color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Returns the value to paint now and starts a move when the target has changed, so a paint can
// call it every time. A key seen for the first time is drawn at its target at once: a row that
// scrolls into view does not animate up from zero.
double DownloadRowMotion::drawn(const QString& key, double target, int durationMs)
{
    // A NaN or infinite target counts as 0. Besides drawing badly, a NaN never equals itself, so
    // the comparison below would restart the animation at every paint.
    target = std::isfinite(target) ? std::clamp(target, 0.0, 1.0) : 0.0;
    const auto found = m_rows.find(key);
    if (found == m_rows.end()) {
        // Entries are not removed one by one, so this caps their number. Animations running at
        // that moment no longer find their entry and change nothing; their rows are entered
        // afresh, at their target, at the next paint.
        if (m_rows.size() >= 4000)
            m_rows.clear();
        m_rows.insert(key, Motion{target, target, {}});
        return target;
    }
    Motion& motion = *found;
    // Each frame leads to another paint with the same target. Returning here lets the running
    // animation go on instead of starting it again.
    if (motion.target == target)
        return motion.value;
    motion.target = target;
    const int ms = AppTransitions::durationMs(durationMs);
    // The old animation is stopped before either way out below, also when the new value is taken
    // without animating, so two animations never drive one entry.
    if (motion.animation)
        motion.animation->stop();
    if (ms <= 0) {
        motion.value = target;
        return target;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Starts from what is on screen, not from the former target. A bar moving from 0.2 to 0.6 that
    // gets the target 0.9 while it shows 0.4 goes on from 0.4 without a jump.
    animation->setStartValue(motion.value);
    animation->setEndValue(target);
    // The handlers capture the key and look the entry up again, since a reference to it may no
    // longer hold after later inserts or a clear.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, key, animation](const QVariant& v) {
        const auto row = m_rows.find(key);
        // Only the animation the entry names may write to it; a frame from a replaced one is
        // dropped.
        if (row == m_rows.end() || row->animation != animation)
            return;
        row->value = v.toDouble();
        Q_EMIT frame();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, key, animation] {
        // Ends exactly on the target, whatever the last interpolated frame was.
        if (const auto row = m_rows.find(key); row != m_rows.end() && row->animation == animation)
            row->value = row->target;
        Q_EMIT frame();
    });
    // Must be set before the start: the handlers ignore an animation that the entry does not name
    // yet.
    motion.animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return motion.value;
}

bool DownloadRowMotion::moving() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Motion& m) { return m.animation; });
}

// The picture store and the motions are children of the delegate and are deleted with it.
DownloadRowDelegate::DownloadRowDelegate(DownloadsListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_thumbnails(new DownloadThumbnailStore(this)),
      m_motion(new DownloadRowMotion(this))
{
    connect(m_thumbnails, &DownloadThumbnailStore::ready, this, &DownloadRowDelegate::thumbnailReady);
    connect(m_motion, &DownloadRowMotion::frame, this, &DownloadRowDelegate::thumbnailReady);
}

// Takes a snapshot for one row, which must exist in the model. It leaves the fade levels, the
// shown progress and the hovered part unset; paint adds those. Hover comes from the option, so a
// caller that wants the row as it looks under the pointer has to set that flag first.
DownloadRowState DownloadRowDelegate::stateFor(const QStyleOptionViewItem& option, int row) const
{
    DownloadRowState state;
    state.brightness = downloadRowBrightness(option.palette);
    state.compact = m_compact;
    state.direction = option.direction;
    state.selectionMode = m_model->selectionMode();
    state.hovered = option.state.testFlag(QStyle::State_MouseOver);
    state.lastRow = row == m_model->rowCount() - 1;
    state.executionActions = m_executionActions;
    state.executionRetry = m_executionRetry;
    state.spinAngle = m_spinAngle;
    state.shimmerPhase = m_shimmerPhase;
    state.textScale = downloadsListAmbientTextScale();
    state.gridTextScale = downloadGridTextScale(QApplication::font());
    const DownloadListItem& item = m_model->itemAt(row);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        state.signingIn = m_model->isExecutionSigningIn(execution->session->id);
    if (const auto* single = std::get_if<SingleItem>(&item)) {
        state.selected = m_model->selectedIds().contains(single->download().id);
        // One turn from 0 to 1 serves boxes going both ways. At 0.25 a box being ticked is drawn
        // at 0.25 and one being cleared at 0.75. Rows that are not turning keep the field's
        // default.
        if (m_selectionTurning)
            if (const auto turning = m_selectionTurning->constFind(single->download().id); turning != m_selectionTurning->constEnd())
                state.selectionMarked = *turning ? m_selectionTurn : 1.0 - m_selectionTurn;
        if (m_recovery)
            if (const auto attempt = m_recovery->value().constFind(single->download().id); attempt != m_recovery->value().constEnd())
                state.recoveryAttempt = *attempt;
        state.fileMissing = m_model->isFileMissing(single->download().id);
        // The offer callback is optional, so it is tested before the call, and it is asked only
        // about a completed download whose file is still there.
        state.studioAction = m_studioOffer && !state.fileMissing && single->download().status == DownloadStatus::completed
                             && m_studioOffer(single->download());
    } else if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        // One missing file is enough to mark the whole group.
        state.fileMissing = std::any_of(group->downloads.begin(), group->downloads.end(),
                                        [this](const DownloadEntity& d) { return m_model->isFileMissing(d.id); });
    }
    state.focused = m_model->isFocusedRow(row);
    if (const auto* single = std::get_if<SingleItem>(&item); single && m_railTurning)
        if (const auto turning = m_railTurning->constFind(single->download().id); turning != m_railTurning->constEnd())
            state.railColour = HoverBlend::mix(turning->first, turning->second, m_railTurn);
    // Only the focused row carries the ring's progress, and only until it reaches 1; after that
    // the default stands.
    if (state.focused && m_focusRing < 1.0)
        state.focusRing = m_focusRing;
    // While a play row is set, that row gets the current level and the other rows an explicit 0.
    // Without one the field stays at its default, which leaves the choice to the painter.
    if (!m_gridCell && m_playRow && m_playShown > 0 && m_model->keyAt(row) == *m_playRow)
        state.playMark = m_playShown;
    else if (!m_gridCell && m_playRow)
        state.playMark = 0.0;
    if (const std::optional<QString> address = downloadListItemThumbnail(item)) {
        const DownloadListRowGeometry geometry{state.compact, state.brand};
        // A tile's picture is 16:9 of the tile's width in whole pixels: 320 wide asks for 320 by
        // 180. A list row takes its box from the shared row geometry.
        const QSize box = m_gridCell ? QSize(option.rect.width(), option.rect.width() * 9 / 16)
                                     : QSize(geometry.thumbnailWidth(), geometry.thumbnailHeight());
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        // An empty image alone does not mean failure; it may just not be there yet. The other
        // address is therefore asked for only once the store reports this one as failed.
        state.thumbnail = m_thumbnails->image(*address, box, dpr);
        // A local picture gone from the disk, or a still that did not load, gives way to the
        // remote thumbnail address of the download, group or execution.
        if (state.thumbnail.isNull() && m_thumbnails->failed(*address))
            if (const std::optional<QString> remote = downloadListItemThumbnailFallback(item); remote && *remote != *address)
                state.thumbnail = m_thumbnails->image(*remote, box, dpr);
    }
    if (const std::optional<QString> icon = downloadListItemSiteIcon(item, isGrid()))
        state.sourceIcon = m_thumbnails->siteIcon(*icon, option.widget ? option.widget->devicePixelRatioF() : 1.0);
    if (!m_gridCell) {
        const DownloadListRowGeometry geometry{state.compact, state.brand};
        // The tiles behind the front picture are asked for 8 pixels narrower and 5 shorter than
        // it.
        const QSize box(geometry.thumbnailWidth() - 8, geometry.thumbnailHeight() - 5);
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        for (const auto& [address, fallback] : downloadListItemBackThumbnails(item)) {
            QImage picture = address.isEmpty() ? QImage() : m_thumbnails->image(address, box, dpr);
            // An entry without a first address goes straight to its fallback; one with an address
            // has to fail first.
            if (picture.isNull() && !fallback.isEmpty() && fallback != address && (address.isEmpty() || m_thumbnails->failed(address)))
                picture = m_thumbnails->image(fallback, box, dpr);
            // Empty pictures are appended too, so the list keeps one entry for each tile, in
            // order.
            state.backThumbnails.append(picture);
        }
    }
    return state;
}

DownloadRowLayout DownloadRowDelegate::layoutFor(const QRectF& rect, const DownloadListItem& item,
                                                const DownloadRowState& state) const
{
    const DownloadRowLayout layout =
        m_gridCell ? DownloadGridCardPainter::layout(rect, item, state) : DownloadRowPainter::layout(rect, item, state);
    // Both painters lay out from left to right; mirroring the result here gives callers the places
    // as they stand on screen, ready for a hit test.
    return state.direction == Qt::RightToLeft ? mirroredRowLayout(layout, rect) : layout;
}

void DownloadRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // Not const, because the animated levels are filled in below; asking for them in stateFor
    // would start fades from mere clicks and tooltips.
    DownloadRowState state = stateFor(option, index.row());
    {
        const DownloadListItem& shown = m_model->liveItem(index.row());
        // The identity keys every motion of this item. The prefixes keep a tile's fades apart, and
        // progress uses the bare identity, so a row's focus fade and its progress bar never share
        // an entry.
        const QString identity = downloadListItemIdentity(shown);
        if (m_gridCell) {
            // A download's tile changes its border in 200 ms, a group's in 300; the more button and
            // a download's selection box fade in 150.
            const int border = std::holds_alternative<SingleItem>(shown) ? 200 : 300;
            state.hoverLevel = m_motion->drawn(QStringLiteral("hover:") + identity, state.hovered ? 1 : 0, border);
            state.focusLevel = m_motion->drawn(QStringLiteral("focus:") + identity, state.focused ? 1 : 0, border);
            state.moreLevel = m_motion->drawn(QStringLiteral("more:") + identity, state.hovered ? 1 : 0, 150);
            if (const auto* single = std::get_if<SingleItem>(&shown)) {
                state.selectionLevel = m_motion->drawn(QStringLiteral("select:") + identity,
                                                       state.hovered || state.selected || state.focused ? 1 : 0, 150);
                state.cancelledLevel = m_motion->drawn(QStringLiteral("cancelled:") + identity,
                                                       single->download().status == DownloadStatus::cancelled ? 1 : 0, 200);
            }
        } else {
            state.focusLevel = m_motion->drawn(QStringLiteral("focus:") + identity, state.focused ? 1 : 0, 200);
            // Stays empty when the progress is not determinate, and for a group whose session is
            // still active. No motion is touched then and shownProgress keeps its default.
            std::optional<double> target;
            if (const auto* single = std::get_if<SingleItem>(&shown))
                target = determinateDownloadProgress(single->download());
            else if (const std::optional<GroupedItem> group = groupOfListItem(shown); group && !(group->session && group->session->isActive))
                target = aggregateDeterminateDownloadProgress(group->downloads);
            if (target)
                state.shownProgress = m_motion->drawn(identity, *target);
        }
    }
    // The option only says that the row is hovered; the pointer's position tells which part. This
    // comes after the levels are set, as the layout takes the whole state.
    if (!m_gridCell && state.hovered && m_pointer) {
        const DownloadRowLayout hovered = layoutFor(option.rect, m_model->itemAt(index.row()), state);
        state.thumbnailHovered = hovered.thumbnail.contains(*m_pointer);
        state.hoveredPart = DownloadRowPainter::hitTest(hovered, *m_pointer);
    }
    // A named object, so that it lasts until the end of the function and covers the table frame as
    // well as the row.
    const MirroredRowPainting mirrored(*painter, option.rect, state.direction == Qt::RightToLeft);
    if (m_gridCell)
        DownloadGridCardPainter::paint(*painter, option.rect, m_model->liveItem(index.row()), state);
    else
        DownloadRowPainter::paint(*painter, option.rect, m_model->liveItem(index.row()), state);
    // The table brand draws its rows as one table: each row framed left, right and below, the
    // first one also above, whatever kind of row it is.
    if (!m_gridCell && DownloadListStyle::usesTableFrame(state.brand)) {
        painter->save();
        // Without antialiasing the one-pixel lines stay sharp instead of spreading over two
        // pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(DownloadListStyle::tableFrameBorder(state.brightness), 1));
        // QRect's right and bottom are the last pixels inside: a row 400 wide at x 0 draws its
        // right line at 399. Each row's bottom line also serves as the top line of the next, so
        // only row 0 draws its own; otherwise the lines between rows would be doubled.
        const QRect r = option.rect;
        painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (index.row() == 0)
            painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->restore();
    }
}

QSize DownloadRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    if (m_gridCell)
        return *m_gridCell;
    DownloadRowState state;
    state.compact = m_compact;
    // The height depends on compact alone, so rows of every kind are equally high.
    return QSize(400, DownloadRowPainter::rowHeight(state));
}

bool DownloadRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    // Acts on the release. Returning false, here and below, reports the event as not handled.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Handled before any hit test: a right click opens the menu wherever it lands on the row.
    if (mouse->button() == Qt::RightButton) {
        Q_EMIT contextMenuRequested(index.row(), mouse->globalPosition().toPoint());
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The view hands a click over without the hover it paints: the row under the pointer is hit as
    // it is drawn, with the parts that show only under the pointer (a tile's more button).
    QStyleOptionViewItem under = option;
    if (option.rect.contains(mouse->position().toPoint()))
        under.state |= QStyle::State_MouseOver;
    const DownloadRowLayout layout = layoutFor(under.rect, m_model->itemAt(index.row()), stateFor(under, index.row()));
    const DownloadRowPart part = DownloadRowPainter::hitTest(layout, mouse->position());
    if (part == DownloadRowPart::none)
        return false;
    QPointF global = mouse->globalPosition();
    if (part == DownloadRowPart::more && layout.more.isValid()) {
        // The menu hangs from its button, not from where the pointer happened to press it: a
        // tile's from the button's bottom centre, a row's from its bottom start corner.
        const QRectF& button = layout.more;
        const QPointF anchor = m_gridCell ? QPointF(button.center().x(), button.bottom())
                               : under.direction == Qt::RightToLeft ? button.bottomRight()
                                                                   : button.bottomLeft();
        // The layout is in the view's coordinates. The difference between the pointer's two
        // positions is the view's origin on screen: with 650,480 global and 50,80 local it is
        // 600,400, so an anchor at 30,90 lands at 630,490.
        global = anchor + (mouse->globalPosition() - mouse->position());
    }
    Q_EMIT partClicked(index.row(), part, global.toPoint());
    return true;
}

// Names a part for the tooltip here and for the overlay's buttons, so both say the same. It needs
// the layout because the primary button's meaning is stored there.
QString DownloadRowDelegate::partLabel(const DownloadListItem& item, const DownloadRowLayout& layout,
                                       DownloadRowPart part) const
{
    const auto* single = std::get_if<SingleItem>(&item);
    switch (part) {
    case DownloadRowPart::primaryAction:
        if (single)
            return DownloadRowPainter::primaryActionLabel(layout.primary, single->download());
        if (std::holds_alternative<PlaylistExecutionListItem>(item))
            return l10n(layout.primary == DownloadPrimaryAction::startNow ? QStringLiteral("qualityDialog.chooseDownloadOptions")
                                                                          : QStringLiteral("common.retry"));
        // Asked before the group label below: a playlist session without downloads counts as
        // provisional and its button cancels. Once it has downloads this is empty and the grouped
        // label applies.
        if (provisionalRowContentOf(item))
            return l10n(m_gridCell ? QStringLiteral("downloads.cancel") : QStringLiteral("common.cancel"));
        return groupedPrimaryActionLabel(layout.groupPrimary);
    case DownloadRowPart::openTarget: return l10n(QStringLiteral("playlistExecution.open"));
    case DownloadRowPart::stopAndSave: return l10n(QStringLiteral("contextMenu.stopAndSave"));
    case DownloadRowPart::studio: return l10n(QStringLiteral("navigation.converter"));
    case DownloadRowPart::openFolder: return l10n(QStringLiteral("contextMenu.showInFolder"));
    case DownloadRowPart::more: return l10n(QStringLiteral("common.more"));
    case DownloadRowPart::selection: {
        // Which download the box selects: a tile names it by its shown title, a row by its title
        // or else its file name.
        QString label = l10n(QStringLiteral("home.selectDownload"));
        if (single) {
            const DownloadEntity& d = single->download();
            label += QStringLiteral(": ") + (m_gridCell ? downloadRowDisplayTitle(d) : d.title.value_or(d.filenameWithoutExtension()));
        }
        return label;
    }
    case DownloadRowPart::thumbnail:
        if (single && layout.openThumbnail.isValid()) {
            const QString& file = single->download().filename;
            // Goes by the file name, with video as the last case, so a file that is neither image
            // nor audio gets the video text.
            return l10n(FileUtils::isImageFile(file)   ? QStringLiteral("downloads.viewAll")
                        : FileUtils::isAudioFile(file) ? QStringLiteral("downloads.playAudioTooltip")
                                                       : QStringLiteral("downloads.playVideoTooltip"));
        }
        // A picture that opens nothing is named by the row's title, like the row itself.
        return DownloadRowPainter::titleOf(item);
    default: return DownloadRowPainter::titleOf(item);
    }
}

bool DownloadRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (!event || !view || !index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Taken as the live item, which is also what paint draws, so the tip speaks of the row as
    // shown.
    const DownloadListItem item = m_model->liveItem(index.row());
    const DownloadRowLayout layout = layoutFor(option.rect, item, stateFor(option, index.row()));
    const DownloadRowPart part = DownloadRowPainter::hitTest(layout, event->pos());
    QString tip = partLabel(item, layout, part);
    if (part == DownloadRowPart::row && layout.completedMark.contains(event->pos()))
        tip = l10n(QStringLiteral("downloadStatus.completed"));
    // A single item's detail column explains itself: a failure by its hint.
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item);
        execution && !m_gridCell && part == DownloadRowPart::row && layout.statusLane.contains(event->pos())) {
        // An execution without a detail text keeps the label found above.
        if (const QString detail = sourceExecutionDetailTooltip(*execution->session, execution->summary); !detail.isEmpty())
            tip = detail;
    }
    // Qt renders markup in tooltips and a title is the site's text: always hand it over as a
    // paragraph of plain text (an escaped text without markup would show its entities).
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), view);
    return true;
}

} // namespace tarvo
