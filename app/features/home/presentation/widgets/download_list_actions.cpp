/*
 * Carries out what a user asks of a row in the downloads list, from opening and copying to
 * retrying and deleting, and builds the row's context menu. attachDownloadListActions wires a list
 * to a DownloadListActions object; a click then arrives with a row part, is sorted by row type,
 * and usually ends in a coroutine that nobody waits for. Work on the downloads goes out through
 * the callbacks in m_queue, and outcomes come back as snack bars, the deleted signal or changes to
 * m_pendingDeletions. The object or its window can vanish during an await, so methods that use
 * members afterwards hold a QPointer to themselves and test it first.
 */
#include "features/home/presentation/widgets/download_list_actions.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/widgets/download_group_card.h"
#include "features/home/presentation/widgets/downloads_list.h"
#include "features/home/presentation/widgets/downloads_list_model.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace tarvo {

namespace {

QString l10n(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// A plain textual join: savePath "/d" and filename "a.mp4" give "/d/a.mp4", while an absolute
// filename is returned as it is. It serves existence checks and the copied path; opening and
// revealing use downloadFileWithinSaveFolder instead.
QString plainJoin(const DownloadEntity& d) { return QDir(d.savePath).filePath(d.filename); }

// File checks run off the UI thread: a save folder on a sleeping network drive must not freeze
// the list.
QCoro::Task<bool> fileExists(QString path)
{
    // The lambda owns a copy of the path because it runs on a pool thread. isFile() is false for a
    // folder as well as for a missing path, so a directory with the download's name counts as no
    // file.
    QFuture<bool> check = QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
    co_return co_await check;
}

QString readable(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The three-way question of a deletion: cancel, keep the files, delete them too.
QCoro::Task<std::optional<bool>> askInDialog(QPointer<QWidget> context, QString title, QString message,
                                             QString keepLabel, QString deleteLabel)
{
    // A window that is already gone gives the same answer as Cancel, so nothing is deleted without
    // someone having been asked.
    if (!context)
        co_return std::nullopt;
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("download-delete-dialog"));
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* text = new QLabel(message, dialog);
    // The message can contain a filename, and plain text keeps a name with angle brackets from
    // being rendered as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* keep = buttons->addButton(keepLabel, QDialogButtonBox::AcceptRole);
    QPushButton* remove = buttons->addButton(deleteLabel, QDialogButtonBox::DestructiveRole);
    // Pressing Enter without choosing picks the harmless answer.
    cancel->setDefault(true);
    column->addWidget(buttons);
    // Starts empty and is filled only by the keep and remove buttons, so Cancel, Escape and
    // closing the window all leave std::nullopt. The empty state must stay distinct from false,
    // which means delete the record but keep the file.
    auto answer = std::make_shared<std::optional<bool>>();
    QObject::connect(keep, &QPushButton::clicked, dialog, [dialog, answer] { *answer = false; dialog->accept(); });
    QObject::connect(remove, &QPushButton::clicked, dialog, [dialog, answer] { *answer = true; dialog->accept(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // open() returns at once, unlike exec(), so no nested event loop runs; the coroutine is
    // suspended below until the dialog reports that it has finished.
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    co_return *answer;
}

} // namespace

// recoverMissingFile branches on this: redownload goes back through the queue's retry,
// recaptureInBrowser opens the source page so the download can be started from there again.
MissingFileRecoveryKind missingFileRecoveryKind(const DownloadEntity& download)
{
    return download.isOneShotBrowserPost() ? MissingFileRecoveryKind::recaptureInBrowser : MissingFileRecoveryKind::redownload;
}

// Gives the path to act on, or std::nullopt when the filename does not resolve to a place under
// savePath. Callers stop silently on std::nullopt, so the log line is the only trace of the
// refusal. The verb is used just for that text: "open" and id 12 log "Refused to open download
// outside its save directory: #12".
std::optional<QString> downloadFileWithinSaveFolder(const DownloadEntity& download, const QString& verb)
{
    std::optional<QString> path = FileUtils::resolvePathWithinRoot(download.filename, download.savePath);
    if (!path)
        appLogger().warning(QStringLiteral("Refused to %1 download outside its save directory: #%2").arg(verb).arg(download.id));
    return path;
}

// The context widget is also the QObject parent, so this object is destroyed along with it.
// Coroutines still suspended at that moment find their QPointer null when they resume.
DownloadListActions::DownloadListActions(DownloadListQueue queue, QWidget* context)
    : QObject(context), m_queue(std::move(queue)), m_context(context)
{
    // Both deletion methods ask through this member, not through askInDialog directly. The lambda
    // is no coroutine itself: it passes its arguments by value into askInDialog, whose frame keeps
    // them alive while the dialog is open.
    askDeleteFiles = [this](QString title, QString message) {
        return askInDialog(m_context, title, message, l10n(QStringLiteral("downloads.deleteRecordOnly")),
                           l10n(QStringLiteral("downloads.deleteFileAndRecord")));
    };
}

// ---- open, reveal, copy

QCoro::Task<bool> DownloadListActions::filePresent(DownloadEntity download, QString path)
{
    // Shared check before opening or revealing. When the answer is false because the file is
    // missing, the user has already been told here, so callers simply return. False also comes
    // back when this object died during the check, which is why callers test their own pointer
    // before touching members.
    QPointer<DownloadListActions> self(this);
    const bool exists = co_await fileExists(path);
    if (!self)
        co_return false;
    if (!exists) {
        // A file that is gone marks the download missing, so its row shows it.
        if (m_queue.revalidateFile)
            m_queue.revalidateFile(download.id, download.savePath, download.filename);
        if (mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.fileMissingError")));
    }
    co_return exists;
}

// Opens a finished download with the desktop's program, after checking in turn its status, its
// place under the save folder and its presence on disk. Each failed check ends the call; files
// that are not video, audio or image are shown in their folder instead.
QCoro::Task<> DownloadListActions::openDownload(DownloadEntity download)
{
    if (download.status != DownloadStatus::completed)
        co_return;
    const std::optional<QString> path = downloadFileWithinSaveFolder(download, QStringLiteral("open"));
    if (!path)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> check = filePresent(download, *path);
    // The order matters: the await runs first, and self is tested only after it resumes, when the
    // object may have gone.
    if (!co_await check || !self)
        co_return;
    // No player of our own yet: the desktop's program for the file type plays or shows it.
    if (!FileUtils::isVideoFile(download.filename) && !FileUtils::isAudioFile(download.filename) &&
        !FileUtils::isImageFile(download.filename)) {
        QCoro::Task<> reveal = openFileLocation(download);
        co_await reveal;
        co_return;
    }
    // An exception thrown inside the task comes out at co_await, so the await has to sit within
    // the try block for the failure to reach the snack bar.
    try {
        QCoro::Task<ProcessResult> open = ProcessHelper::openFileWithSystem(*path);
        co_await open;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to open file"), readable(e));
        if (self && mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), readable(e)}}));
    }
}

// Unlike openDownload this does not look at the status, so any download whose file exists can be
// shown. It repeats the path and presence checks, because it is also called straight from the menu
// and the folder button.
QCoro::Task<> DownloadListActions::openFileLocation(DownloadEntity download)
{
    const std::optional<QString> path = downloadFileWithinSaveFolder(download, QStringLiteral("reveal"));
    if (!path)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> check = filePresent(download, *path);
    if (!co_await check || !self)
        co_return;
    // Collects both kinds of failure, a bad exit code and an exception, so that one place below
    // reports them. Empty means success.
    QString failure;
    try {
        QCoro::Task<ProcessResult> reveal = ProcessHelper::revealInFileManager(*path, download.savePath);
        const ProcessResult result = co_await reveal;
        // Exit codes 0 and 1 both count as success, whatever stderr holds. Code 2 with blank
        // stderr yields "Process exited with code 2"; with text in stderr, the trimmed text is
        // shown instead.
        if (result.exitCode != 0 && result.exitCode != 1)
            failure = result.stderrText.trimmed().isEmpty() ? QStringLiteral("Process exited with code %1").arg(result.exitCode)
                                                            : result.stderrText.trimmed();
    } catch (const std::exception& e) {
        failure = readable(e);
    }
    if (!self || !mounted())
        co_return;
    if (failure.isEmpty()) {
        AppSnackBar::info(m_context, l10n(QStringLiteral("downloads.fileOpened"), {{QStringLiteral("filename"), download.filename}}));
        co_return;
    }
    appLogger().error(QStringLiteral("Failed to open file location"), failure);
    AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), failure}}));
}

