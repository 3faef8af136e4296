// The explore screen offscreen over the real search state and repository, whose native search is
// a table: a search lists results that ask for the next page when scrolled to their end, a
// result's Download hands its page on, a channel's Follow follows it once, a blank search does
// nothing, each tab keeps its own text and Back returns to discovery.

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/services/recent_searches_service.h"
#include "core/storage/preferences_store.h"
#include "features/youtube_search/presentation/youtube_explore_screen.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"
#include "features/youtube_search/presentation/sheet_following.h"
#include "features/youtube_search/presentation/explore_autocomplete_panel.h"
#include "features/youtube_search/presentation/channel_result_widgets.h"
#include "features/youtube_search/presentation/providers/youtube_autocomplete_notifier.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"
#include "features/youtube_search/presentation/search_filters_bar.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QPromise>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo::test {
namespace {

YouTubeSearchResultDto exploreTableEntry(int n)
{
    YouTubeSearchResultDto dto;
    if (n == 1) {
        // The first entry is a channel page.
        dto.id = QStringLiteral("UCharbour");
        dto.title = QStringLiteral("Harbour Radio");
        dto.channelId = QStringLiteral("UCharbour");
        dto.url = QStringLiteral("https://www.youtube.com/channel/UCharbour");
        return dto;
    }
    dto.id = QStringLiteral("clip%1").arg(n, 7, 10, QLatin1Char('0'));
    dto.title = QStringLiteral("Clip %1").arg(n);
    dto.url = QStringLiteral("https://www.youtube.com/watch?v=") + dto.id;
    dto.durationSeconds = uint64_t(60 + n);
    return dto;
}

class YouTubeExploreScreenTest : public TempEnvTest {
protected:
    YouTubeExploreScreenTest()
    {
        auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
        auto search = [this](QString, QString, uint32_t max, std::optional<QString>,
                             std::optional<QString>) -> QCoro::Task<QList<YouTubeSearchResultDto>> {
            asked << int(max);
            if (gate) {
                QFuture<void> opened = gate->future();
                co_await opened;
            }
            if (failing.remove(int(max)))
                throw std::runtime_error("the page could not be read");
            QList<YouTubeSearchResultDto> entries;
            for (int n = 1; n <= int(max); ++n)
                entries << exploreTableEntry(n);
            co_return entries;
        };
        auto repository = std::make_shared<YouTubeSearchRepository>(QStringLiteral("yt-dlp"), std::nullopt, clock, search);
        YouTubeSearchNotifier::Dependencies deps;
        deps.repository = [repository]() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> {
            std::shared_ptr<YouTubeSearchRepository> shared = repository;
            co_return shared;
        };
        deps.clock = clock;
        explore = std::make_shared<YouTubeExploreNotifier>(std::make_shared<YouTubeSearchNotifier>(std::move(deps)));
        recent = std::make_shared<RecentSearchesNotifier>(std::make_shared<RecentSearchesService>(std::make_shared<PreferencesStore>(env.path("prefs.json"))));

        inputs.exploreEnabled = true;
        inputs.recentSearches = recent;
        inputs.results.download = [this](QString url) { downloaded << url; };
        inputs.results.follow = [this](ChannelInfo info) -> QCoro::Task<Result<void>> {
            followed << info;
            co_return Result<void>::success();
        };
        inputs.findChannel = [this](QWidget*, QString query) { channelSearches << query; };
        inputs.followingWorkspace = [this](FollowingWorkspaceHost host, QWidget* parent) -> QWidget* {
            workspaceQuery = host.query;
            workspaceHost = host;
            auto* workspace = new QLabel(QStringLiteral("workspace"), parent);
            workspace->setObjectName(QStringLiteral("following-stand-in"));
            return workspace;
        };
    }
    void open()
    {
        screen = std::make_unique<YouTubeExploreScreen>(explore, inputs);
        screen->resize(1200, 800);
        screen->show();
        QTest::qWait(20);
    }
    // Until the results view has shown what the state holds.
    void settle()
    {
        QTest::qWait(20);
        auto* results = screen->findChild<YouTubeResultsView*>();
        if (!results)
            return;
        QSignalSpy rebuilt(results, &YouTubeResultsView::rebuilt);
        while (rebuilt.wait(200)) {
        }
    }
    QList<QPushButton*> buttons(const QString& name) const
    {
        QList<QPushButton*> out;
        for (QPushButton* button : screen->findChildren<QPushButton*>(name))
            if (button->isVisibleTo(screen.get()))
                out << button;
        return out;
    }

