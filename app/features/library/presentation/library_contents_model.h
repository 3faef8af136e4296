#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QList>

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

    bool operator==(const LibraryContentsRow& other) const
    {
        return kind == other.kind && id == other.id && iconKey == other.iconKey && shown == other.shown &&
               spoken == other.spoken && tip == other.tip;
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

// The grid's cards: the plain name under the icon, with no path as a tip; a drag carries the
// media ids of the cards, as one of the table's rows does.
class LibraryContentsCards : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace tarvo
