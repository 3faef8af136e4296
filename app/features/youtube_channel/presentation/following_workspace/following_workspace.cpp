/*
 * Shows the followed sources beside their uploads and keeps both in step with the local data
 * source. Watches deliver sources, feed and unread counts into members, user actions change
 * members or the container's shared selection and limit, and both paths end in rebuild, which
 * writes the whole state into the widgets. A change of the selection or the limit goes through
 * watchFeed, which asks for the feed again and files the answer under its source. Search, unread
 * filter and ticks work only on items already loaded. The widgets must all exist before the first
 * watch starts, because rebuild uses them without checking.
 */
#include "features/youtube_channel/presentation/following_workspace/following_workspace.h"

#include "core/errors/unhandled_errors.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/services/error_reporter_service.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/keyed_rows.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "features/youtube_channel/presentation/channel_subscription_notifier.h"
#include "features/youtube_channel/presentation/following_workspace/following_look.h"
#include "features/youtube_channel/presentation/following_workspace/following_menus.h"
#include "features/youtube_channel/presentation/following_workspace/following_rows.h"
#include "features/youtube_channel/presentation/following_workspace/following_rules.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// Stands for "no source selected" as a key in m_feedCache and m_feedHasMore, whose keys are plain
// numbers. It relies on no source having the row id -1.
constexpr qint64 kAllSources = -1;
constexpr int kSourceRowHeight = 92;
constexpr int kFeedRowHeight = 112;

} // namespace

// Swaps the download button's icon for the turning ring and back. rebuildFeed calls it on every
// rebuild, so it must cost nothing when the state is unchanged.
void FollowingWorkspace::showTickedAdmitting(bool admitting)
{
    // isHidden tells whether the ring itself was hidden, even while a parent is not on screen;
    // isVisible would be false then and the test would misjudge the state.
    if (admitting == !m_downloadTickedRing->isHidden())
        return;
    const QSize iconSize = m_downloadTicked->iconSize();
    if (!admitting) {
        m_downloadTicked->setIcon(followingIcon(m_downloadTicked, QStringLiteral("download"), iconSize.width()));
        m_downloadTickedRing->hide();
        return;
    }
    // An empty icon keeps the text where it stood; the ring takes the icon's place, which the
    // style sets 4 before the text, the two centred in the button.
    QPixmap blank(iconSize);
    blank.fill(Qt::transparent);
    m_downloadTicked->setIcon(QIcon(blank));
    // Before the first layout the button's size can be smaller than it will be, so the size hint
    // sets the lower bound.
    const QSize button = m_downloadTicked->sizeHint().expandedTo(m_downloadTicked->size());
    // Worked example: in a button 120 wide with an 18 icon and text 60 wide, content is 18 + 4 +
    // 60 = 82 and iconLeft is 19. A ring of 14 then sits at 19 + 2 = 21, or at 120 - 21 - 14 = 85
    // in a right-to-left layout.
    const int content = iconSize.width() + 4 + m_downloadTicked->fontMetrics().horizontalAdvance(m_downloadTicked->text());
    const int iconLeft = (button.width() - content) / 2;
    const int side = m_downloadTickedRing->width();
    const int x = iconLeft + (iconSize.width() - side) / 2;
    m_downloadTickedRing->move(isRightToLeft() ? button.width() - x - side : x, (button.height() - side) / 2);
    m_downloadTickedRing->show();
}

