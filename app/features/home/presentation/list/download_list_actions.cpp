/*
 * Carries out what a user asks of rows in the download list: open, reveal, copy, retry, resume,
 * recover and delete, plus the wiring of list clicks to these actions. The attach function at the
 * end sorts each clicked item into group, waiting session, execution or single download and starts
 * the matching coroutine. Those coroutines reach the queue through weak handles and check a
 * guarded pointer to the actions object after suspending, since the screen may close meanwhile.
 * Deletions share a pending id set, which hides rows while an undo is still possible. Results
 * return as snack bars and signals.
 */
#include "features/home/presentation/list/download_list_actions.h"
#include "core/utils/concurrent_run.h"
#include "features/home/presentation/list/playlist_queue_seed.h"

#include "core/desktop/clipboard_service.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "core/utils/validators.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/domain/history/source_execution_item_view.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_executions.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QDir>
#include <QFileInfo>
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


// Joins folder and name without checking that the result stays inside the save folder. Its callers
// use it for existence checks before a deletion and for the copied path; a path that is opened or
// revealed comes from downloadFileWithinSaveFolder instead.
QString plainJoin(const DownloadEntity& d) { return QDir(d.savePath).filePath(d.filename); }

// File checks run off the UI thread: a save folder on a sleeping network drive must not freeze
// the list.
QCoro::Task<bool> fileExists(QString path)
{
    // The lambda holds its own copy of the path because it runs on another thread. isFile() is
    // false for a directory, so a folder that bears the download's name counts as no file.
    QFuture<bool> check = runConcurrently([path] { return QFileInfo(path).isFile(); });
    co_return co_await check;
}

