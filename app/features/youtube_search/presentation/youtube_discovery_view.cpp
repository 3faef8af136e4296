#include "features/youtube_search/presentation/youtube_discovery_view.h"

#include "core/widgets/button_text.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"

#include "core/l10n/localization.h"
#include "core/services/recent_searches_service.h"
#include "features/youtube_search/presentation/providers/youtube_explore_feeds.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QLabel* discoveryHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    return heading;
}

// Chips in rows of at most perRow, so that a narrow window still shows them all.
void addDiscoveryChipRows(QVBoxLayout* column, const QList<QWidget*>& chips, int perRow)
{
    QHBoxLayout* row = nullptr;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        if (i % perRow == 0) {
            if (row)
                row->addStretch();
            row = new QHBoxLayout;
            row->setSpacing(8);
            column->addLayout(row);
        }
        row->addWidget(chips.at(i));
    }
    if (row)
        row->addStretch();
}

} // namespace

const QList<QPair<QString, QString>>& YouTubeDiscoveryView::categories()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("Music"), QStringLiteral("music")},       {QStringLiteral("K-Pop"), QStringLiteral("kpop")},
        {QStringLiteral("Gaming"), QStringLiteral("gaming")},     {QStringLiteral("AI"), QStringLiteral("ai")},
        {QStringLiteral("Tech"), QStringLiteral("tech")},         {QStringLiteral("Football"), QStringLiteral("football")},
        {QStringLiteral("Cooking"), QStringLiteral("cooking")},   {QStringLiteral("Workout"), QStringLiteral("workout")},
        {QStringLiteral("Travel"), QStringLiteral("travel")},     {QStringLiteral("Funny"), QStringLiteral("funny")},
        {QStringLiteral("Skincare"), QStringLiteral("skincare")}, {QStringLiteral("Drawing"), QStringLiteral("drawing")},
        {QStringLiteral("Science"), QStringLiteral("science")}};
    return list;
}

const QList<QPair<QString, QString>>& YouTubeDiscoveryView::popularTopics()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("Lo-Fi Hip Hop"), QStringLiteral("lofiHipHop")},   {QStringLiteral("AI & ChatGPT"), QStringLiteral("aiChatgpt")},
        {QStringLiteral("Workout Music"), QStringLiteral("workoutMusic")}, {QStringLiteral("Nature Sounds"), QStringLiteral("natureSounds")},
        {QStringLiteral("Tech Reviews"), QStringLiteral("techReviews")},   {QStringLiteral("Cooking Shows"), QStringLiteral("cookingShows")},
        {QStringLiteral("Travel Vlogs"), QStringLiteral("travelVlogs")},   {QStringLiteral("Live Concerts"), QStringLiteral("liveConcerts")}};
    return list;
}

YouTubeDiscoveryView::YouTubeDiscoveryView(YouTubeDiscoveryInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("discovery"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    outer->addWidget(scroll);
    if (m_inputs.feeds) {
        connect(m_inputs.feeds.get(), &YouTubeExploreFeeds::selectedCategoryChanged, this, [this] { scheduleRebuild(); });
        watch(m_inputs.feeds->trending());
        watch(m_inputs.feeds->mixedFeed());
    }
    // A search made in the search sheet over this page joins its recent ones at once.
    if (m_inputs.recentSearches)
        connect(m_inputs.recentSearches.get(), &RecentSearchesNotifier::changed, this, [this] { scheduleRebuild(); });
    rebuild();
}

void YouTubeDiscoveryView::watch(ExploreFeed& feed)
{
    connect(&feed, &ExploreFeed::changed, this, [this] { scheduleRebuild(); });
}

// Feeds report from inside their own loads; the page is rebuilt once the loop is free.
void YouTubeDiscoveryView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QPointer<YouTubeDiscoveryView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_rebuildPending = false;
        self->rebuild();
    });
}

