// The library screen's commands over folders and items, as the toolbar, menus and keys start
// them: each writes only once the Library Root may be written.
#include "features/library/presentation/library_screen/library_screen.h"

#include "core/widgets/keyed_tree_model.h"
#include "core/database/queries/user_playlist_queries.h"
#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_snack_bar.h"
#include "features/library/presentation/library_screen/library_compact_inspector.h"
#include "features/library/presentation/library_screen/library_contents_pane.h"
#include "features/library/presentation/library_screen/library_folder_tree.h"
#include "features/library/presentation/library_screen/library_inspector_pane.h"
#include "features/library/presentation/library_refusal_text.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"

#include <limits>

#include <QSet>
#include <QClipboard>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QTreeView>

namespace tarvo {

using namespace library_screen;

namespace {

// "Process exited with code N", then the trimmed error output (else the standard output) when
// either says something.
QString libraryProcessErrorMessage(const ProcessResult& result)
{
    // An exit code of 1 with blank error output and "no handler\n" on standard output gives
    // "Process exited with code 1: no handler". With both streams blank, the sentence about the
    // code stands alone.
    QString text = QStringLiteral("Process exited with code %1").arg(result.exitCode);
    const QString detail =
        result.stderrText.trimmed().isEmpty() ? result.stdoutText.trimmed() : result.stderrText.trimmed();
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

// The file types a playlist plays, by lower-cased extension with its dot.
const QSet<QString>& libraryPlaylistExtensions()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    // Lookups compare exact text: ".mp3" is found, while "mp3" and ".MP3" are not, so callers must
    // hand in the lower-case form with its dot.
    static const QSet<QString> playable{QStringLiteral(".aac"), QStringLiteral(".avi"), QStringLiteral(".flac"),
                                        QStringLiteral(".m4a"), QStringLiteral(".mkv"), QStringLiteral(".mov"),
                                        QStringLiteral(".mp3"), QStringLiteral(".mp4"), QStringLiteral(".ogg"),
                                        QStringLiteral(".opus"), QStringLiteral(".wav"), QStringLiteral(".webm"),
                                        QStringLiteral(".wma")};
    return playable;
}

// A notice that stays until the user closes it: past a minute it shows no countdown either.
constexpr int kLibraryNoticeUntilDismissedMs = std::numeric_limits<int>::max();

} // namespace

// Awaits a library task with the busy flag raised and turns its outcome into a plain value.
// Failure is shown to the user here, so a caller that gets nothing back has only to stop. Nothing
// comes back either when the screen was destroyed during the wait, which is why callers still test
// their own pointer to it.
template <class T> QCoro::Task<std::optional<T>> LibraryScreen::runOperation(QCoro::Task<Result<T>> task)
{
    // The coroutine can resume after the widget has been destroyed. QPointer turns null at that
    // moment, so it has to be tested after the await and before any member is read or written.
    QPointer<LibraryScreen> self(this);
    m_operationRunning = true;
    applyLayout();
    const Result<T> result = co_await task;
    // With the screen gone there is no flag to lower and no layout to apply, so this exit must
    // come before both.
    if (!self)
        co_return std::nullopt;
    m_operationRunning = false;
    applyLayout();
    if (result.isFailure()) {
        showError(libraryFailureText(*result.exceptionOrNull()));
        co_return std::nullopt;
    }
    // The value is copied out, because the result is a local of this coroutine and goes when it
    // ends. A failure has already left above, so there is data to read.
    co_return *result.dataOrNull();
}

// The same course as runOperation for tasks that succeed without a value, so a bool takes the
// place of the optional. False means either a failure already shown or a screen that is gone; true
// is returned only while the screen still exists.
QCoro::Task<bool> LibraryScreen::runVoidOperation(QCoro::Task<Result<void>> task)
{
    QPointer<LibraryScreen> self(this);
    m_operationRunning = true;
    applyLayout();
    const Result<void> result = co_await task;
    if (!self)
        co_return false;
    m_operationRunning = false;
    applyLayout();
    if (result.isFailure()) {
        showError(libraryFailureText(*result.exceptionOrNull()));
        co_return false;
    }
    co_return true;
}

// Reconciles the library on demand, then reads the recovery state again. The busy flag is handled
// here rather than through runOperation because reconcileLibrary gives no Result: its failures
// arrive as exceptions. A request made while another operation runs is dropped without a message.
QCoro::Task<> LibraryScreen::refreshLibrary()
{
    if (m_operationRunning)
        co_return;
    QPointer<LibraryScreen> self(this);
    m_operationRunning = true;
    applyLayout();
    QCoro::Task<> reconciling = reconcileLibrary(true);
    try {
        co_await reconciling;
    } catch (const std::exception& e) {
        // The cast of the address yields null for anything but the application's own Exception, so
        // the static_cast is reached only for that type. Other standard exceptions get the general
        // text instead.
        if (self)
            showError(dynamic_cast<const Exception*>(&e) ? libraryFailureText(static_cast<const Exception&>(e))
                                                         : exceptionText(e));
    }
    if (!self)
        co_return;
    // Reached after success and after a caught failure alike, so a failed reconciliation does not
    // leave the screen busy.
    m_operationRunning = false;
    applyLayout();
    // The journal is replayed again, so the banner shows what is still unresolved.
    QCoro::Task<> recovering = readRecovery(true);
    // Awaited after the busy flag is down, and also when the reconciliation above failed, so the
    // recovery state is read again in both cases.
    co_await recovering;
}

// The gate that writing commands await before they ask the user anything. It refuses quietly while
// an operation runs, with a message when the storage is offline, and otherwise depends on the root
// being confirmed. Since it suspends, the caller must check that the screen still exists even
// after a true answer.
QCoro::Task<bool> LibraryScreen::ensureWritableLibraryRoot()
{
    if (m_operationRunning)
        co_return false;
    if (m_state->storageOffline()) {
        showError(lx(QStringLiteral("storageOfflineBody")));
        co_return false;
    }
    QPointer<LibraryScreen> self(this);
    // Asked before the confirmation below, which may itself change the answer. The earlier state
    // is needed at the end to tell a newly confirmed root from one that already was.
    QCoro::Task<bool> checking = m_services.roots->isConfirmed(root());
    const bool wasConfirmed = co_await checking;
    if (!self)
        co_return false;
    // The full confirmation also settles a post-download move that would take files away.
    if (m_services.confirmLibraryRoot) {
        QCoro::Task<bool> confirming = m_services.confirmLibraryRoot(this);
        // The await stands first in the condition, so the pointer is tested after the wait and not
        // before it. A refusal ends the gate without a further message from here.
        if (!co_await confirming || !self)
            co_return false;
    } else if (!wasConfirmed) {
        // Without a confirmation service nothing here can confirm the root, so one that was not
        // confirmed already is refused.
        co_return false;
    }
    if (!wasConfirmed) {
        // Watching starts here only when the root went from unconfirmed to confirmed during this
        // call; a root confirmed earlier does not start it a second time. The task is connected
        // rather than awaited, so the gate answers without waiting for it to finish.
        QCoro::Task<> watching = watchLibraryRoot(root());
        QCoro::connect(std::move(watching), this, [] {});
    }
    co_return true;
}

// Creates a folder under the given parent, else under the selected folder, else at the top level.
// The parent is taken by value because the coroutine still needs it after the caller's own
// arguments are gone.
QCoro::Task<> LibraryScreen::createCollection(std::optional<QString> parentId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    // The selection is read after the gate, so it is the one in force when the name is asked. A
    // system node such as all files leaves the parent empty, which makes a top-level folder.
    if (!parentId) {
        if (const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection()))
            parentId = c->collectionId;
    }
    const std::optional<QString> name =
        m_services.prompts.askName(this, lx(QStringLiteral("newCollection")), lx(QStringLiteral("create")), QString());
    // No value means the prompt was cancelled. A name of nothing but spaces is treated the same
    // way and ends the command without an error; any other name goes on to the repository
    // untrimmed.
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    QCoro::Task<Result<LibraryCollection>> task = m_services.repository->createCollection(root(), *name, parentId);
    const Result<LibraryCollection> created = co_await task;
    if (!self)
        co_return;
    if (created.isFailure()) {
        showError(libraryFailureText(*created.exceptionOrNull()));
        co_return;
    }
    // A top-level folder has no parent row to hold open, hence the test. This comes before the
    // selection moves to the new folder beneath that parent.
    if (parentId)
        m_treePane->keepOpen(*parentId);
    // The new folder is where the user goes next.
    selectNode(LibraryCollectionSelection{created.dataOrNull()->id}, false);
}