// what() is read as UTF-8, so text beyond ASCII survives on its way to a snack bar or the log.
QString readable(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The three-way question of a deletion: cancel, keep the files, delete them too.
QCoro::Task<std::optional<bool>> askInDialog(QPointer<QWidget> context, QString title, QString message,
                                             QString keepLabel, QString deleteLabel, bool deleteIcon)
{
    // The widget can be gone by the time the question is asked; that counts as a cancel, so
    // nothing is deleted.
    if (!context)
        co_return std::nullopt;
    QDialog* dialog = questionDialog(context, QStringLiteral("download-delete-dialog"), title, message);
    // In the order the question reads: leave, keep the files, delete them too.
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), dialog);
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* keep = new QPushButton(keepLabel, dialog);
    keep->setObjectName(QStringLiteral("download-delete-keep-files"));
    // Qt makes a focused auto-default button the dialog's default. Turning this off for both
    // deleting answers keeps Enter as a dialog shortcut on cancel, which is made the default
    // below.
    keep->setAutoDefault(false);
    auto* remove = new QPushButton(deleteLabel, dialog);
    remove->setObjectName(QStringLiteral("download-delete-files"));
    remove->setAutoDefault(false);
    drawAsDestructive(remove);
    if (deleteIcon)
        remove->setIcon(AppIcon::icon(QStringLiteral("delete_outline"), QColor::fromRgba(AppTheme::installed().scheme.onError), 18));
    addQuestionAnswers(dialog, {cancel, keep, remove});
    cancel->setDefault(true);
    // Stays empty until an answer is clicked, so cancel, Escape and closing the window all come
    // out as nullopt. Keeping the files gives false and deleting them gives true. The value is
    // shared because the button handlers write it and the coroutine reads it after the dialog
    // ends.
    auto answer = std::make_shared<std::optional<bool>>();
    // The answer is stored before accept(), because accept() emits finished, which is what resumes
    // the waiting coroutine. The other order could let it read an empty answer and treat the click
    // as a cancel.
    QObject::connect(keep, &QPushButton::clicked, dialog, [dialog, answer] { *answer = false; dialog->accept(); });
    QObject::connect(remove, &QPushButton::clicked, dialog, [dialog, answer] { *answer = true; dialog->accept(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // open() returns at once instead of running a nested event loop as exec() would; the coroutine
    // suspends on finished while the application keeps handling events.
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    co_return *answer;
}

} // namespace

// Decides how a vanished file is brought back. A one-shot browser post has to be captured again
// from its page, while everything else can be downloaded anew by the queue; recoverMissingFile
// branches on this answer.
MissingFileRecoveryKind missingFileRecoveryKind(const DownloadEntity& download)
{
    return download.isOneShotBrowserPost() ? MissingFileRecoveryKind::recaptureInBrowser : MissingFileRecoveryKind::redownload;
}

// Gives the path to open or reveal, or nullopt when the stored name would lead outside the save
// folder. The refusal goes to the log alone, with the download's id and the verb, so callers
// simply stop on nullopt.
std::optional<QString> downloadFileWithinSaveFolder(const DownloadEntity& download, const QString& verb)
{
    std::optional<QString> path = FileUtils::resolvePathWithinRoot(download.filename, download.savePath);
    if (!path)
        appLogger().warning(QStringLiteral("Refused to %1 download outside its save directory: #%2").arg(verb).arg(download.id));
    return path;
}

// The context widget is also the QObject parent, so this object is destroyed with the screen. That
// is why the coroutines below take a QPointer to this before they suspend and test it afterwards.
DownloadListActions::DownloadListActions(DownloadListQueue queue, QWidget* context)
    : QObject(context), m_queue(std::move(queue)), m_context(context)
{
    // The default question, kept in a callable member. Its wording depends on
    // m_askingAboutSeveral, which is read at the moment of the call, so a caller has to set that
    // flag just before asking. A batch also gets an icon on its delete button.
    askDeleteFiles = [this](QString title, QString message) {
        const bool several = m_askingAboutSeveral;
        return askInDialog(m_context, title, message,
                           l10n(several ? QStringLiteral("batchOps.deleteConfirmKeepFiles") : QStringLiteral("downloads.deleteRecordOnly")),
                           l10n(several ? QStringLiteral("batchOps.deleteConfirmDeleteFiles") : QStringLiteral("downloads.deleteFileAndRecord")),
                           several);
    };
}

// ---- open, reveal, copy

QCoro::Task<bool> DownloadListActions::filePresent(DownloadEntity download, QString path)
{
    // The result is false both for an absent file and when this object went away during the check.
    // Callers therefore test their own guard as well before they touch members.
    QPointer<DownloadListActions> self(this);
    const bool exists = co_await fileExists(path);
    if (!self)
        co_return false;
    if (!exists) {
        // A file that is gone marks the download missing, so its row shows it.
        if (const auto files = m_queue.files.lock())
            files->revalidateFile(download.id, download.savePath, download.filename);
        if (mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.fileMissingError")));
    }
    co_return exists;
}

QCoro::Task<> DownloadListActions::showClickedDownload(DownloadEntity download, bool playable, QList<DownloadEntity> shownTogether)
{
    // The play queue is filled before the click is routed, so it is in place whether an open
    // overlay takes the download or the detail pane shows it.
    seedScopedPlaybackQueue(download, shownTogether);
    if (m_menu.routeToActiveOverlay) {
        QPointer<DownloadListActions> self(this);
        QCoro::Task<bool> routing = m_menu.routeToActiveOverlay(download);
        const bool taken = co_await routing;
        // An overlay that took the download ends the click here; otherwise the same download would
        // also appear in the detail pane. Without an overlay handler the pane is tried directly.
        if (!self || taken)
            co_return;
    }
    if (m_detail)
        m_detail(download, playable);
}

QCoro::Task<> DownloadListActions::openDownload(DownloadEntity download)
{
    // An empty carousel means that no group of images was given, so an image will page through the
    // queue's current downloads.
    QCoro::Task<> open = openDownloadWithCarousel(std::move(download), {});
    co_await open;
}

QCoro::Task<> DownloadListActions::openDownloadWithCarousel(DownloadEntity download, QList<DownloadEntity> carousel)
{
    // Work that has not completed is ignored without a notice. The checks then run in order:
    // status, then the path inside the save folder, then the file on disk, which alone needs a
    // suspension.
    if (download.status != DownloadStatus::completed)
        co_return;
    const std::optional<QString> path = downloadFileWithinSaveFolder(download, QStringLiteral("open"));
    if (!path)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> check = filePresent(download, *path);
    // The guard is tested even after a true result, since everything below reads m_menu and
    // m_queue from this object.
    if (!co_await check || !self)
        co_return;
    // Media without the player in this build, and every other file, show their folder.
    if (!m_menu.openPlayer || (!FileUtils::isVideoFile(download.filename) && !FileUtils::isAudioFile(download.filename) &&
                               !FileUtils::isImageFile(download.filename))) {
        QCoro::Task<> reveal = openFileLocation(download);
        co_await reveal;
        co_return;
    }
    // An image pages through the queue's images of its gallery; media plays on through the
    // playlist it was opened from, or its execution's selection, else alone.
    QList<DownloadEntity> siblings;
    // Three cases. An image with a carousel uses that carousel, an image without one gets the
    // queue's current downloads, and audio or video gets the list from playbackSeedFor. If the
    // queue's snapshot is gone, an image is opened with an empty sibling list.
    if (FileUtils::isImageFile(download.filename) && !carousel.isEmpty()) {
        siblings = std::move(carousel);
    } else if (FileUtils::isImageFile(download.filename)) {
        if (const auto snapshot = m_queue.snapshot.lock())
            for (const DownloadEntity& item : snapshot->currentDownloads())
                siblings << item;
    } else {
        siblings = playbackSeedFor(download).downloads;
    }
    QCoro::Task<> open = m_menu.openPlayer(download, siblings);
    co_await open;
}

// Finds what a download plays on through. The playlist library is asked first, with the key of the
// open playlist if there is one; a non-empty result wins. Otherwise the selection is made from the
// queue's current downloads, which is an empty list when the snapshot is gone.
PlaylistQueueSeed DownloadListActions::playbackSeedFor(const DownloadEntity& download) const
{
    PlaylistQueueSeed seed = m_playlistItems
                                 ? selectPlaylistLibraryQueueSeed(m_openPlaylistKey ? m_openPlaylistKey() : std::nullopt,
                                                                  download, m_playlistItems())
                                 : PlaylistQueueSeed{};
    if (!seed.downloads.isEmpty())
        return seed;
    QList<DownloadEntity> queued;
    if (const auto snapshot = m_queue.snapshot.lock())
        for (const DownloadEntity& item : snapshot->currentDownloads())
            queued << item;
    return selectPlaylistQueueSeed(queued, download);
}

QList<DownloadEntity> DownloadListActions::typedMediaSiblings(const DownloadEntity& download, const QList<DownloadEntity>& shownTogether)
{
    // An empty input means the list does not scope playback, so the result is empty too and the
    // callers fall back to their wider choice of siblings.
    if (shownTogether.isEmpty())
        return {};
    return tikTokPostMediaSiblings(shownTogether, download);
}

// Prefers the siblings displayed together over the general play queue. Without such siblings, or
// when the clicked file is an image, it hands over to seedPlaybackQueue, which picks from the open
// playlist or the current downloads.
void DownloadListActions::seedScopedPlaybackQueue(const DownloadEntity& download, const QList<DownloadEntity>& shownTogether) const
{
    const QList<DownloadEntity> siblings = typedMediaSiblings(download, shownTogether);
    if (siblings.isEmpty() || FileUtils::isImageFile(download.filename)) {
        seedPlaybackQueue(download);
        return;
    }
    if (!m_menu.seedPlayQueue)
        return;
    // The queue's current entry is the one clicked, so that next and previous step from it.
    qsizetype start = 0;
    // With siblings 7, 8 and 9 and a click on 9, start becomes 2, so previous leads to 8. If the
    // clicked id is not among them, start stays 0 and the queue begins at its first entry.
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i].id == download.id)
            start = i;
    m_menu.seedPlayQueue(siblings, int(start));
}

void DownloadListActions::seedPlaybackQueue(const DownloadEntity& download) const
{
    if (!m_menu.seedPlayQueue)
        return;
    // An empty seed leaves the existing play queue untouched rather than clearing it. The start
    // index comes with the seed, because the selection knows where the download landed in it.
    PlaylistQueueSeed seed = playbackSeedFor(download);
    if (!seed.downloads.isEmpty())
        m_menu.seedPlayQueue(std::move(seed.downloads), seed.startIndex);
}

QCoro::Task<> DownloadListActions::openFileLocation(DownloadEntity download)
{
    // The true asks for a notice on success; failures are reported by revealDownloadFile whatever
    // this flag says.
    QCoro::Task<> reveal = revealDownloadFile(std::move(download), true);
    co_await reveal;
}