// Contains no co_await and so runs to its end within the call, which is why it needs no QPointer
// guard. It returns a task so that it fits the menu's action type.
QCoro::Task<> DownloadListActions::copyDownloadUrl(DownloadEntity download)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        if (mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToCopyUrl"), {{QStringLiteral("error"), QStringLiteral("Clipboard unavailable")}}));
        co_return;
    }
    clipboard->setText(download.browserUrl());
    if (mounted())
        AppSnackBar::success(m_context, l10n(QStringLiteral("downloads.urlCopied")));
}

QCoro::Task<> DownloadListActions::copyDownloadFilePath(DownloadEntity download)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        if (mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToCopyUrl"), {{QStringLiteral("error"), QStringLiteral("Clipboard unavailable")}}));
        co_return;
    }
    // Copies the path as recorded without looking at the disk, so it also works for a completed
    // download whose file is missing.
    clipboard->setText(plainJoin(download));
    if (mounted())
        AppSnackBar::success(m_context, l10n(QStringLiteral("contextMenu.copiedFilePath")));
}

// ---- primary action, retry, resume

QCoro::Task<> DownloadListActions::runPrimaryAction(DownloadPrimaryAction action, DownloadEntity download)
{
    // After each await the code goes straight to the end without touching a member, so no self
    // guard is needed here; the methods it calls keep their own. An action whose queue callback is
    // not set does nothing.
    switch (action) {
    case DownloadPrimaryAction::pause:
        if (m_queue.pause) {
            QCoro::Task<bool> pause = m_queue.pause(download.id);
            co_await pause;
        }
        break;
    case DownloadPrimaryAction::retry: {
        QCoro::Task<> retry = retryWithFeedback(download.id);
        co_await retry;
        break;
    }
    case DownloadPrimaryAction::resume: {
        QCoro::Task<> resume = resumeWithFeedback(download.id);
        co_await resume;
        break;
    }
    case DownloadPrimaryAction::startNow:
        if (m_queue.startNow) {
            QCoro::Task<> start = m_queue.startNow(download.id);
            co_await start;
        }
        break;
    case DownloadPrimaryAction::cancel:
        if (m_queue.cancel) {
            QCoro::Task<> cancel = m_queue.cancel(download.id);
            co_await cancel;
        }
        break;
    case DownloadPrimaryAction::remove: {
        // Goes through deleteDownload, so the user still gets either the question or the undo
        // offer.
        QCoro::Task<> remove = deleteDownload(download);
        co_await remove;
        break;
    }
    case DownloadPrimaryAction::recoverFile: {
        QCoro::Task<> recover = recoverMissingFile(download);
        co_await recover;
        break;
    }
    case DownloadPrimaryAction::signIn:
    case DownloadPrimaryAction::openBrowser: {
        // No in-app browser yet: the page opens in the desktop's browser, web addresses only.
        const QUrl page(download.browserUrl());
        const QString scheme = page.scheme().toLower();
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !page.host().isEmpty())
            QDesktopServices::openUrl(page);
        break;
    }
    case DownloadPrimaryAction::none: break;
    }
}