    std::shared_ptr<YouTubeExploreNotifier> explore;
    std::shared_ptr<RecentSearchesNotifier> recent;
    YouTubeExploreInputs inputs;
    std::unique_ptr<YouTubeExploreScreen> screen;
    QList<int> asked;
    // The page sizes whose next request fails once.
    QSet<int> failing;
    // While set, a search waits until it is finished.
    std::optional<QPromise<void>> gate;
    QStringList downloaded;
    QList<ChannelInfo> followed;
    QString workspaceQuery;
    FollowingWorkspaceHost workspaceHost;
    QStringList channelSearches;
};

TEST_F(YouTubeExploreScreenTest, ResultsPageOnScrollDownloadAndFollowAChannelOnce)
{
    open();
    screen->performSearch(QStringLiteral("   "));
    EXPECT_EQ(explore->mode(), ExploreMode::discovery) << "a blank search does nothing";
    EXPECT_TRUE(recent->searches().isEmpty());

    screen->searchField()->setText(QStringLiteral("harbour"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(explore->mode(), ExploreMode::searchResults);
    EXPECT_EQ(recent->searches(), QStringList{"harbour"});
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("explore-back"))->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("explore-content-header"))->isVisibleTo(screen.get()));
    EXPECT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 19);
    auto* count = screen->findChild<QLabel*>(QStringLiteral("youtube-results-count"));
    ASSERT_TRUE(count);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->isVisible(); }, 5000)) << "the count fades in with the results";
    EXPECT_EQ(count->height(), 36);

    // Scrolled to the end, the list asks for the next page.
    auto* scroll = screen->findChild<YouTubeResultsView*>()->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(asked, (QList<int>{20, 40}));
    EXPECT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 39);

    buttons(QStringLiteral("youtube-result-download")).first()->click();
    EXPECT_EQ(downloaded, QStringList{exploreTableEntry(2).url});

    ASSERT_EQ(buttons(QStringLiteral("youtube-result-follow")).size(), 1);
    buttons(QStringLiteral("youtube-result-follow")).first()->click();
    settle();
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed.first().id, "UCharbour");
    EXPECT_EQ(followed.first().webpageUrl, "https://www.youtube.com/channel/UCharbour");
    QPushButton* follow = buttons(QStringLiteral("youtube-result-follow")).first();
    EXPECT_FALSE(follow->isEnabled());
    follow->click();
    EXPECT_EQ(followed.size(), 1) << "a followed channel is not followed twice";

    // Made again over the same results (as a switch of theme or language does), the screen shows
    // their words.
    open();
    settle();
    EXPECT_EQ(screen->searchField()->text(), "harbour");
    EXPECT_EQ(asked, (QList<int>{20, 40})) << "nothing is asked again";

    screen->backToDiscovery();
    settle();
    EXPECT_EQ(explore->mode(), ExploreMode::discovery);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_TRUE(explore->search().state().query.isEmpty());
    EXPECT_FALSE(buttons(QStringLiteral("discovery-recent")).isEmpty()) << "the search is offered again";
}

// A page that arrives leaves the rows already shown in place: a row whose download was just
// pressed still refuses a second press within its two seconds.
TEST_F(YouTubeExploreScreenTest, ANewPageKeepsTheRowsShownAndTheirDownloadGuard)
{
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    inputs.results.clock = clock;
    open();
    screen->searchField()->setText(QStringLiteral("harbour"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 19);
    QPointer<YouTubeSearchResultItem> row = screen->findChildren<YouTubeSearchResultItem*>().first();
    for (YouTubeSearchResultItem* listed : screen->findChildren<YouTubeSearchResultItem*>())
        EXPECT_EQ(listed->objectName(), QStringLiteral("yt_search_") + listed->property("resultUrl").toString()) << "keyed by its address";
    const auto preparing = [&] {
        for (QWidget* chip : row->findChildren<QWidget*>(QStringLiteral("youtube-result-preparing")))
            if (chip->isVisibleTo(row))
                return true;
        return false;
    };
    buttons(QStringLiteral("youtube-result-download")).first()->click();
    ASSERT_EQ(downloaded.size(), 1);
    ASSERT_TRUE(preparing());

    auto* scroll = screen->findChild<YouTubeResultsView*>()->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(asked, (QList<int>{20, 40})) << "the page that arrived asks for no other";
    ASSERT_TRUE(row) << "the row was made again";
    EXPECT_TRUE(preparing()) << "its download is still on its way";
    EXPECT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 38);
    clock->advance(std::chrono::milliseconds(2000));
    QTest::qWait(0);
    EXPECT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 39);
}

