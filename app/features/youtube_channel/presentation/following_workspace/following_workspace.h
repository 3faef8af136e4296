#pragma once

#include "core/navigation/following_admission.h"
#include "core/services/followed_sources.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace tarvo {

class ChannelSubscriptionNotifier;
template <typename Content>
class FollowingRowList;
struct FollowingFeedRow;
struct FollowingFeedRowActions;
struct FollowingSourceRow;
struct FollowingSourceRowActions;
class ChannelSubscriptionLocalDataSource;
class ProviderContainer;
class SubscriptionWatch;
struct FollowingServices;

// The screen behind Following: a toolbar over the followed sources (left) and their discovered
// uploads (right), from which items are ticked, downloaded and marked seen.
class FollowingWorkspace : public QWidget {
    Q_OBJECT
public:
    using ChannelSort = FollowingChannelSort;
    static constexpr int kFeedStep = 50;
    static constexpr int kFeedMax = 500;

    FollowingWorkspace(ProviderContainer& container, FollowingWorkspaceHost host, QWidget* parent = nullptr);
    ~FollowingWorkspace() override;

    // Invokable by name: hosts reach the workspace only as a widget.
    Q_INVOKABLE void setQuery(const QString& query);
    void setSort(ChannelSort sort);
    void setNewOnly(bool newOnly);
    void setSourceFilter(const QString& text);
    void selectSource(std::optional<qint64> rowId);
    void setItemTicked(qint64 itemId, bool ticked);
    void tickAllVisible(bool ticked);
    void loadOlder();

    // What the panes show now.
    QList<SubscribedChannel> visibleSources() const;
    QList<SubscriptionDiscoveredItem> visibleItems() const;
    QSet<qint64> tickedVisibleIds() const;
    bool hasMore() const;
    bool isAdmitting() const { return m_admitting; }
    SubscriptionScanSchedule shownSchedule() const { return m_schedule; }

    // The handlers, public so that tests drive them as the buttons do.
    QCoro::Task<> admitItems(QList<SubscriptionDiscoveredItem> items);
    QCoro::Task<> setSchedule(SubscriptionScanSchedule schedule);
    QCoro::Task<> checkNow();
    QCoro::Task<> retrySource(SubscribedChannel source);
    QCoro::Task<> reconnectSource(SubscribedChannel source);
    QCoro::Task<> confirmUnfollow(SubscribedChannel source);
    QCoro::Task<> showWatchSettings(SubscribedChannel source);
    QCoro::Task<> confirmDownloadUnread();
    QCoro::Task<> showDownloadRecent();

Q_SIGNALS:
    // The panes were rebuilt from new values.
    void rebuilt();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Starts a handler from a control: an error escaping it goes to the program's reporter.
    void startReported(QCoro::Task<> work);
    // The workspace's build steps: the toolbar, the message standing in for the panes, the source
    // pane and the feed pane; then the watches of the selection and the unread counts.
    void buildToolbar();
    void buildAreaMessage();
    void buildSourcePane();
    QWidget* buildSourceHeader();
    QWidget* buildSourceFilter();
    void buildFeedPane();
    QWidget* buildFeedHeader(QWidget* feedPane);
    void watchSelectionAndCounts();
    void watchSources();
    void watchFeed();
    void rebuild();
    void rebuildSources();
    void rebuildFeed();
    void applyColours();
    // What the rows' buttons do: the workspace's handlers.
    FollowingSourceRowActions sourceRowActions();
    FollowingFeedRowActions feedRowActions();
    void showSourceMenu(const SubscribedChannel& source, QWidget* anchor);
    void showFeedActions(QWidget* anchor);
    QCoro::Task<> readStoredSchedule();

    ProviderContainer& m_container;
    FollowingWorkspaceHost m_host;
    std::shared_ptr<ChannelSubscriptionNotifier> m_notifier;
    std::shared_ptr<ChannelSubscriptionLocalDataSource> m_local;
    std::shared_ptr<FollowingServices> m_services;

    std::unique_ptr<SubscriptionWatch> m_sourceWatch;
    std::unique_ptr<SubscriptionWatch> m_feedWatch;
    std::unique_ptr<SubscriptionWatch> m_unreadWatch;
    std::unique_ptr<SubscriptionWatch> m_totalWatch;

    QString m_filter;
    bool m_newOnly = false;
    bool m_checking = false;
    bool m_admitting = false;
    bool m_feedLoading = true;
    bool m_sourceError = false;
    bool m_feedError = false;
    QSet<qint64> m_selectedItemIds;
    QSet<QString> m_reconnectingIds;
    QSet<QString> m_retryingIds;
    ChannelSort m_sort = ChannelSort::recentActivity;
    SubscriptionScanSchedule m_schedule = SubscriptionScanSchedule::hourly;
    std::optional<QList<SubscribedChannel>> m_lastSources;
    QMap<qint64, QList<SubscriptionDiscoveredItem>> m_feedCache; // key -1: all sources
    QMap<qint64, bool> m_feedHasMore;
    QMap<qint64, qint64> m_unread;
    qint64 m_totalUnread = 0;

    QPushButton* m_findButton = nullptr;
    QToolButton* m_checkButton = nullptr;
    QComboBox* m_scheduleBox = nullptr;
    QStackedWidget* m_area = nullptr;
    QLabel* m_areaMessage = nullptr;
    QWidget* m_areaRing = nullptr;
    QWidget* m_feedRing = nullptr;
    QWidget* m_checkRing = nullptr;
    QPushButton* m_retryLoad = nullptr;
    QSplitter* m_panes = nullptr;
    QWidget* m_sourcePane = nullptr;
    QPushButton* m_allButton = nullptr;
    QToolButton* m_sortButton = nullptr;
    QLineEdit* m_filterField = nullptr;
    QStackedWidget* m_sourceStack = nullptr;
    FollowingRowList<FollowingSourceRow>* m_sourceList = nullptr;
    QLabel* m_noMatch = nullptr;
    QLabel* m_feedTitle = nullptr;
    QPushButton* m_allSegment = nullptr;
    QPushButton* m_newSegment = nullptr;
    QCheckBox* m_tickAll = nullptr;
    QToolButton* m_feedActions = nullptr;
    QLabel* m_selectedCount = nullptr;
    QPushButton* m_downloadTicked = nullptr;
    // Turns in the ticked-items button's icon place while an admission runs.
    QWidget* m_downloadTickedRing = nullptr;
    void showTickedAdmitting(bool admitting);
    QProgressBar* m_feedProgress = nullptr;
    QStackedWidget* m_feedStack = nullptr;
    FollowingRowList<FollowingFeedRow>* m_feedList = nullptr;
    QLabel* m_feedEmpty = nullptr;
    QPushButton* m_searchOlder = nullptr;
};

} // namespace tarvo
