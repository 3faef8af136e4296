/*
 * Builds the page shown before a search: category chips, recent searches, and a section of videos,
 * a status or popular topics. Changes in the feeds, the chosen category or the recent searches do
 * not edit the page; they go through scheduleRebuild(), which gathers them into one rebuild() on
 * the next turn of the event loop. rebuild() makes everything anew except the result rows, which
 * wait in m_keptRows by address until addVideos() claims them; the rest are deleted at the end.
 * Building the video section also asks the feeds to load, so a rebuild can lead to another one.
 */
#include "features/youtube_search/presentation/youtube_discovery_view.h"

#include "core/widgets/button_text.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/flow_layout.h"
#include "core/services/recent_searches_service.h"
#include "features/youtube_search/presentation/providers/youtube_explore_feeds.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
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

// Read from the installed theme on each call. Widgets keep the colours they were built with until
// the next rebuild.
QColor discoveryBrandAccent()
{
    return QColor::fromRgba(AppTheme::installed().roles.accent);
}

bool discoveryDark()
{
    return AppTheme::installed().brightness == Brightness::dark;
}

// A section's title, led by its icon in the brand's accent.
QWidget* discoveryHeading(const QString& text, const QString& icon, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("discovery-heading"));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* mark = new QLabel(holder);
    mark->setObjectName(QStringLiteral("discovery-heading-icon"));
    mark->setPixmap(AppIcon::icon(icon, discoveryBrandAccent(), 20).pixmap(20, 20));
    line->addWidget(mark);
    auto* heading = new QLabel(text, holder);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    line->addWidget(heading, 1);
    return holder;
}

// Chips one after another, onto a new line where the width runs out, 8 apart both ways.
void addDiscoveryChips(QVBoxLayout* column, const QList<QWidget*>& chips, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("discovery-chip-row"));
    auto* flow = new FlowLayout(holder, 8);
    for (QWidget* chip : chips) {
        // Callers create the chips under the page body. Moving them into the holder makes the
        // holder the body's direct child, so rebuild() disposes of the whole row by deleting that
        // one widget.
        chip->setParent(holder);
        flow->addWidget(chip);
    }
    column->addWidget(holder);
}

// The look of a category or a topic: its icon and its own accent colour.
struct DiscoveryMark {
    const char* icon;
    QRgb accent;
};

// Looks up the English label, not the translated text on the chip. Labels here must match those in
// categories() and popularTopics() letter for letter; one that is not listed gets the "tag" icon
// in the theme's accent. That fallback is made on each call, so it follows the theme while the
// table itself is built once.
DiscoveryMark discoveryMarkOf(const QString& label)
{
    static const QHash<QString, DiscoveryMark> marks{
        {QStringLiteral("Music"), {"music_note", 0xFFE91E63}},       {QStringLiteral("K-Pop"), {"mic_external_on", 0xFF9C27B0}},
        {QStringLiteral("Gaming"), {"sports_esports", 0xFF3F51B5}},  {QStringLiteral("AI"), {"auto_awesome", 0xFF7C4DFF}},
        {QStringLiteral("Tech"), {"devices", 0xFF0288D1}},           {QStringLiteral("Football"), {"sports_soccer", 0xFF2E7D32}},
        {QStringLiteral("Cooking"), {"restaurant", 0xFFEF6C00}},     {QStringLiteral("Workout"), {"fitness_center", 0xFFD84315}},
        {QStringLiteral("Travel"), {"flight_takeoff", 0xFF00897B}},  {QStringLiteral("Funny"), {"sentiment_very_satisfied", 0xFFF9A825}},
        {QStringLiteral("Skincare"), {"spa", 0xFFEC407A}},           {QStringLiteral("Drawing"), {"brush", 0xFF6D4C41}},
        {QStringLiteral("Science"), {"science", 0xFF00ACC1}},        {QStringLiteral("Lo-Fi Hip Hop"), {"headphones", 0xFF5E35B1}},
        {QStringLiteral("AI & ChatGPT"), {"auto_awesome", 0xFF7C4DFF}}, {QStringLiteral("Workout Music"), {"fitness_center", 0xFFD84315}},
        {QStringLiteral("Nature Sounds"), {"forest", 0xFF388E3C}},   {QStringLiteral("Tech Reviews"), {"devices", 0xFF0288D1}},
        {QStringLiteral("Cooking Shows"), {"restaurant", 0xFFEF6C00}}, {QStringLiteral("Travel Vlogs"), {"flight_takeoff", 0xFF00897B}},
        {QStringLiteral("Live Concerts"), {"music_note", 0xFFE91E63}}};
    return marks.value(label, DiscoveryMark{"tag", AppTheme::installed().roles.accent});
}

