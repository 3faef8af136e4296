/*
 * Shows search results as a scrolling list, a message or a loading skeleton, with a detail pane
 * beside them where there is room. An explore notifier gives the view its cards, count strip and
 * selection; without one it is the plain list of the search sheet. A change of the search state
 * leads to rebuild(), while a change of selection just marks rows and rebuilds the pane. Taps,
 * downloads and follows go out through the notifiers or the callbacks in the actions. Cards and
 * channel panel share the follow state through channelFollowing(), and timers and coroutines check
 * a QPointer before they touch the view.
 */
#include "features/youtube_search/presentation/youtube_results_view.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"

#include "core/l10n/localization.h"
#include "core/utils/url_normalizer.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/youtube_search/presentation/download_action_guard.h"
#include "features/youtube_search/presentation/providers/youtube_result_downloads.h"
#include "features/youtube_search/presentation/search_filters_bar.h"
#include "features/youtube_search/presentation/video_detail_panel.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tarvo {

YouTubeResultsView::YouTubeResultsView(std::shared_ptr<YouTubeSearchNotifier> search, YouTubeResultActions actions,
                                       QWidget* parent, std::shared_ptr<YouTubeExploreNotifier> explore)
    : QWidget(parent), m_search(std::move(search)), m_actions(std::move(actions)), m_explore(std::move(explore))
{
    setObjectName(QStringLiteral("youtube-results"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The explore results' cards stand apart, room for their shadows between them.
    if (m_explore)
        column->setSpacing(12);
    // Listing channels alone, the header is the count strip by itself: no filter concerns them.
    if (m_explore && !m_actions.channelsOnly) {
        // The callback holds the notifier itself, not the view. rebuild() writes the filters of
        // the search state back into the bar, so the bar follows the notifier and keeps no filter
        // of its own that could drift from it.
        std::shared_ptr<YouTubeSearchNotifier> searching = m_search;
        m_filters = new SearchFiltersBar([searching](YouTubeSearchFilters filters) { searching->updateFilters(filters); }, this);
        column->addWidget(m_filters);
    }
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("youtube-results-count"));
    m_count->setFixedHeight(36);
    m_count->setContentsMargins(24, 0, 24, 0);
    m_count->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_count->setStyleSheet(QStringLiteral("#youtube-results-count { font-weight: bold; border-top: 1px solid palette(mid); }"));
    // The strip keeps its 36 pixels while hidden, so the list below does not jump when the count
    // fades in or out. paintEvent() relies on the same flag to draw the header card at a steady
    // size.
    QSizePolicy keepHeight = m_count->sizePolicy();
    keepHeight.setRetainSizeWhenHidden(true);
    m_count->setSizePolicy(keepHeight);
    m_countFade = new QGraphicsOpacityEffect(m_count);
    m_countFade->setOpacity(0.0);
    m_count->setGraphicsEffect(m_countFade);
    m_count->hide();
    // The count strip heads the explore results; the search sheet's list stands right under the
    // sheet's own divider.
    if (m_explore)
        column->addWidget(m_count);
    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    column->addLayout(body, 1);
    // The order in which pages are added is their meaning in rebuild(): 0 is the message, 1 the
    // list of rows, 2 the loading skeleton. A page inserted before these shifts the numbers used
    // there.
    m_stack = new QStackedWidget(this);
    body->addWidget(m_stack, 65);
    m_detailHolder = new QWidget(this);
    m_detailHolder->setObjectName(QStringLiteral("youtube-results-detail"));
    auto* detailColumn = new QVBoxLayout(m_detailHolder);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_detailHolder, 35);
    // The pane starts hidden and empty, and rebuild() does not fill it. A resize that finds
    // showsDetailPane() true builds it for the first time, and later changes of the selection
    // replace its content.
    m_detailHolder->setVisible(false);
    // The guard belongs to the view and not to a detail panel, because rebuildDetail() replaces
    // the panel while a download is being prepared. Its busy state and cooldown have to outlast
    // that change.
    m_detailGuard = new DownloadActionGuard(m_actions.clock, DownloadActionGuard::kCooldown, this);

    auto* messagePage = new QWidget(m_stack);
    m_messagePage = messagePage;
    auto* messageColumn = new QVBoxLayout(messagePage);
    messageColumn->addStretch();
    m_messageMark = new QLabel(messagePage);
    m_messageMark->setObjectName(QStringLiteral("youtube-results-message-mark"));
    m_messageMark->setFixedSize(64, 64);
    m_messageMark->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_messageMark, 0, Qt::AlignHCenter);
    messageColumn->addSpacing(12);
    m_message = wrappedBodyLabel(QString(), messagePage);
    m_message->setObjectName(QStringLiteral("youtube-results-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMaximumWidth(420);
    m_message->setMinimumWidth(320);
    m_message->setStyleSheet(QStringLiteral("font-weight: bold;"));
    messageColumn->addWidget(m_message, 0, Qt::AlignHCenter);
    m_messageTip = wrappedBodyLabel(l10n(QStringLiteral("youtubeSearch.searchTip")), messagePage);
    m_messageTip->setObjectName(QStringLiteral("youtube-results-message-tip"));
    m_messageTip->setAlignment(Qt::AlignCenter);
    m_messageTip->setMaximumWidth(420);
    // A wrapped label centred in its column would take the width of a few words only.
    m_messageTip->setMinimumWidth(320);
    QFont small = m_messageTip->font();
    small = scaledFont(small, 0.9);
    m_messageTip->setFont(small);
    messageColumn->addWidget(m_messageTip, 0, Qt::AlignHCenter);
    // The search sheet names its parts and words as its own; the explore results keep theirs.
    m_retry = new QPushButton(l10n(m_explore ? QStringLiteral("youtubeSearch.retry") : QStringLiteral("downloads.retry")), messagePage);
    m_retry->setObjectName(m_explore ? QStringLiteral("youtube-results-retry") : QStringLiteral("youtube-search-results-retry"));
    // A caller that supplies retrySearch takes over the whole retry. Otherwise the query is
    // searched again in the mode the state holds, so a search for channels is repeated as one.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_actions.retrySearch) {
            m_actions.retrySearch();
            return;
        }
        m_search->search(m_search->state().query, m_search->state().channelsOnly);
    });
    messageColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    messageColumn->addStretch();
    m_stack->addWidget(messagePage);

    m_scroll = new QScrollArea(m_stack);
    if (!m_explore)
        m_scroll->setObjectName(QStringLiteral("youtube-search-results-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 8, 0);
    // The explore results' rows stand 10 apart.
    m_rows->setSpacing(m_explore ? 10 : 6);
    m_scroll->setWidget(m_list);
    m_stack->addWidget(m_scroll);
    auto* skeleton = new YouTubeSearchSkeleton(8, false, m_stack);
    if (!m_explore) {
        skeleton->setObjectName(QStringLiteral("youtube-search-results-loading"));
        // Read as one node saying what it stands for, not as its empty shapes.
        skeleton->setAccessibleName(l10n(QStringLiteral("common.loading")));
    }
    m_stack->addWidget(skeleton);
    // A moved scroll bar is one of two ways to the next page; the other is the check that
    // rebuild() schedules for a list too short to scroll.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreWhenAtEnd(false); });

    connect(m_search.get(), &YouTubeSearchNotifier::stateChanged, this, [this] { rebuild(); });
    if (m_explore)
        connect(m_explore.get(), &YouTubeExploreNotifier::stateChanged, this, [this] {
            markSelectedRows();
            rebuildDetail();
        });
    // The detail pane stays preparing for as long as the link analysis reads its video.
    if (m_explore && m_actions.downloads && m_actions.downloads->extraction)
        connect(m_actions.downloads->extraction, &ExtractionNotifier::stateChanged, this, [this] {
            // The analysis can change state many times for one video. Comparing with the value
            // stored by rebuildDetail() replaces the panel just when the answer flips, not at each
            // step of the analysis.
            if (selectedBeingAnalysed() != m_selectedBeingAnalysed)
                rebuildDetail();
        });
    // This has to come last: it fills the count, the message page, the stack and the rows made
    // above, and shows a search that was already running or finished before the view existed.
    rebuild();
}

// Tells whether the link analysis is now reading the selected video. The addresses are compared
// through UrlNormalizer, as the analysed link and the one in the search result may be written
// differently. Without an explore notifier, a selection or an extraction notifier the answer is
// false.
bool YouTubeResultsView::selectedBeingAnalysed() const
{
    if (!m_explore || !m_explore->selectedVideo() || !m_actions.downloads || !m_actions.downloads->extraction)
        return false;
    const ExtractionState& analysis = m_actions.downloads->extraction->state();
    return analysis.isExtracting && analysis.url && UrlNormalizer::same(analysis.url, m_explore->selectedVideo()->url);
}

// Centres the content once the view is wider than kMaxContentWidth: 100 pixels over the limit give
// 50 on each side. Below the limit the half is negative, and the inset (8 for explore, 0 for the
// sheet) takes its place.
int YouTubeResultsView::sideMargin() const
{
    // The explore results keep room around their cards for the border and the shadow.
    const int inset = m_explore ? 8 : 0;
    return std::max(inset, (width() - kMaxContentWidth) / 2);
}

// The body's own width decides, inside the side margins; a list of channels alone has no detail pane.
bool YouTubeResultsView::showsDetailPane() const
{
    // The margin is worked out from the width here and not read from the layout, so resizeEvent()
    // gets the answer for the new size at any point. A true answer also means that m_explore is
    // set, which rebuildDetail() relies on.
    return m_explore && !m_actions.channelsOnly && width() - 2 * sideMargin() >= kDetailPaneMinWidth;
}

namespace {

// A card behind a part of the explore results: the view's own background inside a thin border,
// lifted by a soft shadow. It is painted behind the part, a pixel outside it, so that the part's
// place in the layout stays as it is; no graphics effect is used, since the rows carry their own.
void yrvPaintSurface(QPainter& painter, const QRect& part, bool dark, const QColor& background)
{
    // Three pixels out, so that the rounded corners clear the part's own square ones.
    const QRectF card = QRectF(part).adjusted(-3, -3, 3, 3);
    const qreal radius = 8;
    painter.setPen(Qt::NoPen);
    // The shadow is four translucent layers, each a pixel larger than the last and all moved down
    // by 2. Integer division gives them alphas of 26, 13, 8 and 6 on a dark background and 14, 7,
    // 4 and 3 on a light one. The layers overlap, so the shade is strongest next to the card and
    // thins outwards. At step 4 it reaches 6 pixels below the card but 2 above it.
    for (int step = 1; step <= 4; ++step) {
        QColor shade(0, 0, 0, (dark ? 26 : 14) / step);
        painter.setBrush(shade);
        painter.drawRoundedRect(card.adjusted(-step, -step + 2, step, step + 2), radius + step, radius + step);
    }
    const AppColorScheme& scheme = AppTheme::installed().scheme;
    painter.setBrush(background);
    painter.setPen(QPen(QColor::fromRgb(scheme.outlineVariant), 1));
    // The half pixel inset puts the middle of the 1 pixel pen on pixel centres, which keeps the
    // straight edges of the border sharp under antialiasing.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

void YouTubeResultsView::paintEvent(QPaintEvent*)
{
    // The explore results stand on cards; the search sheet's list keeps the sheet's own surface.
    if (!m_explore)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = palette().color(QPalette::Window);
    const bool dark = background.lightness() < 128;
    // The filter bar and the count strip share one card, so their rectangles are joined first.
    // With no filter bar, as when channels alone are listed, the union with the empty rectangle is
    // simply the strip.
    QRect header;
    if (m_filters && m_filters->isVisible())
        header = m_filters->geometry();
    if (m_count->isVisible() || m_count->sizePolicy().retainSizeWhenHidden())
        header = header.united(m_count->geometry());
    if (!header.isEmpty())
        yrvPaintSurface(painter, header, dark, background);
    yrvPaintSurface(painter, m_stack->geometry(), dark, background);
    if (m_detailHolder->isVisible())
        yrvPaintSurface(painter, m_detailHolder->geometry(), dark, background);
}

// Repaints the whole view, since the cards are drawn by the view around its children and move with
// them. The margins follow the new width. The pane is rebuilt where its visibility differs from
// what the width calls for; isVisible() is also false while the view itself is hidden, so a resize
// in that state can rebuild it too.
void YouTubeResultsView::resizeEvent(QResizeEvent* event)
{
    update();
    QWidget::resizeEvent(event);
    const int side = sideMargin();
    layout()->setContentsMargins(side, m_explore ? 4 : 0, side, m_explore ? 8 : 0);
    if (m_detailHolder->isVisible() != showsDetailPane())
        rebuildDetail();
}

// Matches rows to the selection by address, so two rows with the same address are both marked. The
// test for an empty selection matters: without it, a result that has no address would look
// selected whenever nothing is.
void YouTubeResultsView::markSelectedRows()
{
    const QString selected = m_explore && m_explore->selectedVideo() ? m_explore->selectedVideo()->url : QString();
    for (YouTubeSearchResultItem* row : m_list->findChildren<YouTubeSearchResultItem*>())
        row->setSelected(!selected.isEmpty() && row->result().url == selected);
    for (ChannelResultCard* card : m_list->findChildren<ChannelResultCard*>())
        card->setSelected(!selected.isEmpty() && card->result().url == selected);
}

void YouTubeResultsView::rebuildDetail()
{
    const bool shown = showsDetailPane();
    // Stored before the panel is made, because the panel's preparing state uses it and the
    // extraction handler in the constructor compares against it. It is also refreshed when the
    // pane is not shown.
    m_selectedBeingAnalysed = selectedBeingAnalysed();
    m_detailHolder->setVisible(shown);
    update();
    if (m_detail) {
        // The old panel is hidden at once and deleted later: its own close action changes the
        // explore state, which leads back here, and deleting it directly could destroy it while
        // its handler still runs.
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (!shown)
        return;
    const std::optional<YouTubeSearchResult>& selected = m_explore->selectedVideo();
    if (!selected) {
        // A mark on a tinted square over the bold ask and its small hint, centred, 360 at most.
        auto* empty = new QWidget(m_detailHolder);
        empty->setObjectName(QStringLiteral("youtube-results-detail-empty"));
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch();
        const QColor ink = palette().color(QPalette::PlaceholderText);
        QColor tint = ink;
        tint.setAlphaF(0.12);
        auto* mark = new QLabel(empty);
        mark->setObjectName(QStringLiteral("youtube-results-detail-empty-mark"));
        mark->setFixedSize(64, 64);
        mark->setAlignment(Qt::AlignCenter);
        mark->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), ink, 36).pixmap(36, 36));
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(tint.name(QColor::HexArgb)));
        emptyColumn->addWidget(mark, 0, Qt::AlignHCenter);
        emptyColumn->addSpacing(12);
        const auto line = [empty, emptyColumn](const QString& key, bool bold) {
            QLabel* text = wrappedBodyLabel(l10n(key), empty);
            text->setAlignment(Qt::AlignCenter);
            text->setMinimumWidth(260);
            text->setMaximumWidth(360);
            QFont font = text->font();
            font.setBold(bold);
            if (!bold)
                font = scaledFont(font, 0.9);
            text->setFont(font);
            emptyColumn->addWidget(text, 0, Qt::AlignHCenter);
        };
        line(QStringLiteral("youtubeSearch.selectVideo"), true);
        line(QStringLiteral("youtubeSearch.selectVideoHint"), false);
        emptyColumn->addStretch();
        m_detail = empty;
    } else if (selected->isChannel()) {
        m_detail = new ChannelDetailPanel(*selected, channelFollowing(), m_detailHolder);
    } else {
        VideoDetailInputs inputs;
        inputs.video = *selected;
        inputs.videoDetail = m_explore->videoDetail();
        inputs.isLoadingDetail = m_explore->isLoadingDetail();
        inputs.detailError = m_explore->detailError();
        // Two sources count as preparing: the guard's busy phase after a press on download, and
        // the link analysis reading this same video. Either one is enough.
        inputs.isPreparing = m_isPreparingDetail || m_selectedBeingAnalysed;
        // The address is copied because selected refers to the notifier's current selection, which
        // may be another video or none by the time the button is pressed.
        const QString url = selected->url;
        QPointer<YouTubeResultsView> self(this);
        inputs.onDownload = [self, url] {
            if (!self)
                return;
            self->m_detailGuard->tryRun(
                [self, url] {
                    if (self->m_actions.download)
                        self->m_actions.download(url);
                },
                [self](bool busy) {
                    if (!self)
                        return;
                    self->m_isPreparingDetail = busy;
                    // Rebuilding replaces the very panel whose download action led to this call,
                    // so it waits for the next turn of the event loop. The flag is set right away,
                    // and the rebuild reads whatever value it has by then.
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->rebuildDetail();
                    });
                });
        };
        std::shared_ptr<YouTubeExploreNotifier> explore = m_explore;
        inputs.onClose = [explore] { explore->clearSelection(); };
        inputs.previewWebViews = m_actions.previewWebViews;
        m_detail = new VideoDetailPanel(std::move(inputs), m_detailHolder);
    }
    m_detailHolder->layout()->addWidget(m_detail);
}

