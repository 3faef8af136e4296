// The search suggestions under the home URL field: the panel over a real suggestions holder that
// asks a suggestion service served from 127.0.0.1, the keys, and the service's own answers.
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "core/network/youtube_suggest_service.h"
#include "core/services/recent_searches_service.h"
#include "core/storage/preferences_store.h"
#include "core/utils/url_classifier_service.h"
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"
#include "features/home/presentation/header/url_suggestions_overlay.h"
#include "support/await.h"
#include "support/test_http_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QDir>
#include "support/test_paths.h"
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Looks texts up by key, so the header checks hold whatever the wording of the loaded language is.
QString tr(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }

// Counts from 1, so numbered("s", 8) ends with s8 and equals the first eight entries of
// numbered("s", 11).
QStringList numbered(const char* stem, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QString::fromLatin1(stem) + QString::number(i);
    return out;
}

TEST(UrlSuggestionRules, OnlineRowsWinAndRecentOnesMatchTheTypedWords)
{
    // Six of the seven entries contain cat in some case; with at most five rows shown, cat 6 is
    // the one that falls off the end.
    const QStringList recent{QStringLiteral("Cat videos"), QStringLiteral("dogs"), QStringLiteral("funny CATS"),
                             QStringLiteral("cat 3"), QStringLiteral("cat 4"), QStringLiteral("cat 5"), QStringLiteral("cat 6")};
    struct Case {
        const char* name;
        QStringList online;
        const char* field;
        QList<UrlSuggestionRow> rows;
    };
    // The first value of a row tells a recent search (true) from an online suggestion (false), so
    // the comparison checks where a row comes from as well as its text.
    const auto recentRows = [](QStringList texts) {
        QList<UrlSuggestionRow> rows;
        for (const QString& t : texts)
            rows.append({true, t});
        return rows;
    };
    QList<UrlSuggestionRow> eightOnline;
    for (const QString& t : numbered("s", 8))
        eightOnline.append({false, t});
    // The first row has both online and matching recent entries and expects only the online ones:
    // the two lists are never mixed. The field's text is trimmed before matching, and a blank one
    // matches nothing, although every string contains the empty string.
    const Case cases[] = {
        {"online only, at most 8", numbered("s", 11), "cat", eightOnline},
        {"recent containing the words, case ignored, at most 5", {}, "  CAT ",
         recentRows({QStringLiteral("Cat videos"), QStringLiteral("funny CATS"), QStringLiteral("cat 3"),
                     QStringLiteral("cat 4"), QStringLiteral("cat 5")})},
        {"no recent match", {}, "horse", {}},
        {"blank query matches nothing", {}, "   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlSuggestionRows(c.online, recent, QString::fromLatin1(c.field)), c.rows) << c.name;
}

TEST(UrlSuggestionRules, ArrowKeysWalkTheRowsAndWrap)
{
    struct Step {
        int from, count;
        bool down;
        int to;
    };
    // -1 means no highlight. From there down goes to row 0 and up to the last row, and both wrap
    // at the ends; with no rows the result stays -1.
    const Step steps[] = {
        {-1, 3, true, 0}, {0, 3, true, 1}, {1, 3, true, 2}, {2, 3, true, 0},  // down four times from none
        {-1, 3, false, 2}, {0, 3, false, 2}, {2, 3, false, 1},                // up from none, first, last
        {-1, 0, true, -1}, {-1, 0, false, -1},
    };
    for (const Step& s : steps)
        EXPECT_EQ(movedSuggestionHighlight(s.from, s.count, s.down), s.to) << s.from << " of " << s.count << (s.down ? " down" : " up");
}

TEST(YouTubeSuggestAnswers, AreReadFromTheSecondElementInTheirCharacterSet)
{
    // The empty entry between the two words is left out, so no blank row can appear.
    EXPECT_EQ(YouTubeSuggestService::parseSuggestions(R"(["cat",["cat videos","","cats"]])", "application/json"),
              (QStringList{QStringLiteral("cat videos"), QStringLiteral("cats")}));
    // The byte e9 is é in ISO-8859-1 and not valid UTF-8 in this place, so the answer reads
    // correctly only if the charset of the content type is used.
    EXPECT_EQ(YouTubeSuggestService::parseSuggestions("[\"caf\xe9\",[\"caf\xe9 music\"]]", "text/javascript; charset=ISO-8859-1"),
              QStringList{QStringLiteral("café music")});
    // An array without a usable second element counts as no suggestions, whereas an answer that is
    // not an array, or not JSON, throws and so becomes an error.
    EXPECT_EQ(YouTubeSuggestService::parseSuggestions(R"(["cat"])", "application/json"), QStringList());
    EXPECT_EQ(YouTubeSuggestService::parseSuggestions(R"(["cat",{"a":1}])", "application/json"), QStringList());
    EXPECT_THROW(YouTubeSuggestService::parseSuggestions(R"({"cat":1})", "application/json"), std::exception);
    EXPECT_THROW(YouTubeSuggestService::parseSuggestions("not json", "application/json"), std::exception);
}

// Builds the real chain from the field through the overlay and the notifier to the service, with
// only the server replaced by a local one. The field belongs to the window, and the overlay is
// declared after the window, so the overlay is destroyed while its field still exists.
class UrlSuggestionsOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        ASSERT_TRUE(server.start());
        // The handler reads failing and manyAnswers when a request arrives, so a test can switch
        // them between keystrokes. The typed text is put into the JSON unescaped, so tests must
        // not type quotes or backslashes.
        server.route("GET", QStringLiteral("/complete/search"), [this](const HttpRequest& request) {
            if (failing)
                return HttpResponse::text(500, "down");
            const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            if (manyAnswers) {
                QStringList words;
                for (int i = 1; i <= 8; ++i)
                    words << QStringLiteral("\"%1 %2\"").arg(q).arg(i);
                return HttpResponse::text(200, "[\"" + q.toUtf8() + "\",[" + words.join(QLatin1Char(',')).toUtf8() + "]]",
                                          "application/json; charset=UTF-8");
            }
            return HttpResponse::text(200, "[\"" + q.toUtf8() + "\",[\"" + q.toUtf8() + " one\",\"" + q.toUtf8() + " two\",\"" +
                                               q.toUtf8() + " three\"]]",
                                      "application/json; charset=UTF-8");
        });
        // The server's address replaces the service's usual one, and so requestCount() sees each
        // lookup made by these tests.
        service = std::make_shared<YouTubeSuggestService>(SharedHttpClient::instance(), server.url());
        // A copy of the shared pointer goes into the callback, so the service stays alive as long
        // as the notifier can ask it.
        auto lookupService = service;
        notifier = std::make_shared<HomeSearchSuggestionsNotifier>(
            [lookupService](const QString& q) { return lookupService->getSuggestions(q); },
            [](const QString& text) { return UrlClassifierService::classify(text) == SmartInputType::searchKeyword; });
        auto* column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        column->addStretch(1);
        window.resize(700, 500);
        UrlSuggestionsOverlay::Sources sources;
        sources.suggestions = notifier;
        // The recent searches are stored in a temporary folder of this fixture, so each test
        // starts with none. The notifier is shared with the overlay, which lets a test change the
        // list from outside.
        recent = std::make_shared<RecentSearchesNotifier>(std::make_shared<RecentSearchesService>(
            std::make_shared<PreferencesStore>(preferences.filePath(QStringLiteral("prefs.json")))));
        sources.recentSearches = recent;
        sources.isSearchKeyword = [](const QString& text) {
            return UrlClassifierService::classify(text) == SmartInputType::searchKeyword;
        };
        // The overlay gets a question to ask and not a value, so it does not learn of a change by
        // itself; a test calls sync() or sends a key after changing loading.
        sources.isLoading = [this] { return loading; };
        // Notes the field's text at the moment of the call, which proves that the chosen row was
        // put into the field before the download was started.
        sources.onDownload = [this] { downloads.append(field->text()); };
        overlay = std::make_unique<UrlSuggestionsOverlay>(field, sources, 64);
        window.show();
        window.activateWindow();
        // A widget has the focus only while its window is active, so activation is waited for
        // before the focus; later checks of hasFocus() depend on both.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    }

    // Sends the text key by key, so the overlay goes through each intermediate text as it would
    // for a person typing.
    void type(const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // Returns the first label in the panel's header that has text, or an empty string when there
    // is no panel or no header.
    QString headerText() const
    {
        QFrame* panel = overlay->panel();
        auto* header = panel ? panel->findChild<QWidget*>(QStringLiteral("home-search-suggestions-header")) : nullptr;
        if (!header)
            return {};
        for (QLabel* label : header->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                return label->text();
        return {};
    }

    TestHttpServer server;
    std::shared_ptr<YouTubeSuggestService> service;
    std::shared_ptr<HomeSearchSuggestionsNotifier> notifier;
    QWidget window;
    QLineEdit* field = nullptr;
    std::unique_ptr<UrlSuggestionsOverlay> overlay;
    // Replaces the recent searches with these, the first the newest.
    void remember(const QStringList& searches)
    {
        // The list is filled from the back, since each added search goes to the front; the first
        // one given therefore ends up as the newest.
        recent->clearAll();
        for (auto it = searches.rbegin(); it != searches.rend(); ++it)
            recent->addSearch(*it);
    }

    QTemporaryDir preferences;
    std::shared_ptr<RecentSearchesNotifier> recent;
    QStringList downloads;
    bool loading = false;
    bool failing = false;
    bool manyAnswers = false;
};

TEST_F(UrlSuggestionsOverlayTest, OneCharacterOrALinkOpensNoPanel)
{
    // One character is too short, and the other three are taken for links, two of them without a
    // scheme. The keys arrive one at a time, so the count of 0 below also covers beginnings such
    // as "ht".
    for (const char* text : {"c", "https://example.com/watch", "example.com", "www.tarvo"}) {
        type(QString::fromLatin1(text));
        EXPECT_FALSE(overlay->isOpen()) << text;
        EXPECT_EQ(overlay->panel(), nullptr) << text;
    }
    EXPECT_EQ(server.requestCount(QStringLiteral("/complete/search")), 0);
}

TEST_F(UrlSuggestionsOverlayTest, RecentSearchesShowUntilOnlineSuggestionsReplaceThem)
{
    remember({QStringLiteral("cat videos"), QStringLiteral("dogs")});
    type(QStringLiteral("cat"));
    // Nothing is awaited before this check: the recent rows must be there right after the keys,
    // without an answer from the server.
    ASSERT_TRUE(overlay->isOpen());
    EXPECT_EQ(overlay->visibleSuggestions(), QStringList{QStringLiteral("cat videos")});
    EXPECT_EQ(headerText(), tr("youtubeSearch.recentSearches"));
    // Just one recent search contains cat, so a count of 3 can only mean that the online rows have
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    EXPECT_EQ(overlay->visibleSuggestions(),
              (QStringList{QStringLiteral("cat one"), QStringLiteral("cat two"), QStringLiteral("cat three")}));
    EXPECT_EQ(headerText(), tr("youtubeSearch.suggestions"));
    const HttpRequest asked = server.requests().last();
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("client")), QStringLiteral("firefox"));
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("ds")), QStringLiteral("yt"));
}