// The shared opening of the rename, delete and move commands: find the folder, then pass the gate.
// Nothing comes back for an unknown id, a refused gate or a destroyed screen, so callers need just
// one test for all three besides their own pointer.
QCoro::Task<std::optional<LibraryCollection>> LibraryScreen::writableCollection(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    // Looked up before the gate, so an id that is no longer listed ends here without asking the
    // user to confirm a root. The copy keeps the folder's data usable across the waits that
    // follow, even if the list changes meanwhile.
    const std::optional<LibraryCollection> collection = collectionById(collectionId);
    if (!collection)
        co_return std::nullopt;
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return std::nullopt;
    co_return collection;
}

QCoro::Task<> LibraryScreen::renameCollection(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryCollection>> gated = writableCollection(collectionId);
    const std::optional<LibraryCollection> collection = co_await gated;
    if (!collection || !self)
        co_return;
    // The folder's present name goes to the prompt as its last argument, where creating a folder
    // passes an empty one.
    const std::optional<QString> name =
        m_services.prompts.askName(this, lx(QStringLiteral("renameCollection")), lx(QStringLiteral("rename")),
                                   collection->name);
    // An unchanged name goes to the repository like any other: it decides that nothing changes.
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    QCoro::Task<Result<LibraryCollection>> task = m_services.repository->renameCollection(collectionId, root(), *name);
    const Result<LibraryCollection> renamed = co_await task;
    if (self && renamed.isFailure())
        showError(libraryFailureText(*renamed.exceptionOrNull()));
}

// Deletes a folder in a fixed order: gate, measure, choose the mode, confirm again if the contents
// go too, then delete. Each step can end the command, and nothing is handed to the deletion
// service for removal until all the answers are in.
QCoro::Task<> LibraryScreen::deleteCollection(QString collectionId)
{
    if (!m_services.deletion)
        co_return;
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryCollection>> gated = writableCollection(collectionId);
    const std::optional<LibraryCollection> collection = co_await gated;
    if (!collection || !self)
        co_return;
    // Measured before anything is asked, because the question itself states the number of items
    // and their total size. If the measuring fails, the error is shown and the user is never
    // asked.
    QCoro::Task<Result<LibraryFolderDeleteImpact>> measuring = m_services.deletion->measure(collectionId, root());
    const Result<LibraryFolderDeleteImpact> impact = co_await measuring;
    if (!self)
        co_return;
    if (impact.isFailure()) {
        showError(libraryFailureText(*impact.exceptionOrNull()));
        co_return;
    }
    const LibraryFolderDeleteImpact& measured = *impact.dataOrNull();
    const std::optional<LibraryFolderDeleteMode> mode = m_services.prompts.chooseDeleteMode(
        this, lx(QStringLiteral("deleteFolderTitle"), {{QStringLiteral("name"), collection->name}}),
        lx(QStringLiteral("deleteFolderBody"), {{QStringLiteral("count"), QString::number(measured.itemCount)},
                                                {QStringLiteral("size"), FileUtils::formatBytes(measured.totalBytes)}}));
    // No mode means the user backed out of the choice, which leaves the folder as it is.
    if (!self || !mode)
        co_return;
    // Everything in it goes: asked a second time.
    if (*mode == LibraryFolderDeleteMode::deleteContents &&
        !m_services.prompts.confirm(this, lx(QStringLiteral("deleteFilesPermanentlyTitle")),
                                    lx(QStringLiteral("deleteFolderPermanentBody"),
                                       {{QStringLiteral("name"), collection->name}}),
                                    lx(QStringLiteral("deletePermanently"))))
        co_return;
    if (!self)
        co_return;
    QCoro::Task<Result<void>> deleting = m_services.deletion->deleteCollection(*collection, root(), *mode);
    QCoro::Task<bool> running = runVoidOperation(std::move(deleting));
    // False covers a failure, which runVoidOperation has already shown, and a destroyed screen. In
    // both cases the selection is left alone.
    const bool deleted = co_await running;
    if (!self || !deleted)
        co_return;
    // The deleted folder may have been the selected one, so the selection goes to a node that
    // still exists, whatever was selected before. The false argument leaves a floating tree pane
    // open, as when walking the tree by keys.
    selectNode(LibrarySystemSelection{LibrarySystemNode::allFiles}, false);
}