// The order of the steps counts. The column layout comes first because buildToolbar adds its bar
// through layout(); the message page is added to m_area before the panes because rebuild switches
// by index; and the watches start last because their handlers rebuild everything.
FollowingWorkspace::FollowingWorkspace(ProviderContainer& container, FollowingWorkspaceHost host, QWidget* parent)
    : QWidget(parent), m_container(container), m_host(std::move(host)),
      m_notifier(container.readShared(channelSubscriptionNotifierProvider)),
      m_local(container.readShared(channelSubscriptionLocalDataSourceProvider)),
      m_services(container.readShared(followingServicesProvider))
{
    setObjectName(QStringLiteral("following-workspace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_area = new QStackedWidget(this);
    column->addWidget(m_area, 1);
    // 0: a message (empty, failure, loading), 1: the two panes.
    buildAreaMessage();
    m_panes = new QSplitter(Qt::Horizontal, m_area);
    m_panes->setObjectName(QStringLiteral("following-panes"));
    m_panes->setChildrenCollapsible(false);
    m_panes->setHandleWidth(1);
    m_area->addWidget(m_panes);

    buildSourcePane();
    buildFeedPane();
    // Index 1 is the feed pane, since the source pane was built first. It takes the extra width
    // when the window grows.
    m_panes->setStretchFactor(1, 1);

    watchSelectionAndCounts();
    m_unreadWatch->start();
    m_totalWatch->start();
    watchSources();
    watchFeed();
    applyColours();
    rebuild();
    // Reads in the background; until it answers, the box shows the schedule m_schedule began with.
    readStoredSchedule();
}

// The message that stands in for the panes: empty, failed (with a retry) or loading.
void FollowingWorkspace::buildAreaMessage()
{
    const FollowingMessagePage message =
        followingMessagePage(m_area, QStringLiteral("following-area-message"),
                             l10n(QStringLiteral("followingWorkspace.tryAgain")), QStringLiteral("following-load-retry"),
                             QStringLiteral("refresh"), QStringLiteral("following-area-progress"));
    m_areaMessage = message.text;
    m_areaRing = message.ring;
    m_retryLoad = message.action;
    m_area->addWidget(message.page);
    // One button serves both failures. rebuild shows a source failure ahead of a feed failure, so
    // the source watch is the one to restart whenever its error is set.
    connect(m_retryLoad, &QPushButton::clicked, this, [this] {
        if (m_sourceError)
            watchSources();
        else
            watchFeed();
    });
}

// The followed sources: the header with all and the sort, the filter, and the list (or the words
// that none matches).
void FollowingWorkspace::buildSourcePane()
{
    m_sourcePane = new QWidget(m_panes);
    m_sourcePane->setObjectName(QStringLiteral("following-source-pane"));
    auto* sources = new QVBoxLayout(m_sourcePane);
    sources->setContentsMargins(0, 0, 0, 0);
    sources->setSpacing(0);
    sources->addWidget(buildSourceHeader());
    sources->addWidget(buildSourceFilter());
    // Page 0 is the list and page 1 the words that nothing matches; rebuildSources switches by
    // these numbers.
    m_sourceStack = new QStackedWidget(m_sourcePane);
    m_sourceList = new FollowingRowList<FollowingSourceRow>(m_sourceStack);
    m_sourceList->setObjectName(QStringLiteral("following-source-list"));
    m_sourceStack->addWidget(m_sourceList);
    m_noMatch = new QLabel(l10n(QStringLiteral("following.noSourcesMatch")), m_sourceStack);
    m_noMatch->setObjectName(QStringLiteral("following-no-source-match"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_sourceStack->addWidget(m_noMatch);
    sources->addWidget(m_sourceStack, 1);
}

QWidget* FollowingWorkspace::buildSourceHeader()
{
    auto* sourceHeader = new QWidget(m_sourcePane);
    sourceHeader->setFixedHeight(58);
    auto* sourceHeaderRow = new QHBoxLayout(sourceHeader);
    sourceHeaderRow->setContentsMargins(16, 0, 8, 0);
    auto* sourcesTitle = new QLabel(l10n(QStringLiteral("followingWorkspace.sources")), sourceHeader);
    sourcesTitle->setObjectName(QStringLiteral("following-pane-title"));
    sourceHeaderRow->addWidget(sourcesTitle, 1);
    m_allButton = new QPushButton(l10n(QStringLiteral("following.all")), sourceHeader);
    m_allButton->setObjectName(QStringLiteral("following-all-sources"));
    m_allButton->setFlat(true);
    sourceHeaderRow->addWidget(m_allButton);
    // No id means all sources.
    connect(m_allButton, &QPushButton::clicked, this, [this] { selectSource(std::nullopt); });
    m_sortButton = new QToolButton(sourceHeader);
    m_sortButton->setObjectName(QStringLiteral("following-sort-sources"));
    m_sortButton->setIcon(followingIcon(m_sortButton, QStringLiteral("swap_vert"), 20));
    m_sortButton->setToolTip(l10n(QStringLiteral("followingWorkspace.sortSources")));
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    auto* sortMenu = new QMenu(m_sortButton);
    const QList<std::pair<ChannelSort, QString>> sorts{{ChannelSort::recentActivity, QStringLiteral("home.recentActivity")},
                                                       {ChannelSort::name, QStringLiteral("followingWorkspace.sourceName")},
                                                       {ChannelSort::newestFollowed, QStringLiteral("followingWorkspace.recentlyFollowed")}};
    // The menu and its check marks follow this list; each action carries its sort as an int, which
    // aboutToShow compares with m_sort.
    for (const auto& [sort, key] : sorts) {
        QAction* action = sortMenu->addAction(l10n(key));
        action->setCheckable(true);
        action->setData(int(sort));
        connect(action, &QAction::triggered, this, [this, sort = sort] { setSort(sort); });
    }
    // Triggering a checkable action flips only its own mark, and setSort doesn't touch the menu.
    // The marks are therefore set from m_sort each time the menu opens, which leaves exactly the
    // current sort checked. setChecked doesn't emit triggered, so no sort is set by this.
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        for (QAction* action : sortMenu->actions())
            action->setChecked(action->data().toInt() == int(m_sort));
    });
    m_sortButton->setMenu(sortMenu);
    sourceHeaderRow->addWidget(m_sortButton);
    return sourceHeader;
}

// The filter field with its search mark and its own clear mark.
QWidget* FollowingWorkspace::buildSourceFilter()
{
    m_filterField = new QLineEdit(m_sourcePane);
    m_filterField->setObjectName(QStringLiteral("following-source-filter"));
    m_filterField->setPlaceholderText(l10n(QStringLiteral("followingWorkspace.filterSources")));
    {
        const QColor ink = palette().color(QPalette::PlaceholderText);
        m_filterField->addAction(AppIcon::icon(QStringLiteral("search"), ink, 18), QLineEdit::LeadingPosition);
        // The field's own clear mark, with its words for the pointer and the screen reader.
        QAction* clear = m_filterField->addAction(AppIcon::icon(QStringLiteral("close"), ink, 16), QLineEdit::TrailingPosition);
        clear->setObjectName(QStringLiteral("following-source-filter-clear"));
        clear->setToolTip(l10n(QStringLiteral("followingWorkspace.clearFilter")));
        clear->setText(clear->toolTip());
        // The field starts empty, and textChanged comes only with the first change, so the mark
        // has to be hidden by hand here.
        clear->setVisible(false);
        QLineEdit* field = m_filterField;
        connect(clear, &QAction::triggered, field, [field] { field->clear(); });
        connect(field, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    }
    auto* filterBox = new QWidget(m_sourcePane);
    auto* filterRow = new QHBoxLayout(filterBox);
    filterRow->setContentsMargins(12, 0, 12, 8);
    filterRow->addWidget(m_filterField);
    // Typing, the clear mark and a setText from code all arrive here, so m_filter follows the
    // field whichever way it changes.
    connect(m_filterField, &QLineEdit::textChanged, this, &FollowingWorkspace::setSourceFilter);
    return filterBox;
}

// The uploads: the header, the loading line, and the list (or the words that none is there, with
// the search for older ones).
void FollowingWorkspace::buildFeedPane()
{
    auto* feedPane = new QWidget(m_panes);
    feedPane->setObjectName(QStringLiteral("following-feed-pane"));
    auto* feed = new QVBoxLayout(feedPane);
    feed->setContentsMargins(0, 0, 0, 0);
    feed->setSpacing(0);
    feed->addWidget(buildFeedHeader(feedPane));
    m_feedProgress = new QProgressBar(feedPane);
    m_feedProgress->setObjectName(QStringLiteral("following-feed-progress"));
    // A range of 0 to 0 makes Qt draw a busy bar without a value, as the length of the wait isn't
    // known.
    m_feedProgress->setRange(0, 0);
    m_feedProgress->setFixedHeight(2);
    m_feedProgress->setTextVisible(false);
    feed->addWidget(m_feedProgress);
    // Page 0 is the list, page 1 the empty page with its ring and its search for older uploads;
    // rebuildFeed switches by these numbers.
    m_feedStack = new QStackedWidget(feedPane);
    m_feedList = new FollowingRowList<FollowingFeedRow>(m_feedStack);
    m_feedList->setObjectName(QStringLiteral("following-feed-list"));
    m_feedStack->addWidget(m_feedList);
    const FollowingMessagePage empty = followingMessagePage(
        m_feedStack, QStringLiteral("following-feed-empty"), l10n(QStringLiteral("followingWorkspace.searchOlderUploads")),
        QStringLiteral("following-search-older"), QStringLiteral("expand_more"), QStringLiteral("following-feed-initial-progress"));
    m_feedEmpty = empty.text;
    m_feedRing = empty.ring;
    m_searchOlder = empty.action;
    connect(m_searchOlder, &QPushButton::clicked, this, &FollowingWorkspace::loadOlder);
    m_feedStack->addWidget(empty.page);
    feed->addWidget(m_feedStack, 1);
}

// The feed's title, all and new, the tick of all, the more menu, and what is ticked with its download.
QWidget* FollowingWorkspace::buildFeedHeader(QWidget* feedPane)
{
    auto* feedHeader = new QWidget(feedPane);
    feedHeader->setFixedHeight(58);
    auto* feedHeaderRow = new QHBoxLayout(feedHeader);
    feedHeaderRow->setContentsMargins(16, 0, 8, 0);
    m_feedTitle = new QLabel(feedHeader);
    m_feedTitle->setObjectName(QStringLiteral("following-feed-title"));
    // A channel's name as its site gave it.
    m_feedTitle->setTextFormat(Qt::PlainText);
    feedHeaderRow->addWidget(m_feedTitle, 1);
    m_allSegment = new QPushButton(l10n(QStringLiteral("following.all")), feedHeader);
    m_allSegment->setObjectName(QStringLiteral("following-feed-all"));
    m_allSegment->setCheckable(true);
    m_newSegment = new QPushButton(l10n(QStringLiteral("following.new")), feedHeader);
    m_newSegment->setObjectName(QStringLiteral("following-feed-new"));
    m_newSegment->setCheckable(true);
    feedHeaderRow->addWidget(m_allSegment);
    feedHeaderRow->addWidget(m_newSegment);
    // A click on a segment that is already on would switch it off. setNewOnly rebuilds, and
    // rebuildFeed sets both segments from m_newOnly, so exactly one stays on.
    connect(m_allSegment, &QPushButton::clicked, this, [this] { setNewOnly(false); });
    connect(m_newSegment, &QPushButton::clicked, this, [this] { setNewOnly(true); });
    m_tickAll = new QCheckBox(feedHeader);
    m_tickAll->setObjectName(QStringLiteral("following-tick-all"));
    m_tickAll->setTristate(true);
    feedHeaderRow->addWidget(m_tickAll);
    // Uses clicked, which only the user causes; the setCheckState in rebuildFeed would otherwise
    // tick items by itself. A click on an empty box goes to mixed and asks for all, after which
    // the rebuild shows it checked; from mixed it goes to checked and also asks for all; from
    // checked it goes to unchecked and clears.
    connect(m_tickAll, &QCheckBox::clicked, this, [this] {
        // Checked or mixed asks for every visible item; unchecked for none.
        tickAllVisible(m_tickAll->checkState() != Qt::Unchecked);
    });
    m_feedActions = new QToolButton(feedHeader);
    m_feedActions->setObjectName(QStringLiteral("following-feed-actions"));
    m_feedActions->setIcon(followingIcon(m_feedActions, QStringLiteral("more_vert"), 20));
    m_feedActions->setToolTip(l10n(QStringLiteral("followingWorkspace.feedActions")));
    connect(m_feedActions, &QToolButton::clicked, this, [this] { showFeedActions(m_feedActions); });
    feedHeaderRow->addWidget(m_feedActions);
    m_selectedCount = new QLabel(feedHeader);
    m_selectedCount->setObjectName(QStringLiteral("following-selected-count"));
    feedHeaderRow->addWidget(m_selectedCount);
    m_downloadTicked = new QPushButton(l10n(QStringLiteral("common.download")), feedHeader);
    m_downloadTicked->setObjectName(QStringLiteral("following-download-ticked"));
    m_downloadTicked->setIconSize(QSize(18, 18));
    m_downloadTicked->setIcon(followingIcon(m_downloadTicked, QStringLiteral("download"), 18));
    auto* tickedRing = new TurningRing(2, 2, m_downloadTicked);
    tickedRing->setObjectName(QStringLiteral("following-download-ticked-progress"));
    tickedRing->setFixedSize(14, 14);
    // The ring lies on top of the button; without this it would take the mouse events meant for
    // the button.
    tickedRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    tickedRing->hide();
    m_downloadTickedRing = tickedRing;
    // Takes the items in the order shown. A ticked item that the search or the unread filter hides
    // is left out, so what is downloaded matches the count beside the button.
    connect(m_downloadTicked, &QPushButton::clicked, this, [this] {
        const QSet<qint64> ticked = tickedVisibleIds();
        QList<SubscriptionDiscoveredItem> items;
        for (const SubscriptionDiscoveredItem& item : visibleItems())
            if (ticked.contains(item.id))
                items << item;
        startReported(admitItems(items));
    });
    feedHeaderRow->addWidget(m_downloadTicked);
    return feedHeader;
}

// The selection and the feed's length restart the feed's watch; the unread counts rebuild.
void FollowingWorkspace::watchSelectionAndCounts()
{
    connect(&m_container.read(selectedSubscriptionIdProvider), &ValueHolderBase::changed, this, [this] { watchFeed(); });
    connect(&m_container.read(subscriptionFeedLimitProvider), &ValueHolderBase::changed, this, [this] { watchFeed(); });

    // The map goes from a source's row id to its unread count. A source without an entry is read
    // as 0 wherever the map is used.
    m_unreadWatch = m_local->watchUnreadCounts();
    connect(m_unreadWatch.get(), &SubscriptionWatch::changed, this, [this](const QVariant& value) {
        m_unread = value.value<QMap<qint64, qint64>>();
        rebuild();
    });
    // The total over all sources, which the "new" segment shows while no source is selected.
    m_totalWatch = m_local->watchNewVideosCount();
    connect(m_totalWatch.get(), &SubscriptionWatch::changed, this, [this](const QVariant& value) {
        m_totalUnread = value.value<qint64>();
        rebuild();
    });
}

FollowingWorkspace::~FollowingWorkspace() = default;

// Runs work that nobody awaits, such as a download begun by a click, and sends its failure to the
// error reporter.
void FollowingWorkspace::startReported(QCoro::Task<> work)
{
    QPointer<FollowingWorkspace> self(this);
    ProviderContainer* container = &m_container;
    // The reporter is looked up only when it is needed. The container is reached only while the
    // workspace still lives; after that the lambda gives no reporter.
    QCoro::Task<> reported = reportUnhandledErrors(std::move(work), [self, container]() -> std::shared_ptr<ErrorReporter> {
        return self ? std::shared_ptr<ErrorReporter>(container->readShared(errorReporterServiceProvider)) : nullptr;
    });
    // A QCoro task starts at once and runs on without its handle, so letting it go here doesn't
    // cancel the work.
    Q_UNUSED(reported);
}

// Needs the constructor's column layout to be in place, as the bar is added to it in the last
// line. The search, check and schedule controls only pass requests on; what they show is set in
// rebuild.
void FollowingWorkspace::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("following-toolbar"));
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    m_findButton = new QPushButton(l10n(QStringLiteral("followingWorkspace.followSource")), bar);
    m_findButton->setObjectName(QStringLiteral("explore_find_channels_action"));
    connect(m_findButton, &QPushButton::clicked, this, [this] {
        // The host may leave this callback out, in which case the button does nothing.
        if (m_host.onFindSource)
            m_host.onFindSource(QString());
    });
    row->addWidget(m_findButton);
    row->addStretch();
    m_checkButton = new QToolButton(bar);
    m_checkButton->setObjectName(QStringLiteral("following-check-now"));
    m_checkButton->setIcon(followingIcon(m_checkButton, QStringLiteral("refresh"), 20));
    m_checkRing = followingButtonRing(m_checkButton, 18, QStringLiteral("following-check-now-progress"));
    m_checkButton->setToolTip(l10n(QStringLiteral("followingWorkspace.checkNow")));
    m_checkButton->setAccessibleName(m_checkButton->toolTip());
    connect(m_checkButton, &QToolButton::clicked, this, [this] { checkNow(); });
    row->addWidget(m_checkButton);
    row->addSpacing(12);
    row->addWidget(new QLabel(l10n(QStringLiteral("following.checkEvery")), bar));
    m_scheduleBox = new QComboBox(bar);
    m_scheduleBox->setObjectName(QStringLiteral("following-schedule"));
    // Added in the order of schedules(), so that a box index and a list index mean the same
    // schedule.
    for (SubscriptionScanSchedule schedule : FollowingRules::schedules())
        m_scheduleBox->addItem(FollowingRules::scheduleLabel(schedule), int(schedule));
    // activated comes only from the user's choice. When rebuild moves the box to m_schedule with
    // setCurrentIndex, it isn't emitted, so showing a schedule never sets it again.
    connect(m_scheduleBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < FollowingRules::schedules().size())
            setSchedule(FollowingRules::schedules().at(index));
    });
    row->addWidget(m_scheduleBox);
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
}