namespace {

// Runs one follow request and records it in the view's two sets. The id goes into following before
// the request, so that listeners see it as busy, and moves to followed on success; after a failure
// it is just removed. Both pointers lead into the view, so they may be used after the wait only
// once view is found alive. The outcome is returned to the caller even when the view has gone.
QCoro::Task<Result<void>> resultsViewFollow(QPointer<YouTubeResultsView> view, QSet<QString>* following,
                                            QSet<QString>* followed,
                                            std::function<QCoro::Task<Result<void>>(ChannelInfo)> follow, ChannelInfo info)
{
    // Taken before info is moved into the request, as the id is needed again after the wait.
    const QString id = info.id;
    following->insert(id);
    Q_EMIT view->followingChanged();
    QCoro::Task<Result<void>> asking = follow(std::move(info));
    Result<void> outcome = co_await asking;
    if (!view)
        co_return outcome;
    following->remove(id);
    if (outcome.isSuccess())
        followed->insert(id);
    Q_EMIT view->followingChanged();
    co_return outcome;
}

} // namespace

// Bundles the callbacks that channel cards and the channel panel use, adding what this view knows
// to what the caller's actions report. Each callback checks the view first, because the bundle is
// handed on and may outlive it. With no follow action, following.follow stays empty.
ChannelFollowing YouTubeResultsView::channelFollowing()
{
    ChannelFollowing following;
    QPointer<YouTubeResultsView> self(this);
    if (m_actions.follow) {
        const auto follow = m_actions.follow;
        // Captures live in the lambda object, not in the coroutine's frame, so they are read
        // before the first wait. resultsViewFollow() takes its parameters by value and keeps its
        // own copies of the view pointer and the follow action while the request runs.
        following.follow = [self, follow](ChannelInfo info) -> QCoro::Task<Result<void>> {
            if (!self)
                co_return Result<void>::failure(Exception(QStringLiteral("The results are gone")));
            QCoro::Task<Result<void>> running = resultsViewFollow(self, &self->m_following, &self->m_followed, follow, std::move(info));
            co_return co_await running;
        };
    }
    const auto sources = m_actions.followedSources;
    // Adds the channels found or made followed here to the caller's list, so a card shows a new
    // follow before that list catches up. With [A] from the caller and B in m_followed the result
    // is [A, B]. No list from the caller and nothing in m_followed gives nullopt, which keeps "not
    // known" apart from "follows nobody". The added entries carry just the id.
    following.followedSources = [self, sources]() -> std::optional<QList<SubscribedChannel>> {
        std::optional<QList<SubscribedChannel>> listed = sources ? sources() : std::nullopt;
        if (!self || (!listed && self->m_followed.isEmpty()))
            return listed;
        QList<SubscribedChannel> all = listed.value_or(QList<SubscribedChannel>());
        for (const QString& id : self->m_followed) {
            SubscribedChannel known;
            known.channelId = id;
            all << known;
        }
        return all;
    };
    const auto busy = m_actions.isFollowBusy;
    // Busy while a follow of any channel started from this view is under way, not just the one a
    // card stands for, or while the caller reports work of its own.
    following.isBusy = [self, busy] { return (self && !self->m_following.isEmpty()) || (busy && busy()); };
    const auto watch = m_actions.watchFollowing;
    // Listens to both sources of change, the view's own signal and the caller's watch. The
    // receiver is the connection's context, so the callback is no longer called by the view once
    // the receiver is destroyed.
    following.watch = [self, watch](QObject* receiver, std::function<void()> callback) {
        if (self)
            QObject::connect(self, &YouTubeResultsView::followingChanged, receiver, [callback] { callback(); });
        if (watch)
            watch(receiver, callback);
    };
    following.metadata = m_actions.channelMetadata;
    return following;
}