// Moves a folder under another one or to the library root. The targets offered leave out the
// folder itself and its descendants, since a move into its own subtree would cut the branch off
// from the root.
QCoro::Task<> LibraryScreen::moveCollection(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryCollection>> gated = writableCollection(collectionId);
    const std::optional<LibraryCollection> collection = co_await gated;
    if (!collection || !self)
        co_return;
    // The folder and everything below it, found in passes until one adds nothing.
    QSet<QString> excluded{collectionId};
    // Passes are repeated because a child may be listed before its parent. For A holding B holding
    // C, listed as C, B, A, the first pass adds B, the second adds C and the third adds nothing
    // and ends the loop. Each further pass needs at least one new id, so the loop ends even if
    // parents formed a ring.
    for (bool grew = true; grew;) {
        grew = false;
        for (const LibraryCollection& c : std::as_const(m_collections)) {
            if (c.parentId && excluded.contains(*c.parentId) && !excluded.contains(c.id)) {
                excluded.insert(c.id);
                grew = true;
            }
        }
    }
    // The empty id stands for the library root. It is a real answer and differs from an absent
    // one, which means the prompt was cancelled.
    QList<std::pair<QString, QString>> choices{{QString(), lx(QStringLiteral("libraryRoot"))}};
    for (const LibraryCollection& c : std::as_const(m_collections)) {
        if (!excluded.contains(c.id))
            choices.push_back({c.id, c.name});
    }
    const std::optional<QString> target = m_services.prompts.chooseTarget(
        this, lx(QStringLiteral("moveFolderTitle"), {{QStringLiteral("name"), collection->name}}), choices,
        LibraryMoveBase::libraryRoot);
    if (!self || !target)
        co_return;
    // The empty id becomes an empty parent here. No position among the new siblings is given,
    // while reorderCollection passes one.
    QCoro::Task<Result<LibraryCollection>> moving = m_services.repository->moveCollection(
        collectionId, root(), target->isEmpty() ? std::nullopt : std::optional<QString>(*target), std::nullopt);
    const Result<LibraryCollection> moved = co_await moving;
    if (!self)
        co_return;
    // Success drops the file marks, the anchor and the inspected item; clearSelection does not
    // change which folder is selected.
    if (moved.isFailure())
        showError(libraryFailureText(*moved.exceptionOrNull()));
    else
        clearSelection();
}

// Brings a picked folder, or picked files, into the library. All questions are asked before the
// importer starts, so cancelling any of them changes nothing. The import runs under the busy flag,
// and the library is reconciled before the outcome is told.
QCoro::Task<> LibraryScreen::importMedia(bool folder, std::optional<QString> collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    QString pickedFolder;
    QStringList pickedFiles;
    if (folder) {
        pickedFolder = m_services.prompts.pickFolder(this);
        if (!self || pickedFolder.isEmpty())
            co_return;
    } else {
        // Empty paths are dropped here, so a pick made up of nothing else counts as no pick at all
        // and ends below.
        for (const QString& path : m_services.prompts.pickFiles(this))
            if (!path.isEmpty())
                pickedFiles << path;
        if (!self || pickedFiles.isEmpty())
            co_return;
    }
    const std::optional<LibraryImportMode> mode = m_services.prompts.chooseImportMode(
        this, lx(folder ? QStringLiteral("addFolderToLibrary") : QStringLiteral("addFilesToLibrary")),
        lx(QStringLiteral("copyMoveExplanation")));
    if (!self || !mode)
        co_return;
    // A folder passed by the caller wins over the selection. With neither, the id stays empty and
    // the importer is given no folder.
    if (!collectionId) {
        if (const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection()))
            collectionId = c->collectionId;
    }
    // Declared outside the branches so both imports end in one test below. It stays empty when the
    // import failed, which runOperation has already shown, or when the screen is gone.
    std::optional<LibraryImportReport> report;
    if (folder) {
        QCoro::Task<Result<LibraryImportReport>> task =
            m_services.importer->importFolder(collectionId, root(), *mode, pickedFolder);
        QCoro::Task<std::optional<LibraryImportReport>> running = runOperation(std::move(task));
        report = co_await running;
    } else {
        QCoro::Task<Result<LibraryImportReport>> task =
            m_services.importer->importFiles(collectionId, root(), *mode, pickedFiles);
        QCoro::Task<std::optional<LibraryImportReport>> running = runOperation(std::move(task));
        report = co_await running;
    }
    if (!self || !report)
        co_return;
    // Started once runOperation has lowered the busy flag, and awaited in full, so the notice
    // about added files comes after the reconciliation.
    QCoro::Task<> reconciling = reconcileLibrary(false);
    co_await reconciling;
    if (!self)
        co_return;
    if (report->notImported.isEmpty()) {
        AppSnackBar::success(this, lxp(QStringLiteral("filesAddedToLibrary"), report->importedCount));
        co_return;
    }
    // What stayed behind is said by name, never left out without a word.
    constexpr int kNamedSkips = 5;
    QStringList said{lxp(QStringLiteral("filesAddedToLibrary"), report->importedCount),
                     lxp(QStringLiteral("filesNotImported"), report->notImported.size())};
    // Two count lines come first, then at most five names. With seven files skipped the message
    // has eight lines: two counts, five names and the closing "…". With exactly five there are
    // seven lines and no "…".
    for (qsizetype i = 0; i < report->notImported.size() && i < kNamedSkips; ++i) {
        const LibraryImportSkip& skip = report->notImported.at(i);
        // Starts as the importer's own detail. Three of the reasons replace it with a fixed text;
        // a failed transfer keeps it, because there the detail says what went wrong.
        QString why = skip.detail;
        switch (skip.reason) {
        case LibraryImportSkip::Reason::nameNotText: why = lx(QStringLiteral("nameNotText")); break;
        case LibraryImportSkip::Reason::tooDeep: why = lx(QStringLiteral("importTooDeep")); break;
        case LibraryImportSkip::Reason::notAFile: why = lx(QStringLiteral("importNotAFile")); break;
        case LibraryImportSkip::Reason::transferFailed: break;
        }
        said << skip.path + QStringLiteral(": ") + why;
    }
    if (report->notImported.size() > kNamedSkips)
        said << QStringLiteral("…");
    showError(said.join(QLatin1Char('\n')));
}

// Moves the given files into a folder, or out of every folder when the target is empty. The ids
// are matched against the current page before the gate, so a list that no longer fits ends here
// without troubling the user.
QCoro::Task<> LibraryScreen::moveItems(QStringList mediaIds, std::optional<QString> targetCollectionId)
{
    QPointer<LibraryScreen> self(this);
    // In the page's order, not the drag's: where two files share a name, the one listed first keeps it.
    QList<LibraryMediaItem> moving;
    // The set makes the test per item quick, but it also merges repeated ids, while the later
    // check counts the list as it came. The ids a, a find one item against a count of two, and
    // nothing moves, so callers must pass each id once.
    const QSet<QString> wanted(mediaIds.begin(), mediaIds.end());
    for (const LibraryMediaItem& item : m_items) {
        if (wanted.contains(item.id))
            moving << item;
    }
    // All or nothing: ids dragged from a page that has since changed would otherwise move a part of what the
    // user picked up.
    if (moving.isEmpty() || moving.size() != mediaIds.size() || !m_services.mover)
        co_return;
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    QCoro::Task<Result<void>> task = m_services.mover->move(targetCollectionId, moving, root());
    QCoro::Task<bool> running = runVoidOperation(std::move(task));
    // The await is evaluated first, then the pointer. After a failed move the files stay chosen,
    // so the user can try again with the same choice.
    if (co_await running && self)
        clearSelection();
}

// The chosen ids are handed over by value, so a choice that changes while the folder is being
// asked for does not alter what is moved.
QCoro::Task<> LibraryScreen::moveSelectedItems()
{
    QCoro::Task<> moving = moveItemsToAskedFolder(selectedItemIds());
    co_await moving;
}