// The workspace may be destroyed while the read is pending. The shared pointer keeps the data
// source alive until the read ends, and self is tested after co_await, before any member is used.
QCoro::Task<> FollowingWorkspace::readStoredSchedule()
{
    QPointer<FollowingWorkspace> self(this);
    std::shared_ptr<ChannelSubscriptionLocalDataSource> local = m_local;
    try {
        QCoro::Task<SubscriptionScanSchedule> reading = local->getScanSchedule();
        const SubscriptionScanSchedule stored = co_await reading;
        if (!self)
            co_return;
        m_schedule = stored;
        rebuild();
    } catch (...) {
        // The toolbar keeps showing the default.
    }
}

// Replaces the source watch, for the first load as well as for a retry. The handlers are connected
// before start, so that a value or failure that comes at once is still received.
void FollowingWorkspace::watchSources()
{
    m_sourceError = false;
    m_sourceWatch = m_local->watchSubscriptions();
    connect(m_sourceWatch.get(), &SubscriptionWatch::changed, this, [this](const QVariant& value) {
        // A value after a failure clears the error, so the panes come back without a retry. A
        // failure in turn leaves m_lastSources as it was; rebuild hides it behind the error
        // message.
        m_sourceError = false;
        m_lastSources = value.value<QList<SubscribedChannel>>();
        rebuild();
    });
    connect(m_sourceWatch.get(), &SubscriptionWatch::failed, this, [this](const QString&) {
        m_sourceError = true;
        rebuild();
    });
    m_sourceWatch->start();
}