// Shows the file in the desktop's file manager. With tellOpened false a success is silent, while a
// failed start still gives a snack bar and a log line. A file that is gone is reported by
// filePresent, so this method just returns in that case.
QCoro::Task<> DownloadListActions::revealDownloadFile(DownloadEntity download, bool tellOpened)
{
    const std::optional<QString> path = downloadFileWithinSaveFolder(download, QStringLiteral("reveal"));
    if (!path)
        co_return;
    QPointer<DownloadListActions> self(this);
    QCoro::Task<bool> check = filePresent(download, *path);
    if (!co_await check || !self)
        co_return;
    // Both ways to fail, a bad exit code and an exception, end in this one string. Reporting waits
    // until after the try block, where the guard and the widget are checked once for either
    // outcome.
    QString failure;
    try {
        QCoro::Task<ProcessResult> reveal = ProcessHelper::revealInFileManager(*path, download.savePath);
        const ProcessResult result = co_await reveal;
        // The desktop's opener answers 0 when the folder opened and anything else when not.
        if (result.exitCode != 0)
            failure = result.stderrText.trimmed().isEmpty() ? QStringLiteral("Process exited with code %1").arg(result.exitCode)
                                                            : result.stderrText.trimmed();
    } catch (const std::exception& e) {
        failure = readable(e);
    }
    if (!self || !mounted())
        co_return;
    if (failure.isEmpty()) {
        if (tellOpened)
            AppSnackBar::info(m_context, l10n(QStringLiteral("downloads.fileOpened"), {{QStringLiteral("filename"), download.filename}}));
        co_return;
    }
    appLogger().error(QStringLiteral("Failed to open file location"), failure);
    AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), failure}}));
}

QCoro::Task<> DownloadListActions::copyDownloadUrl(DownloadEntity download)
{
    // The last argument sends the copy through the home preview and allows a failure to be logged;
    // copying a file path leaves it at its default.
    QCoro::Task<> copying = copyToClipboard(download.browserUrl(), QStringLiteral("downloads.urlCopied"), true);
    co_await copying;
}

QCoro::Task<> DownloadListActions::copyDownloadFilePath(DownloadEntity download)
{
    // The path is copied without looking at the disk, so it can also be had for a file that is not
    // there yet or no longer there.
    QCoro::Task<> copying = copyToClipboard(plainJoin(download), QStringLiteral("contextMenu.copiedFilePath"));
    co_await copying;
}

// Copies an address and then offers it to the home screen's preview. The result tells only whether
// the clipboard took the text; an address that the validator rejects still counts as copied, it
// just brings up no preview.
QCoro::Task<bool> DownloadListActions::copyUrlToClipboardForHomePreview(QString url)
{
    QPointer<DownloadListActions> self(this);
    // The address is needed again after the copy, but url is moved into the clipboard call, so a
    // second copy is kept here.
    const QString copiedText = url;
    QCoro::Task<bool> copying = ClipboardService::setText(std::move(url));
    if (!co_await copying)
        co_return false;
    // The preview belongs to home, not to the screen that copied: it is shown even when that
    // screen is gone.
    if (self && m_homePreview) {
        // Normalizing comes before the check, and the preview receives the normalized form, while
        // the clipboard keeps the text exactly as it was given.
        const QString normalized = Validators::normalizeDownloadableInput(copiedText);
        if (Validators::isDownloadableUrl(normalized))
            m_homePreview(normalized);
    }
    co_return true;
}

namespace {
// A free coroutine with parameters by value: pointer and address live in its own frame, so it does
// not depend on the lambda that started it. Once the actions object is gone it still copies, only
// without a preview.
QCoro::Task<bool> copyForHomePreview(QPointer<DownloadListActions> actions, QString url)
{
    QCoro::Task<bool> copying =
        actions ? actions->copyUrlToClipboardForHomePreview(std::move(url)) : ClipboardService::setText(std::move(url));
    co_return co_await copying;
}
} // namespace

// Returns a copy function that may outlive the actions object, because it holds nothing but a
// guarded pointer. The lambda is deliberately not a coroutine: a lambda coroutine would read its
// captures from the closure, which might be destroyed while the copy is suspended.
std::function<QCoro::Task<bool>(QString)> DownloadListActions::homePreviewCopy(QPointer<DownloadListActions> actions)
{
    return [actions](QString url) { return copyForHomePreview(actions, std::move(url)); };
}

// Shared ending of both copy actions: one snack bar for success or failure. The text and the key
// are taken by value because they must survive the suspension.
QCoro::Task<> DownloadListActions::copyToClipboard(QString text, QString copiedKey, bool previewOnHome)
{
    QPointer<DownloadListActions> self(this);
    bool copied = false;
    QString failure;
    try {
        QCoro::Task<bool> copying =
            previewOnHome ? copyUrlToClipboardForHomePreview(std::move(text)) : ClipboardService::setText(std::move(text));
        // A copy can fail in two ways: it throws, which fills failure, or it answers false, which
        // leaves failure empty and copied false. The notice at the end turns the second case into
        // the "clipboard unavailable" text.
        copied = co_await copying;
    } catch (const std::exception& e) {
        failure = readable(e);
    }
    if (!self)
        co_return;
    // Only the page address is worth a log line; a file path is the user's own.
    if (!failure.isEmpty() && previewOnHome)
        appLogger().error(QStringLiteral("Failed to copy URL"), failure);
    if (!mounted())
        co_return;
    if (failure.isEmpty() && copied)
        AppSnackBar::success(m_context, l10n(copiedKey));
    else
        AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToCopyUrl"),
                                           {{QStringLiteral("error"), failure.isEmpty() ? l10n(QStringLiteral("trdmUi.dynamic.clipboardUnavailable")) : failure}}));
}

// ---- primary action, retry, resume