// The missingFile flag is handed to the queue unchanged; recoverMissingFile sets it to true. A
// queue that accepts the retry produces no message, since only a refusal is reported.
QCoro::Task<> DownloadListActions::retryWithFeedback(qint64 id, bool missingFile)
{
    if (!m_queue.retry)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> retry = m_queue.retry(id, missingFile);
    const bool accepted = co_await retry;
    if (!accepted && self && mounted()) {
        // Read only after the await has reported a refusal, because the text describes what the
        // queue ran into last. Without a callback or with an empty text, the generic message is
        // used.
        const QString error = m_queue.lastError ? m_queue.lastError() : QString();
        AppSnackBar::error(m_context, error.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : error);
    }
}

// Same pattern as retryWithFeedback, applied to the queue's resume callback: silent when accepted,
// a snack bar with lastError or the generic text when refused.
QCoro::Task<> DownloadListActions::resumeWithFeedback(qint64 id)
{
    if (!m_queue.resume)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> resume = m_queue.resume(id);
    const bool accepted = co_await resume;
    if (!accepted && self && mounted()) {
        const QString error = m_queue.lastError ? m_queue.lastError() : QString();
        AppSnackBar::error(m_context, error.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : error);
    }
}

QCoro::Task<> DownloadListActions::recoverMissingFile(DownloadEntity download)
{
    if (missingFileRecoveryKind(download) == MissingFileRecoveryKind::redownload) {
        QCoro::Task<> retry = retryWithFeedback(download.id, true);
        co_await retry;
        co_return;
    }
    // This branch handles recaptureInBrowser. It applies the same http, https and host test as
    // runPrimaryAction, but tells the user when the address cannot be used, as otherwise the click
    // would seem to do nothing.
    const QUrl page(download.browserUrl());
    const QString scheme = page.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || page.host().isEmpty()) {
        if (mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToOpenLocation"),
                                             {{QStringLiteral("error"), QStringLiteral("Source URL unavailable")}}));
        co_return;
    }
    QDesktopServices::openUrl(page);
}

