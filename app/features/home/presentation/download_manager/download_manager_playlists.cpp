// The download manager's playlists: playing one, its group dialog, and the user's own playlists.
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "core/widgets/modal_dialog_shell.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/playlist_library_view.h"
#include "core/widgets/platform_icon.h"
#include "core/utils/file_utils.h"

#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
namespace tarvo {

using download_manager_widgets::toolButton;


// ---- playing and the group dialog

QList<DownloadEntity> playablePlaylistDownloads(const PlaylistLibraryItem& item)
{
    // Keeps the playlist's order and takes completed downloads whose file name is that of a video
    // or audio file. A completed picture is left out, and so is a video still downloading. The
    // play buttons use the same test for their enabled state.
    QList<DownloadEntity> playable;
    for (const DownloadEntity& d : item.downloads)
        if (d.status == DownloadStatus::completed && (FileUtils::isVideoFile(d.filename) || FileUtils::isAudioFile(d.filename)))
            playable << d;
    return playable;
}

// Hands the playable downloads to the player port. With nothing to play neither port is called, so
// the playlist context set before stays as it is.
void DownloadManagerPanel::playPlaylist(const PlaylistLibraryItem& item)
{
    const QList<DownloadEntity> playable = playablePlaylistDownloads(item);
    if (playable.isEmpty())
        return;
    // Set before playback starts, so the context already names this playlist when the downloads
    // are handed over. Either port may be unset.
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(item.key());
    if (m_ports.playDownloads)
        m_ports.playDownloads(playable);
}

// Shows the group dialog for the library item with this key. A key that is not in the library does
// nothing.
void DownloadManagerPanel::openPlaylistByKey(const QString& key)
{
    for (const PlaylistLibraryItem& item : std::as_const(m_inputs.playlistLibrary))
        if (item.key() == key) {
            // The coroutine takes the item by value, so it doesn't depend on m_inputs, which may
            // be replaced while the dialog is open.
            QCoro::connect(showPlaylistGroupDialog(item), this, [] {});
            return;
        }
}

// Opens one group dialog at a time and stays suspended until it closes. While it is open,
// m_groupDialog and m_groupItem are set and updateGroupDialog keeps the content current; both are
// cleared afterwards, and that lets the next dialog open.
QCoro::Task<> DownloadManagerPanel::showPlaylistGroupDialog(PlaylistLibraryItem item)
{
    if (m_groupDialog)
        co_return;
    // The manager's list loses its selection here and again after the dialog closes.
    if (m_list)
        m_list->model()->setSelectedIds({});
    // Only a look into the group: a click beside it puts it away.
    auto* dialog = new DismissibleDialog(this);
    dialog->setObjectName(QStringLiteral("download-group-dialog-") + item.key());
    ModalDialogShell::setWindowMargins(dialog, QMargins(32, 32, 32, 32));
    dialog->setWindowTitle(item.title);
    dialog->setMinimumSize(720, 480);
    dialog->setMaximumSize(1120, 760);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(dialog);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    // The icon follows the first download. An empty playlist, or a first download without a
    // platform, gets the generic one.
    const QString platform = item.downloads.isEmpty() || item.downloads.first().platform.isEmpty() ? QStringLiteral("generic")
                                                                                                    : item.downloads.first().platform;
    row->addWidget(new PlatformIcon(platform, 22, std::nullopt, header));
    // One line, elided: a long title never widens the dialog.
    m_groupTitle = new ElidedLabel(QString(), 1, header);
    m_groupTitle->setObjectName(QStringLiteral("download_group_dialog_title"));
    m_groupTitle->setMinimumWidth(0);
    // Ignored makes the layout disregard the text's own width, so the title takes what the count
    // and the buttons leave.
    m_groupTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_groupTitle->font();
    titleFont.setWeight(QFont::DemiBold);
    m_groupTitle->setFont(titleFont);
    row->addWidget(m_groupTitle, 1);
    m_groupCount = new QLabel(header);
    m_groupCount->setTextFormat(Qt::PlainText);
    row->addWidget(m_groupCount);
    m_groupPlay = toolButton(QStringLiteral("download_group_dialog_play"), QStringLiteral("play_arrow"), l10n(QStringLiteral("player.play")), 36, header);
    connect(m_groupPlay, &QToolButton::clicked, this, [this] {
        // Plays m_groupItem and not the coroutine's own item, because updateGroupDialog may have
        // replaced it with a newer version from the library.
        if (m_groupItem)
            playPlaylist(*m_groupItem);
    });
    row->addWidget(m_groupPlay);
    auto* close = toolButton(QStringLiteral("download_group_dialog_close"), QStringLiteral("close_rounded"), QString(), 36, header);
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(l10n(QStringLiteral("common.close")));
    connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(header);
    auto* rule = new QFrame(dialog);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setFixedHeight(1);
    QPalette rulePalette = rule->palette();
    // A plain line is painted in the WindowText colour, so the softer Mid colour is put in that
    // role.
    rulePalette.setColor(QPalette::WindowText, rulePalette.color(QPalette::Mid));
    rule->setPalette(rulePalette);
    column->addWidget(rule);
    m_groupList = new DownloadsList(dialog);
    m_groupList->setObjectName(QStringLiteral("download_group_dialog_list"));
    // Runs before the settings below, so they have the last word over whatever the port sets up.
    if (m_ports.prepareList)
        m_ports.prepareList(*m_groupList);
    // The list of an open playlist: its own downloads only, no executions, no analysis in progress,
    // no folding and no membership marks; nothing leaves or moves here. Its empty state still
    // offers the browser, as the manager's list does.
    m_groupList->setIncludeProvisionalWork(false);
    m_groupList->setLiveGrouping(std::nullopt, false);
    m_groupList->setUserPlaylistMemberships({});
    m_groupList->setExecutionQuery(false, {QString(), SortOption::dateNewest});
    // Read after prepareList, so callbacks installed there are kept apart from the four replaced
    // here.
    DownloadsList::Callbacks groupCallbacks = m_groupList->callbacks();
    groupCallbacks.removeFromPlaylist = nullptr;
    groupCallbacks.movePlaylistItemUp = nullptr;
    groupCallbacks.movePlaylistItemDown = nullptr;
    groupCallbacks.openBrowser = m_list ? m_list->callbacks().openBrowser : nullptr;
    m_groupList->setCallbacks(groupCallbacks);
    column->addWidget(m_groupList, 1);
    // Both members must be set before updateGroupDialog, which returns at once while either is
    // missing and would leave the dialog blank.
    m_groupItem = item;
    m_groupDialog = dialog;
    updateGroupDialog();
    // 64 is the window margin of 32 on both sides; the result is kept within the dialog's limits.
    // A panel 1000 wide gives 936, one 700 wide gives 636 and so 720.
    dialog->resize(std::clamp(width() - 64, 720, 1120), std::clamp(window()->height() - 64, 480, 760));
    QPointer<DownloadManagerPanel> self(this);
    // open() returns at once. The coroutine waits on the line below for the dialog to finish, and
    // the panel may be destroyed in the meantime.
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    co_await finished;
    // The dialog is a child of the panel, so it is gone along with it and no member may be touched
    // any more.
    if (!self)
        co_return;
    // The title, count and play pointers are not reset; updateGroupDialog doesn't reach them while
    // m_groupDialog is null.
    m_groupDialog = nullptr;
    m_groupList = nullptr;
    m_groupItem.reset();
    dialog->deleteLater();
    if (m_list)
        m_list->model()->setSelectedIds({});
}

// Refreshes the open dialog from m_inputs, and also fills it for the first time. May be called at
// any time: without an open dialog it does nothing.
void DownloadManagerPanel::updateGroupDialog()
{
    if (!m_groupDialog || !m_groupItem)
        return;
    // The library's current version of the item; the one it opened with once it is gone.
    for (const PlaylistLibraryItem& item : std::as_const(m_inputs.playlistLibrary))
        if (item.key() == m_groupItem->key()) {
            // Stored as a copy, so the dialog keeps this version if the item later disappears from
            // the library. The reference below is taken after the loop and so sees the new one.
            m_groupItem = item;
            break;
        }
    const PlaylistLibraryItem& item = *m_groupItem;
    m_groupTitle->setFullText(item.title);
    // Counts all of the playlist's downloads, unlike the header, which counts the rows its list
    // shows.
    m_groupCount->setText(l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), item.downloads.size(),
                                              {{QStringLiteral("count"), QString::number(item.downloads.size())}}));
    m_groupPlay->setEnabled(!playablePlaylistDownloads(item).isEmpty());
    m_groupList->setViewMode(m_inputs.viewMode);
    m_groupList->setDownloads(item.downloads);
}