QCoro::Task<> DownloadListActions::runPrimaryAction(DownloadPrimaryAction action, DownloadEntity download)
{
    // Each case takes a strong handle for as long as its call runs, and does nothing when that
    // part of the queue no longer exists. Retry and resume go through the feedback methods, which
    // show a refusal to the user.
    switch (action) {
    case DownloadPrimaryAction::pause:
        if (const auto control = m_queue.control.lock()) {
            QCoro::Task<bool> pause = control->pauseDownload(download.id);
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
        if (const auto starts = m_queue.starts.lock()) {
            QCoro::Task<> start = starts->startNow(download.id);
            co_await start;
        }
        break;
    case DownloadPrimaryAction::cancel:
        if (const auto control = m_queue.control.lock()) {
            QCoro::Task<> cancel = control->cancelDownload(download.id);
            co_await cancel;
        }
        break;
    // Removal takes the same route as the menu's single deletion might need: deleteDownload looks
    // for the file first and asks only if there is one.
    case DownloadPrimaryAction::remove: {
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
        // With a sign-in handler the case ends here. Without one, control falls through to
        // openBrowser, so the user can at least reach the page.
        if (m_signIn) {
            QCoro::Task<> flow = m_signIn(download);
            co_await flow;
            break;
        }
        [[fallthrough]];
    case DownloadPrimaryAction::openBrowser:
        // A failed YouTube download can be finished from what its page plays.
        if (download.status == DownloadStatus::failed && m_menu.youtubeBrowserRecovery &&
            PlatformDetector::detectPlatform(download.browserUrl()) == VideoPlatform::youtube) {
            m_menu.youtubeBrowserRecovery(download);
            break;
        }
        // The program's browser; the open coordinator keeps web addresses only.
        if (m_menu.openInBrowser && !download.browserUrl().isEmpty())
            m_menu.openInBrowser(download.browserUrl());
        break;
    case DownloadPrimaryAction::none: break;
    }
}

// Starts a download again and says so if the queue refuses. The strong handle in retries is held
// until the coroutine ends, so the service stays alive across the await even if its owner lets go
// of it.
QCoro::Task<> DownloadListActions::retryWithFeedback(qint64 id, bool missingFile)
{
    const auto retries = m_queue.retries.lock();
    if (!retries)
        co_return;
    QPointer<DownloadListActions> self(this);
    // Through the queue, so a retry waits for a slot, respects the Wi-Fi-only gate and may refresh
    // an expired direct link once more; a missing file starts from the beginning.
    QCoro::Task<bool> retry = missingFile ? retries->redownloadMissingFileAccepted(id) : retries->retryDownloadAccepted(id);
    const bool accepted = co_await retry;
    // An accepted retry shows no notice here. A refusal is shown only while this object still
    // exists, since showRefusal reads its widget and its queue.
    if (!accepted && self)
        showRefusal();
}

QCoro::Task<> DownloadListActions::resumeWithFeedback(qint64 id)
{
    const auto control = m_queue.control.lock();
    if (!control)
        co_return;
    QPointer<DownloadListActions> self(this);
    // Like a retry, this waits for the queue's yes or no; the reason for a no is fetched
    // separately from the snapshot by showRefusal.
    QCoro::Task<bool> resume = control->resumeDownload(id);
    const bool accepted = co_await resume;
    if (!accepted && self)
        showRefusal();
}

void DownloadListActions::showRefusal()
{
    // The error is read only after the queue has answered, so callers must invoke this after
    // awaiting the result. If the queue left no error text, or its snapshot is gone, a generic
    // message takes its place.
    if (!mounted())
        return;
    // A refusal is the queue's answer, not a fault of the list: it replaces whatever notice is up
    // and goes after the usual reading time, as any plain notice does.
    const QString error = lastQueueError();
    AppSnackBar::plain(m_context, error.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : error);
}

QString DownloadListActions::lastQueueError() const
{
    const auto snapshot = m_queue.snapshot.lock();
    return snapshot ? snapshot->lastError() : QString();
}

// Brings back a file that is gone from disk. Most downloads go straight back to the queue with the
// missing-file flag set; a one-shot browser post has its source page opened, which needs a usable
// web address.
QCoro::Task<> DownloadListActions::recoverMissingFile(DownloadEntity download)
{
    if (missingFileRecoveryKind(download) == MissingFileRecoveryKind::redownload) {
        QCoro::Task<> retry = retryWithFeedback(download.id, true);
        co_await retry;
        co_return;
    }
    const QUrl page(download.browserUrl());
    const QString scheme = page.scheme().toLower();
    // Captures this directly, so it may run only while the object is known to exist. The first use
    // comes before any suspension and the second after the guard was tested; a new call has to
    // keep to that.
    const auto cannotOpen = [this](const QString& error) {
        if (mounted())
            AppSnackBar::error(m_context, l10n(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), error}}));
    };
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || page.host().isEmpty()) {
        cannotOpen(l10n(QStringLiteral("downloads.sourceUrlUnavailable")));
        co_return;
    }
    // Without a dedicated opener the general browser handler serves as a fallback. It gives no
    // result to wait for, so no failure can be reported on this path.
    if (!m_menu.openSourcePage) {
        if (m_menu.openInBrowser)
            m_menu.openInBrowser(page.toString());
        co_return;
    }
    QPointer<DownloadListActions> self(this);
    QString failure;
    try {
        QCoro::Task<> open = m_menu.openSourcePage(page.toString());
        co_await open;
    } catch (const std::exception& e) {
        failure = readable(e);
    }
    // Success needs no notice, and a vanished object has nobody to tell. Testing the guard here is
    // also what allows cannotOpen to be called below.
    if (failure.isEmpty() || !self)
        co_return;
    appLogger().error(QStringLiteral("Failed to open missing-file source"), failure);
    cannotOpen(failure);
}

// ---- deletion

void DownloadListActions::setPending(const QSet<qint64>& ids)
{
    // An unchanged set emits nothing. Callers can therefore subtract ids that have already left
    // the set, as happens after an undo, without making the list refresh again.
    if (ids == m_pendingDeletions)
        return;
    m_pendingDeletions = ids;
    Q_EMIT pendingDeletionIdsChanged(m_pendingDeletions);
}

// Deletes one download along one of two paths. With no file on disk only the record is at stake,
// so it is staged with an undo; with a file the user is asked first, and the answer is carried out
// at once without an undo.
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
    // Set right before the question, because the default handler picks its button texts from this
    // flag as it is called. A value left from an earlier batch would give the wrong wording.
    m_askingAboutSeveral = false;
    QCoro::Task<std::optional<bool>> ask =
        askDeleteFiles(l10n(QStringLiteral("downloads.deleteDialogTitle")),
                       l10n(QStringLiteral("downloads.deleteDialogMessage"), {{QStringLiteral("filename"), download.filename}}));
    const std::optional<bool> deleteFiles = co_await ask;
    // An empty answer is a cancel and differs from false, which still deletes the record but keeps
    // the file.
    if (!self || !deleteFiles)
        co_return;
    QCoro::Task<> remove = deleteNow({download.id}, *deleteFiles);
    co_await remove;
}