// A further page that fails keeps the results and ends the list with a retry row; pressing it
// loads that page again.
TEST_F(YouTubeExploreScreenTest, AFailedFurtherPageKeepsTheResultsAndOffersItAgain)
{
    failing = {40};
    open();
    screen->searchField()->setText(QStringLiteral("harbour"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 19);
    auto* scroll = screen->findChild<YouTubeResultsView*>()->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    ASSERT_EQ(asked, (QList<int>{20, 40}));
    EXPECT_EQ(buttons(QStringLiteral("youtube-result-download")).size(), 19) << "the results stay";
    ASSERT_EQ(buttons(QStringLiteral("youtube-results-load-more-retry")).size(), 1);
    buttons(QStringLiteral("youtube-results-load-more-retry")).first()->click();
    settle();
    EXPECT_EQ(asked.mid(0, 3), (QList<int>{20, 40, 40}));
    EXPECT_GE(buttons(QStringLiteral("youtube-result-download")).size(), 39);
    EXPECT_TRUE(buttons(QStringLiteral("youtube-results-load-more-retry")).isEmpty());
}

// A first page that fails shows the failure under its mark with the search tip, and its retry.
TEST_F(YouTubeExploreScreenTest, AFailedSearchShowsItsMarkTitleAndTipBesideTheAskForAVideo)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    struct Unload {
        ~Unload() { Localization::instance().unload(); }
    } unload;
    failing = {20};
    open();
    screen->searchField()->setText(QStringLiteral("harbour"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    settle();
    const auto shown = [&](const QString& name) {
        auto* label = screen->findChild<QLabel*>(name);
        return label && label->isVisibleTo(screen.get()) ? label : nullptr;
    };
    ASSERT_TRUE(shown(QStringLiteral("youtube-results-message")));
    EXPECT_EQ(shown(QStringLiteral("youtube-results-message"))->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.searchFailed")));
    ASSERT_TRUE(shown(QStringLiteral("youtube-results-message-tip")));
    EXPECT_EQ(shown(QStringLiteral("youtube-results-message-tip"))->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.searchTip")));
    ASSERT_TRUE(shown(QStringLiteral("youtube-results-message-mark")));
    EXPECT_FALSE(shown(QStringLiteral("youtube-results-message-mark"))->pixmap().isNull());
    EXPECT_FALSE(buttons(QStringLiteral("youtube-results-retry")).isEmpty());
    // The title and the tip wrap with their lines the body style's line height apart, further
    // than the font's own spacing.
    for (const QString& name : {QStringLiteral("youtube-results-message"), QStringLiteral("youtube-results-message-tip")}) {
        auto* spaced = dynamic_cast<SpacedLabel*>(shown(name));
        ASSERT_TRUE(spaced) << name.toStdString() << " is drawn with the font's own spacing";
        EXPECT_TRUE(spaced->wordWrap());
        EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
        EXPECT_GT(spaced->pitch(), spaced->fontMetrics().lineSpacing()) << name.toStdString();
    }
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    // After the cross-fade from the discovery view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->findChild<QLabel*>(QStringLiteral("explore-outgoing-view")); }, 5000));
    EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/explore_search_failed.png")));
    // The detail pane beside it asks for a video under its mark.
    auto* empty = screen->findChild<QWidget*>(QStringLiteral("youtube-results-detail-empty"));
    ASSERT_TRUE(empty && empty->isVisibleTo(screen.get()));
    QStringList texts;
    for (QLabel* label : empty->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_EQ(texts, (QStringList{Localization::instance().tr(QStringLiteral("youtubeSearch.selectVideo")),
                                  Localization::instance().tr(QStringLiteral("youtubeSearch.selectVideoHint"))}));
    auto* mark = empty->findChild<QLabel*>(QStringLiteral("youtube-results-detail-empty-mark"));
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->pixmap().isNull());

    // The same in the dark theme, in Arabic.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    AppTheme::install(*qApp, AppTheme::darkTheme());
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    failing = {20};
    screen.reset();
    open();
    screen->searchField()->setText(QStringLiteral("harbour"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(shown(QStringLiteral("youtube-results-message-tip")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->findChild<QLabel*>(QStringLiteral("explore-outgoing-view")); }, 5000));
    EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/explore_search_failed_dark_arabic.png")));
}

// The command bar is one row where 820 fit inside its card, else the field over Search and the
// preset chip; the Search button stays at least 140 by 52 either way.
TEST_F(YouTubeExploreScreenTest, TheCommandBarTakesTwoRowsBelow820)
{
    inputs.presetChip = [](QWidget* parent) -> QWidget* { return new QPushButton(QStringLiteral("Preset"), parent); };
    open();
    const struct {
        int width;
        bool oneRow;
    } cases[] = {{1200, true}, {880, true}, {860, false}, {640, false}};
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        screen->resize(c.width, 800);
        QCoreApplication::processEvents();
        QWidget* field = screen->searchField();
        auto* search = screen->findChild<QPushButton*>(QStringLiteral("explore-search-submit"));
        const QPoint fieldAt = field->mapTo(screen.get(), QPoint(0, 0));
        const QPoint searchAt = search->mapTo(screen.get(), QPoint(0, 0));
        EXPECT_EQ(searchAt.y() == fieldAt.y(), c.oneRow);
        EXPECT_EQ(searchAt.y() > fieldAt.y() + field->height() - 1, !c.oneRow);
        EXPECT_GE(search->width(), 140);
        EXPECT_GE(search->height(), 52);
        screen->grab().save(folder + QStringLiteral("/explore_command_bar_%1.png").arg(c.width));
    }
}

// A search that runs is recorded once, as a YouTube search; blanks and the following tab's
// filter record nothing.
TEST_F(YouTubeExploreScreenTest, ASearchThatRunsIsRecordedAsAYouTubeSearch)
{
    QList<std::pair<QString, QVariantMap>> events;
    inputs.track = [&](QString event, QVariantMap data) { events.append({event, data}); };
    open();
    screen->performSearch(QStringLiteral("   "));
    EXPECT_TRUE(events.isEmpty());
    screen->performSearch(QStringLiteral(" harbour "));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().first, "search_performed");
    EXPECT_EQ(events.first().second, (QVariantMap{{QStringLiteral("platform"), QStringLiteral("youtube")}}));
    EXPECT_EQ(recent->searches().value(0), "harbour");

    events.clear();
    screen->backToDiscovery();
    screen->setActiveTab(ExploreSection::subscriptions);
    screen->performSearch(QStringLiteral("skyline"));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(YouTubeExploreScreenTest, EachTabKeepsItsTextAndTheFollowingTabFiltersWithoutSearching)
{
    inputs.initialSection = ExploreSection::subscriptions;
    open();
    EXPECT_EQ(screen->activeTab(), ExploreSection::subscriptions);
    ASSERT_TRUE(screen->findChild<QLabel*>(QStringLiteral("following-stand-in")));
    screen->searchField()->setText(QStringLiteral("skyline "));
    screen->performSearch(screen->searchField()->text());
    EXPECT_EQ(screen->followingQuery(), "skyline ") << "kept as typed";
    EXPECT_EQ(explore->mode(), ExploreMode::discovery) << "nothing is searched";
    EXPECT_TRUE(asked.isEmpty());

    screen->setActiveTab(ExploreSection::discovery);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    screen->searchField()->setText(QStringLiteral("music"));
    screen->setActiveTab(ExploreSection::subscriptions);
    EXPECT_EQ(screen->searchField()->text(), "skyline ");
    screen->setActiveTab(ExploreSection::discovery);
    EXPECT_EQ(screen->searchField()->text(), "music");

    // The workspace's Follow source looks for a channel to follow.
    ASSERT_TRUE(workspaceHost.onFindSource);
    workspaceHost.onFindSource(QStringLiteral(" skyline "));
    EXPECT_EQ(channelSearches, QStringList{"skyline"});

    // The brand without explore has no tabs: it opens on following whatever it was asked.
    inputs.exploreEnabled = false;
    inputs.followingOnly = true;
    inputs.initialSection = ExploreSection::discovery;
    open();
    EXPECT_EQ(screen->activeTab(), ExploreSection::subscriptions);
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("explore-content-header"))->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("explore-tab-discovery")));
}

TEST_F(YouTubeExploreScreenTest, TheSearchSheetSearchesTheWordsAndHandsAChosenVideoBack)
{
    QWidget home;
    home.show();
    QStringList chosen;
    YouTubeSearchSheet::Inputs sheetInputs;
    sheetInputs.search = explore->sharedSearch();
    sheetInputs.onChosen = [&](QString url) { chosen << url; };
    QPointer<YouTubeSearchSheet> sheet = YouTubeSearchSheet::show(&home, QStringLiteral("  lofi beats "), sheetInputs);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->searchField()->text(), "lofi beats");
    const auto videoRows = [&] {
        QList<YouTubeSearchResultItem*> rows;
        for (YouTubeSearchResultItem* row : sheet->findChildren<YouTubeSearchResultItem*>())
            if (!row->result().isChannel())
                rows << row;
        return rows;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return videoRows().size() >= 2; }, 5000));
    EXPECT_EQ(explore->search().state().query, "lofi beats");
    // The sheet's list stands under its own divider: no count strip draws a second line there.
    auto* count = sheet->findChild<QLabel*>(QStringLiteral("youtube-results-count"));
    EXPECT_TRUE(!count || !count->isVisibleTo(sheet));
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/youtube_search"));
    sheet->grab().save(buildDir() + QStringLiteral("/screenshots/youtube_search/search-sheet-results.png"));
    // A tap on a row picks its video.
    YouTubeSearchResultItem* second = videoRows().at(1);
    EXPECT_EQ(second->result().url, exploreTableEntry(3).url);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(200, 40));
    EXPECT_EQ(chosen, QStringList{exploreTableEntry(3).url});
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "the sheet closes and goes";
}

