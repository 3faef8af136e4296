// Suggestions for what is typed into a YouTube search field: asked once 300 ms after the last
// keystroke, stale answers dropped, failures emptying them; and the explore screen's drop-down,
// chosen with the arrows and Enter or left to the field's own search.

#include "core/l10n/localization.h"
#include "core/services/recent_searches_service.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"
#include "core/storage/preferences_store.h"
#include "features/youtube_search/presentation/explore_autocomplete_panel.h"
#include "features/youtube_search/presentation/providers/youtube_autocomplete_notifier.h"
#include "features/youtube_search/presentation/youtube_explore_screen.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Lookups the test answers by hand, in any order.
struct PendingLookups {
    // Filled together with the promises: entry n is the query of lookup n, counted from 0 over the
    // whole life of this object. The tests pass that n to answer() and fail().
    QStringList asked;
    // QPromise can't be copied, so a shared pointer lets the list and the lookup function hold the
    // same one.
    QList<std::shared_ptr<QPromise<QStringList>>> promises;

    // The returned function keeps a pointer to this object, which must therefore outlive the
    // notifier that calls it.
    YouTubeAutocompleteNotifier::Lookup lookup()
    {
        return [this](const QString& query) {
            asked << query;
            auto promise = std::make_shared<QPromise<QStringList>>();
            // Marks the future as running; it stays open until answer() or fail() finishes it, so
            // several lookups can be pending at once.
            promise->start();
            promises << promise;
            return promise->future();
        };
    }
    // Delivers the whole list as one result. Events are processed before returning so that code
    // waiting on the future through the event loop has updated its state by the time the test
    // looks. An index must belong to a lookup already asked, and each lookup is finished once.
    void answer(int index, const QStringList& suggestions)
    {
        promises.at(index)->addResult(suggestions);
        promises.at(index)->finish();
        QCoreApplication::processEvents();
    }
    void fail(int index)
    {
        // Whoever reads the future's result gets this exception thrown; its "HTTP 500" is looked
        // for in the notifier's error text.
        promises.at(index)->setException(std::make_exception_ptr(std::runtime_error("Failed to fetch suggestions: HTTP 500")));
        promises.at(index)->finish();
        QCoreApplication::processEvents();
    }
};

TEST(YouTubeAutocompleteTest, OneRequestPerPauseAndOnlyTheAnswerForTheTextStillWanted)
{
    // Time moves only through advance(), so the 300 ms pause is tested to the millisecond without
    // real waiting.
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    PendingLookups lookups;
    YouTubeAutocompleteNotifier autocomplete(lookups.lookup(), clock);

    // Two letters within 300 ms: one request, for both.
    autocomplete.fetchSuggestions(QStringLiteral("l"));
    clock->advance(std::chrono::milliseconds(200));
    // The blanks around the text are there to be trimmed: the lookup is expected to get "lo".
    autocomplete.fetchSuggestions(QStringLiteral(" lo "));
    // Loading is reported during the pause already, before any request has gone out.
    EXPECT_TRUE(autocomplete.state().isLoading);
    // The second keystroke came at 200 ms and restarted the pause, so the request is due at 500;
    // this step stops at 499.
    clock->advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(lookups.asked.isEmpty());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(lookups.asked, QStringList{"lo"});

    // A third letter after the request went out: the answer for two letters is dropped.
    autocomplete.fetchSuggestions(QStringLiteral("lof"));
    clock->advance(std::chrono::milliseconds(300));
    // Lookups 0 ("lo") and 1 ("lof") are both open here. The older one is answered first, and its
    // "lorde" must not show up.
    lookups.answer(0, {"lorde"});
    EXPECT_TRUE(autocomplete.state().suggestions.isEmpty());
    lookups.answer(1, {"lofi", "lofi girl"});
    EXPECT_EQ(autocomplete.state().suggestions, (QStringList{"lofi", "lofi girl"}));
    EXPECT_FALSE(autocomplete.state().isLoading);

    // The old suggestions stay while the next ones are asked; a failure empties them.
    autocomplete.fetchSuggestions(QStringLiteral("lofi h"));
    EXPECT_EQ(autocomplete.state().suggestions.size(), 2);
    clock->advance(std::chrono::milliseconds(300));
    lookups.fail(2);
    EXPECT_TRUE(autocomplete.state().suggestions.isEmpty());
    // An ASSERT, because the next line dereferences the error.
    ASSERT_TRUE(autocomplete.state().error);
    EXPECT_TRUE(autocomplete.state().error->contains("HTTP 500"));

    // Blanks: idle at once, nothing asked.
    autocomplete.fetchSuggestions(QStringLiteral("   "));
    // Checked right after the call with no clock step, so the return to a fresh state can't depend
    // on the pause.
    EXPECT_EQ(autocomplete.state(), AutocompleteState{});
    clock->advance(std::chrono::milliseconds(1000));
    // Still the three lookups "lo", "lof" and "lofi h", even a full second later.
    EXPECT_EQ(lookups.asked.size(), 3);
}

