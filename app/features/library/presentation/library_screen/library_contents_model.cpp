/*
 * Holds the library's rows for the views and paints them, either as table rows or as cards. New
 * contents are merged into the present rows by removing, moving, inserting and updating, so views
 * can keep their selection where a model reset would drop it. The delegate reads what it draws
 * through the model's roles, and a thin proxy changes the text and tooltip roles for use as cards.
 * Card pictures are decoded close to the size they need and kept in the global pixmap cache.
 */
#include "features/library/presentation/library_screen/library_contents_model.h"

#include "features/library/presentation/library_screen/library_screen_shared.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace tarvo {

using namespace library_screen;

namespace {

// Kind and id make the identity of a row. The other fields may differ, which setRows treats as the
// same row with new contents.
bool sameRow(const LibraryContentsRow& a, const LibraryContentsRow& b) { return a.kind == b.kind && a.id == b.id; }

constexpr int kCardPadding = 6;
// Height of the text strip at the foot of a card. paintCard and cardActionsRect both measure from
// it, so the menu glyph stays beside the name when it changes.
constexpr int kCardTextHeight = 50;

// A card's picture cut to cover its box, kept by file, size and change time.
QPixmap libraryCardPicture(const QString& file, const QSize& box, qreal ratio)
{
    const QFileInfo info(file);
    // A changed file gets a new time and so a new key; the stale picture is left for the cache to
    // drop. The ratio is part of the key because the same box needs more pixels on a denser
    // display.
    const QString key = QStringLiteral("library-card|%1|%2x%3|%4|%5")
                            .arg(file)
                            .arg(box.width())
                            .arg(box.height())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(ratio);
    QPixmap shown;
    if (QPixmapCache::find(key, &shown))
        return shown;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize pixels = box * ratio;
    const QSize original = reader.size();
    // Scaled while decoding, which spares holding the full picture. A box of 200x100 at ratio 2
    // needs 400x200 pixels; an original of 1600x1200 is read as 400x300, and the cut below drops
    // 50 rows at the top and 50 at the bottom.
    if (original.isValid() && !original.isEmpty())
        reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatioByExpanding));
    const QImage picture = reader.read();
    // A failure is not cached, so an unreadable file is tried again at the next paint.
    if (picture.isNull())
        return {};
    // The middle of the picture, the box's shape.
    const QRect middle(QPoint((picture.width() - pixels.width()) / 2, (picture.height() - pixels.height()) / 2), pixels);
    shown = QPixmap::fromImage(picture.copy(middle));
    // Without the ratio the pixmap would count as 400x200 units instead of the 200x100 of its box.
    shown.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, shown);
    return shown;
}

QString elidedTo(const QFontMetrics& metrics, const QString& text, int width)
{
    // A very narrow card or column can leave a negative width, which is raised to zero here.
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
}

} // namespace

QVariant LibraryContentsModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of another model and those with a parent, so the row
    // lookup below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LibraryContentsRow& row = m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    // The lists of shown and spoken texts need an entry for each column, as at() does not tolerate
    // a missing one.
    case Qt::DisplayRole: return row.shown.at(column);
    // An empty spoken text becomes an invalid value, not an empty string; LibraryContentsCards
    // relies on that to fall back to the shown text.
    case Qt::AccessibleTextRole: return row.spoken.at(column).isEmpty() ? QVariant() : QVariant(row.spoken.at(column));
    case Qt::DecorationRole: return column == 0 ? QVariant(row.icon) : QVariant();
    case Qt::ToolTipRole: return column == 0 && !row.tip.isEmpty() ? QVariant(row.tip) : QVariant();
    case kKindRole: return row.kind;
    case kNodeRole: return row.id;
    case kSecondLineRole: return row.secondLine;
    case kMissingRole: return row.missing;
    case kCaptionRole: return row.caption;
    case kPictureFileRole: return row.pictureFile;
    default: return {};
    }
}