// A failed first search in the sheet offers Retry, which searches as the search bar does: the
// words now in the field, added to the recent searches.
TEST_F(YouTubeExploreScreenTest, TheSheetsRetrySearchesTheWordsInItsField)
{
    QWidget home;
    home.show();
    YouTubeSearchSheet::Inputs sheetInputs;
    sheetInputs.search = explore->sharedSearch();
    sheetInputs.recentSearches = recent;
    failing = {20};
    QPointer<YouTubeSearchSheet> sheet = YouTubeSearchSheet::show(&home, QStringLiteral("harbour"), sheetInputs);
    ASSERT_TRUE(sheet);
    QPushButton* retry = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        retry = sheet->findChild<QPushButton*>(QStringLiteral("youtube-search-results-retry"));
        return retry && retry->isVisibleTo(sheet);
    }, 5000));
    EXPECT_EQ(retry->text(), l10n(QStringLiteral("downloads.retry")));
    sheet->searchField()->setText(QStringLiteral("  harbour walks "));
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->findChildren<YouTubeSearchResultItem*>().isEmpty(); }, 5000));
    EXPECT_EQ(explore->search().state().query, "harbour walks");
    EXPECT_EQ(recent->searches().value(0), QStringLiteral("harbour walks"));
    delete sheet.data();
}