TEST(ExploreAutocompletePanelTest, EightSuggestionsElseFiveRecentSearches)
{
    // Twelve is more than either limit, so both cuts show: 8 suggestions win over the recent "r",
    // and without suggestions the first five recent searches, s0 to s4, remain in order.
    QStringList twelve;
    for (int n = 0; n < 12; ++n)
        twelve << QStringLiteral("s%1").arg(n);
    EXPECT_EQ(ExploreAutocompletePanel::visibleEntries(twelve, {"r"}).size(), 8);
    EXPECT_EQ(ExploreAutocompletePanel::visibleEntries({}, twelve), twelve.mid(0, 5));
}

// Puts together what the explore screen needs, with lookups answered by hand and time moved by
// hand. Searches run through the real notifiers, but the function given to the repository returns
// an empty list, so a test can follow the mode and the query without any results arriving. The
// recent searches are kept in a preferences file under the test's own environment.
class ExploreAutocompleteScreenTest : public TempEnvTest {
protected:
    ExploreAutocompleteScreenTest()
    {
        YouTubeSearchNotifier::Dependencies deps;
        deps.repository = []() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> {
            co_return std::make_shared<YouTubeSearchRepository>(
                QStringLiteral("yt-dlp"), std::nullopt, systemClock(),
                [](QString, QString, uint32_t, std::optional<QString>, std::optional<QString>)
                    -> QCoro::Task<QList<YouTubeSearchResultDto>> { co_return QList<YouTubeSearchResultDto>{}; });
        };
        // The explore notifier wraps the search notifier; the tests reach the latter's query
        // through explore->search().
        explore = std::make_shared<YouTubeExploreNotifier>(std::make_shared<YouTubeSearchNotifier>(std::move(deps)));
        autocomplete = std::make_shared<YouTubeAutocompleteNotifier>(lookups.lookup(), clock);
        inputs.exploreEnabled = true;
        inputs.autocomplete = autocomplete;
        inputs.recentSearches = std::make_shared<RecentSearchesNotifier>(std::make_shared<RecentSearchesService>(std::make_shared<PreferencesStore>(env.path("prefs.json"))));
        inputs.results.clock = clock;
    }

    // The order of these members matters. The clock and lookups are used in the constructor's
    // body, and the lookup function points into lookups, so lookups is declared before the
    // notifier and inputs that hold it and is destroyed after them.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    PendingLookups lookups;
    std::shared_ptr<YouTubeExploreNotifier> explore;
    std::shared_ptr<YouTubeAutocompleteNotifier> autocomplete;
    YouTubeExploreInputs inputs;
};