// Returns true when the deletion went ahead, either staged or handed to deleteNow, even if some
// records could not be removed. False means an empty list, a cancelled question or a closed
// screen. onUndone is used only on the staged path, the one that offers an undo.
QCoro::Task<bool> DownloadListActions::deleteDownloadsWithFileAwareness(QList<DownloadEntity> downloads,
                                                                       std::function<void()> onUndone)
{
    if (downloads.isEmpty())
        co_return false;
    QPointer<DownloadListActions> self(this);
    // One existing file is enough to require the question, so the search stops at the first hit.
    // The loop can suspend between items because it walks the coroutine's own copy of the list.
    bool anyFile = false;
    for (const DownloadEntity& d : std::as_const(downloads)) {
        anyFile = co_await fileExists(plainJoin(d));
        if (anyFile)
            break;
    }
    if (!self)
        co_return false;
    if (!anyFile) {
        stageHistoryDeletion(downloads, std::move(onUndone));
        co_return true;
    }
    // Switches the default question to its batch wording; it has to precede the call for the same
    // reason as in deleteDownload.
    m_askingAboutSeveral = true;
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

// Deletes through the queue at once, then announces the outcome. An id the queue did not accept is
// left out of the returned set, so a partial result is normal and not an exception. When the call
// throws, deletionFinished is emitted with an empty set, so listeners learn that the attempt
// ended.
QCoro::Task<> DownloadListActions::deleteNow(QList<qint64> ids, bool deleteFiles)
{
    const auto bulk = m_queue.bulk.lock();
    if (!bulk)
        co_return;
    QPointer<DownloadListActions> self(this);
    // A copy of the reload function is kept in the coroutine, so the later call does not depend on
    // the member still holding the same function after the await.
    std::function<QCoro::Task<>()> refresh = m_historyRefresh;
    try {
        // Files go only through the queue, which keeps them inside their save folders.
        QCoro::Task<QSet<qint64>> remove = bulk->bulkDeleteAcceptedIds(ids, deleteFiles);
        const QSet<qint64> removed = co_await remove;
        if (!self)
            co_return;
        // The first signal carries what is really gone, which lets the list drop those ids from
        // its selection. The second also carries the requested ids, so a listener can compare the
        // two.
        Q_EMIT deleted(removed);
        Q_EMIT deletionFinished(ids, removed);
        // For 5 requested ids of which 3 were removed, the warning says 3 succeeded and 2 failed.
        // It appears only if this object was set to report partial results and its widget is still
        // there.
        if (m_reportsPartialDeletion && removed.size() < ids.size() && mounted())
            AppSnackBar::warning(m_context, l10n(QStringLiteral("batchOps.partialFailure"),
                                               {{QStringLiteral("succeeded"), QString::number(removed.size())},
                                                {QStringLiteral("failed"), QString::number(ids.size() - removed.size())}}));
        // When nothing was removed the history has not changed, so the reload is skipped.
        if (removed.isEmpty() || !refresh)
            co_return;
        // The records are gone whatever the reload does: a failing reload is said, not counted
        // as a failed deletion.
        try {
            // This inner try keeps a reload error away from the outer handler. Reaching that
            // handler would emit deletionFinished a second time, now with an empty set, and
            // contradict the result announced above.
            QCoro::Task<> reload = refresh();
            co_await reload;
        } catch (const std::exception& e) {
            if (self && mounted())
                AppSnackBar::error(m_context, readable(e));
        }
    } catch (const std::exception& e) {
        if (self && mounted())
            AppSnackBar::error(m_context, readable(e));
        if (self)
            Q_EMIT deletionFinished(ids, {});
    }
}

void DownloadListActions::stageHistoryDeletion(const QList<DownloadEntity>& downloads, std::function<void()> onUndone)
{
    // Hides the records now and deletes them later. The ids join the pending set, a notice offers
    // an undo, and a scheduled call runs finishStaged when the undo window ends. Until then
    // nothing has been removed from the queue's records.
    if (downloads.isEmpty())
        return;
    QList<qint64> ids;
    for (const DownloadEntity& d : downloads)
        ids.append(d.id);
    // The new ids are added to those already waiting, so several staged deletions can overlap.
    // With 4 pending, staging 7 and 8 gives 4, 7 and 8; undoing this one takes away 7 and 8 and
    // leaves 4 hidden.
    setPending(m_pendingDeletions + QSet<qint64>(ids.begin(), ids.end()));
    // Shared by the undo button and the scheduled call. The call is not cancelled by an undo; it
    // still fires, finds the flag set and skips the deletion.
    auto undone = std::make_shared<bool>(false);
    QPointer<DownloadListActions> self(this);
    // Without a mounted widget there is no notice and so no undo, but the deletion is scheduled
    // all the same. The notice is given the length of the undo window, so the button stays up
    // about as long as it has an effect.
    if (mounted()) {
        AppSnackBar::info(m_context, l10n(QStringLiteral("downloads.historyRemoved")),
                          SnackAction{l10n(QStringLiteral("common.undo")),
                                      [self, ids, undone, onUndone] {
                                          *undone = true;
                                          // The notice may outlive the actions object, hence the
                                          // guard. onUndone runs in either case, as it belongs to
                                          // the caller who staged the deletion.
                                          if (self)
                                              self->setPending(self->m_pendingDeletions - QSet<qint64>(ids.begin(), ids.end()));
                                          if (onUndone)
                                              onUndone();
                                      }},
                          static_cast<int>(m_undoWindow.count()));
    }
    // Calls that have run are dropped as new ones are scheduled; the handles live with this object.
    std::erase_if(m_stagedCalls, [](const std::unique_ptr<ScheduledCall>& call) { return !call->isActive(); });
    // m_clock supplies the delay and returns a handle, which is stored because the staged call
    // depends on it. The empty callback to QCoro::connect means that nothing further happens when
    // finishStaged ends.
    m_stagedCalls.push_back(
        m_clock->callAfter(m_undoWindow, this, [this, ids, undone] { QCoro::connect(finishStaged(ids, undone), this, [] {}); }));
}

// Last step of a staged deletion. The false passed to deleteNow limits it to the records: staging
// is chosen when no file was found, so a file that turned up since then is left on disk.
QCoro::Task<> DownloadListActions::finishStaged(QList<qint64> ids, std::shared_ptr<bool> undone)
{
    QPointer<DownloadListActions> self(this);
    if (!*undone) {
        QCoro::Task<> remove = deleteNow(ids, false);
        co_await remove;
    }
    // Whatever happened, these ids leave the pending set: rows that were not deleted come back.
    if (self)
        self->setPending(self->m_pendingDeletions - QSet<qint64>(ids.begin(), ids.end()));
}

} // namespace tarvo


namespace tarvo {

namespace {

// An empty group, such as a batch still waiting for its downloads, gives false, because any_of
// over nothing is false.
bool groupAnyMissing(DownloadsList& list, const GroupedItem& group)
{
    return std::any_of(group.downloads.begin(), group.downloads.end(),
                       [&](const DownloadEntity& d) { return list.model()->isFileMissing(d.id); });
}

// Tiles get the flat menu and list rows the grouped one. It is asked anew for each menu, so a
// switch between grid and list takes effect at the next click.
DownloadMenuShape menuShapeOf(DownloadsList& list)
{
    return list.delegate()->isGrid() ? DownloadMenuShape::flat : DownloadMenuShape::grouped;
}

} // namespace

// Collects the playlist entries for a row's menu. A callback that stays empty marks an action that
// is not available, so the menu's offers follow from what is filled in here.
DownloadPlaylistRowCallbacks playlistCallbacksFor(DownloadsList& list, const DownloadEntity& download)
{
    const DownloadsList::Callbacks& callbacks = list.callbacks();
    DownloadPlaylistRowCallbacks playlist;
    playlist.remove = callbacks.removeFromPlaylist;
    // A move is offered only when the place one step away exists in the shown list.
    const DownloadList& shown = list.downloads();
    qsizetype at = -1;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i].id == download.id)
            at = i;
    // In a list of three, the first row gets only a move down, the last only a move up, and the
    // middle one both. A single row gets neither, nor does a download that is no longer in the
    // list, for which at stays -1.
    if (shown.size() > 1 && at >= 0) {
        if (at > 0)
            playlist.moveUp = callbacks.movePlaylistItemUp;
        if (at + 1 < shown.size())
            playlist.moveDown = callbacks.movePlaylistItemDown;
    }
    return playlist;
}