// Asks for the feed of the current selection up to the current limit. It runs when either of the
// two changes, on a retry and at construction.
void FollowingWorkspace::watchFeed()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const int limit = m_container.read(subscriptionFeedLimitProvider).value();
    m_feedLoading = true;
    m_feedError = false;
    m_feedWatch = m_local->watchFeed(limit, selected);
    // The handler keeps the selection and limit that this watch was asked with. Reading them from
    // the container when the value arrives could file it under another source.
    connect(m_feedWatch.get(), &SubscriptionWatch::changed, this, [this, selected, limit](const QVariant& value) {
        m_feedLoading = false;
        m_feedError = false;
        // With source 7 selected, entries -1 and 7 stay and one for source 5 goes. The cache thus
        // holds at most two lists once a selected source has answered, however many sources are
        // visited.
        if (selected) {
            // Only the all-sources list and the selected source's stay remembered.
            for (auto it = m_feedCache.begin(); it != m_feedCache.end();)
                it = (it.key() != kAllSources && it.key() != *selected) ? m_feedCache.erase(it) : std::next(it);
            for (auto it = m_feedHasMore.begin(); it != m_feedHasMore.end();)
                it = (it.key() != kAllSources && it.key() != *selected) ? m_feedHasMore.erase(it) : std::next(it);
        }
        const QList<SubscriptionDiscoveredItem> items = value.value<QList<SubscriptionDiscoveredItem>>();
        const qint64 key = selected.value_or(kAllSources);
        m_feedCache.insert(key, items);
        // A full page suggests that older items exist: with a limit of 50, 50 items mean perhaps
        // more and 49 mean the end. If exactly 50 exist, the older row shows once and goes after
        // the next load. At kFeedMax the limit can't grow, so nothing more is offered.
        m_feedHasMore.insert(key, items.size() >= limit && limit < kFeedMax);
        rebuild();
    });
    connect(m_feedWatch.get(), &SubscriptionWatch::failed, this, [this](const QString&) {
        m_feedLoading = false;
        m_feedError = true;
        rebuild();
    });
    m_feedWatch->start();
    // Rebuilds before the answer is there, so that a list remembered for this source shows at once
    // with the loading line above it, or the ring if there is none.
    rebuild();
}