// ---- the user's playlists

QCoro::Task<std::optional<QString>> showPlaylistNameDialog(QWidget* context, QString confirmLabel, QString initialText, QString title)
{
    // Asks for a name and returns it trimmed, or no value when the dialog is cancelled.
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("playlist_name_dialog"));
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(initialText, dialog);
    field->setObjectName(QStringLiteral("playlist_name_field"));
    field->setPlaceholderText(l10n(QStringLiteral("playlist.addDialog.nameHint")));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("playlist_name_confirm"));
    column->addWidget(buttons);
    // A name of spaces alone counts as empty. Called once by hand as well, since textChanged
    // doesn't fire for the initial text: creating starts with confirm disabled, renaming with it
    // enabled.
    auto refresh = [field, confirm] { confirm->setEnabled(!field->text().trimmed().isEmpty()); };
    refresh();
    QObject::connect(field, &QLineEdit::textChanged, dialog, refresh);
    // Enter accepts the dialog without going through the confirm button, so the blank test has to
    // be repeated here.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] {
        if (!field->text().trimmed().isEmpty())
            dialog->accept();
    });
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    field->setFocus();
    QPointer<QLineEdit> guard(field);
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    const int result = co_await finished;
    std::optional<QString> name;
    if (result == QDialog::Accepted && guard && !guard->text().trimmed().isEmpty())
        name = guard->text().trimmed();
    dialog->deleteLater();
    co_return name;
}