// ---- deletion

void DownloadListActions::setPending(const QSet<qint64>& ids)
{
    // Staging, undo and finishing all pass through here, and an equal set emits nothing. That
    // matters after an undo: the timer later removes the same ids a second time, which changes
    // nothing and so causes no needless update of the list.
    if (ids == m_pendingDeletions)
        return;
    m_pendingDeletions = ids;
    Q_EMIT pendingDeletionIdsChanged(m_pendingDeletions);
}

// Picks the route by whether the file exists. With no file there is only a record to lose, so it
// is staged with an undo offer; with a file the user chooses what goes, and the deletion then
// starts at once with no undo.
QCoro::Task<> DownloadListActions::deleteDownload(DownloadEntity download)
{
    QPointer<DownloadListActions> self(this);
    const bool exists = co_await fileExists(plainJoin(download));
    if (!self)
        co_return;
    if (!exists) {
        stageHistoryDeletion({download});
        co_return;
    }
    QCoro::Task<std::optional<bool>> ask =
        askDeleteFiles(l10n(QStringLiteral("downloads.deleteDialogTitle")),
                       l10n(QStringLiteral("downloads.deleteDialogMessage"), {{QStringLiteral("filename"), download.filename}}));
    const std::optional<bool> deleteFiles = co_await ask;
    // An empty optional means cancelled; it must be tested before the value is read, because a
    // contained false is a valid answer.
    if (!self || !deleteFiles)
        co_return;
    QCoro::Task<> remove = deleteNow({download.id}, *deleteFiles);
    co_await remove;
}

// Batch form of deleteDownload, asking one question for the whole selection. True means that the
// deletion was staged or handed to deleteNow, even if some items then failed; false means an empty
// list, a cancelled question or this object being gone.
QCoro::Task<bool> DownloadListActions::deleteDownloadsWithFileAwareness(QList<DownloadEntity> downloads)
{
    if (downloads.isEmpty())
        co_return false;
    QPointer<DownloadListActions> self(this);
    bool anyFile = false;
    // One file on disk is enough to need the question, so the search stops at the first hit: if
    // the second of three downloads has its file, the third is not checked. The loop uses only the
    // coroutine's own copy of the list, so testing self can wait until after it.
    for (const DownloadEntity& d : std::as_const(downloads)) {
        anyFile = co_await fileExists(plainJoin(d));
        if (anyFile)
            break;
    }
    if (!self)
        co_return false;
    if (!anyFile) {
        stageHistoryDeletion(downloads);
        co_return true;
    }
    QCoro::Task<std::optional<bool>> ask =
        askDeleteFiles(l10n(QStringLiteral("batchOps.deleteConfirmTitle"), {{QStringLiteral("count"), QString::number(downloads.size())}}),
                       l10n(QStringLiteral("batchOps.deleteConfirmBody")));
    const std::optional<bool> deleteFiles = co_await ask;
    if (!self || !deleteFiles)
        co_return false;
    QList<qint64> ids;
    for (const DownloadEntity& d : std::as_const(downloads))
        ids.append(d.id);
    QCoro::Task<> remove = deleteNow(ids, *deleteFiles);
    co_await remove;
    co_return true;
}

// The common end of both deletion routes. Without a deleteAccepted callback it returns silently,
// and staged rows then reappear once finishStaged clears them.
QCoro::Task<> DownloadListActions::deleteNow(QList<qint64> ids, bool deleteFiles)
{
    if (!m_queue.deleteAccepted)
        co_return;
    QPointer<DownloadListActions> self(this);
    // Copied before the await, so the reload uses the callback that was set when the deletion
    // began, even if the member is replaced in the meantime.
    std::function<QCoro::Task<>()> refresh = m_historyRefresh;
    try {
        // Files go only through the queue, which keeps them inside their save folders.
        QCoro::Task<QSet<qint64>> remove = m_queue.deleteAccepted(ids, deleteFiles);
        const QSet<qint64> removed = co_await remove;
        if (!self)
            co_return;
        // Emitted before the reload and also for an empty set, so receivers must cope with no ids.
        Q_EMIT deleted(removed);
        // With 5 ids and 3 removed the warning says 3 succeeded and 2 failed. The sum relies on
        // ids holding no duplicates, because the result is a set and counts each id once.
        if (removed.size() < ids.size() && mounted())
            AppSnackBar::warning(m_context, l10n(QStringLiteral("batchOps.partialFailure"),
                                               {{QStringLiteral("succeeded"), QString::number(removed.size())},
                                                {QStringLiteral("failed"), QString::number(ids.size() - removed.size())}}));
        if (!removed.isEmpty() && refresh) {
            QCoro::Task<> reload = refresh();
            co_await reload;
        }
    } catch (const std::exception& e) {
        // Catches errors from the deletion and from the reload alike. If the deletion itself
        // throws, the deleted signal has not been emitted.
        if (self && mounted())
            AppSnackBar::error(m_context, readable(e));
    }
}

