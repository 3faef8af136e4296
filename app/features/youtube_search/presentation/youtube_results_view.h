#pragma once

#include "core/errors/result.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_search/presentation/channel_result_widgets.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo {

class DownloadActionGuard;
struct YouTubeResultDownloads;
class SearchFiltersBar;
class WebViewFactory;
class YouTubeExploreNotifier;
class YouTubeSearchNotifier;

// What a result can do beyond being shown; the composition root binds them.
struct YouTubeResultActions {
    // Starts the download of a video's page, the way a link typed on home does.
    std::function<void(QString url)> download;
    std::function<QCoro::Task<Result<void>>(ChannelInfo channel)> follow;
    std::function<QCoro::Task<bool>(QString sourceId)> isFollowed;
    // The followed sources, following's busy state and their changes; channel page metadata.
    std::function<std::optional<QList<SubscribedChannel>>()> followedSources;
    std::function<bool()> isFollowBusy;
    std::function<void(QObject* receiver, std::function<void()> callback)> watchFollowing;
    std::function<QCoro::Task<Result<ChannelInfo>>(QString url)> channelMetadata;
    // Given, every row shows this piece at its end instead of its actions and reacts to no tap
    // (the search sheet's following mode).
    std::function<QWidget*(const YouTubeSearchResult& result, QWidget* parent)> trailing;
    // Times the download buttons' cooldown.
    std::shared_ptr<Clock> clock = systemClock();
    // The downloads the rows follow; none: a row never shows a download's state.
    std::shared_ptr<const YouTubeResultDownloads> downloads;
    // The web views a video's preview plays in; none: the preview offers the browser only.
    std::function<QCoro::Task<WebViewFactory*>()> previewWebViews;
    // Without the explore state: a tap on a video row picks its page, a tap on a channel card
    // its channel; none: the row or card reacts to no tap.
    std::function<void(QString url)> pickVideo;
    std::function<void(QString url)> pickChannel;
    // Looking for channels to follow: each channel once, and none found reads "no channel matches".
    bool channelsOnly = false;
    // The search sheet's own search, run again by the first page's Retry with the words now in its
    // field; none: Retry asks for the failed query again.
    std::function<void()> retrySearch;
};

// The results of the current search: a list that asks for the next page when scrolled to its end,
// each video with its Download button and each channel with Follow.
class YouTubeResultsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDetailPaneMinWidth = 1080;
    // A wider view centres its content at this width.
    static constexpr int kMaxContentWidth = 1320;
    // Channel mode asks for further pages until this many channels are listed.
    static constexpr int kChannelTopUp = 12;

    // With the explore state, a wide view shows the selected result's details beside the list.
    YouTubeResultsView(std::shared_ptr<YouTubeSearchNotifier> search, YouTubeResultActions actions,
                       QWidget* parent = nullptr, std::shared_ptr<YouTubeExploreNotifier> explore = nullptr);
    bool showsDetailPane() const;
    // The room left and right of the body.
    int sideMargin() const;
    // Builds the rows again, for a change the search state does not tell of.
    void refresh() { rebuild(); }

    // Following as the channel cards and panel see it: the composition's, with the follows of this
    // view counted as busy while they run and as followed once they succeeded.
    ChannelFollowing channelFollowing();

Q_SIGNALS:
    void rebuilt();
    void followingChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void rebuildDetail();
    void markSelectedRows();
    QWidget* makeRow(const YouTubeSearchResult& result);
    // At the end of the list (or, after a rebuild, when the list does not fill the view).
    void loadMoreWhenAtEnd(bool onlyWhenUnfilled);
    QCoro::Task<> refreshFollowed(QList<YouTubeSearchResult> channels);
    // Every row made, by its result's address: a page that arrives keeps the rows already shown
    // (with their download guard and preparing chip) instead of making them again.
    struct KeptRow {
        QPointer<QWidget> widget;
        YouTubeSearchResult result;
    };
    QHash<QString, KeptRow> m_rowsByUrl;

    std::shared_ptr<YouTubeSearchNotifier> m_search;
    YouTubeResultActions m_actions;
    QSet<QString> m_followed;
    QSet<QString> m_following;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_message = nullptr;
    // The state panel's mark and its hint under the title.
    QLabel* m_messageMark = nullptr;
    QLabel* m_messageTip = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_messagePage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_count = nullptr;
    // The count fades rather than goes, keeping its height so the list does not jump.
    QGraphicsOpacityEffect* m_countFade = nullptr;
    bool m_countShown = false;
    void fadeCount(bool shown);
    void topUpChannels(qsizetype listedCount);
    std::shared_ptr<YouTubeExploreNotifier> m_explore;
    SearchFiltersBar* m_filters = nullptr;
    QWidget* m_detailHolder = nullptr;
    QWidget* m_detail = nullptr;
    DownloadActionGuard* m_detailGuard = nullptr;
    bool m_isPreparingDetail = false;
    bool selectedBeingAnalysed() const;
    // Only this one value of the analysis is watched: its other changes rebuild nothing.
    bool m_selectedBeingAnalysed = false;
};

} // namespace tarvo