// The explore page and the search sheet over it share one list of recent searches: what one
// adds or removes the other shows at once, without being built again.
TEST_F(YouTubeExploreScreenTest, TheExplorePageAndTheSearchSheetShowOneListOfRecentSearches)
{
    open();
    EXPECT_TRUE(buttons(QStringLiteral("discovery-recent")).isEmpty());
    QStringList chosen;
    YouTubeSearchSheet::Inputs sheetInputs;
    sheetInputs.search = explore->sharedSearch();
    sheetInputs.onChosen = [&](QString url) { chosen << url; };
    sheetInputs.recentSearches = recent;
    QPointer<YouTubeSearchSheet> sheet = YouTubeSearchSheet::show(screen.get(), QString(), sheetInputs);
    ASSERT_TRUE(sheet);
    const auto sheetRecent = [&] {
        QStringList texts;
        for (QPushButton* button : sheet->findChildren<QPushButton*>(QStringLiteral("youtube-search-recent")))
            if (button->isVisibleTo(sheet))
                texts << button->text();
        return texts;
    };
    const auto pageRecent = [&] {
        QStringList texts;
        for (QPushButton* button : buttons(QStringLiteral("discovery-recent")))
            texts << button->text();
        return texts;
    };

    // Another view's search reaches the open sheet and the page under it.
    recent->addSearch(QStringLiteral("lofi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRecent() == QStringList{"lofi"}; }, 5000));
    EXPECT_EQ(sheetRecent(), QStringList{"lofi"});
    const QList<QToolButton*> removes = screen->findChildren<QToolButton*>(QStringLiteral("discovery-recent-remove"));
    ASSERT_EQ(removes.size(), 1);
    // Pressed as a screen reader would: a pointer on the page would close the sheet first.
    removes.first()->click();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetRecent().isEmpty(); }, 5000)) << "a search removed on the page leaves the sheet too";

    sheet->searchField()->setText(QStringLiteral("harbour"));
    QTest::keyClick(sheet->searchField(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageRecent() == QStringList{"harbour"}; }, 5000))
        << "the page under the sheet shows the sheet's search";
    sheet->close();

    // A search typed with an ampersand reads as typed on the page's button, to the eye and to a reader.
    recent->addSearch(QStringLiteral("rock & roll"));
    QPushButton* rock = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QPushButton* button : buttons(QStringLiteral("discovery-recent")))
            if (QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name) == QStringLiteral("rock & roll"))
                rock = button;
        return rock != nullptr;
    }, 5000)) << pageRecent().join(QStringLiteral(" | ")).toStdString();
}