// Hides the rows at once and deletes their records only when the undo window has passed. Nothing
// is removed from the queue here, so an undo merely has to take the ids out of the pending set
// again.
void DownloadListActions::stageHistoryDeletion(const QList<DownloadEntity>& downloads, std::function<void()> onUndone)
{
    if (downloads.isEmpty())
        return;
    QList<qint64> ids;
    for (const DownloadEntity& d : downloads)
        ids.append(d.id);
    // Adds to the ids already waiting, as several deletions can be pending together: {3, 5} plus a
    // newly staged 7 gives {3, 5, 7}, and undoing the last one returns to {3, 5}.
    setPending(m_pendingDeletions + QSet<qint64>(ids.begin(), ids.end()));
    // Shared by the undo button and the timer. The timer is not stopped on undo; it still fires,
    // and finishStaged reads this flag to learn that it must not delete.
    auto undone = std::make_shared<bool>(false);
    QPointer<DownloadListActions> self(this);
    // Without a mounted context no undo is offered, but the timer below is started all the same.
    if (mounted()) {
        AppSnackBar::info(m_context, l10n(QStringLiteral("downloads.historyRemoved")),
                          SnackAction{l10n(QStringLiteral("common.undo")),
                                      [self, ids, undone, onUndone] {
                                          *undone = true;
                                          // The snack bar may outlive this object, so the pending
                                          // set is touched only through the guard; onUndone runs
                                          // either way.
                                          if (self)
                                              self->setPending(self->m_pendingDeletions - QSet<qint64>(ids.begin(), ids.end()));
                                          if (onUndone)
                                              onUndone();
                                      }},
                          static_cast<int>(m_undoWindow.count()));
    }
    // The timer has this object as its context, so it does not fire once the object is destroyed,
    // and the staged records then stay undeleted. It runs as long as the snack bar is set to show,
    // both taking m_undoWindow.
    QTimer::singleShot(m_undoWindow, this, [this, ids, undone] { QCoro::connect(finishStaged(ids, undone), this, [] {}); });
}

QCoro::Task<> DownloadListActions::finishStaged(QList<qint64> ids, std::shared_ptr<bool> undone)
{
    QPointer<DownloadListActions> self(this);
    if (!*undone) {
        // False because this route removes records only; it was chosen when no file was found on
        // disk.
        QCoro::Task<> remove = deleteNow(ids, false);
        co_await remove;
    }
    // Whatever happened, these ids leave the pending set: rows that were not deleted come back.
    if (self)
        self->setPending(self->m_pendingDeletions - QSet<qint64>(ids.begin(), ids.end()));
}

// ---- menu

namespace {

// Everything is taken by value so that the callback and the download live in this frame while the
// question is open, even if the menu that started it has closed.
QCoro::Task<> askOver(QPointer<QWidget> context, std::function<QCoro::Task<>(QWidget*, DownloadEntity)> question, DownloadEntity download)
{
    if (!question || !context)
        co_return;
    QCoro::Task<> asking = question(context, std::move(download));
    co_await asking;
}

} // namespace