// A chip that, in the light theme, lifts a little onto a soft shadow under the pointer; the dark
// theme gives it the hover fill instead (through its style sheet).
class DiscoveryChip : public QPushButton {
public:
    DiscoveryChip(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the chip as the pointer enters and leaves, which the :hover rules of
        // the style sheets rely on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        // No lift in the dark theme, on a chip that already has its shadow, or on the chosen
        // category, which is marked by its tint. Topic and recent-search chips are not checkable,
        // so the last test never holds them back.
        if (discoveryDark() || graphicsEffect() || (isCheckable() && isChecked()))
            return;
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setObjectName(QStringLiteral("discovery-chip-lift"));
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 46));
        setGraphicsEffect(shadow);
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        // The widget owns its effect, so clearing it also deletes the shadow; the next
        // enterEvent() makes a new one.
        setGraphicsEffect(nullptr);
    }
};

// A category or topic chip: its icon in its own accent; chosen, tinted and bordered in the
// brand's accent with its icon and bold text in that accent.
QPushButton* discoveryCategoryChip(const QString& text, const QString& label, bool selected, QWidget* parent)
{
    const AppSemanticColors roles = AppTheme::installed().roles;
    const DiscoveryMark mark = discoveryMarkOf(label);
    const QColor brand = QColor::fromRgba(roles.accent);
    auto* chip = new DiscoveryChip(asButtonText(text), parent);
    chip->setIcon(AppIcon::icon(QLatin1String(mark.icon), selected ? brand : QColor::fromRgba(mark.accent), 18));
    chip->setIconSize(QSize(18, 18));
    QColor tint = brand;
    // The tint is the brand colour at low opacity, 31 of 255 (about 12%) in the light theme and 56
    // (about 22%) in the dark one. It has to be written with HexArgb below, as the plain name()
    // drops the alpha and would fill the chip solidly.
    tint.setAlpha(discoveryDark() ? 56 : 31);
    // Empty in the light theme, where DiscoveryChip's shadow is the hover effect. The conditional
    // below binds more loosely than +, so the hover rule is added only to a chip that is not
    // chosen.
    const QString hover = discoveryDark() ? QStringLiteral("QPushButton:hover { background: %1; }").arg(AppColors::css(roles.surface3))
                                          : QString();
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 16px; "
                                                  "padding: 6px 14px; font-weight: 700; min-height: 20px; }")
                                       .arg(tint.name(QColor::HexArgb), brand.name())
                                 : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; "
                                                  "padding: 6px 14px; font-weight: 500; min-height: 20px; } ")
                                           .arg(AppColors::css(roles.surface1), AppColors::css(roles.textPrimary),
                                                AppColors::css(roles.border)) +
                                       hover);
    return chip;
}

} // namespace

// Each pair is the English label and the last part of its translation key: "K-Pop" is captioned by
// "youtubeExploreCategories.kpop". The label is also the category's identity towards the feeds and
// discoveryMarkOf(), so changing one affects more than the caption. The list's order is the order
// on the page.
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

// Pairs as in categories(), with keys under "youtubeExploreTopics.". Here the label doubles as the
// search text, so a click searches for the English words whatever language the chip is shown in.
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
    // The body takes the width of the scroll area, which lets the chip rows wrap to it and leaves
    // only the height to scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    outer->addWidget(scroll);
    // The trending and mixed feeds are watched from the start; a category's feed is watched only
    // once that category is first shown, in addVideoSection().
    if (m_inputs.feeds) {
        connect(m_inputs.feeds.get(), &YouTubeExploreFeeds::selectedCategoryChanged, this, [this] { scheduleRebuild(); });
        watch(m_inputs.feeds->trending());
        watch(m_inputs.feeds->mixedFeed());
    }
    // A search made in the search sheet over this page joins its recent ones at once.
    if (m_inputs.recentSearches)
        connect(m_inputs.recentSearches.get(), &RecentSearchesNotifier::changed, this, [this] { scheduleRebuild(); });
    // The first build is direct, so the page has content as soon as it exists. Its rebuilt signal
    // is emitted before a caller can connect to it.
    rebuild();
}