// Asks for a target folder and then leaves the work to moveItems. It serves both the chosen files
// and the single file of a row's menu, so it takes its ids from the caller and never from the
// current choice.
QCoro::Task<> LibraryScreen::moveItemsToAskedFolder(QStringList ids)
{
    QPointer<LibraryScreen> self(this);
    if (ids.isEmpty())
        co_return;
    // No folder is asked for while the library cannot be written (an operation running, the
    // storage offline, the root not confirmed); the move itself asks again.
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    // No folder first (the files become unsorted), then every folder, the one they are in too.
    QList<std::pair<QString, QString>> choices{{QString(), lx(QStringLiteral("unsorted"))}};
    // Each folder is offered by its path, because two folders with the same name under different
    // parents would otherwise look alike in the list. The loop runs without a wait, so the list
    // cannot change under it.
    for (const LibraryCollection& c : m_collections) {
        const QList<LibraryBreadcrumbSegment> chain = libraryBreadcrumbSegments(
            m_collections, LibraryCollectionSelection{c.id}, QString(), QString(), systemNodeLabel);
        // The first breadcrumb is left out, as it comes before the folders. A chain of three
        // labels, the last two being Music and Live, becomes "Music / Live".
        QStringList names;
        for (qsizetype i = 1; i < chain.size(); ++i)
            names << chain[i].label;
        choices.push_back({c.id, names.join(QStringLiteral(" / "))});
    }
    // As in moveCollection, an empty id is an answer (here: unsorted) and an absent value is a
    // cancelled prompt.
    const std::optional<QString> target =
        m_services.prompts.chooseTarget(this, lx(QStringLiteral("moveToCollection")), choices, LibraryMoveBase::unsorted);
    if (!self || !target)
        co_return;
    // moveItems compares the ids with the page again, so if a file left the page while the prompt
    // was open, nothing is moved.
    QCoro::Task<> moving = moveItems(ids, target->isEmpty() ? std::nullopt : std::optional<QString>(*target));
    co_await moving;
}

// Starts the opening and returns at once, for callers that are not coroutines. Failures are shown
// by openItemFile itself, so there is nothing to do on completion.
void LibraryScreen::openItem(const QString& mediaId)
{
    QCoro::Task<> opening = openItemFile(mediaId);
    QCoro::connect(std::move(opening), this, [] {});
}

// Opens a file in three stages: the stored name must stay within the stored folder, the file must
// be on disk, and then the opener runs. Opening only reads, so the writable gate is not used.
QCoro::Task<> LibraryScreen::openItemFile(QString mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item || !m_services.openFile)
        co_return;
    // A stored name that climbs out of its folder is never opened.
    const std::optional<QString> path = FileUtils::resolvePathWithinRoot(item->filename, item->path);
    // An empty name or folder and an absolute name are refused as well, whatever the resolver said
    // of them. The user sees no message; the log gets the item's id.
    if (!path || item->filename.isEmpty() || item->path.isEmpty() || QDir::isAbsolutePath(item->filename)) {
        appLogger().warning(QStringLiteral("Refused to open library item outside its save directory: ") + item->id);
        co_return;
    }
    // The list may be older than the disk: the file is looked for again.
    if (!QFileInfo(*path).isFile()) {
        // A missing file is an ordinary event, unlike a name outside its folder, so here the user
        // is told.
        showError(lx(QStringLiteral("fileMissingAtSavedLocation")));
        // The rows look at the disk again, so this one is marked missing now.
        rebuildContents();
        co_return;
    }
    // Made only now because nothing has suspended before this point; from the await onwards the
    // screen may be gone.
    QPointer<LibraryScreen> self(this);
    try {
        // The call stands inside the try with its await, so an exception from either is caught. A
        // program that started and failed is told apart by its exit code instead; both end in the
        // same message with a different detail.
        QCoro::Task<ProcessResult> running = m_services.openFile(*path);
        const ProcessResult result = co_await running;
        if (self && result.exitCode != 0)
            showError(lx(QStringLiteral("openFileFailed"), {{QStringLiteral("error"), libraryProcessErrorMessage(result)}}));
    } catch (const std::exception& error) {
        if (self)
            showError(lx(QStringLiteral("openFileFailed"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}}));
    }
}

// Points an item at another file the user picks. True is returned only when the record was changed
// and the screen still exists; cancelling, a file that does not qualify and a failed change all
// give false.
QCoro::Task<bool> LibraryScreen::relinkItem(QString mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item || !m_services.relinkMedia)
        co_return false;
    const QString picked = m_services.prompts.pickRelinkFile(this);
    if (picked.isEmpty())
        co_return false;
    // Only a regular media file inside the Library Root, links resolved, may take the item's place.
    const QFileInfo file(picked);
    // canonicalFilePath resolves links and ".." and is empty for a path that does not exist. Both
    // sides have to be resolved, or a root reached through a link would never match the files
    // inside it.
    const QString realRoot = QFileInfo(root()).canonicalFilePath();
    const QString realFile = file.canonicalFilePath();
    // Only the part after the last dot counts: "Song.Live.MP3" gives ".mp3". A name without a dot
    // gives just ".".
    const QString extension = QLatin1Char('.') + file.suffix().toLower();
    // The link test uses the picked path, since the resolved one no longer shows that it was a
    // link. The slash after the root matters: with the root /media/lib, the file /media/lib2/a.mp3
    // begins with the same text but not with "/media/lib/". An empty resolved path is refused
    // first, as an empty root would match any absolute file.
    if (file.isSymLink() || !file.isFile() || realRoot.isEmpty() || realFile.isEmpty() ||
        !realFile.startsWith(realRoot + QLatin1Char('/')) ||
        !LibraryDiscoveryService::mediaExtensions().contains(extension)) {
        showError(lx(QStringLiteral("relinkInsideLibrary")));
        co_return false;
    }
    QPointer<LibraryScreen> self(this);
    // The item is stored by the resolved path, split into folder and name as the other commands
    // read it, with the size taken from the same file.
    const QFileInfo resolved(realFile);
    try {
        QCoro::Task<> relinking =
            m_services.relinkMedia(item->id, resolved.absolutePath(), resolved.fileName(), resolved.size());
        co_await relinking;
    } catch (const std::exception& error) {
        if (self)
            showError(lx(QStringLiteral("relinkFailed"), {{QStringLiteral("error"), readableMessage(error)}}));
        co_return false;
    }
    if (!self)
        co_return false;
    // The file is another one now: its media facts are read again.
    m_inspector->forgetFacts();
    AppSnackBar::success(this, lx(QStringLiteral("fileRelinked")));
    // Must follow forgetFacts, so that the inspector is filled for the new file and not from what
    // was remembered of the old one.
    refreshInspector();
    co_return true;
}