// Builds a menu that offers only what fits the download's state; the caller shows it and arranges
// its deletion. The caller also supplies fileMissing, so the choice between the open entries and
// the download again entry depends on what the list knew when the menu was built.
QMenu* DownloadListActions::buildMenu(const DownloadEntity& d, bool fileMissing, QWidget* parent, const PlaylistRowMenu& playlist)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("download_context_menu_") + QString::number(d.id));
    QPointer<DownloadListActions> self(this);
    // Captures by reference, which is fine because it is called only while buildMenu runs. The
    // inner slot outlives that call and therefore copies self and run. Object names combine id and
    // action: id 12 with "retry" gives "download_context_action_12_retry".
    auto add = [&](const QString& name, const QString& label, std::function<QCoro::Task<>()> run) {
        QAction* action = menu->addAction(label);
        action->setObjectName(QStringLiteral("download_context_action_%1_%2").arg(d.id).arg(name));
        QObject::connect(action, &QAction::triggered, this, [self, run] {
            // The run functions hold a plain this pointer, so the guard has to be tested before
            // they are called. The task is then left to run with an empty continuation.
            if (self)
                QCoro::connect(run(), self.data(), [] {});
        });
    };
    const bool present = d.status == DownloadStatus::completed && !fileMissing;
    if (present) {
        add(QStringLiteral("openFile"), l10n(QStringLiteral("contextMenu.openFile")), [this, d] { return openDownload(d); });
        add(QStringLiteral("showInFolder"), l10n(QStringLiteral("contextMenu.showInFolder")), [this, d] { return openFileLocation(d); });
    }
    // A one-shot browser post gets no pause entry even while it is downloading.
    if (d.status == DownloadStatus::downloading && !d.isOneShotBrowserPost())
        add(QStringLiteral("pause"), l10n(QStringLiteral("contextMenu.pause")),
            [this, d] { return runPrimaryAction(DownloadPrimaryAction::pause, d); });
    if (d.canResume())
        add(QStringLiteral("resume"), l10n(QStringLiteral("contextMenu.resume")), [this, d] { return resumeWithFeedback(d.id); });
    if (d.status == DownloadStatus::pending || d.status == DownloadStatus::queued)
        add(QStringLiteral("startNow"), l10n(QStringLiteral("contextMenu.startNow")),
            [this, d] { return runPrimaryAction(DownloadPrimaryAction::startNow, d); });
    if (d.canRetry())
        add(QStringLiteral("retry"), DownloadRowPainter::primaryActionLabel(DownloadPrimaryAction::retry, d),
            [this, d] { return retryWithFeedback(d.id); });
    // Takes the place of the open and show entries: a completed download has either those two or
    // this one.
    if (d.status == DownloadStatus::completed && fileMissing)
        add(QStringLiteral("redownload"), l10n(QStringLiteral("downloads.redownload")), [this, d] { return recoverMissingFile(d); });
    if (!d.browserUrl().isEmpty())
        add(QStringLiteral("copyUrl"), l10n(QStringLiteral("contextMenu.copyUrl")), [this, d] { return copyDownloadUrl(d); });
    if (d.status == DownloadStatus::completed)
        add(QStringLiteral("copyFilePath"), l10n(QStringLiteral("contextMenu.copyFilePath")), [this, d] { return copyDownloadFilePath(d); });
    // The questions run over the list's window; a gone window asks nothing.
    if ((d.status == DownloadStatus::pending || d.status == DownloadStatus::queued) && m_queue.scheduleFor)
        add(QStringLiteral("scheduleFor"), l10n(QStringLiteral("contextMenu.scheduleFor")),
            [this, d] { return askOver(m_context, m_queue.scheduleFor, d); });
    if (m_queue.editNote)
        add(QStringLiteral("editNote"), l10n(QStringLiteral("contextMenu.editNote")), [this, d] { return askOver(m_context, m_queue.editNote, d); });
    if (d.status == DownloadStatus::completed && m_queue.addToPlaylist)
        add(QStringLiteral("addToPlaylist"), l10n(QStringLiteral("playlist.rowMenu.addTo")),
            [this, d] { return askOver(m_context, m_queue.addToPlaylist, d); });
    if (d.canCancel()) {
        menu->addSeparator();
        add(QStringLiteral("cancel"), l10n(QStringLiteral("contextMenu.cancel")),
            [this, d] { return runPrimaryAction(DownloadPrimaryAction::cancel, d); });
    }
    // Delete is added for every status, so the menu is never empty.
    menu->addSeparator();
    add(QStringLiteral("delete"), l10n(QStringLiteral("contextMenu.delete")), [this, d] { return deleteDownload(d); });
    if (playlist.moveUp || playlist.moveDown || playlist.remove) {
        menu->addSeparator();
        // These entries are tied to the menu, not to this object, because they call the list's own
        // callbacks. Each slot keeps its copy of the callback, so the struct passed in may be gone
        // by the time of the click.
        auto addPlaylistEntry = [&](const QString& name, const QString& icon, const QString& label, const std::function<void()>& run) {
            // An empty callback means that the move or removal is not possible for this row, and
            // its entry is left out.
            if (!run)
                return;
            QAction* action = menu->addAction(AppIcon::icon(icon, menu->palette().color(QPalette::WindowText), 16), label);
            action->setObjectName(QStringLiteral("download_context_action_%1_%2").arg(d.id).arg(name));
            QObject::connect(action, &QAction::triggered, menu, [run] { run(); });
        };
        addPlaylistEntry(QStringLiteral("moveUp"), QStringLiteral("arrow_upward"), l10n(QStringLiteral("playlist.rowMenu.moveUp")), playlist.moveUp);
        addPlaylistEntry(QStringLiteral("moveDown"), QStringLiteral("arrow_downward"), l10n(QStringLiteral("playlist.rowMenu.moveDown")),
                         playlist.moveDown);
        addPlaylistEntry(QStringLiteral("removeFromPlaylist"), QStringLiteral("playlist_remove"),
                         l10n(QStringLiteral("rightPanel.actionRemoveFromList")), playlist.remove);
    }
    return menu;
}

} // namespace tarvo