TEST_F(UrlSuggestionsOverlayTest, AnOpenPanelFollowsTheRecentSearchesAsTheyChange)
{
    // With lookups failing, no online rows can take the place of the recent ones during the
    // changes below.
    failing = true;
    remember({QStringLiteral("cat videos"), QStringLiteral("dogs")});
    type(QStringLiteral("cat"));
    // The lookup is left to end first, so a later change of the rows can come only from the list
    // of recent searches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().isLoading; }));
    ASSERT_EQ(overlay->visibleSuggestions(), QStringList{QStringLiteral("cat videos")});

    // Searches made elsewhere while the panel stands open, with no key pressed in the field.
    recent->addSearch(QStringLiteral("cat naps"));
    EXPECT_EQ(overlay->visibleSuggestions(), (QStringList{QStringLiteral("cat naps"), QStringLiteral("cat videos")}));
    ASSERT_NE(overlay->panel(), nullptr);
    recent->removeSearch(QStringLiteral("cat videos"));
    EXPECT_EQ(overlay->visibleSuggestions(), QStringList{QStringLiteral("cat naps")});
    recent->clearAll();
    EXPECT_TRUE(overlay->visibleSuggestions().isEmpty());
    // The two differ on purpose: isOpen() tells whether suggestions are wanted for the text, and
    // panel() is the widget drawn for them. Without rows and without loading, the overlay stays
    // open and draws nothing.
    EXPECT_EQ(overlay->panel(), nullptr);
    EXPECT_TRUE(overlay->isOpen());
}

