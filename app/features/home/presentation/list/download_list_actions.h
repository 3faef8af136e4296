#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "core/errors/result.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/batch_result.h"
#include "features/downloads/domain/entities/download_context_menu_action.h"
#include "features/downloads/domain/entities/download_priority.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/repositories/download_bulk_actions.h"
#include "features/downloads/domain/repositories/download_control.h"
#include "features/downloads/domain/repositories/download_file_revalidation.h"
#include "features/downloads/domain/repositories/download_queue_snapshot.h"
#include "features/downloads/domain/rules/playlist_library.h"
#include "features/downloads/domain/repositories/download_retry_requests.h"
#include "features/downloads/domain/repositories/download_scheduling.h"
#include "features/downloads/domain/repositories/download_start_requests.h"
#include "features/downloads/domain/repositories/playlist_session_control.h"
#include "features/home/domain/history/download_history_entry.h"
#include "features/home/presentation/providers/download_item_menu_services.h"
#include "features/home/presentation/list/download_row_painter.h"
#include "features/home/presentation/list/playlist_queue_seed.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace tarvo {

// The download queue's parts the list calls, as the downloads face serves them; the list never
// changes a download itself. Each part is held weakly: the parts live as long as the queue holder,
// and a list that outlives it (its provider rebuilt, the container disposed) asks nothing more of
// it. A part not given, or gone, is a road the list does not take: its menu entries and buttons
// stay out and its actions do nothing.
struct DownloadListQueue {
    std::weak_ptr<DownloadControl> control;
    std::weak_ptr<DownloadStartRequests> starts;
    std::weak_ptr<DownloadRetryRequests> retries;
    std::weak_ptr<DownloadBulkActions> bulk;
    std::weak_ptr<DownloadScheduling> schedules;
    std::weak_ptr<PlaylistSessionControl> playlistSessions;
    std::weak_ptr<DownloadFileRevalidation> files;
    std::weak_ptr<DownloadQueueSnapshot> snapshot;
};

// The three playlist entries of a row inside an open user playlist; each only when set.
struct DownloadPlaylistRowCallbacks {
    std::function<void(DownloadEntity)> moveUp;
    std::function<void(DownloadEntity)> moveDown;
    std::function<void(DownloadEntity)> remove;
    bool any() const { return moveUp || moveDown || remove; }
};

// A list row groups its entries into submenus; a grid tile lists them flat.
enum class DownloadMenuShape { grouped, flat };
enum class DownloadMenuGroup { file, playback, source, organize };
std::optional<DownloadMenuGroup> downloadMenuGroupOf(DownloadContextMenuAction action);

enum class MissingFileRecoveryKind { redownload, recaptureInBrowser };
MissingFileRecoveryKind missingFileRecoveryKind(const DownloadEntity& download);

