#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/library/presentation/playlist_workspace/playlist_library_controllers.h"
#include "features/library/presentation/playlist_workspace/playlist_workspace_kit.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tarvo {

class PlaylistDetailPage;

// What the workspace reaches outside the library; the shell fills it.
struct PlaylistWorkspaceServices {
    std::shared_ptr<db::AppDatabase> database;
    // The records a playlist plays, and the user playlists it changes.
    std::shared_ptr<DownloadRecords> downloads;
    std::shared_ptr<UserCollectionRepository> playlists;
    std::shared_ptr<Clock> clock;
    // Replaces the play queue and makes the entry at the index current.
    std::function<void(QList<DownloadEntity>, int startIndex)> setQueue;
    // Opens a download in the player, which neither seeds its own queue nor avoids the right panel.
    std::function<QCoro::Task<>(DownloadEntity)> openPlayer;
    // The add-downloads dialog for a playlist; the number added, none when dismissed.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget* context, QString playlistId, QString title)> addMedia;
    // A playlist name, trimmed and not empty; none when cancelled. The default is a dialog.
    std::function<std::optional<QString>(QWidget*, QString title, QString initial)> askName;
    std::function<bool(QWidget*, QString title, QString message, QString confirmLabel)> confirm;
    std::function<void(QWidget*, QString message)> showError;
    std::function<void(QWidget*, QString message)> showWarning;
};

// The user playlists: an overview of pages of 50 with create, rename, delete and play, and the
// detail of one playlist with play, add, remove and reorder.
class PlaylistLibraryWorkspace : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{250};

    explicit PlaylistLibraryWorkspace(PlaylistWorkspaceServices services, QWidget* parent = nullptr);
    ~PlaylistLibraryWorkspace() override;

    PlaylistOverviewController* overview() const { return m_overview; }
    PlaylistDetailController* detail() const { return m_detail; }
    const std::optional<PlaylistOverviewItem>& openPlaylist() const { return m_open; }
    const QSet<qint64>& selection() const { return m_selection; }
    bool gridView() const { return m_gridView; }
    bool canReorder() const;
    // Whether a drag of the detail list may start at a point of its viewport: only from a row's handle.
    bool detailDragStartsAt(const QPoint& viewportPoint) const;

    void openPlaylistItem(const PlaylistOverviewItem& item);
    void closePlaylist();
    void setGridView(bool grid);
    void toggleDetailSelection(const PlaylistDetailItem& item);
    QCoro::Task<> createPlaylist();
    QCoro::Task<> renamePlaylist(PlaylistOverviewItem item);
    QCoro::Task<> deletePlaylist(PlaylistOverviewItem item);
    QCoro::Task<> playPlaylist(PlaylistOverviewItem item);
    QCoro::Task<> playItem(PlaylistDetailItem item);
    QCoro::Task<> removeItems(QList<PlaylistDetailItem> items);
    QCoro::Task<> reorderItems(int oldIndex, int newIndex);
    QCoro::Task<> addMedia();
    QCoro::Task<> refreshPlaylist(QString playlistId);
    QCoro::Task<QList<DownloadEntity>> loadPlaylistQueue(QString playlistId);

Q_SIGNALS:
    void openPlaylistChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildOverview();
    QWidget* buildDetail();
    QWidget* rowActions(const PlaylistOverviewItem& item, QWidget* parent);
    void renderOverview();
    void nameSteps();
    void renderDetail();
    void startOverview();
    void scheduleSearch(std::function<void()> apply);
    void applyCompact();
    template <class T> void run(QCoro::Task<T> task);
    // Sets a text now and again after each switch of language.
    void keepTranslated(std::function<void()> apply);

    PlaylistWorkspaceServices m_services;
    PlaylistOverviewController* m_overview = nullptr;
    PlaylistDetailController* m_detail = nullptr;
    std::optional<PlaylistOverviewItem> m_open;
    QSet<qint64> m_selection;
    bool m_gridView = false;
    std::unique_ptr<ScheduledCall> m_searchDebounce;

    QStackedWidget* m_views = nullptr;
    // Overview.
    QLineEdit* m_overviewSearch = nullptr;
    QAction* m_overviewSearchIcon = nullptr;
    QLabel* m_overviewTitle = nullptr;
    QToolButton* m_listToggle = nullptr;
    QToolButton* m_gridToggle = nullptr;
    QStackedWidget* m_overviewBody = nullptr;
    QLabel* m_overviewMessage = nullptr;
    QPushButton* m_overviewMessageButton = nullptr;
    QTableWidget* m_overviewList = nullptr;
    QListWidget* m_overviewGrid = nullptr;
    QWidget* m_pager = nullptr;
    QLabel* m_pagerSize = nullptr;
    QLabel* m_pagerPage = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    PlaylistDetailPage* m_detailPage = nullptr;
    std::vector<std::function<void()>> m_translatedTexts;
};

} // namespace tarvo
