#include "features/youtube_search/presentation/youtube_results_view.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

YouTubeResultsView::YouTubeResultsView(std::shared_ptr<YouTubeSearchNotifier> search, YouTubeResultActions actions,
                                       QWidget* parent)
    : QWidget(parent), m_search(std::move(search)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("youtube-results"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("youtube-results-count"));
    column->addWidget(m_count);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    auto* messagePage = new QWidget(m_stack);
    auto* messageColumn = new QVBoxLayout(messagePage);
    messageColumn->addStretch();
    m_message = new QLabel(messagePage);
    m_message->setObjectName(QStringLiteral("youtube-results-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    messageColumn->addWidget(m_message);
    m_retry = new QPushButton(l10n(QStringLiteral("youtubeSearch.retry")), messagePage);
    m_retry->setObjectName(QStringLiteral("youtube-results-retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        m_search->search(m_search->state().query, m_search->state().channelsOnly);
    });
    messageColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    messageColumn->addStretch();
    m_stack->addWidget(messagePage);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 8, 0);
    m_rows->setSpacing(6);
    m_scroll->setWidget(m_list);
    m_stack->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreWhenAtEnd(false); });

    connect(m_search.get(), &YouTubeSearchNotifier::stateChanged, this, [this] { rebuild(); });
    rebuild();
}

ChannelInfo YouTubeResultsView::channelInfoOf(const YouTubeSearchResult& channel)
{
    ChannelInfo info;
    info.id = channel.channelId.value_or(channel.id).trimmed();
    if (info.id.isEmpty())
        info.id = channel.id;
    info.title = channel.title;
    info.uploader = channel.channel;
    info.thumbnail = channel.thumbnail;
    info.description = channel.description;
    info.webpageUrl = channel.url;
    if (info.id.startsWith(QLatin1Char('@')))
        info.uploaderId = info.id;
    return info;
}

void YouTubeResultsView::rebuild()
{
    const YouTubeSearchState& state = m_search->state();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_count->setVisible(!state.results.isEmpty());
    m_count->setText(l10n(QStringLiteral("youtubeSearch.resultsCount"), {{QStringLiteral("count"), QString::number(state.results.size())}}));
    if (state.isLoading || (state.results.isEmpty() && (state.error || !state.query.isEmpty()))) {
        m_message->setText(state.isLoading ? l10n(QStringLiteral("common.loading"))
                           : state.error   ? l10n(QStringLiteral("youtubeSearch.searchFailed"))
                                           : l10n(QStringLiteral("youtubeSearch.noVideos")));
        m_retry->setVisible(!state.isLoading && state.error.has_value());
        m_stack->setCurrentIndex(0);
        Q_EMIT rebuilt();
        return;
    }
    QList<YouTubeSearchResult> channels;
    for (const YouTubeSearchResult& result : state.results) {
        m_rows->addWidget(makeRow(result));
        if (result.isChannel())
            channels << result;
    }
    if (state.isLoadingMore || state.hasMore) {
        auto* more = new QPushButton(state.isLoadingMore ? l10n(QStringLiteral("common.loading"))
                                                         : l10n(QStringLiteral("youtubeSearch.loadMore")),
                                     m_list);
        more->setObjectName(QStringLiteral("youtube-results-more"));
        more->setEnabled(!state.isLoadingMore);
        connect(more, &QPushButton::clicked, this, [this] { m_search->loadMore(); });
        m_rows->addWidget(more, 0, Qt::AlignHCenter);
    }
    m_rows->addStretch();
    m_stack->setCurrentIndex(1);
    if (!channels.isEmpty())
        refreshFollowed(channels);
    Q_EMIT rebuilt();
    // A page that does not fill the view asks for the next one once it is laid out.
    QPointer<YouTubeResultsView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadMoreWhenAtEnd(true);
    });
}

void YouTubeResultsView::loadMoreWhenAtEnd(bool onlyWhenUnfilled)
{
    const YouTubeSearchState& state = m_search->state();
    if (!state.hasMore || state.isLoading || state.isLoadingMore || state.error || state.results.isEmpty())
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (onlyWhenUnfilled ? bar->maximum() == 0 : bar->value() >= bar->maximum() - 200)
        m_search->loadMore();
}

QWidget* YouTubeResultsView::makeRow(const YouTubeSearchResult& result)
{
    auto* row = new YouTubeSearchResultItem(result, m_actions.download, m_actions.clock, m_list);
    if (result.isChannel()) {
        const QString id = channelInfoOf(result).id;
        const bool followed = m_followed.contains(id);
        auto* follow = new QPushButton(followed ? l10n(QStringLiteral("youtubeSearch.followed"))
                                                : l10n(QStringLiteral("youtubeSearch.follow")),
                                       row);
        follow->setObjectName(QStringLiteral("youtube-result-follow"));
        follow->setAccessibleName(follow->text() + QStringLiteral(" ") + result.title);
        follow->setEnabled(!followed && !m_following.contains(id) && m_actions.follow);
        connect(follow, &QPushButton::clicked, this, [this, result] { this->follow(result); });
        row->layout()->addWidget(follow);
    }
    return row;
}

QCoro::Task<> YouTubeResultsView::refreshFollowed(QList<YouTubeSearchResult> channels)
{
    if (!m_actions.isFollowed)
        co_return;
    QPointer<YouTubeResultsView> self(this);
    const auto isFollowed = m_actions.isFollowed;
    bool changed = false;
    for (const YouTubeSearchResult& channel : channels) {
        const QString id = channelInfoOf(channel).id;
        QCoro::Task<bool> asking = isFollowed(id);
        const bool followed = co_await asking;
        if (!self)
            co_return;
        if (followed && !m_followed.contains(id)) {
            m_followed.insert(id);
            changed = true;
        }
    }
    if (changed)
        rebuild();
}

QCoro::Task<> YouTubeResultsView::follow(YouTubeSearchResult channel)
{
    const ChannelInfo info = channelInfoOf(channel);
    if (!m_actions.follow || m_following.contains(info.id) || m_followed.contains(info.id))
        co_return;
    QPointer<YouTubeResultsView> self(this);
    m_following.insert(info.id);
    rebuild();
    const auto follow = m_actions.follow;
    QCoro::Task<Result<void>> following = follow(info);
    const Result<void> outcome = co_await following;
    if (!self)
        co_return;
    m_following.remove(info.id);
    if (outcome.isSuccess())
        m_followed.insert(info.id);
    else
        AppSnackBar::error(this, l10n(QStringLiteral("youtubeSearch.followFailed")));
    rebuild();
}

} // namespace tarvo
