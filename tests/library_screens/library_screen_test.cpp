/*
 * Exercises the library's explorer screen from the outside: tests click, type, call its public
 * methods and look at the disk, the database and the widgets afterwards. Plain TEST cases check
 * free functions on values, while the fixtures write a small folder tree, confirm its root and
 * build a screen whose services are lambdas that record each request and return a scripted answer.
 * A typical test makes the screen, waits for the first reconciliation, selects a node and polls
 * until its items arrive, since reads and writes finish on the event loop. Delays such as the
 * settling of file events pass only when a test advances the fake clock. Theme, language, layout
 * direction and default locale belong to the whole process, so a test that switches them affects
 * whatever runs after it unless they are set again.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "support/test_paths.h"

#include <QIcon>
#include <QImage>
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_folder_deletion_service.h"
#include "features/library/data/services/library_import_service.h"
#include "features/library/data/services/library_media_move_service.h"
#include "features/library/data/services/library_root_service.h"
#include "features/library/presentation/library_screen/library_root_watch.h"
#include "features/library/presentation/library_screen/library_screen.h"
#include "features/library/presentation/library_screen/library_item_texts.h"
#include "features/library/presentation/library_screen/library_compact_inspector.h"
#include "features/library/presentation/library_screen/library_contents_model.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"
#include "features/library/presentation/providers/library_providers.h"
#include "shell/shell_layout.h"

#include "support/character_position.h"
#include "support/drawn_ink.h"
#include "support/fake_clock.h"
#include "support/test_media.h"

#include "features/library/data/services/library_media_metadata_service.h"
#include "core/process/process_helper.h"
#include "core/logging/app_logger.h"
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QTextLayout>
#include <QProgressBar>
#include <QGuiApplication>
#include <QStandardPaths>

#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_snack_bar.h"

#include <QCoroFuture>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <QTreeView>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QDialog>
#include <QListView>
#include <QListWidget>
#include "core/theme/app_colors.h"
#include <QMenu>
#include <QWindow>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace tarvo;
using tarvo::test::awaitTask;
using tarvo::test::FakeClock;
using tarvo::test::LibraryTest;

namespace {

// Fills in the id, the parent and the name and leaves the remaining fields at their defaults,
// which is enough for functions that follow the parent chain. A parent of nullopt makes a
// top-level folder.
LibraryCollection collectionRow(const QString& id, std::optional<QString> parent, const QString& name)
{
    LibraryCollection c;
    c.id = id;
    c.parentId = std::move(parent);
    c.name = name;
    return c;
}

// Joins the labels with slashes so that a whole breadcrumb compares as one string: the segments
// Library, A and B read "Library/A/B". An empty list gives an empty string.
QString segmentText(const QList<LibraryBreadcrumbSegment>& segments)
{
    QStringList out;
    for (const LibraryBreadcrumbSegment& s : segments)
        out << s.label;
    return out.join(QLatin1Char('/'));
}

} // namespace

// The folders form one straight chain, a over b over c over d over e, so each expected value can
// be followed by hand. The functions under test take plain values here, so no fixture, database or
// event loop is needed.
TEST(LibraryExplorerRules, BreadcrumbPagesLayoutAndSubtreeTotals)
{
    const QList<LibraryCollection> chain{collectionRow(QStringLiteral("a"), std::nullopt, QStringLiteral("A")),
                                         collectionRow(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B")),
                                         collectionRow(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("C")),
                                         collectionRow(QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("D")),
                                         collectionRow(QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("E"))};
    // Answers "Recent" whichever node it is asked about. The crumb "Downloads/Recent" below
    // therefore shows that the caption of a system node comes from this callback and its first
    // segment from the third argument, while collections start at the fourth, "Library".
    auto label = [](LibrarySystemNode) { return QStringLiteral("Recent"); };
    const auto crumbs = [&](const LibraryNodeSelection& s) {
        return libraryBreadcrumbSegments(chain, s, QStringLiteral("Downloads"), QStringLiteral("Library"), label);
    };
    EXPECT_EQ(segmentText(crumbs(LibraryCollectionSelection{QStringLiteral("d")})), QStringLiteral("Library/A/B/C/D"));
    // Positions index the breadcrumb's segments, the root label included. Folder d gives Library,
    // A, B, C and D, five segments, and all five are still shown.
    EXPECT_EQ(libraryBreadcrumbShownPositions(5), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(segmentText(crumbs(LibraryCollectionSelection{QStringLiteral("e")})), QStringLiteral("Library/A/B/C/D/E"));
    // With folder e there are six segments, one more than is shown in full. Position 0 stays, -1
    // stands for the overflow entry that replaces positions 1 to 3, and the last two, the parent
    // at 4 and the folder itself at 5, stay readable.
    EXPECT_EQ(libraryBreadcrumbShownPositions(6), (QList<int>{0, -1, 4, 5}));
    EXPECT_EQ(segmentText(crumbs(LibrarySystemSelection{LibrarySystemNode::recent})), QStringLiteral("Downloads/Recent"));
    // An id that is not among the collections ends the crumb at the root label instead of failing,
    // so a selection that points at a folder already gone still has something to show.
    EXPECT_EQ(segmentText(crumbs(LibraryCollectionSelection{QStringLiteral("gone")})), QStringLiteral("Library"));
    // The label is the last part of the path. Backslashes separate parts here and a trailing one
    // is ignored; a path that is nothing but a slash has no last part and comes back as it is.
    EXPECT_EQ(libraryRootLabel(QStringLiteral("C:\\Users\\me\\Downloads\\")), QStringLiteral("Downloads"));
    EXPECT_EQ(libraryRootLabel(QStringLiteral("/")), QStringLiteral("/"));

    // Pages count from zero and hold 200 items. With 200 items page 0 is the last, with 201 it is
    // page 1, so a request for page 5 comes down to 1. A negative page goes up to 0, and an empty
    // list still has page 0.
    const struct {
        qint64 page, count, expected;
    } pages[] = {{3, 0, 0}, {1, 200, 0}, {1, 201, 1}, {5, 201, 1}, {-1, 450, 0}};
    for (const auto& p : pages)
        EXPECT_EQ(clampLibraryPageToItemCount(p.page, p.count), p.expected) << p.page << " " << p.count;

    // Each pair of widths stands on either side of a limit. The layout stops being compact at
    // 1040, and the inspector is shown from 1312, which is 280 for the tree, 320 for the inspector
    // and 712 for the contents. The last check turns the final flag off, and the inspector stays
    // hidden although the width is enough for it.
    EXPECT_TRUE(libraryExplorerLayout(1039, 280, 320, true, true).compact);
    EXPECT_FALSE(libraryExplorerLayout(1040, 280, 320, true, true).compact);
    EXPECT_FALSE(libraryExplorerLayout(1311, 280, 320, true, true).showInspector);
    EXPECT_TRUE(libraryExplorerLayout(1312, 280, 320, true, true).showInspector);
    EXPECT_FALSE(libraryExplorerLayout(1312, 280, 320, true, false).showInspector);

    // Giving a the parent e closes the chain into a ring. The walk from c has to visit each folder
    // once and stop: c, d, e, then a and b through the new link. A walk that kept no record of
    // visited ids would never end here.
    QList<LibraryCollection> cyclic = chain;
    cyclic[0].parentId = QStringLiteral("e");
    EXPECT_EQ(libraryCollectionSubtreeIds(cyclic, QStringLiteral("c")),
              (QList<QString>{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("a"),
                              QStringLiteral("b")}));
    // A total is the folder's own count plus those of all folders below it. For a that is 1 + 2 +
    // 4 = 7, and d, which has no entry of its own, still gets the 4 of e. Folders without an entry
    // count as zero.
    const QHash<QString, qint64> totals = libraryCollectionTotals(
        chain, {{QStringLiteral("a"), 1}, {QStringLiteral("c"), 2}, {QStringLiteral("e"), 4}});
    EXPECT_EQ(totals.value(QStringLiteral("a")), 7);
    EXPECT_EQ(totals.value(QStringLiteral("d")), 4);
}

// The navigator changes the shared state and remembers the nodes it leaves. The collections are
// passed to goUp() on each call, because the parent of the selected folder is looked up there.
TEST(LibraryExplorerRules, HistoryRecordsEachChangeOnceAndUpClimbs)
{
    LibraryExplorerState state;
    LibraryNavigator nav(state);
    const QList<LibraryCollection> collections{collectionRow(QStringLiteral("a"), std::nullopt, QStringLiteral("A")),
                                               collectionRow(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"))};
    EXPECT_FALSE(nav.goBack());
    nav.selectNode(LibraryCollectionSelection{QStringLiteral("a")});
    nav.selectNode(LibraryCollectionSelection{QStringLiteral("a")});
    // Set to a page other than the first, so that the reset to 0 by the next selection can be
    // seen. A page number belongs to the node it was chosen in.
    state.setPage(3);
    nav.selectNode(LibraryCollectionSelection{QStringLiteral("b")});
    EXPECT_EQ(state.page(), 0);
    // The history holds nodes that were left: the starting node and a. The second selection of a
    // changed nothing and added nothing, otherwise there would be three entries.
    EXPECT_EQ(nav.history().size(), 2);
    nav.goUp(collections);
    EXPECT_EQ(state.selection(), LibraryNodeSelection(LibraryCollectionSelection{QStringLiteral("a")}));
    // A top-level folder has no parent folder, so Up leads from it to all files. There the climb
    // ends and canGoUp() turns false.
    nav.goUp(collections);
    EXPECT_EQ(state.selection(), LibraryNodeSelection(LibrarySystemSelection{LibrarySystemNode::allFiles}));
    EXPECT_FALSE(nav.canGoUp());
    // Both Up steps were recorded like ordinary selections, so Back unwinds them in reverse: first
    // a, left by the second step, then b, left by the first.
    ASSERT_TRUE(nav.goBack());
    EXPECT_EQ(state.selection(), LibraryNodeSelection(LibraryCollectionSelection{QStringLiteral("a")}));
    ASSERT_TRUE(nav.goBack());
    EXPECT_EQ(state.selection(), LibraryNodeSelection(LibraryCollectionSelection{QStringLiteral("b")}));
}

namespace {

// Fixture for tests of the whole screen. The members below are either shared with the screen, such
// as the state, the preferences and the clock, or record what its prompts and launchers were asked
// and hold their answers. The lambdas in makeServices() capture this and read the answers when
// they are called, so a test may set those at any time before the prompt comes up. The metadata
// and recoveryRuns pointers are copied when the services are made and must be set before
// makeScreen().
class LibraryScreenTest : public LibraryTest {
protected:
    // Stands still until a test advances it. Anything that waits on this clock, such as the
    // settling time after a file event or the hover time of a drag, therefore never happens by
    // itself during a qWait().
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // These initialisers run after the base class is constructed and before SetUp(), so they read
    // datasource and env as the base constructor left them. Moving the creation of either into the
    // base's SetUp() would break them.
    std::shared_ptr<LibraryRootService> roots = std::make_shared<LibraryRootService>(datasource);
    std::shared_ptr<LibraryExplorerState> state = std::make_shared<LibraryExplorerState>();
    std::shared_ptr<PreferencesStore> preferences =
        std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
    // Names handed to the name prompt, taken from the front one per question. An empty list
    // answers as a cancelled dialog, and a name still in the list afterwards shows that the prompt
    // was never reached.
    QStringList namesTyped;
    // The title of each name prompt in the order asked, also of those that were then answered as
    // cancelled. A test can tell from it which command raised which question.
    QStringList nameTitles;
    // Counts the plain confirmations and the questions for a deletion mode together. Deleting a
    // folder with files in it raises one of each and so adds two.
    int confirmations = 0;
    QString relinkPick;
    QStringList filesPick;
    QString folderPick;
    QList<QStringList> playlistRequests;
    // Answers to the deletion question, taken from the front. An entry of nullopt cancels. Unlike
    // namesTyped, an empty list does not cancel but answers deleteContents, so a test that wants
    // nothing deleted has to say so.
    QList<std::optional<LibraryFolderDeleteMode>> deleteModes;
    // One entry per move question, each the full list of id and label pairs that was offered. The
    // entries line up by index with moveTitles and moveBases, since the prompt appends to all
    // three at once.
    QList<QList<std::pair<QString, QString>>> moveChoices;
    QStringList moveTitles;
    QList<LibraryMoveBase> moveBases;
    // The answer to each move question until it is changed; it is not used up like the names. The
    // initial nullopt means the question was dismissed, while an empty string is the id of the
    // first choice, the place outside any folder.
    std::optional<QString> moveTarget;
    QStringList opened;
    QStringList revealed;
    // What the file manager is said to have returned when an item is shown in its folder. It is
    // read at the time of the call, so a test can turn later reveals into failures after the
    // screen is up.
    ProcessResult revealResult;
    QStringList foldersOpened;
    // The file manager cannot be started: opening a folder throws.
    bool fileManagerMissing = false;
    // Null unless a test sets it, in which case the screen can probe files with ffprobe and the
    // inspector gains details such as the resolution and the codec. It must be set before the
    // screen is made.
    std::shared_ptr<LibraryMediaMetadataService> metadata;
    // The journal's replay over the fixture's real recovery; unset leaves the screen without one.
    std::shared_ptr<LibraryRecovery> recoveryRuns;

    void SetUp() override
    {
        // The base goes first because the root folder and the helpers used below belong to it.
        // English is loaded on each run since many tests compare literal English texts, and a test
        // before this one may have left another language loaded.
        LibraryTest::SetUp();
        Localization::instance().load(QStringLiteral("en"));
        // Three folders deep, with files at each level and in the root.
        writeFile(QDir(root).filePath(QStringLiteral("top.mp4")));
        // The starting tree holds five files: one in the root, one in Photos 2024, two in Summer
        // and one in Music. Media has no file of its own and reaches a total of 3 through its
        // sub-folders. Counts further down, such as 455 or 353, add these files to their own.
        writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/beach.jpg")));
        writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/Summer/a.png")));
        writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/Summer/b.png")));
        writeFile(QDir(root).filePath(QStringLiteral("Music/song.mp3")));
        // Confirms the folder as the library's root before any screen is made, so that the screen
        // finds one to reconcile. A failure here is fatal and GoogleTest then skips the test's
        // body.
        ASSERT_TRUE(awaitTask(roots->confirm(root)).isSuccess());
    }

    // Makes a screen in folders mode and shows it, as visibility, geometry and simulated clicks
    // need a shown widget. After the side padding of 28 on each side a width of 1400 leaves 1344,
    // more than the 1312 the inline inspector asks for, so tests start in the wide layout. The
    // caller owns the screen, and it must go before the fixture does.
    std::unique_ptr<LibraryScreen> makeScreen()
    {
        auto screen = std::make_unique<LibraryScreen>(makeServices(), LibraryScreenMode::folders);
        screen->resize(1400, 800);
        screen->show();
        return screen;
    }
    // Builds a fresh set of services around the fixture's shared data source, repository, state
    // and clock. Tests that replace a prompt or run the root keeper without a screen call it
    // directly and change the returned struct before passing it on.
    LibraryScreenServices makeServices()
    {
        LibraryScreenServices s;
        s.repository = repository;
        s.roots = roots;
        s.discovery = std::make_shared<LibraryDiscoveryService>(datasource);
        s.deletion = std::make_shared<LibraryFolderDeletionService>(datasource, repository);
        s.importer = std::make_shared<LibraryImportService>(repository);
        s.mover = std::make_shared<LibraryMediaMoveService>(datasource, repository);
        s.state = state;
        s.preferences = preferences;
        s.clock = clock;
        s.libraryRoot = [this] { return root; };
        // The title is recorded before the answer is looked up, so a cancelled prompt leaves its
        // trace too. The other arguments are ignored.
        s.prompts.askName = [this](QWidget*, QString title, QString, QString) -> std::optional<QString> {
            nameTitles << title;
            if (namesTyped.isEmpty())
                return std::nullopt;
            return namesTyped.takeFirst();
        };
        s.prompts.confirm = [this](QWidget*, QString, QString, QString) {
            ++confirmations;
            return true;
        };
        // The explicit optional around the default gives both branches of the conditional one
        // type. Without it the enum value and the optional from the list would have to be
        // converted by the language's own rules.
        s.prompts.chooseDeleteMode = [this](QWidget*, QString, QString) -> std::optional<LibraryFolderDeleteMode> {
            ++confirmations;
            return deleteModes.isEmpty() ? std::optional(LibraryFolderDeleteMode::deleteContents) : deleteModes.takeFirst();
        };
        // Records the base, the title and the choices before answering. The base tells whether the
        // first choice stands for the library's root, as for folders, or for the unsorted place,
        // as for files.
        s.prompts.chooseTarget = [this](QWidget*, QString title, QList<std::pair<QString, QString>> choices,
                                        LibraryMoveBase base) {
            moveBases << base;
            moveTitles << title;
            moveChoices << choices;
            return moveTarget;
        };
        // Starts no program: the path is noted and an empty result is returned, which the screen
        // takes as success. The size of the opened list is therefore the number of files that
        // would have been launched.
        s.openFile = [this](QString path) -> QCoro::Task<ProcessResult> {
            opened << path;
            co_return ProcessResult{};
        };
        // Receives the whole item but keeps only its id. The result is read from the fixture when
        // the call is made, which lets a single test show a success first and a failure later.
        s.revealItem = [this](const LibraryMediaItem& item) -> QCoro::Task<ProcessResult> {
            revealed << item.id;
            co_return revealResult;
        };
        // The folder is recorded before the exception is thrown, so a test can check both that the
        // right folder was asked for and how the failure is told. An exception inside a coroutine
        // reaches the caller when it awaits the task.
        s.openFolder = [this](QString folder) -> QCoro::Task<ProcessResult> {
            foldersOpened << folder;
            if (fileManagerMissing)
                throw ProcessException(QStringLiteral("xdg-open"), QStringLiteral("No such file or directory"));
            co_return ProcessResult{};
        };
        s.metadata = metadata;
        s.recovery = recoveryRuns;
        s.prompts.pickRelinkFile = [this](QWidget*) { return relinkPick; };
        s.prompts.pickFiles = [this](QWidget*) { return filesPick; };
        s.prompts.pickFolder = [this](QWidget*) { return folderPick; };
        // Writes the new place of a file straight to the test database, so relinking can be
        // checked with a query. The future is kept in a local variable before it is awaited.
        s.relinkMedia = [this](QString id, QString folder, QString name, qint64 size) -> QCoro::Task<> {
            QFuture<void> writing = db::relinkMediaAsset(*database, id, folder, name, size);
            co_await writing;
        };
        // Accepts whatever ids arrive and reports all of them as added to a playlist named Trip.
        // Which items were filtered out beforehand can be read from playlistRequests.
        s.addToPlaylist = [this](QWidget*, QStringList ids)
            -> QCoro::Task<std::optional<LibraryScreenServices::PlaylistAddition>> {
            playlistRequests << ids;
            co_return LibraryScreenServices::PlaylistAddition{ids.size(), QStringLiteral("Trip")};
        };
        return s;
    }
    // Waits until the root watch is armed and at least this many reconciliations have been
    // counted. Both matter: a test that reports a change before the watch is armed may have it go
    // unnoticed. The ASSERT inside a helper returns from the helper alone, so after a timeout the
    // calling test runs on with the failure recorded.
    static void waitReconciled(LibraryScreen& screen, int count)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rootWatch()->isArmed() && screen.reconciliations() >= count; },
                                    20000));
        // Lets the event loop run a little longer, since the screen reads its folders and items
        // after the pass and not within it. Tests that depend on particular rows still poll for
        // them.
        QTest::qWait(50);
    }
    // Finds the tree by its object name. These names are the contract between the screen and the
    // tests here, so renaming a widget breaks tests without a compile error.
    static QTreeView* treeView(LibraryScreen& screen) { return screen.findChild<QTreeView*>(QStringLiteral("library_tree")); }
    // The first column of the tree's row with this name; none when no row has it.
    static QModelIndex treeItem(LibraryScreen& screen, const QString& text)
    {
        QAbstractItemModel* model = treeView(screen)->model();
        // Searches the first column at all depths from the first row on and stops at the first
        // exact match, so with two folders of one name the upper one is returned. Callers look the
        // row up again after each change instead of keeping the index, because a plain QModelIndex
        // is not kept up to date when rows move.
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    // Reads the second column of the folder's row, where the tree shows the number of files. A
    // name that is not in the tree gives an empty string, as an invalid index has no sibling and
    // no data.
    static QString treeCount(LibraryScreen& screen, const QString& text)
    {
        return treeItem(screen, text).siblingAtColumn(1).data().toString();
    }
    // A folder that is not listed also reads as not expanded. Where the difference matters a test
    // checks treeItem() for validity as well.
    static bool treeExpanded(LibraryScreen& screen, const QString& text)
    {
        return treeView(screen)->isExpanded(treeItem(screen, text));
    }
    // A view keeps its hidden flags by row number under a parent, so both are taken from the index
    // that was found.
    static bool treeHidden(LibraryScreen& screen, const QString& text)
    {
        const QModelIndex index = treeItem(screen, text);
        return treeView(screen)->isRowHidden(index.row(), index.parent());
    }
    // The display text of the first column for folder rows and file rows alike, in the order
    // shown. A file appears without its extension: top.mp4 reads "top".
    static QStringList rowNames(LibraryScreen& screen)
    {
        auto* table = screen.findChild<QTableView*>(QStringLiteral("library_contents_table"));
        QStringList out;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            out << table->model()->index(row, 0).data().toString();
        return out;
    }
    // The plain text of the inspector's detail line with this key; empty when it is not shown.
    static QString inspectorDetail(LibraryScreen& screen, const QString& key)
    {
        // The accessible name is read instead of the label's text because the text may carry
        // invisible direction marks and break opportunities that only serve the drawing. A missing
        // label gives an empty string, which lets tests poll until a detail turns up.
        auto* value = screen.findChild<QLabel*>(QStringLiteral("library_inspector_detail_") + key);
        return value ? value->accessibleName() : QString();
    }
    // Asks the database and not the screen. Right after a change a folder can have an id here
    // while the tree does not list it yet, so tests that select it through the navigator first
    // wait for its row.
    QString collectionId(const QString& name)
    {
        return textValue(QStringLiteral("SELECT id FROM library_collections WHERE name = ?"), {name});
    }
};

} // namespace

// Covers the opening of a library that the database knows nothing of: the folders and files come
// from the first reconciliation. The second half shows the folder search and then the path from a
// file event to a new row.
TEST_F(LibraryScreenTest, TheRootIsReconciledOnOpenAndTheTreeFilterOpensAncestors)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Summer")).isValid(); }, 10000));
    // All files lists the root's own file after its top-level folders.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen).size() == 3; }, 10000));
    // The three rows are the folders Media and Music and the file top.mp4, shown without its
    // extension.
    EXPECT_EQ(rowNames(*screen).last(), QStringLiteral("top"));
    // The number beside a folder counts its whole subtree. Media holds no file directly; the 3 are
    // beach.jpg and the two pictures in Summer.
    EXPECT_EQ(treeCount(*screen, QStringLiteral("Media")), QStringLiteral("3"));

    // The three letters match Photos 2024 regardless of case. Its parent Media does not match but
    // has to be listed and opened, or the match could not be seen.
    screen->findChild<QLineEdit*>(QStringLiteral("library_folder_search"))->setText(QStringLiteral("pho"));
    EXPECT_TRUE(treeExpanded(*screen, QStringLiteral("Media")));
    EXPECT_FALSE(treeHidden(*screen, QStringLiteral("Photos 2024")));
    // A folder neither named so nor above one that is is not listed.
    EXPECT_FALSE(treeItem(*screen, QStringLiteral("Music")).isValid());

    // A file copied in meanwhile shows after the next reconciliation.
    writeFile(QDir(root).filePath(QStringLiteral("Music/second.mp3")));
    // Tells the watch of a change directly instead of relying on the system's file notifications,
    // whose timing a test cannot control.
    screen->rootWatch()->noteChange();
    // Nine hundred milliseconds is exactly the quiet time after the last event, as the next test
    // measures to the millisecond. Advancing the fake clock by it starts the pass at once.
    clock->advance(std::chrono::milliseconds(900));
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen).contains(QStringLiteral("second")); }, 10000));
}

// File events are gathered: each one starts the waiting time anew, and only a quiet stretch leads
// to a pass. The second half uses the same route to notice that the root itself is gone.
TEST_F(LibraryScreenTest, TwentyWatchEventsGiveOneReconciliationAndAVanishedRootGoesOffline)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // A hidden banner takes no room: the main row sits 12 below the top padding of 4.
    auto* mainRow = screen->findChild<QWidget*>(QStringLiteral("library-main-row"));
    auto* offline = screen->findChild<QWidget*>(QStringLiteral("library_storage_offline"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainRow->y() == 16; }, 10000)) << mainRow->y();
    // Later checks compare with this number instead of a fixed one, so the test does not depend on
    // how many passes the opening took.
    const int before = screen->reconciliations();
    // The events come 100 ms apart and each restarts the wait, so after two seconds of them no
    // pass has begun. A timer that ran from the first event would already have fired twice.
    for (int i = 0; i < 20; ++i) {
        screen->rootWatch()->noteChange();
        clock->advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(screen->reconciliations(), before);
    // The loop ended 100 ms after its last event. Another 799 make 899, one short of the 900 ms
    // quiet time, and nothing may have started; the single millisecond that follows completes it.
    clock->advance(std::chrono::milliseconds(799));
    EXPECT_EQ(screen->reconciliations(), before);
    // Created before the clock takes its last step, since the pass may end before control comes
    // back from advance(). A spy set up afterwards could miss the signal. The same spy counts the
    // second pass further down.
    QSignalSpy reconciled(screen.get(), &LibraryScreen::reconciled);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(screen->reconciliations(), before + 1);
    // The pass may end before a wait would begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconciled.size() == 1; }, 10000));

    QDir(root).removeRecursively();
    screen->rootWatch()->noteChange();
    clock->advance(std::chrono::milliseconds(900));
    // A missing root is told without a file-system walk: the pass may end before the wait starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconciled.size() == 2; }, 10000));
    // The offline flag lives in the shared state and the banner follows it. Both are checked
    // because commands consult whether writing is possible while the user only sees the banner.
    EXPECT_TRUE(state->storageOffline());
    EXPECT_TRUE(offline->isVisible());
    // The shown banner alone has its 8 px gap above it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offline->y() == 12 && mainRow->y() == offline->geometry().bottom() + 1 + 12; }, 10000))
        << offline->y() << " " << mainRow->y();
    // Writes are refused while the root is away.
    namesTyped << QStringLiteral("New");
    awaitTask(screen->createCollection(std::nullopt));
    // The name is still in the list, so the command gave up before it asked for one. An empty list
    // would mean the user was questioned first and refused afterwards.
    EXPECT_EQ(namesTyped.size(), 1);
}

// Runs the folder commands one after another on a single screen, each building on the tree the
// previous one left. The order of the blocks therefore matters: Film has to exist before files
// move into it, and Photos 2024 has to be under Music before it is deleted.
TEST_F(LibraryScreenTest, CommandsCreateRenameMoveAndDeleteOnDiskAndInTheDatabase)
{
    writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/Summer/c.png")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    namesTyped << QStringLiteral("Clips");
    // With all files selected and no parent given, the new folder goes into the library's root.
    // awaitTask() returns when the command is finished, so the disk and the database can be
    // checked without polling.
    awaitTask(screen->createCollection(std::nullopt));
    ASSERT_FALSE(collectionId(QStringLiteral("Clips")).isEmpty());
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Clips"))).isDir());
    namesTyped << QStringLiteral("Film");
    awaitTask(screen->renameCollection(collectionId(QStringLiteral("Clips"))));
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Film"))).isDir());
    EXPECT_EQ(nameTitles, (QStringList{l10n(QStringLiteral("library.newCollection")),
                                       l10n(QStringLiteral("library.renameCollection"))}));
    // A name with a path in it is refused. If it were joined to the root as it stands, the folder
    // would appear beside the root, which is the place checked below.
    namesTyped << QStringLiteral("../escape");
    awaitTask(screen->createCollection(std::nullopt));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("escape"))));

    // Three items dragged onto a folder move on disk and in the database.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    // The two pictures of the starting tree and c.png, written at the top of the test. The items
    // must have arrived before the move, since only files on the current page can be moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 3; }, 10000));
    QStringList ids;
    for (const LibraryMediaItem& item : screen->items())
        ids << item.id;
    awaitTask(screen->moveItems(ids, collectionId(QStringLiteral("Film"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Film/a.png"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Film/c.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Media/Photos 2024/Summer/a.png"))));
    // Each file has one assignment to its folder, so three rows for Film show that the database
    // followed the disk. Checking the files alone would not tell the two apart.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE collection_id = ?"),
                    {collectionId(QStringLiteral("Film"))}),
              3);

    // A folder moves under another, never under itself or below it; its present parent is offered.
    moveTarget = collectionId(QStringLiteral("Music"));
    awaitTask(screen->moveCollection(collectionId(QStringLiteral("Photos 2024"))));
    // One question was asked and answered with Music. The labels offered are collected first, so
    // that the checks below can look for a name without knowing its id or its place in the list.
    ASSERT_EQ(moveChoices.size(), 1);
    QStringList offered;
    for (const auto& [id, label] : moveChoices.front())
        offered << label;
    EXPECT_EQ(offered.front(), l10n(QStringLiteral("library.libraryRoot")));
    // For a folder the first choice is the library's root, the place above every folder. Moving
    // files offers the unsorted place there instead.
    EXPECT_EQ(moveBases.front(), LibraryMoveBase::libraryRoot);
    EXPECT_TRUE(offered.contains(QStringLiteral("Media")));
    // A folder cannot go into itself, and Summer lies below Photos 2024. Offering either would
    // allow a ring in the tree.
    EXPECT_FALSE(offered.contains(QStringLiteral("Photos 2024")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Summer")));
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Music/Photos 2024/beach.jpg"))).isFile());

    // Only when empty: refused while files are in it. Contents to the parent: the files stay.
    deleteModes = {LibraryFolderDeleteMode::emptyOnly, LibraryFolderDeleteMode::moveContentsToParent};
    awaitTask(screen->deleteCollection(collectionId(QStringLiteral("Photos 2024"))));
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Music/Photos 2024/beach.jpg"))).isFile());
    // The second answer in the list moves the contents up, so beach.jpg and the folder Summer land
    // in Music and only the emptied Photos 2024 disappears. Summer has no files left at this
    // point, as they were moved to Film, but it is kept as a folder.
    awaitTask(screen->deleteCollection(collectionId(QStringLiteral("Photos 2024"))));
    EXPECT_TRUE(deleteModes.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Music/Photos 2024"))));
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Music/beach.jpg"))).isFile());
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Music/Summer"))).isDir());

    // Deleting a folder with files asks twice.
    confirmations = 0;
    // With no answers left in deleteModes the prompt replies deleteContents, and a confirmation
    // follows because Film holds three files. The two questions make the count of 2.
    awaitTask(screen->deleteCollection(collectionId(QStringLiteral("Film"))));
    EXPECT_EQ(confirmations, 2);
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Film"))));
    // A missing row may come back from the helper as an empty text or as the word NULL; either one
    // means that the folder is no longer in the database.
    EXPECT_TRUE(collectionId(QStringLiteral("Film")).isEmpty() ||
                collectionId(QStringLiteral("Film")) == QStringLiteral("NULL"));
}

#include "features/library/presentation/library_screen/library_annotations_panel.h"

#include <QPlainTextEdit>
#include <QThread>

namespace {

// Fixture for the panel with the note and the tags, which is tested on its own without a screen
// around it. It adds the means to get an item to annotate and to make the database slow at a
// chosen moment.
class LibraryAnnotationsTest : public LibraryScreenTest {
protected:
    // Runs a reconciliation directly, because without one the files on disk have no rows in the
    // database and there would be no item to attach a note to. Returns the id of the item for
    // top.mp4.
    QString mediaId()
    {
        awaitTask(LibraryDiscoveryService(datasource).reconcile(root));
        return textValue(QStringLiteral("SELECT media_item_id FROM physical_assets WHERE filename = 'top.mp4'"));
    }
    // Reads the note from its table, past the panel and the repository, so a test sees what was
    // really stored and not what the field shows.
    QString storedNote(const QString& id)
    {
        return textValue(QStringLiteral("SELECT note FROM media_annotations WHERE media_item_id = ?"), {id});
    }
    // Holds the database's one connection for a while: a save queued behind it is slow.
    void holdDatabase(int ms)
    {
        // The call queues the job and its result is discarded, so the test goes on at once while
        // the sleep occupies the connection. Whatever the panel asks of the database in the
        // meantime waits behind it.
        static_cast<void>(database->run<int>([ms](db::SqliteConnection&) {
            QThread::msleep(ms);
            return 0;
        }));
    }
    // Inserts at the end through a copy of the field's cursor. The field reports the change of its
    // text as it does for typed keys, but it needs neither the focus nor an active window.
    static void type(QPlainTextEdit* field, const QString& text)
    {
        QTextCursor cursor = field->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
};

} // namespace

// The pause before a save is 650 ms and starts anew with each change. The first half measures it,
// the second half makes a save slow enough that typing goes on while it runs.
TEST_F(LibraryAnnotationsTest, TheNoteSavesOnceAfterTypingStopsAndNothingTypedIsLost)
{
    const QString id = mediaId();
    LibraryAnnotationsPanel panel(repository, clock, id, {});
    QSignalSpy saved(&panel, &LibraryAnnotationsPanel::noteSaved);
    // Gives the panel time to read the stored note, so that this test starts with a settled field.
    // The case of typing before the note arrives has a test of its own.
    QTest::qWait(100);
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        type(panel.noteField(), key);
        clock->advance(std::chrono::milliseconds(100));
    }
    // The loop left the clock 100 ms after the last key. Adding 549 gives 649, one short of the
    // pause; the next millisecond starts the save. Since the keys came only 100 ms apart, the
    // three letters are saved in one go.
    clock->advance(std::chrono::milliseconds(549));
    EXPECT_FALSE(panel.isSaving());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(panel.isSaving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.size() == 1; }, 10000));
    EXPECT_EQ(storedNote(id), QStringLiteral("abc"));
    EXPECT_EQ(panel.status(), l10n(QStringLiteral("library.noteSaved")));

    // Typing during a slow save is saved right after it.
    holdDatabase(400);
    // The pause ends while the database is still held, so the save of "abcd" has begun but cannot
    // finish. isSaving() staying true is the precondition for the next step.
    type(panel.noteField(), QStringLiteral("d"));
    clock->advance(std::chrono::milliseconds(650));
    ASSERT_TRUE(panel.isSaving());
    // Typed during the running save, whose text was taken before. The panel has to remember that
    // the field changed again and save once more when the first one is done.
    type(panel.noteField(), QStringLiteral("e"));
    clock->advance(std::chrono::milliseconds(650));
    // The three saves are "abc", "abcd" and "abcde". Waiting for the count and for the end of
    // saving avoids reading the database between the second and the third.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.size() >= 3 && !panel.isSaving(); }, 10000));
    EXPECT_EQ(storedNote(id), QStringLiteral("abcde"));
}

TEST_F(LibraryAnnotationsTest, TextTypedBeforeTheStoredNoteArrivesIsKeptAndAClosedPanelFlushes)
{
    const QString id = mediaId();
    // A note is stored beforehand, so the panel has something to load that could overwrite what
    // the user types.
    awaitTask(repository->saveMediaNote(id, QStringLiteral("stored")));
    {
        // The stored note is held back until the user has typed.
        holdDatabase(500);
        LibraryAnnotationsPanel panel(repository, clock, id, {});
        // Typed while the load is still queued behind the held connection. From here on the field
        // holds text of the user's, and the stored note must not replace it when it arrives.
        type(panel.noteField(), QStringLiteral("mine"));
        // The fake clock does not move in this block, so the pause after typing never ends. What
        // the last check finds in the database was therefore written because the panel was
        // destroyed at the end of the block with unsaved text.
        QTest::qWait(300);
        EXPECT_EQ(panel.noteField()->toPlainText(), QStringLiteral("mine"));
    }
    // The panel is gone by now but its save may still wait behind the held connection, so the
    // result is polled for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedNote(id) == QStringLiteral("mine"); }, 10000));
}

TEST_F(LibraryAnnotationsTest, TagsAreStoredTrimmedAndLowerCasedWrapOntoLinesAndLeaveByTheirOwnButton)
{
    const QString id = mediaId();
    awaitTask(repository->addMediaTag(id, QStringLiteral("live")));
    QList<std::optional<QString>> answers;
    // Stands in for the dialog that asks for a tag. The answers are taken from the list one at a
    // time, and an empty list acts as a cancelled dialog.
    LibraryAnnotationsPanel panel(repository, clock, id, [&](QWidget*) {
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    });
    panel.resize(220, 400);
    panel.show();
    // Reads the texts of the chips in the order they stand in the container. Polling on this list
    // waits both for the database and for the chips to be rebuilt from it.
    const auto chipTexts = [&] {
        QStringList out;
        for (QLabel* label : panel.tagChips()->findChildren<QLabel*>())
            out << label->text();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipTexts() == QStringList{QStringLiteral("live")}; }, 10000));

    // A cancelled dialog and a blank answer store nothing; a known tag typed another way stays one.
    struct Answer {
        std::optional<QString> typed;
        QStringList chips;
    };
    // Each case gives the answer and the chips expected after it. "  Live " is trimmed and
    // lower-cased to "live", which is there already, so the list stays as it was. "Concert
    // Recordings" is stored in lower case and appears before "live" although it was added later.
    const QList<Answer> cases = {
        {std::nullopt, {QStringLiteral("live")}},
        {QStringLiteral("   "), {QStringLiteral("live")}},
        {QStringLiteral("  Live "), {QStringLiteral("live")}},
        {QStringLiteral("Concert Recordings"), {QStringLiteral("concert recordings"), QStringLiteral("live")}},
    };
    for (const Answer& answer : cases) {
        answers = {answer.typed};
        awaitTask(panel.addTag());
        EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts() == answer.chips; }, 10000))
            << answer.typed.value_or(QStringLiteral("<cancelled>")).toStdString() << " gave "
            << chipTexts().join(QLatin1Char(',')).toStdString();
    }
    // Two rows, one per chip. A duplicate that was merely hidden on screen would make three.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_tags WHERE media_item_id = ?"), {id}), 2);

    // Side by side 6 apart while both fit; one pixel less puts the second on a line of its own, 6 below.
    QWidget* first = panel.findChild<QWidget*>(QStringLiteral("library_tag_concert recordings"));
    QWidget* second = panel.findChild<QWidget*>(QStringLiteral("library_tag_live"));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isVisible() && second->isVisible(); }, 5000));
    // The exact width at which both chips and the gap of 6 between them fill one line. Taking it
    // from the size hints keeps the test independent of the font in use.
    const int bothWide = first->sizeHint().width() + 6 + second->sizeHint().width();
    panel.resize(bothWide, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.tagChips()->width() == bothWide && second->y() == first->y(); }, 5000));
    // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge
    // before the gap of 6 is counted. The same holds for bottom() below.
    EXPECT_EQ(second->x(), first->geometry().right() + 1 + 6);
    panel.resize(bothWide - 1, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->y() > first->y(); }, 5000));
    EXPECT_EQ(second->y(), first->geometry().bottom() + 1 + 6);
    EXPECT_EQ(second->x(), first->x());

    // The chip's own button removes its tag from the database, and the chip goes.
    second->findChild<QToolButton*>(QStringLiteral("library_tag_remove"))->click();
    // The list of chips is read again from the database after a removal, so the second chip
    // disappearing is a result to wait for and not an effect of the click alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts() == QStringList{QStringLiteral("concert recordings")}; }, 10000));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_tags WHERE media_item_id = ? AND tag = 'live'"), {id}), 0);
}

TEST_F(LibraryAnnotationsTest, TheNoteFieldShowsTwoToFourLinesAndCtrlReturnSavesAtOnce)
{
    const QString id = mediaId();
    LibraryAnnotationsPanel panel(repository, clock, id, {});
    QSignalSpy saved(&panel, &LibraryAnnotationsPanel::noteSaved);
    panel.resize(320, 400);
    panel.show();
    // The save chord is a shortcut of the focused field: it answers only in the active window.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // A number of paragraphs and the number of lines the field should then be tall enough to show.
    struct Lines {
        int paragraphs;
        int shown;
    };
    // The height follows the text between two and four lines: an empty note and a single line
    // still get 2, three and four lines get their own number, and nine lines stay at 4, with the
    // rest reached by scrolling.
    for (const Lines& lines : {Lines{0, 2}, Lines{1, 2}, Lines{3, 3}, Lines{4, 4}, Lines{9, 4}}) {
        QStringList text;
        for (int i = 0; i < lines.paragraphs; ++i)
            text << QStringLiteral("line %1").arg(i);
        panel.noteField()->setPlainText(text.join(QLatin1Char('\n')));
        EXPECT_EQ(panel.visibleNoteLines(), lines.shown) << lines.paragraphs << " lines";
    }

    // Return is a new line; Ctrl+Return saves without waiting for the pause.
    panel.noteField()->clear();
    // Key presses sent to a field do not by themselves give it the focus, and the save chord works
    // only with it. The wait makes sure the focus has really arrived.
    panel.noteField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.noteField()->hasFocus(); }, 5000));
    QTest::keyClicks(panel.noteField(), QStringLiteral("first"));
    QTest::keyClick(panel.noteField(), Qt::Key_Return);
    // After Return the text has a second paragraph and nothing is being saved, which shows that
    // the plain key was left to the editor.
    QTest::keyClicks(panel.noteField(), QStringLiteral("second"));
    EXPECT_FALSE(panel.isSaving());
    // The fixture's clock never moves, so the pause never ends: a save now is the chord's. (Whether
    // it is still running when the key returns depends on how soon the database answers.)
    QTest::keyClick(panel.noteField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.size() == 1; }, 10000));
    EXPECT_EQ(storedNote(id), QStringLiteral("first\nsecond"));
    EXPECT_EQ(panel.status(), l10n(QStringLiteral("notes.noteSaved")));
}

// A row shows its download's thumbnail in a 76 by 46 box when the picture lies on this disk, and a
// movie icon on the box's surface otherwise.
TEST_F(LibraryScreenTest, RowsShowTheirThumbnailsOrAMovieIconInTheirBox)
{
    // Kept in a hidden folder below the root, so the picture belongs to the library's disk while
    // the item count below is about the media files.
    const QString picture = QDir(root).filePath(QStringLiteral(".thumbs/clip.png"));
    QDir().mkpath(QFileInfo(picture).path());
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(picture));
    // Only the thumbnail path is set; the helper fills in the rest of the download. The second
    // download gets no such values and is the case without a picture.
    db::DownloadsCompanion withPicture;
    withPicture.localThumbnailPath = picture;
    completedDownload(root, QStringLiteral("clip.mp4"), std::nullopt, withPicture);
    completedDownload(root, QStringLiteral("plain.mp4"));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() >= 2; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_NE(table, nullptr);
    // The view's icon size and the size at which the decoration is rendered have to agree,
    // otherwise the picture would be scaled once more when a row is drawn.
    EXPECT_EQ(table->iconSize(), QSize(76, 46));
    // Renders the decoration of the row with this name at the size of the box. A null image means
    // that no such row exists yet, which the polling below treats as not ready.
    auto pictureOf = [&](const QString& name) {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() == name)
                return qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).pixmap(QSize(76, 46)).toImage();
        }
        return QImage();
    };
    // The rows and their pictures come after the items: wait until the picture is drawn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = pictureOf(QStringLiteral("clip"));
            return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2).red() > 200 &&
                   !pictureOf(QStringLiteral("plain")).isNull();
        },
        10000));
    const QImage clip = pictureOf(QStringLiteral("clip"));
    ASSERT_FALSE(clip.isNull());
    const QColor middle = clip.pixelColor(clip.width() / 2, clip.height() / 2);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    // A fully transparent first pixel means that the box was clipped to rounded corners. A picture
    // pasted in as a rectangle would be opaque there.
    EXPECT_EQ(clip.pixelColor(0, 0).alpha(), 0) << "the corners are rounded";
    const QImage plain = pictureOf(QStringLiteral("plain"));
    ASSERT_FALSE(plain.isNull());
    const QColor surface = QColor::fromRgba(AppTheme::installed().scheme.surfaceContainerHighest);
    // Six pixels in from the left at half height lies clear of the rounded corners and of the icon
    // in the middle, so only the ground of the box is measured. The tolerance of 3 allows for
    // rounding in the drawing.
    const QColor edge = plain.pixelColor(6, plain.height() / 2);
    EXPECT_NEAR(edge.red(), surface.red(), 3);
    EXPECT_NEAR(edge.green(), surface.green(), 3);
    // The row must be at least as high as the box of 46, or the picture would be cut.
    EXPECT_GE(table->rowHeight(0), 46);
    EXPECT_TRUE(screen->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens/rows-thumbnails.png")));
}

#include "support/test_http_server.h"

#include <QBuffer>

// A row whose picture is on the network shows it once fetched, a picture gone from the disk gives
// way to the download's thumbnail address, and an address that fails leaves the movie icon without
// being asked for again at every rebuild of the rows.
TEST_F(LibraryScreenTest, RowsFetchTheirNetworkPicturesAndFallBackToTheThumbnailAddress)
{
    // Serves the pictures from within the test and counts requests by path. Two paths are given a
    // picture, while /broken.png is left without one, so its fetch fails.
    tarvo::test::TestHttpServer server;
    ASSERT_TRUE(server.start());
    QImage blue(160, 90, QImage::Format_RGB32);
    blue.fill(QColor(20, 20, 220));
    // The picture is encoded into memory, as the server hands out bytes and needs no file.
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(blue.save(&buffer, "PNG"));
    server.routeBytes(QStringLiteral("/far.png"), png, "image/png");
    server.routeBytes(QStringLiteral("/moved.png"), png, "image/png");
    db::DownloadsCompanion far;
    far.thumbnail = server.url(QStringLiteral("/far.png")).toString();
    completedDownload(root, QStringLiteral("far.mp4"), std::nullopt, far);
    // This download names a local picture that does not exist and a network address as well. The
    // row has to notice that the file is gone and go on to the address.
    db::DownloadsCompanion moved;
    moved.localThumbnailPath = env.path(QStringLiteral("pictures/gone.png"));
    moved.thumbnail = server.url(QStringLiteral("/moved.png")).toString();
    completedDownload(root, QStringLiteral("moved.mp4"), std::nullopt, moved);
    db::DownloadsCompanion broken;
    broken.thumbnail = server.url(QStringLiteral("/broken.png")).toString();
    completedDownload(root, QStringLiteral("broken.mp4"), std::nullopt, broken);
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() >= 4; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_NE(table, nullptr);
    // The colour in the middle of the row's picture, or an invalid colour when the row is not
    // there. An invalid colour fails the test for blue, so polling simply goes on.
    const auto middleOf = [&](const QString& name) {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() == name) {
                const QImage shown = qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).pixmap(QSize(76, 46)).toImage();
                return shown.pixelColor(shown.width() / 2, shown.height() / 2);
            }
        }
        return QColor();
    };
    const auto isBlue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return isBlue(middleOf(QStringLiteral("far"))); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isBlue(middleOf(QStringLiteral("moved"))); }, 10000));
    // Waits until all three addresses have been asked for. Only then does the check that the
    // broken one shows no picture mean anything; before that it would hold for a picture still on
    // its way.
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_FALSE(isBlue(middleOf(QStringLiteral("broken"))));
    // A second pass rebuilds the rows. The counts after it show that neither the failed address
    // nor the one already fetched was requested again.
    screen->rootWatch()->noteChange();
    clock->advance(std::chrono::milliseconds(900));
    waitReconciled(*screen, 2);
    EXPECT_EQ(server.requestCount(QStringLiteral("/broken.png")), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/far.png")), 1);
}

// A card draws the picture a row fetched from the network over its upper part, and the movie icon
// where the address gives no picture.
TEST_F(LibraryScreenTest, GridCardsDrawTheirNetworkPictures)
{
    // The same arrangement as for the rows, with one address that gives a picture and one that
    // does not, but read from the drawn grid and not from the model.
    tarvo::test::TestHttpServer server;
    ASSERT_TRUE(server.start());
    QImage green(320, 180, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 20));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(green.save(&buffer, "PNG"));
    server.routeBytes(QStringLiteral("/card.png"), png, "image/png");
    db::DownloadsCompanion far;
    far.thumbnail = server.url(QStringLiteral("/card.png")).toString();
    completedDownload(root, QStringLiteral("card.mp4"), std::nullopt, far);
    db::DownloadsCompanion broken;
    broken.thumbnail = server.url(QStringLiteral("/none.png")).toString();
    completedDownload(root, QStringLiteral("nothing.mp4"), std::nullopt, broken);
    auto screen = makeScreen();
    screen->resize(1400, 800);
    screen->show();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() >= 3; }, 10000));
    // The grid is switched on after the items are there. Rows and cards show the same items, so
    // the pictures asked for by one serve the other.
    screen->setGridView(true);
    auto* grid = screen->findChild<QListView*>(QStringLiteral("library_contents_grid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    // Grabs the whole viewport and reads one pixel from it. visualRect() is given in viewport
    // coordinates, so at a device pixel ratio of one the card's position is also its position in
    // the grabbed image.
    const auto upperMiddleOf = [&](const QString& name) {
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QModelIndex card = grid->model()->index(row, 0);
            if (card.data().toString() != name)
                continue;
            const QRect shown = grid->visualRect(card);
            const QImage drawn = grid->viewport()->grab().toImage();
            // The picture fills the card above its two lines of words.
            return drawn.pixelColor(shown.center().x(), shown.top() + (shown.height() - 50) / 2);
        }
        return QColor();
    };
    // Limits for all three channels, so that a grey or white ground, whose green is high as well,
    // is not taken for the picture.
    const auto isGreen = [](const QColor& c) { return c.green() > 170 && c.red() < 60 && c.blue() < 60; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return isGreen(upperMiddleOf(QStringLiteral("card"))); }, 10000));
    // Both addresses have been asked for by now. Without this wait the next check could pass
    // merely because the second request had not been made.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_FALSE(isGreen(upperMiddleOf(QStringLiteral("nothing"))));
    EXPECT_EQ(server.requestCount(QStringLiteral("/card.png")), 1);
}

// The dialog returns the text as it was typed, including spaces and capitals; trimming and
// lower-casing happen where the tag is stored. Return must not close it, which is tested in the
// same run as the button.
TEST_F(LibraryScreenTest, TheTagDialogGivesTheTextAsTypedOnAddAndIgnoresReturn)
{
    const QString longTag(300, QLatin1Char('x'));
    struct Case {
        QString typed;
        QString button;
        std::optional<QString> answer;
    };
    // A tag of 300 characters comes back whole, so the field sets no limit below that. With the
    // cancel button the typed text is dropped and the answer is nullopt.
    const QList<Case> cases = {
        {QStringLiteral("  Mixed Case "), QStringLiteral("library_tag_add"), QStringLiteral("  Mixed Case ")},
        {longTag, QStringLiteral("library_tag_add"), longTag},
        {QStringLiteral("kept back"), QStringLiteral("library_tag_cancel"), std::nullopt},
    };
    QWidget host;
    host.show();
    for (const Case& c : cases) {
        bool stayedOpen = false;
        QString addLabel;
        // The dialog call further down blocks in an event loop of its own. The timer is started
        // first and fires inside that loop, where the dialog is already visible and can be
        // operated. Started after the call, it would never get to run.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("library_tag_dialog") && w->isVisible()) {
                    auto* field = w->findChild<QLineEdit*>(QStringLiteral("library_tag_field"));
                    QTest::keyClicks(field, c.typed);
                    QTest::keyClick(field, Qt::Key_Return);
                    // Read between the Return key and the click. A dialog that accepted on Return
                    // would be hidden here, although the button that follows would still have
                    // produced the right answer.
                    stayedOpen = w->isVisible();
                    addLabel = w->findChild<QPushButton*>(QStringLiteral("library_tag_add"))->text();
                    w->findChild<QPushButton*>(c.button)->click();
                }
        });
        EXPECT_EQ(askLibraryTagInDialog(&host), c.answer) << c.typed.left(20).toStdString();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(addLabel, l10n(QStringLiteral("library.add")));
    }
}

#include <QDropEvent>
#include <QMimeData>

// Covers two things a drag does to the tree: holding it over a closed folder opens that folder,
// and dropping moves the files. The first part calls the screen's hook, the second sends real drag
// events to the view.
TEST_F(LibraryScreenTest, DroppedMediaIdsMoveIntoTheFolderAndAHeldDragOpensIt)
{
    writeFile(QDir(root).filePath(QStringLiteral("two.mp4")));
    writeFile(QDir(root).filePath(QStringLiteral("three.mp4")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Music")).isValid(); }, 10000));

    // The folder is closed first, so that its opening can only come from the drag being held over
    // it.
    treeView(*screen)->collapse(treeItem(*screen, QStringLiteral("Media")));
    screen->dragOverNode(collectionId(QStringLiteral("Media")));
    // The hover time is 650 ms on the fake clock. At 649 the folder is still closed and one more
    // millisecond opens it.
    clock->advance(std::chrono::milliseconds(649));
    EXPECT_FALSE(treeExpanded(*screen, QStringLiteral("Media")));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(treeExpanded(*screen, QStringLiteral("Media")));

    QStringList ids;
    for (const LibraryMediaItem& item : screen->items())
        ids << item.id;
    QTreeView* tree = treeView(*screen);
    // The middle of the row for Music, in the viewport's coordinates, which is what the events
    // below are sent to.
    const QPoint at = tree->visualRect(treeItem(*screen, QStringLiteral("Music"))).center();
    QMimeData data;
    // The payload is the list of media ids separated by line feeds under the library's own format
    // name. The tree recognises a drag by that name, so it has to match what the contents view
    // puts into its drags.
    data.setData(QStringLiteral("application/x-pelkin-library-media-ids"), ids.join(QLatin1Char('\n')).toUtf8());
    // The enter event comes before the drop, as with a real drag. Its acceptance is checked
    // because Qt delivers no drop to a widget that refused the drag.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The folder under the drag is bordered in the accent.
    const QImage hovered = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    hovered.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens/folder-drop-target.png"));
    const QRect musicRow = tree->visualRect(treeItem(*screen, QStringLiteral("Music")));
    // Looks at a strip 40 wide and 2 high at the top of the row, clear of the icon and the name,
    // for something near the accent colour. The allowed distance leaves room for smoothing of the
    // line.
    EXPECT_LE(tarvo::test::nearestInk(hovered, QRect(musicRow.center().x() - 20, musicRow.top(), 40, 2),
                                      QColor::fromRgb(AppTheme::installed().roles.accent)),
              40);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(QDir(root).filePath(QStringLiteral("Music/three.mp4"))); }, 10000));
    // All files shows only the files lying directly in the root, and all three were moved away, so
    // the list runs empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().isEmpty(); }, 10000));
    for (const QString& name : {QStringLiteral("top.mp4"), QStringLiteral("two.mp4"), QStringLiteral("three.mp4")}) {
        EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Music/") + name))) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(name))) << name.toStdString();
    }
    // The song that was in Music from the start and the three dropped files.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE collection_id = ?"),
                    {collectionId(QStringLiteral("Music"))}),
              4);
}

#include "core/theme/app_theme.h"

namespace {

// Whether the button's icon is drawn in this colour somewhere.
bool libraryIconHasColour(QToolButton* button, QRgb colour)
{
    // Converted to a format with a separate alpha channel, so each pixel can be judged alone.
    // Pixels with an alpha of 200 or less are passed over because smoothed edges carry blended
    // values, and the mask removes the alpha before the colours are compared.
    const QImage image = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 200 && (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

} // namespace

// Sets the state directly and looks at the three buttons at once, so it also shows that they
// follow the state without waiting for new items to be read.
TEST_F(LibraryScreenTest, AChoiceAwayFromItsUsualValueShowsItsMenuInTheAccentColour)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QRgb accent = installedRole(&AppSemanticColors::accent);
    // The state to set and the names of the buttons that should then be drawn in the accent
    // colour. A button missing from the list must not have that colour.
    struct Case {
        LibraryMediaFilter filter;
        LibrarySort sort;
        LibrarySearchScope scope;
        QString search;
        QStringList highlighted;
    };
    const QString filter = QStringLiteral("library_media_filter");
    const QString sort = QStringLiteral("library_sort");
    const QString scope = QStringLiteral("library_search_scope");
    // The usual values are all media, newest first and the current folder. The scope button has
    // two reasons to stand out, a scope of all folders or a search text, and a search of blanks
    // alone counts as none.
    const QList<Case> cases = {
        {LibraryMediaFilter::all, LibrarySort::modifiedNewest, LibrarySearchScope::currentFolder, {}, {}},
        {LibraryMediaFilter::video, LibrarySort::modifiedNewest, LibrarySearchScope::currentFolder, {}, {filter}},
        {LibraryMediaFilter::missing, LibrarySort::sizeLargest, LibrarySearchScope::currentFolder, {}, {filter, sort}},
        {LibraryMediaFilter::all, LibrarySort::nameAscending, LibrarySearchScope::currentFolder, {}, {sort}},
        {LibraryMediaFilter::all, LibrarySort::modifiedNewest, LibrarySearchScope::allFolders, {}, {scope}},
        {LibraryMediaFilter::all, LibrarySort::modifiedNewest, LibrarySearchScope::currentFolder, QStringLiteral("beach"), {scope}},
        {LibraryMediaFilter::all, LibrarySort::modifiedNewest, LibrarySearchScope::currentFolder, QStringLiteral("   "), {}},
    };
    for (const Case& c : cases) {
        state->setFilter(c.filter);
        state->setSort(c.sort);
        state->setScope(c.scope);
        state->setSearch(c.search);
        // The three buttons are checked in each case and not only the expected ones, so a
        // highlight left over from the case before is found.
        for (const QString& name : {filter, sort, scope}) {
            auto* button = screen->findChild<QToolButton*>(name);
            EXPECT_EQ(libraryIconHasColour(button, accent), c.highlighted.contains(name))
                << name.toStdString() << " with " << c.highlighted.join(QLatin1Char(',')).toStdString();
            // The menu marks its current value alone with the 18 px check.
            for (QAction* value : button->menu()->actions()) {
                // Rendered at the size of the check mark and searched for a pixel that is not
                // transparent. An unchecked entry may have an icon as long as nothing is drawn in
                // it, so entries keep the same indent.
                const QImage mark = value->icon().pixmap(QSize(18, 18)).toImage();
                bool inked = false;
                for (int y = 0; y < mark.height() && !inked; ++y)
                    for (int x = 0; x < mark.width() && !inked; ++x)
                        inked = qAlpha(mark.pixel(x, y)) > 0;
                EXPECT_EQ(inked, value->isChecked()) << name.toStdString() << " " << value->text().toStdString();
            }
        }
    }
}

// The opening crumb is the root label at position 0, followed by A to E at 1 to 5. The second half
// turns to names that are too long for the row, where scrolling takes over from the overflow.
TEST_F(LibraryScreenTest, AFolderFiveLevelsDeepShowsTheFirstAnOverflowOfTheTopLevelsTheParentAndItself)
{
    writeFile(QDir(root).filePath(QStringLiteral("A/B/C/D/E/deep.mp4")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !collectionId(QStringLiteral("E")).isEmpty(); }, 10000));
    // The screen takes a selection only among the folders it has been told of, a moment after the
    // database on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("E")).isValid(); }, 10000));
    // The selection is made through the navigator and so takes the same way as a click in the
    // tree.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("E"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QToolButton*>(QStringLiteral("library_breadcrumb_5")); }, 10000));
    auto* crumbs = screen->findChild<QWidget*>(QStringLiteral("library_breadcrumb"));
    QStringList shown;
    for (QToolButton* entry : crumbs->findChildren<QToolButton*>())
        shown << entry->objectName().mid(QStringLiteral("library_breadcrumb_").size());
    // Button names end in their position or in "overflow". Position 0 is the root, 4 is D, the
    // parent, and 5 is E itself; the levels between are behind the overflow button.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0"), QStringLiteral("overflow"), QStringLiteral("4"), QStringLiteral("5")}));
    auto* overflow = crumbs->findChild<QToolButton*>(QStringLiteral("library_breadcrumb_overflow"));
    EXPECT_FALSE(overflow->icon().isNull());
    EXPECT_EQ(overflow->toolTip(), l10n(QStringLiteral("library.moreFolders")));
    QStringList hidden;
    for (QAction* action : overflow->menu()->actions())
        hidden << action->text();
    // Positions 1 to 3, in their order from the top down, so the menu reads like the part of the
    // path it replaces.
    EXPECT_EQ(hidden, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // Each level is a 48-high entry.
    QMenu* levels = overflow->menu();
    // The menu has not been shown, so its style and size are applied by hand. Without that its
    // entries would have no geometry to measure.
    levels->ensurePolished();
    levels->adjustSize();
    EXPECT_GE(levels->actionGeometry(levels->actions().first()).height(), 48);
    // A level from the overflow opens its folder.
    overflow->menu()->actions().at(1)->trigger();
    EXPECT_EQ(state->selection(), LibraryNodeSelection(LibraryCollectionSelection{collectionId(QStringLiteral("B"))}));

    // Names longer than the row: it scrolls to keep the selected folder in view, and Back stays.
    const QString parentName = QStringLiteral("Recordings of the summer concerts in the old harbour, with the rehearsals and the interviews");
    const QString leafName = QStringLiteral("Second evening with the full orchestra and the choir, filmed from the balcony and the stage");
    writeFile(QDir(root).filePath(parentName + QLatin1Char('/') + leafName + QStringLiteral("/x.mp4")));
    screen->rootWatch()->noteChange();
    clock->advance(std::chrono::milliseconds(900));
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, leafName).isValid(); }, 10000));
    // A narrower window together with the long names makes the crumb wider than the room it has.
    screen->resize(860, 760);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(leafName)});
    auto* area = screen->findChild<QScrollArea*>(QStringLiteral("library_breadcrumb_area"));
    ASSERT_TRUE(area);
    // The long path has three segments, so its last folder is at position 2. It counts as in view
    // when the button is the right one, is at least as wide as its text asks for and lies wholly
    // inside the scroll area. The lambda is polled because the scrolling follows a layout pass.
    const auto leafInView = [&] {
        auto* leaf = crumbs->findChild<QToolButton*>(QStringLiteral("library_breadcrumb_2"));
        if (!leaf || leaf->text() != leafName || leaf->width() < leaf->sizeHint().width())
            return false;
        const QRect shown(leaf->mapTo(area->viewport(), QPoint(0, 0)), leaf->size());
        return area->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(QTest::qWaitFor(leafInView, 10000));
    // Proves that there was something to scroll. If the crumb had fitted, the check before this
    // one would have passed without testing anything.
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    auto* back = screen->findChild<QToolButton*>(QStringLiteral("library_back"));
    EXPECT_TRUE(screen->rect().contains(QRect(back->mapTo(screen.get(), QPoint(0, 0)), back->size())));
}

// The command row's buttons stand apart in either reading direction, however the language came.
TEST_F(LibraryScreenTest, TheToolbarsButtonsStandApartAfterALiveSwitchToArabic)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // With a file chosen the inline inspector narrows the column.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    screen->selectItems({screen->items().front().id});
    // Collects each pair of visible buttons whose rectangles overlap, named so that a failure
    // reads as "a over b". The rectangles are mapped to the screen because the buttons need not
    // share a parent. An empty list means the row is clean in the layout sense.
    const auto overlaps = [&] {
        QStringList found;
        QList<QWidget*> shown;
        for (auto* name : {"library_refresh", "library_media_filter", "library_sort", "library_view_toggle",
                           "library_new_folder", "library_add_media"})
            if (auto* w = screen->findChild<QWidget*>(QString::fromLatin1(name)); w && w->isVisible())
                shown << w;
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j) {
                const QRect a(shown[i]->mapTo(screen.get(), QPoint()), shown[i]->size());
                const QRect b(shown[j]->mapTo(screen.get(), QPoint()), shown[j]->size());
                if (a.intersects(b))
                    found << shown[i]->objectName() + QStringLiteral(" over ") + shown[j]->objectName();
            }
        return found;
    };
    // Kept so that the theme found at the start can be installed again at the end; the theme
    // belongs to the application and outlives the test.
    const AppThemeData before = AppTheme::installed();
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        AppTheme::install(*qApp, theme);
        QTest::qWait(50);
        EXPECT_EQ(overlaps(), QStringList());
    }
    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The signal is sent by the test after the texts are loaded and the direction is set. Widgets
    // take their new texts when it arrives, so both have to be in place before it.
    Q_EMIT Localization::instance().languageChanged(QStringLiteral("ar"));
    QTest::qWait(50);
    // Tested before and after another theme is installed. Restyling can bring back margins and
    // sizes that the change of direction had adjusted, so the order of the two matters.
    EXPECT_EQ(overlaps(), QStringList());
    // A theme installed on top restyles every button.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QTest::qWait(50);
    EXPECT_EQ(overlaps(), QStringList());
    AppTheme::install(*qApp, before);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    Q_EMIT Localization::instance().languageChanged(QStringLiteral("en"));
}

// Follows one search field through the wide layout, the compact one with the field put away, the
// field opened by its button, closed again, and back to the wide layout.
TEST_F(LibraryScreenTest, ACompactToolbarKeepsTheSearchBehindAButtonAndClosingItEmptiesTheSearch)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }, 10000));
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("library_search"));
    auto* toggle = screen->findChild<QToolButton*>(QStringLiteral("library_search_toggle"));
    auto* scope = screen->findChild<QToolButton*>(QStringLiteral("library_search_scope"));
    auto* close = screen->findChild<QAction*>(QStringLiteral("library_close_search"));
    ASSERT_TRUE(field && toggle && scope && close);
    // Wide: the field and the scope, no button.
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(scope->isVisible());
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_FALSE(close->isVisible());

    // At this width the layout is compact. The change of size is handled on the event loop, hence
    // the wait for the button before the other two are judged.
    screen->resize(860, 760);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isVisible(); }, 5000));
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(scope->isVisible());
    EXPECT_LE(field->maximumWidth(), 220);
    // The collections pane is an overlay here, opened by an outlined Folders button with its icon.
    // Back, Up and the pager's steps show drawn arrows, not the style's.
    const QImage unknown = AppIcon::icon(QStringLiteral("no_such_drawing"), Qt::black, 20).pixmap(20, 20).toImage();
    // The picture drawn for a name that does not exist serves as a reference: a button showing it
    // would be asking for a drawing under a wrong name. The loop compares each arrow with that
    // picture and with the style's own icon, and it may equal neither.
    for (const QString& name : {QStringLiteral("library_back"), QStringLiteral("library_up"),
                                QStringLiteral("library_previous_page"), QStringLiteral("library_next_page")}) {
        auto* button = screen->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        const QImage shown = button->icon().pixmap(20, 20).toImage();
        const QImage style = screen->style()->standardIcon(name == QStringLiteral("library_back") ? QStyle::SP_ArrowBack
                                                           : name == QStringLiteral("library_up") ? QStyle::SP_ArrowUp
                                                           : name == QStringLiteral("library_next_page") ? QStyle::SP_ArrowRight
                                                                                                          : QStyle::SP_ArrowLeft)
                                 .pixmap(20, 20)
                                 .toImage();
        EXPECT_NE(shown, style) << name.toStdString();
        EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32), unknown.convertToFormat(QImage::Format_ARGB32)) << name.toStdString();
    }
    auto* folders = screen->findChild<QPushButton*>(QStringLiteral("library_collections_toggle"));
    ASSERT_NE(folders, nullptr);
    EXPECT_TRUE(folders->isVisible());
    EXPECT_EQ(folders->text(), QStringLiteral("Folders"));
    // The variant property is what the theme's rules go by to draw the outline, so the test reads
    // it instead of examining pixels.
    EXPECT_EQ(folders->property("variant").toString(), QStringLiteral("outlined"));
    EXPECT_FALSE(folders->icon().isNull());
    // New folder is a 40 wide icon there, clear of its neighbours in either reading direction.
    auto* newFolder = screen->findChild<QPushButton*>(QStringLiteral("library_new_folder"));
    ASSERT_NE(newFolder, nullptr);
    // The direction is set on the screen alone and not on the application, which is enough to
    // mirror the toolbar and leaves other widgets as they are.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        screen->setLayoutDirection(direction);
        QCoreApplication::processEvents();
        EXPECT_TRUE(newFolder->text().isEmpty());
        EXPECT_EQ(newFolder->width(), 40);
        // findChildren() also returns buttons nested deeper, whose geometry is relative to another
        // parent. Only siblings are compared, since geometry() means the same thing for them.
        for (QAbstractButton* other : newFolder->parentWidget()->findChildren<QAbstractButton*>()) {
            if (other != newFolder && other->isVisible() && other->parentWidget() == newFolder->parentWidget()) {
                EXPECT_FALSE(other->geometry().intersects(newFolder->geometry())) << other->objectName().toStdString();
            }
        }
    }
    screen->setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();

    // The check for the focus further down holds only in an active window, so the window is
    // activated and waited for first.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    // An item is chosen so that opening the search can be seen to clear the choice.
    screen->selectItems({screen->items().front().id});
    toggle->click();
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(scope->isVisible());
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_TRUE(close->isVisible());
    // Its tooltip and the name a reader hears are written out, not its text's key.
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close search"));
    EXPECT_EQ(close->text(), QStringLiteral("Close search"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(screen->selectedItemIds().isEmpty());
    QTest::keyClicks(field, QStringLiteral("beach"));
    // Each key reaches the shared state at once, without a pause or the Return key.
    EXPECT_EQ(state->search(), QStringLiteral("beach"));

    // Closing the search does more than hide the field: a text left in the state would go on
    // filtering the list with nothing on screen to explain it. The page goes back to the first one
    // as the result has changed.
    close->trigger();
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(state->search().isEmpty());
    EXPECT_EQ(state->page(), 0);

    // Wide again: the field is back without the button, whatever the toggle said.
    screen->resize(1400, 800);
    // The compact and the wide layout decide for themselves whether the field is shown. The opened
    // or closed state of the compact toolbar must not carry over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }, 5000));
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_FALSE(close->isVisible());
}

#include "core/theme/app_theme.h"
#include "support/test_paths.h"

#include <QGuiApplication>

// Pictures of the explorer with a folder open and an item inspected, in English and, after a live
// switch, in Arabic (right to left), each in the light and the dark theme.
TEST_F(LibraryScreenTest, Screenshots)
{
    // Writes pictures for a person to look at. The checks only make sure that the parts to be
    // shown are visible and that each file could be saved; the pictures are not compared with
    // anything.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(folder);
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    screen->selectItems({screen->items().front().id});
    // Three tags are added so that the inspector in the pictures has chips to show. They are
    // stored through the repository, and the chip of the last one is waited for.
    for (const QString& tag : {QStringLiteral("summer"), QStringLiteral("beach trip"), QStringLiteral("family")})
        awaitTask(repository->addMediaTag(screen->items().front().id, tag));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget*>(QStringLiteral("library_tag_family")); }, 10000));
    // Each language switched live, each theme installed, then the shot.
    const auto inEachLook = [&](const QStringList& languages, const std::function<void(QString, QString)>& shoot) {
        // For each language the texts are loaded, the direction is set and the signal is sent, in
        // that order; then each theme is installed and the callback takes its picture. The last
        // look stays in force afterwards, so the order of the languages decides in which one the
        // next steps run.
        for (const QString& language : languages) {
            Localization::instance().load(language);
            QGuiApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            Q_EMIT Localization::instance().languageChanged(language);
            for (const auto& [name, theme] : {std::pair{QStringLiteral("light"), AppTheme::lightTheme()},
                                              std::pair{QStringLiteral("dark"), AppTheme::darkTheme()}}) {
                AppTheme::install(*qApp, theme);
                shoot(language, name);
            }
        }
    };
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        // Leaves time for the layout and the repainting that follow a change of language or theme.
        // Without it the picture could show the look before.
        QTest::qWait(50);
        EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"))->isVisible());
        EXPECT_TRUE(screen->grab().save(folder + QLatin1Char('/') + language + QLatin1Char('-') + name +
                                        QStringLiteral(".png")));
    });
    // The search opened on the compact toolbar, with a filter chosen.
    screen->findChild<QToolButton*>(QStringLiteral("library_search_toggle"))->click();
    screen->findChild<QLineEdit*>(QStringLiteral("library_search"))->setText(QStringLiteral("b"));
    state->setFilter(LibraryMediaFilter::image);
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        QTest::qWait(50);
        EXPECT_TRUE(screen->grab(QRect(0, 0, screen->width(), 240)).save(folder + QStringLiteral("/search-open-") + language +
                                                                          QLatin1Char('-') + name + QStringLiteral(".png")));
    });
    // The filter's menu, its current value checked.
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        QMenu* menu = screen->findChild<QToolButton*>(QStringLiteral("library_media_filter"))->menu();
        // popup() returns at once, unlike exec(), so the menu can be grabbed by the lines that
        // follow and is hidden by hand.
        menu->popup(screen->mapToGlobal(QPoint(400, 200)));
        QTest::qWait(50);
        EXPECT_TRUE(menu->grab().save(folder + QStringLiteral("/filter-menu-") + language + QLatin1Char('-') + name +
                                      QStringLiteral(".png")));
        menu->hide();
    });
    screen->findChild<QAction*>(QStringLiteral("library_close_search"))->trigger();
    state->setFilter(LibraryMediaFilter::all);
    // The compact inspector over a narrow window, after a live switch to Arabic and back.
    screen->resize(1000, 760);
    inEachLook({QStringLiteral("ar"), QStringLiteral("en")}, [&](QString language, QString name) {
        screen->revealItemDetails(screen->items().front().id);
        // The panel slides in over kSlideMs. Waiting a little longer than that puts it in its
        // final place in the picture.
        QTest::qWait(LibraryCompactInspector::kSlideMs + 100);
        EXPECT_TRUE(screen->compactInspector()->isOpen());
        EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/compact-inspector-") + language + QLatin1Char('-') +
                                        name + QStringLiteral(".png")));
        screen->compactInspector()->close();
    });
    // The grid's cards of a folder holding a folder and a picture, and the compact table's rows.
    screen->resize(1400, 800);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Photos 2024"))});
    // The folder holds one file and one folder. items() counts the files alone, while the rows
    // include the folder, hence 1 and 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1 && rowNames(*screen).size() == 2; }, 10000));
    screen->setGridView(true);
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        QTest::qWait(50);
        EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/grid-") + language + QLatin1Char('-') + name +
                                        QStringLiteral(".png")));
    });
    screen->setGridView(false);
    screen->resize(720, 760);
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        QTest::qWait(50);
        EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/compact-rows-") + language + QLatin1Char('-') + name +
                                        QStringLiteral(".png")));
    });
    // The folders pane raised over the compact layout, on its own surface.
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        // The same button opens the pane and closes it again at the end of the callback, so each
        // look begins with the pane closed.
        screen->findChild<QPushButton*>(QStringLiteral("library_collections_toggle"))->click();
        QTest::qWait(50);
        EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("library_compact_collections_pane"))->isVisible());
        EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/compact-pane-") + language + QLatin1Char('-') + name +
                                        QStringLiteral(".png")));
        screen->findChild<QPushButton*>(QStringLiteral("library_collections_toggle"))->click();
    });
    // The name dialog over the screen, in each look.
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        // The timer is armed before the dialog is opened and fires inside its event loop, where it
        // takes the picture and presses Cancel. If the dialog were not found, nothing would close
        // it and the call below would not return.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("library_name_dialog") && w->isVisible()) {
                    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/name-dialog-") + language +
                                               QLatin1Char('-') + name + QStringLiteral(".png")));
                    w->findChild<QPushButton*>(QStringLiteral("library_name_cancel"))->click();
                }
        });
        // Cancel gives nullopt, which also confirms that the dialog was ended by the timer's
        // click.
        EXPECT_EQ(askLibraryNameInDialog(screen.get(), l10n(QStringLiteral("library.newFolder")),
                                         l10n(QStringLiteral("library.create")), QStringLiteral("Summer")),
                  std::nullopt);
    });
    // The playlist's name dialog of a folder, in each look.
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("library_playlist_dialog") && w->isVisible()) {
                    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/playlist-dialog-") + language +
                                               QLatin1Char('-') + name + QStringLiteral(".png")));
                    w->findChild<QPushButton*>(QStringLiteral("library_playlist_cancel"))->click();
                }
        });
        // The numbers 12 and 3 are only there to fill the two lines on playable and skipped files
        // in the picture.
        EXPECT_EQ(askLibraryPlaylistNameInDialog(screen.get(), QStringLiteral("Summer"), 12, 3), std::nullopt);
    });
    inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("library_tag_dialog") && w->isVisible()) {
                    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/tag-dialog-") + language + QLatin1Char('-') +
                                               name + QStringLiteral(".png")));
                    w->findChild<QPushButton*>(QStringLiteral("library_tag_cancel"))->click();
                }
        });
        EXPECT_EQ(askLibraryTagInDialog(screen.get()), std::nullopt);
    });
    // The folder's deletion question and the choice of where it goes, in each look.
    for (const auto& [dialogName, file] : {std::pair{QStringLiteral("library_delete_folder_dialog"), QStringLiteral("delete-dialog-")},
                                           std::pair{QStringLiteral("library_move_folder_dialog"), QStringLiteral("move-dialog-")}}) {
        // The two dialogs share one callback and differ in the object name looked for and in the
        // question asked. Both are ended with reject(), so no answer is needed and their results
        // are not looked at.
        inEachLook({QStringLiteral("en"), QStringLiteral("ar")}, [&](QString language, QString name) {
            QTimer::singleShot(0, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == dialogName && w->isVisible()) {
                        // The timer fires as soon as the dialog's loop runs; the short wait lets
                        // it be laid out and painted before it is grabbed.
                        QTest::qWait(30);
                        EXPECT_TRUE(w->grab().save(folder + QLatin1Char('/') + file + language + QLatin1Char('-') + name +
                                                   QStringLiteral(".png")));
                        static_cast<QDialog*>(w)->reject();
                    }
            });
            if (dialogName == QStringLiteral("library_delete_folder_dialog"))
                askLibraryDeleteModeInDialog(screen.get(), l10n(QStringLiteral("library.deleteFolderTitle"), {{QStringLiteral("name"), QStringLiteral("Summer")}}),
                                             l10n(QStringLiteral("library.deleteFolderBody"), {{QStringLiteral("count"), QStringLiteral("2")},
                                                                                              {QStringLiteral("size"), QStringLiteral("1.50 MB")}}));
            else
                askLibraryMoveTargetInDialog(screen.get(), l10n(QStringLiteral("library.moveFolderTitle"), {{QStringLiteral("name"), QStringLiteral("Summer")}}),
                                             {{QString(), l10n(QStringLiteral("library.libraryRoot"))},
                                              {QStringLiteral("col_a"), QStringLiteral("Media")},
                                              {QStringLiteral("col_b"), QStringLiteral("Music")}});
        });
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

namespace {

// Joins the texts of all labels on the notice shown at the moment with spaces, or gives an empty
// string when there is none. Tests that look for a whole message rely on the notice having a
// single label, the others use the beginning or a part of it.
QString libraryScreenSnackText(QWidget* screen)
{
    QWidget* card = AppSnackBar::currentCard(screen);
    QStringList texts;
    if (card)
        for (QLabel* label : card->findChildren<QLabel*>())
            texts << label->text();
    return texts.join(QLatin1Char(' '));
}

} // namespace

// Both commands filter what they are given: a playlist takes only what can be played, and
// relinking takes only a media file that lies inside the root.
TEST_F(LibraryScreenTest, RelinkStaysInsideTheRootAndPlaylistsTakeOnlyPlayableFiles)
{
    writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/Summer/tune.mp3")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 3; }, 10000));
    QStringList all;
    QString tune;
    QString image;
    // Sorts the three items of Summer into the MP3 and the pictures. Of the two pictures the later
    // one is kept, since any picture serves for relinking.
    for (const LibraryMediaItem& item : screen->items()) {
        all << item.id;
        if (item.filename == QLatin1String("tune.mp3"))
            tune = item.id;
        else
            image = item.id;
    }

    // Two images and an MP3: the dialog gets the MP3 alone and the message counts two skipped.
    awaitTask(screen->addItemsToPlaylist(all));
    ASSERT_EQ(playlistRequests.size(), 1);
    EXPECT_EQ(playlistRequests.front(), QStringList{tune});
    EXPECT_TRUE(libraryScreenSnackText(screen.get()).contains(QStringLiteral("2 items skipped")))
        << libraryScreenSnackText(screen.get()).toStdString();
    // Nothing playable: no dialog.
    QStringList images = all;
    images.removeAll(tune);
    awaitTask(screen->addItemsToPlaylist(images));
    // The number of requests has not grown, so the dialog was not opened for an empty list.
    EXPECT_EQ(playlistRequests.size(), 1);
    EXPECT_TRUE(libraryScreenSnackText(screen.get()).startsWith(l10n(QStringLiteral("library.selectPlayableMedia"))));

    // Outside the root, a folder, and a file of another kind inside it are all refused.
    const QString outside = env.path(QStringLiteral("elsewhere.png"));
    writeFile(outside);
    writeFile(QDir(root).filePath(QStringLiteral("notes.txt")));
    const QString refused = l10n(QStringLiteral("library.relinkInsideLibrary"));
    // Three reasons for a refusal: the picture lies outside the root, Media is a folder and not a
    // file, and notes.txt is inside the root but is no media file. All three end in the same
    // message.
    for (const QString& pick : {outside, QDir(root).filePath(QStringLiteral("Media")), QDir(root).filePath(QStringLiteral("notes.txt"))}) {
        relinkPick = pick;
        EXPECT_FALSE(awaitTask(screen->relinkItem(image))) << pick.toStdString();
        EXPECT_TRUE(libraryScreenSnackText(screen.get()).startsWith(refused)) << pick.toStdString();
    }
    // The refusals left the stored file name alone. The check on the return value does not cover
    // this, as a record could be changed before the refusal.
    EXPECT_NE(textValue(QStringLiteral("SELECT filename FROM physical_assets WHERE media_item_id = ?"), {image}),
              QStringLiteral("elsewhere.png"));
    // A media file inside: the asset points at it.
    const QString inside = QDir(root).filePath(QStringLiteral("Music/found.png"));
    // Written after the last reconciliation, so the library has no record of this file yet and
    // relinking has to work from the file itself.
    writeFile(inside, QByteArrayLiteral("found it"));
    relinkPick = inside;
    EXPECT_TRUE(awaitTask(screen->relinkItem(image)));
    EXPECT_EQ(textValue(QStringLiteral("SELECT filename FROM physical_assets WHERE media_item_id = ?"), {image}),
              QStringLiteral("found.png"));
}

// Below the width where the inspector fits beside the contents, a plain click opens it over the
// screen (a click on its barrier keeps it, its close button gives the focus back) and a Ctrl click
// does not; the details entry chooses by the same width; the toolbar adds the selection to a playlist.
TEST_F(LibraryScreenTest, TheCompactInspectorAndTheToolbarsPlaylistCommand)
{
    // An MP3 beside the two pictures gives the playlist command at the end something to keep and
    // something to leave out.
    writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/Summer/tune.mp3")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 3; }, 10000));
    screen->resize(1000, 800);
    QTest::qWait(50);
    // At 1000 wide the inspector has no place beside the contents. This is the condition for
    // everything up to the second resize.
    ASSERT_FALSE(screen->currentLayout().inspectorFits);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    // Focus is given to the table first, because closing the inspector is expected to hand it back
    // to where it was.
    table->setFocus();
    const QPoint firstRow = table->visualRect(table->model()->index(0, 0)).center();
    // The Ctrl click comes first, while nothing is open. After the plain click it could not be
    // told whether it had opened the panel.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, firstRow);
    EXPECT_FALSE(screen->compactInspector()->isOpen());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, firstRow);
    ASSERT_TRUE(screen->compactInspector()->isOpen());
    QWidget* panel = screen->findChild<QWidget*>(QStringLiteral("library_compact_inspector"));
    ASSERT_NE(panel, nullptr);
    QTest::qWait(LibraryCompactInspector::kSlideMs + 100);
    // The panel is 360 wide in a window with room for it and touches the right edge; right() is
    // the last pixel inside, hence the width minus one. The wait before this covers the slide.
    EXPECT_EQ(panel->width(), 360);
    EXPECT_EQ(panel->geometry().right(), screen->width() - 1);
    EXPECT_EQ(screen->inspectedItemId(), screen->items().front().id);
    // In a narrow window the panel is smaller than 360 and leaves part of the screen uncovered:
    // 300 in a width of 320, and 334 in a width of 380.
    EXPECT_EQ(LibraryCompactInspector::panelWidth(320), 300);
    EXPECT_EQ(LibraryCompactInspector::panelWidth(380), 334);
    // The point is near the upper left corner, far from the panel on the right, so the click falls
    // on the barrier. It must neither close the panel nor reach the rows underneath.
    QTest::mouseClick(screen->compactInspector(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(screen->compactInspector()->isOpen());
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("library_inspector_close")), Qt::LeftButton);
    EXPECT_FALSE(screen->compactInspector()->isOpen());
    EXPECT_TRUE(table->hasFocus());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"))->isVisible());

    // Details: over the screen here, beside the contents on a wide one.
    screen->revealItemDetails(screen->items().back().id);
    EXPECT_TRUE(screen->compactInspector()->isOpen());
    screen->compactInspector()->close();
    screen->resize(1400, 800);
    QTest::qWait(50);
    // The same call as in the narrow window. Only the width has changed, so the choice between the
    // two inspectors is made when the call comes.
    screen->revealItemDetails(screen->items().back().id);
    EXPECT_FALSE(screen->compactInspector()->isOpen());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"))->isVisible());

    // The toolbar's command takes the selected items of the page.
    auto* add = screen->findChild<QToolButton*>(QStringLiteral("library_add_selection_to_playlist"));
    screen->selectItems({});
    EXPECT_FALSE(add->isVisible());
    QStringList all;
    for (const LibraryMediaItem& item : screen->items())
        all << item.id;
    screen->selectItems(all);
    ASSERT_TRUE(add->isVisible());
    add->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playlistRequests.size() == 1; }, 5000));
    // Three items were selected and the request carries one: the pictures were left out before the
    // playlist was asked for.
    EXPECT_EQ(playlistRequests.front().size(), 1);
}

// A folder row counts the files directly in its folder, not those of its sub-folders too.
TEST_F(LibraryScreenTest, AFolderRowCountsItsOwnFilesOnly)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // Media has no files of its own and one sub-folder, so the only row is Photos 2024.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Media"))});
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_NE(table, nullptr);
    // Collects the texts of all columns of the row, so the test does not depend on which column
    // holds the count. An empty list means the row is not there yet.
    auto cellsOf = [&](const QString& name) {
        QStringList cells;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data().toString() == name)
                for (int column = 0; column < table->model()->columnCount(); ++column)
                    cells << table->model()->index(row, column).data().toString();
        return cells;
    };
    // Photos 2024 holds beach.jpg directly, and Summer below it holds two more. The row must say 1
    // item, while the tree beside it would say 3. Both expected texts come from the same plural
    // rules that the screen uses.
    const QString direct = l10nPlural(QStringLiteral("library.itemCount"), 1, {{QStringLiteral("count"), QStringLiteral("1")}});
    const QString subtree = l10nPlural(QStringLiteral("library.itemCount"), 3, {{QStringLiteral("count"), QStringLiteral("3")}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return cellsOf(QStringLiteral("Photos 2024")).contains(direct); }, 10000))
        << cellsOf(QStringLiteral("Photos 2024")).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(cellsOf(QStringLiteral("Photos 2024")).contains(subtree));
}

// A file manager that cannot show the file says why, in the screen's own words.
TEST_F(LibraryScreenTest, AFailedShowInFolderSaysWhy)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen->items().size() == 1 && screen->items().front().filename == QStringLiteral("song.mp3");
    }, 10000));
    // Set after the screen was built; the launcher reads it when it is called. The error text ends
    // in a line feed, which the message shown to the user no longer has.
    revealResult = ProcessResult{0, 1, QString(), QStringLiteral("no file manager\n")};
    screen->revealItem(screen->items().front().id);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return libraryScreenSnackText(screen.get()) ==
               QStringLiteral("Could not show the file location: Process exited with code 1: no file manager");
    }, 5000)) << libraryScreenSnackText(screen.get()).toStdString();
    // The failure was reported by the launcher and not found out beforehand, so the item is in the
    // list of reveals once.
    EXPECT_EQ(revealed.size(), 1);
}

// A stored name that climbs out of its folder is neither opened nor shown, with a log line and no
// message; copying the path still copies the joined text. A sound one opens.
TEST_F(LibraryScreenTest, AStoredNameThatClimbsOutOfItsFolderIsRefusedWithTheLogLine)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString music = collectionId(QStringLiteral("Music"));
    // The folder's own item is waited for by its file name. The node shown before also has a
    // single file, so a count of 1 would be met too early.
    screen->navigator().selectNode(LibraryCollectionSelection{music});
    // The page before it may hold one item too: wait for the collection's own.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen->items().size() == 1 && screen->items().front().filename == QStringLiteral("song.mp3");
    }, 10000));
    const QString id = screen->items().front().id;
    screen->openItem(id);
    // A sound name opens first. This makes the count of 1 further down meaningful: it stays at one
    // and not at none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    EXPECT_EQ(opened.front(), QDir(root).filePath(QStringLiteral("Music/song.mp3")));

    // Written straight to the database, as no command would store such a name. Joined to the
    // folder Music it climbs out of Music and then out of the root.
    execute(QStringLiteral("UPDATE physical_assets SET filename = '../../outside.mp3' WHERE media_item_id = ?"), {id});
    // The file is really put at the place the name leads to. The refusal is then due to the path
    // and cannot be mistaken for a missing file.
    writeFile(QDir(root).filePath(QStringLiteral("../outside.mp3")));
    // The page is read again on the next visit.
    screen->navigator().selectNode(LibrarySystemSelection{LibrarySystemNode::recent});
    // Going to another node and back makes the screen read the page again. The wait that follows
    // is for the altered name, since the item's id is the same as before.
    screen->navigator().selectNode(LibraryCollectionSelection{music});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen->items().size() == 1 && screen->items().front().filename == QStringLiteral("../../outside.mp3");
    }, 10000));
    screen->openItem(id);
    screen->revealItem(id);
    // Opening and revealing run on the event loop. The wait gives a wrongly started one the time
    // to show up before the counts are checked.
    QTest::qWait(100);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_EQ(AppSnackBar::currentCard(screen.get()), nullptr);
    const QString log = appLogger().getRecentLogs(50);
    EXPECT_TRUE(log.contains(QStringLiteral("Refused to open library item outside its save directory: ") + id)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Refused to reveal library item outside its save directory: ") + id));
    // Copying hands out text and touches no file, so the path is given as stored, with its
    // climbing parts.
    screen->copyItemPath(id);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), screen->items().front().fullPath());
}

// A file deleted after the list was drawn is looked for again when it is opened: the user is told
// it is not where it was saved, nothing is started, and its row is marked missing at once.
TEST_F(LibraryScreenTest, OpeningAFileGoneSinceTheListWasDrawnSaysSoAndMarksItsRow)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString music = collectionId(QStringLiteral("Music"));
    screen->navigator().selectNode(LibraryCollectionSelection{music});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen->items().size() == 1 && screen->items().front().filename == QStringLiteral("song.mp3");
    }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    // Reads the missing flag from the row of the song. A row that cannot be found also gives
    // false, so the check before the removal holds only together with the wait for the item above.
    const auto songMissing = [&] {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() == QStringLiteral("song"))
                return index.data(library_screen::kMissingRole).toBool();
        }
        return false;
    };
    ASSERT_FALSE(songMissing());
    // The file goes without a word to the root watch, so no reconciliation can mark the row. What
    // changes it is the look at the disk when the item is opened.
    ASSERT_TRUE(QFile::remove(QDir(root).filePath(QStringLiteral("Music/song.mp3"))));
    screen->openItem(screen->items().front().id);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return libraryScreenSnackText(screen.get()).startsWith(l10n(QStringLiteral("library.fileMissingAtSavedLocation")));
    }, 5000)) << libraryScreenSnackText(screen.get()).toStdString();
    // Nothing was launched. An external program would have reported the missing file in its own
    // way or not at all.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(songMissing());
}

TEST_F(LibraryScreenTest, FourHundredFiftyMadeClipsThreeFoldersDeep)
{
    // The test needs ffprobe on the search path and fails without it; it is not skipped.
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    ASSERT_FALSE(ffprobe.isEmpty());
    // Set before the screen is made, because makeServices() copies the pointer. The first function
    // tells where ffprobe is, the second runs it with a time limit, so the details come from a
    // real probe of a real clip.
    metadata = std::make_shared<LibraryMediaMetadataService>(
        datasource, [ffprobe]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ffprobe); },
        [](QString exe, QStringList args, std::chrono::milliseconds limit) -> QCoro::Task<ProcessResult> {
            QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(exe, args, limit);
            co_return co_await run;
        });
    // 200 clips three folders deep, 150 two deep and 100 one deep.
    const QString clip = tarvo::test::TestMedia::mp4(1);
    const struct {
        const char* folder;
        int count;
    } places[] = {{"Media/Photos 2024/Summer", 200}, {"Media/Photos 2024", 150}, {"Music", 100}};
    // Copies one made clip many times. The numbers are padded to three digits, so the names run
    // from clip-000 on and "clip-042" occurs once in each folder, since each holds more than 42.
    for (const auto& place : places) {
        QDir().mkpath(QDir(root).filePath(QLatin1String(place.folder)));
        for (int i = 0; i < place.count; ++i)
            ASSERT_TRUE(QFile::copy(clip, QDir(root).filePath(QStringLiteral("%1/clip-%2.mp4")
                                                                  .arg(QLatin1String(place.folder))
                                                                  .arg(i, 3, 10, QLatin1Char('0')))));
    }
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // The 450 copies and the five files of the starting tree.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE availability = 'available'")), 455);
    // Counts in the tree include sub-folders: 200 in Summer, 150 in Photos 2024 and the three
    // files that were there before make 353 for Media. Photos 2024 has the same number because
    // Media holds nothing directly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeCount(*screen, QStringLiteral("Media")) == QStringLiteral("353"); }, 10000));
    EXPECT_EQ(treeCount(*screen, QStringLiteral("Photos 2024")), QStringLiteral("353"));
    EXPECT_EQ(treeCount(*screen, QStringLiteral("Summer")), QStringLiteral("202"));
    EXPECT_EQ(treeCount(*screen, QStringLiteral("Music")), QStringLiteral("101"));

    // The deepest folder: a full page of 200, then the two left on the next; a page past the end
    // comes back to the last one.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    // The 200 clips and the two pictures of Summer make 202 items, shown in pages of 200.
    // itemCount() is the whole and items() the current page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->itemCount() == 202 && screen->items().size() == 200; }, 10000));
    state->setPage(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    // Page 7 does not exist with 202 items. The state is corrected to page 1 once the count is
    // known, so the user is not left on an empty page.
    state->setPage(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->page() == 1; }, 10000));

    // A search of all folders finds the same name in each of the three.
    state->setPage(0);
    state->setScope(LibrarySearchScope::allFolders);
    state->setSearch(QStringLiteral("clip-042"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->itemCount() == 3; }, 10000));

    // The inspector shows what ffprobe reads from the clip.
    const QString first = screen->items().front().id;
    screen->selectItems({first});
    // The probe runs as a separate process after the item is chosen, so the detail is polled for
    // with a longer limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspectorDetail(*screen, QStringLiteral("resolution")) == QStringLiteral("320 x 240"); },
                                20000))
        << inspectorDetail(*screen, QStringLiteral("resolution")).toStdString();
    EXPECT_TRUE(inspectorDetail(*screen, QStringLiteral("codec")).contains(QStringLiteral("h264")))
        << inspectorDetail(*screen, QStringLiteral("codec")).toStdString();
}

// The folder pane ends with the tree's depth limit, in the language shown, under its levels.
TEST_F(LibraryScreenTest, TheFolderPaneEndsWithTheDepthLimitUnderItsLevels)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    auto* hint = screen->findChild<QLabel*>(QStringLiteral("library_tree_depth_hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Folders can be at most eight levels deep."));
    // The lower edge of the tree and the upper edge of the hint are both mapped to the screen, as
    // the two widgets may have different parents.
    EXPECT_GE(hint->mapTo(screen.get(), QPoint(0, 0)).y(),
              treeView(*screen)->mapTo(screen.get(), QPoint(0, treeView(*screen)->height())).y());
    // A level is 14 further in than its parent.
    QTreeView* tree = treeView(*screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Photos 2024")).isValid(); }, 10000));
    // A row has a rectangle only when the folders above it are open, so all are opened before the
    // indents are compared.
    tree->expandAll();
    const QRect media = tree->visualRect(treeItem(*screen, QStringLiteral("Media")));
    const QRect photos = tree->visualRect(treeItem(*screen, QStringLiteral("Photos 2024")));
    EXPECT_EQ(photos.left() - media.left(), 14);
}

// A folder's menu in the tree has the contents' 48-high entries, with 16-high dividers between its groups.
TEST_F(LibraryScreenTest, TheTreeMenuHasTallEntriesAndDividers)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    QTreeView* tree = treeView(*screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Music")).isValid(); }, 10000));
    const QRect row = tree->visualRect(treeItem(*screen, QStringLiteral("Music")));
    QList<int> entryHeights;
    QList<int> dividerHeights;
    // The menu blocks in its own event loop while it is open. The timer runs inside that loop,
    // measures the entries and closes the menu, after which the signal below returns and the lists
    // are filled.
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Sorts the heights of entries and dividers into two lists. The number of dividers is
        // checked as well as their height, since two dividers mean three groups.
        for (QAction* action : menu->actions())
            (action->isSeparator() ? dividerHeights : entryHeights) << menu->actionGeometry(action).height();
        menu->close();
    });
    // Sent as a signal, as if the view had received a right click at this point. The results are
    // read directly afterwards, which works because the menu is closed before the call returns.
    Q_EMIT tree->customContextMenuRequested(row.center());
    ASSERT_FALSE(entryHeights.isEmpty());
    for (int height : entryHeights)
        EXPECT_GE(height, 48);
    EXPECT_EQ(dividerHeights, (QList<int>{16, 16}));
}

TEST(LibraryCompactCount, ThousandsShortenToOneDecimalThenToWholeThousands)
{
    // Below a thousand the number stands as it is, also a negative one. Up to 10000 there is one
    // decimal, dropped when it is zero: 1049 gives 1K and 1050 gives 1.1K. From there on whole
    // thousands are rounded: 10499 gives 10K and 10500 gives 11K. There is no unit above K, so
    // 2500000 reads 2500K.
    const QList<std::pair<qint64, QString>> cases{
        {0, QStringLiteral("0")},        {-5, QStringLiteral("-5")},         {999, QStringLiteral("999")},
        {1000, QStringLiteral("1K")},    {1049, QStringLiteral("1K")},       {1050, QStringLiteral("1.1K")},
        {1234, QStringLiteral("1.2K")},  {9949, QStringLiteral("9.9K")},     {9999, QStringLiteral("10K")},
        {10000, QStringLiteral("10K")},  {10499, QStringLiteral("10K")},     {10500, QStringLiteral("11K")},
        {999499, QStringLiteral("999K")}, {2500000, QStringLiteral("2500K")}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(libraryCompactCount(count), text) << count;
}

// The pane's own search field and new-folder button; a search lists the folders it finds and every
// folder above them, opened only while it lasts; the root stays, with a line where nothing is found.
TEST_F(LibraryScreenTest, TheFolderSearchListsMatchesOpenOnlyWhileItLastsAndSaysWhenNoneIsFound)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Summer")).isValid(); }, 10000));
    QTreeView* tree = treeView(*screen);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("library_folder_search"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search folders"));
    EXPECT_EQ(field->height(), 40);
    // The clear action belongs to the field and is shown only while there is something to clear.
    auto* clear = field->findChild<QAction*>(QStringLiteral("library_folder_search_clear"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear folder search"));
    auto* newFolder = screen->findChild<QPushButton*>(QStringLiteral("library_tree_new_folder"));
    ASSERT_NE(newFolder, nullptr);
    EXPECT_EQ(newFolder->toolTip(), QStringLiteral("New folder"));
    EXPECT_EQ(newFolder->property("variant").toString(), QStringLiteral("outlined"));
    EXPECT_EQ(newFolder->size(), QSize(40, 40));
    EXPECT_EQ(tree->visualRect(treeItem(*screen, QStringLiteral("Music"))).height(), 38);

    const QModelIndex rootRow = tree->model()->index(0, 0);
    // Media is closed before the search. This is the state that has to come back when the search
    // ends.
    EXPECT_FALSE(treeExpanded(*screen, QStringLiteral("Media")));
    field->setText(QStringLiteral("pho"));
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(treeExpanded(*screen, QStringLiteral("Media")));
    EXPECT_FALSE(treeItem(*screen, QStringLiteral("Summer")).isValid()) << "Summer neither matches nor leads to a match";
    // Clearing by the action empties the field and the shared state together. If only the field
    // were emptied, the tree would stay filtered.
    clear->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(state->folderSearch().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(treeItem(*screen, QStringLiteral("Summer")).isValid());
    EXPECT_FALSE(treeExpanded(*screen, QStringLiteral("Media"))) << "the search opened Media for its own time only";

    // The root's toggle closes it; a search opens it again and says when it finds nothing.
    auto* view = static_cast<QAbstractItemView*>(tree);
    const QRect rootRect = view->visualRect(rootRow);
    // The toggle is drawn about 24 px from the left of the row, in front of the name. A click
    // there opens or closes a folder, while one further to the right selects it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rootRect.left() + 24, rootRect.center().y()));
    EXPECT_FALSE(tree->isExpanded(rootRow));
    EXPECT_EQ(state->selection(), LibraryNodeSelection(LibrarySystemSelection{LibrarySystemNode::allFiles}))
        << "the toggle chooses nothing";
    field->setText(QStringLiteral("zzz"));
    // The first row is looked up again and not taken from the index above, since the search
    // changes the rows of the model.
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
    const QModelIndex none = treeItem(*screen, QStringLiteral("No folders found"));
    ASSERT_TRUE(none.isValid());
    screen->findChild<QWidget*>(QStringLiteral("library_collections_pane"))
        ->grab()
        .save(tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens/folder-pane-none-found.png"));
    // The line about finding nothing is a row of the tree under the root, so the root has to be
    // open for it to be seen even though the user had closed it.
    EXPECT_EQ(none.parent(), tree->model()->index(0, 0));
    field->clear();
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(0, 0))) << "the root is closed again as the user left it";
    EXPECT_FALSE(treeItem(*screen, QStringLiteral("No folders found")).isValid());

    // The answer is put in place before the click, as the button asks for a name at once. The new
    // folder then goes into the root, because all files is selected.
    namesTyped = {QStringLiteral("Fresh")};
    newFolder->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return collectionId(QStringLiteral("Fresh")).size() > 0; }, 10000));
}

TEST_F(LibraryScreenTest, ALibraryWithoutFoldersSaysSoUnderTheRootWithoutAToggle)
{
    // Both folders are removed before the screen is made, so the first reconciliation finds
    // top.mp4 alone and no folder is ever recorded.
    ASSERT_TRUE(QDir(QDir(root).filePath(QStringLiteral("Media"))).removeRecursively());
    ASSERT_TRUE(QDir(QDir(root).filePath(QStringLiteral("Music"))).removeRecursively());
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("No folders yet")).isValid(); }, 10000));
    QTreeView* tree = treeView(*screen);
    const QModelIndex rootRow = tree->model()->index(0, 0);
    EXPECT_EQ(treeItem(*screen, QStringLiteral("No folders yet")).parent(), rootRow);
    EXPECT_TRUE(tree->isExpanded(rootRow));
    // Where the toggle would be, a press chooses the root and closes nothing.
    const QRect rootRect = tree->visualRect(rootRow);
    // The same spot at which the toggle is pressed in a library with folders. Here no toggle is
    // drawn, and the press is an ordinary click on the row.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rootRect.left() + 24, rootRect.center().y()));
    EXPECT_TRUE(tree->isExpanded(rootRow));
}

// A folder row has its menu on a right click and behind its "more" button; the root row has none.
TEST_F(LibraryScreenTest, TheRootRowHasNoMenuAndAFolderRowsMoreButtonOpensTheFolderMenu)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Music")).isValid(); }, 10000));
    QTreeView* tree = treeView(*screen);
    bool menuOpened = false;
    // Closes a menu if one appears and notes that it did. Without the close a menu that should not
    // be there would block the test instead of failing it.
    QTimer::singleShot(0, screen.get(), [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuOpened = true;
            menu->close();
        }
    });
    Q_EMIT tree->customContextMenuRequested(tree->visualRect(tree->model()->index(0, 0)).center());
    // With no menu there is no inner event loop to run the timer, so the events are processed
    // here. Otherwise the timer would fire later, at the next menu, and close that one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(menuOpened) << "the root row has no menu";
    EXPECT_EQ(screen->findChild<QToolButton*>(QStringLiteral("library_collection_more___library_root__")), nullptr);

    // Each folder row has its own button, named after the folder's id, so one row's menu can be
    // opened without knowing where the row stands.
    auto* more = screen->findChild<QToolButton*>(QStringLiteral("library_collection_more_") + collectionId(QStringLiteral("Music")));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->toolTip(), QStringLiteral("Folder actions"));
    EXPECT_EQ(more->accessibleName(), QStringLiteral("Folder actions"));
    QStringList entries;
    QList<bool> enabled;
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            enabled << action->isEnabled();
        }
        menu->close();
    });
    more->click();
    // Separators are written as a dash, so the comparison covers the grouping as well as the
    // entries and their order.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Open"), QStringLiteral("New folder"), QStringLiteral("Add files"),
                                    QStringLiteral("Open folder"), QStringLiteral("-"), QStringLiteral("Rename"),
                                    QStringLiteral("Move"), QStringLiteral("Move up"), QStringLiteral("Move down"),
                                    QStringLiteral("-"), QStringLiteral("Delete")}));
    // Separators were added to both lists, so the positions agree: 7 is Move up and 8 is Move
    // down. They depend on where the folder stands among its siblings.
    ASSERT_EQ(enabled.size(), 11);
    EXPECT_TRUE(enabled.at(7)) << "Music follows Media";
    EXPECT_FALSE(enabled.at(8)) << "Music is the last folder";
}

// A folder open only on the way to the chosen one stays open when its toggle is pressed: the press
// keeps it open by the user's own choice, and once another node is chosen it stays so.
TEST_F(LibraryScreenTest, TheToggleOfAFolderOnTheWayToTheChosenOneKeepsItOpenForLater)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Summer")).isValid(); }, 10000));
    QTreeView* tree = treeView(*screen);
    // Choosing Summer opens Media and Photos 2024, since the chosen folder has to be in sight.
    // Neither was opened by the user.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    QCoreApplication::processEvents();
    ASSERT_TRUE(treeExpanded(*screen, QStringLiteral("Media")));
    // Presses at the place of the toggle, 24 px into the row. The row is looked up by name on each
    // press because opening and closing folders shifts the rows.
    const auto pressToggle = [&](const QString& name) {
        const QRect row = tree->visualRect(treeItem(*screen, name));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 24, row.center().y()));
        QCoreApplication::processEvents();
    };
    pressToggle(QStringLiteral("Media"));
    EXPECT_TRUE(treeExpanded(*screen, QStringLiteral("Media"))) << "the way to Summer stays open";
    // With all files chosen there is no longer a way that has to stay open. Media remains open
    // because of the press, while Photos 2024, which was never pressed, closes.
    screen->navigator().selectNode(LibrarySystemSelection{LibrarySystemNode::allFiles});
    QCoreApplication::processEvents();
    EXPECT_TRUE(treeExpanded(*screen, QStringLiteral("Media"))) << "opened by the press";
    EXPECT_FALSE(treeExpanded(*screen, QStringLiteral("Photos 2024"))) << "open only on the way to Summer";
    // Now that Media is open by the user's choice and on nobody's way, a second press closes it
    // like any other folder.
    pressToggle(QStringLiteral("Media"));
    EXPECT_FALSE(treeExpanded(*screen, QStringLiteral("Media")));
}

// A folder picked with the pointer is brought to the middle of the tree.
TEST_F(LibraryScreenTest, AFolderPickedWithThePointerComesToTheMiddleOfTheTree)
{
    // Thirty folders and a window only 500 high make the tree longer than its view. Without
    // something to scroll, a row could not be brought to the middle.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(awaitTask(repository->createCollection(root, QStringLiteral("Zone %1").arg(i, 2, 10, QLatin1Char('0')),
                                                           std::nullopt))
                        .isSuccess());
    auto screen = makeScreen();
    screen->resize(1400, 500);
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Zone 29")).isValid(); }, 10000));
    QTreeView* tree = treeView(*screen);
    QCoreApplication::processEvents();
    // The lowest folder row in view, picked: it comes up to the middle.
    QModelIndex low;
    // Goes through the rows under the root and keeps the last one that ends inside the viewport.
    // The loop does not stop at the first row beyond it, which does no harm as later rows lie
    // lower still.
    for (int row = 0; row < tree->model()->rowCount(tree->model()->index(0, 0)); ++row) {
        const QModelIndex at = tree->model()->index(row, 0, tree->model()->index(0, 0));
        if (tree->visualRect(at).bottom() < tree->viewport()->height())
            low = at;
    }
    ASSERT_TRUE(low.isValid());
    const QString name = low.data().toString();
    // The row has to lie more than its own height of 38 below the middle, so that the scrolling
    // can be told from a row that was there already.
    ASSERT_GT(tree->visualRect(low).center().y(), tree->viewport()->height() / 2 + 38);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(low).center());
    // One pixel is allowed, since a viewport with an even height and a row with an odd one share
    // no exact middle. The row is looked up by name again because positions change while the tree
    // scrolls.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(tree->visualRect(treeItem(*screen, name)).center().y() - tree->viewport()->height() / 2) <= 1; },
        10000))
        << tree->visualRect(treeItem(*screen, name)).center().y() << " of " << tree->viewport()->height();
}

// Ctrl+Up on a first folder moves the choice up a row as Up does, and a held arrow moves one row only.
TEST_F(LibraryScreenTest, CtrlUpOnAFirstFolderMovesUpARowAndAHeldArrowMovesOnce)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Summer")).isValid(); }, 10000));
    const auto node = [&](const QString& name) {
        return LibraryNodeSelection(LibraryCollectionSelection{collectionId(name)});
    };
    QTreeView* tree = treeView(*screen);
    // Photos 2024 is the first and only child of Media, so Ctrl+Up cannot move it before a
    // sibling.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Photos 2024"))});
    QCoreApplication::processEvents();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->selection(), node(QStringLiteral("Media")));

    // Built by hand with the repeat flag set, as the system sends it while a key is held down.
    // QTest::keyClick() sends separate presses, which are not marked as repeats.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(tree, &held);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->selection(), node(QStringLiteral("Media"))) << "a repeat of a held key moves nothing";
    // A fresh press of the same key moves on by a row. This shows that the key was refused above
    // for being a repeat and not because the tree had stopped listening.
    QTest::keyClick(tree, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->selection(), node(QStringLiteral("Photos 2024")));
}

// The grip between the folders and the contents is named for assistive technology and steps 16 px
// from the keyboard and through its increase and decrease actions.
TEST_F(LibraryScreenTest, ThePaneGripIsNamedAndStepsSixteenPixels)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    auto* grip = screen->findChild<QWidget*>(QStringLiteral("library_tree_resize_handle"));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->accessibleName(), QStringLiteral("Resize pane"));
    EXPECT_EQ(grip->width(), 7);
    // The widths below are compared with this start value and not with a number, so the test holds
    // whatever default the tree has.
    const double start = screen->treeWidth();
    // Asks Qt for the object that a screen reader would talk to. The actions are carried out
    // through it, so the check covers that route and not only the widget.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(grip);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(screen->treeWidth(), start + 16);
    face->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(screen->treeWidth(), start);
    grip->setFocus();
    QTest::keyClick(grip, Qt::Key_Right);
    EXPECT_EQ(screen->treeWidth(), start + 16);
    QTest::keyClick(grip, Qt::Key_Left);
    // One step to the right and two to the left: 16 - 32 leaves the tree 16 px narrower than at
    // the start.
    QTest::keyClick(grip, Qt::Key_Left);
    EXPECT_EQ(screen->treeWidth(), start - 16);
}

// The layout is judged on the width the side padding leaves: 28 a side in a window 1200 wide or
// more, so the inline inspector (280 + 320 + 712) fits a screen of 1368 but not one of 1350.
TEST_F(LibraryScreenTest, TheInlineInspectorFitsOnTheWidthThePaddingLeaves)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // The screen keeps 28 px on each side. 1350 leaves 1294, less than the 1312 that are needed,
    // and 1368 leaves exactly 1312. Judged by the outer width, both would fit.
    for (const auto& [width, fits] : {std::pair{1350, false}, std::pair{1368, true}}) {
        screen->resize(width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->currentLayout().inspectorFits, fits) << width;
        EXPECT_EQ(screen->layout()->contentsMargins().left(), 28) << width;
    }
}

// Ctrl+A chooses the page and inspects its first item with the inline inspector left closed, on a page
// of one item as on a page of two; a click on the item then opens the inspector.
TEST_F(LibraryScreenTest, SelectAllInspectsTheFirstItemWithTheInspectorClosed)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    auto* inspector = screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"));
    // One item and two items are tried because selecting the only item of a page could be mistaken
    // for a click on it, which does open the inspector.
    for (const auto& [folder, count] : {std::pair{QStringLiteral("Music"), 1}, std::pair{QStringLiteral("Summer"), 2}}) {
        SCOPED_TRACE(folder.toStdString());
        screen->navigator().selectNode(LibraryCollectionSelection{collectionId(folder)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == count; }, 10000));
        ASSERT_TRUE(screen->currentLayout().inspectorFits);
        QStringList all;
        for (const LibraryMediaItem& item : screen->items())
            all << item.id;
        table->setFocus();
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        // Compared as lists, so the selection also has to be in the order of the page.
        EXPECT_EQ(screen->selectedItemIds(), all);
        EXPECT_EQ(screen->inspectedItemId(), all.front());
        EXPECT_FALSE(inspector->isVisible());
        // There is room for the inspector, as checked above. It stays closed because a choice of
        // everything is not a request to look at one item.
        EXPECT_FALSE(screen->currentLayout().showInspector);
    }
    // Folders come before files, so the last row is certain to be a file. A click on a folder row
    // would open the folder.
    const int last = table->model()->rowCount() - 1;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(last, 0)).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->isVisible(); }, 10000));
}

// The inline inspector opens on a press only where it fits at that moment: a Shift press in a
// window too narrow for it (which opens no compact one either) leaves it closed when the window
// widens; a plain press there opens it.
TEST_F(LibraryScreenTest, APressWhereTheInspectorDoesNotFitLeavesItClosedWhenTheWindowWidens)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    // 1200 less the padding of 56 leaves 1144. That lies between the limit of the compact layout,
    // 1040, and the width the inspector needs, 1312, so neither inspector has its place.
    screen->resize(1200, 800);
    ASSERT_FALSE(screen->currentLayout().compact);
    ASSERT_FALSE(screen->currentLayout().inspectorFits);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    auto* inspector = screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 5000));
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(table->model()->index(row, 0)).center());
    };
    // Without an earlier click there is no start for a range, so the Shift click selects this row
    // alone. It is a press that opens nothing in this window.
    click(0, Qt::ShiftModifier);
    EXPECT_EQ(screen->selectedItemIds(), QStringList{screen->items().front().id});
    EXPECT_FALSE(screen->compactInspector()->isOpen());
    screen->resize(1600, 800);
    ASSERT_TRUE(screen->currentLayout().inspectorFits);
    // The item is still chosen and there is room now, yet the inspector stays away. Widening a
    // window must not open a pane that the user did not ask for.
    EXPECT_FALSE(screen->currentLayout().showInspector);
    EXPECT_FALSE(inspector->isVisible());
    click(1, Qt::NoModifier);
    EXPECT_TRUE(screen->currentLayout().showInspector);
    EXPECT_TRUE(inspector->isVisible());
}

// A theme switched live redraws the rows' picture boxes and the inspector preview's ground in the
// new theme's tone, back and forth.
TEST_F(LibraryScreenTest, ALiveThemeSwitchRedrawsThePictureBoxesInTheNewTone)
{
    // A known theme is installed first, so that the first step of the loop is a real change
    // whatever the test before left behind.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    screen->selectItems({screen->items().front().id});
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    auto* preview = screen->findChild<QLabel*>(QStringLiteral("library_inspector_preview"));
    ASSERT_TRUE(table && preview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 5000));
    // Dark, light and dark again. The third step finds a picture that was kept from the first
    // switch and not drawn for the theme in force.
    for (const AppThemeData& theme : {AppTheme::darkTheme(), AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        AppTheme::install(*qApp, theme);
        QCoreApplication::processEvents();
        const QColor box = QColor::fromRgba(theme.scheme.surfaceContainerHighest);
        for (int row = 0; row < 2; ++row) {
            const QIcon icon = table->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
            const QImage drawn = icon.pixmap(QSize(76, 46)).toImage();
            // The pixel is taken at the top in the middle of the box, above the icon and away from
            // the rounded corners, where only the ground colour is.
            EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2).rgb(), box.rgb()) << row;
        }
        // The preview takes its ground from a style sheet, so the colour is looked for by its name
        // in the text of the sheet.
        EXPECT_TRUE(preview->styleSheet().contains(box.name())) << preview->styleSheet().toStdString();
    }
}

TEST_F(LibraryScreenTest, ClicksWithShiftAndCtrlKeysSelectAndTreeKeysMoveTheNode)
{
    // Four tracks and the song make five rows, enough for ranges with rows before and after them.
    for (int i = 0; i < 4; ++i)
        writeFile(QDir(root).filePath(QStringLiteral("Music/track-%1.mp3").arg(i)));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 5; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    auto rowPoint = [&](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, rowPoint(row));
    };
    // A copy of the page in its order, so the numbers used below stay tied to the same items
    // throughout the test.
    const QList<LibraryMediaItem> items = screen->items();
    const auto ids = [&](std::initializer_list<int> rows) {
        QSet<QString> out;
        for (int r : rows)
            out << items[r].id;
        return out;
    };
    // Compared as a set, since this test is about which items are chosen and not about their
    // order.
    const auto selected = [&] {
        const QStringList list = screen->selectedItemIds();
        return QSet<QString>(list.begin(), list.end());
    };
    // Without an anchor a Shift click selects as a plain click would, and sets no anchor.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(selected(), ids({2}));
    click(4, Qt::ShiftModifier);
    // The second Shift click selects row 4 alone. Had the first one set an anchor at row 2, the
    // result would have been rows 2 to 4.
    EXPECT_EQ(selected(), ids({4}));
    // A Ctrl click on the only chosen item leaves none chosen, and none inspected.
    click(4, Qt::ControlModifier);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(screen->inspectedItemId(), std::nullopt);
    // A plain click chooses the row, makes it the anchor for ranges and puts it into the
    // inspector.
    click(1, Qt::NoModifier);
    EXPECT_EQ(selected(), ids({1}));
    EXPECT_EQ(screen->inspectedItemId(), items[1].id);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selected(), ids({1, 2, 3}));
    click(0, Qt::ControlModifier);
    EXPECT_EQ(selected(), ids({0, 1, 2, 3}));
    // Taking row 2 out of the choice also moves the anchor there. Both range clicks that follow
    // are measured from it.
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), ids({0, 1, 3}));
    // Three items remain chosen and none of them is inspected, since the last click was on an item
    // that is not chosen any more.
    EXPECT_EQ(screen->inspectedItemId(), std::nullopt);
    // Ctrl with Shift adds the range from the anchor (the last plain or Ctrl click) to what is chosen.
    click(4, Qt::ControlModifier | Qt::ShiftModifier);
    // The range from the anchor at 2 to row 4 is joined to 0, 1 and 3, which gives all five rows.
    EXPECT_EQ(selected(), ids({0, 1, 2, 3, 4}));
    // Shift alone replaces what is chosen by the range.
    click(3, Qt::ShiftModifier);
    // Again from the anchor at 2, now up to row 3. Rows 0, 1 and 4 drop out because Shift alone
    // starts the choice afresh, and the anchor is still where the Ctrl click put it.
    EXPECT_EQ(selected(), ids({2, 3}));
    // Ctrl+A takes the whole page, Escape none.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected(), ids({0, 1, 2, 3, 4}));
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());

    // In the tree the arrow keys open and close a folder and move the selected node.
    QTreeView* tree = treeView(*screen);
    // A function and not a stored index, because opening, closing and refreshing the tree may
    // change the rows.
    auto media = [&] { return treeItem(*screen, QStringLiteral("Media")); };
    ASSERT_TRUE(media().isValid());
    tree->setFocus();
    // Closed at the start, so that the opening by selection can be observed.
    tree->collapse(media());
    const auto key = [&](Qt::Key k) {
        QTest::keyClick(tree, k);
        QCoreApplication::processEvents();
    };
    const auto node = [&](const QString& name) {
        return LibraryNodeSelection(LibraryCollectionSelection{collectionId(name)});
    };
    // A selected folder opens; Left closes it, Right opens it and enters it, Down goes on.
    tree->setCurrentIndex(media());
    QCoreApplication::processEvents();
    EXPECT_EQ(state->selection(), node(QStringLiteral("Media")));
    // Selecting a folder in the tree opens it as well. The Left key that follows therefore has
    // something to close.
    EXPECT_TRUE(tree->isExpanded(media()));
    key(Qt::Key_Left);
    EXPECT_FALSE(tree->isExpanded(media()));
    key(Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(media()));
    key(Qt::Key_Right);
    // Right on a folder that is already open goes to its first child. The same key has two
    // effects, depending on whether the folder was open.
    EXPECT_EQ(state->selection(), node(QStringLiteral("Photos 2024")));
    key(Qt::Key_Down);
    EXPECT_EQ(state->selection(), node(QStringLiteral("Summer")));
    // Summer is the last row of its branch, so Down goes on to the next row in view, the top-level
    // folder Music.
    key(Qt::Key_Down);
    EXPECT_EQ(state->selection(), node(QStringLiteral("Music")));
}

namespace {

// What the import's copy-or-move dialog showed, in the order of its buttons.
struct ImportModeDialogSeen {
    // Filled in when the dialog is answered and read by the test afterwards. If the dialog never
    // came up, the fields stay empty and the comparisons fail.
    QString title;
    QStringList texts;
    QStringList buttons;
    QString defaultButton;
};

// Answers the next copy-or-move dialog with the named button, or with Escape when none is named.
void answerImportModeDialog(const QString& button, ImportModeDialogSeen& seen)
{
    // The timer has no parent and deletes itself once it has answered. It goes on polling until
    // the dialog appears, so it should be started only when an import follows; the object passed
    // as seen must live until then.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, &seen] {
        // Asks again every 10 ms because the dialog opens only after the import has done some
        // work, and a single timer would fire too early. Other modal windows are left alone.
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QStringLiteral("library_import_mode_dialog"))
            return;
        // Stopped before anything is pressed. The click ends the dialog and runs further events,
        // in which the timer could otherwise fire a second time.
        poll->stop();
        poll->deleteLater();
        seen.title = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            seen.texts << label->text();
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        // findChildren() returns the buttons in the order in which they became children, which
        // need not be the order on screen. Sorting by the x position gives the order the user sees
        // from left to right.
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons) {
            seen.buttons << b->objectName();
            if (b->isDefault())
                seen.defaultButton = b->objectName();
        }
        // An empty name stands for leaving by the keyboard, the way to dismiss the dialog without
        // touching one of its buttons.
        if (button.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QPushButton*>(button)->click();
    });
    poll->start();
}

} // namespace

// Goes through copying, moving, cancelling and dismissing for files and then moves a whole folder.
// The folder comes last, as the final checks read the notice of the last import.
TEST_F(LibraryScreenTest, AddingFilesOrAFolderAsksWhetherToCopyOrMoveAndDoesWhatWasChosen)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString outside = env.path(QStringLiteral("outside"));
    for (const char* name : {"kept.mp3", "moved.mp3", "cancelled.mp3", "dismissed.mp3", "Trip/day.mp4"})
        writeFile(QDir(outside).filePath(QLatin1String(name)));
    // The byte E9 is é in Latin-1 but not valid UTF-8 at this place, so the name cannot be turned
    // into text and back. It is put together as bytes, because a QString could not hold it.
    const QByteArray latin = QFile::encodeName(QDir(outside).filePath(QStringLiteral("Trip"))) + "/caf\xe9.mp3";
    // Created through the system call, which takes the bytes as they are. The flags make an empty
    // file and the descriptor is closed at once, since only its name matters.
    const int fd = ::open(latin.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const struct {
        // Says whether a folder or a file is picked, what is picked, the button to press, whether
        // the file reaches the library and whether the original is still there afterwards.
        bool folder;
        QString picked;
        QString button;
        bool arrives;
        bool sourceStays;
    } cases[] = {
        {false, QStringLiteral("kept.mp3"), QStringLiteral("library_import_copy"), true, true},
        {false, QStringLiteral("moved.mp3"), QStringLiteral("library_import_move"), true, false},
        {false, QStringLiteral("cancelled.mp3"), QStringLiteral("library_import_cancel"), false, true},
        {false, QStringLiteral("dismissed.mp3"), QString(), false, true},
        {true, QStringLiteral("Trip"), QStringLiteral("library_import_move"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        const QString source = QDir(outside).filePath(c.picked);
        // Only one of the two pickers gets an answer. An import that opened the wrong one would
        // receive nothing.
        filesPick = c.folder ? QStringList() : QStringList{source};
        folderPick = c.folder ? source : QString();
        ImportModeDialogSeen seen;
        answerImportModeDialog(c.button, seen);
        awaitTask(screen->importMedia(c.folder, std::nullopt));

        EXPECT_EQ(seen.title, l10n(c.folder ? QStringLiteral("library.addFolderToLibrary") : QStringLiteral("library.addFilesToLibrary")));
        EXPECT_TRUE(seen.texts.contains(l10n(QStringLiteral("library.copyMoveExplanation"))));
        // From left to right: cancel, move, copy. The default is the copy, so pressing Return
        // without thinking leaves the originals in place.
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("library_import_cancel"), QStringLiteral("library_import_move"),
                                              QStringLiteral("library_import_copy")}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("library_import_copy"));
        const QString arrived = c.folder ? QDir(root).filePath(QStringLiteral("Trip/day.mp4")) : QDir(root).filePath(c.picked);
        EXPECT_EQ(QFileInfo::exists(arrived), c.arrives);
        // For the folder the clip inside is checked and not the folder itself, which remains in
        // any case as it still holds the file that could not be taken.
        EXPECT_EQ(QFileInfo::exists(c.folder ? QDir(source).filePath(QStringLiteral("day.mp4")) : source), c.sourceStays);
    }
    // The folder's file whose name is not text stayed behind, and the screen says so by name.
    EXPECT_EQ(::access(latin.constData(), F_OK), 0);
    // The notice left by the last case. It has to count the one file that stayed and give its name
    // and the reason.
    const QString said = libraryScreenSnackText(screen.get());
    EXPECT_TRUE(said.contains(Localization::instance().plural(QStringLiteral("library.filesNotImported"), 1,
                                                              {{QStringLiteral("count"), QStringLiteral("1")}})))
        << said.toStdString();
    // The byte that is no text is shown as the replacement character U+FFFD, so the user can still
    // recognise the name.
    EXPECT_TRUE(said.contains(QStringLiteral("caf") + QChar(0xFFFD) + QStringLiteral(".mp3: ") +
                              l10n(QStringLiteral("library.nameNotText"))))
        << said.toStdString();
}

// In Arabic, switched to live: a file name, its size, its date and its folder read as one
// left-to-right run each, the media details speak Arabic first, and the pager's arrows point back and on in the
// reading direction and are named.
TEST_F(LibraryScreenTest, NamesSizesAndPathsReadLeftToRightInsideArabic)
{
    const QString clip = tarvo::test::TestMedia::mp4(1);
    // The two names begin with a dash and contain backquotes. Both are neutral characters which,
    // inside right-to-left text, would jump to the other end of the name without marks around it.
    ASSERT_TRUE(QFile::copy(clip, QDir(root).filePath(QStringLiteral("Music/-dash start.mp4"))));
    ASSERT_TRUE(QFile::copy(clip, QDir(root).filePath(QStringLiteral("Music/back`tick`.mp4"))));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    ASSERT_FALSE(ffprobe.isEmpty());
    // Gives the screen a real ffprobe, as the inspector part of this test compares a resolution.
    // It has to be in place before the screen is made.
    metadata = std::make_shared<LibraryMediaMetadataService>(
        datasource, [ffprobe]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ffprobe); },
        [](QString exe, QStringList args, std::chrono::milliseconds limit) -> QCoro::Task<ProcessResult> {
            QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(exe, args, limit);
            co_return co_await run;
        });
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 3; }, 10000));
    auto* table = screen->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    auto* prev = screen->findChild<QToolButton*>(QStringLiteral("library_previous_page"));
    auto* next = screen->findChild<QToolButton*>(QStringLiteral("library_next_page"));
    // The arrows are rendered before the language changes, so there is an original to compare the
    // mirrored ones with.
    const QImage prevUpright = prev->icon().pixmap(32, 32).toImage();
    const QImage nextUpright = next->icon().pixmap(32, 32).toImage();

    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    Q_EMIT Localization::instance().languageChanged(QStringLiteral("ar"));

    // The pager: named in Arabic, each arrow the mirror of its left-to-right self.
    EXPECT_EQ(prev->accessibleName(), l10n(QStringLiteral("playlistExecution.previousPage")));
    EXPECT_EQ(next->accessibleName(), l10n(QStringLiteral("playlistExecution.nextPage")));
    EXPECT_FALSE(prev->accessibleName().isEmpty());
    // mirrored(true, false) flips the picture from left to right and leaves top and bottom alone.
    // Equality with the flipped original shows that the arrow was turned and not replaced.
    EXPECT_EQ(prev->icon().pixmap(32, 32).toImage(), prevUpright.mirrored(true, false));
    EXPECT_EQ(next->icon().pixmap(32, 32).toImage(), nextUpright.mirrored(true, false));

    // Each name, size and date: in its visual order the first character stands leftmost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() >= 3; }, 10000));
    int checked = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        // The columns of the name, the size and the date. The kind is left out here because it is
        // an Arabic word and is meant to run from right to left.
        for (const int column : {0, 2, 3}) {
            const QString shown = table->model()->index(row, column).data().toString();
            SCOPED_TRACE(shown.toStdString());
            // The text without its marks. U+2066 opens a left-to-right isolate and U+2069 closes
            // it; neither can be seen, and the first and last characters of the value lie inside
            // them.
            const QString plain = QString(shown).remove(QChar(0x2066)).remove(QChar(0x2069));
            if (!plain.startsWith(QLatin1Char('-')) && !plain.startsWith(QStringLiteral("back")) && column == 0)
                continue;
            const qsizetype first = shown.indexOf(plain.front());
            const qsizetype last = shown.lastIndexOf(plain.back());
            // Compares where the first and the last character are drawn in a right-to-left line.
            // The first one further left means that the run reads from left to right as a whole.
            EXPECT_LT(tarvo::test::drawnCharacterX(shown, first, Qt::RightToLeft), tarvo::test::drawnCharacterX(shown, last, Qt::RightToLeft));
            ++checked;
        }
    }
    // Column 0 is judged only for the two awkward names and the song is passed over, while the
    // size and the date count for all three rows: 2 + 3 + 3. The sum guards against a loop that
    // skipped everything.
    EXPECT_EQ(checked, 2 + 3 + 3);
    // A screen reader reads each cell as its plain text: the isolate marks only order the drawing.
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(cells && cells->tableInterface());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        for (const int column : {0, 2, 3}) {
            const QString shown = table->model()->index(row, column).data().toString();
            QAccessibleInterface* cell = cells->tableInterface()->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            // The name given to assistive technology equals the cell's text with the two marks
            // removed, while the text for drawing must have kept the first of them.
            EXPECT_EQ(cell->text(QAccessible::Name), QString(shown).remove(QChar(0x2066)).remove(QChar(0x2069)));
            EXPECT_TRUE(shown.startsWith(QChar(0x2066))) << shown.toStdString();
        }
    }

    // The inspector: each detail value is one left-to-right run read from the right after its
    // Arabic label; the kind speaks Arabic and the resolution keeps its order.
    const LibraryMediaItem dashed = *std::find_if(screen->items().begin(), screen->items().end(), [](const LibraryMediaItem& i) {
        return i.filename.startsWith(QLatin1Char('-'));
    });
    screen->selectItems({dashed.id});
    // Arrives when the probe is done. The accessible name is free of marks, so it can be compared
    // as plain text even in Arabic.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspectorDetail(*screen, QStringLiteral("resolution")) == QStringLiteral("320 x 240"); },
                                20000));
    auto* folderValue = screen->findChild<QLabel*>(QStringLiteral("library_inspector_detail_folder"));
    ASSERT_NE(folderValue, nullptr);
    EXPECT_EQ(folderValue->accessibleName(), QStringLiteral("Music"));
    // The value sits between an opening and a closing mark. If one of them were missing, the text
    // after it would be drawn in the wrong order.
    EXPECT_TRUE(folderValue->text().startsWith(QChar(0x2066)) && folderValue->text().endsWith(QChar(0x2069)))
        << folderValue->text().toStdString();
    auto* sizeValue = screen->findChild<QLabel*>(QStringLiteral("library_inspector_detail_size"));
    EXPECT_TRUE(sizeValue->text().startsWith(QChar(0x2066))) << sizeValue->text().toStdString();
    EXPECT_EQ(inspectorDetail(*screen, QStringLiteral("type")), l10n(QStringLiteral("library.video")));
    // The kind is a translated word, so it has to be right-to-left itself, unlike the folder and
    // the size.
    EXPECT_TRUE(inspectorDetail(*screen, QStringLiteral("type")).isRightToLeft());
    // The label stands right of its value, as Arabic reads.
    auto* resolutionLabel = screen->findChild<QLabel*>(QStringLiteral("library_inspector_label_resolution"));
    auto* resolutionValue = screen->findChild<QLabel*>(QStringLiteral("library_inspector_detail_resolution"));
    ASSERT_TRUE(resolutionLabel && resolutionValue);
    // Once the new lines are laid out.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return resolutionLabel->mapTo(screen.get(), QPoint(0, 0)).x() > resolutionValue->mapTo(screen.get(), QPoint(0, 0)).x();
    }, 5000)) << resolutionLabel->mapTo(screen.get(), QPoint(0, 0)).x() << " " << resolutionValue->mapTo(screen.get(), QPoint(0, 0)).x();
    const QString resolution = resolutionValue->text();
    const qsizetype digits = resolution.indexOf(QStringLiteral("320"));
    // In "320 x 240" the last digit stands eight places after the first. With the whole run
    // reading from left to right, the first digit is drawn to the left of it.
    EXPECT_LT(tarvo::test::drawnCharacterX(resolution, digits, Qt::RightToLeft), tarvo::test::drawnCharacterX(resolution, digits + 8, Qt::RightToLeft));

    const QString inspectorTitle = screen->findChild<QLabel*>(QStringLiteral("library_inspector_title"))->accessibleName();
    EXPECT_EQ(inspectorTitle, dashed.displayTitle());

    // Back in English the texts are the names themselves.
    Localization::instance().load(QStringLiteral("en"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Q_EMIT Localization::instance().languageChanged(QStringLiteral("en"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() >= 3; }, 10000));
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QString shown = table->model()->index(row, 0).data().toString();
        // After the switch back no mark may remain in the names, since in left-to-right text they
        // serve no purpose and would end up in copied or compared text.
        EXPECT_FALSE(shown.contains(QChar(0x2066)) || shown.contains(QChar(0x2069))) << shown.toStdString();
    }
}

// At the library's default width the kind, size and date of a file show whole, in English and in
// Arabic: the date is the widest and was the one cut short.
TEST_F(LibraryScreenTest, TheKindSizeAndDateColumnsShowTheirWholeTextInEitherLanguage)
{
    const QString clip = tarvo::test::TestMedia::mp4(1);
    ASSERT_TRUE(QFile::copy(clip, QDir(root).filePath(QStringLiteral("Music/a long enough file name for the column.mp4"))));
    auto screen = makeScreen();
    // The layout is compact at this width but still shows the columns for the kind, the size and
    // the date, so it is the tightest case in which they must be whole.
    screen->resize(1000, 760);
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    // The folder's own file and the one copied in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000)) << screen->items().size();
    auto* table = screen->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        Localization::instance().load(QString::fromLatin1(language));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        Q_EMIT Localization::instance().languageChanged(QString::fromLatin1(language));
        // Waits until the second row has its date cell as well, as the rows are filled again after
        // the change of language.
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2 && table->model()->index(1, 3).isValid(); }, 10000)) << table->model()->rowCount();
        QCoreApplication::processEvents();
        QHeaderView* header = table->horizontalHeader();
        // Each column has a least width of its own, 130, 110 and 166. Beyond that it has to be as
        // wide as its widest cell and its header need in the language at hand.
        for (const auto& [column, least] : {std::pair{1, 130}, std::pair{2, 110}, std::pair{3, 166}}) {
            SCOPED_TRACE(table->model()->index(0, column).data().toString().toStdString());
            EXPECT_GE(header->sectionSize(column), least);
            EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(table)->sizeHintForColumn(column));
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        }
        // The three columns are served first and the name gets what remains. This makes sure that
        // something does remain.
        EXPECT_GT(header->sectionSize(0), 0) << "the name keeps room";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

namespace {

// The language switched live, as the rail's menu switches it.
void switchLibraryLanguage(const QString& language)
{
    // The texts and the direction are in place before the signal goes out, because widgets read
    // both when they receive it.
    Localization::instance().load(language);
    QGuiApplication::setLayoutDirection(Localization::layoutDirection(language));
    Q_EMIT Localization::instance().languageChanged(language);
    // The posted layout requests of the switch, then those that the new widths post in turn.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
}

} // namespace

// The library in the room a window of the default 1200x800 leaves it beside the expanded rail, in
// each of the languages switched live: no control of the toolbar is squeezed below its text or
// pushed past the toolbar's edge, every column of the list lies inside the list's view with its
// dates whole, and the compact inspector opens beside the list, never over its rows.
TEST_F(LibraryScreenTest, AtTheDefaultWindowSizeNoTextIsCutAndTheInspectorLeavesTheListWhole)
{
    AppTheme::install(*qApp, AppTheme::lightTheme());
    auto screen = makeScreen();
    // The room that is left when the expanded rail and the strip are taken off a window of 1200 by
    // 800. Using the shell's own constants keeps the test in step with their values.
    screen->resize(1200 - shell_layout::kRailExpandedWidth, 800 - shell_layout::kStripHeight);
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    auto* toolbar = screen->findChild<QWidget*>(QStringLiteral("library-toolbar"));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(table, nullptr);
    // Runs through all languages on offer, since the widest text of a button or a date differs
    // from one to the next.
    for (const QString& language : Localization::supportedLanguages()) {
        SCOPED_TRACE(language.toStdString());
        switchLibraryLanguage(language);
        // Looks at the visible buttons only. Each has to be at least as wide as its text requires
        // and lie wholly inside the toolbar; a button without text has just the second condition
        // to meet.
        for (QWidget* control : toolbar->findChildren<QWidget*>()) {
            auto* button = qobject_cast<QAbstractButton*>(control);
            if (!button || !button->isVisible())
                continue;
            SCOPED_TRACE((button->objectName() + QStringLiteral(" \"") + button->text() + QLatin1Char('"')).toStdString());
            if (!button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width());
            }
            const QRect inToolbar(control->mapTo(toolbar, QPoint(0, 0)), control->size());
            EXPECT_TRUE(toolbar->rect().contains(inToolbar)) << inToolbar.x() << "+" << inToolbar.width() << " in "
                                                             << toolbar->width();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2 && table->model()->index(1, 3).isValid(); }, 10000));
        QHeaderView* header = table->horizontalHeader();
        // The columns together are no wider than the view, so none is pushed out of sight and no
        // sideways scrolling is needed.
        EXPECT_LE(header->length(), table->viewport()->width());
        // Qt's item drawing leaves the focus frame margin plus one pixel free on both sides of a
        // text. The date needs this in addition to its own width, or it would end in an ellipsis.
        const int cellMargins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            EXPECT_GE(header->sectionSize(3), table->fontMetrics().horizontalAdvance(table->model()->index(row, 3).data().toString()) + cellMargins)
                << table->model()->index(row, 3).data().toString().toStdString();
        }

        screen->revealItemDetails(screen->items().front().id);
        ASSERT_TRUE(screen->compactInspector()->isOpen());
        QWidget* panel = screen->findChild<QWidget*>(QStringLiteral("library_compact_inspector"));
        ASSERT_NE(panel, nullptr);
        // In a right-to-left language the panel belongs on the left and ends its slide at x = 0;
        // otherwise it ends flush with the right edge.
        const bool rtl = screen->isRightToLeft();
        // Slid in to the end side of the reading direction.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return panel->x() == (rtl ? 0 : screen->width() - panel->width()); }, 5000))
            << panel->x();
        QCoreApplication::processEvents();
        const QRect panelArea(panel->mapTo(screen.get(), QPoint(0, 0)), panel->size());
        // The viewport is measured and not the table, so the comparison is about the rows
        // themselves. Both rectangles are mapped to the screen.
        const QRect listArea(table->viewport()->mapTo(screen.get(), QPoint(0, 0)), table->viewport()->size());
        EXPECT_FALSE(panelArea.intersects(listArea)) << "panel " << panelArea.x() << "+" << panelArea.width()
                                                     << ", list " << listArea.x() << "+" << listArea.width();
        // With the panel open the list has less room and must have been laid out again for it. The
        // columns still have to fit.
        EXPECT_LE(header->length(), table->viewport()->width());
        // The list laid out for the room the panel leaves: the name, read first, keeps a readable
        // width and the kind and size give way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(0) >= 200; }, 5000)) << header->sectionSize(0);
        screen->compactInspector()->close();
        EXPECT_FALSE(screen->compactInspector()->isOpen());
    }
    // Leaves English and the left-to-right direction behind, whichever language came last in the
    // list.
    switchLibraryLanguage(QStringLiteral("en"));
}

namespace {

// What a model told its views since the last look.
struct ModelChanges {
    int resets = 0;
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    QSet<int> changedRows;

    // Starts counting at the moment it is made, so a test creates it just before the change it
    // wants to observe. The lambdas hold this, so the object has to stay at its address while the
    // model is still sending signals.
    explicit ModelChanges(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        // A change of layout is counted as a reset. It too allows the model to reorder everything,
        // which is what the tests using this want to rule out.
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [this] { ++moved; });
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             // Single rows are noted in a set. Several signals for one row, for
                             // instance one per column, then still count as one changed row.
                             for (int row = from.row(); row <= to.row(); ++row)
                                 changedRows.insert(row);
                         });
    }
};

} // namespace

// A folder of five hundred files shows its first page; a file renamed and a file added while the
// user has a row chosen and the list scrolled to the middle change only their rows: the list is
// not built again, so the choice, the scroll position and the other rows stay as they were.
TEST_F(LibraryScreenTest, AChangeOfOneFileInALongListChangesOnlyItsRow)
{
    // The files are recorded as finished downloads of this folder, so each has a title in the
    // database that can be changed later.
    const LibraryCollection big = create(QStringLiteral("Big"));
    const QString bigFolder = folder(big.id);
    for (int i = 0; i < 500; ++i)
        completedDownload(bigFolder, QStringLiteral("clip-%1.mp4").arg(i, 3, 10, QLatin1Char('0')), big.id);
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{big.id});
    // The page is limited to kLibraryPageSize, so with 500 files the list is full and has more
    // behind it. A new file at the top must then push one out at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == kLibraryPageSize; }, 20000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* model = table->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == kLibraryPageSize; }, 10000));
    // Finds the row of an item by its place on the page and asks the model for a text there as
    // well. The result is -1 when the item is not on the page or the model has no such row yet.
    const auto rowOf = [&](const QString& mediaId) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (screen->items().value(row).id == mediaId && model->index(row, 0).data(Qt::AccessibleTextRole).isValid())
                return row;
        }
        return -1;
    };
    const QString chosen = screen->items().at(100).id;
    screen->selectItems({chosen});
    // The chosen row is brought to the middle, so that neither end of the scroll range hides a
    // jump. The position is checked to be above zero for the same reason.
    table->scrollTo(model->index(100, 0), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const int scrolled = table->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // The title of the item two rows below the chosen one.
    const QString renamed = screen->items().at(102).id;
    // The title is kept with the download and not with the media item, so the download's id is
    // needed to change it.
    const qint64 renamedDownload = textValue(QStringLiteral("SELECT id FROM downloads WHERE media_item_id = ?"), {renamed}).toLongLong();
    ModelChanges changes(model);
    // Changes the table directly. The screen has to hear of it from the database and not from one
    // of its own commands.
    execute(QStringLiteral("UPDATE downloads SET title = 'A new title' WHERE id = ?"), {renamedDownload});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return model->index(102, 0).data(Qt::AccessibleTextRole).toString() == QStringLiteral("A new title");
    }, 10000)) << model->index(102, 0).data(Qt::AccessibleTextRole).toString().toStdString();
    EXPECT_EQ(changes.resets, 0);
    EXPECT_EQ(changes.inserted + changes.removed + changes.moved, 0);
    // Exactly the renamed row was reported as changed. Reporting the whole page would give the
    // same picture but make a screen reader and the view go through 200 rows.
    EXPECT_EQ(changes.changedRows, QSet<int>{102});
    EXPECT_EQ(screen->selectedItemIds(), QStringList{chosen});
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(model->rowCount(), kLibraryPageSize);

    // A newer file comes in at the top of the page and pushes the last one off it.
    ModelChanges arrival(model);
    const QString lastShown = screen->items().back().id;
    // Finished later than all the others, so with the newest first it enters at row 0 and the last
    // row leaves the page.
    completedDownload(bigFolder, QStringLiteral("newest.mp4"), big.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(lastShown) < 0 && screen->items().size() == kLibraryPageSize; }, 10000));
    EXPECT_EQ(arrival.resets, 0);
    // One row in and one row out, and no reset. This lets the view keep its selection and its
    // scroll position by itself.
    EXPECT_EQ(arrival.inserted, 1);
    EXPECT_EQ(arrival.removed, 1);
    EXPECT_EQ(model->rowCount(), kLibraryPageSize);
    EXPECT_EQ(screen->selectedItemIds(), QStringList{chosen});
    // After the two changes each row must again show the item at the same place on the page. A row
    // inserted at the wrong position would leave the two out of step.
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(model->index(row, 0).data(Qt::AccessibleTextRole).toString(), screen->items().at(row).displayTitle()) << row;
}

#include "support/drawn_arrow.h"

// The breadcrumb's arrows point from each folder to the one inside it, whichever way the lines
// run, also after the language turns while the same folder stays open.
TEST_F(LibraryScreenTest, TheBreadcrumbArrowsPointIntoTheFolderInEitherReadingDirection)
{
    // The language in which the breadcrumb is built and the one in which it is looked at. The last
    // two cases turn the direction under a crumb that already stands.
    const struct {
        const char* built;
        const char* shown;
    } turns[] = {{"en", "en"}, {"ar", "ar"}, {"en", "ar"}, {"ar", "en"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(testing::Message() << "built in " << turn.built << ", shown in " << turn.shown);
        Localization::instance().setLanguage(QString::fromLatin1(turn.built), nullptr);
        auto screen = makeScreen();
        waitReconciled(*screen, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return treeItem(*screen, QStringLiteral("Summer")).isValid(); }, 10000));
        screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
        auto* breadcrumb = screen->findChild<QWidget*>(QStringLiteral("library_breadcrumb"));
        ASSERT_NE(breadcrumb, nullptr);
        // Gathers the labels that are drawn as arrows and checks on the way that no label contains
        // an arrow typed as a character. The list is fetched anew on each use, since a change of
        // language may rebuild the crumb.
        const auto arrows = [&] {
            QList<QWidget*> found;
            // Drawn chevrons, not typed ones.
            for (auto* label : breadcrumb->findChildren<QLabel*>()) {
                EXPECT_FALSE(tarvo::test::isLoneArrow(label->text()));
                if (tarvo::test::isArrowIcon(label))
                    found << label;
            }
            return found;
        };
        // The way to Summer has several folders and so at least two arrows. The wait covers the
        // time until the selection has reached the crumb.
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrows().size() >= 2; }, 10000));
        Localization::instance().setLanguage(QString::fromLatin1(turn.shown), nullptr);
        QCoreApplication::processEvents();
        // qstrcmp() returns 0 for equal strings. In Arabic the path runs from right to left, so
        // the arrow into the next folder points left.
        const bool rightToLeft = qstrcmp(turn.shown, "ar") == 0;
        ASSERT_GE(arrows().size(), 2);
        for (QWidget* arrow : arrows())
            EXPECT_EQ(tarvo::test::drawnArrowPointing(arrow), rightToLeft ? Qt::LeftArrow : Qt::RightArrow);
        // Drawn 18 px in the meta text colour of the theme in force, also after a switch of theme.
        for (const AppThemeData& theme : {AppTheme::darkTheme(), AppTheme::lightTheme()}) {
            AppTheme::install(*qApp, theme);
            QCoreApplication::processEvents();
            ASSERT_GE(arrows().size(), 2);
            // Any arrow will do, as they are drawn alike; the first is taken. The cast is sound
            // because the list above is filled from labels alone.
            auto* chevron = static_cast<QLabel*>(arrows().front());
            EXPECT_EQ(chevron->size(), QSize(18, 18));
            const QImage ink = chevron->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_LE(tarvo::test::nearestInk(ink, ink.rect(), QColor::fromRgb(AppColors::muted(theme.brightness))), 12);
        }
        Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    }
}

// A change of the folders while the user is deep in the tree (a download landing, a folder made
// elsewhere) changes only the rows it touches: the open folders, the chosen one, the place a
// screen reader holds and what the tree shows at its top stay where they were.
TEST_F(LibraryScreenTest, AFolderAddedAndOneRemovedLeaveTheTreeWhereTheUserHadIt)
{
    // Thirty folders before the ones found on disk and thirty after them.
    const auto makeFolders = [&](const QString& prefix) {
        // The numbers are padded to two digits, so the names are all of one form from 00 to 29 and
        // can be looked up exactly.
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(awaitTask(repository->createCollection(
                                      root, prefix + QStringLiteral(" %1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt))
                            .isSuccess());
    };
    // Made before the screen, so these come before Media and Music, which the first reconciliation
    // records. The folders called Zone are made later and follow them.
    makeFolders(QStringLiteral("Alpha"));
    auto screen = makeScreen();
    screen->resize(1400, 500);
    waitReconciled(*screen, 1);
    auto* tree = screen->findChild<QTreeView*>(QStringLiteral("library_tree"));
    ASSERT_NE(tree, nullptr);
    QAbstractItemModel* model = tree->model();
    // Looks a folder up by its exact name at any depth. An invalid index means it is not in the
    // tree, which the waits below use for folders that appear and for one that goes.
    const auto find = [&](const QString& name) {
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    };
    const auto childNames = [&](const QModelIndex& parent) {
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->index(row, 0, parent).data().toString();
        return names;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("Summer")).isValid(); }, 10000));
    makeFolders(QStringLiteral("Zone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("Zone 29")).isValid(); }, 10000));

    // The user opens Media and Photos 2024, picks Summer and scrolls it near the top.
    tree->expand(find(QStringLiteral("Media")));
    tree->expand(find(QStringLiteral("Photos 2024")));
    tree->scrollTo(find(QStringLiteral("Summer")));
    QCoreApplication::processEvents();
    const QRect summerRect = tree->visualRect(find(QStringLiteral("Summer")));
    ASSERT_TRUE(summerRect.isValid());
    // Chosen with a real click, so that the view's current index, its selection and the state all
    // come from the user's way of picking a folder.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, summerRect.center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->selection() == LibraryNodeSelection(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))}); },
        10000));
    // Puts a known row at the top of the view. It lies above the places where the changes will
    // happen, so a row that stays at the top shows that the scroll position was kept.
    tree->scrollTo(find(QStringLiteral("Alpha 29")), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    ASSERT_GT(tree->verticalScrollBar()->maximum(), 0);
    const QString topBefore = tree->indexAt(QPoint(2, 2)).data().toString();
    ASSERT_EQ(topBefore, QStringLiteral("Alpha 29"));
    // Summer has to be visible in the upper half. Otherwise the inserted folder would lie outside
    // the view and the test would miss a jump.
    ASSERT_TRUE(tree->visualRect(find(QStringLiteral("Summer"))).bottom() < tree->viewport()->height() / 2);
    // A persistent index follows its row through insertions and removals but becomes invalid when
    // the model is reset or the row is taken out and put in again. It is what a screen reader in
    // effect holds on to.
    const QPersistentModelIndex summer(find(QStringLiteral("Summer")));

    // Elsewhere a folder is made beside Summer and an empty one far below goes.
    const QString photos = collectionId(QStringLiteral("Photos 2024"));
    ASSERT_TRUE(awaitTask(repository->createCollection(root, QStringLiteral("Autumn"), photos)).isSuccess());
    // This folder lies far below the visible part and is empty, so its removal needs no question
    // and touches nothing on screen.
    ASSERT_TRUE(awaitTask(repository->deleteEmptyCollection(collectionId(QStringLiteral("Zone 10")), root)).isSuccess());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("Autumn")).isValid() && !find(QStringLiteral("Zone 10")).isValid(); }, 10000));
    QCoreApplication::processEvents();

    const QModelIndex media = find(QStringLiteral("Media"));
    EXPECT_TRUE(tree->isExpanded(media));
    EXPECT_TRUE(tree->isExpanded(find(QStringLiteral("Photos 2024"))));
    const QStringList photosChildren = childNames(find(QStringLiteral("Photos 2024")));
    EXPECT_EQ(QSet<QString>(photosChildren.begin(), photosChildren.end()),
              (QSet<QString>{QStringLiteral("Autumn"), QStringLiteral("Summer")}));
    const QStringList top = childNames(model->index(0, 0));
    // Thirty folders called Alpha, then Media and Music, then thirty called Zone less the one
    // removed: 30 + 2 + 29 = 61.
    EXPECT_EQ(top.size(), 61);
    EXPECT_FALSE(top.contains(QStringLiteral("Zone 10")));
    EXPECT_TRUE(top.contains(QStringLiteral("Zone 11")));
    EXPECT_EQ(media.siblingAtColumn(1).data().toString(), QStringLiteral("3"));
    EXPECT_TRUE(summer.isValid());
    // The current index can be in any column, so it is brought to the first one before it is
    // compared.
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0), find(QStringLiteral("Summer")));
    EXPECT_TRUE(tree->selectionModel()->isSelected(find(QStringLiteral("Summer"))));
    EXPECT_EQ(tree->indexAt(QPoint(2, 2)).data().toString(), topBefore);
}

// The search folds case in every script, as the user types it: "über" finds "Über Musik" and
// "ÉTÉ" finds "été".
TEST_F(LibraryScreenTest, TheSearchFieldFindsNamesWhoseCapitalsAreBeyondAToZ)
{
    writeFile(QDir(root).filePath(QStringLiteral("Music/Über Musik.mp3")));
    writeFile(QDir(root).filePath(QStringLiteral("Music/été.mp3")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // The files lie in Music while all files is selected, so the search has to cover all folders
    // to reach them.
    state->setScope(LibrarySearchScope::allFolders);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("library_search"));
    ASSERT_NE(field, nullptr);
    // The text typed and the one name it should find. The lower-case word has to find a capital Ü,
    // the upper-case words their lower-case forms, and the accented É its small counterpart.
    const struct {
        const char* typed;
        const char* found;
    } cases[] = {{"über", "Über Musik"}, {"ÜBER MUSIK", "Über Musik"}, {"ÉTÉ", "été"}};
    for (const auto& c : cases) {
        field->setText(QString::fromUtf8(c.typed));
        // The list must consist of this one name. That also waits out the result of the case
        // before, which is still shown when the new text is set.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen) == QStringList{QString::fromUtf8(c.found)}; }, 10000))
            << c.typed << ": " << rowNames(*screen).join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(LibraryScreenTest, UnresolvedFileOperationsShowABannerUntilARefreshResolvesThem)
{
    // Both folders exist and the database names the old one: the replay cannot decide.
    const LibraryCollection twin = create(QStringLiteral("Twin"));
    // The new name of the folder is created by hand beside the old one. A rename that was
    // interrupted leaves one of the two, so finding both gives no clear answer.
    QDir().mkpath(root + QStringLiteral("/Twin2"));
    // Puts an unfinished rename from Twin to Twin2 into the journal, as an interruption in the
    // middle of the command would leave it.
    onConnection([&](db::SqliteConnection& c) {
        db::insertLibraryFileOperation(c, {QStringLiteral("twins"), db::library_operation::collectionRename, {}, twin.id,
                                           root + QStringLiteral("/Twin"), root + QStringLiteral("/Twin2")});
        return 0;
    });
    // Assigned before the screen is made, as the services copy the pointer. The function runs the
    // fixture's real recovery against the root each time a replay is asked for.
    recoveryRuns = std::make_shared<LibraryRecovery>([this] { return recovery.recover(root); });
    auto screen = makeScreen();
    // The program's start replays the journal; the open screen shows what it left.
    EXPECT_EQ(awaitTask(recoveryRuns->report()).unresolved, 1);
    // Created after the first report has arrived, so its count begins with the replay that the
    // refresh starts.
    QSignalSpy reported(screen.get(), &LibraryScreen::recoveryReported);
    auto* banner = screen->findChild<QWidget*>(QStringLiteral("library_recovery_banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(screen->unresolvedOperations(), 1);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("library_recovery_text"))->text(), QStringLiteral("1 file operation needs attention"));
    EXPECT_EQ(banner->findChild<QPushButton*>(QStringLiteral("library_recovery_retry"))->text(), QStringLiteral("Retry"));
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/recovery-banner.png")));

    // The user sorts the folders out; the refresh replays the journal again.
    QDir(root + QStringLiteral("/Twin2")).removeRecursively();
    // With Twin2 gone the disk and the database agree on the old name and the replay can close the
    // entry. The banner then disappears without any further action.
    awaitTask(screen->refreshLibrary());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.count() >= 1; }, 20000));
    EXPECT_EQ(screen->unresolvedOperations(), 0);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(LibraryScreenTest, ThePaneGripsResizeWithinTheirLimitsAndStoreTheWidthsAtTheEnd)
{
    // A screen of 1700 has room for the tree at 420 and the inspector at 480 together. In a
    // smaller one the layout itself would cut the drag short of the limits tested here.
    auto screen = makeScreen();
    // Wide enough for both panes at their widest beside the contents.
    screen->resize(1700, 800);
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    screen->selectItems({screen->items().front().id});
    auto* treeGrip = screen->findChild<QWidget*>(QStringLiteral("library_tree_resize_handle"));
    auto* inspectorGrip = screen->findChild<QWidget*>(QStringLiteral("library_inspector_resize_handle"));
    ASSERT_TRUE(treeGrip && inspectorGrip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeGrip->isVisible() && inspectorGrip->isVisible(); }, 5000));
    QWindow* window = screen->windowHandle();
    // Sends the mouse events to the window and not to the grip, so the grip keeps receiving them
    // by having grabbed the mouse although it moves along. The distance is covered in two steps,
    // as a real drag consists of several moves.
    auto drag = [window](QWidget* grip, int distance) {
        const QPoint from = grip->mapTo(grip->window(), grip->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, from + QPoint(distance / 2, 0));
        QTest::mouseMove(window, from + QPoint(distance, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(distance, 0));
    };
    // Which grip is dragged, by how much, and the widths of both panes afterwards. Each step
    // starts from the widths the previous one left.
    struct Step {
        bool tree;
        int distance;
        double tree_width, inspector_width;
    };
    // The tree widens to the right up to 420; the inspector widens to the left up to 480.
    for (const Step& step : {Step{true, 60, 340, 320}, Step{true, 200, 420, 320}, Step{false, -100, 420, 420},
                             Step{false, -100, 420, 480}, Step{false, 300, 420, 280}, Step{true, -300, 220, 280}}) {
        // From 280 the tree goes to 340, and then by 200 more to 420, its upper limit. The
        // inspector grows when dragged to the left: 320 to 420, then to its limit of 480; back by
        // 300 it stops at 280. The tree's last drag of -300 ends at 220, its lower limit.
        drag(step.tree ? treeGrip : inspectorGrip, step.distance);
        EXPECT_DOUBLE_EQ(screen->treeWidth(), step.tree_width) << step.distance;
        EXPECT_DOUBLE_EQ(screen->inspectorWidth(), step.inspector_width) << step.distance;
        // Read after the mouse button is released, which is when the widths are written. Storing
        // them at each move would write the preferences many times per drag.
        const LibraryExplorerPreferences stored = readLibraryExplorerPreferences(*preferences);
        EXPECT_DOUBLE_EQ(stored.treeWidth, step.tree_width);
        EXPECT_DOUBLE_EQ(stored.inspectorWidth, step.inspector_width);
    }
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("library_collections_pane"))->width(), 220);
}

// Up is an ordinary navigation: the parent folder it reaches is remembered as the last one, so
// the library reopens there, and Back returns to the folder left; from a top-level folder it
// reaches all files and the remembered folder stays.
TEST_F(LibraryScreenTest, UpRemembersTheParentFolderAsTheOneToReopen)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString photos = collectionId(QStringLiteral("Photos 2024"));
    const QString summer = collectionId(QStringLiteral("Summer"));
    const QString media = collectionId(QStringLiteral("Media"));
    auto* up = screen->findChild<QToolButton*>(QStringLiteral("library_up"));
    auto* back = screen->findChild<QToolButton*>(QStringLiteral("library_back"));
    ASSERT_TRUE(up && back);
    screen->navigator().selectNode(LibraryCollectionSelection{summer});
    // Up becomes available once the selection has a parent to go to. Clicking the button before
    // that would do nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return up->isEnabled(); }, 5000));
    struct Step {
        LibraryNodeSelection reached;
        QString remembered;
    };
    // From Summer the steps lead to Photos 2024, to Media and to all files. The first two are
    // remembered; the third is no folder, so Media remains the one to reopen.
    for (const Step& step : {Step{LibraryCollectionSelection{photos}, photos}, Step{LibraryCollectionSelection{media}, media},
                             Step{LibrarySystemSelection{LibrarySystemNode::allFiles}, media}}) {
        up->click();
        EXPECT_TRUE(state->selection() == step.reached);
        EXPECT_EQ(readLibraryExplorerPreferences(*preferences).lastCollectionId, step.remembered);
    }
    // Back undoes the last step of Up, so the way up was entered into the history like any other
    // navigation.
    back->click();
    EXPECT_TRUE(state->selection() == LibraryNodeSelection{LibraryCollectionSelection{media}});
}

TEST_F(LibraryScreenTest, EnterOpensTheFocusedItem)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, 10000));
    table->setFocus();
    // Makes the row the current one, as the arrow keys would. The key press below acts on the
    // current row and needs the focus as well.
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000)) << "Enter opens as a double click does";
    EXPECT_EQ(opened.front(), root + QStringLiteral("/Music/song.mp3"));
}

TEST(LibraryInspectorRules, AspectRatiosAndTheBadgesInOrder)
{
    // Sides are divided by their greatest common divisor: 2560 and 1080 share 40, which gives
    // 64:27 and not a rounded name such as 21:9. A side that is zero or unknown gives no ratio at
    // all.
    const struct {
        std::optional<qint64> width, height;
        std::optional<QString> ratio;
    } cases[] = {{1920, 1080, QStringLiteral("16:9")}, {1080, 1920, QStringLiteral("9:16")},
                 {2560, 1080, QStringLiteral("64:27")}, {0, 1080, std::nullopt}, {std::nullopt, 1080, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(libraryAspectRatio(c.width, c.height), c.ratio) << c.width.value_or(-1) << "x" << c.height.value_or(-1);
    LibraryMediaMetadata facts;
    facts.container = QStringLiteral("mp4");
    facts.width = 1920;
    facts.height = 1080;
    facts.frameRate = 29.97;
    // The order is container, resolution, ratio and frame rate. A fact that is not known has no
    // badge, so empty metadata gives an empty list and not four blanks.
    EXPECT_EQ(libraryPreviewBadges(facts),
              (QStringList{QStringLiteral("mp4"), QStringLiteral("1920 x 1080"), QStringLiteral("16:9"), QStringLiteral("29.97 FPS")}));
    EXPECT_TRUE(libraryPreviewBadges(LibraryMediaMetadata{}).isEmpty());
}

TEST(LibraryInspectorRules, DurationsBitRatesAndExactSizes)
{
    Localization::instance().load(QStringLiteral("en"));
    // The texts with digit groups and decimal points follow the default locale, so it is fixed for
    // this test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Parts of a second are dropped and not rounded: 999 ms is still 00:00, and 3599999 ms is
    // 59:59. The hour appears from 3600000 ms on, without a leading zero.
    const struct {
        qint64 ms;
        const char* shown;
    } durations[] = {{65000, "01:05"}, {3725000, "1:02:05"}, {999, "00:00"}, {3600000, "1:00:00"}, {3599999, "59:59"}};
    for (const auto& d : durations)
        EXPECT_EQ(libraryMediaDuration(d.ms), QLatin1String(d.shown)) << d.ms;
    // The unit is chosen before rounding, so 999999 stays in kbps and reads 1000. Halves go up:
    // 1500 gives 2 kbps and 1005000 gives 1.01 Mbps. The last is a trap, since 1.005 held as a
    // double lies slightly below the half and plain formatting would give 1.00; 2675000 is the
    // same kind of case.
    const struct {
        qint64 bits;
        const char* shown;
    } rates[] = {{128000, "128 kbps"}, {999999, "1000 kbps"}, {1000000, "1.00 Mbps"}, {999, "999 bps"}, {1500, "2 kbps"},
                 {1005000, "1.01 Mbps"}, {2675000, "2.68 Mbps"}, {1004999, "1.00 Mbps"}};
    for (const auto& r : rates)
        EXPECT_EQ(libraryBitrate(r.bits), QLatin1String(r.shown)) << r.bits;
    // 1572864 divided by 1048576 is 1.5. The exact number of bytes follows in brackets with digit
    // groups; zero is shown in bytes both times.
    EXPECT_EQ(libraryExactSize(1572864), QStringLiteral("1.50 MB (1,572,864 B)"));
    EXPECT_EQ(libraryExactSize(0), QStringLiteral("0 B (0 B)"));
    // Dates: the locale's day, month and full year, then the 24-hour clock, in local time.
    const QDateTime evening(QDate(2026, 12, 30), QTime(21, 5));
    const struct {
        QLocale locale;
        const char* shown;
    } dates[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "12/30/2026 21:05"},
                 {QLocale(QLocale::German, QLocale::Germany), "30.12.2026 21:05"},
                 {QLocale(QLocale::English, QLocale::UnitedKingdom), "30/12/2026 21:05"}};
    for (const auto& d : dates) {
        QLocale::setDefault(d.locale);
        EXPECT_EQ(libraryDateText(evening), QLatin1String(d.shown)) << d.locale.name().toStdString();
        // The same moment expressed in UTC has to give the same text, so the function converts to
        // local time before formatting.
        EXPECT_EQ(libraryDateText(evening.toUTC()), QLatin1String(d.shown)) << "shown in local time";
    }
    QLocale::setDefault(QLocale::system());
}

// The details follow the file and then its probe, in their order, while a thin bar runs during the
// probe; a probe's long container list wraps inside its column instead of running past it, and the
// buttons stand in their order.
TEST_F(LibraryScreenTest, TheInspectorsDetailsComeInTheirOrderAndALongContainerStaysInItsColumn)
{
    // A real clip is copied in, since the details after the first few come from probing the file.
    ASSERT_TRUE(QFile::copy(tarvo::test::TestMedia::mp4(1), QDir(root).filePath(QStringLiteral("Music/clip.mp4"))));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    ASSERT_FALSE(ffprobe.isEmpty());
    metadata = std::make_shared<LibraryMediaMetadataService>(
        datasource, [ffprobe]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ffprobe); },
        [](QString exe, QStringList args, std::chrono::milliseconds limit) -> QCoro::Task<ProcessResult> {
            QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(exe, args, limit);
            co_return co_await run;
        });
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    QString clip;
    for (const LibraryMediaItem& item : screen->items())
        if (item.filename == QLatin1String("clip.mp4"))
            clip = item.id;
    screen->selectItems({clip});
    auto* inspector = screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"));
    auto* probing = inspector->findChild<QProgressBar*>(QStringLiteral("library_inspector_probing"));
    ASSERT_NE(probing, nullptr);
    // Checked directly after the choice, while the separate process cannot have answered yet. The
    // details known from the file itself are there already, as the next check shows.
    EXPECT_TRUE(probing->isVisible()) << "the probe runs";
    EXPECT_FALSE(inspectorDetail(*screen, QStringLiteral("type")).isEmpty());
    // The container is known only from the probe, so its appearance marks the end of the probing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspectorDetail(*screen, QStringLiteral("container")).isEmpty(); }, 20000));
    EXPECT_FALSE(probing->isVisible());
    QStringList order;
    // Reads the labels in the order of the inspector's children and keeps the last part of each
    // name. The duration has a name of its own without "detail" in it and has to be admitted
    // separately.
    for (QLabel* value : inspector->findChildren<QLabel*>())
        if (value->objectName().startsWith(QStringLiteral("library_inspector_detail_")) ||
            value->objectName() == QStringLiteral("library_inspector_duration"))
            order << value->objectName().section(QLatin1Char('_'), -1);
    // First what the file and the database tell, up to the folder, then what the probe adds.
    // Duration stands second although its value comes with the probe.
    EXPECT_EQ(order, (QStringList{QStringLiteral("type"), QStringLiteral("duration"), QStringLiteral("size"),
                                  QStringLiteral("modified"), QStringLiteral("created"), QStringLiteral("source"),
                                  QStringLiteral("folder"), QStringLiteral("resolution"), QStringLiteral("frameRate"),
                                  QStringLiteral("codec"), QStringLiteral("container"), QStringLiteral("bitrate")}));
    EXPECT_EQ(inspectorDetail(*screen, QStringLiteral("source")), QStringLiteral("Local"));
    EXPECT_EQ(inspector->findChild<QLabel*>(QStringLiteral("library_inspector_duration"))->accessibleName(), QStringLiteral("00:01"));
    QTest::qWait(100);
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    EXPECT_TRUE(inspector->grab().save(shots + QStringLiteral("/inspector-details.png")));

    // At the narrowest inspector the container list, one word with commas, still ends inside its column.
    const QString container = inspectorDetail(*screen, QStringLiteral("container"));
    // The list of names that ffprobe gives for an MP4 is long and has no spaces. It must be longer
    // than a line is wide for the wrapping below to be tested.
    EXPECT_GT(container.size(), 16) << container.toStdString();
    auto* grip = screen->findChild<QWidget*>(QStringLiteral("library_inspector_resize_handle"));
    const QPoint from = grip->mapTo(grip->window(), grip->rect().center());
    // The inspector lies to the right of its grip, so dragging to the right makes it narrower. 300
    // is more than needed and ends at the lower limit of 280.
    QTest::mousePress(screen->windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(screen->windowHandle(), from + QPoint(150, 0));
    QTest::mouseMove(screen->windowHandle(), from + QPoint(300, 0));
    QTest::mouseRelease(screen->windowHandle(), Qt::LeftButton, {}, from + QPoint(300, 0));
    ASSERT_DOUBLE_EQ(screen->inspectorWidth(), 280);
    auto* value = inspector->findChild<QLabel*>(QStringLiteral("library_inspector_detail_container"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->width() == 280; }, 5000)) << inspector->width();
    auto* details = inspector->findChild<QWidget*>(QStringLiteral("library_inspector_details"));
    const int available = value->contentsRect().width();
    // Lays the label's text out once more at the width the label has, breaking only between words.
    // If even one stretch without a break were too long, its natural width would exceed the room
    // and show that text runs out of the column.
    QTextLayout shown(value->text(), value->font());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    shown.setTextOption(wrapping);
    shown.beginLayout();
    qreal widest = 0;
    for (QTextLine line = shown.createLine(); line.isValid(); line = shown.createLine()) {
        line.setLineWidth(available);
        widest = std::max(widest, line.naturalTextWidth());
    }
    shown.endLayout();
    EXPECT_LE(widest, available) << value->text().toStdString();
    EXPECT_LE(value->mapTo(details, QPoint(value->width(), 0)).x(), details->width());
    // Removes the zero-width spaces that allow the breaks and the two direction marks. What
    // remains equals the full list, so it was wrapped and not shortened.
    EXPECT_EQ(QString(value->text()).remove(QChar(0x200B)).remove(QChar(0x2066)).remove(QChar(0x2069)), container)
        << "nothing of it is cut";

    // Locate only for a missing file, then play, open the folder, add to a playlist.
    QStringList buttons;
    // isHidden() asks whether the button itself was hidden, whatever its parents do. The button
    // for locating a file exists here but is hidden, as the file is present.
    for (QPushButton* b : inspector->findChildren<QPushButton*>())
        if (!b->isHidden())
            buttons << b->objectName();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("library_inspector_primary_action"), QStringLiteral("library_inspector_open_folder"),
                                    QStringLiteral("library_inspector_add_to_playlist")}));
    inspector->findChild<QPushButton*>(QStringLiteral("library_inspector_open_folder"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !foldersOpened.isEmpty(); }, 5000));
    EXPECT_EQ(foldersOpened.back(), QDir(root).filePath(QStringLiteral("Music")));
}

TEST_F(LibraryScreenTest, TheInspectorPreviewsTheItemShowsItsBadgesAndMovesIt)
{
    ASSERT_TRUE(QFile::copy(tarvo::test::TestMedia::mp4(1), QDir(root).filePath(QStringLiteral("Music/clip.mp4"))));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    ASSERT_FALSE(ffprobe.isEmpty());
    metadata = std::make_shared<LibraryMediaMetadataService>(
        datasource, [ffprobe]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ffprobe); },
        [](QString exe, QStringList args, std::chrono::milliseconds limit) -> QCoro::Task<ProcessResult> {
            QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(exe, args, limit);
            co_return co_await run;
        });
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    // The id of the item with this file name, or an empty string. The two items are told apart by
    // name because their order on the page depends on their dates.
    auto itemNamed = [&](const QString& name) {
        for (const LibraryMediaItem& item : screen->items())
            if (item.filename == name)
                return item.id;
        return QString();
    };
    const QString clip = itemNamed(QStringLiteral("clip.mp4"));
    screen->selectItems({clip});
    auto* inspector = screen->findChild<QWidget*>(QStringLiteral("library_inline_inspector"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->isVisible(); }, 5000));
    auto* preview = inspector->findChild<QLabel*>(QStringLiteral("library_inspector_preview"));
    ASSERT_NE(preview, nullptr);
    // The height follows the width at 16:9, so 320 gives 180. The preview keeps its shape when the
    // pane is resized.
    EXPECT_EQ(preview->heightForWidth(320), 180) << "a 16:9 box";
    EXPECT_TRUE(inspector->findChild<QToolButton*>(QStringLiteral("library_inspector_preview_play"))->isVisible());
    EXPECT_EQ(inspector->findChild<QPushButton*>(QStringLiteral("library_inspector_primary_action"))->text(), QStringLiteral("Play"));
    EXPECT_FALSE(inspector->findChild<QPushButton*>(QStringLiteral("library_inspector_relink"))->isVisible())
        << "an available file needs no locating";
    // The badges are built from the probe's results and are absent until it has ended, hence the
    // long limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector->findChildren<QLabel*>(QStringLiteral("library_inspector_badge")).isEmpty(); }, 20000));
    QStringList badges;
    // The direction marks are taken off, so the badge can be compared with plain text.
    for (QLabel* badge : inspector->findChildren<QLabel*>(QStringLiteral("library_inspector_badge")))
        badges << QString(badge->text()).remove(QChar(0x2066)).remove(QChar(0x2069));
    EXPECT_TRUE(badges.contains(QStringLiteral("16:9")) || badges.contains(QStringLiteral("4:3"))) << badges.join(QLatin1Char('|')).toStdString();
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    EXPECT_TRUE(screen->grab().save(shots + QStringLiteral("/inspector-preview.png")));

    // The more-actions menu moves the item into another folder.
    moveTarget = collectionId(QStringLiteral("Media"));
    // Runs inside the menu's own event loop, finds the action by its object name and triggers it
    // after closing the menu. The target has been set beforehand and is returned as soon as the
    // move asks for it.
    QTimer::singleShot(0, screen.get(), [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* move = menu->findChild<QAction*>(QStringLiteral("library_inspector_move"));
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->text(), QStringLiteral("Move to folder"));
        menu->close();
        move->trigger();
    });
    inspector->findChild<QToolButton*>(QStringLiteral("library_inspector_more"))->click();
    // The move goes on after the menu is closed. The file is waited for at its new place and then
    // checked to be gone from the old one, since a copy would pass the first test too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(root + QStringLiteral("/Media/clip.mp4")); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Music/clip.mp4")));
}

TEST_F(LibraryScreenTest, TheContentsCountTheNodeMarkMissingFilesAndCardsCarryTheirIdsForADrag)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Photos 2024"))});
    // Folders come before files, so Summer is at row 0 and beach at row 1. The row numbers used
    // below rely on this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen) == QStringList{QStringLiteral("Summer"), QStringLiteral("beach")}; }, 10000))
        << rowNames(*screen).join(QLatin1Char('|')).toStdString();
    auto* count = screen->findChild<QLabel*>(QStringLiteral("library_item_count"));
    ASSERT_NE(count, nullptr);
    // The count is read off the database after the rows show: "Counting…" stands until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == QStringLiteral("%1 items").arg(screen->itemCount() + 1); }, 10000))
        << "the node's files and its one folder: " << count->text().toStdString();
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 10000));
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), QStringLiteral("JPG ") + l10n(QStringLiteral("navigation.image")));

    // A record that still reads missing or pending for a file on the disk does not mark the row:
    // the disk decides.
    for (const QString& availability : {QStringLiteral("missing"), QStringLiteral("pending")}) {
        // Changes the record and leaves the file alone. The new value is waited for in the items,
        // so the row is judged after the screen has taken it in.
        execute(QStringLiteral("UPDATE physical_assets SET availability = ? WHERE filename = 'beach.jpg'"), {availability});
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QList<LibraryMediaItem> shown = screen->items();
            return shown.size() == 1 && shown.front().availability == availability;
        }, 10000)) << availability.toStdString();
        EXPECT_FALSE(table->model()->index(1, 0).data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("Missing")))
            << availability.toStdString();
        // The row must not show the warning sign either. The tooltip and the picture could
        // disagree, so both are checked.
        const QImage picture = table->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(32).toImage();
        const QImage warning = screen->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage();
        EXPECT_NE(picture, warning) << availability.toStdString();
    }

    // The file goes from the disk behind the library's back: its row is marked missing.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Media/Photos 2024/beach.jpg")));
    // Switching the view to and fro makes the rows be checked against the disk again without a
    // reconciliation. The record still says what it said before, yet the row is now marked.
    screen->setGridView(true);
    screen->setGridView(false);
    EXPECT_TRUE(table->model()->index(1, 0).data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("Missing")));

    // A card is a drag source of its media id, as a row is.
    auto* grid = screen->findChild<QListView*>(QStringLiteral("library_contents_grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->dragEnabled());
    // Row 1 is the card of the file; row 0 is that of the folder, which carries no media id.
    const QModelIndex card = grid->model()->index(1, 0);
    std::unique_ptr<QMimeData> dragged(grid->model()->mimeData({card}));
    ASSERT_NE(dragged, nullptr);
    // The payload is read under the first format the drag offers, and for a single card it is
    // exactly its id.
    EXPECT_EQ(QString::fromUtf8(dragged->data(dragged->formats().value(0))), screen->items().front().id);
}

TEST_F(LibraryScreenTest, TheTreeKeysReorderRenameAndDeleteAndAFolderOpensInTheFileManager)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // The position among siblings as the screen knows it. The result is -1 for a name that is not
    // there, which the waits below use to tell when a rename or a deletion has arrived.
    auto position = [&](const QString& name) {
        for (const LibraryCollection& c : screen->collections())
            if (c.name == name)
                return c.siblingPosition;
        return qint64(-1);
    };
    ASSERT_LT(position(QStringLiteral("Media")), position(QStringLiteral("Music")));
    const QString music = collectionId(QStringLiteral("Music"));
    screen->navigator().selectNode(LibraryCollectionSelection{music});
    QTreeView* tree = treeView(*screen);
    tree->setFocus();

    // The key acts on the selected folder of the focused tree. The new order is waited for, as it
    // is stored first and read back afterwards.
    QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return position(QStringLiteral("Music")) < position(QStringLiteral("Media")); }, 10000))
        << "Ctrl+Up moves the folder before its sibling";
    QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_LT(position(QStringLiteral("Music")), position(QStringLiteral("Media"))) << "the first stays first";

    awaitTask(screen->openCollectionFolder(music));
    EXPECT_EQ(foldersOpened, QStringList{root + QStringLiteral("/Music")});

    namesTyped = {QStringLiteral("Tunes")};
    // The new name is already in the list of answers, so the prompt raised by the key is answered
    // at once.
    QTest::keyClick(tree, Qt::Key_F2);
    // Done once the database names it too: the rename ends after its folder has moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return position(QStringLiteral("Tunes")) >= 0; }, 10000)) << "F2 renames";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Tunes")).isDir());

    // No deletion mode is queued, so the question is answered with deleting the contents, and the
    // folder goes although the song is still in it.
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return position(QStringLiteral("Tunes")) < 0; }, 10000)) << "Delete deletes";
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Tunes")));
}

TEST_F(LibraryScreenTest, ThePlaylistsModeStillWatchesAndReconcilesTheRoot)
{
    // Playlists are shown without a folders screen, so the watch is run by a keeper of its own.
    // The widget is its parent and deletes it at the end of the test.
    QWidget workspace;
    auto* keeper = new LibraryRootKeeper(makeServices(), &workspace);
    QSignalSpy reconciled(keeper, &LibraryRootKeeper::reconciled);
    // Both conditions are needed. A change reported before the watch is armed would not lead to a
    // pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->rootWatch()->isArmed() && reconciled.count() >= 1; }, 20000))
        << "the root is reconciled when the mode opens";
    // Counts the records for a file name, so the checks can tell a file that was found from one
    // recorded twice.
    auto mediaRows = [&](const QString& name) {
        return count(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE filename = ?"), {name});
    };
    EXPECT_EQ(mediaRows(QStringLiteral("song.mp3")), 1);

    // A file copied in while the playlists are shown is in the library after the burst settles.
    writeFile(QDir(root).filePath(QStringLiteral("Music/later.mp3")));
    keeper->rootWatch()->noteChange();
    // The same settling time of 900 ms as on the folders screen, driven by the same fake clock.
    clock->advance(std::chrono::milliseconds(900));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconciled.count() >= 2; }, 20000));
    EXPECT_EQ(mediaRows(QStringLiteral("later.mp3")), 1);
}

TEST_F(LibraryScreenTest, ANewFolderIsChosenOnceItIsMade)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // With a folder selected and no parent given, the new folder goes into the selected one. With
    // all files selected the same call makes it in the root.
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    namesTyped = {QStringLiteral("Live")};
    awaitTask(screen->createCollection(std::nullopt));
    ASSERT_TRUE(QFileInfo(root + QStringLiteral("/Music/Live")).isDir());
    // The command ends with the new folder chosen, so the user can go on working in it. Its id is
    // read from the database, as it did not exist before.
    EXPECT_EQ(state->selection(), LibraryNodeSelection(LibraryCollectionSelection{collectionId(QStringLiteral("Live"))}));
}

TEST_F(LibraryScreenTest, AMissingFolderIsRecreatedFromItsBannerAndTheUserIsTold)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString music = QDir(root).filePath(QStringLiteral("Music"));
    // Removed after the reconciliation and without telling the watch, so the database still has
    // the folder and only its directory is missing.
    ASSERT_TRUE(QDir(music).removeRecursively());
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    auto* banner = screen->findChild<QWidget*>(QStringLiteral("library_collection_unavailable"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 10000));
    EXPECT_TRUE(screen->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens/collection-unavailable.png")));
    // The banner's 18 px glyph is drawn in its error tone.
    const QImage glyph = banner->findChild<QLabel*>(QStringLiteral("library_collection_unavailable_icon"))->pixmap().toImage();
    const QColor error = QColor::fromRgba(AppTheme::installed().scheme.error);
    bool inTone = false;
    // Looks for a nearly opaque pixel in exactly the error colour. Smoothed edges have blended
    // colours, so one full pixel of the glyph's body is enough.
    for (int y = 0; y < glyph.height() && !inTone; ++y)
        for (int x = 0; x < glyph.width() && !inTone; ++x)
            inTone = qAlpha(glyph.pixel(x, y)) > 200 && QColor(glyph.pixel(x, y)).rgb() == error.rgb();
    EXPECT_TRUE(inTone);
    EXPECT_EQ(glyph.deviceIndependentSize().toSize(), QSize(18, 18));
    EXPECT_FALSE(banner->findChild<QPushButton*>(QStringLiteral("library_recreate_collection_directory"))->icon().isNull());
    // A theme switched live draws the banner, its border and its glyph in that theme's tone.
    const AppThemeData before = AppTheme::installed();
    AppTheme::install(*qApp, before.brightness == Brightness::dark ? AppTheme::lightTheme() : AppTheme::darkTheme());
    QCoreApplication::processEvents();
    const QColor switched = QColor::fromRgba(AppTheme::installed().scheme.error);
    // If the two themes had the same error colour, the checks after the switch could not tell an
    // old glyph from a new one.
    ASSERT_NE(switched.rgb(), error.rgb());
    const QImage redrawn = banner->findChild<QLabel*>(QStringLiteral("library_collection_unavailable_icon"))->pixmap().toImage();
    bool inNewTone = false;
    for (int y = 0; y < redrawn.height() && !inNewTone; ++y)
        for (int x = 0; x < redrawn.width() && !inNewTone; ++x)
            inNewTone = qAlpha(redrawn.pixel(x, y)) > 200 && QColor(redrawn.pixel(x, y)).rgb() == switched.rgb();
    EXPECT_TRUE(inNewTone);
    // The banner's ground and border use the colour with some transparency, so only the three
    // colour parts are looked for and the alpha is left open.
    EXPECT_TRUE(banner->styleSheet().contains(
        QStringLiteral("rgba(%1, %2, %3, ").arg(switched.red()).arg(switched.green()).arg(switched.blue())))
        << banner->styleSheet().toStdString();
    AppTheme::install(*qApp, before);
    QCoreApplication::processEvents();
    // One line: in a narrow window its text ends in an ellipsis rather than wrapping.
    auto* said = banner->findChild<QLabel*>(QStringLiteral("library_collection_unavailable_text"));
    ASSERT_NE(said, nullptr);
    // The height of the label while its text fits. Wrapping in the narrow window would make it
    // higher, shortening leaves it the same.
    const int oneLine = said->height();
    screen->resize(360, 760);
    EXPECT_TRUE(QTest::qWaitFor([&] { return said->text().endsWith(QChar(0x2026)); }, 5000)) << said->text().toStdString();
    EXPECT_EQ(said->height(), oneLine);
    screen->resize(1400, 800);

    // The click makes the directory again, after which the check for it succeeds and the banner
    // goes away. The folder is empty; its former files are not brought back.
    banner->findChild<QPushButton*>(QStringLiteral("library_recreate_collection_directory"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, 10000));
    EXPECT_TRUE(QFileInfo(music).isDir());
    EXPECT_EQ(libraryScreenSnackText(screen.get()), QStringLiteral("Folder recreated"));
    const auto* notice = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
    ASSERT_NE(notice, nullptr);
    // A plain notice is words alone without further decoration, as the library uses for its
    // messages.
    EXPECT_TRUE(notice->look().plain);
}

TEST_F(LibraryScreenTest, TheNameDialogHoldsAHundredTwentyCharactersAndABlankNameActsAsACancel)
{
    enum class Close { button, enter, cancel };
    struct Case {
        // What is typed, how the dialog is closed, what it returns and what the counter shows
        // before it is closed.
        QString typed;
        Close close;
        std::optional<QString> given;
        QString counter;
    };
    // The counter counts the text as typed, blanks included, while the answer is trimmed: "  Clips
    // " is 9 characters and returns "Clips". Blanks alone are 3 characters and return nothing even
    // with the confirm button. Of 130 letters the field keeps 120, so the counter and the answer
    // both stop there.
    const QList<Case> cases = {
        {QStringLiteral("  Clips  "), Close::button, QStringLiteral("Clips"), QStringLiteral("9/120")},
        {QStringLiteral("Clips"), Close::enter, QStringLiteral("Clips"), QStringLiteral("5/120")},
        {QStringLiteral("   "), Close::button, std::nullopt, QStringLiteral("3/120")},
        {QStringLiteral("Clips"), Close::cancel, std::nullopt, QStringLiteral("5/120")},
        {QString(130, QLatin1Char('a')), Close::button, QString(120, QLatin1Char('a')), QStringLiteral("120/120")},
    };
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/library_screens");
    QDir().mkpath(shots);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString initial;
        QString action;
        QString counter;
        // Armed before the blocking call and run inside the dialog's event loop. The texts are
        // copied out there because the dialog no longer exists once the call has returned.
        QTimer::singleShot(0, [&] {
            QDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("library_name_dialog") && w->isVisible())
                    dialog = qobject_cast<QDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("library_name_field"));
            initial = field->text();
            field->setText(c.typed);
            counter = dialog->findChild<QLabel*>(QStringLiteral("library_name_counter"))->text();
            auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("library_name_confirm"));
            action = confirm->text();
            // One picture is taken for each case that ends in a valid name by the button; the file
            // is written over by the later one.
            if (c.close == Close::button && c.given) {
                EXPECT_TRUE(dialog->grab().save(shots + QStringLiteral("/name-dialog.png")));
            }
            if (c.close == Close::button)
                confirm->click();
            else if (c.close == Close::enter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                dialog->findChild<QPushButton*>(QStringLiteral("library_name_cancel"))->click();
        });
        EXPECT_EQ(askLibraryNameInDialog(nullptr, QStringLiteral("Rename folder"), QStringLiteral("Rename"),
                                         QStringLiteral("Holiday")),
                  c.given);
        // The field starts with the name passed in, and the button bears the verb passed in, so
        // one dialog serves for creating and for renaming.
        EXPECT_EQ(initial, QStringLiteral("Holiday"));
        EXPECT_EQ(action, QStringLiteral("Rename"));
        EXPECT_EQ(counter, c.counter);
    }
}

// Moving files asks for a folder under "Move to folder": no folder (unsorted) first, then every
// folder; a dismissed choice moves nothing.
TEST_F(LibraryScreenTest, MovingFilesOffersUnsortedFirstThenEveryFolder)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }, 10000));
    screen->selectItems({screen->items().front().id});
    // The question is dismissed. It is still recorded with its title and its choices, which is
    // what this test is about.
    moveTarget = std::nullopt;
    awaitTask(screen->moveSelectedItems());
    ASSERT_EQ(moveChoices.size(), 1);
    EXPECT_EQ(moveTitles.front(), l10n(QStringLiteral("library.moveToCollection")));
    EXPECT_EQ(moveBases.front(), LibraryMoveBase::unsorted);
    // The first choice has an empty id and the label for unsorted. An empty id is an answer of its
    // own and differs from nullopt, which means no answer.
    EXPECT_EQ(moveChoices.front().front(), std::pair(QString(), l10n(QStringLiteral("library.unsorted"))));
    // Every folder the screen knows and the unsorted place. Unlike a folder, a file may go
    // anywhere, so none is left out.
    EXPECT_EQ(moveChoices.front().size(), screen->collections().size() + 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("top.mp4"))));

    // While the library cannot be written no folder is asked for: the user hears why at once.
    state->setStorageOffline(true);
    // The state says that the storage is away, so the command stops before the question. The
    // number of recorded questions stays at one.
    awaitTask(screen->moveSelectedItems());
    EXPECT_EQ(moveChoices.size(), 1);
    state->setStorageOffline(false);
}

TEST_F(LibraryScreenTest, ADropWhoseIdsAreNotAllOnThePageMovesNothing)
{
    writeFile(QDir(root).filePath(QStringLiteral("two.mp4")));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    QStringList ids;
    for (const LibraryMediaItem& item : screen->items())
        ids << item.id;
    const QString music = collectionId(QStringLiteral("Music"));
    // Two ids are on the page and one is not. The whole request is refused, since moving only the
    // known part would leave the user with half of what was dragged.
    awaitTask(screen->moveItems(ids + QStringList{QStringLiteral("an-item-of-another-page")}, music));
    for (const QString& name : {QStringLiteral("top.mp4"), QStringLiteral("two.mp4")}) {
        EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(name))) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("Music/") + name))) << name.toStdString();
    }
    // The song that was there from the start is still the only file of the folder.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE collection_id = ?"), {music}),
              1);
}

// Dropped files go in the page's order whatever order the drag carried them in: the first of two
// files of one name keeps it in the folder, the second takes the next free one.
TEST_F(LibraryScreenTest, DroppedFilesOfOneNameMoveInThePagesOrder)
{
    // Two files with one name and different contents. After the move the contents are the only way
    // to tell which of them kept the name.
    writeFile(QDir(root).filePath(QStringLiteral("Media/clip.mp4")), QByteArrayLiteral("from media"));
    writeFile(QDir(root).filePath(QStringLiteral("Media/Photos 2024/clip.mp4")), QByteArrayLiteral("from photos"));
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    state->setScope(LibrarySearchScope::allFolders);
    state->setSearch(QStringLiteral("clip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    // Prepending gives the ids in the reverse of the page's order, as a drag might carry them. If
    // the move followed the list it was given, the wrong file would keep the name.
    QStringList ids;
    for (const LibraryMediaItem& item : screen->items())
        ids.prepend(item.id);
    // The content is read before the move, while the item's path still leads to the file.
    QFile first(QDir(screen->items().front().path).filePath(screen->items().front().filename));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstContent = first.readAll();
    const QString music = collectionId(QStringLiteral("Music"));
    awaitTask(screen->moveItems(ids, music));
    QFile kept(QDir(root).filePath(QStringLiteral("Music/clip.mp4")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), firstContent);
    // Both files are in the folder. The second was given another name that also begins with
    // "clip", so nothing was overwritten.
    EXPECT_EQ(QDir(QDir(root).filePath(QStringLiteral("Music"))).entryList({QStringLiteral("clip*")}, QDir::Files).size(), 2);
}

// A folder becomes a playlist of its own playable files that are on disk: through the downloads when
// every file came from one, else by media item into an empty playlist; images and missing files count
// as skipped, a folder of images alone is refused, and the notice opens the playlists.
TEST_F(LibraryScreenTest, AFolderBecomesAPlaylistOfItsPlayableFilesOnDisk)
{
    // Playlists are stored through the real repository of the downloads on the test database. It
    // is given its data source and nothing else, as this test needs no downloading.
    auto local = std::make_shared<DownloadLocalDataSource>(*database);
    DownloadRepositoryDependencies deps;
    deps.localDataSource = local;
    auto downloads = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    // The arguments of each question about the playlist's name, so that the counts offered to the
    // user can be checked also when the answer was to cancel.
    struct Asked {
        QString name;
        qint64 included, skipped;
    };
    QList<Asked> asked;
    std::optional<QString> answer = QStringLiteral("  Road trip  ");
    int playlistsOpened = 0;
    // This test needs services that the fixture does not provide, so it changes the struct and
    // makes the screen itself in the same size as makeScreen().
    LibraryScreenServices services = makeServices();
    services.playlists = downloads;
    services.database = database;
    services.openPlaylists = [&] { ++playlistsOpened; };
    // Answers with the value that the variable has at the time of the question. The test changes
    // it between the calls.
    services.prompts.askPlaylistName = [&](QWidget*, QString name, qint64 included, qint64 skipped) {
        asked << Asked{name, included, skipped};
        return answer;
    };
    auto screen = std::make_unique<LibraryScreen>(std::move(services), LibraryScreenMode::folders);
    screen->resize(1400, 800);
    screen->show();
    waitReconciled(*screen, 1);

    const LibraryCollection trip = create(QStringLiteral("Trip"));
    const QString tripFolder = folder(trip.id);
    // The ids of the two playable downloads are kept, since the entries of the playlist are
    // expected to refer to them.
    const qint64 first = completedDownload(tripFolder, QStringLiteral("a.mp4"), trip.id);
    const qint64 second = completedDownload(tripFolder, QStringLiteral("b.mp3"), trip.id);
    completedDownload(tripFolder, QStringLiteral("c.jpg"), trip.id);
    completedDownload(tripFolder, QStringLiteral("d.mkv"), trip.id);
    // The film is recorded as a finished download, and its file is then removed. It is playable by
    // its kind but missing on the disk.
    ASSERT_TRUE(QFile::remove(QDir(tripFolder).filePath(QStringLiteral("d.mkv"))));
    // Media, Photos 2024, Summer, Music and the new Trip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->collections().size() == 5; }, 10000));
    const auto playlistRows = [&] { return count(QStringLiteral("SELECT COUNT(*) FROM user_playlists")); };

    // Cancelled: nothing is made.
    answer = std::nullopt;
    awaitTask(screen->createPlaylistFromCollection(trip.id));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().name, QStringLiteral("Trip"));
    // a.mp4 and b.mp3 are included; the picture and the film that is gone are skipped. Cancelling
    // afterwards leaves no playlist behind, not even an empty one.
    EXPECT_EQ(asked.front().included, 2);
    EXPECT_EQ(asked.front().skipped, 2);
    EXPECT_EQ(playlistRows(), 0);

    answer = QStringLiteral("  Road trip  ");
    awaitTask(screen->createPlaylistFromCollection(trip.id));
    ASSERT_EQ(playlistRows(), 1);
    EXPECT_EQ(textValue(QStringLiteral("SELECT title FROM user_playlists")), QStringLiteral("Road trip"));
    // Both files came from downloads, so the playlist refers to them by their download ids. The
    // total below shows that nothing else was added.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items WHERE download_id IN (?, ?)"),
                    {first, second}),
              2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_playlist_items")), 2);
    EXPECT_EQ(libraryScreenSnackText(screen.get()),
              QStringLiteral("Playlist “Road trip” made with 2 files, 2 unavailable files skipped"));
    auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
    ASSERT_NE(card, nullptr);
    // The notice offers a way on to the playlists and has no countdown. Pressing its action calls
    // the service and selects the playlists node as well.
    EXPECT_FALSE(card->hasCountdown());
    card->pressAction();
    EXPECT_EQ(playlistsOpened, 1);
    EXPECT_EQ(state->selection(), LibraryNodeSelection(LibrarySystemSelection{LibrarySystemNode::playlists}));

    // The root's song came without a download: an empty playlist filled by its media item.
    const QString music = collectionId(QStringLiteral("Music"));
    answer = QStringLiteral("Songs");
    awaitTask(screen->createPlaylistFromCollection(music));
    EXPECT_EQ(asked.back().included, 1);
    EXPECT_EQ(asked.back().skipped, 0);
    const QString songs = textValue(QStringLiteral("SELECT id FROM user_playlists WHERE title = 'Songs'"));
    ASSERT_FALSE(songs.isEmpty());
    // The song was found on the disk and has no download to refer to, so its entry holds the media
    // item instead.
    EXPECT_EQ(textValue(QStringLiteral("SELECT i.media_item_id FROM user_playlist_items i WHERE i.playlist_id = ?"), {songs}),
              textValue(QStringLiteral("SELECT media_item_id FROM physical_assets WHERE filename = 'song.mp3'")));
    EXPECT_EQ(libraryScreenSnackText(screen.get()), QStringLiteral("Playlist “Songs” made with 1 file"));

    // Images alone: refused before any question.
    const qsizetype questions = asked.size();
    awaitTask(screen->createPlaylistFromCollection(collectionId(QStringLiteral("Summer"))));
    // The number of questions is unchanged: a folder with nothing to play is turned down before a
    // name is asked for.
    EXPECT_EQ(asked.size(), questions);
    EXPECT_EQ(libraryScreenSnackText(screen.get()), l10n(QStringLiteral("library.collectionHasNoPlayableMedia")));
    EXPECT_EQ(playlistRows(), 2);
}

// The playlist's name dialog confirms only a name that is not blank, and keeps the dialog open otherwise.
TEST_F(LibraryScreenTest, ThePlaylistDialogKeepsItselfOpenUntilItsNameIsNotBlank)
{
    // Takes the name offered and the line about the files to be added, both read inside the
    // dialog's event loop.
    QStringList included;
    QString skipped;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        QDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("library_playlist_dialog") && w->isVisible())
                dialog = qobject_cast<QDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("library_playlist_name"));
        included << field->text() << dialog->findChild<QLabel*>(QStringLiteral("library_playlist_included"))->text();
        skipped = dialog->findChild<QLabel*>(QStringLiteral("library_playlist_skipped"))->text();
        field->setText(QStringLiteral("   "));
        // Tries the key and the button with a name of blanks. Both must leave the dialog open, as
        // there would be no name to give to the playlist.
        QTest::keyClick(field, Qt::Key_Return);
        dialog->findChild<QPushButton*>(QStringLiteral("library_playlist_confirm"))->click();
        stayedOpen = dialog->isVisible();
        field->setText(QStringLiteral(" Trip "));
        // The second press comes with a proper name and closes the dialog. The answer is trimmed,
        // so " Trip " comes back as "Trip".
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(askLibraryPlaylistNameInDialog(nullptr, QStringLiteral("Holiday"), 3, 1), QStringLiteral("Trip"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(included, (QStringList{QStringLiteral("Holiday"), QStringLiteral("3 playable files will be added")}));
    EXPECT_EQ(skipped, QStringLiteral("1 file that cannot be played or is missing will be skipped"));
}

// The expected text for a count from the library's translations. The number both selects the
// plural form and fills the placeholder.
QString lxpOf(const QString& key, qint64 count)
{
    return l10nPlural(QStringLiteral("library.") + key, count, {{QStringLiteral("count"), QString::number(count)}});
}

// Each file row ends in its actions button; a search shows the strip and the folder each file lies
// in, and a search that finds nothing offers to clear it where an empty folder offers to add files.
TEST_F(LibraryScreenTest, TheContentsShowFileActionsTheLocationInASearchAndAWayOnWhenEmpty)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    const QString song = screen->items().front().id;
    // The button is a child of the table and bears the id of its item, so it can be found without
    // going through the rows.
    auto* actions = table->findChild<QToolButton*>(QStringLiteral("library_file_actions_") + song);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->toolTip(), QStringLiteral("File actions"));
    QStringList entries;
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
    });
    actions->click();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Open file"), QStringLiteral("Show in folder"), QStringLiteral("-"),
                                    QStringLiteral("Move to folder"), QStringLiteral("Add to playlist"),
                                    QStringLiteral("File details")}));
    // The strip belongs to a search and is hidden outside one, as is the location column. In a
    // plain folder each file would show the same place.
    auto* strip = screen->findChild<QLabel*>(QStringLiteral("library_search_results_status"));
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(table->isColumnHidden(LibraryContentsModel::kLocationColumn));

    state->setScope(LibrarySearchScope::allFolders);
    state->setSearch(QStringLiteral("song"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->itemCount() == 1 && strip->isVisible(); }, 10000));
    EXPECT_EQ(strip->text(), QStringLiteral("Search results"));
    EXPECT_FALSE(table->isColumnHidden(LibraryContentsModel::kLocationColumn));
    // The column's number in the model and its place on screen differ. On screen it stands fourth,
    // between the size and the date.
    EXPECT_EQ(table->horizontalHeader()->visualIndex(LibraryContentsModel::kLocationColumn), 3) << "before the date";
    EXPECT_EQ(table->model()->index(0, LibraryContentsModel::kLocationColumn).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Music"));

    // The two offers exclude each other. After a fruitless search new files would not help, so the
    // button for clearing is shown and the one for adding is not.
    state->setSearch(QStringLiteral("nothing is called this"));
    auto* empty = screen->findChild<QWidget*>(QStringLiteral("library_empty_state"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty->isVisible(); }, 10000));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("library_empty"))->text(), QStringLiteral("No media here yet"));
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("library_add_files_empty"))->isVisible());
    auto* clear = screen->findChild<QPushButton*>(QStringLiteral("library_clear_search_empty"));
    ASSERT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->text(), QStringLiteral("Clear"));
    clear->click();
    EXPECT_TRUE(state->search().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !empty->isVisible(); }, 10000));

    // An empty folder offers to add files.
    const LibraryCollection bare = create(QStringLiteral("Bare"));
    // The folder is made through the repository. The screen has to hear of it before it can be
    // selected, so its list of collections is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(screen->collections().begin(), screen->collections().end(),
                           [&](const LibraryCollection& c) { return c.id == bare.id; });
    }, 10000));
    screen->navigator().selectNode(LibraryCollectionSelection{bare.id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty->isVisible(); }, 10000));
    EXPECT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("library_add_files_empty"))->isVisible());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(strip->isVisible());
}

// A folder check that fails says nothing about the folder: no banner calls it unavailable.
TEST_F(LibraryScreenTest, AFolderCheckThatFailsShowsNoUnavailableBanner)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // The signal comes when the check of the folder has ended, whatever it found. Waiting for it
    // makes the absence of a banner a result and not a matter of being too early.
    QSignalSpy checked(screen.get(), &LibraryScreen::collectionDirectoryChecked);
    // No folder has this id, so the check fails instead of finding a folder missing. The two
    // outcomes must be kept apart, as only the second can be mended by making the directory again.
    screen->navigator().selectNode(LibraryCollectionSelection{QStringLiteral("col_no_such_folder")});
    // The check may end before the selection call returns; a spy's wait would then miss it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 10000));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("library_collection_unavailable"))->isVisible());
}

// A folder row opens on a click and on Enter, has its own menu (open, rename, move, delete), and
// F2 renames it.
TEST_F(LibraryScreenTest, AFolderRowOpensOnAClickAndHasItsOwnMenuAndKeys)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    // Asks for the kind of the row as well as for its name, so a file of the same name is not
    // taken for the folder.
    const auto folderRow = [&](const QString& name) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data(library_screen::kKindRole).toInt() == library_screen::kFolderRow &&
                table->model()->index(row, 0).data(Qt::AccessibleTextRole).toString() == name)
                return row;
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return folderRow(QStringLiteral("Music")) >= 0; }, 10000));
    const QRect cell = table->visualRect(table->model()->index(folderRow(QStringLiteral("Music")), 0));
    QStringList entries;
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_GE(menu->actionGeometry(menu->actions().front()).height(), 48);
        menu->close();
    });
    Q_EMIT table->customContextMenuRequested(cell.center());
    // Shorter than the menu in the tree: it has no entries for adding files or for the order among
    // siblings, as the list only shows the folder from outside.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Open"), QStringLiteral("-"), QStringLiteral("Rename"), QStringLiteral("Move"),
                                    QStringLiteral("-"), QStringLiteral("Delete")}));

    // F2 on the focused folder row asks for its new name.
    table->setFocus();
    // Sets the current row without a click, since a click on a folder row would open it.
    table->setCurrentIndex(table->model()->index(folderRow(QStringLiteral("Music")), 0));
    namesTyped << QStringLiteral("Songs");
    QTest::keyClick(table, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(QDir(root).filePath(QStringLiteral("Songs"))).isDir(); }, 10000));
    // The row appears under its new name only after the database has been read again, which can be
    // later than the change on the disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return folderRow(QStringLiteral("Songs")) >= 0; }, 10000));

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(folderRow(QStringLiteral("Songs")), 0)).center());
    // A single click is enough for a folder, while a file opens on a double click or on Enter.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return state->selection() == LibraryNodeSelection(LibraryCollectionSelection{collectionId(QStringLiteral("Songs"))});
    }, 5000));
}

// The footer counts the chosen files, and only while some are chosen.
TEST_F(LibraryScreenTest, TheFooterCountsTheChosenFiles)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString musicId = collectionId(QStringLiteral("Music"));
    completedDownload(QDir(root).filePath(QStringLiteral("Music")), QStringLiteral("clip.mp4"), musicId);
    screen->navigator().selectNode(LibraryCollectionSelection{musicId});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    // The footer counts the chosen files.
    auto* footerSelected = screen->findChild<QLabel*>(QStringLiteral("library_selected_count"));
    EXPECT_FALSE(footerSelected->isVisible());
    // Selected through the screen's method, and the label is checked at once, so it is brought up
    // to date together with the selection.
    screen->selectItems({screen->items().front().id, screen->items().back().id});
    EXPECT_TRUE(footerSelected->isVisible()) << screen->selectedItemIds().size();
    EXPECT_EQ(footerSelected->text(), lxpOf(QStringLiteral("selectedPlain"), 2));
    // In the accent colour of the theme in force, also of one switched live.
    const AppThemeData before = AppTheme::installed();
    for (const AppThemeData& theme : {AppTheme::darkTheme(), AppTheme::lightTheme()}) {
        AppTheme::install(*qApp, theme);
        QCoreApplication::processEvents();
        // The colour is looked for by its name in the label's style sheet. A sheet made only when
        // the label is created would keep the colour of the old theme.
        EXPECT_TRUE(footerSelected->styleSheet().contains(QColor::fromRgba(theme.scheme.primary).name()))
            << footerSelected->styleSheet().toStdString();
    }
    AppTheme::install(*qApp, before);
    QCoreApplication::processEvents();
    screen->selectItems({});
    EXPECT_FALSE(footerSelected->isVisible());
}

TEST(LibraryExplorerRules, ThePagerCountsPagesOnceTheTotalIsKnownAndElseTrustsAFullPage)
{
    // Without a total the number of pages is open, and a full page of 200 is taken to mean that
    // more follow, while 199 end the list. With a total the pages are rounded up: 453 gives 3, so
    // pages 0 and 1 have a next one and page 2 has none. 200 is exactly one page, 201 needs two,
    // and an empty list still counts as one.
    const struct {
        qint64 page, onPage;
        std::optional<qint64> total;
        LibraryPager pager;
    } cases[] = {{0, 200, std::nullopt, {std::nullopt, true}}, {0, 199, std::nullopt, {std::nullopt, false}},
                 {3, 200, std::nullopt, {std::nullopt, true}}, {0, 0, 0, {1, false}},
                 {0, 200, 453, {3, true}},                     {1, 200, 453, {3, true}},
                 {2, 53, 453, {3, false}},                     {0, 200, 200, {1, false}},
                 {0, 200, 201, {2, true}}};
    for (const auto& c : cases)
        EXPECT_EQ(libraryPager(c.page, c.onPage, c.total), c.pager)
            << c.page << " " << c.onPage << " " << c.total.value_or(-1);
}

// While a page loads its place holds still placeholder rows, and a page that cannot be read says
// why in place of the list; the footer stays under either.
TEST_F(LibraryScreenTest, APageLoadingShowsPlaceholderRowsAndOneThatCannotBeReadSaysWhy)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    auto* loading = screen->findChild<QWidget*>(QStringLiteral("library_loading_rows"));
    ASSERT_NE(loading, nullptr);
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }, 10000));
    // The new query's first read waits for the event loop: until then the rows are placeholders.
    state->setSearch(QStringLiteral("song"));
    // Checked without returning to the event loop. The old rows are put away as soon as the
    // question changes, so they are never shown as an answer to the new search.
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(table->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible(); }, 10000));
    EXPECT_FALSE(loading->isVisible());

    // The table is renamed, so the next read fails with an error from SQLite. The message has to
    // contain that reason, which is why the table's name is looked for in it.
    execute(QStringLiteral("ALTER TABLE physical_assets RENAME TO physical_assets_away"));
    state->setSearch(QStringLiteral("beach"));
    auto* failed = screen->findChild<QLabel*>(QStringLiteral("library_load_failed"));
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->isVisible(); }, 10000));
    EXPECT_TRUE(failed->text().startsWith(QStringLiteral("Could not load the library: "))) << failed->text().toStdString();
    EXPECT_TRUE(failed->text().contains(QStringLiteral("physical_assets"))) << failed->text().toStdString();
    EXPECT_FALSE(loading->isVisible());
    // The footer stays where it is under the message, so the layout does not jump when a read
    // fails.
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("library_item_count"))->isVisible());
}

TEST_F(LibraryScreenTest, AFileManagerThatCannotStartSaysWhyWhenAFolderIsOpened)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    fileManagerMissing = true;
    awaitTask(screen->openCollectionFolder(collectionId(QStringLiteral("Music"))));
    // The launcher was called with the right folder and then threw, so the message is about
    // starting the file manager and not about a folder that is missing.
    EXPECT_EQ(foldersOpened, QStringList{root + QStringLiteral("/Music")});
    EXPECT_EQ(libraryScreenSnackText(screen.get()), QStringLiteral("Could not open the folder: No such file or directory"));
    // The library's failures are said in words alone, on a notice that goes by itself.
    const auto* said = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
    ASSERT_NE(said, nullptr);
    // A plain notice, without an action and without any button. It goes away by itself, and there
    // is nothing for the user to decide.
    EXPECT_TRUE(said->look().plain);
    EXPECT_FALSE(said->look().action.has_value());
    EXPECT_TRUE(said->findChildren<QPushButton*>().isEmpty());

    // The inspector's Open folder says the same of a file's folder.
    AppSnackBar::dismiss(screen.get());
    AppSnackBar::reset();
    // The first notice has to be gone before the second attempt. Both have the same text, so the
    // old one could otherwise be taken for the new.
    ASSERT_TRUE(QTest::qWaitFor([&] { return libraryScreenSnackText(screen.get()).isEmpty(); }, 5000));
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Music"))});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen->items().size() == 1 && screen->items().front().filename == QStringLiteral("song.mp3");
    }, 10000));
    screen->revealItemDetails(screen->items().front().id);
    screen->findChild<QPushButton*>(QStringLiteral("library_inspector_open_folder"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return libraryScreenSnackText(screen.get()) == QStringLiteral("Could not open the folder: No such file or directory");
    }, 5000)) << libraryScreenSnackText(screen.get()).toStdString();
    // One call from the screen's command and one from the inspector's button, the latter with the
    // folder of the file.
    EXPECT_EQ(foldersOpened.size(), 2);
    EXPECT_EQ(foldersOpened.back(), QDir(root).filePath(QStringLiteral("Music")));
}

// A compact table gives up its kind and size columns for a line under each name, "missing" in it
// for a file gone from the disk; the grid shows cards at most 240 wide and 154 high whose actions
// glyph opens the file's menu.
TEST_F(LibraryScreenTest, ACompactTableShowsASecondLineAndTheGridShowsCardsWithTheirActions)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    // In a window this narrow the table is compact, and the kind and the size have no columns of
    // their own.
    screen->resize(720, 760);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Photos 2024"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen) == QStringList{QStringLiteral("Summer"), QStringLiteral("beach")}; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    QAbstractItemModel* rows = table->model();
    using library_screen::kCaptionRole;
    using library_screen::kMissingRole;
    using library_screen::kSecondLineRole;
    // The second line tells of a folder how many files it holds, here the two in Summer, and of a
    // file its kind.
    EXPECT_EQ(rows->index(0, 0).data(kSecondLineRole).toString(), QStringLiteral("2 items"));
    EXPECT_EQ(rows->index(1, 0).data(kSecondLineRole).toString(), QStringLiteral("JPG"));
    EXPECT_TRUE(table->isColumnHidden(1));
    EXPECT_TRUE(table->isColumnHidden(2));
    EXPECT_EQ(table->horizontalHeader()->height(), 42);

    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Media/Photos 2024/beach.jpg")));
    // Switching to the grid and back has the rows checked against the disk. The file was removed
    // without telling the watch, so nothing else would bring up the mark.
    screen->setGridView(true);
    screen->setGridView(false);
    EXPECT_EQ(rows->index(1, 0).data(kSecondLineRole).toString(), QStringLiteral("JPG  ·  Missing"));
    EXPECT_TRUE(rows->index(1, 0).data(kMissingRole).toBool());
    EXPECT_FALSE(rows->index(0, 0).data(kMissingRole).toBool());

    screen->resize(1400, 800);
    // In the wide table the second line is empty again, since its contents are back in their
    // columns. The change follows the layout and is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->index(1, 0).data(kSecondLineRole).toString().isEmpty(); }, 5000));
    EXPECT_FALSE(table->isColumnHidden(1));
    EXPECT_FALSE(table->isColumnHidden(2));

    screen->setGridView(true);
    auto* grid = screen->findChild<QListView*>(QStringLiteral("library_contents_grid"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    const QModelIndex card = grid->model()->index(1, 0);
    EXPECT_EQ(card.data(kCaptionRole).toString(), QStringLiteral("Missing"));
    // The caption of a folder's card goes on after the separator. Only the part before it is
    // compared, so the rest may be anything.
    EXPECT_EQ(grid->model()->index(0, 0).data(kCaptionRole).toString().section(QStringLiteral("  ·  "), 0, 0),
              QStringLiteral("2 items"));
    const QRect shown = grid->visualRect(card);
    EXPECT_LE(shown.width(), 240);
    EXPECT_GT(shown.width(), 200);
    EXPECT_EQ(shown.height(), 154);
    QStringList entries;
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
    });
    // The glyph is drawn by the delegate and is no widget, so its place is asked of the same
    // function that the delegate goes by. The reading direction is part of the question, as the
    // glyph changes sides with it.
    const QPoint glyph = LibraryContentsDelegate::cardActionsRect(shown, grid->layoutDirection()).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, glyph);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Open file"), QStringLiteral("Show in folder"), QStringLiteral("-"),
                                    QStringLiteral("Move to folder"), QStringLiteral("Add to playlist"),
                                    QStringLiteral("File details")}));
}

// A drag from a chosen item carries every chosen item in the order chosen; from another item, that
// item alone.
TEST_F(LibraryScreenTest, ADragCarriesTheChosenItemsOrOnlyTheOneItStartedOn)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }, 10000));
    const QString a = screen->items().at(0).id;
    const QString b = screen->items().at(1).id;
    screen->selectItems({a});
    EXPECT_EQ(screen->draggedItemIds(a), QStringList{a});
    EXPECT_EQ(screen->draggedItemIds(b), QStringList{b}) << "an item not chosen goes alone";
    screen->selectItems({a, b});
    // The drag starts on the second item, yet the list begins with the first: it is the order of
    // choosing that counts and not where the drag began.
    EXPECT_EQ(screen->draggedItemIds(b), (QStringList{a, b}));
}

// The folder's deletion question offers its four answers in order, the last in the error colours,
// and each answers its own way; the move question lists the Library Root first, then the folders.
TEST_F(LibraryScreenTest, TheDeleteAndMoveQuestionsOfferTheirAnswersInOrder)
{
    QWidget host;
    host.show();
    // Waits for the dialog of this name inside its event loop and hands it to the given function.
    // The name and the function are copied into the timer, because the timer fires after this
    // helper has returned.
    const auto answer = [&](const QString& dialogName, const std::function<void(QDialog*)>& act) {
        QTimer::singleShot(0, &host, [dialogName, act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == dialogName && w->isVisible())
                    act(static_cast<QDialog*>(w));
        });
    };
    const struct {
        QString button;
        std::optional<LibraryFolderDeleteMode> mode;
    } cases[] = {{QStringLiteral("library_delete_cancel"), std::nullopt},
                 {QStringLiteral("library_delete_to_parent"), LibraryFolderDeleteMode::moveContentsToParent},
                 {QStringLiteral("library_delete_if_empty"), LibraryFolderDeleteMode::emptyOnly},
                 {QStringLiteral("library_delete_everything"), LibraryFolderDeleteMode::deleteContents}};
    // The answer nullopt stands for cancelling, and each of the other three buttons has a mode of
    // its own. All four are tried, since two buttons with exchanged meanings could delete files
    // that were to be kept.
    for (const auto& c : cases) {
        QStringList order;
        QString everythingStyle;
        answer(QStringLiteral("library_delete_folder_dialog"), [&](QDialog* dialog) {
            // The order of the children and the variant of each button. Only the last one is
            // filled, and its style sheet has to contain the error colour of the theme in force.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                order << b->text() + QLatin1Char('/') + b->property("variant").toString();
            everythingStyle = dialog->findChild<QPushButton*>(QStringLiteral("library_delete_everything"))->styleSheet();
            dialog->findChild<QPushButton*>(c.button)->click();
        });
        EXPECT_EQ(askLibraryDeleteModeInDialog(&host, QStringLiteral("Delete “Music”?"), QStringLiteral("1 item")), c.mode)
            << c.button.toStdString();
        EXPECT_EQ(order, (QStringList{QStringLiteral("Cancel/text"), QStringLiteral("Move contents to parent/outlined"),
                                      QStringLiteral("Delete if empty/outlined"), QStringLiteral("Delete everything/filled")}));
        EXPECT_TRUE(everythingStyle.contains(AppColors::css(AppTheme::installed().scheme.error)));
    }

    const QList<std::pair<QString, QString>> choices{{QString(), QStringLiteral("Library Root")},
                                                     {QStringLiteral("col_a"), QStringLiteral("Media")},
                                                     {QStringLiteral("col_b"), QStringLiteral("Summer")}};
    QStringList listed;
    answer(QStringLiteral("library_move_folder_dialog"), [&](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("library_move_folder_choices"));
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        EXPECT_FALSE(list->item(0)->icon().isNull());
        // Sends the signal that the list gives on a click. The dialog is closed by it, so one
        // click both chooses and confirms.
        list->itemClicked(list->item(2));
    });
    EXPECT_EQ(askLibraryMoveTargetInDialog(&host, QStringLiteral("Move “Music” to"), choices), QStringLiteral("col_b"));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Library Root"), QStringLiteral("Media"), QStringLiteral("Summer")}));
    answer(QStringLiteral("library_move_folder_dialog"), [](QDialog* dialog) {
        dialog->findChild<QListWidget*>(QStringLiteral("library_move_folder_choices"))->itemClicked(
            dialog->findChild<QListWidget*>(QStringLiteral("library_move_folder_choices"))->item(0));
    });
    // The first entry has an empty id, and the answer is that empty string inside the optional.
    // Dismissing the dialog gives nullopt, so a caller has to ask whether there is an answer
    // before looking at its value.
    EXPECT_EQ(askLibraryMoveTargetInDialog(&host, QStringLiteral("Move “Music” to"), choices), QString())
        << "the Library Root is the empty id";
    answer(QStringLiteral("library_move_folder_dialog"), [](QDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(askLibraryMoveTargetInDialog(&host, QStringLiteral("Move “Music” to"), choices), std::nullopt);
    // Files taken out of every folder go to the unsorted place, drawn as an inbox, not a home.
    const QImage inbox = AppIcon::icon(QStringLiteral("inbox"), QColor::fromRgba(AppTheme::installed().roles.textSecondary), 20)
                             .pixmap(QSize(20, 20), 2.0)
                             .toImage();
    // For files the first entry has to be drawn as the inbox, and for folders it must not be.
    // Comparing whole pictures covers both with one reference, drawn in the same colour, size and
    // pixel ratio.
    for (const LibraryMoveBase base : {LibraryMoveBase::unsorted, LibraryMoveBase::libraryRoot}) {
        QImage first;
        answer(QStringLiteral("library_move_folder_dialog"), [&first](QDialog* dialog) {
            first = dialog->findChild<QListWidget*>(QStringLiteral("library_move_folder_choices"))
                        ->item(0)
                        ->icon()
                        .pixmap(QSize(20, 20), 2.0)
                        .toImage();
            dialog->reject();
        });
        askLibraryMoveTargetInDialog(&host, QStringLiteral("Move to folder"), choices, base);
        EXPECT_EQ(first == inbox, base == LibraryMoveBase::unsorted) << int(base);
    }
}

// The context-menu key, or Shift+F10, on a focused row chooses it and opens its menu: the file's
// actions for a file, the folder's own for a folder.
TEST_F(LibraryScreenTest, TheContextMenuKeyOpensTheFocusedRowsMenu)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Photos 2024"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen) == QStringList{QStringLiteral("Summer"), QStringLiteral("beach")}; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    // Row 1 is the file and row 0 the folder. Both ways of asking for the menu are tried on the
    // file.
    const struct {
        int row;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString first;
    } cases[] = {{1, Qt::Key_Menu, Qt::NoModifier, QStringLiteral("Open file")},
                 {1, Qt::Key_F10, Qt::ShiftModifier, QStringLiteral("Open file")},
                 {0, Qt::Key_Menu, Qt::NoModifier, QStringLiteral("Open")}};
    for (const auto& c : cases) {
        screen->selectItems({});
        table->setFocus();
        // Moves the focus to the row without choosing it. If the row were chosen here already, the
        // check after the menu could not show that the key did it.
        table->selectionModel()->setCurrentIndex(table->model()->index(c.row, 0), QItemSelectionModel::NoUpdate);
        QString first;
        QTimer::singleShot(0, screen.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // The first entry tells the two menus apart: "Open file" belongs to a file and "Open"
            // to a folder.
            first = menu->actions().value(0) ? menu->actions().front()->text() : QString();
            menu->close();
        });
        QTest::keyClick(table, c.key, c.modifiers);
        EXPECT_EQ(first, c.first) << c.row << " " << int(c.key);
        if (c.row == 1) {
            EXPECT_EQ(screen->selectedItemIds(), QStringList{screen->items().front().id}) << "chosen before its menu";
        }
    }
}

// The menu of a file among several chosen ones is that file's own: its entries act on it alone.
TEST_F(LibraryScreenTest, AFilesMenuAmongSeveralChosenIsItsOwn)
{
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    screen->navigator().selectNode(LibraryCollectionSelection{collectionId(QStringLiteral("Summer"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(*screen).size() == 2 && screen->items().size() == 2; }, 10000));
    auto* table = screen->findChild<QTableView*>(QStringLiteral("library_contents_table"));
    // Both files are chosen, then the focus is put on the second without touching the choice. The
    // menu must go by the focused row and not by the number of chosen ones.
    screen->selectItems({screen->items().at(0).id, screen->items().at(1).id});
    table->setFocus();
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QStringList entries;
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Each entry is 48 high.
        EXPECT_GE(menu->actionGeometry(menu->actions().front()).height(), 48);
        menu->close();
    });
    QTest::keyClick(table, Qt::Key_Menu);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Open file"), QStringLiteral("Show in folder"), QStringLiteral("-"),
                                    QStringLiteral("Move to folder"), QStringLiteral("Add to playlist"),
                                    QStringLiteral("File details")}));
    EXPECT_EQ(screen->selectedItemIds().size(), 2) << "the choice stays as it was";

    // Its Move to folder asks for that file alone and leaves the choice as it was.
    moveTarget = std::nullopt;
    // Triggers the entry from inside the open menu and then closes it. The question is dismissed
    // by the nullopt above, so no file is moved.
    QTimer::singleShot(0, screen.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Move to folder"))
                action->trigger();
        menu->close();
    });
    QTest::keyClick(table, Qt::Key_Menu);
    // The move is started by the action and asks its question later on the event loop. The
    // question having been asked once shows that the entry was carried out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moveChoices.size() == 1; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->selectedItemIds().size(), 2) << "a file's own move keeps the choice";
}

// The inspector's preview shows the download's picture, and where that file cannot be read, the
// download's other address; without either it keeps the kind's glyph.
TEST_F(LibraryScreenTest, TheInspectorPreviewShowsTheDownloadsPictureOrItsOtherAddress)
{
    const QString drawn = env.path(QStringLiteral("pictures/drawn.png"));
    const QString other = env.path(QStringLiteral("pictures/other.png"));
    QDir().mkpath(QFileInfo(drawn).path());
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(drawn));
    ASSERT_TRUE(red.save(other));

    // For each download the path of its picture, its other address and the state the picture
    // should reach. The second has a path that leads nowhere, so it has to end in the state for
    // the other address. The third has neither and gets no picture widget at all.
    const struct {
        const char* file;
        QString local, remote;
        std::optional<AppCachedImage::State> state;
    } cases[] = {{"drawn.mp4", drawn, QString(), AppCachedImage::State::image},
                 {"moved.mp4", env.path(QStringLiteral("pictures/gone.png")), other, AppCachedImage::State::fallbackAddress},
                 {"bare.mp4", QString(), QString(), std::nullopt}};
    auto screen = makeScreen();
    waitReconciled(*screen, 1);
    const QString music = collectionId(QStringLiteral("Music"));
    const QString folder = QDir(root).filePath(QStringLiteral("Music"));
    for (const auto& c : cases) {
        db::DownloadsCompanion values;
        // The two fields are set only when there is something to put in them. A field left alone
        // is stored as absent, which is the case of the third download.
        if (!c.local.isEmpty())
            values.localThumbnailPath = c.local;
        if (!c.remote.isEmpty())
            values.thumbnail = c.remote;
        completedDownload(folder, QLatin1String(c.file), music, values);
    }
    screen->navigator().selectNode(LibraryCollectionSelection{music});
    // The three downloads and the song that was in the folder before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 4; }, 10000));
    for (const auto& c : cases) {
        QString id;
        for (const LibraryMediaItem& item : screen->items())
            if (item.filename == QLatin1String(c.file))
                id = item.id;
        screen->selectItems({id});
        auto* preview = screen->findChild<QLabel*>(QStringLiteral("library_inspector_preview"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }, 5000));
        // Looked up anew for each item, as the picture widget belongs to the preview of the item
        // shown and is missing when there is nothing to load.
        auto* picture = preview->findChild<AppCachedImage*>(QStringLiteral("library_inspector_picture"));
        if (!c.state) {
            EXPECT_EQ(picture, nullptr) << c.file;
            EXPECT_FALSE(preview->pixmap().isNull()) << "the kind's glyph";
            continue;
        }
        ASSERT_NE(picture, nullptr) << c.file;
        // Loading takes place in the background, so the state is polled. Reaching the state for
        // the other address includes the failed attempt at the first one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return picture->state() == *c.state; }, 10000))
            << c.file << " " << int(picture->state());
        // The picture covers the whole preview, so nothing of the glyph or the ground behind it is
        // seen at the edges.
        EXPECT_EQ(picture->geometry(), preview->rect());
    }
}