// Sends files to a playlist the user picks through the service. Ids are first narrowed to listed
// items of a playable type that are on disk, in the order given. What was dropped is counted in
// the notice, and if nothing is left the service is not called.
QCoro::Task<> LibraryScreen::addItemsToPlaylist(QStringList mediaIds)
{
    if (!m_services.addToPlaylist)
        co_return;
    const QSet<QString>& playable = libraryPlaylistExtensions();
    QStringList kept;
    for (const QString& id : mediaIds) {
        const std::optional<LibraryMediaItem> item = itemById(id);
        if (item && playable.contains(item->fileExtension()) && QFileInfo(item->fullPath()).isFile())
            kept << id;
    }
    if (kept.isEmpty()) {
        showError(lx(QStringLiteral("selectPlayableMedia")));
        co_return;
    }
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryScreenServices::PlaylistAddition>> asking = m_services.addToPlaylist(this, kept);
    const std::optional<LibraryScreenServices::PlaylistAddition> added = co_await asking;
    // No addition means the service ended without one; the files then stay chosen and nothing is
    // announced.
    if (!self || !added)
        co_return;
    // With five ids given and three kept, two are reported as skipped. At zero the suffix is left
    // empty, so the sentence says nothing of skipping.
    const qint64 skipped = mediaIds.size() - kept.size();
    const QString suffix = skipped == 0 ? QString() : lxp(QStringLiteral("itemsSkippedSuffix"), skipped);
    AppSnackBar::success(this, lx(QStringLiteral("itemsAddedToPlaylist"),
                                  {{QStringLiteral("items"), lxp(QStringLiteral("itemsAddedCount"), added->addedCount)},
                                   {QStringLiteral("name"), added->title},
                                   {QStringLiteral("suffix"), suffix}}));
    clearSelection();
}

// Makes a new playlist from a folder's playable files. It reads and filters the items, asks for a
// name while telling how many fit, creates the playlist, fills it, and offers to open it. The
// library's files are not changed, so the writable gate is not needed.
QCoro::Task<> LibraryScreen::createPlaylistFromCollection(QString collectionId)
{
    if (!m_services.playlists || !m_services.database)
        co_return;
    const std::optional<LibraryCollection> collection = collectionById(collectionId);
    if (!collection)
        co_return;
    QPointer<LibraryScreen> self(this);
    // Read from the repository rather than from m_items, which holds what the contents show and
    // may belong to another folder. The screen's current sort sets the order of the playlist.
    QCoro::Task<Result<QList<LibraryMediaItem>>> reading =
        m_services.repository->getCollectionItemsSnapshot(collectionId, m_state->sort());
    const Result<QList<LibraryMediaItem>> snapshot = co_await reading;
    if (!self)
        co_return;
    if (snapshot.isFailure()) {
        showError(libraryFailureText(*snapshot.exceptionOrNull()));
        co_return;
    }
    const QList<LibraryMediaItem>& all = *snapshot.dataOrNull();
    QList<LibraryMediaItem> included;
    for (const LibraryMediaItem& item : all)
        if (libraryPlaylistExtensions().contains(item.fileExtension()) && QFileInfo(item.fullPath()).isFile())
            included << item;
    if (included.isEmpty()) {
        showError(lx(QStringLiteral("collectionHasNoPlayableMedia")));
        co_return;
    }
    // Files of other types count as skipped, as missing ones do.
    const qint64 skipped = all.size() - included.size();
    // The prompt is an optional service; without it the name stays absent and the command ends
    // just as after a cancel.
    const std::optional<QString> name =
        m_services.prompts.askPlaylistName
            ? m_services.prompts.askPlaylistName(this, collection->name, included.size(), skipped)
            : std::nullopt;
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    const QString title = name->trimmed();
    QList<qint64> downloadIds;
    for (const LibraryMediaItem& item : included)
        if (item.download && item.download->id > 0)
            downloadIds << item.download->id;
    // Downloads make the playlist whole on their side; a file that came without one (an import)
    // joins by its media item once the playlist exists.
    const bool throughDownloads = downloadIds.size() == included.size();
    // Only one of the two tasks is made. With ten files and ten download ids, the playlist is
    // created and filled in one call. With nine ids, an empty playlist is created and all ten
    // files are added below by media item, so the two ways are never mixed. The list is not empty
    // here, so zero never equals zero.
    QCoro::Task<Result<UserPlaylistWriteResult>> creating =
        throughDownloads ? m_services.playlists->addToUserPlaylist(downloadIds, std::nullopt, title)
                         : m_services.playlists->createUserPlaylist(title);
    const Result<UserPlaylistWriteResult> created = co_await creating;
    if (!self)
        co_return;
    if (created.isFailure()) {
        showError(libraryFailureText(*created.exceptionOrNull()));
        co_return;
    }
    const UserPlaylistWriteResult playlist = *created.dataOrNull();
    // From here on errors come as exceptions, from the future that adds the items, and no longer
    // as a Result.
    try {
        if (!throughDownloads) {
            QStringList mediaIds;
            for (const LibraryMediaItem& item : included)
                mediaIds << item.id;
            // Needs the id of the playlist just created, so it cannot run beside the creation. The
            // pointer is tested again after it, since the notice below uses the screen.
            QFuture<qint64> adding = db::addMediaItemsToUserPlaylist(*m_services.database, mediaIds, playlist.playlistId);
            co_await adding;
            if (!self)
                co_return;
        }
        const QString suffix = skipped == 0 ? QString() : lxp(QStringLiteral("unavailableFilesSkippedSuffix"), skipped);
        const QString message = l10nPlural(QStringLiteral("library.playlistCreated"), included.size(),
                                           {{QStringLiteral("count"), QString::number(included.size())},
                                            {QStringLiteral("name"), playlist.title},
                                            {QStringLiteral("suffix"), suffix}});
        // The notice may outlive the screen; its action holds only what it calls.
        std::shared_ptr<LibraryExplorerState> state = m_state;
        std::function<void()> openPlaylists = m_services.openPlaylists;
        // The action captures copies and not the screen itself, so pressing it later touches no
        // destroyed widget. The playlists node is selected first, then the optional callback is
        // run if there is one.
        SnackAction open{lx(QStringLiteral("open")), [state, openPlaylists] {
                             state->setSelection(LibrarySystemSelection{LibrarySystemNode::playlists});
                             if (openPlaylists)
                                 openPlaylists();
                         }};
        AppSnackBar::success(this, message, std::move(open), kLibraryNoticeUntilDismissedMs);
    } catch (const std::exception& error) {
        if (self)
            showError(readableMessage(error));
    }
}

// Shows a file in the system's file manager. The checks are made here, and only the wait for the
// outside program is left to revealItemFile.
void LibraryScreen::revealItem(const QString& mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item)
        return;
    // The resolved path itself is not used; this only asks whether the stored name stays inside
    // the stored folder. A refusal goes to the log and not to the user.
    if (!FileUtils::resolvePathWithinRoot(item->filename, item->path)) {
        appLogger().warning(QStringLiteral("Refused to reveal library item outside its save directory: ") + item->id);
        return;
    }
    if (!m_services.revealItem)
        return;
    QCoro::connect(revealItemFile(*item), this, [] {});
}