// The actions every row, the batch bar and the keys share: open, reveal, copy, delete with undo,
// retry and resume with feedback. None fails to its caller: failures end in a snack bar or a log
// line, and nothing touches the screen once it is gone.
class DownloadListActions : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUndoWindow{6000};

    DownloadListActions(DownloadListQueue queue, QWidget* context);

    // One page of a history entry's members, or none when the history cannot be read; without it
    // a group's actions reach only the members loaded with it.
    using MemberPages = std::function<QCoro::Task<std::optional<DownloadHistoryMemberPage>>(
        DownloadHistoryEntry, std::optional<DownloadHistoryMemberCursor>)>;
    void setMemberPages(MemberPages load) { m_memberPages = std::move(load); }
    // The paged history reloads after records were deleted.
    void setHistoryRefresh(std::function<QCoro::Task<>()> refresh) { m_historyRefresh = std::move(refresh); }
    // Where a chosen row is shown beside the list (autoPlay: it can play there); without it a
    // finished download opens with the desktop's program.
    void setDetailHandler(std::function<void(const DownloadEntity&, bool autoPlay)> handler) { m_detail = std::move(handler); }
    const std::function<void(const DownloadEntity&, bool)>& detailHandler() const { return m_detail; }
    // The playlist view's entries and the key of the one that is open: a download played from one
    // of them queues its members. Without them only a source execution's selection does.
    void setPlaylistLibrary(std::function<QList<PlaylistLibraryItem>()> items, std::function<std::optional<QString>()> openKey)
    {
        m_playlistItems = std::move(items);
        m_openPlaylistKey = std::move(openKey);
    }
    void setUndoWindow(std::chrono::milliseconds window) { m_undoWindow = window; }
    // Where a copied page URL is previewed on home, whether or not automatic clipboard detection
    // is on: the copy itself is the user's choice to look at that link.
    void setHomePreview(std::function<void(const QString& url)> preview) { m_homePreview = std::move(preview); }
    // Off where the caller reports what a deletion kept in its own terms (an execution's items):
    // two warnings of the same deletion would show at once.
    void setReportsPartialDeletion(bool reports) { m_reportsPartialDeletion = reports; }
    // Runs just before a studio tool takes a file to the converter: a dialog over the list closes,
    // so that the converter is not opened behind it.
    void setOnNavigateAway(std::function<void()> away) { m_onNavigateAway = std::move(away); }
    // The undo window runs on this clock (tests move a fake one).
    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }
    const QSet<qint64>& pendingDeletionIds() const { return m_pendingDeletions; }
    const DownloadListQueue& queue() const { return m_queue; }

    QCoro::Task<> openDownload(DownloadEntity download);
    // The same open; an image pages through the given carousel when there is one, else through
    // the queue's images.
    QCoro::Task<> openDownloadWithCarousel(DownloadEntity download, QList<DownloadEntity> carousel);
    // Of the downloads shown together with this one, those of the same post output family (photos
    // with photos, videos with videos, audio with audio) in post order, or the download alone when
    // it is no post output; empty without such downloads.
    static QList<DownloadEntity> typedMediaSiblings(const DownloadEntity& download, const QList<DownloadEntity>& shownTogether);
    // The list the download's media plays on through: the playlist it was opened from, or its
    // execution's selection; empty when it would play alone.
    PlaylistQueueSeed playbackSeedFor(const DownloadEntity& download) const;
    // Next and previous in the player then follow that list; a download that would play alone
    // leaves the queue as it is.
    void seedPlaybackQueue(const DownloadEntity& download) const;
    // Media shown together with others of its post plays on through that family; anything else
    // seeds the queue as above.
    void seedScopedPlaybackQueue(const DownloadEntity& download, const QList<DownloadEntity>& shownTogether) const;
    // A click on a row: the queue seeded, the download handed to an open mini player or
    // picture-in-picture window, else shown beside the list (playing when it can play at once).
    QCoro::Task<> showClickedDownload(DownloadEntity download, bool playable, QList<DownloadEntity> shownTogether = {});
    // Reveals the file in the file manager and says which file it opened.
    QCoro::Task<> openFileLocation(DownloadEntity download);
    // The same reveal; a group's folder opens without the message.
    QCoro::Task<> revealDownloadFile(DownloadEntity download, bool tellOpened);
    QCoro::Task<> copyDownloadUrl(DownloadEntity download);
    // Puts a page URL on the clipboard and, when it is a downloadable link, previews it in the home
    // header; false when the clipboard refused it.
    QCoro::Task<bool> copyUrlToClipboardForHomePreview(QString url);
    // That copy for a view that holds no actions itself (a TikTok post's menu); once the actions
    // are gone the URL is still copied, without the preview.
    static std::function<QCoro::Task<bool>(QString)> homePreviewCopy(QPointer<DownloadListActions> actions);
    QCoro::Task<> copyDownloadFilePath(DownloadEntity download);

    QCoro::Task<> runPrimaryAction(DownloadPrimaryAction action, DownloadEntity download);
    QCoro::Task<> retryWithFeedback(qint64 id, bool missingFile = false);
    QCoro::Task<> resumeWithFeedback(qint64 id);
    QCoro::Task<> recoverMissingFile(DownloadEntity download);

    // One download: asks about the file when it is still there, else stages the removal.
    QCoro::Task<> deleteDownload(DownloadEntity download);
    // Several: asks once when any file is still there, else stages them all (onUndone: the staged
    // removal was undone). False when the user declined the question.
    QCoro::Task<bool> deleteDownloadsWithFileAwareness(QList<DownloadEntity> downloads,
                                                       std::function<void()> onUndone = {});
    // Hides the rows at once and deletes the records when the undo window has passed.
    void stageHistoryDeletion(const QList<DownloadEntity>& downloads, std::function<void()> onUndone = {});

    // The sign-in-and-retry flow of a failed download's sign-in action; without it the action opens
    // the download's page in the desktop's browser.
    void setSignInAndRetry(std::function<QCoro::Task<>(DownloadEntity)> flow) { m_signIn = std::move(flow); }
    // The same flow for any other item: a key that refuses a second flow, the address to sign in
    // for and the item's own retry. None: the item's page opens in the desktop's browser.
    using SourceSignIn = std::function<QCoro::Task<>(QString key, QString address, std::function<QCoro::Task<>()> retry)>;
    void setSourceSignIn(SourceSignIn flow) { m_sourceSignIn = std::move(flow); }
    const SourceSignIn& sourceSignIn() const { return m_sourceSignIn; }
    void setMenuServices(DownloadItemMenuServices services) { m_menu = std::move(services); }
    // A TikTok post's own view (the list's handler); answers false when the list has none, and the
    // post then opens as any group.
    void setPostOpener(std::function<bool(const GroupedItem&)> open) { m_openPost = std::move(open); }
    const DownloadItemMenuServices& menuServices() const { return m_menu; }
    // The entries the menus offer, in order: what the download's status allows, less those
    // whose service is missing here.
    QList<DownloadContextMenuAction> offeredActions(const DownloadEntity& download, bool fileMissing) const;
    // The row's or the tile's menu, by what the download can do now.
    QMenu* buildMenu(const DownloadEntity& download, bool fileMissing, DownloadMenuShape shape,
                     const DownloadPlaylistRowCallbacks& playlist, QWidget* parent);
    QCoro::Task<> runMenuAction(DownloadContextMenuAction action, DownloadEntity download, bool fileMissing,
                                DownloadMenuShape shape);
    QCoro::Task<> stopAndSaveWithFeedback(qint64 id);
    QCoro::Task<> setPriorityWithFeedback(qint64 id, DownloadPriority priority);
    QCoro::Task<> showNoteEditor(DownloadEntity download, std::optional<QString> draft = std::nullopt);
    QCoro::Task<> openInBrowser(DownloadEntity download, bool fileMissing);
    // The row's studio button: its tools for the download's file, and opening one of them.
    bool offersStudio(const DownloadEntity& download) const;
    QMenu* buildStudioMenu(const DownloadEntity& download, QWidget* parent);
    QCoro::Task<> launchStudioTool(DownloadEntity download, QString tool);

    // Grouped rows. A group shows only the members loaded with it; these act on all of them,
    // walking a history group's member pages or the queue's live members.
    QList<DownloadEntity> groupActionDownloads(const GroupedItem& group) const;
    QCoro::Task<> visitGroupPages(GroupedItem group, std::function<QCoro::Task<>(QList<DownloadEntity>)> visitor);
    QCoro::Task<> runGroupPrimaryAction(GroupedPrimaryAction action, GroupedItem group);
    QCoro::Task<> startGroup(GroupedItem group);
    QCoro::Task<> pauseGroup(GroupedItem group);
    QCoro::Task<> resumeGroup(GroupedItem group);
    QCoro::Task<> retryGroup(GroupedItem group);
    // Cancels a running batch's members; the batch ends as cancelled, or as finished when the
    // group's tile asks (endSessionAsFinished).
    QCoro::Task<> cancelGroup(GroupedItem group, bool endSessionAsFinished = false);
    QCoro::Task<> openGroup(GroupedItem group);
    QCoro::Task<> openGroupFolder(GroupedItem group);
    QCoro::Task<> deleteGroup(GroupedItem group);
    QMenu* buildGroupMenu(const GroupedItem& group, bool anyFileMissing, QWidget* parent);
    // A group tile's menu: open (as a click on the tile), retry the failed members, cancel the
    // running batch, delete them all.
    QMenu* buildGroupGridMenu(const GroupedItem& group, std::function<void()> open, QWidget* parent);
    // Each failed member in turn, every page of a history group; no message of its own.
    QCoro::Task<> retryFailedMembers(GroupedItem group);

    // Asks the user; the answer is none (cancelled), false (keep files) or true (delete files).
    // Tests replace it.
    std::function<QCoro::Task<std::optional<bool>>(QString title, QString message)> askDeleteFiles;