void YouTubeDiscoveryView::watch(ExploreFeed& feed)
{
    connect(&feed, &ExploreFeed::changed, this, [this] { scheduleRebuild(); });
}

// Feeds report from inside their own loads; the page is rebuilt once the loop is free.
void YouTubeDiscoveryView::scheduleRebuild()
{
    // Several reports in one turn of the loop, say from the mixed and trending feeds, end in a
    // single rebuild.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QPointer<YouTubeDiscoveryView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, not after: rebuild() calls ensureLoaded(), and a change
        // reported from there must be able to schedule the next pass. With the flag still set it
        // would be dropped.
        self->m_rebuildPending = false;
        self->rebuild();
    });
}

// Runs in a fixed order: take the old layout away, set reusable rows aside, discard the other
// children, build the sections from top to bottom, then discard the rows that no section claimed.
void YouTubeDiscoveryView::rebuild()
{
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, which is what lets the rows be kept.
    delete m_body->layout();
    m_keptRows.clear();
    for (QWidget* child : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Rows are set aside by the address of their result. If two rows share an address, the
        // first is kept and the second is discarded with the other children.
        if (auto* row = qobject_cast<YouTubeSearchResultItem*>(child); row && !m_keptRows.contains(row->result().url)) {
            m_keptRows.insert(row->result().url, row);
            continue;
        }
        // deleteLater() acts only when control is back in the event loop, so the old widget is
        // hidden now to keep it from showing among the new ones.
        child->hide();
        child->deleteLater();
    }
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 8, 24, 32);
    column->setSpacing(8);

    QList<QWidget*> chips;
    // No feeds and no chosen category look the same here: the empty optional equals no label, so
    // no chip is marked.
    const std::optional<QString> selected = m_inputs.feeds ? m_inputs.feeds->selectedCategory() : std::nullopt;
    for (const auto& [label, key] : categories()) {
        QPushButton* chip = discoveryCategoryChip(l10n(QStringLiteral("youtubeExploreCategories.") + key), label, selected == label, m_body);
        chip->setObjectName(QStringLiteral("discovery-category"));
        chip->setCheckable(true);
        chip->setChecked(selected == label);
        chip->setAccessibleName(chip->text());
        const QString category = label;
        connect(chip, &QPushButton::clicked, this, [this, category] {
            if (!m_inputs.feeds)
                return;
            // Clicking the chosen category clears the choice, which brings back the general
            // section. With "Music" chosen, "Music" gives nullopt and "Gaming" switches to
            // "Gaming". The chips are not updated here; the feeds' selectedCategoryChanged signal
            // leads to a rebuild that marks the right one.
            const bool again = m_inputs.feeds->selectedCategory() == category;
            m_inputs.feeds->setSelectedCategory(again ? std::nullopt : std::optional<QString>(category));
        });
        chips << chip;
    }
    addDiscoveryChips(column, chips, m_body);
    column->addSpacing(8);
    addRecentSearches(column);
    column->addSpacing(16);
    addVideoSection(column);
    column->addStretch();
    // What is left was claimed by no video: its result has dropped out of the list, or the section
    // now holds a status or topics. This has to come after addVideoSection(), or rows still wanted
    // would be deleted.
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
    // At most the first eight, in the order the service gives them; a shorter list is taken whole.
    // An empty one leaves out the heading and the clear button too.
    const QStringList recent = m_inputs.recentSearches->searches().mid(0, 8);
    if (recent.isEmpty())
        return;
    auto* heading = new QHBoxLayout;
    heading->addWidget(discoveryHeading(l10n(QStringLiteral("youtubeSearch.recentSearches")), QStringLiteral("history"), m_body), 1);
    auto* clear = new QPushButton(l10n(QStringLiteral("common.clear")), m_body);
    clear->setObjectName(QStringLiteral("discovery-recent-clear"));
    clear->setProperty("variant", QStringLiteral("text"));
    clear->setIcon(AppIcon::icon(QStringLiteral("clear_all"), discoveryBrandAccent(), 18));
    clear->setCursor(Qt::PointingHandCursor);
    // No null check is needed in this handler or in the remove handler below, since neither button
    // is built without the service. The page changes through the service's changed signal, not
    // from here.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_inputs.recentSearches->clearAll();
    });
    heading->addWidget(clear);
    column->addLayout(heading);
    QList<QWidget*> chips;
    for (const QString& text : recent) {
        auto* chip = new QFrame(m_body);
        chip->setObjectName(QStringLiteral("discovery-recent-chip"));
        const AppSemanticColors roles = AppTheme::installed().roles;
        // The selector names the frame, so its border and fill do not spread to the two buttons
        // inside, which have style sheets of their own.
        chip->setStyleSheet(QStringLiteral("QFrame#discovery-recent-chip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                .arg(AppColors::css(roles.surface1), AppColors::css(roles.border)));
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(4, 0, 0, 0);
        line->setSpacing(0);
        auto* search = new DiscoveryChip(asButtonText(text), chip);
        search->setObjectName(QStringLiteral("discovery-recent"));
        search->setIcon(AppIcon::icon(QStringLiteral("search"), QColor::fromRgba(roles.textSecondary), 16));
        search->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 6px 4px 6px 8px; "
                                             "font-weight: 500; color: %1; min-height: 20px; }")
                                  .arg(AppColors::css(roles.textPrimary)));
        // The handler captures the stored search text, not the caption that went through
        // asButtonText(), so the same words are searched again. The remove handler does likewise.
        connect(search, &QPushButton::clicked, this, [this, text] {
            if (m_inputs.onSearch)
                m_inputs.onSearch(text);
        });
        line->addWidget(search);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("discovery-recent-remove"));
        remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(roles.textSecondary), 16));
        remove->setIconSize(QSize(16, 16));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 16px; } "
                                             "QToolButton:hover { background: %1; }")
                                  .arg(AppColors::css(roles.surface3)));
        remove->setToolTip(l10n(QStringLiteral("common.delete")));
        // The search text is part of the name so that a screen reader can tell one remove button
        // from the next; the tooltip is the same on all of them.
        remove->setAccessibleName(l10n(QStringLiteral("common.delete")) + QStringLiteral(" ") + text);
        // A 32 pixel square with the style sheet's radius of 16 makes the hover fill a circle.
        remove->setFixedSize(32, 32);
        connect(remove, &QToolButton::clicked, this, [this, text] {
            m_inputs.recentSearches->removeSearch(text);
        });
        line->addWidget(remove);
        chips << chip;
    }
    addDiscoveryChips(column, chips, m_body);
    column->addSpacing(20);
}

