#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/youtube_playlist/domain/playlist_execution_item.h"
#include "features/youtube_playlist/domain/playlist_execution_repository.h"
#include "features/youtube_playlist/domain/playlist_execution_session.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

namespace db {
class WatchQuery;
}

class PlaylistExecutionActionsMenu;

// What the execution detail dialog watches and hands to its host.
struct PlaylistExecutionDetailServices {
    std::shared_ptr<PlaylistExecutionRepository> repository;
    // The application's watch of every session; the dialog closes once its session is gone.
    db::WatchQuery* sessions = nullptr;
    // The queue's downloads now, and a way to hear of their changes (context, callback).
    std::function<DownloadList()> downloads;
    std::function<void(QObject* context, std::function<void()> changed)> onDownloadsChanged;
    std::function<void(PlaylistExecutionAction)> onAction;
    std::function<void(QString videoId)> onRetryItem;
    std::function<void()> onRetry;
    std::function<void()> onChangeDestination;
};

// One execution in detail: its header with the actions menu, the organisation banner while its
// folder cannot be made, its items one page at a time with the downloads each produced, and the
// pager with its page size.
class PlaylistExecutionDetailDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultPageSize = 20;

    PlaylistExecutionDetailDialog(QString executionId, PlaylistExecutionDetailServices services, QWidget* parent = nullptr);
    ~PlaylistExecutionDetailDialog() override;

    // Opens it over the context and completes when it closed.
    static QCoro::Task<> present(QWidget* context, QString executionId, PlaylistExecutionDetailServices services);

    const std::optional<PlaylistExecutionSession>& session() const { return m_session; }
    const QList<PlaylistExecutionItem>& pageItems() const { return m_items; }
    int pageIndex() const { return m_pageIndex; }
    int pageSize() const { return m_pageSize; }
    int total() const;
    int pageCount() const;
    int shownPage() const;
    bool closeScheduled() const { return m_closeScheduled; }

    void setPage(int index);
    void setPageSize(int size);

    // The text key of an item's status.
    static QString itemLabelKey(const PlaylistExecutionItem& item);
    static QString plannedFolderLabel(const PlaylistExecutionSession& session);
    // The queue's downloads of each item by its video id, through one id map of the queue.
    static QHash<QString, QList<DownloadEntity>> liveDownloadsOfItems(const QList<PlaylistExecutionItem>& items,
                                                                      const DownloadList& downloads);

private:
    void onSessions(const QVariant& value);
    void watchPage();
    void rebuild();

    QString m_executionId;
    PlaylistExecutionDetailServices m_services;
    std::optional<PlaylistExecutionSession> m_session;
    QList<PlaylistExecutionItem> m_items;
    std::unique_ptr<db::WatchQuery> m_pageWatch;
    std::optional<std::pair<int, int>> m_watchedRequest;
    int m_pageIndex = 0;
    int m_pageSize = kDefaultPageSize;
    bool m_closeScheduled = false;
    bool m_sessionSeen = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_retry = nullptr;
    PlaylistExecutionActionsMenu* m_menu = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerPath = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_message = nullptr;
    QToolButton* m_previous = nullptr;
    QLabel* m_pager = nullptr;
    QToolButton* m_next = nullptr;
    QComboBox* m_sizes = nullptr;
};

} // namespace tarvo