QVariant LibraryContentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bounds check also covers the time before setHeaderLabels, when there may be no labels.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    // The type, size, date and location columns are at least this wide; a longer text widens its
    // column rather than being cut.
    if (orientation == Qt::Horizontal && role == Qt::SizeHintRole) {
        switch (section) {
        case 1: return QSize(130, 42);
        case 2: return QSize(110, 42);
        case 3: return QSize(166, 42);
        case kLocationColumn: return QSize(150, 42);
        default: break;
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LibraryContentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList LibraryContentsModel::mimeTypes() const { return {kMediaIdsMime}; }

QMimeData* LibraryContentsModel::mimeData(const QModelIndexList& indexes) const
{
    // Only files travel; a folder in the selection is moved by its own command.
    QStringList ids;
    for (const QModelIndex& index : indexes) {
        // A selected row can bring one index per column; taking column 0 alone lists each file
        // once.
        if (index.column() == 0 && index.data(kKindRole).toInt() == kItemRow)
            ids << index.data(kNodeRole).toString();
    }
    // With no data the view starts no drag, so a selection of folders alone stays put.
    if (ids.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // The ids travel as UTF-8, one per line, so an id must not contain a line break. The caller
    // owns the returned object.
    data->setData(kMediaIdsMime, ids.join(QLatin1Char('\n')).toUtf8());
    return data;
}

void LibraryContentsModel::setHeaderLabels(const QStringList& labels)
{
    if (labels == m_headers)
        return;
    m_headers = labels;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// Works in three passes: drop rows no longer wanted, walk the new list putting each row in place,
// then cut the surplus. Old A B C D with new C A E first loses D and B; C then moves ahead of A, A
// already fits, and E is inserted. Each change sits between its begin and end calls, which keep
// the views' indexes right.
void LibraryContentsModel::setRows(const QList<LibraryContentsRow>& rows)
{
    QSet<std::pair<int, QString>> wanted;
    for (const LibraryContentsRow& row : rows)
        wanted.insert({row.kind, row.id});
    // The rows gone, from the bottom up, a run of neighbours at a time.
    for (int end = int(m_rows.size()) - 1; end >= 0; --end) {
        if (wanted.contains({m_rows.at(end).kind, m_rows.at(end).id}))
            continue;
        // Widens the run downwards while the neighbour is unwanted too, so a block of removed rows
        // costs one notification.
        int first = end;
        while (first > 0 && !wanted.contains({m_rows.at(first - 1).kind, m_rows.at(first - 1).id}))
            --first;
        beginRemoveRows({}, first, end);
        m_rows.remove(first, end - first + 1);
        endRemoveRows();
        end = first;
    }
    // A row that stays takes what it shows now, told only where that changed.
    const auto refresh = [this](int at, const LibraryContentsRow& row) {
        // Compares the whole row, not just its identity, so unchanged rows cause no repaint.
        if (m_rows.at(at) == row)
            return;
        m_rows[at] = row;
        Q_EMIT dataChanged(index(at, 0), index(at, kColumns - 1));
    };
    for (int at = 0; at < rows.size(); ++at) {
        const LibraryContentsRow& row = rows.at(at);
        // Rows before this position already match the new list, so the search below needs to look
        // only at later ones.
        if (at < m_rows.size() && sameRow(m_rows.at(at), row)) {
            refresh(at, row);
            continue;
        }
        int from = -1;
        for (int later = at + 1; later < m_rows.size(); ++later) {
            if (sameRow(m_rows.at(later), row)) {
                from = later;
                break;
            }
        }
        // Also the case for a second copy in the new list when the old rows held just one.
        if (from < 0) {
            beginInsertRows({}, at, at);
            m_rows.insert(at, row);
            endInsertRows();
            continue;
        }
        // The row moves upwards, from > at, so the destination is simply its final position. For a
        // downward move Qt would count it differently.
        beginMoveRows({}, from, from, {}, at);
        m_rows.move(from, at);
        endMoveRows();
        refresh(at, row);
    }
    // What is left over stood twice in the old rows.
    if (m_rows.size() > rows.size()) {
        // The walk has put the wanted rows in front, so the surplus is at the tail. Old A A with
        // new A keeps both in the first pass and loses row 1 here.
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
}

QVariant LibraryContentsCards::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole) {
        // A card shows the spoken text where there is one and the table's text otherwise.
        const QVariant plain = QIdentityProxyModel::data(index, Qt::AccessibleTextRole);
        return plain.isValid() ? plain : QIdentityProxyModel::data(index, role);
    }
    // Suppresses the row tips that the source model offers for its first column.
    if (role == Qt::ToolTipRole)
        return {};
    return QIdentityProxyModel::data(index, role);
}

} // namespace tarvo

namespace tarvo {

int LibraryContentsDelegate::cardWidthFor(int gridWidth, int widest)
{
    const int cell = widest + kCardGap;
    // Rounds the column count up, so cards shrink to fill the width and do not exceed the widest
    // size. If widest plus gap is 200, a grid of 900 gives (900 + 199) / 200 = 5 columns of 180,
    // gap included.
    const int columns = std::max(1, (gridWidth + cell - 1) / cell);
    return std::max(1, gridWidth / columns - kCardGap);
}

QRect LibraryContentsDelegate::cardActionsRect(const QRect& card, Qt::LayoutDirection direction)
{
    // Laid out left to right first, then mirrored within the card. In a card 200 wide starting at
    // 0 the glyph spans x 171 to 194, or 5 to 28 when mirrored.
    const QRect glyph(card.right() - 4 - 24, card.bottom() - kCardTextHeight + 4, 24, 24);
    return QStyle::visualRect(direction, card, glyph);
}

QSize LibraryContentsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Cards have one fixed size, whatever their text; longer names are elided when painted.
    if (m_shape == Shape::card)
        return QSize(m_cardWidth, kCardHeight);
    return QStyledItemDelegate::sizeHint(option, index);
}

void LibraryContentsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    // The id is the same for each column, so a dragged row fades across its whole width. The save
    // above and the restore on each way out keep the opacity from reaching the next item.
    if (m_dragged.contains(index.data(kNodeRole).toString()))
        painter->setOpacity(0.45);
    if (m_shape == Shape::card) {
        paintCard(painter, option, index);
        painter->restore();
        return;
    }
    const QString second = index.column() == 0 ? index.data(kSecondLineRole).toString() : QString();
    if (second.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        painter->restore();
        return;
    }
    // The panel and the picture as any row draws them, then the name over the second line.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString name = opt.text;
    // Emptied so the style draws the background, selection and icon but no text; the name was kept
    // above and is drawn by hand.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const AppThemeData theme = AppTheme::installed();
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QFontMetrics metrics(opt.font);
    const int lineHeight = metrics.height();
    // Centres two lines with a gap of 2. With a line height of 16 and the centre at 30, the name
    // starts at 13 and the second line at 31.
    const int top = text.center().y() - lineHeight - 1;
    // The painter takes the view's reading direction: the leading edge is the right one in Arabic.
    const Qt::Alignment along = Qt::AlignVCenter | Qt::AlignLeft;
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(text.left(), top, text.width(), lineHeight), along, elidedTo(metrics, name, text.width()));
    const bool missing = index.data(kMissingRole).toBool();
    painter->setPen(QColor::fromRgba(missing ? theme.scheme.error : theme.roles.textMuted));
    painter->drawText(QRect(text.left(), top + lineHeight + 2, text.width(), lineHeight), along,
                      elidedTo(metrics, second, text.width()));
    painter->restore();
}