// Opens a group by the first route that fits: the post view for a TikTok post, then the playlist
// screen for a group with a playlist key, then its first member. Image carousels and posts are
// kept away from the playlist route.
void openGroupRow(DownloadsList& list, DownloadListActions& actions, const GroupedItem& group)
{
    const DownloadsList::Callbacks& callbacks = list.callbacks();
    if (group.kind == GroupedItemKind::tiktokPost && callbacks.openTikTokPost) {
        callbacks.openTikTokPost(group);
        return;
    }
    if (callbacks.openPlaylist && group.kind != GroupedItemKind::imageCarousel && group.kind != GroupedItemKind::tiktokPost) {
        if (const std::optional<QString> key = downloadListItemPlaylistKey(group)) {
            callbacks.openPlaylist(*key);
            return;
        }
    }
    // A group without downloads can still open by one of the routes above, but everything below
    // calls first(), which needs at least one member.
    if (group.downloads.isEmpty())
        return;
    // Beside a detail pane the group's media become the play queue (the pane plays from there)
    // and the pane shows the first member; elsewhere the first member opens as a single one.
    if (!actions.detailHandler()) {
        if (callbacks.openDownload)
            callbacks.openDownload(group.first());
        return;
    }
    const std::optional<GroupedCardOpenAction> open = decideGroupedCardOpenAction(actions.groupActionDownloads(group), group.kind);
    const DownloadItemMenuServices& services = actions.menuServices();
    // The play queue is replaced before the pane shows the first member. Only a video or audio
    // decision replaces it; with any other decision the queue stays as it was.
    if (open && services.replacePlayQueue) {
        if (const auto* video = std::get_if<OpenVideoQueue>(&*open))
            services.replacePlayQueue(video->downloads);
        else if (const auto* audio = std::get_if<OpenAudioQueue>(&*open))
            services.replacePlayQueue(audio->downloads);
    }
    actions.detailHandler()(group.first(), false);
}

// Declared ahead because the group handler below passes its more button on to the execution's
// handler, which is defined further down.
void runExecutionRowPart(DownloadsList& list, const PlaylistExecutionListItem& execution, DownloadRowPart part, const QPoint& global);

// A group that stands for an execution is steered as the execution: its downloads' own pause or
// resume would leave the execution's control as it was (a paused execution started them again).
bool runExecutionGroupPart(DownloadsList& list, const GroupedItem& group, DownloadRowPart part, const QPoint& global,
                           bool anyFileMissing)
{
    // Returns true when the click was dealt with here. False sends it back to runGroupRowPart,
    // which treats the group as plain downloads; that is the outcome without an execution handler,
    // without a matching live execution, or for a part or action the execution does not cover.
    const DownloadsList::Callbacks& callbacks = list.callbacks();
    if (!callbacks.executionAction)
        return false;
    const std::optional<PlaylistExecutionListItem> execution = executionOfGroup(list.liveExecutions(), group);
    if (!execution)
        return false;
    if (part == DownloadRowPart::more) {
        runExecutionRowPart(list, *execution, part, global);
        return true;
    }
    if (part != DownloadRowPart::primaryAction)
        return false;
    std::optional<PlaylistExecutionAction> action;
    // The group's own rule still decides what its button means, so the button does what its
    // picture shows; the result is merely translated into the execution's matching action. Actions
    // without a counterpart leave the optional empty.
    switch (groupedPrimaryActionFor(group, anyFileMissing)) {
    case GroupedPrimaryAction::pause: action = PlaylistExecutionAction::pause; break;
    case GroupedPrimaryAction::resume: action = PlaylistExecutionAction::resume; break;
    case GroupedPrimaryAction::retry: action = PlaylistExecutionAction::retryFailed; break;
    case GroupedPrimaryAction::cancelSession: action = PlaylistExecutionAction::cancel; break;
    default: break;
    }
    if (!action)
        return false;
    callbacks.executionAction(execution->session, *action);
    return true;
}

