#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

#include <array>

namespace tarvo {

// One row of the library's contents: a folder or a media item, as the table shows it.
struct LibraryContentsRow {
    int kind = 0;
    QString id;
    QIcon icon;
    // Tells icons apart, as they cannot be compared themselves.
    int iconKey = 0;
    // What each column draws, and what a screen reader reads where that differs from it (the
    // isolate marks that order a run in a right-to-left layout only order the drawing).
    std::array<QString, 6> shown;
    std::array<QString, 6> spoken;
    QString tip;
    // The compact table's line under the name, empty where the table is wide.
    QString secondLine;
    bool missing = false;
    // A card's line under its name, and the picture on this disk that fills its upper part.
    QString caption;
    QString pictureFile;

    bool operator==(const LibraryContentsRow& other) const
    {
        return kind == other.kind && id == other.id && iconKey == other.iconKey && shown == other.shown &&
               spoken == other.spoken && tip == other.tip && secondLine == other.secondLine &&
               missing == other.missing && caption == other.caption && pictureFile == other.pictureFile;
    }
};

// The contents of the chosen node: name, kind, size, date, the folder a search found it in and the
// file actions (shown in that order: the location stands before the date). A new page is brought in by row
// changes, never by a reset, so that a change of one item leaves the selection, the scroll
// position and a screen reader's place in the rows where they were.
class LibraryContentsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;
    static constexpr int kLocationColumn = 4;
    static constexpr int kActionsColumn = 5;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    const QList<LibraryContentsRow>& rows() const { return m_rows; }
    void setHeaderLabels(const QStringList& labels);
    // Brings the rows in line with these (a row is known by its kind and id): the rows gone are
    // removed, the new ones inserted, the ones that moved moved, and the changed ones changed.
    void setRows(const QList<LibraryContentsRow>& rows);

private:
    QList<LibraryContentsRow> m_rows;
    QStringList m_headers;
};

// Draws the contents: in the table, a compact row's second line under its name (in the error colour
// for a missing file); in the grid, the cards (a folder's large icon, or the file's picture over its
// upper part, the name with the file-actions glyph, and the caption under it). Whatever is being
// dragged is drawn faded.
class LibraryContentsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Shape { row, card };
    static constexpr int kCardHeight = 154;
    static constexpr int kCardGap = 8;

    LibraryContentsDelegate(Shape shape, QObject* parent) : QStyledItemDelegate(parent), m_shape(shape) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setCardWidth(int width) { m_cardWidth = width; }
    int cardWidth() const { return m_cardWidth; }
    void setDragged(const QSet<QString>& ids) { m_dragged = ids; }
    // The width of each card for a grid this wide: as many as fit at most `widest` wide, sharing the
    // row with the gaps between them.
    static int cardWidthFor(int gridWidth, int widest);
    // Where a card's file-actions glyph lies, at the end of its name line.
    static QRect cardActionsRect(const QRect& card, Qt::LayoutDirection direction);

private:
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    Shape m_shape;
    int m_cardWidth = 240;
    QSet<QString> m_dragged;
};

// The grid's cards: the plain name under the icon, with no path as a tip; a drag carries the
// media ids of the cards, as one of the table's rows does.
class LibraryContentsCards : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace tarvo