// Takes the search text from the host. The ticks are kept: those on items the search hides drop
// out of the count and return when the search is cleared.
void FollowingWorkspace::setQuery(const QString& query)
{
    m_host.query = query;
    // A typed filter looks through every source: the selected one is let go and the feed starts
    // again at its first page. Blanks filter nothing, so they leave the selection alone.
    ValueHolder<std::optional<qint64>>& selected = m_container.read(selectedSubscriptionIdProvider);
    if (!query.trimmed().isEmpty() && selected.value()) {
        selected.set(std::nullopt);
        m_container.read(subscriptionFeedLimitProvider).set(kFeedStep);
    }
    // Needed even when the selection changed, because a query typed with all sources shown starts
    // no new watch; it only filters the loaded items.
    rebuild();
}

void FollowingWorkspace::setSort(ChannelSort sort)
{
    m_sort = sort;
    rebuild();
}

void FollowingWorkspace::setNewOnly(bool newOnly)
{
    m_newOnly = newOnly;
    rebuild();
}

// Serves both the field's signal and callers in code. The text is written back only if it differs,
// which ends the loop of setText, textChanged and this method after one turn.
void FollowingWorkspace::setSourceFilter(const QString& text)
{
    m_filter = text;
    if (m_filterField->text() != text)
        m_filterField->setText(text);
    rebuild();
}

// Starts the feed afresh for one source, or for all with no id: the search, the unread filter and
// the ticks are dropped, so no tick from another source stays behind unseen.
void FollowingWorkspace::selectSource(std::optional<qint64> rowId)
{
    // The host clears its own search field; the copy in m_host is cleared apart from that, as the
    // callback may be absent.
    if (m_host.onClearQuery)
        m_host.onClearQuery();
    m_host.query.clear();
    m_newOnly = false;
    m_selectedItemIds.clear();
    // The limit goes back before the selection changes, so the new source is first asked for one
    // page and not for the length to which the last one had grown.
    m_container.read(subscriptionFeedLimitProvider).set(kFeedStep);
    m_container.read(selectedSubscriptionIdProvider).set(rowId);
    // Shows the dropped search, filter and ticks even if neither value above was different, as
    // with a click on the source already selected.
    rebuild();
}