// Lays the list out again from the search state: it empties the layout, decides between skeleton,
// message and rows, then fills the chosen page. Rows are carried over by address where the result
// is unchanged, so their widgets survive when a further page arrives. Each way out calls
// dropUnused() and emits rebuilt; an added exit has to do the same, or rows left in previous stay
// behind as children of the list.
void YouTubeResultsView::rebuild()
{
    const YouTubeSearchState& state = m_search->state();
    if (m_filters)
        m_filters->setFilters(state.filters);
    // The rows of results still listed (unchanged, at the same address) are laid out again as they
    // are; every other widget of the list goes.
    QHash<QString, KeptRow> previous = std::exchange(m_rowsByUrl, {});
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            const auto kept = previous.constFind(widget->property("resultUrl").toString());
            // Goes at once what is not a kept row: skeletons, the button for a failed page and
            // second rows of a repeated address. deleteLater() is needed because the button's own
            // click can lead to this rebuild.
            if (kept == previous.constEnd() || kept->widget != widget)
                widget->deleteLater();
        }
        // Frees the layout item alone; the widget remains a child of m_list until it is laid out
        // again or deleted.
        delete item;
    }
    const auto dropUnused = [&previous] {
        for (const KeptRow& row : std::as_const(previous))
            if (row.widget)
                row.widget->deleteLater();
        previous.clear();
    };
    // Looking for channels to follow: each channel once, whatever rows named it.
    const QList<YouTubeSearchResult> listed = m_actions.channelsOnly ? channelSearchResults(state.results) : state.results;
    fadeCount(m_explore && !state.isLoading && !listed.isEmpty());
    // Channel mode counts in plain words, as the list of channels to follow always has.
    m_count->setText(m_actions.channelsOnly
                         ? QString::number(listed.size()) + (listed.size() == 1 ? QStringLiteral(" channel") : QStringLiteral(" channels"))
                         : l10n(QStringLiteral("youtubeSearch.resultsCount"), {{QStringLiteral("count"), QString::number(listed.size())}}));
    // Stands before the early exits on purpose. When a page holds no channel at all, the message
    // page is shown and the check for an unfilled list is not scheduled, so this is what asks for
    // more.
    topUpChannels(listed.size());
    // A new search gives up the old rows here. A further page sets isLoadingMore instead and goes
    // on to the row loop, which is where kept rows pay off.
    if (state.isLoading) {
        dropUnused();
        m_stack->setCurrentIndex(2);
        Q_EMIT rebuilt();
        return;
    }
    // An empty list with neither a query nor an error is no failed search: it passes on to the
    // list page and shows no rows. Results that yield no channel in channel mode do end here, with
    // the no match text and not the failure text.
    if (listed.isEmpty() && (state.error || !state.query.isEmpty())) {
        m_message->setText(state.isLoading ? l10n(QStringLiteral("common.loading"))
                           : state.error && state.results.isEmpty() ? l10n(QStringLiteral("youtubeSearch.searchFailed"))
                           : m_actions.channelsOnly ? l10n(QStringLiteral("subscriptions.noMatch"), {{QStringLiteral("query"), state.query}})
                                                    : l10n(QStringLiteral("youtubeSearch.noVideos")));
        // Offered for any error, even where the text says no match because some results did
        // arrive.
        m_retry->setVisible(!state.isLoading && state.error.has_value());
        // A failure in the error colour, nothing found in the muted one, each on a square of its tint.
        const bool failed = state.error && state.results.isEmpty();
        if (!m_explore)
            m_messagePage->setObjectName(failed                   ? QStringLiteral("youtube-search-results-error")
                                         : m_actions.channelsOnly ? QStringLiteral("youtube-following-no-results")
                                                                  : QStringLiteral("youtube-search-results-empty"));
        m_messagePage->setAccessibleName(m_message->text());
        const QColor ink = failed ? QColor::fromRgba(AppTheme::installed().scheme.error) : palette().color(QPalette::PlaceholderText);
        QColor tint = ink;
        tint.setAlphaF(0.12);
        m_messageMark->setPixmap(AppIcon::icon(failed ? QStringLiteral("error_outline") : QStringLiteral("search_off_rounded"), ink, 36)
                                     .pixmap(36, 36));
        m_messageMark->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(tint.name(QColor::HexArgb)));
        m_messageMark->setVisible(!state.isLoading);
        m_messageTip->setVisible(!state.isLoading);
        dropUnused();
        m_stack->setCurrentIndex(0);
        Q_EMIT rebuilt();
        return;
    }
    QList<YouTubeSearchResult> channels;
    for (const YouTubeSearchResult& result : listed) {
        QWidget* row = nullptr;
        // The first row of an address owns its entry in m_rowsByUrl. For addresses A, B, A the
        // third row finds A taken, gets a new widget without the resultUrl property, and is
        // therefore dropped and made anew at the next rebuild. One widget could not stand at two
        // places in the layout.
        if (!m_rowsByUrl.contains(result.url)) {
            // The same address is not enough: a result whose other data changed gets a new row,
            // and the old one stays in previous for dropUnused().
            if (const auto kept = previous.constFind(result.url); kept != previous.constEnd() && kept->widget && kept->result == result) {
                row = kept->widget;
                previous.remove(result.url);
            }
        }
        if (!row) {
            row = makeRow(result);
            row->setObjectName((m_explore ? QStringLiteral("yt_search_") : QStringLiteral("yt_sheet_")) + result.url);
            if (m_explore)
                if (auto* item = qobject_cast<YouTubeSearchResultItem*>(row)) {
                    item->setProperty("dividerBelow", true);
                    item->setSelected(item->property("selected").toBool());
                }
            if (!m_rowsByUrl.contains(result.url))
                row->setProperty("resultUrl", result.url);
        }
        if (!m_rowsByUrl.contains(result.url) && row->property("resultUrl").toString() == result.url)
            m_rowsByUrl.insert(result.url, KeptRow{row, result});
        m_rows->addWidget(row);
        // Shown at once, not on the next turn of the event loop: the list keeps its height while
        // a page arrives, so the position the user scrolled to stays and no further page is asked.
        if (m_list->isVisible())
            row->show();
        if (result.isChannel())
            channels << result;
    }
    dropUnused();
    // Kept rows still carry the mark they had, so the selection is applied to the whole list once
    // it is complete.
    markSelectedRows();
    if (state.isLoadingMore) {
        auto* loadingMore = new YouTubeSearchSkeleton(3, true, m_list);
        loadingMore->setObjectName(m_explore ? QStringLiteral("youtube_search_loading_more") : QStringLiteral("youtube_sheet_loading_more"));
        m_rows->addWidget(loadingMore);
    } else if (state.error) {
        // A further page failed: the results stay and the last row offers the page again.
        auto* retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18),
                                      l10n(QStringLiteral("downloads.retry")), m_list);
        retry->setObjectName(QStringLiteral("youtube-results-load-more-retry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            // The error is cleared first, since loadMoreWhenAtEnd() refuses to ask for pages as
            // long as one is set.
            m_search->clearError();
            m_search->loadMore();
        });
        m_rows->addWidget(retry, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so a short list stays at the top and its rows are not stretched.
    m_rows->addStretch();
    m_stack->setCurrentIndex(1);
    if (!channels.isEmpty())
        refreshFollowed(channels);
    Q_EMIT rebuilt();
    // A page that does not fill the view asks for the next one once it is laid out.
    QPointer<YouTubeResultsView> self(this);
    // The scroll range is not settled until the new rows are laid out, so the check waits for the
    // next turn of the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadMoreWhenAtEnd(true);
    });
}