namespace tarvo {

namespace {

bool groupAnyMissing(DownloadsList& list, const GroupedItem& group)
{
    // One missing member marks the whole group, so 1 missing out of 3 gives true; an empty group
    // gives false.
    return std::any_of(group.downloads.begin(), group.downloads.end(),
                       [&](const DownloadEntity& d) { return list.model()->isFileMissing(d.id); });
}

// The list's playlist callbacks for one row: moves only where the row can go.
DownloadListActions::PlaylistRowMenu playlistRowMenu(DownloadsList& list, const DownloadEntity& d)
{
    // Starts with all callbacks empty and fills in what applies, which buildMenu reads as the
    // entries to show. Callback and row are copied into each lambda, so a later setCallbacks does
    // not affect an open menu.
    DownloadListActions::PlaylistRowMenu menu;
    const DownloadsList::Callbacks& c = list.callbacks();
    if (c.movePlaylistItemUp && list.canMoveUp(d.id))
        menu.moveUp = [run = c.movePlaylistItemUp, d] { run(d); };
    if (c.movePlaylistItemDown && list.canMoveDown(d.id))
        menu.moveDown = [run = c.movePlaylistItemDown, d] { run(d); };
    if (c.removeFromPlaylist)
        menu.remove = [run = c.removeFromPlaylist, d] { run(d); };
    return menu;
}

} // namespace

void openGroupRow(DownloadsList& list, DownloadListActions& actions, const GroupedItem& group)
{
    Q_UNUSED(actions);
    const DownloadsList::Callbacks& callbacks = list.callbacks();
    // Tried in order: the post view, the playlist view, then the first member as a plain download.
    // A post without its callback skips the playlist step as well and falls through to the last
    // one.
    if (group.kind == GroupedItemKind::tiktokPost && callbacks.openTikTokPost) {
        callbacks.openTikTokPost(group);
        return;
    }
    if (callbacks.openPlaylist && group.kind != GroupedItemKind::imageCarousel && group.kind != GroupedItemKind::tiktokPost) {
        // A group without a playlist key falls through and shows its first member.
        if (const std::optional<QString> key = downloadListItemPlaylistKey(group)) {
            callbacks.openPlaylist(*key);
            return;
        }
    }
    // What showing a download means (right panel, play queue) is the composition's; the group
    // shows its first member.
    if (callbacks.openDownload && !group.downloads.isEmpty())
        callbacks.openDownload(group.first());
}

// Group counterpart of the switch for single rows in attachDownloadListActions; both the click
// handler and the context menu handler come here. Missing files are looked up at the time of the
// click, so the action matches the model's current state.
void runGroupRowPart(DownloadsList& list, DownloadListActions& actions, const GroupedItem& group, DownloadRowPart part,
                     const QPoint& global)
{
    switch (part) {
    case DownloadRowPart::primaryAction:
        QCoro::connect(actions.runGroupPrimaryAction(groupedPrimaryActionFor(group, groupAnyMissing(list, group)), group),
                       &actions, [] {});
        break;
    case DownloadRowPart::openFolder: QCoro::connect(actions.openGroupFolder(group), &actions, [] {}); break;
    case DownloadRowPart::more: {
        QMenu* menu = actions.buildGroupMenu(group, groupAnyMissing(list, group), &list);
        // popup() returns at once, so the menu must live on after this function. Its parent is the
        // list, and without this attribute every opened menu would stay until the list is
        // destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
        break;
    }
    case DownloadRowPart::openTarget:
    case DownloadRowPart::thumbnail:
    case DownloadRowPart::row: openGroupRow(list, actions, group); break;
    default: break;
    }
}

// Call this after the list's other callbacks have been set: it takes a copy of them, replaces
// openDownload and writes the result back.
void attachDownloadListActions(DownloadsList& list, DownloadListActions& actions)
{
    QPointer<DownloadListActions> guard(&actions);
    // A plain pointer is enough in these slots: they run either on a signal from the list itself
    // or on a connection that has the list as its receiver and ends with it.
    DownloadsList* target = &list;
    QObject::connect(&list, &DownloadsList::rowPartClicked, &actions,
                     [guard, target](const DownloadListItem& item, DownloadRowPart part, const QPoint& global) {
                         if (!guard)
                             return;
                         // The item is tested as a group first, then as an execution, then as a
                         // single download. The first match handles the click and returns, so a
                         // group never reaches the code for single rows.
                         if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
                             runGroupRowPart(*target, *guard, *group, part, global);
                             return;
                         }
                         if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
                             // An execution row has one reaction: a click on any part other than
                             // none opens its session.
                             if (target->callbacks().openExecution && part != DownloadRowPart::none)
                                 target->callbacks().openExecution(execution->session);
                             return;
                         }
                         const auto* single = std::get_if<SingleItem>(&item);
                         if (!single)
                             return;
                         const DownloadEntity& d = single->download;
                         const bool missing = target->model()->isFileMissing(d.id);
                         switch (part) {
                         case DownloadRowPart::primaryAction:
                             QCoro::connect(guard->runPrimaryAction(DownloadRowPainter::primaryActionFor(d, missing), d),
                                            guard.data(), [] {});
                             break;
                         case DownloadRowPart::openFolder:
                             QCoro::connect(guard->openFileLocation(d), guard.data(), [] {});
                             break;
                         case DownloadRowPart::more: {
                             QMenu* menu = guard->buildMenu(d, missing, target, playlistRowMenu(*target, d));
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             menu->popup(global);
                             break;
                         }
                         case DownloadRowPart::thumbnail:
                         case DownloadRowPart::row:
                             if (guard->detailHandler()) {
                                 // Playable needs three things: a completed download, a file not
                                 // marked missing and a video or audio name. A finished image is
                                 // therefore passed to the detail handler with false.
                                 const bool playable = d.status == DownloadStatus::completed && !missing &&
                                                       (FileUtils::isVideoFile(d.filename) || FileUtils::isAudioFile(d.filename));
                                 guard->detailHandler()(d, playable);
                                 break;
                             }
                             // Without a detail pane a finished download opens on the desktop.
                             if (d.status == DownloadStatus::completed && !missing)
                                 QCoro::connect(guard->openDownload(d), guard.data(), [] {});
                             break;
                         default: break;
                         }
                     });
    QObject::connect(&list, &DownloadsList::rowContextMenuRequested, &actions,
                     [guard, target](const DownloadListItem& item, const QPoint& global) {
                         if (!guard)
                             return;
                         // A right click on a group behaves like its more button. Execution rows
                         // match neither test here and get no menu.
                         if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
                             runGroupRowPart(*target, *guard, *group, DownloadRowPart::more, global);
                             return;
                         }
                         const auto* single = std::get_if<SingleItem>(&item);
                         if (!single)
                             return;
                         QMenu* menu = guard->buildMenu(single->download, target->model()->isFileMissing(single->download.id), target,
                                                        playlistRowMenu(*target, single->download));
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->popup(global);
                     });
    // The whole set is copied and written back so that callbacks installed earlier survive. In
    // turn, a later setCallbacks with a set built from scratch would drop the handler added here.
    DownloadsList::Callbacks callbacks = list.callbacks();
    // openGroupRow reaches this for a group's first member. The detail handler gets false for
    // playable whatever the file is; without a handler only completed downloads open, and
    // openDownload itself checks that the file is there.
    callbacks.openDownload = [guard](const DownloadEntity& d) {
        if (guard && guard->detailHandler()) {
            guard->detailHandler()(d, false);
            return;
        }
        if (guard && d.status == DownloadStatus::completed)
            QCoro::connect(guard->openDownload(d), guard.data(), [] {});
    };
    list.setCallbacks(callbacks);
    QObject::connect(&actions, &DownloadListActions::pendingDeletionIdsChanged, &list,
                     [target](const QSet<qint64>& ids) { target->setPendingDeletionIds(ids); });
    QObject::connect(&actions, &DownloadListActions::deleted, &list, [target](const QSet<qint64>& ids) {
        // Deleted ids must leave the selection too, or later batch actions would still count them:
        // {4, 5, 9} minus {5, 9} leaves {4}.
        target->model()->setSelectedIds(target->model()->selectedIds() - ids);
    });
}

} // namespace tarvo