// The sheet takes at most 800 by 720 and keeps 32 from its window's edges; a click inside it
// stays there, a click on the window under it closes it and never reaches that window.
TEST_F(YouTubeExploreScreenTest, TheSearchSheetFitsItsWindowAndAClickOutsideClosesIt)
{
    struct Case {
        QSize window;
        QSize sheet;
    };
    for (const Case& size : {Case{QSize(1200, 900), QSize(800, 720)}, Case{QSize(700, 600), QSize(636, 536)}}) {
        SCOPED_TRACE(size.window.width());
        QWidget home;
        home.resize(size.window);
        home.show();
        int homePresses = 0;
        QPushButton under(&home);
        under.setGeometry(0, 0, 40, 40);
        QObject::connect(&under, &QPushButton::pressed, &home, [&homePresses] { ++homePresses; });
        under.show();
        YouTubeSearchSheet::Inputs sheetInputs;
        sheetInputs.search = explore->sharedSearch();
        QPointer<YouTubeSearchSheet> sheet = YouTubeSearchSheet::show(&home, QStringLiteral("lofi"), sheetInputs);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->size(), size.sheet);
        QTest::mouseClick(sheet->searchField(), Qt::LeftButton);
        EXPECT_TRUE(sheet->isVisible()) << "a click inside keeps the sheet";
        QTest::mouseClick(&under, Qt::LeftButton);
        EXPECT_EQ(homePresses, 0) << "the window under the sheet gets no click";
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "a click outside closes the sheet";
    }
}

// Nothing searched yet, the sheet offers the recent and the popular searches; typing asks for
// suggestions without searching; a chosen channel is handed back while the sheet stays open; a
// cleared field resets the search; a tapped video row is picked and closes the sheet.
TEST_F(YouTubeExploreScreenTest, TheSearchSheetOffersSearchesKeepsOpenForAChannelAndPicksATappedVideo)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    struct Unload {
        ~Unload() { Localization::instance().unload(); }
    } unload;
    QWidget home;
    home.resize(1200, 900);
    home.show();
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    QStringList looked;
    auto autocomplete = std::make_shared<YouTubeAutocompleteNotifier>(
        [&looked](const QString& query) {
            looked << query;
            return QtFuture::makeReadyFuture(QStringList{QStringLiteral("harbour")});
        },
        clock);
    recent->addSearch(QStringLiteral("older"));
    QStringList chosen;
    YouTubeSearchSheet::Inputs sheetInputs;
    sheetInputs.search = explore->sharedSearch();
    sheetInputs.onChosen = [&](QString url) { chosen << url; };
    sheetInputs.recentSearches = recent;
    sheetInputs.autocomplete = autocomplete;
    QPointer<YouTubeSearchSheet> sheet = YouTubeSearchSheet::show(&home, QStringLiteral("   "), sheetInputs);
    ASSERT_TRUE(sheet);
    const auto shown = [&](const QString& name) {
        QStringList texts;
        for (QPushButton* button : sheet->findChildren<QPushButton*>(name))
            if (button->isVisibleTo(sheet))
                texts << button->text();
        return texts;
    };
    EXPECT_EQ(sheet->youtubeContent(), YouTubeSearchSheet::YouTubeContent::empty);
    EXPECT_EQ(shown(QStringLiteral("youtube-search-recent")), QStringList{"older"});
    EXPECT_EQ(shown(QStringLiteral("youtube-search-suggestion-chip")), (QStringList{"Music", "Tutorials", "Gaming", "News"}));
    EXPECT_TRUE(asked.isEmpty()) << "blanks search nothing";

    sheet->searchField()->setText(QStringLiteral("harb"));
    clock->advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->youtubeContent() == YouTubeSearchSheet::YouTubeContent::suggestions; }, 5000));
    EXPECT_EQ(looked, QStringList{"harb"});
    EXPECT_TRUE(asked.isEmpty()) << "typing searches nothing";
    auto* suggestions = sheet->findChild<AutocompleteSuggestions*>(QStringLiteral("youtube-search-suggestions"));
    ASSERT_TRUE(suggestions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return suggestions->entries() == QStringList{"harbour"}; }, 5000));
    Q_EMIT suggestions->chosen(suggestions->entries().first());
    // Outside following, a channel is a result row to pick like a video, not a card to follow.
    const auto channelRow = [&]() -> YouTubeSearchResultItem* {
        for (YouTubeSearchResultItem* row : sheet->findChildren<YouTubeSearchResultItem*>())
            if (row->result().isChannel())
                return row;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return channelRow() != nullptr; }, 5000));
    EXPECT_EQ(sheet->searchField()->text(), "harbour");
    EXPECT_EQ(recent->searches(), (QStringList{"harbour", "older"}));
    EXPECT_TRUE(sheet->findChildren<ChannelResultCard*>().isEmpty());

    YouTubeSearchResultItem* channel = channelRow();
    EXPECT_EQ(channel->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(channel, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(chosen, QStringList{channel->result().url});
    EXPECT_TRUE(sheet->isVisible()) << "a channel is handed back while the sheet stays open";

    sheet->searchField()->clear();
    EXPECT_TRUE(explore->search().state().query.isEmpty());
    EXPECT_EQ(sheet->youtubeContent(), YouTubeSearchSheet::YouTubeContent::empty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("youtube-search-recent")).size() == 2; }, 5000));
    EXPECT_EQ(shown(QStringLiteral("youtube-search-recent")), (QStringList{"harbour", "older"}));

    // A recent search chosen searches again; a tapped video row is picked.
    for (QPushButton* chip : sheet->findChildren<QPushButton*>(QStringLiteral("youtube-search-recent")))
        if (chip->isVisibleTo(sheet) && chip->text() == QLatin1String("harbour"))
            chip->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->findChildren<YouTubeSearchResultItem*>().isEmpty(); }, 5000));
    // The sheet names its rows and its list as its own, not as the explore results do.
    for (YouTubeSearchResultItem* row : sheet->findChildren<YouTubeSearchResultItem*>())
        EXPECT_EQ(row->objectName(), QStringLiteral("yt_sheet_") + row->result().url);
    auto* list = sheet->findChild<QWidget*>(QStringLiteral("youtube-search-results-list"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisibleTo(sheet));
    YouTubeSearchResultItem* video = nullptr;
    for (YouTubeSearchResultItem* row : sheet->findChildren<YouTubeSearchResultItem*>())
        if (!row->result().isChannel() && !video)
            video = row;
    ASSERT_TRUE(video);
    // A video row is one button that picks it: a hand over it, read as "Download: <title>", and no
    // download button of its own.
    EXPECT_EQ(video->cursor().shape(), Qt::PointingHandCursor);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(video);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), l10n(QStringLiteral("youtubeSearch.download")) + QStringLiteral(": ") + video->result().title);
    EXPECT_FALSE(video->findChild<QPushButton*>(QStringLiteral("youtube-result-download")));
    const QString videoUrl = video->result().url;
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(200, 40));
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.value(1), videoUrl);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "a video closes the sheet";
}