void YouTubeDiscoveryView::rebuild()
{
    delete m_body->layout();
    m_keptRows.clear();
    for (QWidget* child : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* row = qobject_cast<YouTubeSearchResultItem*>(child); row && !m_keptRows.contains(row->result().url)) {
            m_keptRows.insert(row->result().url, row);
            continue;
        }
        child->hide();
        child->deleteLater();
    }
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 8, 24, 32);
    column->setSpacing(8);

    QList<QWidget*> chips;
    const std::optional<QString> selected = m_inputs.feeds ? m_inputs.feeds->selectedCategory() : std::nullopt;
    for (const auto& [label, key] : categories()) {
        auto* chip = new QPushButton(l10n(QStringLiteral("youtubeExploreCategories.") + key), m_body);
        chip->setObjectName(QStringLiteral("discovery-category"));
        chip->setCheckable(true);
        chip->setChecked(selected == label);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAccessibleName(chip->text());
        const QString category = label;
        connect(chip, &QPushButton::clicked, this, [this, category] {
            if (!m_inputs.feeds)
                return;
            const bool again = m_inputs.feeds->selectedCategory() == category;
            m_inputs.feeds->setSelectedCategory(again ? std::nullopt : std::optional<QString>(category));
        });
        chips << chip;
    }
    addDiscoveryChipRows(column, chips, 7);
    column->addSpacing(8);
    addRecentSearches(column);
    column->addSpacing(16);
    addVideoSection(column);
    column->addStretch();
    for (const QPointer<YouTubeSearchResultItem>& unused : std::as_const(m_keptRows))
        if (unused) {
            unused->hide();
            unused->deleteLater();
        }
    m_keptRows.clear();
    Q_EMIT rebuilt();
}

void YouTubeDiscoveryView::addRecentSearches(QVBoxLayout* column)
{
    if (!m_inputs.recentSearches)
        return;
    const QStringList recent = m_inputs.recentSearches->searches().mid(0, 8);
    if (recent.isEmpty())
        return;
    auto* heading = new QHBoxLayout;
    heading->addWidget(discoveryHeading(l10n(QStringLiteral("youtubeSearch.recentSearches")), m_body), 1);
    auto* clear = new QPushButton(l10n(QStringLiteral("common.clear")), m_body);
    clear->setObjectName(QStringLiteral("discovery-recent-clear"));
    connect(clear, &QPushButton::clicked, this, [this] {
        m_inputs.recentSearches->clearAll();
    });
    heading->addWidget(clear);
    column->addLayout(heading);
    QList<QWidget*> chips;
    for (const QString& text : recent) {
        auto* chip = new QFrame(m_body);
        chip->setObjectName(QStringLiteral("discovery-recent-chip"));
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        auto* search = new QPushButton(asButtonText(text), chip);
        search->setObjectName(QStringLiteral("discovery-recent"));
        search->setCursor(Qt::PointingHandCursor);
        connect(search, &QPushButton::clicked, this, [this, text] {
            if (m_inputs.onSearch)
                m_inputs.onSearch(text);
        });
        line->addWidget(search);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("discovery-recent-remove"));
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(l10n(QStringLiteral("common.delete")));
        remove->setAccessibleName(l10n(QStringLiteral("common.delete")) + QStringLiteral(" ") + text);
        remove->setFixedSize(32, 32);
        connect(remove, &QToolButton::clicked, this, [this, text] {
            m_inputs.recentSearches->removeSearch(text);
        });
        line->addWidget(remove);
        chips << chip;
    }
    addDiscoveryChipRows(column, chips, 4);
}

void YouTubeDiscoveryView::addVideoSection(QVBoxLayout* column)
{
    if (!m_inputs.feeds) {
        addPopularTopics(column);
        return;
    }
    YouTubeExploreFeeds& feeds = *m_inputs.feeds;
    if (const std::optional<QString> label = feeds.selectedCategory()) {
        ExploreFeed& category = feeds.category(*label);
        if (!category.property("watched").toBool()) {
            category.setProperty("watched", true);
            watch(category);
        }
        category.ensureLoaded();
        const ExploreFeedReading& c = category.reading();
        if (!c.value.isEmpty())
            addVideos(column, *label, c.loading, c.value);
        else if (c.loading)
            addStatus(column, *label, DiscoveryStatus::loading, {});
        else if (c.failed)
            addStatus(column, *label, DiscoveryStatus::failed, [&category] { category.invalidate(); });
        else
            addStatus(column, *label, DiscoveryStatus::empty, {});
        return;
    }
    ExploreFeed& mixed = feeds.mixedFeed();
    ExploreFeed& trending = feeds.trending();
    mixed.ensureLoaded();
    trending.ensureLoaded();
    const ExploreFeedReading& m = mixed.reading();
    const ExploreFeedReading& t = trending.reading();
    const QString title = l10n(QStringLiteral("youtubeSearch.trendingTitle"));
    if (!m.value.isEmpty())
        addVideos(column, title, m.loading, m.value);
    else if (!t.value.isEmpty())
        addVideos(column, title, m.loading || t.loading, t.value);
    else if (m.loading || t.loading)
        addStatus(column, title, DiscoveryStatus::loading, {});
    else if (m.failed || t.failed)
        addStatus(column, title, DiscoveryStatus::failed, [&mixed, &trending] {
            mixed.invalidate();
            trending.invalidate();
        });
    else
        addPopularTopics(column);
}

