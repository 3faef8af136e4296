/*
 * Checks how LibraryContentsModel gets from one page of rows to the next, and what it hands to a
 * drag. Pages are written as short strings: rows() parses them for setRows, shown() reads the
 * model back into the same notation, and expected() fills in the titles left out, so two string
 * lists can be compared. The page test loads a first page, selects all of it and only then
 * connects its counters, so they see the second setRows alone. The drag test calls mimeData
 * directly.
 */
#include "features/library/presentation/library_screen/library_contents_model.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::library_screen;

namespace {

// "f:" names a folder, anything else a file; a "=" gives the row a title other than its id.
LibraryContentsRow row(const QString& text)
{
    LibraryContentsRow out;
    const bool folder = text.startsWith(QStringLiteral("f:"));
    const QString rest = folder ? text.mid(2) : text;
    out.kind = folder ? kFolderRow : kItemRow;
    out.id = rest.section(QLatin1Char('='), 0, 0);
    // Cuts at the first "=" only: "b=B" gives id b and title B, "f:x" gives a folder with id and
    // title x, and "a=b=c" would give the title "b=c".
    out.shown[0] = rest.contains(QLatin1Char('=')) ? rest.section(QLatin1Char('='), 1) : out.id;
    out.spoken[0] = out.shown[0];
    return out;
}

QList<LibraryContentsRow> rows(const QStringList& written)
{
    QList<LibraryContentsRow> out;
    for (const QString& text : written)
        out << row(text);
    return out;
}

QStringList shown(const LibraryContentsModel& model)
{
    QStringList out;
    // Reads through the model's roles, as a view would, and writes the title out even when it
    // equals the id: the folder "f:x" comes back as "f:x=x".
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex name = model.index(r, 0);
        out << (name.data(kKindRole).toInt() == kFolderRow ? QStringLiteral("f:") : QString()) +
                   name.data(kNodeRole).toString() + QLatin1Char('=') + name.data().toString();
    }
    return out;
}

QStringList expected(const QStringList& written)
{
    QStringList out;
    // The last part after a colon is the id, so "f:x" becomes "f:x=x" and "a" becomes "a=a"; "b=B"
    // already has its title and stays.
    for (const QString& text : written)
        out << (text.contains(QLatin1Char('=')) ? text : text + QLatin1Char('=') + text.section(QLatin1Char(':'), -1));
    return out;
}

} // namespace

// Whatever the next page holds, the rows come out as it lists them, by row changes alone, and a
// row that stays keeps the selection and every persistent index on it.
TEST(LibraryContentsModel, BringsTheRowsInLineByRowChangesAlone)
{
    // Inserted and removed count rows, moved counts move signals. Reversing a, b, c, d takes
    // three: d to the front, then c, then b, which leaves a in place. The case of one id for a
    // file and a folder expects a single move, so kind and id together tell rows apart. A changed
    // title expects no row change at all, yet the new title must show.
    const struct {
        const char* what;
        QStringList before, after;
        int inserted, removed, moved;
    } cases[] = {
        {"the first page", {}, {"f:x", "a", "b"}, 3, 0, 0},
        {"one title changed", {"a", "b", "c"}, {"a", "b=B", "c"}, 0, 0, 0},
        {"one file added in the middle", {"a", "c"}, {"a", "b", "c"}, 1, 0, 0},
        {"a run removed", {"a", "b", "c", "d", "e"}, {"a", "e"}, 0, 3, 0},
        {"a file and a folder of one id", {"f:a", "a"}, {"a", "f:a"}, 0, 0, 1},
        {"the newest on top pushes the last off", {"a", "b", "c"}, {"n", "a", "b"}, 1, 1, 0},
        {"reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 0, 0, 3},
        {"all replaced", {"a", "b"}, {"c", "d", "e"}, 3, 2, 0},
        {"emptied", {"a", "f:b"}, {}, 0, 2, 0},
        {"a doubled id shown once", {"a", "a", "b"}, {"a", "b"}, 0, 1, 1},
        {"a doubled id in the page", {"a"}, {"a", "a"}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryContentsModel model;
        model.setRows(rows(c.before));
        QItemSelectionModel selection(&model);
        QList<QPersistentModelIndex> kept;
        // With every row of the first page selected, the selection afterwards has to be exactly
        // the rows that survived.
        for (int r = 0; r < model.rowCount(); ++r) {
            kept << QPersistentModelIndex(model.index(r, 0));
            selection.select(model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        int resets = 0, inserted = 0, removed = 0, moved = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        // A layout change counts as a reset too, since the model is to report its changes row by
        // row.
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++resets; });
        // The signal gives an inclusive range, so rows 0 to 2 arriving together count as 3,
        // however the model groups them.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moved; });

        model.setRows(rows(c.after));

        EXPECT_EQ(shown(model), expected(c.after));
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(moved, c.moved);
        // Each index still points at the row it was made for, and the rows chosen are still chosen.
        for (const QPersistentModelIndex& index : kept) {
            // The index of a removed row turns invalid and has nothing left to check; when all
            // rows are replaced, every kept index ends here.
            if (!index.isValid())
                continue;
            EXPECT_TRUE(selection.isRowSelected(index.row())) << index.data(kNodeRole).toString().toStdString();
        }
        // The other direction: a row that came in new must not be selected. With n put above a and
        // b, row 0 is unselected while rows 1 and 2 are selected.
        for (int r = 0; r < model.rowCount(); ++r) {
            const bool wasThere = std::any_of(kept.begin(), kept.end(), [&](const QPersistentModelIndex& i) {
                return i.isValid() && i.row() == r;
            });
            EXPECT_EQ(selection.isRowSelected(r), wasThere) << r;
        }
    }
}

// Only the files of a drag travel, one id a line; a drag of folders alone carries nothing.
TEST(LibraryContentsModel, ADragCarriesTheIdsOfItsFiles)
{
    LibraryContentsModel model;
    model.setRows(rows({"f:x", "a", "b"}));
    // Row 1 is passed twice, through columns 0 and 2, as a selection of whole rows would do; its
    // id must still appear once. The folder in row 0 is left out, and the caller owns the returned
    // object.
    std::unique_ptr<QMimeData> files(model.mimeData({model.index(0, 0), model.index(1, 0), model.index(1, 2), model.index(2, 0)}));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->data(kMediaIdsMime), QByteArrayLiteral("a\nb"));
    // For folders alone the result is a null pointer, not an object without data.
    EXPECT_EQ(std::unique_ptr<QMimeData>(model.mimeData({model.index(0, 0)})), nullptr);
}