void DownloadManagerPanel::setPlaylistServices(DownloadManagerPlaylistServices services)
{
    m_playlists = std::move(services);
    // What the header and the rows offer depends on which services are set, so the panel is
    // refreshed once they are replaced.
    refresh();
}

// Shows the message on failure and passes the success flag through, so a caller can report and
// decide in one condition. Callers test their QPointer first, because this uses the panel as the
// snack bar's context.
bool DownloadManagerPanel::reportResult(const QString& failureMessage, bool success)
{
    if (!success)
        AppSnackBar::error(this, failureMessage);
    return success;
}

// The shared ending of a successful change: tells the owner of the playlists, then shows the
// translated message. It doesn't refresh the panel; callers that changed the panel's own state do
// that themselves.
void DownloadManagerPanel::playlistChanged(const QString& messageKey, const TrNamedArgs& named)
{
    if (m_playlists.playlistsChanged)
        m_playlists.playlistsChanged();
    AppSnackBar::success(this, l10n(messageKey, named));
}

namespace {

// Empty on success, which does no harm, as reportResult shows the text on failure alone. This
// overload serves results without a value, the template below those with one.
QString failureText(const Result<void>& r) { return r.exceptionOrNull() ? readableMessage(*r.exceptionOrNull()) : QString(); }
template <class T>
QString failureText(const Result<T>& r)
{
    return r.exceptionOrNull() ? readableMessage(*r.exceptionOrNull()) : QString();
}

} // namespace

// Asks for a name, has the repository create the playlist and then opens it. Without a repository
// or a name dialog it does nothing.
QCoro::Task<> DownloadManagerPanel::createPlaylist()
{
    if (!m_playlists.repository || !m_playlists.askName)
        co_return;
    // The panel can be destroyed during either wait, so this is tested after both before a member
    // is used.
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<std::optional<QString>> ask =
        m_playlists.askName(this, l10n(QStringLiteral("playlist.addDialog.createButton")), QString(), l10n(QStringLiteral("playlist.manage.createTitle")));
    const std::optional<QString> name = co_await ask;
    // Cancelling the dialog ends here without a message.
    if (!name || !self)
        co_return;
    QCoro::Task<Result<UserPlaylistWriteResult>> create = m_playlists.repository->createUserPlaylist(*name);
    const Result<UserPlaylistWriteResult> created = co_await create;
    if (!self || !reportResult(failureText(created), created.isSuccess()))
        co_return;
    // The new, empty playlist opens in detail; back returns to the tab chosen before.
    dropOpenPost();
    // Must be read before selectTab below switches to the playlist tab, or back would return to
    // that tab.
    m_tabBeforePlaylist = m_inputs.filter.selectedTab;
    m_view = DownloadManagerView::playlist;
    // There is no library item here whose key() could be asked, so the key is put together from
    // the new id: an id of abc gives user:abc. It has to match the key of the user's playlists in
    // the library.
    m_openPlaylistKey = QStringLiteral("user:") + created.dataOrNull()->playlistId;
    m_createdPlaylistKey = m_openPlaylistKey;
    if (m_ports.selectTab)
        m_ports.selectTab(FilterTab::playlist);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(m_openPlaylistKey);
    // Names the playlist by the title the repository returned, not by the text that was typed.
    playlistChanged(QStringLiteral("playlist.manage.created"), {{QStringLiteral("name"), created.dataOrNull()->title}});
    refresh();
}