TEST_F(ExploreAutocompleteScreenTest, ArrowsHighlightAnEntryEnterSearchesItEscapeCloses)
{
    YouTubeExploreScreen screen(explore, inputs);
    screen.resize(1200, 800);
    screen.show();
    QLineEdit* field = screen.searchField();
    field->setFocus();
    // The clock stands still between the two keys, so both fall into one pause.
    QTest::keyClicks(field, QStringLiteral("lo"));
    ExploreAutocompletePanel* panel = screen.autocompletePanel();
    EXPECT_TRUE(panel->isVisible()) << "the loading row shows while the first answer is on its way";
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("explore-autocomplete-loading")));
    clock->advance(std::chrono::milliseconds(300));
    ASSERT_EQ(lookups.asked, QStringList{"lo"}) << "two letters typed at once ask once";
    lookups.answer(0, {"lofi", "lorde", "love"});
    ASSERT_EQ(panel->entries(), (QStringList{"lofi", "lorde", "love"}));
    // The open panel takes the room of its heading, its three entries and its footer.
    EXPECT_GE(panel->height(), 5 * 24) << panel->height();

    // Up from nothing goes to the last; Down from the last wraps to the first.
    QTest::keyClick(field, Qt::Key_Up);
    // With three entries the indexes run from 0 to 2, so 2 is the last.
    EXPECT_EQ(panel->highlighted(), 2);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(panel->highlighted(), 0);
    EXPECT_GE(panel->height(), 5 * 24) << "a highlight moved in the open panel keeps it whole";
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(panel->highlighted(), 1);
    // Entry 1 is "lorde". Enter puts it in the field in place of the typed "lo", searches for it,
    // closes the panel and records it as the only recent search.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "lorde");
    EXPECT_EQ(explore->mode(), ExploreMode::searchResults);
    EXPECT_EQ(explore->search().state().query, "lorde");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(inputs.recentSearches->searches(), QStringList{"lorde"});

    // Escape closes; Enter with nothing highlighted is the field's own search of its text.
    field->setFocus();
    field->setText(QStringLiteral("lov"));
    // The clock has not moved since Enter, so no lookup could go out for the "lorde" placed in the
    // field; lookup 1 is the one for "lov".
    clock->advance(std::chrono::milliseconds(300));
    lookups.answer(1, {"love"});
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    // A changed text opens the panel again after Escape.
    field->setText(QStringLiteral("lovely"));
    clock->advance(std::chrono::milliseconds(300));
    lookups.answer(2, {"lovely day"});
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClick(field, Qt::Key_Return);
    // The suggestion "lovely day" was on show but not highlighted, so the typed text is what gets
    // searched.
    EXPECT_EQ(explore->search().state().query, "lovely");
}