void runGroupRowPart(DownloadsList& list, DownloadListActions& actions, const GroupedItem& group, DownloadRowPart part,
                     const QPoint& global)
{
    // The execution has the first say. Only what it declines reaches the switch below, where the
    // group's downloads are acted on directly.
    if (runExecutionGroupPart(list, group, part, global, groupAnyMissing(list, group)))
        return;
    switch (part) {
    case DownloadRowPart::primaryAction:
        QCoro::connect(actions.runGroupPrimaryAction(groupedPrimaryActionFor(group, groupAnyMissing(list, group)), group),
                       &actions, [] {});
        break;
    case DownloadRowPart::openFolder: QCoro::connect(actions.openGroupFolder(group), &actions, [] {}); break;
    case DownloadRowPart::more: {
        // The menu's entry runs later, after this function has returned, so the lambda holds
        // guarded pointers and its own copy of the group instead of the references passed in.
        QPointer<DownloadsList> guard(&list);
        QPointer<DownloadListActions> acting(&actions);
        QMenu* menu = list.delegate()->isGrid()
                          ? actions.buildGroupGridMenu(group, [guard, acting, group] {
                                if (guard && acting)
                                    openGroupRow(*guard, *acting, group);
                            }, &list)
                          : actions.buildGroupMenu(group, groupAnyMissing(list, group), &list);
        // popup() does not wait for a choice, so the menu cannot be deleted here; it deletes
        // itself when it closes. The list is its parent in case the list goes first.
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

// Runs the sign-in for a failed execution and lets that flow start the retry. The session's row is
// marked as signing in meanwhile, which the click handlers read as busy, so a second click does
// not start a second flow.
QCoro::Task<> signInAndRetryExecution(QPointer<DownloadsList> list, PlaylistExecutionSession session)
{
    if (!list)
        co_return;
    const DownloadsList::Callbacks& callbacks = list->callbacks();
    DownloadsListModel* model = list->model();
    const int row = model->rowOfExecution(session.id);
    // Both callbacks, a visible row and no sign-in already under way are required. A row of -1
    // means the model no longer shows this execution, and itemAt must not be reached with it.
    if (!callbacks.signInAndRetry || !callbacks.retryExecution || row < 0 || model->isExecutionSigningIn(session.id))
        co_return;
    const auto* shown = std::get_if<PlaylistExecutionListItem>(&model->itemAt(row));
    // The true says that a retry is available, which holds because retryExecution was checked just
    // above. The row is judged by the model's current state rather than by the session the click
    // carried.
    if (!shown || !playlistExecutionRowFacts(*shown, true).offersSignIn)
        co_return;
    const QString id = session.id;
    const std::function<QCoro::Task<>(PlaylistExecutionSession)> retry = callbacks.retryExecution;
    // The retry runs only while the row still shows this execution and still needs the sign-in.
    auto retryOnce = [list, id, retry]() -> QCoro::Task<> {
        if (!list)
            co_return;
        // The row is looked up again by id, since the sign-in can take long and the list may have
        // been reordered or reloaded in between. An index kept from before could point at another
        // item.
        const int at = list->model()->rowOfExecution(id);
        if (at < 0 || !list->callbacks().retryExecution)
            co_return;
        const auto* current = std::get_if<PlaylistExecutionListItem>(&list->model()->itemAt(at));
        if (!current || !playlistExecutionRowFacts(*current, true).offersSignIn)
            co_return;
        // Takes the session as it stands now, not as it was when the sign-in began, and copies it
        // because the model may change while the retry runs.
        const PlaylistExecutionSession now = current->session;
        QCoro::Task<> run = retry(now);
        co_await run;
    };
    // Set after every early return above and cleared on both the normal and the throwing way out
    // below. A new exit between here and the end must clear it too, or the row stays busy.
    model->setExecutionSigningIn(id, true);
    const SourceExecutionItemView view{shown->session, shown->summary};
    try {
        QCoro::Task<> flow = callbacks.signInAndRetry(QStringLiteral("execution:") + id, view.sourceUrl(), retryOnce);
        co_await flow;
    } catch (...) {
        // The mark is removed before the exception travels on, so the row can be clicked again
        // after a failed sign-in. The list is tested because it may have been closed during the
        // flow.
        if (list)
            list->model()->setExecutionSigningIn(id, false);
        throw;
    }
    if (list)
        list->model()->setExecutionSigningIn(id, false);
}

void runExecutionRowPart(DownloadsList& list, const PlaylistExecutionListItem& execution, DownloadRowPart part, const QPoint& global)
{
    const DownloadsList::Callbacks& callbacks = list.callbacks();
    // Copied because the retry and menu handlers below can run after the execution passed in by
    // reference has been replaced in the model.
    const PlaylistExecutionSession session = execution.session;
    const bool busy = list.model()->isExecutionSigningIn(session.id);
    const PlaylistExecutionRowFacts facts = playlistExecutionRowFacts(execution, bool(callbacks.retryExecution));
    QPointer<DownloadsList> guard(&list);
    // Shared by the primary button and the menu's retry entry, so both put the sign-in first when
    // the row calls for one. Otherwise the retry goes out as an ordinary execution action.
    auto retry = [guard, session, facts] {
        if (!guard)
            return;
        if (facts.offersSignIn) {
            QCoro::connect(signInAndRetryExecution(guard, session), guard.data(), [] {});
            return;
        }
        if (guard->callbacks().executionAction)
            guard->callbacks().executionAction(session, PlaylistExecutionAction::retryFailed);
    };
    switch (part) {
    case DownloadRowPart::none: return;
    case DownloadRowPart::primaryAction:
        // An execution waiting for a choice has nothing to retry yet, so its main button opens it
        // for the user to choose. This check comes before the busy test.
        if (session.projectsAsHistoryItem() && session.state == PlaylistExecutionState::awaitingChoice) {
            if (callbacks.openExecution)
                callbacks.openExecution(session);
            return;
        }
        if (!busy)
            retry();
        return;
    case DownloadRowPart::signIn:
        if (!busy)
            QCoro::connect(signInAndRetryExecution(guard, session), &list, [] {});
        return;
    case DownloadRowPart::more: {
        // While a sign-in runs no menu opens, because its actions could interfere with the flow in
        // progress.
        if (busy || !callbacks.executionAction)
            return;
        QMenu* menu = buildPlaylistExecutionActionsMenu(session, facts, [guard, session, retry](PlaylistExecutionAction action) {
            if (!guard)
                return;
            // Retry is taken out of the general path here; passed straight to executionAction it
            // would skip the sign-in that the shared handler may have to run first.
            if (action == PlaylistExecutionAction::retryFailed) {
                retry();
                return;
            }
            if (guard->callbacks().executionAction)
                guard->callbacks().executionAction(session, action);
        }, &list);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
        return;
    }
    // The remaining parts, such as the row itself or its thumbnail, open the execution, and do so
    // even while a sign-in is running.
    default:
        if (callbacks.openExecution)
            callbacks.openExecution(session);
        return;
    }
}

// Connects a list with its actions: clicks, context menus, double clicks and Enter go in, while
// pending and deleted ids come back. It reads the list's callbacks once to replace openDownload,
// so callbacks set on the list afterwards should keep that entry.
void attachDownloadListActions(DownloadsList& list, DownloadListActions& actions)
{
    QPointer<DownloadListActions> guard(&actions);
    DownloadsList* target = &list;
    // Asked when a row is painted, so services set after this still count.
    list.delegate()->setStudioOffer([guard](const DownloadEntity& download) { return guard && guard->offersStudio(download); });
    QObject::connect(&list, &DownloadsList::rowPartClicked, &actions,
                     [guard, target](const DownloadListItem& item, DownloadRowPart part, const QPoint& global) {
                         if (!guard)
                             return;
                         // The order of these tests matters. Groups come first, then sessions
                         // still without downloads, then executions, and what is left must be a
                         // single download; any other item is ignored.
                         if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
                             runGroupRowPart(*target, *guard, *group, part, global);
                             return;
                         }
                         if (const auto* session = std::get_if<PlaylistSessionItem>(&item);
                             session && session->downloads.isEmpty()) {
                             // A batch or playlist whose downloads have not come yet is still a
                             // group tile: a click opens it, its more button offers what it can.
                             if (target->delegate()->isGrid() && part != DownloadRowPart::primaryAction) {
                                 const GroupedItem waiting{{}, session->session.title, session->groupId(), session->kind(),
                                                           session->session, std::nullopt, nullptr};
                                 runGroupRowPart(*target, *guard, waiting, part, global);
                                 return;
                             }
                             // For a waiting session the main button ends the session, in the list
                             // as in the grid. The other parts of a list row do nothing.
                             if (part != DownloadRowPart::primaryAction)
                                 return;
                             if (const auto sessions = guard->queue().playlistSessions.lock())
                                 sessions->endPlaylistSession(session->session.id);
                             return;
                         }
                         if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
                             runExecutionRowPart(*target, *execution, part, global);
                             return;
                         }
                         const auto* single = std::get_if<SingleItem>(&item);
                         if (!single)
                             return;
                         const DownloadEntity& d = single->download();
                         // The model's knowledge of absent files is read at click time and steers
                         // both the main action and the menu, so a completed download whose file
                         // has gone offers recovery instead of the usual choices.
                         const bool missing = target->model()->isFileMissing(d.id);
                         switch (part) {
                         case DownloadRowPart::primaryAction:
                             QCoro::connect(guard->runPrimaryAction(DownloadRowPainter::primaryActionFor(d, missing), d),
                                            guard.data(), [] {});
                             break;
                         case DownloadRowPart::openFolder:
                             QCoro::connect(guard->openFileLocation(d), guard.data(), [] {});
                             break;
                         case DownloadRowPart::stopAndSave:
                             QCoro::connect(guard->stopAndSaveWithFeedback(d.id), guard.data(), [] {});
                             break;
                         case DownloadRowPart::studio: {
                             QMenu* menu = guard->buildStudioMenu(d, target);
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             menu->popup(global);
                             break;
                         }
                         case DownloadRowPart::more: {
                             QMenu* menu = guard->buildMenu(d, missing, menuShapeOf(*target), playlistCallbacksFor(*target, d), target);
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             menu->popup(global);
                             break;
                         }
                         case DownloadRowPart::thumbnail:
                         case DownloadRowPart::row: {
                             // Playable covers video and audio only. A finished image therefore
                             // has playable false and needs its own condition below to open from
                             // its thumbnail.
                             const bool playable = d.status == DownloadStatus::completed && !missing &&
                                                   (FileUtils::isVideoFile(d.filename) || FileUtils::isAudioFile(d.filename));
                             // A list row's picture opens what it shows: the media in the player, an
                             // image in the viewer paging through its siblings.
                             const QList<DownloadEntity> shownTogether =
                                 target->scopesPlayback() ? target->downloads().toList() : QList<DownloadEntity>();
                             if (part == DownloadRowPart::thumbnail && !target->delegate()->isGrid() &&
                                 (playable || (d.status == DownloadStatus::completed && !missing && FileUtils::isImageFile(d.filename)))) {
                                 // Seeding comes before opening so that the player finds the right
                                 // neighbours. For an image the siblings also go along as a
                                 // carousel; if that comes out empty, openDownloadWithCarousel
                                 // uses the current downloads.
                                 guard->seedScopedPlaybackQueue(d, shownTogether);
                                 const QList<DownloadEntity> carousel = FileUtils::isImageFile(d.filename)
                                                                            ? DownloadListActions::typedMediaSiblings(d, shownTogether)
                                                                            : QList<DownloadEntity>();
                                 QCoro::connect(guard->openDownloadWithCarousel(d, carousel), guard.data(), [] {});
                                 break;
                             }
                             // Reached by a click on the row, by every click on a tile, and by a
                             // thumbnail whose file cannot be opened. With a detail pane even an
                             // unfinished download is shown; without one, only a finished download
                             // with its file present does anything.
                             if (guard->detailHandler()) {
                                 QCoro::connect(guard->showClickedDownload(d, playable, shownTogether), guard.data(), [] {});
                                 break;
                             }
                             // Without a detail pane a finished download opens in the player.
                             if (d.status == DownloadStatus::completed && !missing)
                                 QCoro::connect(guard->openDownload(d), guard.data(), [] {});
                             break;
                         }
                         default: break;
                         }
                     });
    QObject::connect(&list, &DownloadsList::rowContextMenuRequested, &actions,
                     [guard, target](const DownloadListItem& item, const QPoint& global) {
                         if (!guard)
                             return;
                         if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
                             // A group tile opens its menu from its more button only.
                             if (!target->delegate()->isGrid())
                                 runGroupRowPart(*target, *guard, *group, DownloadRowPart::more, global);
                             return;
                         }
                         // An execution's row opens the execution's menu, as its more button does;
                         // its tile, like every group tile, only from the more button.
                         if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item)) {
                             // Passes the click on as if the more button had been pressed, so both
                             // ways to the menu share the busy test and the retry handling.
                             if (!target->delegate()->isGrid())
                                 runExecutionRowPart(*target, *execution, DownloadRowPart::more, global);
                             return;
                         }
                         const auto* single = std::get_if<SingleItem>(&item);
                         if (!single)
                             return;
                         // Built with the same arguments as for the more button, so a right click
                         // and the button give the same menu.
                         QMenu* menu = guard->buildMenu(single->download(), target->model()->isFileMissing(single->download().id),
                                                        menuShapeOf(*target), playlistCallbacksFor(*target, single->download()), target);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->popup(global);
                     });
    // A finished single tile opens its file on a double click; groups and work without a file do not.
    QObject::connect(&list, &DownloadsList::tileDoubleClicked, &actions, [guard, target](const DownloadListItem& item) {
        const auto* single = std::get_if<SingleItem>(&item);
        if (!guard || !single || single->download().status != DownloadStatus::completed ||
            target->model()->isFileMissing(single->download().id))
            return;
        QCoro::connect(guard->openDownload(single->download()), guard.data(), [] {});
    });
    // The list's post view is read when a post opens: the screen may set it after this.
    actions.setPostOpener([shown = QPointer<DownloadsList>(&list)](const GroupedItem& post) {
        if (!shown || !shown->callbacks().openTikTokPost)
            return false;
        shown->callbacks().openTikTokPost(post);
        return true;
    });
    // A copy is changed and set back as a whole, which preserves the callbacks the screen has
    // already installed.
    DownloadsList::Callbacks callbacks = list.callbacks();
    // Enter shows the row beside the list, ready to play through the list it is in; only a
    // screen without the detail pane opens a finished download at once.
    callbacks.openDownload = [guard](const DownloadEntity& d) {
        if (guard && guard->detailHandler()) {
            // The queue is seeded before the pane is filled, in the same order as for a click.
            // Here the general play queue is used, without the scoping by rows shown together.
            guard->seedPlaybackQueue(d);
            guard->detailHandler()(d, false);
            return;
        }
        if (guard && d.status == DownloadStatus::completed)
            QCoro::connect(guard->openDownload(d), guard.data(), [] {});
    };
    list.setCallbacks(callbacks);
    // The list is the receiver, so the connection ends with it and the plain target pointer is not
    // used after the list is destroyed.
    QObject::connect(&actions, &DownloadListActions::pendingDeletionIdsChanged, &list,
                     [target](const QSet<qint64>& ids) { target->setPendingDeletionIds(ids); });
    QObject::connect(&actions, &DownloadListActions::deleted, &list, [target](const QSet<qint64>& ids) {
        // Ids that no longer exist must leave the selection, or a later batch action would still
        // count them. With 3 and 5 selected and 5 deleted, 3 stays selected; ids that were not
        // removed keep their place.
        target->model()->setSelectedIds(target->model()->selectedIds() - ids);
    });
}

} // namespace tarvo