void FollowingWorkspace::setItemTicked(qint64 itemId, bool ticked)
{
    if (ticked)
        m_selectedItemIds.insert(itemId);
    else
        m_selectedItemIds.remove(itemId);
    rebuild();
}

// Touches only items on view. Ticks on items hidden by the search or the unread filter stay as
// they are, in both directions.
void FollowingWorkspace::tickAllVisible(bool ticked)
{
    for (const SubscriptionDiscoveredItem& item : visibleItems()) {
        if (ticked)
            m_selectedItemIds.insert(item.id);
        else
            m_selectedItemIds.remove(item.id);
    }
    rebuild();
}

// Grows the limit by one step and stops at kFeedMax. There is no rebuild here: the change of the
// limit calls watchFeed, which asks for the longer list and rebuilds.
void FollowingWorkspace::loadOlder()
{
    ValueHolder<int>& limit = m_container.read(subscriptionFeedLimitProvider);
    limit.set(std::clamp(limit.value() + kFeedStep, kFeedStep, kFeedMax));
}

// The sources whose name or handle contains the filter, without regard to case, in the chosen
// order. A blank filter passes all of them; before the first source list arrives the result is
// empty.
QList<SubscribedChannel> FollowingWorkspace::visibleSources() const
{
    const QString filter = m_filter.trimmed().toLower();
    QList<SubscribedChannel> passing;
    for (const SubscribedChannel& source : m_lastSources.value_or(QList<SubscribedChannel>{}))
        if (filter.isEmpty() || source.channelName.toLower().contains(filter)
            || (source.channelHandle && source.channelHandle->toLower().contains(filter)))
            passing << source;
    return FollowingRules::sortedSources(passing, m_sort, m_unread);
}

// The one definition of what the feed shows; the ticks, the tick-all box, the download and the
// feed menu all go by it. It filters only the remembered list of the current selection, so an
// empty result can mean that matches lie further back. A selection with nothing remembered gives
// an empty list.
QList<SubscriptionDiscoveredItem> FollowingWorkspace::visibleItems() const
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const QString search = m_host.query.trimmed().toLower();
    QList<SubscriptionDiscoveredItem> visible;
    for (const SubscriptionDiscoveredItem& item : m_feedCache.value(selected.value_or(kAllSources)))
        if ((!selected || item.subscriptionId == *selected)
            && (!m_newOnly || item.readState == SubscriptionReadState::unread)
            && (search.isEmpty() || item.title.toLower().contains(search) || item.channelName.toLower().contains(search)))
            visible << item;
    return visible;
}

// With items 1, 2 and 3 ticked and 3 hidden by a search, this gives 1 and 2, while
// m_selectedItemIds still holds all three.
QSet<qint64> FollowingWorkspace::tickedVisibleIds() const
{
    QSet<qint64> ids;
    for (const SubscriptionDiscoveredItem& item : visibleItems())
        if (m_selectedItemIds.contains(item.id))
            ids.insert(item.id);
    return ids;
}

// False until the current selection's first answer has come.
bool FollowingWorkspace::hasMore() const
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    return m_feedHasMore.value(selected.value_or(kAllSources), false);
}

// Writes the state into the widgets and can be called at any time after construction. It chooses
// between the message page and the panes, fills the panes only when they show, and emits rebuilt
// in every case.
void FollowingWorkspace::rebuild()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    m_checkButton->setEnabled(!m_checking);
    m_checkButton->setIcon(m_checking ? QIcon() : followingIcon(m_checkButton, QStringLiteral("refresh"), 20));
    m_checkRing->setVisible(m_checking);
    // A schedule outside the list gives -1, which leaves the box without a choice.
    const int scheduleIndex = FollowingRules::schedules().indexOf(m_schedule);
    if (m_scheduleBox->currentIndex() != scheduleIndex)
        m_scheduleBox->setCurrentIndex(scheduleIndex);

    // Judged only once a source list has arrived; before that, a selection can't be told to be
    // gone.
    if (selected && m_lastSources
        && std::none_of(m_lastSources->begin(), m_lastSources->end(),
                        [&](const SubscribedChannel& s) { return s.id == *selected; })) {
        // A selected source that went away falls back to all sources once this frame is drawn.
        QPointer<FollowingWorkspace> self(this);
        const qint64 gone = *selected;
        // Setting the values here would run watchFeed, and with it another rebuild, inside this
        // one. By the time the timer fires the user may have chosen another source, so the
        // selection is compared again. That also makes a second queued call harmless: it finds the
        // selection already changed.
        QTimer::singleShot(0, this, [self, gone] {
            if (!self || self->m_container.read(selectedSubscriptionIdProvider).value() != gone)
                return;
            self->m_container.read(subscriptionFeedLimitProvider).set(kFeedStep);
            self->m_container.read(selectedSubscriptionIdProvider).set(std::nullopt);
        });
    }

    // No source list yet: the ring alone.
    m_areaRing->setVisible(!m_sourceError && !m_lastSources);
    m_areaMessage->setVisible(m_sourceError || m_lastSources);
    // The first case that holds wins: source failure, sources not yet loaded, feed failure, no
    // sources followed, and then the panes. A feed failure therefore shows only when the sources
    // are known, which the retry button relies on.
    if (m_sourceError) {
        m_areaMessage->setText(QString());
        m_retryLoad->show();
        m_area->setCurrentIndex(0);
    } else if (!m_lastSources) {
        m_areaMessage->setText(QString());
        m_retryLoad->hide();
        m_area->setCurrentIndex(0);
    } else if (m_feedError) {
        m_areaMessage->setText(QString());
        m_retryLoad->show();
        m_area->setCurrentIndex(0);
    } else if (m_lastSources->isEmpty()) {
        m_areaMessage->setText(l10n(QStringLiteral("following.noSources")));
        m_retryLoad->hide();
        m_area->setCurrentIndex(0);
    } else {
        m_area->setCurrentIndex(1);
        rebuildSources();
        rebuildFeed();
    }
    Q_EMIT rebuilt();
}