// Asks for the next page in one of two cases. After a scroll it is enough to be within 600 pixels
// of the end: with a maximum of 2000, from 1400 on. After a rebuild the list must have no scroll
// range at all; the looser test would fetch page after page for a user resting near the end. An
// error stops both, so a failing page is not requested again and again by the rebuild it causes.
void YouTubeResultsView::loadMoreWhenAtEnd(bool onlyWhenUnfilled)
{
    const YouTubeSearchState& state = m_search->state();
    if (!state.hasMore || state.isLoading || state.isLoadingMore || state.error || state.results.isEmpty())
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (onlyWhenUnfilled ? bar->maximum() == 0 : bar->value() >= bar->maximum() - 600)
        m_search->loadMore();
}

// Picks the row by what the actions and the notifier offer. A trailing factory wins over
// everything, even in explore form, and its rows get no tap action. Without an explore notifier a
// tap hands the address to the caller; with one it selects the result for the detail pane.
QWidget* YouTubeResultsView::makeRow(const YouTubeSearchResult& result)
{
    if (m_actions.trailing) {
        YouTubeResultItemInputs inputs;
        inputs.result = result;
        inputs.tapIntent = YouTubeResultTapIntent::download;
        inputs.downloads = m_actions.downloads;
        inputs.clock = m_actions.clock;
        inputs.trailing = m_actions.trailing(result, m_list);
        return new YouTubeSearchResultItem(std::move(inputs), m_list);
    }
    if (!m_explore) {
        // The search sheet: a tap picks the result (a channel only where the caller takes one),
        // and the row offers no download of its own.
        YouTubeResultItemInputs inputs;
        inputs.result = result;
        inputs.tapIntent = YouTubeResultTapIntent::download;
        inputs.downloads = m_actions.downloads;
        inputs.clock = m_actions.clock;
        const std::function<void(QString)> pick = result.isChannel() ? m_actions.pickChannel : m_actions.pickVideo;
        // With no matching pick action onTap stays unset, so the row can tell that there is
        // nothing to call.
        if (pick)
            inputs.onTap = [pick, url = result.url] { pick(url); };
        return new YouTubeSearchResultItem(std::move(inputs), m_list);
    }
    std::shared_ptr<YouTubeExploreNotifier> explore = m_explore;
    const bool selected = explore->selectedVideo() && explore->selectedVideo()->url == result.url;
    if (result.isChannel()) {
        auto* card = new ChannelResultCard(result, channelFollowing(), m_list);
        connect(card, &ChannelResultCard::tapped, this, [explore, result] { explore->selectVideo(result); });
        card->setSelected(selected);
        return card;
    }
    YouTubeResultItemInputs inputs;
    inputs.result = result;
    inputs.tapIntent = YouTubeResultTapIntent::select;
    // Holds the notifier and a copy of the result, so the tap does not depend on the state's list,
    // which a later search replaces.
    inputs.onTap = [explore, result] { explore->selectVideo(result); };
    if (const std::function<void(QString)> download = m_actions.download)
        inputs.onDownload = [download, url = result.url] { download(url); };
    inputs.downloads = m_actions.downloads;
    inputs.clock = m_actions.clock;
    auto* row = new YouTubeSearchResultItem(std::move(inputs), m_list);
    if (selected)
        row->setSelected(true);
    return row;
}