// The open panel lists the recent searches as they are now: one removed or added elsewhere leaves
// or joins it at once. It is as wide as the field, up to 720, and its entries scroll within 286.
TEST_F(ExploreAutocompleteScreenTest, TheOpenPanelFollowsTheRecentSearchesAndTheFieldsWidth)
{
    // The program's theme, whose entries are as tall as the user sees them.
    struct Restore {
        ~Restore() { AppTheme::resetInstalled(); }
    } restore;
    AppTheme::install(*qApp, AppTheme::lightTheme());
    // Six searches, one more than the panel lists. The newest comes first, so "harbour", the
    // oldest, is left out at the start.
    for (const char* text : {"harbour", "lofi", "rain", "jazz", "news", "tides"})
        inputs.recentSearches->addSearch(QString::fromLatin1(text));
    YouTubeExploreScreen screen(explore, inputs);
    screen.resize(1200, 800);
    screen.show();
    QLineEdit* field = screen.searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    clock->advance(std::chrono::milliseconds(300));
    // An empty answer makes the panel fall back to the recent searches.
    lookups.answer(0, {});
    ExploreAutocompletePanel* panel = screen.autocompletePanel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->entries(), (QStringList{"tides", "news", "jazz", "rain", "lofi"}));
    inputs.recentSearches->removeSearch(QStringLiteral("news"));
    // Removing "news" frees a place, and "harbour" moves up from sixth to fifth; adding "waves"
    // then pushes it out again.
    EXPECT_EQ(panel->entries(), (QStringList{"tides", "jazz", "rain", "lofi", "harbour"}));
    inputs.recentSearches->addSearch(QStringLiteral("waves"));
    EXPECT_EQ(panel->entries(), (QStringList{"waves", "tides", "jazz", "rain", "lofi"}));
    EXPECT_TRUE(panel->isVisible());

    QStringList twelve;
    for (int n = 0; n < 12; ++n)
        twelve << QStringLiteral("lofi %1").arg(n);
    QTest::keyClicks(field, QStringLiteral("y"));
    clock->advance(std::chrono::milliseconds(300));
    // The field now holds "xy", and this is its second lookup. Twelve suggestions are cut to
    // kMaxSuggestions.
    lookups.answer(1, twelve);
    ASSERT_EQ(panel->entries().size(), ExploreAutocompletePanel::kMaxSuggestions);
    // The list shown now (an earlier one may wait for its deletion, hidden).
    QScrollArea* list = nullptr;
    for (QScrollArea* shown : panel->findChildren<QScrollArea*>(QStringLiteral("explore-autocomplete-list")))
        if (shown->isVisibleTo(panel))
            list = shown;
    // The height checks and the scrolling check below need the list that is really on show.
    ASSERT_TRUE(list);
    EXPECT_LE(list->height(), ExploreAutocompletePanel::kMaxListHeight);
    EXPECT_LE(panel->height(), 400);
    // Up from nothing highlights the last entry, which the list scrolls into view.
    ASSERT_GT(list->widget()->sizeHint().height(), list->viewport()->height()) << "the entries need scrolling";
    QTest::keyClick(field, Qt::Key_Up);
    ASSERT_EQ(panel->highlighted(), ExploreAutocompletePanel::kMaxSuggestions - 1);
    // Finds the visible entry marked as highlighted, climbs to the nearest scroll area around it
    // and maps the entry into that area's viewport. The whole entry has to lie inside; one cut off
    // at the edge counts as not in view.
    const auto litInView = [&] {
        for (QWidget* tile : panel->findChildren<QWidget*>(QStringLiteral("explore-autocomplete-entry"))) {
            if (!tile->property("highlighted").toBool() || !tile->isVisibleTo(panel))
                continue;
            QAbstractScrollArea* shown = nullptr;
            for (QWidget* up = tile->parentWidget(); up && !shown; up = up->parentWidget())
                shown = qobject_cast<QAbstractScrollArea*>(up);
            if (!shown)
                return false;
            const QRect place(tile->mapTo(shown->viewport(), QPoint(0, 0)), tile->size());
            return shown->viewport()->rect().contains(place);
        }
        return false;
    };
    // Polled, since the list may reach its new position only after further events.
    EXPECT_TRUE(QTest::qWaitFor(litInView, 5000));

    // One wide and one narrow window, for the upper limit and for following the field. The
    // expectation uses the field's measured width, so it doesn't depend on the screen's margins.
    for (const int screenWidth : {1400, 300}) {
        SCOPED_TRACE(screenWidth);
        screen.resize(screenWidth, 800);
        // Lets the resize and the layouts it triggers run before the widths are read.
        QApplication::processEvents();
        EXPECT_EQ(panel->width(), std::min(field->width(), ExploreAutocompletePanel::kMaxWidth)) << field->width();
    }
}

// The open panel for the eye, its second entry highlighted: light, dark, and dark in Arabic.
TEST_F(ExploreAutocompleteScreenTest, ScreenshotsOfTheOpenPanelInLightDarkAndArabic)
{
    // Undoes the process-wide theme, language and direction on every way out of the test, a failed
    // ASSERT included.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    // The screen is new for each look, but the fixture's lookups go on counting, so the three
    // answers have the indexes 0, 1 and 2.
    int asked = 0;
    for (const Look& look : {Look{"light", false, "en"}, Look{"dark", true, "en"}, Look{"dark_arabic", true, "ar"}}) {
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().setLanguage(QString::fromLatin1(look.language), nullptr);
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        YouTubeExploreScreen screen(explore, inputs);
        screen.resize(1000, 640);
        screen.show();
        QLineEdit* field = screen.searchField();
        field->setFocus();
        // Explore and autocomplete notifiers are shared by the three screens, so the field is
        // emptied before typing.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("lofi"));
        clock->advance(std::chrono::milliseconds(300));
        // Nine suggestions, one above the limit of eight, with a long one among them to show how a
        // wide entry is drawn.
        lookups.answer(asked++, {"lofi hip hop", "lofi girl", "lofi beats to study to", "lofi rain", "lofi jazz", "lofi piano",
                                 "lofi chill mix for the long night shift at the harbour office", "lofi guitar", "lofi sleep"});
        ExploreAutocompletePanel* panel = screen.autocompletePanel();
        ASSERT_TRUE(panel->isVisible());
        // From no highlight, the first Down selects entry 0 and the second selects entry 1.
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_TRUE(screen.grab().save(folder + QStringLiteral("/explore_autocomplete_%1.png").arg(QString::fromLatin1(look.name))));
    }
}

} // namespace
} // namespace tarvo::test