TEST_F(UrlSuggestionsOverlayTest, WithoutRowsTheLoadingLineShowsAndAFailureLeavesNothingDrawn)
{
    failing = true;
    type(QStringLiteral("horse"));
    ASSERT_TRUE(overlay->isOpen());
    // Before the lookup ends there are no rows, so the loading line is the only reason for a panel
    // to exist; it has to go once the failure is in.
    ASSERT_NE(overlay->panel(), nullptr);
    EXPECT_NE(overlay->panel()->findChild<QWidget*>(QStringLiteral("home-search-suggestions-loading")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().isLoading; }));
    // Only the start of the message is compared. A missing error becomes an empty string and fails
    // the check in the ordinary way.
    EXPECT_TRUE(notifier->state().error.value_or(QString()).startsWith(QStringLiteral("Failed to fetch suggestions: HTTP 500")));
    EXPECT_TRUE(overlay->isOpen());
    EXPECT_EQ(overlay->panel(), nullptr);
}

TEST_F(UrlSuggestionsOverlayTest, KeysWalkTakeAndCloseTheRows)
{
    type(QStringLiteral("cat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    EXPECT_EQ(overlay->highlighted(), -1);
    QList<int> seen;
    // Four steps over three rows, so the last one has to wrap from 2 to 0.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(field, Qt::Key_Down);
        seen << overlay->highlighted();
    }
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 0}));
    // The caret does not move with the arrows.
    EXPECT_EQ(field->cursorPosition(), 3);

    // Escape closes and keeps text and focus; a caret move reopens with no highlight.
    QTest::keyClick(field, Qt::Key_Escape);
    // Closing must not touch the field: a person who pressed Escape can go on typing at once.
    EXPECT_FALSE(overlay->isOpen());
    EXPECT_EQ(field->text(), QStringLiteral("cat"));
    EXPECT_TRUE(field->hasFocus());
    // The caret goes from 3 to 2, and no text changes, so the move alone has to reopen the
    // suggestions. The highlight starts again at -1 and does not return to the old row.
    QTest::keyClick(field, Qt::Key_Left);
    ASSERT_TRUE(overlay->isOpen());
    EXPECT_EQ(overlay->highlighted(), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));

    // The list shrinking under the highlight moves it to the last row.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(overlay->highlighted(), 2);
    // Prepares the shrinking: the next text finds one recent match, and the failing server keeps
    // online rows from coming back.
    remember({QStringLiteral("cats and dogs")});
    failing = true;
    // The caret still stands at 2 after the Left key. Without End the s would land inside the word
    // and give cast, which matches no recent search.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral("s"));
    EXPECT_EQ(overlay->visibleSuggestions(), QStringList{QStringLiteral("cats and dogs")});
    // The highlight was on row 2 and one row is left, so it is cut to 1 - 1 = 0 and does not point
    // past the end.
    EXPECT_EQ(overlay->highlighted(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().isLoading; }));
    EXPECT_EQ(overlay->visibleSuggestions(), QStringList{QStringLiteral("cats and dogs")});
    failing = false;

    // Enter with a highlight takes the row: the field holds it, loses focus, the download runs.
    type(QStringLiteral("dog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    // Up reaches the last of the three rows from no highlight as well as from row 0, so the result
    // does not depend on where the highlight stood after typing.
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("dog three"));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(overlay->isOpen());
    EXPECT_EQ(downloads, QStringList{QStringLiteral("dog three")});
    // Taking a row also empties the notifier, so no old suggestions remain for the next time the
    // field is used.
    EXPECT_EQ(notifier->state(), HomeSearchSuggestionsState{});
}