// Takes the item by value, since the coroutine outlives the call that started it and the page's
// list may be replaced while it waits. A non-zero exit code and an exception both lead to the same
// message.
QCoro::Task<> LibraryScreen::revealItemFile(LibraryMediaItem item)
{
    QPointer<LibraryScreen> self(this);
    try {
        QCoro::Task<ProcessResult> revealing = m_services.revealItem(item);
        const ProcessResult shown = co_await revealing;
        if (self && shown.exitCode != 0)
            showError(lx(QStringLiteral("openFileLocationFailed"), {{QStringLiteral("error"), libraryProcessErrorMessage(shown)}}));
    } catch (const std::exception& error) {
        if (self)
            showError(lx(QStringLiteral("openFileLocationFailed"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}}));
    }
}

// Opens the folder stored with the item and does not look for the file itself, so it works for an
// item whose file is missing.
QCoro::Task<> LibraryScreen::openItemFolder(QString mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item || !m_services.openFolder)
        co_return;
    QPointer<LibraryScreen> self(this);
    // A file manager that cannot be started at all says why, as one that fails does.
    try {
        QCoro::Task<ProcessResult> opening = m_services.openFolder(item->path);
        const ProcessResult opened = co_await opening;
        if (self && opened.exitCode != 0)
            showError(lx(QStringLiteral("openFolderFailed"), {{QStringLiteral("error"), libraryProcessErrorMessage(opened)}}));
    } catch (const std::exception& error) {
        if (self)
            showError(lx(QStringLiteral("openFolderFailed"), {{QStringLiteral("error"), readableMessage(error)}}));
    }
}

// Copies the stored path without looking at the disk. An unknown id changes neither the clipboard
// nor the screen.
void LibraryScreen::copyItemPath(const QString& mediaId)
{
    if (const std::optional<LibraryMediaItem> item = itemById(mediaId)) {
        QGuiApplication::clipboard()->setText(item->fullPath());
        AppSnackBar::info(this, lx(QStringLiteral("filePathCopied")));
    }
}

// Moves a folder by delta places among its siblings: -1 for up, 1 for down. The parent stays the
// same and only the position changes. A step past either end does nothing.
QCoro::Task<> LibraryScreen::reorderCollection(QString collectionId, int delta)
{
    const std::optional<LibraryCollection> moved = collectionById(collectionId);
    if (!moved)
        co_return;
    // The parents are compared as optionals, and two empty ones are equal, so top-level folders
    // count as siblings of one another.
    QList<LibraryCollection> siblings;
    for (const LibraryCollection& c : m_collections)
        if (c.parentId == moved->parentId)
            siblings << c;
    // The list need not come in sibling order, so it is sorted by position first. The stable sort
    // leaves folders with equal positions in the order they were listed, which keeps the result
    // predictable.
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](const LibraryCollection& a, const LibraryCollection& b) { return a.siblingPosition < b.siblingPosition; });
    qsizetype at = -1;
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings.at(i).id == collectionId)
            at = i;
    // With siblings A, B, C, moving B up goes from 1 to 0. Moving C down gives 3, which equals the
    // size, and the command stops. A folder that was not found keeps -1 and stops as well.
    const qsizetype target = at + delta;
    if (at < 0 || target < 0 || target >= siblings.size())
        co_return;
    QPointer<LibraryScreen> self(this);
    QCoro::Task<Result<LibraryCollection>> moving = m_services.repository->moveCollection(collectionId, root(), moved->parentId, target);
    const Result<LibraryCollection> result = co_await moving;
    if (self && result.isFailure())
        showError(libraryFailureText(*result.exceptionOrNull()));
}

// Opens a folder on disk. The path is asked of the repository, as a collection is known here by
// its id; a failure to resolve it is shown even where no opener is available.
QCoro::Task<> LibraryScreen::openCollectionFolder(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<Result<QString>> resolving = m_services.repository->resolveCollectionPath(collectionId, root());
    const Result<QString> path = co_await resolving;
    if (!self)
        co_return;
    if (path.isFailure()) {
        showError(libraryFailureText(*path.exceptionOrNull()));
        co_return;
    }
    if (!m_services.openFolder)
        co_return;
    // A file manager that cannot be started at all says why, as one that fails does.
    QString failure;
    try {
        QCoro::Task<ProcessResult> opening = m_services.openFolder(*path.dataOrNull());
        const ProcessResult opened = co_await opening;
        if (opened.exitCode != 0)
            failure = opened.stderrText;
    } catch (const std::exception& error) {
        failure = readableMessage(error);
    }
    if (self && !failure.isNull())
        showError(lx(QStringLiteral("openFolderFailed"), {{QStringLiteral("error"), failure}}));
}

// Takes a position in the coordinates of the tree's viewport, from a click or from the row's
// centre when handleCollectionKey asks for the menu.
void LibraryScreen::showTreeMenu(const QPoint& position)
{
    // Only a folder row has a menu: the root and the other nodes have none.
    const QModelIndex index = m_tree->indexAt(position);
    // The id is read from the first column, so a press on any column of the row finds it. An
    // invalid index yields an empty string, which the next test turns away.
    const QString id = index.siblingAtColumn(0).data(kNodeRole).toString();
    if (!index.isValid() || !collectionById(id))
        return;
    QMenu menu(this);
    addCollectionActions(menu, id);
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}

// Fills a menu with the commands for one folder. The actions capture the id by value, because the
// reference passed in need not last as long as they do.
void LibraryScreen::addCollectionActions(QMenu& menu, const QString& id)
{
    // The same 48-high entries as the contents' menus; the dividers between the groups are 16 high.
    menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; } QMenu::separator { height: 16px; }"));
    // Lets a plain menu slot start a coroutine without waiting for it; each command shows its own
    // errors. The actions hold copies of this lambda, since it is a local of the method.
    const auto start = [this](QCoro::Task<> task) { QCoro::connect(std::move(task), this, [] {}); };
    menu.addAction(lx(QStringLiteral("open")), this, [this, id] { selectNode(LibraryCollectionSelection{id}, true); });
    menu.addAction(lx(QStringLiteral("newFolder")), this, [this, id, start] { start(createCollection(id)); });
    menu.addAction(lx(QStringLiteral("addFiles")), this, [this, id, start] { start(importMedia(false, id)); });
    menu.addAction(lx(QStringLiteral("openFolder")), this, [this, id, start] { start(openCollectionFolder(id)); });
    menu.addSeparator();
    menu.addAction(lx(QStringLiteral("rename")), this, [this, id, start] { start(renameCollection(id)); });
    menu.addAction(lx(QStringLiteral("move")), this, [this, id, start] { start(moveCollection(id)); });
    // Up and down are offered only where the folder has a listed sibling on that side.
    const auto [at, siblings] = m_treePane->listedSiblingPlace(id);
    // With three siblings, the first (0) has up disabled, the last (2) has down disabled because 2
    // < 2 is false, and the middle one has both. A place below zero, for a folder not listed,
    // disables both.
    QAction* up = menu.addAction(lx(QStringLiteral("moveUp")), this, [this, id, start] { start(reorderCollection(id, -1)); });
    up->setEnabled(at > 0);
    QAction* down = menu.addAction(lx(QStringLiteral("moveDown")), this, [this, id, start] { start(reorderCollection(id, 1)); });
    down->setEnabled(at >= 0 && at < siblings - 1);
    // The same two services that createPlaylistFromCollection needs before it does anything, so
    // the entry is not shown where it would have no effect.
    if (m_services.playlists && m_services.database)
        menu.addAction(lx(QStringLiteral("createPlaylist")), this, [this, id, start] { start(createPlaylistFromCollection(id)); });
    menu.addSeparator();
    menu.addAction(l10n(QStringLiteral("common.delete")), this, [this, id, start] { start(deleteCollection(id)); });
}