// Asks about the channels one after another and adds the followed ones to m_followed; an id
// already there is left, and none is removed. The list comes by value because the caller's copy
// ends before the answers arrive. The signal is sent once after the last answer, and just if
// something was added.
QCoro::Task<> YouTubeResultsView::refreshFollowed(QList<YouTubeSearchResult> channels)
{
    if (!m_actions.isFollowed)
        co_return;
    QPointer<YouTubeResultsView> self(this);
    // Copied out of the actions, since the view and its members may be destroyed during a wait.
    const auto isFollowed = m_actions.isFollowed;
    bool changed = false;
    for (const YouTubeSearchResult& channel : channels) {
        const QString id = channelInfoFromSearchResult(channel).id;
        QCoro::Task<bool> asking = isFollowed(id);
        const bool followed = co_await asking;
        // Needed after each wait, before m_followed or the signal is used.
        if (!self)
            co_return;
        if (followed && !m_followed.contains(id)) {
            m_followed.insert(id);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT followingChanged();
}

// Keeps loading in channel mode until kChannelTopUp channels are listed, as a page of results may
// name few or none. Each arriving page causes a rebuild, which calls this again with the new
// count, so the chain ends when the count is reached or hasMore turns false.
void YouTubeResultsView::topUpChannels(qsizetype listedCount)
{
    const YouTubeSearchState& state = m_search->state();
    if (!m_actions.channelsOnly || listedCount >= kChannelTopUp || state.query.isEmpty() || state.isLoading ||
        state.isLoadingMore || !state.hasMore)
        return;
    // After the frame, and only while the same search still wants more: several rebuilds in one
    // frame ask for one page, since the first marks the search as loading more.
    const QString query = state.query;
    QPointer<YouTubeResultsView> self(this);
    QTimer::singleShot(0, this, [self, query] {
        if (!self || !self->isVisible())
            return;
        const YouTubeSearchState& now = self->m_search->state();
        if (now.query == query && !now.isLoading && !now.isLoadingMore && now.hasMore)
            self->m_search->loadMore();
    });
}

// Fades the strip in or out when the wanted state changes. The early return keeps the many
// rebuilds of one search from starting the fade anew. The strip is shown before it fades in, but
// hidden after it has faded out, or neither fade would be seen.
void YouTubeResultsView::fadeCount(bool shown)
{
    if (shown == m_countShown)
        return;
    m_countShown = shown;
    if (shown)
        m_count->show();
    auto* fade = new QPropertyAnimation(m_countFade, "opacity", m_count);
    fade->setDuration(AppTransitions::durationMs(120));
    // With no start value the animation begins at the present opacity, so a fade reversed halfway
    // goes on from there without a jump.
    fade->setEndValue(shown ? 1.0 : 0.0);
    connect(fade, &QPropertyAnimation::finished, m_count, [this] {
        // Reads the member and not the value of this call: if the count was wanted again in the
        // meantime, the end of an older fade must not hide it.
        if (!m_countShown)
            m_count->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tarvo