// In large text the rows scroll within the panel's 360 pixels, and the highlighted row is brought
// into view whole: the last of eight suggestions can be walked to and read.
TEST_F(UrlSuggestionsOverlayTest, RowsOfLargeTextScrollWithinTheMaximumHeight)
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(40);
    QApplication::setFont(large);
    // The font belongs to the whole application. The guard puts it back even when an ASSERT leaves
    // the test early, so later tests measure with the usual one.
    const auto restored = qScopeGuard([before] { QApplication::setFont(before); });
    manyAnswers = true;
    type(QStringLiteral("cat"));
    // Eight rows at 40 points do not fit into the maximum height, so the panel has to scroll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 8 && overlay->panel(); }));
    QFrame* panel = overlay->panel();
    EXPECT_LE(panel->height(), UrlSuggestionsOverlay::kMaxHeight);
    QTest::keyClick(field, Qt::Key_Up);
    ASSERT_EQ(overlay->highlighted(), 7);
    // The panel is asked for again after the key, so the test does not depend on the same widget
    // surviving a change of highlight.
    panel = overlay->panel();
    auto* last = panel->findChild<QFrame*>(QStringLiteral("home-search-suggestion-7"));
    ASSERT_NE(last, nullptr);
    // Lets pending layout and scroll events run; positions read earlier could still be those from
    // before the scrolling.
    QCoreApplication::processEvents();
    // The row's rectangle in panel coordinates must lie wholly inside the panel. The height check
    // after it rules out the other way to fit, which is to press the rows flat.
    const QRect shown(last->mapTo(panel, QPoint(0, 0)), last->size());
    EXPECT_TRUE(panel->rect().contains(shown)) << shown.y() << "+" << shown.height() << " in " << panel->height();
    EXPECT_GE(shown.height(), last->sizeHint().height()) << "a row is never squeezed";
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/home_header"));
    EXPECT_TRUE(window.grab().save(buildDir() + QStringLiteral("/screenshots/home_header/suggestions-large-text.png")));
}