void FollowingWorkspace::rebuildSources()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const AppColorScheme& scheme = followingScheme(this);
    m_allButton->setStyleSheet(selected ? QStringLiteral("color: %1;").arg(followingColour(scheme.onSurfaceVariant))
                                        : QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 4px 10px;")
                                              .arg(followingColour(scheme.primary), followingColour(scheme.primaryContainer)));
    const QList<SubscribedChannel> sources = visibleSources();
    // The clock from the services comes first, the system's is the fallback. One reading serves
    // all rows, so their "checked" texts agree with each other.
    const QDateTime now = m_services->clock ? m_services->clock->now() : QDateTime::currentDateTime();
    QList<KeyedRows<FollowingSourceRow>::Row> rows;
    rows.reserve(sources.size());
    for (const SubscribedChannel& source : sources) {
        const qint64 unread = m_unread.value(source.id, 0);
        // The row id is the key by which a row is found again; the rest is the content compared to
        // decide whether to keep it. The status text is part of that, so a row is remade when its
        // "checked" time reads differently. With no selection, selected equals no id.
        rows.append({QString::number(source.id), {source, unread, selected == source.id, FollowingRules::statusText(source, unread, now)}});
    }
    // The function runs only for rows that are new or changed. It takes the colours when it runs,
    // so a kept row stays in the colours it was made with; changeEvent clears the list for that
    // reason.
    m_sourceList->rows().apply(rows, [this](const FollowingSourceRow& content) {
        QWidget* row = makeFollowingSourceRow(content, followingScheme(this), sourceRowActions());
        row->setFixedHeight(kSourceRowHeight);
        return row;
    });
    // rebuild comes here only with at least one source followed, so an empty list means that the
    // filter matched none.
    m_sourceStack->setCurrentIndex(sources.isEmpty() ? 1 : 0);
}

// The menu is filled from the state at the moment it opens: whether a reconnect or a retry is
// under way is read once here. These sets go by channelId, while selection, unread counts and row
// keys go by the numeric id.
void FollowingWorkspace::showSourceMenu(const SubscribedChannel& source, QWidget* anchor)
{
    FollowingSourceMenuActions actions;
    actions.openSource = m_host.onOpenSource;
    actions.reconnect = [this](const SubscribedChannel& chosen) { reconnectSource(chosen); };
    actions.reconnecting = m_reconnectingIds.contains(source.channelId);
    actions.retry = [this](const SubscribedChannel& chosen) { retrySource(chosen); };
    actions.retrying = m_retryingIds.contains(source.channelId);
    // Captures the notifier itself and not the workspace, so this action depends only on the
    // notifier.
    actions.setPaused = [notifier = m_notifier](const SubscribedChannel& chosen, bool paused) { notifier->setPaused(chosen.channelId, paused); };
    actions.watchSettings = [this](const SubscribedChannel& chosen) { showWatchSettings(chosen); };
    actions.unfollow = [this](const SubscribedChannel& chosen) { confirmUnfollow(chosen); };
    popUpFollowingSourceMenu(this, source, actions, anchor);
}

FollowingSourceRowActions FollowingWorkspace::sourceRowActions()
{
    FollowingSourceRowActions actions;
    actions.openMenu = [this](const SubscribedChannel& source, QWidget* anchor) { showSourceMenu(source, anchor); };
    actions.select = [this](qint64 id) { selectSource(id); };
    return actions;
}