void YouTubeDiscoveryView::addVideos(QVBoxLayout* column, const QString& title, bool refreshing,
                                     const QList<YouTubeSearchResult>& videos)
{
    column->addWidget(discoveryHeading(title, m_body));
    auto* progress = new QProgressBar(m_body);
    progress->setObjectName(QStringLiteral("youtube-trending-refresh-progress"));
    progress->setRange(0, 0);
    progress->setFixedHeight(2);
    progress->setTextVisible(false);
    auto* holder = new QWidget(m_body);
    holder->setFixedHeight(12);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addStretch();
    progress->setParent(holder);
    holderColumn->addWidget(progress);
    progress->setVisible(refreshing);
    column->addWidget(holder);
    for (const YouTubeSearchResult& video : videos) {
        if (const QPointer<YouTubeSearchResultItem> kept = m_keptRows.take(video.url); kept && kept->result() == video) {
            column->addWidget(kept);
            continue;
        } else if (kept) {
            kept->hide();
            kept->deleteLater();
        }
        YouTubeResultItemInputs row_;
        row_.result = video;
        row_.tapIntent = YouTubeResultTapIntent::preview;
        row_.clock = m_inputs.clock;
        row_.downloads = m_inputs.downloads;
        const std::function<void(QString)> download = m_inputs.onDownloadUrl;
        const QString url = video.url;
        if (download)
            row_.onDownload = [download, url] { download(url); };
        QPointer<YouTubeDiscoveryView> self(this);
        const std::function<QCoro::Task<WebViewFactory*>()> webViews = m_inputs.previewWebViews;
        row_.onTap = [self, video, download, url, webViews] {
            if (self)
                VideoPreviewDialog::open(self, {.video = video, .onDownload = download ? std::function<void()>([download, url] { download(url); }) : nullptr, .webViews = webViews});
        };
        auto* row = new YouTubeSearchResultItem(std::move(row_), m_body);
        row->setObjectName(QStringLiteral("yt_discovery_") + video.url);
        row->setProperty("url", video.url);
        column->addWidget(row);
    }
}

void YouTubeDiscoveryView::addStatus(QVBoxLayout* column, const QString& title, DiscoveryStatus status,
                                     const std::function<void()>& retry)
{
    column->addWidget(discoveryHeading(title, m_body));
    if (status == DiscoveryStatus::loading) {
        auto* skeleton = new YouTubeSearchSkeleton(4, true, m_body);
        skeleton->setObjectName(QStringLiteral("youtube-trending-skeleton"));
        column->addWidget(skeleton);
        return;
    }
    auto* text = new QLabel(m_body);
    text->setObjectName(status == DiscoveryStatus::loading ? QStringLiteral("youtube-trending-skeleton")
                                                           : QStringLiteral("youtube-trending-status"));
    text->setTextFormat(Qt::PlainText);
    text->setText(status == DiscoveryStatus::loading  ? l10n(QStringLiteral("common.loading"))
                  : status == DiscoveryStatus::failed ? l10n(QStringLiteral("common.error"))
                                                      : l10n(QStringLiteral("youtubeSearch.noVideos")));
    column->addWidget(text);
    if (status == DiscoveryStatus::failed && retry) {
        auto* again = new QPushButton(l10n(QStringLiteral("youtubeSearch.retry")), m_body);
        again->setObjectName(QStringLiteral("youtube-trending-retry"));
        connect(again, &QPushButton::clicked, this, [retry] { retry(); });
        column->addWidget(again, 0, Qt::AlignLeft);
    }
}

void YouTubeDiscoveryView::addPopularTopics(QVBoxLayout* column)
{
    column->addWidget(discoveryHeading(l10n(QStringLiteral("youtubeSearch.popularSearches")), m_body));
    column->addSpacing(4);
    QList<QWidget*> chips;
    for (const auto& [label, key] : popularTopics()) {
        auto* chip = new QPushButton(l10n(QStringLiteral("youtubeExploreTopics.") + key), m_body);
        chip->setObjectName(QStringLiteral("discovery-topic"));
        chip->setCursor(Qt::PointingHandCursor);
        const QString topic = label;
        connect(chip, &QPushButton::clicked, this, [this, topic] {
            if (m_inputs.onSearch)
                m_inputs.onSearch(topic);
        });
        chips << chip;
    }
    addDiscoveryChipRows(column, chips, 4);
}

} // namespace tarvo