TEST_F(UrlSuggestionsOverlayTest, EnterWithoutAHighlightIsLeftToTheField)
{
    int submitted = 0;
    // Counts the line edit's own signal. Exactly 1 means that the overlay let the key through and
    // did not send it a second time; with a highlight the same key would take a row.
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++submitted; });
    type(QStringLiteral("cat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(downloads.isEmpty());
}

TEST_F(UrlSuggestionsOverlayTest, HoverHighlightsAClickTakesAndLoadingCloses)
{
    type(QStringLiteral("cat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    auto* second = overlay->panel()->findChild<QFrame*>(QStringLiteral("home-search-suggestion-1"));
    ASSERT_NE(second, nullptr);
    // The event is sent straight to the row, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(second, &enter);
    EXPECT_EQ(overlay->highlighted(), 1);
    // Down goes on from the hovered row, 1 to 2: pointer and keys move one shared highlight.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(overlay->highlighted(), 2);

    // While loading nothing shows, and a row cannot be taken.
    loading = true;
    // The flag alone changes nothing until the overlay asks for it, so sync() is what closes the
    // panel. The caret key after it would reopen the panel at any other time.
    overlay->sync();
    EXPECT_FALSE(overlay->isOpen());
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_FALSE(overlay->isOpen());
    loading = false;

    // Takes the caret back to the end. With loading off again this move is enough to open the
    // panel, with no call of sync().
    QTest::keyClick(field, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    // The panel was closed in between, so the row is looked up anew; the earlier pointer may refer
    // to a deleted widget.
    second = overlay->panel()->findChild<QFrame*>(QStringLiteral("home-search-suggestion-1"));
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    // The download is waited for, so it may also start from a later event than the click itself.
    // Row 1 is the second suggestion, hence cat two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !downloads.isEmpty(); }));
    EXPECT_EQ(downloads, QStringList{QStringLiteral("cat two")});
}

} // namespace

namespace {

TEST_F(UrlSuggestionsOverlayTest, ThePanelFollowsTheFieldWhenTheWindowIsResized)
{
    type(QStringLiteral("cat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->visibleSuggestions().size() == 3; }));
    ASSERT_NE(overlay->panel(), nullptr);
    EXPECT_EQ(overlay->panel()->width(), field->width());
    window.resize(900, 500);
    // Asks for the panel on every try, since it may follow the field only after some events and
    // may be absent for a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->panel() && overlay->panel()->width() == field->width(); }));
    // Shows that the field really grew: it could not be wider than the first window of 700, so
    // equal widths above cannot be those from before the resize.
    EXPECT_GT(field->width(), 700);
    // The panel begins 6 pixels below the field, in window coordinates: a field at y 10 with a
    // height of 30 puts it at 46.
    EXPECT_EQ(overlay->panel()->y(), field->mapTo(&window, QPoint(0, field->height() + 6)).y());
}

} // namespace