void FollowingWorkspace::rebuildFeed()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const AppColorScheme& scheme = followingScheme(this);
    // Stays empty without a selection, or when the selected source is no longer in the list; the
    // title then falls back to the general one until the selection is reset.
    std::optional<SubscribedChannel> source;
    if (selected && m_lastSources)
        for (const SubscribedChannel& s : *m_lastSources)
            if (s.id == *selected)
                source = s;
    m_feedTitle->setText(source ? source->channelName : l10n(QStringLiteral("following.newUploads")));
    // The selected source's own count, or the total for all sources. It comes from the watches and
    // not from the loaded items, so it can be higher than the number of unread rows shown.
    const qint64 newCount = selected ? m_unread.value(*selected, 0) : m_totalUnread;
    m_allSegment->setChecked(!m_newOnly);
    m_newSegment->setChecked(m_newOnly);
    m_newSegment->setText(newCount == 0 ? l10n(QStringLiteral("following.new")) : l10n(QStringLiteral("following.newCount"), {{QStringLiteral("count"), QString::number(newCount)}}));

    const QList<SubscriptionDiscoveredItem> visible = visibleItems();
    const QSet<qint64> ticked = tickedVisibleIds();
    m_tickAll->setEnabled(!visible.isEmpty() && !m_admitting);
    // Ticked is a subset of visible, so equal sizes mean all: with 5 items, 0 ticked is unchecked,
    // 2 mixed, 5 checked. The empty case is tested first; otherwise a feed without items, 0 of 0,
    // would show as checked.
    m_tickAll->setCheckState(ticked.isEmpty() ? Qt::Unchecked
                             : ticked.size() == visible.size() ? Qt::Checked
                                                               : Qt::PartiallyChecked);
    // The feed menu and the controls for ticked items take turns in the header: the menu is there
    // only while nothing visible is ticked.
    m_feedActions->setVisible(ticked.isEmpty());
    m_selectedCount->setVisible(!ticked.isEmpty());
    m_downloadTicked->setVisible(!ticked.isEmpty());
    m_selectedCount->setText(l10n(QStringLiteral("following.selectedCount"), {{QStringLiteral("count"), QString::number(ticked.size())}}));
    m_downloadTicked->setEnabled(!m_admitting);
    showTickedAdmitting(m_admitting);
    // The line is for loading above rows already shown; with no rows, the ring on the empty page
    // does that work.
    m_feedProgress->setVisible(m_feedLoading && !visible.isEmpty());

    const bool more = hasMore();
    if (visible.isEmpty()) {
        // No rows are passed, so the empty function for making them is never needed.
        m_feedList->rows().apply({}, {});
        m_feedStack->setCurrentIndex(1);
        m_feedEmpty->setText(!m_host.query.trimmed().isEmpty() ? l10n(QStringLiteral("youtubeSearch.noVideos"))
                                                               : l10n(QStringLiteral("followingWorkspace.noUploads")));
        m_feedEmpty->setVisible(!m_feedLoading);
        m_feedRing->setVisible(m_feedLoading);
        // Offered even when a search or the unread filter hid everything, because the next page
        // may hold items that pass.
        m_searchOlder->setVisible(!m_feedLoading && more);
        return;
    }
    m_feedStack->setCurrentIndex(0);
    QList<KeyedRows<FollowingFeedRow>::Row> rows;
    rows.reserve(visible.size() + 1);
    for (const SubscriptionDiscoveredItem& item : visible)
        rows.append({QString::number(item.id), {item, false}});
    // The item keys are numbers, so "older" can't collide with one. m_feedLoading is part of the
    // content, so this row is remade when loading starts or ends.
    if (more)
        rows.append({QStringLiteral("older"), {std::nullopt, m_feedLoading}});
    m_feedList->rows().apply(rows, [this](const FollowingFeedRow& content) -> QWidget* {
        if (content.item) {
            // The tick is read when the row is made. Later changes don't remake the row, which is
            // why the loop below sets the boxes of kept rows.
            QWidget* row = makeFollowingFeedRow(*content.item, m_selectedItemIds.contains(content.item->id), followingScheme(this),
                                                feedRowActions());
            row->setMinimumHeight(kFeedRowHeight);
            return row;
        }
        return makeFollowingOlderRow(content.loading, [this] { loadOlder(); });
    });
    // A kept row shows the tick of now, without telling the workspace what it already knows.
    for (const SubscriptionDiscoveredItem& item : visible)
        if (QWidget* row = m_feedList->rows().widget(QString::number(item.id)))
            if (auto* tick = row->findChild<QCheckBox*>(QStringLiteral("following-item-tick"));
                tick && tick->isChecked() != m_selectedItemIds.contains(item.id)) {
                const QSignalBlocker quiet(tick);
                tick->setChecked(m_selectedItemIds.contains(item.id));
            }
    Q_UNUSED(scheme);
}

// What a feed row may ask of the workspace. The timer is tied to this workspace, so a tick still
// waiting when the workspace is destroyed is dropped.
FollowingFeedRowActions FollowingWorkspace::feedRowActions()
{
    FollowingFeedRowActions actions;
    actions.setTicked = [this](qint64 id, bool on) {
        // Rebuilding inside the box's own signal would delete it there.
        QTimer::singleShot(0, this, [this, id, on] { setItemTicked(id, on); });
    };
    // A single upload goes through admitItems as a list of one, the same path as the download of
    // ticked items, and its failure is reported in the same way.
    actions.admit = [this](const SubscriptionDiscoveredItem& item) { startReported(admitItems({item})); };
    return actions;
}

// The menu gets the items on view, after search and unread filter, and not the whole loaded list.
void FollowingWorkspace::showFeedActions(QWidget* anchor)
{
    FollowingFeedMenuActions actions;
    actions.downloadUnread = [this] { startReported(confirmDownloadUnread()); };
    actions.downloadRecent = [this] { startReported(showDownloadRecent()); };
    actions.markSeen = [notifier = m_notifier](const QList<qint64>& ids) { notifier->markItemsSeen(ids); };
    popUpFollowingFeedMenu(this, visibleItems(), actions, anchor);
}

// These style sheets hold fixed colours that don't follow the palette, so this runs at
// construction and again on each palette change.
void FollowingWorkspace::applyColours()
{
    const AppColorScheme& scheme = followingScheme(this);
    m_findButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 14px; }")
                                    .arg(followingColour(scheme.primary), followingColour(scheme.onPrimary)));
    m_findButton->setIcon(AppIcon::icon(QStringLiteral("add"), QColor::fromRgb(scheme.onPrimary), 18));
    for (QLabel* title : findChildren<QLabel*>(QStringLiteral("following-pane-title")))
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_feedTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_panes->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }").arg(followingColour(scheme.outlineVariant)));
}

void FollowingWorkspace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The test of m_panes passes over a palette change that arrives before the panes are built.
    if (event->type() == QEvent::PaletteChange && m_panes) {
        applyColours();
        // The rows were painted in the old palette.
        m_sourceList->rows().clear();
        m_feedList->rows().clear();
        rebuild();
    }
}

void FollowingWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can come before the source pane exists. The fixed width also holds the splitter's
    // handle in place: 300 up to a workspace width of 1119, 340 from 1120, and the feed takes the
    // rest.
    if (m_sourcePane)
        m_sourcePane->setFixedWidth(width() >= 1120 ? 340 : 300);
}

} // namespace tarvo