Q_SIGNALS:
    void pendingDeletionIdsChanged(const QSet<qint64>& ids);
    void deleted(const QSet<qint64>& ids);
    // A deletion asked for these ids ended with those removed (none when it failed).
    void deletionFinished(const QList<qint64>& requested, const QSet<qint64>& removed);

private:
    // Puts the text on the clipboard and says so, or says that the clipboard could not take it.
    QCoro::Task<> copyToClipboard(QString text, QString copiedKey, bool previewOnHome = false);
    // Whether the file is there; when not, the download is marked missing and the user told.
    QCoro::Task<bool> filePresent(DownloadEntity download, QString path);
    // Hands the download's file to open when it is still there.
    QCoro::Task<> openInStudio(DownloadEntity download, std::function<void(QString)> open);
    QCoro::Task<> deleteNow(QList<qint64> ids, bool deleteFiles);
    QCoro::Task<> finishStaged(QList<qint64> ids, std::shared_ptr<bool> undone);
    void setPending(const QSet<qint64>& ids);
    // The queue's last refusal, empty when the queue is gone or has none.
    QString lastQueueError() const;
    // Tells the user that the queue turned a retry, resume or stop-and-save down, in its words.
    void showRefusal();
    bool mounted() const { return !m_context.isNull(); }

    DownloadListQueue m_queue;
    QPointer<QWidget> m_context;
    std::function<QCoro::Task<>()> m_historyRefresh;
    MemberPages m_memberPages;
    std::function<void(const DownloadEntity&, bool)> m_detail;
    std::function<void(const QString&)> m_homePreview;
    // Which question the built-in dialog asks: about one download or about several.
    bool m_askingAboutSeveral = false;
    std::function<QList<PlaylistLibraryItem>()> m_playlistItems;
    std::function<std::optional<QString>()> m_openPlaylistKey;
    DownloadItemMenuServices m_menu;
    std::function<bool(const GroupedItem&)> m_openPost;
    std::function<QCoro::Task<>(DownloadEntity)> m_signIn;
    SourceSignIn m_sourceSignIn;
    std::shared_ptr<Clock> m_clock = systemClock();
    std::vector<std::unique_ptr<ScheduledCall>> m_stagedCalls;
    std::chrono::milliseconds m_undoWindow = kUndoWindow;
    bool m_reportsPartialDeletion = true;
    std::function<void()> m_onNavigateAway;
    QSet<qint64> m_pendingDeletions;
    // Whether the studio takes a file, by its lower-cased extension.
    mutable QHash<QString, bool> m_studioByExtension;
};