// Chooses one content for the section. Videos come first, even old ones whose refresh is running
// or has failed; then the loading placeholder, then the error. With nothing at all to report, a
// category says that it is empty, while the general section falls back to the popular topics.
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
        // Asked for before the reading is taken, so that a load starting here can already count as
        // loading and the page does not claim to be empty.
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
    // The mixed feed is preferred and trending fills in for it. If mixed is still loading without
    // videos and trending has ten, the ten are shown with the progress bar running; once mixed has
    // videos, a rebuild puts those in their place.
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
    column->addWidget(discoveryHeading(title, QStringLiteral("trending_up"), m_body));
    auto* progress = new QProgressBar(m_body);
    progress->setObjectName(QStringLiteral("youtube-trending-refresh-progress"));
    // An empty range makes the bar run without a percentage, as the feeds report only that they
    // are loading.
    progress->setRange(0, 0);
    progress->setFixedHeight(2);
    progress->setTextVisible(false);
    auto* holder = new QWidget(m_body);
    // The holder keeps its 12 pixels whether the bar is visible or not, so the videos below do not
    // jump when a refresh starts or ends.
    holder->setFixedHeight(12);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addStretch();
    progress->setParent(holder);
    holderColumn->addWidget(progress);
    progress->setVisible(refreshing);
    column->addWidget(holder);
    for (const YouTubeSearchResult& video : videos) {
        // A row is reused only if its whole result is unchanged; the same address with, say, a new
        // title gets a new row. take() also removes the entry, so a second video with the same
        // address cannot claim the same widget, and the final sweep in rebuild() does not delete a
        // row in use.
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
        // The row's callbacks hold copies, not references to m_inputs. A reused row therefore goes
        // on with the callbacks it was built with.
        const std::function<void(QString)> download = m_inputs.onDownloadUrl;
        const QString url = video.url;
        if (download)
            row_.onDownload = [download, url] { download(url); };
        // The tap callback is stored in the row and is no connection that ends with this view, so
        // it checks for itself that the view still exists before using it as the dialog's context.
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

// Only a failure can carry a retry button, and only if a retry was passed; loading and empty
// sections pass an empty function.
void YouTubeDiscoveryView::addStatus(QVBoxLayout* column, const QString& title, DiscoveryStatus status,
                                     const std::function<void()>& retry)
{
    column->addWidget(discoveryHeading(title, QStringLiteral("trending_up"), m_body));
    if (status == DiscoveryStatus::loading) {
        // The inline form has a fixed height, four rows making 396 pixels, because the page
        // already scrolls around it.
        auto* skeleton = new YouTubeSearchSkeleton(4, true, m_body);
        skeleton->setObjectName(QStringLiteral("youtube-trending-skeleton"));
        column->addWidget(skeleton);
        return;
    }
    // A centred line: a crossed-out cloud for a failure, a crossed-out camera for nothing found.
    const bool failed = status == DiscoveryStatus::failed;
    const QColor muted = QColor::fromRgba(AppTheme::installed().roles.textSecondary);
    auto* box = new QWidget(m_body);
    box->setObjectName(QStringLiteral("youtube-trending-status-box"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 24, 0, 24);
    boxColumn->setSpacing(12);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(8);
    // Equal stretches on both sides keep the icon and its text together in the middle.
    statusLine->addStretch(1);
    auto* mark = new QLabel(box);
    mark->setObjectName(QStringLiteral("youtube-trending-status-icon"));
    mark->setPixmap(AppIcon::icon(failed ? QStringLiteral("cloud_off") : QStringLiteral("videocam_off"), muted, 22).pixmap(22, 22));
    statusLine->addWidget(mark);
    auto* text = new QLabel(box);
    text->setObjectName(QStringLiteral("youtube-trending-status"));
    text->setTextFormat(Qt::PlainText);
    text->setText(failed ? l10n(QStringLiteral("common.error")) : l10n(QStringLiteral("youtubeSearch.noVideos")));
    statusLine->addWidget(text);
    statusLine->addStretch(1);
    boxColumn->addLayout(statusLine);
    if (failed && retry) {
        auto* again = new QPushButton(l10n(QStringLiteral("youtubeSearch.retry")), box);
        again->setObjectName(QStringLiteral("youtube-trending-retry"));
        again->setProperty("variant", QStringLiteral("text"));
        again->setIcon(AppIcon::icon(QStringLiteral("refresh"), discoveryBrandAccent(), 18));
        again->setCursor(Qt::PointingHandCursor);
        connect(again, &QPushButton::clicked, this, [retry] { retry(); });
        boxColumn->addWidget(again, 0, Qt::AlignHCenter);
    }
    column->addWidget(box);
}

void YouTubeDiscoveryView::addPopularTopics(QVBoxLayout* column)
{
    column->addWidget(discoveryHeading(l10n(QStringLiteral("youtubeSearch.popularSearches")), QStringLiteral("trending_up"), m_body));
    column->addSpacing(4);
    QList<QWidget*> chips;
    for (const auto& [label, key] : popularTopics()) {
        // Built as not chosen and never made checkable: a topic starts a search and leaves no
        // state on this page.
        QPushButton* chip = discoveryCategoryChip(l10n(QStringLiteral("youtubeExploreTopics.") + key), label, false, m_body);
        chip->setObjectName(QStringLiteral("discovery-topic"));
        const QString topic = label;
        connect(chip, &QPushButton::clicked, this, [this, topic] {
            if (m_inputs.onSearch)
                m_inputs.onSearch(topic);
        });
        chips << chip;
    }
    addDiscoveryChips(column, chips, m_body);
}

} // namespace tarvo