// The sheet's search bar: Search only for words and not while a search runs, a ring in its mark's
// place meanwhile, a clear button for any text that gives the field the keyboard back; and its
// suggestion list: eight of twelve suggestions, a loading box while asked, nothing after a failure.
TEST_F(YouTubeExploreScreenTest, TheSheetsSearchBarAndItsSuggestionList)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    struct Unload {
        ~Unload() { Localization::instance().unload(); }
    } unload;
    QWidget home;
    home.resize(1200, 900);
    home.show();
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    auto autocomplete = std::make_shared<YouTubeAutocompleteNotifier>(
        [](const QString& query) {
            if (query.endsWith(QLatin1Char('x')))
                return QtFuture::makeExceptionalFuture<QStringList>(std::make_exception_ptr(std::runtime_error("HTTP 500")));
            QStringList twelve;
            for (int n = 1; n <= 12; ++n)
                twelve << query + QString::number(n);
            return QtFuture::makeReadyFuture(twelve);
        },
        clock);
    YouTubeSearchSheet::Inputs sheetInputs;
    sheetInputs.search = explore->sharedSearch();
    sheetInputs.recentSearches = recent;
    sheetInputs.autocomplete = autocomplete;
    QPointer<YouTubeSearchSheet> sheet = YouTubeSearchSheet::show(&home, QString(), sheetInputs);
    ASSERT_TRUE(sheet);
    QLineEdit* field = sheet->searchField();
    auto* go = sheet->findChild<QPushButton*>(QStringLiteral("youtube-search-submit"));
    auto* clear = field->findChild<QAction*>(QStringLiteral("youtube-search-clear"));
    auto* ring = go->findChild<QWidget*>(QStringLiteral("youtube-search-submit-progress"));
    ASSERT_TRUE(go && clear && ring);
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear"));
    const struct {
        const char* text;
        bool clearable;
        bool searchable;
    } bar[] = {{"", false, false}, {"   ", true, false}, {"harb", true, true}};
    for (const auto& c : bar) {
        field->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(clear->isVisible(), c.clearable) << '"' << c.text << '"';
        EXPECT_EQ(go->isEnabled(), c.searchable) << '"' << c.text << '"';
    }

    auto* suggestions = sheet->findChild<AutocompleteSuggestions*>(QStringLiteral("youtube-search-suggestions"));
    ASSERT_TRUE(suggestions);
    auto* loading = suggestions->findChild<QWidget*>(QStringLiteral("youtube-autocomplete-loading"));
    auto* surface = suggestions->findChild<QWidget*>(QStringLiteral("youtube-autocomplete-surface"));
    EXPECT_TRUE(loading->isVisibleTo(suggestions)) << "asked, not yet answered";
    // The box reads as one status node named "Loading", its ring and words not read apart.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(loading);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->role(), QAccessible::StatusBar);
    EXPECT_EQ(box->childCount(), 0);
    EXPECT_EQ(box->text(QAccessible::Name), l10n(QStringLiteral("common.loading")));
    clock->advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return suggestions->entries().size() == 8; }, 5000));
    EXPECT_EQ(suggestions->entries().first(), QStringLiteral("harb1"));
    EXPECT_TRUE(surface->isVisibleTo(suggestions));
    EXPECT_FALSE(loading->isVisibleTo(suggestions));
    // The row under the mouse is lit, its words heavier.
    QList<QWidget*> rows;
    for (QWidget* row : surface->findChildren<QWidget*>(QStringLiteral("youtube-autocomplete-row")))
        if (!row->isHidden())
            rows << row;
    ASSERT_EQ(rows.size(), 8);
    auto* words = rows.first()->findChild<QLabel*>(QStringLiteral("youtube-autocomplete-row-text"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->font().weight(), QFont::Normal);
    QTest::mouseMove(rows.first(), QPoint(rows.first()->width() / 2, rows.first()->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return words->font().weight() == QFont::DemiBold; }, 5000));
    field->setText(QStringLiteral("harbx"));
    clock->advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return autocomplete->state().error.has_value(); }, 5000));
    EXPECT_TRUE(suggestions->entries().isEmpty()) << "a failure shows no suggestions, not even older ones";
    EXPECT_FALSE(surface->isVisibleTo(suggestions));

    // While the search runs, the button turns its ring and cannot be pressed.
    gate.emplace();
    gate->start();
    field->setText(QStringLiteral("harbour"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return explore->search().state().isLoading; }, 5000));
    EXPECT_FALSE(go->isEnabled());
    EXPECT_TRUE(ring->isVisibleTo(go));
    gate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explore->search().state().isLoading; }, 5000));
    EXPECT_TRUE(go->isEnabled());
    EXPECT_FALSE(ring->isVisibleTo(go));
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/youtube_search"));
    sheet->grab().save(buildDir() + QStringLiteral("/screenshots/youtube_search/search-sheet-bar.png"));

    home.setFocus();
    clear->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus()) << "cleared, the field has the keyboard again";
}

