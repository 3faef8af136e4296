/*
 * Serves one page of playlist videos to a table view and paints its title header, title cells and
 * settings cells. setPage replaces the rows, and the view then pulls text, check states, tints and
 * pictures back through data by role and column. Pictures are loaded on the first request for them
 * and announced by dataChanged when they arrive, so painting doesn't wait for a load. While more
 * videos are being fetched, an extra row follows the videos; rowCount, data and flags must agree
 * about it. The delegates read the model's roles and flags, and the header shares their picture
 * sizes, so caption and titles line up.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_page_model.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/image_cache.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

#include "core/l10n/localization.h"

#include <QBrush>
#include <QPalette>

namespace tarvo {

PlaylistPageModel::PlaylistPageModel(QObject* parent) : QAbstractTableModel(parent) {}

// Takes the whole state of the page at once and picks the cheapest notice for the view. If only
// the selection differs, the rows stay and are repainted; any other difference resets the model,
// which makes a view drop its current cell and persistent indexes. Identical input emits nothing.
void PlaylistPageModel::setPage(QList<PlaylistVideo> videos, int firstNumber, QSet<QString> selected,
                                std::optional<QString> currentVideoId, bool loadingMore)
{
    const bool sameRows = videos == m_videos && firstNumber == m_firstNumber && loadingMore == m_loadingMore &&
                          currentVideoId == m_currentVideoId;
    if (sameRows) {
        if (selected == m_selected)
            return;
        m_selected = std::move(selected);
        // The range spans all columns because a selection change touches both the check box and
        // the tint across the row. It ends at the last video, as the loading row shows no
        // selection, and an empty page has no valid index to announce.
        if (!m_videos.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_videos.size()) - 1, columnCount_ - 1));
        return;
    }
    beginResetModel();
    m_videos = std::move(videos);
    m_firstNumber = firstNumber;
    m_selected = std::move(selected);
    m_currentVideoId = std::move(currentVideoId);
    m_loadingMore = loadingMore;
    endResetModel();
}

// Texts are looked up when data and headerData are asked, not stored, so announcing a change is
// enough to show the new language. rowCount is used here, not the number of videos, because the
// loading row's caption is translated too.
void PlaylistPageModel::retranslate()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
}

int PlaylistPageModel::rowCount(const QModelIndex& parent) const
{
    // With 20 videos and loading under way this gives 21: rows 0 to 19 are videos and row 20 is
    // the loading row. A valid parent gets 0, since a table's cells have no children.
    return parent.isValid() ? 0 : int(m_videos.size()) + (m_loadingMore ? 1 : 0);
}

int PlaylistPageModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant PlaylistPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Must come before m_videos.at below: the loading row's index is one past the last video.
    if (index.row() >= m_videos.size()) {
        // The loading-more row.
        if (role == kKeyRole)
            return QStringLiteral("playlist_loading_more");
        if (role == Qt::DisplayRole && index.column() == titleColumn)
            return l10n(QStringLiteral("youtubePlaylist.loading"));
        return {};
    }
    const PlaylistVideo& video = m_videos.at(index.row());
    const bool selected = m_selected.contains(video.id);
    switch (role) {
    case kKeyRole: return QStringLiteral("playlist_video_") + video.id;
    case kVideoIdRole: return video.id;
    case kCellKeyRole:
        if (index.column() == presetColumn)
            return QStringLiteral("playlist_row_preset_menu_") + video.id;
        // The optional is tested before it is dereferenced, as a listing may have no current
        // video.
        if (index.column() == titleColumn && m_currentVideoId && *m_currentVideoId == video.id)
            return QStringLiteral("playlist_current_video_") + video.id;
        return {};
    case kCurrentLabelRole:
        // Empty except in the current video's title cell. The title delegate draws this text
        // beside the title, and the accessible description returns it as well.
        return index.column() == titleColumn && m_currentVideoId && *m_currentVideoId == video.id
                   ? l10n(QStringLiteral("youtubePlaylist.currentVideo"))
                   : QString();
    case Qt::CheckStateRole:
        // An invalid variant, unlike Qt::Unchecked, means no check box, so the other columns must
        // not return a state.
        return index.column() == selectionColumn ? QVariant(selected ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DisplayRole:
        switch (index.column()) {
        // Numbering runs on across pages: with a first number of 21, the fifth row (index 4) shows
        // 25.
        case numberColumn: return m_firstNumber + index.row();
        case titleColumn: return video.title;
        case channelColumn: return video.channel.value_or(QString());
        default: return {};
        }
    case Qt::DecorationRole:
        return index.column() == titleColumn ? QVariant(thumbnailOf(video)) : QVariant();
    case Qt::ToolTipRole:
        if (index.column() == presetColumn)
            return l10n(QStringLiteral("playlistExecution.advancedOptions"));
        if (index.column() == titleColumn)
            return video.title;
        return {};
    case Qt::AccessibleTextRole:
        if (index.column() == titleColumn)
            return video.title;
        if (index.column() == presetColumn)
            return l10n(QStringLiteral("playlistExecution.advancedOptions"));
        return {};
    case Qt::AccessibleDescriptionRole:
        return data(index, kCurrentLabelRole);
    case Qt::BackgroundRole: {
        if (!selected)
            return {};
        // The accent laid faintly over the row's own ground: a lightened highlight turns white in
        // the light theme and loud in the dark one.
        const AppThemeData theme = AppTheme::installed();
        QColor tint = QColor::fromRgb(theme.scheme.primary);
        // Out of 255, so about 22 percent cover in the dark theme and 12 percent in the light one.
        tint.setAlpha(theme.brightness == Brightness::dark ? 56 : 31);
        return QBrush(tint);
    }
    case Qt::TextAlignmentRole:
        return index.column() == numberColumn || index.column() == presetColumn ? QVariant(Qt::AlignCenter) : QVariant();
    default: return {};
    }
}

// Returns the stored picture if there is one; otherwise starts a load at most once per video id
// and returns a placeholder for now. A failed load leaves the id marked as asked, so repaints
// don't request it again.
QPixmap PlaylistPageModel::thumbnailOf(const PlaylistVideo& video) const
{
    if (const auto shown = m_thumbnails.constFind(video.id); shown != m_thumbnails.constEnd())
        return *shown;
    const QString address = video.highQualityThumbnail().value_or(QString()).trimmed();
    if (!address.isEmpty() && !m_askedThumbnails.contains(video.id)) {
        // Marked before the load starts, because the view may ask for this cell many times before
        // the picture arrives.
        m_askedThumbnails.insert(video.id);
        // data is const, yet the result has to be stored and signalled later, which needs a
        // non-const model.
        auto* self = const_cast<PlaylistPageModel*>(this);
        const QString id = video.id;
        DecodeBound bound;
        bound.width = kThumbnailSize.width() * 2;
        widgetImageCache().load(address, bound, self, [self, id](const QImage& image, const QString&) {
            if (image.isNull())
                return;
            self->m_thumbnails.insert(id, playlistRoundedPicture(image, kThumbnailSize));
            // The page may have changed since the request, so rows are found by id now and not
            // remembered from then. A video listed twice has both rows refreshed; one no longer on
            // the page just keeps its picture stored for a later visit.
            for (int row = 0; row < self->m_videos.size(); ++row)
                if (self->m_videos.at(row).id == id) {
                    const QModelIndex cell = self->index(row, titleColumn);
                    Q_EMIT self->dataChanged(cell, cell, {Qt::DecorationRole});
                }
        });
    }
    // The place stays while the picture loads or where there is none, so titles line up.
    // With a play mark on it, so a video without a picture reads as a video.
    const QPixmap placeholder = [] {
        QPixmap blank(kThumbnailSize);
        blank.fill(QColor(128, 128, 128, 40));
        QPainter painter(&blank);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = 20;
        AppIcon::icon(QStringLiteral("play_arrow"), QColor(128, 128, 128), side)
            .paint(&painter, QRect((kThumbnailSize.width() - side) / 2, (kThumbnailSize.height() - side) / 2, side, side));
        return blank;
    }();
    return placeholder;
}

QVariant PlaylistPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The preset column has no caption and shows this icon instead. Both of its roles are answered
    // before the display-role filter below, which would drop them.
    if (role == Qt::DecorationRole && section == presetColumn)
        return AppIcon::icon(QStringLiteral("settings_rounded"), QPalette().color(QPalette::ButtonText), 18);
    if (role == Qt::ToolTipRole && section == presetColumn)
        return l10n(QStringLiteral("playlistExecution.advancedOptions"));
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case numberColumn: return QStringLiteral("#");
    case titleColumn: return l10n(QStringLiteral("advancedOptions.filenameVarTitle"));
    case channelColumn: return l10n(QStringLiteral("youtubeSearch.channel"));
    default: return {};
    }
}

Qt::ItemFlags PlaylistPageModel::flags(const QModelIndex& index) const
{
    // Having no flags makes the loading row disabled, and the settings delegate relies on that to
    // leave out its icon there.
    if (!index.isValid() || index.row() >= m_videos.size())
        return Qt::NoItemFlags;
    // Qt::ItemIsSelectable is left out, so the view's own selection can't take a cell; which
    // videos are picked is held in m_selected alone.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == selectionColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// The same sum by which the title delegate moves its text past the picture. Change one and the
// caption no longer stands above the titles.
int PlaylistTableHeader::titleCaptionInset()
{
    return PlaylistTitleDelegate::kPictureInset + PlaylistPageModel::kThumbnailSize.width() + PlaylistTitleDelegate::kPictureGap;
}

// Paints the title section in two passes: the full header with its text removed, then the label
// alone, moved in by the caption inset. Other sections keep the stock painting.
void PlaylistTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex != PlaylistPageModel::titleColumn || !rect.isValid()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader section;
    initStyleOptionForIndex(&section, logicalIndex);
    section.rect = rect;
    const QString caption = section.text;
    // Without this the first pass would draw the caption at its usual place and it would appear
    // twice.
    section.text.clear();
    painter->save();
    style()->drawControl(QStyle::CE_Header, &section, painter, this);
    painter->restore();
    QStyleOptionHeader label(section);
    label.text = caption;
    label.textAlignment = Qt::AlignLeading | Qt::AlignVCenter;
    const QRect inside = rect.adjusted(titleCaptionInset(), 0, 0, 0);
    // Mirrors the label's place for right-to-left layouts. In a section 300 wide with an inset of
    // 100, the label covers 100 to 299, or 0 to 199 when mirrored.
    label.rect = QStyle::visualRect(layoutDirection(), rect, inside);
    painter->save();
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    painter->restore();
}

void PlaylistSettingsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Draws the ground, including the selection tint, so it has to precede the icon.
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    // The loading-more row stands for no video and has no settings.
    if (!(index.flags() & Qt::ItemIsEnabled))
        return;
    const int side = 18;
    // QRect::center rounds down for even sizes, and the added 1 makes up for it. In a cell 40 wide
    // the center is 19, so the icon covers 11 to 28 with 11 free on either side.
    const QRect mark(cell.rect.center().x() - side / 2 + 1, cell.rect.center().y() - side / 2 + 1, side, side);
    AppIcon::icon(QStringLiteral("settings_rounded"), cell.palette.color(QPalette::Text), side).paint(painter, mark);
}

// Lets the style draw an empty cell, then places picture, title and current-video label itself
// from left to right. Positions are worked out for left-to-right layouts and mirrored only when
// drawn.
void PlaylistTitleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString title = cell.text;
    // Asking for the decoration is also what starts the picture's load in the model.
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    // The tint as for any row; the picture, the title and the label are placed here.
    cell.text.clear();
    cell.icon = QIcon();
    // The flag goes along with the icon, so the style doesn't lay out a decoration of its own.
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QRect area = cell.rect.adjusted(kPictureInset, 0, -kPictureInset, 0);
    const auto placed = [&](const QRect& r) { return QStyle::visualRect(cell.direction, area, r); };
    int textLeft = area.left();
    if (!picture.isNull()) {
        const QSize size = PlaylistPageModel::kThumbnailSize;
        const QRect pictureRect(area.left(), area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        painter->drawPixmap(placed(pictureRect), picture);
        // QRect::right is the last pixel inside the rectangle, hence the added 1 here and in the
        // widths below.
        textLeft = pictureRect.right() + 1 + kPictureGap;
    }
    const QRect textArea(textLeft, area.top(), std::max(0, area.right() + 1 - textLeft), area.height());
    const QString label = index.data(PlaylistPageModel::kCurrentLabelRole).toString();
    QFont labelFont = cell.font;
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(cell.font);
    const QFontMetrics labelMetrics(labelFont);
    const int gap = 8;
    const int labelWidth = label.isEmpty() ? 0 : labelMetrics.horizontalAdvance(label);
    // The label stays whole; the title gives way to it with an ellipsis.
    const int titleRoom = std::max(0, textArea.width() - (label.isEmpty() ? 0 : labelWidth + gap));
    // With a text area of 300, a label of 60 and the gap of 8, the title gets 232 and is shortened
    // beyond that.
    const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, titleRoom);
    // Uses the text's real width, so the label follows a short title directly: a title of 100 puts
    // the label 108 from the text's left edge.
    const int titleWidth = std::min(titleRoom, titleMetrics.horizontalAdvance(shownTitle));
    const QRect titleRect(textArea.left(), textArea.top(), titleWidth, textArea.height());

    painter->save();
    // Keeps text in a very narrow column from running into the neighbouring cells.
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(QPalette::Text));
    painter->drawText(placed(titleRect), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownTitle);
    if (!label.isEmpty()) {
        const QRect labelRect(titleRect.right() + 1 + gap, textArea.top(), std::min(labelWidth, textArea.width()), textArea.height());
        painter->setFont(labelFont);
        painter->setPen(QColor::fromRgb(AppTheme::installed().scheme.primary));
        painter->drawText(placed(labelRect), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, label);
    }
    painter->restore();
}

} // namespace tarvo