// Renames one of the user's own playlists; other kinds are ignored. The dialog starts with the
// present title. The id stays the same, so the open playlist's key needs no change.
QCoro::Task<> DownloadManagerPanel::renamePlaylist(PlaylistLibraryItem item)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository || !m_playlists.askName)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<std::optional<QString>> ask =
        m_playlists.askName(this, l10n(QStringLiteral("common.save")), item.title, l10n(QStringLiteral("playlist.manage.renameTitle")));
    const std::optional<QString> name = co_await ask;
    if (!name || !self)
        co_return;
    QCoro::Task<Result<void>> rename = m_playlists.repository->renameUserPlaylist(item.id, *name);
    const Result<void> done = co_await rename;
    // The order of the test matters: with the panel gone, reportResult must not be called.
    if (self && reportResult(failureText(done), done.isSuccess()))
        playlistChanged(QStringLiteral("playlist.manage.renamed"));
}

QCoro::Task<> DownloadManagerPanel::deletePlaylist(PlaylistLibraryItem item)
{
    // The confirm service is required too, so a playlist is not deleted when there is no way to
    // ask.
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository || !m_playlists.confirm)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<bool> ask = m_playlists.confirm(this, l10n(QStringLiteral("playlist.manage.deleteTitle")),
                                                l10n(QStringLiteral("playlist.manage.deleteMessage"), {{QStringLiteral("name"), item.title}}),
                                                l10n(QStringLiteral("common.delete")));
    const bool confirmed = co_await ask;
    if (!confirmed || !self)
        co_return;
    QCoro::Task<Result<void>> remove = m_playlists.repository->deleteUserPlaylist(item.id);
    const Result<void> done = co_await remove;
    if (!self || !reportResult(failureText(done), done.isSuccess()))
        co_return;
    // Reached after a successful delete only, so a refused or failed one leaves the playlist open.
    m_openPlaylistKey.reset();
    // No value takes the playlist context away, since its playlist no longer exists.
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    playlistChanged(QStringLiteral("playlist.manage.deleted"));
    refresh();
}

QCoro::Task<> DownloadManagerPanel::addDownloadsToPlaylist(PlaylistLibraryItem item)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.addDownloads)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    // The service does the choosing and adding itself and returns how many were added. No value
    // ends the action without a message.
    QCoro::Task<std::optional<qint64>> add = m_playlists.addDownloads(this, item.id, item.title);
    const std::optional<qint64> added = co_await add;
    if (added && self)
        playlistChanged(QStringLiteral("playlist.manage.addItemsAdded"),
                        {{QStringLiteral("count"), QString::number(*added)}, {QStringLiteral("name"), item.title}});
}

// Moves a download by step places, -1 for up and +1 for down, within the order that item held when
// the row action was set up.
QCoro::Task<> DownloadManagerPanel::movePlaylistItem(PlaylistLibraryItem item, DownloadEntity download, int step)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository)
        co_return;
    QList<qint64> order;
    for (const DownloadEntity& d : item.downloads)
        order << d.id;
    // Gives -1 for a download that is not in the playlist, which the test below turns away.
    const qsizetype from = order.indexOf(download.id);
    const qsizetype to = from + step;
    // Also stops at the ends: the first entry moved up gives to = -1, the last moved down gives to
    // = size, and nothing is written.
    if (from < 0 || to < 0 || to >= order.size())
        co_return;
    // With the ids 5, 8, 9, moving 8 up takes it from 1 to 0 and gives 8, 5, 9. The repository
    // gets the whole new order, not the single step.
    order.move(from, to);
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<Result<void>> reorder = m_playlists.repository->reorderUserPlaylist(order, item.id);
    const Result<void> done = co_await reorder;
    if (self && reportResult(failureText(done), done.isSuccess()))
        playlistChanged(QStringLiteral("playlist.manage.orderUpdated"));
}

// Takes the download out of a user playlist without asking first. The list learns of it through
// playlistChanged; on failure the error is shown and nothing is announced.
QCoro::Task<> DownloadManagerPanel::removeFromPlaylist(PlaylistLibraryItem item, DownloadEntity download)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    // The download's id goes first and the playlist's second.
    QCoro::Task<Result<void>> remove = m_playlists.repository->removeFromUserPlaylist(download.id, item.id);
    const Result<void> done = co_await remove;
    if (self && reportResult(failureText(done), done.isSuccess()))
        playlistChanged(QStringLiteral("playlist.manage.removed"));
}

} // namespace tarvo