// Only while the group's batch is running: the members that can still be cancelled are taken in
// the group's order, the batch is ended (not awaited), then each member is cancelled in turn.
QCoro::Task<> cancelActivePlaylistGroup(GroupedItem group, std::function<QCoro::Task<>(qint64)> cancelOne,
                                        std::function<void(QString)> endSession);

// The file of a download when it lies inside its save folder; none (and a warning naming the
// id) otherwise.
std::optional<QString> downloadFileWithinSaveFolder(const DownloadEntity& download, const QString& verb);

} // namespace tarvo

namespace tarvo {
class DownloadsList;
// Clicks on painted parts of the rows, their menus and the keys' Enter run these actions.
void attachDownloadListActions(DownloadsList& list, DownloadListActions& actions);
// A click on a painted part of a grouped row; a tap on the row opens its playlist or shows its
// first member.
void runGroupRowPart(DownloadsList& list, DownloadListActions& actions, const GroupedItem& group, DownloadRowPart part,
                     const QPoint& global);
void openGroupRow(DownloadsList& list, DownloadListActions& actions, const GroupedItem& group);
// A click on a painted part of an execution row: open, retry (or sign in and retry), the menu.
void runExecutionRowPart(DownloadsList& list, const PlaylistExecutionListItem& execution, DownloadRowPart part,
                         const QPoint& global);
// The sign-in flow of an execution item's row; its controls wait while it runs.
QCoro::Task<> signInAndRetryExecution(QPointer<DownloadsList> list, PlaylistExecutionSession session);
// The playlist entries a row's menu offers inside an open user playlist.
DownloadPlaylistRowCallbacks playlistCallbacksFor(DownloadsList& list, const DownloadEntity& download);
} // namespace tarvo