// Handles the keys of the folder tree. True means the key is used up, even if it led nowhere;
// false leaves it to whoever handles it next. It acts only when the current row is a folder, and
// the order of the tests matters: menu, left and right, reordering, walking, then the plain
// commands.
bool LibraryScreen::handleCollectionKey(QKeyEvent* key)
{
    const QModelIndex current = m_tree->currentIndex().siblingAtColumn(0);
    const QString id = current.data(kNodeRole).toString();
    if (!current.isValid() || !collectionById(id))
        return false;
    // The keypad bit is removed, so Enter and the arrows on the keypad pass the tests for exact
    // modifiers like the main keys.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const int pressed = key->key();
    // F10 needs Shift and nothing else, while the Menu key works with any modifiers.
    const bool menuKey = pressed == Qt::Key_Menu || (pressed == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    static const QList<int> kTreeKeys{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,    Qt::Key_Down, Qt::Key_Return,
                                      Qt::Key_Enter, Qt::Key_Space, Qt::Key_F2,   Qt::Key_Delete};
    if (!menuKey && !kTreeKeys.contains(pressed))
        return false;
    // A key held down acts once.
    if (key->isAutoRepeat())
        return true;
    const auto start = [this](QCoro::Task<> task) { QCoro::connect(std::move(task), this, [] {}); };
    // Goes to a row only if it is a folder. An invalid index or another kind of node is ignored,
    // so a step beyond the folders leaves the selection where it is.
    const auto goTo = [this](const QModelIndex& row) {
        const QString target = row.siblingAtColumn(0).data(kNodeRole).toString();
        if (!row.isValid() || !collectionById(target))
            return;
        // Walking the tree keeps the floating pane open, so the next key still finds it; Enter
        // and Space close it.
        selectNode(LibraryCollectionSelection{target}, false);
        m_tree->setFocus(Qt::OtherFocusReason);
    };
    const bool listsChildren = m_treeModel->rowCount(current) > 0;
    const bool open = m_tree->isExpanded(current);
    if (menuKey) {
        // showTreeMenu looks the row up again by position, so it needs a point inside this row.
        // visualRect gives one in viewport coordinates, as that method expects.
        showTreeMenu(m_tree->visualRect(current).center());
        return true;
    }
    // A folder without children leaves the key to others. A closed one is opened and the selection
    // stays; on an open one the selection goes to its first child. Two presses therefore lead from
    // a closed folder into it.
    if (pressed == Qt::Key_Right) {
        if (!listsChildren)
            return false;
        if (!open)
            m_treePane->toggleNode(id);
        else
            goTo(m_treeModel->index(0, 0, current));
        return true;
    }
    // The mirror of Right: an open folder with children is closed first, and any other goes to its
    // parent. Where the parent is no folder, goTo does nothing, yet the key still counts as used.
    if (pressed == Qt::Key_Left) {
        if (open && listsChildren)
            m_treePane->toggleNode(id);
        else
            goTo(current.parent());
        return true;
    }
    const auto [at, siblings] = m_treePane->listedSiblingPlace(id);
    // Only a folder with a sibling above is moved. The first one does not enter here, so the key
    // goes on to the walking step below.
    if (ctrl && pressed == Qt::Key_Up && at > 0) {
        start(reorderCollection(id, -1));
        return true;
    }
    if (ctrl && pressed == Qt::Key_Down && at >= 0 && at < siblings - 1) {
        start(reorderCollection(id, 1));
        return true;
    }
    // Walking follows the visible rows and not the siblings, so Down from an open folder goes to
    // its first child.
    if (pressed == Qt::Key_Up || pressed == Qt::Key_Down) {
        // The folder before or after this one as the tree shows them; nothing beyond either end.
        goTo(pressed == Qt::Key_Up ? m_tree->indexAbove(current) : m_tree->indexBelow(current));
        return true;
    }
    // The commands below include deletion, so they answer only to the bare key: Ctrl+Delete or
    // Shift+F2 is passed on.
    if (modifiers != Qt::NoModifier)
        return false;
    // Of the listed keys just Enter, Return, Space, F2 and Delete can get this far, so the last
    // branch is Delete. A key added to kTreeKeys needs its own branch before it, or it would start
    // a deletion.
    if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter || pressed == Qt::Key_Space)
        selectNode(LibraryCollectionSelection{id}, true);
    else if (pressed == Qt::Key_F2)
        start(renameCollection(id));
    else
        start(deleteCollection(id));
    return true;
}

// Fills a menu with the commands for one file. Each action holds its own copy of the id and hands
// that on, so a choice that changes while the menu is open has no bearing on it.
void LibraryScreen::addFileActions(QMenu& menu, const QString& id)
{
    // The contents' menus have 48-high entries.
    menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    menu.addAction(lx(QStringLiteral("openFile")), this, [this, id] { openItem(id); });
    menu.addAction(lx(QStringLiteral("showInFolder")), this, [this, id] { revealItem(id); });
    menu.addSeparator();
    // This file alone, whatever else is chosen; the choice stays as it was.
    menu.addAction(lx(QStringLiteral("moveToCollection")), this,
                   [this, id] { QCoro::connect(moveItemsToAskedFolder({id}), this, [] {}); });
    if (m_services.addToPlaylist)
        menu.addAction(lx(QStringLiteral("addToPlaylist")), this, [this, id] {
            QCoro::connect(addItemsToPlaylist({id}), this, [] {});
        });
    menu.addAction(lx(QStringLiteral("fileDetails")), this, [this, id] { revealItemDetails(id); });
}