// Changes the pen, font and render hints without putting them back; paint() wraps the call in save
// and restore.
void LibraryContentsDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppThemeData theme = AppTheme::installed();
    const QRect card = option.rect;
    const Qt::LayoutDirection direction = option.direction;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half pixel inset keeps the one pixel outline inside the card and on whole pixels, so it
    // is not blurred or cut.
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QColor fill = QColor::fromRgba(theme.scheme.surfaceContainerLow);
    if (selected) {
        // The theme's selection accent, as the table's selected rows have it.
        QColor accent = option.palette.color(QPalette::Highlight);
        accent.setAlphaF(0.22);
        // The accent is translucent, so the normal card colour goes under it first; otherwise the
        // view's background would shine through.
        painter->fillPath(outline, fill);
        fill = accent;
    }
    painter->fillPath(outline, fill);
    painter->setPen(QPen(selected ? option.palette.color(QPalette::Highlight) : QColor::fromRgba(theme.scheme.outlineVariant), 1));
    painter->drawPath(outline);

    const bool folder = index.data(kKindRole).toInt() == kFolderRow;
    const QRect upper(card.left() + kCardPadding, card.top() + kCardPadding, card.width() - 2 * kCardPadding,
                      card.height() - kCardPadding - kCardTextHeight);
    if (folder) {
        const QIcon icon = option.widget ? option.widget->style()->standardIcon(QStyle::SP_DirIcon)
                                         : QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        // The folder icon shrinks when the upper area is lower than 48, so it does not run into
        // the text.
        const int side = std::min(48, upper.height());
        icon.paint(painter, QRect(upper.center() - QPoint(side / 2, side / 2), QSize(side, side)));
    } else {
        QPainterPath box;
        box.addRoundedRect(QRectF(upper), 6, 6);
        painter->fillPath(box, QColor::fromRgba(theme.scheme.surfaceContainerHighest));
        const QString file = index.data(kPictureFileRole).toString();
        const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        // No picture file and one that cannot be read end alike, with the movie icon on the plain
        // box.
        const QPixmap picture = file.isEmpty() ? QPixmap() : libraryCardPicture(file, upper.size(), ratio);
        if (!picture.isNull()) {
            painter->save();
            // Rounds the picture's corners to match the box. The inner save and restore lift the
            // clip again before the text is drawn.
            painter->setClipPath(box);
            painter->drawPixmap(upper, picture);
            painter->restore();
        } else {
            AppIcon::paint(*painter, QRectF(upper.center() - QPointF(16, 16), QSizeF(32, 32)), QStringLiteral("movie"),
                           QColor::fromRgba(theme.roles.textMuted));
        }
    }

    const QFontMetrics metrics(option.font);
    const int lineTop = card.bottom() - kCardTextHeight + 6;
    // Room for the glyph's 24 and its margin of 4. In a card 200 wide the name gets 152 and ends
    // at x 161, short of the glyph at 171; a folder has no glyph and gets 180.
    const int actions = folder ? 0 : 28;
    const QRect nameLine(card.left() + 10, lineTop, card.width() - 20 - actions, metrics.height() + 2);
    const QRect captionLine(card.left() + 10, nameLine.bottom() + 3, card.width() - 20, metrics.height());
    const Qt::Alignment along = Qt::AlignVCenter | Qt::AlignLeft;
    QFont nameFont = option.font;
    nameFont.setWeight(QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    // The lines were measured left to right, so they are mirrored within the card here. The
    // alignment itself follows the painter's direction.
    const QRect shownName = QStyle::visualRect(direction, card, nameLine);
    // Measured with the demi-bold font, since the plain metrics could underrate the width and let
    // the name be cut without an ellipsis.
    painter->drawText(shownName, along, QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(),
                                                                           Qt::ElideRight, shownName.width()));
    painter->setFont(option.font);
    const bool missing = index.data(kMissingRole).toBool();
    painter->setPen(QColor::fromRgba(missing ? theme.scheme.error : theme.roles.textMuted));
    const QRect shownCaption = QStyle::visualRect(direction, card, captionLine);
    painter->drawText(shownCaption, along, elidedTo(metrics, index.data(kCaptionRole).toString(), shownCaption.width()));
    if (!folder)
        AppIcon::paint(*painter, QRectF(cardActionsRect(card, direction)).adjusted(2, 2, -2, -2), QStringLiteral("more_vert"),
                       option.palette.color(QPalette::Text));
}

} // namespace tarvo