// Looking for a channel to follow, the sheet lists each channel once and no video.
TEST_F(YouTubeExploreScreenTest, TheSheetLookingForChannelsListsEachChannelOnce)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    struct Unload {
        ~Unload() { Localization::instance().unload(); }
    } unload;
    YouTubeResultActions actions;
    actions.channelsOnly = true;
    actions.trailing = [](const YouTubeSearchResult&, QWidget* parent) -> QWidget* { return new QLabel(parent); };
    YouTubeResultsView view(explore->sharedSearch(), actions);
    view.resize(800, 600);
    view.show();
    explore->sharedSearch()->search(QStringLiteral("lofi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChildren<YouTubeSearchResultItem*>().isEmpty(); }, 5000));
    QTest::qWait(0);
    const QList<YouTubeSearchResultItem*> rows = view.findChildren<YouTubeSearchResultItem*>();
    ASSERT_EQ(rows.size(), 1) << "the channel once, and none of the videos";
    EXPECT_TRUE(rows.first()->result().isChannel());

    // Where the explore results look for channels alone, their strip counts the channels listed;
    // it heads them alone, without the filter bar, and however wide the view, no detail pane
    // stands beside them.
    YouTubeResultActions channelActions;
    channelActions.channelsOnly = true;
    YouTubeResultsView counted(explore->sharedSearch(), channelActions, nullptr, explore);
    counted.resize(1400, 600);
    counted.show();
    auto* strip = counted.findChild<QLabel*>(QStringLiteral("youtube-results-count"));
    ASSERT_TRUE(strip);
    explore->sharedSearch()->search(QStringLiteral("harbour"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->text() == QStringLiteral("1 channel"); }, 5000)) << strip->text().toStdString();
    EXPECT_FALSE(counted.findChild<SearchFiltersBar*>());
    EXPECT_FALSE(counted.showsDetailPane());
    EXPECT_FALSE(counted.findChild<QWidget*>(QStringLiteral("youtube-results-detail"))->isVisible());
}

} // namespace
} // namespace tarvo::test