void LibraryScreen::showContentsMenu(const QPoint& position)
{
    // Grid and table share the base class, so one path serves both. The cast gives the two
    // branches a common type, and the position is read in the viewport of whichever view is shown.
    QAbstractItemView* view = m_gridView ? static_cast<QAbstractItemView*>(m_grid) : m_table;
    const QModelIndex at = view->indexAt(position);
    if (at.isValid() && at.data(kKindRole).toInt() == kFolderRow) {
        // A folder's own menu: open it, rename, move or delete it.
        const QString id = at.data(kNodeRole).toString();
        const auto start = [this](QCoro::Task<> task) { QCoro::connect(std::move(task), this, [] {}); };
        QMenu menu(this);
        menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
        menu.addAction(lx(QStringLiteral("open")), this, [this, id] { selectNode(LibraryCollectionSelection{id}, false); });
        menu.addSeparator();
        menu.addAction(lx(QStringLiteral("rename")), this, [this, id, start] { start(renameCollection(id)); });
        menu.addAction(lx(QStringLiteral("move")), this, [this, id, start] { start(moveCollection(id)); });
        menu.addSeparator();
        menu.addAction(l10n(QStringLiteral("common.delete")), this, [this, id, start] { start(deleteCollection(id)); });
        menu.exec(view->viewport()->mapToGlobal(position));
        return;
    }
    // A file's menu is the file's own, whatever else is chosen beside it: its commands act on it
    // alone (the toolbar acts on all that is chosen). Beside the rows there is no menu.
    if (!at.isValid() || at.data(kKindRole).toInt() != kItemRow)
        return;
    // The id is read from the index before the menu opens, so the index is not needed while the
    // menu runs.
    QMenu menu(this);
    addFileActions(menu, at.data(kNodeRole).toString());
    menu.exec(view->viewport()->mapToGlobal(position));
}

// ---- the chosen files

QList<LibraryCollection> LibraryScreen::childCollections() const
{
    // A search shows its hits alone, so no subfolders are listed beside them.
    if (m_state->searchActive())
        return {};
    // Left empty for the all files node, which then lists the top-level folders, as these have no
    // parent. A selected folder lists its direct children, and the other system nodes list none.
    std::optional<QString> parent;
    const LibraryNodeSelection selection = m_state->selection();
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection))
        parent = c->collectionId;
    else if (std::get<LibrarySystemSelection>(selection).node != LibrarySystemNode::allFiles)
        return {};
    QList<LibraryCollection> out;
    for (const LibraryCollection& c : m_collections) {
        if (c.parentId == parent)
            out << c;
    }
    return out;
}

// The marks are kept by the contents pane, and this and the two methods below pass through to it.
// The screen holds the anchor and the inspected item beside them, so a change of the marks must
// update those as well.
QStringList LibraryScreen::selectedItemIds() const
{
    return m_contentsPane->selectedItemIds();
}

QStringList LibraryScreen::draggedItemIds(const QString& pressedId) const
{
    return m_contentsPane->draggedItemIds(pressedId);
}

void LibraryScreen::markSelected(const QStringList& mediaIds)
{
    m_contentsPane->markSelected(mediaIds);
}

// Works out the new choice from a press: plain takes the one file, Ctrl or Meta toggles it, Shift
// takes the range from the anchor, and Ctrl with Shift adds that range to the choice. The marks,
// the inspected item and the inspector are then brought into line with it.
void LibraryScreen::chooseItemByPress(const QString& mediaId, Qt::KeyboardModifiers modifiers)
{
    const bool toggle = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool range = modifiers & Qt::ShiftModifier;
    QStringList chosen = selectedItemIds();
    // A Shift press without an anchor is not a range; it falls to the toggle or the plain case
    // below.
    if (range && m_selectionAnchorId) {
        qsizetype anchorAt = -1;
        qsizetype itemAt = -1;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id == *m_selectionAnchorId)
                anchorAt = i;
            if (m_items.at(i).id == mediaId)
                itemAt = i;
        }
        // From an anchor no longer on the page there is no range: the choice stays as it was.
        if (anchorAt >= 0 && itemAt >= 0) {
            if (!toggle)
                chosen.clear();
            // The anchor may lie on either side. With a, b, c, d, e on the page, the anchor at d
            // (3) and a press on b (1), the loop runs from 1 to 3 and takes b, c and d. Files
            // already chosen are passed over, so no id is listed twice.
            for (qsizetype i = std::min(anchorAt, itemAt); i <= std::max(anchorAt, itemAt); ++i)
                if (!chosen.contains(m_items.at(i).id))
                    chosen << m_items.at(i).id;
        }
    } else if (toggle) {
        // removeOne reports whether it found the id, so one call both tests and removes; only an
        // id that was not chosen is added.
        if (!chosen.removeOne(mediaId))
            chosen << mediaId;
    } else {
        chosen = {mediaId};
    }
    // A Shift press never moves the anchor, even where there was none.
    if (!range)
        m_selectionAnchorId = mediaId;
    markSelected(chosen);
    // A toggle that takes the file out of the choice leaves nothing inspected, even if other files
    // remain chosen.
    m_inspectedItemId = chosen.contains(mediaId) ? std::optional<QString>(mediaId) : std::nullopt;
    // Only where it fits at the time of the press: a window widened later does not open it uninvited.
    m_inspectorOpen = !toggle && chosen.size() == 1 && m_inspectedItemId.has_value() && m_layout.inspectorFits;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

// Replaces the choice with the given files. The first becomes the anchor for a later Shift press,
// and an empty list clears the anchor. The inspector opens for exactly one file; unlike a press,
// this does not ask whether the inspector fits.
void LibraryScreen::selectItems(const QStringList& mediaIds)
{
    m_selectionAnchorId = mediaIds.isEmpty() ? std::nullopt : std::optional<QString>(mediaIds.front());
    markSelected(mediaIds);
    m_inspectedItemId = mediaIds.size() == 1 ? std::optional<QString>(mediaIds.front()) : std::nullopt;
    m_inspectorOpen = mediaIds.size() == 1;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

// Chooses the files listed in m_items. On an empty page it returns before touching anything, as
// there is no first file to serve as anchor.
void LibraryScreen::selectAllItems()
{
    if (m_items.isEmpty())
        return;
    QStringList ids;
    for (const LibraryMediaItem& item : m_items)
        ids << item.id;
    // Anchored at the top, so a following Shift press takes everything from the first file to the
    // pressed one. The first file is also the inspected one, though the inspector is closed.
    m_selectionAnchorId = ids.front();
    markSelected(ids);
    m_inspectedItemId = ids.front();
    m_inspectorOpen = false;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

// Drops the marks together with the anchor and the inspected item. If the anchor were left, the
// next Shift press would still take a range from a file that is no longer chosen.
void LibraryScreen::clearSelection()
{
    m_contentsPane->clearMarks();
    m_inspectedItemId.reset();
    m_selectionAnchorId.reset();
    m_inspectorOpen = false;
    // The toolbar depends on what is chosen, so it is refreshed after the marks are gone; the
    // layout follows with the inspector now closed.
    refreshToolbar();
    applyLayout();
}

} // namespace tarvo
