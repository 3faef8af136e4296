// TikTok authors searched through a user-search service over TLS on 127.0.0.1 (handles and
// profiles standing in when it finds nobody or fails, the body cap, short links followed by hand),
// the search state's generations and paging, and Instagram's exact profiles.

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "converter/studio_app_look.h"
#include "features/instagram_search/presentation/instagram_author_search_notifier.h"
#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "features/tiktok_search/presentation/tiktok_author_search_notifier.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"
#include "source_analysis/author_search_fixture.h"
#include "support/await.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"
#include "support/unreachable_youtube_search.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTest>

#include "support/test_paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;


// Runs the author searches against a local server: setAnswer() sets what the user-search service
// replies, queries keeps the requests it received, and source() gives a TikTok search pointed at
// that server. awaitTask() blocks until a coroutine ends, and failure() turns a thrown error into
// text, empty when the search succeeds. The later tests stack the notifier, the list view and the
// sheet on the same source, so an answer has to be set before the search that should meet it
// starts.
TEST_F(AuthorSearchTest, ExactAuthorsComeFromHandlesAndProfileAddressesOnly)
{
    const auto search = source();
    // Each input stands beside the handle it should give, with nullopt for text that names nobody
    // exactly. One letter after the @ is too short and 25 are too many. A bare word such as maker
    // stays a search word, because without the @ or a profile address it could be part of a name.
    // The spelling is kept, so Maker is not lowered.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("@maker.one"), QStringLiteral("maker.one")},
        {QStringLiteral("https://127.0.0.1/@Maker/video/1"), QStringLiteral("Maker")},
        {QStringLiteral("127.0.0.1/@maker"), QStringLiteral("maker")},
        {QStringLiteral("@m"), std::nullopt},
        {QStringLiteral("@") + QString(25, QLatin1Char('a')), std::nullopt},
        {QStringLiteral("maker"), std::nullopt},
    };
    for (const auto& [input, handle] : cases) {
        // A missing author is turned into nullopt before the comparison, so the optional is not
        // read when it is empty.
        const auto author = search->exactAuthorFromInput(input);
        EXPECT_EQ(author ? std::optional<QString>(author->uniqueId) : std::nullopt, handle) << input.toStdString();
    }
    // Being too short for an exact author does not empty the search: @m names nobody, yet it still
    // gives the keyword m with its @ taken off.
    EXPECT_EQ(search->normalizedKeyword(QStringLiteral("@m")), QStringLiteral("m"));
    EXPECT_EQ(search->exactAuthorFromInput(QStringLiteral("@maker"))->profileUrl, QStringLiteral("https://127.0.0.1/@maker"));
}

TEST_F(AuthorSearchTest, MapsAPageDroppingRepeatsAndUnsafePictures)
{
    // Four users go in and two should come out. ANN repeats ann once case is ignored, and the
    // first one stays; the last has a handle of blanks only. The picture at a plain http address
    // is dropped, but bob himself is kept without it.
    const QJsonArray users{asUser("ann", {{"avatarMedium", "https://cdn.test/a.jpg"}, {"verified", true}}),
                           asUser("ANN"), asUser("bob", {{"avatarThumb", "http://cdn.test/b.jpg"}}),
                           QJsonObject{{"user", QJsonObject{{"uniqueId", "  "}}}}};
    // An undefined value leaves its key out of a JSON object, so this answer has more pages but
    // carries no cursor.
    setAnswer(HttpResponse::text(200, asAnswer(users, QJsonValue::Undefined, true), "application/json"));
    // The search starts at cursor 40. With two authors mapped, the next cursor has to be 40 + 2 =
    // 42; counting the four users received would give 44.
    const TikTokAuthorSearchPage page = awaitTask(source()->search(QStringLiteral("dance"), 40));
    EXPECT_EQ(handles(page.authors), (QStringList{"ann", "bob"}));
    EXPECT_EQ(page.authors.first().avatarUrl, QStringLiteral("https://cdn.test/a.jpg"));
    EXPECT_TRUE(page.authors.first().isVerified);
    EXPECT_EQ(page.authors.first().nickname, QStringLiteral("Name ann"));
    EXPECT_EQ(page.authors.first().id, QStringLiteral("7001"));
    EXPECT_EQ(page.authors.first().followerCount, 1500);
    EXPECT_EQ(page.authors.at(1).avatarUrl, std::nullopt);
    // No cursor in the answer: it moves on by the authors mapped.
    EXPECT_EQ(page.nextCursor, 42);
    EXPECT_TRUE(page.hasMore);
    // This must stop the test when it fails, since first() on an empty list is undefined. It also
    // shows that one search sends one request.
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries.first().queryItemValue("keywords"), QStringLiteral("dance"));
    EXPECT_EQ(queries.first().queryItemValue("count"), QStringLiteral("20"));
    EXPECT_EQ(queries.first().queryItemValue("cursor"), QStringLiteral("40"));

    // A cursor that does not advance ends paging.
    setAnswer(HttpResponse::text(200, asAnswer({asUser("cat")}, 0, true), "application/json"));
    // The search starts at 5 and the service answers 0. Following that cursor would fetch the same
    // authors over and over, so hasMore turns false although the answer claims there is more.
    EXPECT_FALSE(awaitTask(source()->search(QStringLiteral("dance"), 5)).hasMore);

    // Ids are 64-bit numbers; one written as a JSON number is read to its last digit.
    setAnswer(HttpResponse::text(200, asAnswer({asUser("dan", {{"id", QJsonValue(qint64(6881290705605477381))}})}, 0, false),
                                 "application/json"));
    // The id lies far above 2^53, where a double no longer holds each whole number, so a detour
    // through a double would change its last digits. value(0) gives an empty author when the list
    // is empty, and the test then fails on the comparison instead of crashing.
    EXPECT_EQ(awaitTask(source()->search(QStringLiteral("dance"), 0)).authors.value(0).id, QStringLiteral("6881290705605477381"));
}

TEST_F(AuthorSearchTest, FailuresAndTheExactAuthorStandingIn)
{
    // A case holds one answer, the failure a plain word should meet, and whether a search for a
    // handle still finds its author despite that answer. An empty failure means the search
    // succeeds with no authors.
    struct Case {
        const char* name;
        HttpResponse response;
        QString failure;
        bool standsIn;
    };
    // 2 * 1024 * 1024 + 1 is 2097153 bytes, one more than the cap allows.
    HttpResponse large = HttpResponse::text(200, QByteArray(2 * 1024 * 1024 + 1, ' '), "application/json");
    HttpResponse counted = large;
    // Without a Content-Length header the size can't be refused up front. The source has to count
    // the bytes as they arrive, so this copy takes another path to the same failure.
    counted.omitContentLength = true;
    // The cases fall into two groups. When the service replies with an error code or with data
    // that can't be read, the search fails even for a handle. When the status is bad, the body is
    // too large or nobody is found, the handle stands in as the one author. The byte 0xff can't
    // occur in UTF-8, so the third body is invalid although its JSON looks whole.
    const QList<Case> cases{
        {"code 5", HttpResponse::text(200, asAnswer({}, 0, false, 5)), "TikTok search is temporarily unavailable", false},
        {"not json", HttpResponse::text(200, "<html>"), "TikTok search returned invalid data", false},
        {"bad utf-8", HttpResponse::text(200, "{\"code\":0,\"data\":{\"x\":\"\xff\"}}"), "TikTok search returned invalid data", false},
        {"status", HttpResponse::text(503, "busy"), "TikTok search returned HTTP 503", true},
        {"declared 2 MiB", large, "TikTok search response was too large", true},
        {"counted 2 MiB", counted, "TikTok search response was too large", true},
        {"nobody", HttpResponse::text(200, asAnswer({}, 0, false)), QString(), true},
    };
    for (const Case& c : cases) {
        // The answer stays set until the next call, so the plain word and the handle below meet
        // the same one.
        setAnswer(c.response);
        // The word dance holds no handle that could stand in, so the failure itself comes through.
        const QString word = failure(source()->search(QStringLiteral("dance")));
        EXPECT_EQ(word, c.failure.isEmpty() ? QString() : QStringLiteral("TikTokAuthorSearchException: ") + c.failure) << c.name;
        if (c.standsIn) {
            const TikTokAuthorSearchPage page = awaitTask(source()->search(QStringLiteral("@maker")));
            EXPECT_EQ(handles(page.authors), QStringList{"maker"}) << c.name;
        } else {
            EXPECT_FALSE(failure(source()->search(QStringLiteral("@maker"))).isEmpty()) << c.name;
        }
    }
    HttpResponse slow = HttpResponse::text(200, asAnswer({}, 0, false));
    // Four seconds is longer than this source waits, so the search gives up before the headers
    // arrive.
    slow.headerDelay = std::chrono::milliseconds(4000);
    setAnswer(slow);
    EXPECT_EQ(failure(source()->search(QStringLiteral("dance"))), QStringLiteral("TikTokAuthorSearchException: TikTok search timed out"));
    // The slow answer is still set, yet the failure is not a timeout: blanks are refused before
    // any wait for the service.
    EXPECT_EQ(failure(source()->search(QStringLiteral("  "))), QStringLiteral("TikTokAuthorSearchException: A search query is required"));
}

TEST_F(AuthorSearchTest, ShortLinksAreFollowedByHandWithinTikTok)
{
    // Each hop sends the reader to the next, hop0 to hop1 and on to hop5, which points at a hop6
    // that has no route. The chain is longer than the source will follow. The index is captured by
    // value because the handlers run after the loop has moved on.
    for (int i = 0; i < 6; ++i)
        server.route("GET", QStringLiteral("/t/hop%1").arg(i), [this, i](const HttpRequest&) {
            return HttpResponse::redirect(origin() + QStringLiteral("/t/hop%1").arg(i + 1));
        });
    server.route("GET", QStringLiteral("/t/good"), [this](const HttpRequest&) {
        return HttpResponse::redirect(origin() + QStringLiteral("/@maker?lang=en"));
    });
    // localhost reaches the same server on the same port, but under another name than 127.0.0.1.
    // The refusal therefore rests on the host's name and not on where the connection ends.
    server.route("GET", QStringLiteral("/t/away"), [this](const HttpRequest&) {
        return HttpResponse::redirect(QStringLiteral("https://localhost:%1/@maker").arg(server.port()));
    });
    server.route("GET", QStringLiteral("/t/plain"), [](const HttpRequest&) { return HttpResponse::text(200, "page"); });
    const auto search = source();
    // The address comes back as the redirect gave it, with its query still on; taking the handle
    // out of it is left to a later step.
    EXPECT_EQ(awaitTask(search->resolveShortLink(origin() + QStringLiteral("/t/good"))), origin() + QStringLiteral("/@maker?lang=en"));
    // Returns the message of the failure, or an empty string when the link resolves, so a link
    // that wrongly succeeds shows up as a mismatch below. message() leaves out the class name that
    // failure() puts in front.
    const auto fails = [&](const QString& path) {
        try {
            awaitTask(search->resolveShortLink(origin() + path));
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(fails(QStringLiteral("/t/hop0")), QStringLiteral("TikTok short link had too many redirects"));
    EXPECT_EQ(fails(QStringLiteral("/t/away")), QStringLiteral("TikTok short link redirected outside TikTok"));
    // A short link that answers with a page instead of a redirect leads nowhere, so even a 200
    // counts as a failure.
    EXPECT_EQ(fails(QStringLiteral("/t/plain")), QStringLiteral("TikTok short link returned HTTP 200"));
    // Counts the requests of the long chain alone, since the other links share the server's
    // record. hop0 to hop4 make five; hop5 has a route but must not be asked for.
    int hops = 0;
    for (const HttpRequest& request : server.requests())
        if (request.path.startsWith(QStringLiteral("/t/hop")))
            ++hops;
    EXPECT_EQ(hops, 5);
    // Without its scheme a short link is only text.
    EXPECT_EQ(awaitTask(search->resolveShortLink(QStringLiteral("127.0.0.1/t/good"))), QStringLiteral("127.0.0.1/t/good"));

    // A search of a short link searches the handle it leads to.
    setAnswer(HttpResponse::text(200, asAnswer({}, 0, false), "application/json"));
    // The steps run together here: the link resolves to a profile address, its handle maker
    // becomes the keyword, and since the service finds nobody the same handle stands in as the
    // author.
    const TikTokAuthorSearchPage page = awaitTask(search->search(origin() + QStringLiteral("/t/good")));
    EXPECT_EQ(handles(page.authors), QStringList{"maker"});
    EXPECT_EQ(queries.last().queryItemValue("keywords"), QStringLiteral("maker"));
}

TEST_F(AuthorSearchTest, TheStateKeepsOnlyTheLatestSearchAndPagesWithoutRepeats)
{
    // The notifier keeps the list, the cursor and the error between calls, so the steps below
    // build on one another and their order matters.
    TikTokAuthorSearchNotifier notifier(source());
    setAnswer(HttpResponse::text(200, asAnswer({asUser("ann"), asUser("bob")}, 20, true), "application/json"));
    awaitTask(notifier.search(QStringLiteral("dance")));
    EXPECT_EQ(handles(notifier.state().authors), (QStringList{"ann", "bob"}));
    EXPECT_TRUE(notifier.state().hasMore);

    // BOB repeats an author of the first page in other letters, and cat comes twice within this
    // page. Merging has to check both against the list and within the page, and it keeps the
    // earlier spelling bob.
    setAnswer(HttpResponse::text(200, asAnswer({asUser("BOB"), asUser("cat"), asUser("cat")}, 40, false), "application/json"));
    awaitTask(notifier.loadMore());
    EXPECT_EQ(handles(notifier.state().authors), (QStringList{"ann", "bob", "cat"}));
    EXPECT_FALSE(notifier.state().hasMore);
    EXPECT_EQ(notifier.state().cursor, 40);

    // A load-more failure keeps the list; only a retry tries again.
    setAnswer(HttpResponse::text(200, asAnswer({asUser("ann")}, 20, true), "application/json"));
    awaitTask(notifier.search(QStringLiteral("dance")));
    setAnswer(HttpResponse::text(500, "down"));
    awaitTask(notifier.loadMore());
    EXPECT_EQ(notifier.state().error, QStringLiteral("TikTokAuthorSearchException: TikTok search returned HTTP 500"));
    EXPECT_EQ(handles(notifier.state().authors), QStringList{"ann"});
    setAnswer(HttpResponse::text(200, asAnswer({asUser("dan")}, 40, false), "application/json"));
    // The service is well again by now, so a request made here would have added dan. The error
    // still standing shows that loadMore() does nothing after a failure, which keeps a list
    // resting at its end from asking again and again.
    awaitTask(notifier.loadMore());
    EXPECT_TRUE(notifier.state().error.has_value());
    awaitTask(notifier.retryLoadMore());
    EXPECT_EQ(handles(notifier.state().authors), (QStringList{"ann", "dan"}));

    // A search overtaken by a clear changes nothing; a failing handle search shows the handle.
    HttpResponse slow = HttpResponse::text(200, asAnswer({asUser("late")}, 20, false));
    // The delay keeps the answer under way long enough for clear() to come first.
    slow.headerDelay = std::chrono::milliseconds(300);
    setAnswer(slow);
    // The coroutine runs as far as its first wait as soon as it is called, so the request is
    // already out when clear() follows. The task is kept to be awaited afterwards.
    QCoro::Task<> overtaken = notifier.search(QStringLiteral("late"));
    notifier.clear();
    // Waiting for the overtaken search to end gives its late answer the chance to do harm;
    // comparing the state earlier would prove nothing. A task can only be moved, hence the
    // std::move.
    awaitTask(std::move(overtaken));
    EXPECT_EQ(notifier.state(), TikTokAuthorSearchState{});
    // The source itself throws for code 5 even when a handle is searched, as the failure cases
    // above show. The author found here is therefore put in by the notifier, which also leaves the
    // error empty.
    setAnswer(HttpResponse::text(200, asAnswer({}, 0, false, 5)));
    awaitTask(notifier.search(QStringLiteral("@maker")));
    EXPECT_EQ(handles(notifier.state().authors), QStringList{"maker"});
    EXPECT_EQ(notifier.state().error, std::nullopt);
}

// The next page is asked for while 500 or less remain below the visible part of the list.
TEST_F(AuthorSearchTest, TheTikTokListAsksForItsNextPageFiveHundredBeforeItsEnd)
{
    // The view and the test share the notifier, so the test can read the state the view is driven
    // by.
    auto notifier = std::make_shared<TikTokAuthorSearchNotifier>(source());
    TikTokAuthorSearchView view(notifier, [](QString) {});
    // The view is kept low so that forty rows run far past its visible part and there is something
    // to scroll.
    view.resize(420, 360);
    view.show();
    QJsonArray users;
    for (int i = 0; i < 40; ++i)
        users.append(asUser(QStringLiteral("author%1").arg(i)));
    setAnswer(HttpResponse::text(200, asAnswer(users, 40, true), "application/json"));
    view.search(QStringLiteral("dance"));
    // The size alone is not enough: a list still marked as loading could turn away the request for
    // the next page tested below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().authors.size() == 40 && !notifier->state().isLoading; }, 10000));
    // The authors stand apart on thin rules: one between each two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.findChildren<QFrame*>(QStringLiteral("tiktok-author-divider")).size() == 39; }, 5000));
    QScrollArea* scroll = view.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // The rows get their heights after the state has changed, so the scroll range is waited for. A
    // range above 1200 leaves room for a place 501 before the end that is well away from the top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 1200; }, 5000));
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/source_analysis"));
    view.grab().save(buildDir() + QStringLiteral("/screenshots/source_analysis/tiktok-author-list.png"));

    // This leaves 501 below the visible part, one more than the distance at which the next page is
    // asked for.
    bar->setValue(bar->maximum() - TikTokAuthorSearchView::kPageAheadDistance - 1);
    EXPECT_FALSE(notifier->state().isLoadingMore) << "further than 500 from the end";
    // The next page is set before the bar moves, because the move itself sends the request.
    setAnswer(HttpResponse::text(200, asAnswer({asUser("later")}, 41, false), "application/json"));
    // Exactly 500 remain now, and the limit counts as reached. The loading flag is read with no
    // event loop in between, so the scroll has to start the load at once.
    bar->setValue(bar->maximum() - TikTokAuthorSearchView::kPageAheadDistance);
    EXPECT_TRUE(notifier->state().isLoadingMore);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->state().authors.size() == 41; }, 10000));
}

TEST(InstagramAuthorSearch, OnlyExactProfilesAreFound)
{
    // Unlike on TikTok, a bare word counts as a username here. Profile addresses may end in reels
    // or posts, while a post's address, an unknown path below a name and the site's own word
    // explore give no profile. 31 letters are too many.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("@some.one"), QStringLiteral("some.one")},
        {QStringLiteral("some_one"), QStringLiteral("some_one")},
        {QStringLiteral("https://www.instagram.com/Some.One/"), QStringLiteral("Some.One")},
        {QStringLiteral("instagram.com/someone/reels"), QStringLiteral("someone")},
        {QStringLiteral("https://instagram.com/someone/posts/"), QStringLiteral("someone")},
        {QString(31, QLatin1Char('a')), std::nullopt},
        {QStringLiteral("explore"), std::nullopt},
        {QStringLiteral("https://www.instagram.com/p/Cabc/"), std::nullopt},
        {QStringLiteral("https://www.instagram.com/a/b/c"), std::nullopt},
    };
    for (const auto& [input, username] : cases) {
        const auto profile = InstagramAuthorSearchDataSource::exactAuthorFromInput(input);
        EXPECT_EQ(profile ? std::optional<QString>(profile->username) : std::nullopt, username) << input.toStdString();
    }
    // No server is involved: a profile is made from the input alone, so the state can be read
    // right after search() returns.
    InstagramAuthorSearchNotifier notifier(std::make_shared<InstagramAuthorSearchDataSource>());
    notifier.search(QStringLiteral("@Some.One"));
    ASSERT_EQ(notifier.state().authors.size(), 1);
    // The id is lowered so that two spellings of a name are the same author, while the address
    // keeps the spelling typed.
    EXPECT_EQ(notifier.state().authors.first().id, QStringLiteral("some.one"));
    EXPECT_EQ(notifier.state().authors.first().profileUrl, QStringLiteral("https://www.instagram.com/Some.One/"));
    notifier.search(QStringLiteral("explore"));
    EXPECT_EQ(notifier.state().error,
              QStringLiteral("InstagramAuthorSearchException: Enter an Instagram profile URL or exact @username"));
}

TEST(TikTokAuthorSearchResultItem, CountsReadCompactly)
{
    // Counts are written in the language on show.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // Below a thousand a count is written out. From there on it is divided and rounded to one
    // decimal, which stays even when it is zero: 1000 gives 1.0K, 2340000 gives 2.3M and
    // 1260000000, or 1.26 billion, gives 1.3B.
    const QList<std::pair<qint64, QString>> cases{{950, "950"},        {999, "999"},         {1000, "1.0K"},
                                                  {1500, "1.5K"},      {1000000, "1.0M"},    {2340000, "2.3M"},
                                                  {1260000000, "1.3B"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(TikTokAuthorSearchResultItem::compactCount(count), text) << count;
}

TEST(TikTokAuthorSearchResultItem, ANarrowRowPutsItsCountsOnMoreLinesInsteadOfCuttingThem)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    TikTokAuthorSearchResult author;
    author.id = author.uniqueId = QStringLiteral("harbour.walks");
    author.nickname = QStringLiteral("Harbour");
    // Together with the private mark, these two counts give the row the three marks expected
    // below.
    author.followerCount = 1260000000;
    author.videoCount = 2340000;
    author.isPrivate = true;
    TikTokAuthorSearchResultItem row(author, [] {}, nullptr, false);
    auto* counts = row.findChild<QWidget*>(QStringLiteral("tiktok-author-counts"));
    ASSERT_TRUE(counts);
    // Only direct children are taken, so that widgets nested inside a mark are not counted as
    // marks of their own.
    const QList<QWidget*> marks = counts->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(marks.size(), 3);
    const struct {
        int width;
        bool oneLine;
    } cases[] = {{600, true}, {200, false}};
    for (const auto& c : cases) {
        // The row's height depends on its width, because wrapped marks need more lines.
        // heightForWidth() gives -1 where a widget has no such rule, and the size hint is used
        // then.
        row.resize(c.width, row.heightForWidth(c.width) > 0 ? row.heightForWidth(c.width) : row.sizeHint().height());
        row.show();
        // Layouts settle through posted events; without this the positions below could still be
        // those of the previous width.
        QApplication::processEvents();
        bool sameLine = true;
        for (QWidget* mark : marks) {
            sameLine = sameLine && mark->y() == marks.first()->y();
            // A mark's geometry is relative to the widget that holds the marks, so its right edge
            // is mapped to the row before it is compared with the row's width.
            EXPECT_LE(counts->mapTo(&row, mark->geometry().bottomRight()).x(), row.width()) << c.width;
            // The holder has to grow with its lines, or the lower marks would be cut off at its
            // bottom edge.
            EXPECT_LE(mark->geometry().bottom(), counts->height()) << c.width;
        }
        EXPECT_EQ(sameLine, c.oneLine) << c.width;
        QDir().mkpath(buildDir() + QStringLiteral("/screenshots/source_analysis"));
        row.grab().save(buildDir() + QStringLiteral("/screenshots/source_analysis/tiktok-author-row-%1.png").arg(c.width));
    }
}

// A name or handle too long for the row stays on its one line, cut with an ellipsis, and never
// widens the row; the verified mark stays right after the name. In either reading way.
TEST(TikTokAuthorSearchResultItem, ALongNameAndHandleStayOnOneLineCutWithAnEllipsis)
{
    TikTokAuthorSearchResult tiktok;
    // The handle has 24 letters, one fewer than the length refused as an exact author, so it is
    // about as wide as a handle gets.
    tiktok.id = tiktok.uniqueId = QStringLiteral("a_handle_of_24_letters_x");
    tiktok.nickname = QStringLiteral("A display name much longer than any row in the search sheet could hold");
    tiktok.isVerified = true;
    tiktok.followerCount = 1500;
    InstagramAuthorSearchResult instagram;
    instagram.id = instagram.username = QStringLiteral("some.account.with.a.name_of_30");
    instagram.displayName = QStringLiteral("@") + instagram.username;
    const test::ApplicationLookRestorer applicationLook;
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/source_analysis"));
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true},
                                               std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        QApplication::setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const QString way = QString::fromLatin1(look);
        // Both rows are built after the language, direction and theme are set, so they start out
        // in the look under test.
        TikTokAuthorSearchResultItem tiktokRow(tiktok, [] {}, nullptr, false);
        InstagramAuthorSearchResultItem instagramRow(instagram, [] {}, nullptr, false);
        const struct {
            QWidget* row;
            QString name;
            QStringList lines;
        } rows[] = {{&tiktokRow, QStringLiteral("tiktok"), {tiktok.nickname, QStringLiteral("@") + tiktok.uniqueId}},
                    {&instagramRow, QStringLiteral("instagram"),
                     {instagram.displayName, QStringLiteral("instagram.com/") + instagram.username}}};
        for (const auto& r : rows) {
            const int width = 240;
            // The smallest width must not follow the text, or one long name would force the whole
            // list wider than the sheet.
            EXPECT_LE(r.row->minimumSizeHint().width(), width) << r.name.toStdString();
            r.row->resize(width, r.row->sizeHint().height());
            r.row->show();
            QApplication::processEvents();
            for (const QString& line : r.lines) {
                QLabel* shown = nullptr;
                // A label matches when it shows the whole line, or when it ends in an ellipsis and
                // what stands before it begins the line: @a_handle… without its last character
                // begins @a_handle_of_24_letters_x. This finds the label wherever the cut falls.
                for (QLabel* label : r.row->findChildren<QLabel*>())
                    if (label->text() == line || (label->text().endsWith(QChar(0x2026)) &&
                                                  line.startsWith(label->text().chopped(1))))
                        shown = label;
                ASSERT_TRUE(shown) << r.name.toStdString() << " " << line.toStdString();
                // The search above also accepts an uncut label, so the cut itself is checked here:
                // at 240 neither line may fit whole.
                EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
                // One and a half line heights leave room for some padding but not for a second
                // line.
                EXPECT_LE(shown->height(), shown->fontMetrics().height() * 3 / 2) << line.toStdString();
                const QRect place(shown->mapTo(r.row, QPoint(0, 0)), shown->size());
                EXPECT_TRUE(r.row->rect().contains(place)) << line.toStdString();
                // The shortened text must itself fit inside its label; otherwise the ellipsis
                // could be clipped away at the edge.
                EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width())
                    << line.toStdString();
            }
            r.row->grab().save(buildDir() + QStringLiteral("/screenshots/source_analysis/%1-long-row-%2.png").arg(r.name, way));
            // Given the room it asks for, and not a pixel more, every line stands whole.
            r.row->resize(r.row->sizeHint());
            QApplication::processEvents();
            // Growing the row has to bring the full text back, so a label must shorten from the
            // text it was given and not from what it shows at the moment.
            for (const QString& line : r.lines) {
                bool whole = false;
                for (QLabel* label : r.row->findChildren<QLabel*>())
                    whole = whole || label->text() == line;
                EXPECT_TRUE(whole) << r.name.toStdString() << " " << line.toStdString();
            }
        }
        // By now the row has the width it asked for, and the verified mark has to lie inside it
        // beside the full name.
        auto* badge = tiktokRow.findChild<QWidget*>(QStringLiteral("tiktok-author-verified"));
        ASSERT_TRUE(badge);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_TRUE(tiktokRow.rect().contains(QRect(badge->mapTo(&tiktokRow, QPoint(0, 0)), badge->size())));
    }
    // The reading direction and the language belong to the whole process, so they are set back for
    // the tests that run after this one.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// For assistive technology a row is one element named by its name and handle: a button that a
// press action taps when it has a tap action; in following mode only its follow control stands
// beside it, and there is nothing to press on the row itself.
TEST(TikTokAuthorSearchResultItem, AssistiveTechnologyMeetsOneElementPerRow)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    TikTokAuthorSearchResult tiktok;
    tiktok.id = tiktok.uniqueId = QStringLiteral("harbour.walks");
    tiktok.nickname = QStringLiteral("Harbour");
    tiktok.followerCount = 1500;
    InstagramAuthorSearchResult instagram;
    instagram.id = instagram.username = QStringLiteral("some.one");
    instagram.displayName = QStringLiteral("@some.one");
    // Both rows that can be tapped add to this one counter, so each case below compares it with
    // its value just before the press.
    int taps = 0;
    auto* follow = new QPushButton(QStringLiteral("Follow"));
    TikTokAuthorSearchResultItem tappable(tiktok, [&taps] { ++taps; }, nullptr, false);
    // An empty tap action makes this a row in following mode: it reads as a group, and its follow
    // button is its one accessible child.
    TikTokAuthorSearchResultItem following(tiktok, {}, follow, true);
    InstagramAuthorSearchResultItem profile(instagram, [&taps] { ++taps; }, nullptr, false);
    const struct {
        QWidget* row;
        QAccessible::Role role;
        QString name;
        QList<QObject*> children;
        bool pressable;
    } cases[] = {
        {&tappable, QAccessible::Button, QStringLiteral("Harbour, @harbour.walks"), {}, true},
        {&following, QAccessible::Grouping, QStringLiteral("Harbour, @harbour.walks"), {follow}, false},
        {&profile, QAccessible::Button,
         QStringLiteral("@some.one, ") + l10n(QStringLiteral("source_analysis.instagramProfile")), {}, true},
    };
    for (const auto& c : cases) {
        c.row->show();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c.row);
        ASSERT_TRUE(node) << c.name.toStdString();
        EXPECT_EQ(node->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(node->text(QAccessible::Name), c.name);
        // The row's labels must not turn up here. Their text is already part of the row's own
        // name, and it would be read out twice.
        QList<QObject*> children;
        for (int i = 0; i < node->childCount(); ++i)
            children << node->child(i)->object();
        EXPECT_EQ(children, c.children) << c.name.toStdString();
        QAccessibleActionInterface* actions = node->actionInterface();
        ASSERT_TRUE(actions);
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), c.pressable);
        const int before = taps;
        // The press is sent even to the row that does not offer it, and there it has to leave the
        // counter alone.
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(taps, before + (c.pressable ? 1 : 0)) << c.name.toStdString();
    }
}

// The search button is busy while the search of the tab on show loads its first page: on the
// TikTok tab, while TikTok's authors are asked for, though YouTube searches nothing.
TEST_F(AuthorSearchTest, TheSearchButtonFollowsTheSearchOfTheTabOnShow)
{
    auto* sheet = new YouTubeSearchSheet(QString(), sheetInputs([](QString) {}));
    // The qualified name calls QDialog's own show() directly, whatever the sheet itself declares
    // under that name.
    sheet->QDialog::show();
    auto* button = sheet->findChild<QPushButton*>(QStringLiteral("youtube-search-submit"));
    auto* ring = sheet->findChild<QWidget*>(QStringLiteral("youtube-search-submit-progress"));
    ASSERT_TRUE(button && ring);
    setAnswer(HttpResponse::text(200, asAnswer({asUser(QStringLiteral("harbourfm"))}, 10, false)));
    // The platforms are numbered in the order of their tabs: 0 is YouTube, 1 TikTok and 2
    // Instagram.
    sheet->setPlatform(1);
    sheet->searchField()->setText(QStringLiteral("harbour"));
    EXPECT_TRUE(button->isEnabled());
    button->click();
    // No event loop runs between the click and this check, so the button has to turn busy within
    // the click itself; a second click then can't start the same search twice.
    EXPECT_FALSE(button->isEnabled()) << "the TikTok search loads";
    EXPECT_TRUE(ring->isVisibleTo(sheet));
    // Waiting for the author's row is enough: the button has to be free again by the time the row
    // exists, so the next checks follow without a wait of their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QWidget*>(QStringLiteral("tiktok-author-harbourfm")) != nullptr; }));
    EXPECT_TRUE(button->isEnabled()) << "its authors came";
    EXPECT_FALSE(ring->isVisibleTo(sheet));
    delete sheet;
}

// The platform tabs read as tabs, the one on show as the selected one; it is the one that stands
// out on the screen too, over a line in the accent.
TEST_F(AuthorSearchTest, ThePlatformTabsReadAsTabsTheOneOnShowSelected)
{
    auto* sheet = new YouTubeSearchSheet(QString(), sheetInputs([](QString) {}));
    sheet->QDialog::show();
    const QStringList names{QStringLiteral("search-platform-youtube"), QStringLiteral("search-platform-tiktok"),
                            QStringLiteral("search-platform-instagram")};
    // Gathers the names of the tabs that report themselves selected. Comparing the whole list
    // catches two selected tabs, or none, as well as the wrong one.
    const auto selected = [&] {
        QStringList out;
        for (const QString& name : names) {
            QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(sheet->findChild<QPushButton*>(name));
            EXPECT_TRUE(tab && tab->role() == QAccessible::PageTab) << name.toStdString();
            if (tab && tab->state().selected)
                out << name;
        }
        return out;
    };
    const QColor accent = QColor::fromRgba(AppTheme::installed().roles.accent);
    const auto underlined = [&] {
        QStringList out;
        for (const QString& name : names) {
            // The tab is drawn to an image and the middle pixel of its bottom row is compared with
            // the accent. The place is taken from the image's own size, which differs from the
            // widget's on a scaled display.
            const QImage drawn = sheet->findChild<QPushButton*>(name)->grab().toImage();
            if (drawn.pixelColor(drawn.width() / 2, drawn.height() - 1) == accent)
                out << name;
        }
        return out;
    };
    EXPECT_EQ(selected(), QStringList{names.at(0)});
    EXPECT_EQ(underlined(), QStringList{names.at(0)});
    sheet->setPlatform(2);
    EXPECT_EQ(selected(), QStringList{names.at(2)});
    EXPECT_EQ(underlined(), QStringList{names.at(2)});
    QAccessibleInterface* tiktok = QAccessible::queryAccessibleInterface(sheet->findChild<QPushButton*>(names.at(1)));
    ASSERT_TRUE(tiktok && tiktok->actionInterface());
    // A press through assistive technology has to switch the platform as a click does, and not
    // just move the selected mark.
    tiktok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sheet->platform(), 1);
    EXPECT_EQ(selected(), QStringList{names.at(1)});
    delete sheet;
}

// A failed lookup's Retry searches as the search bar does, with the words now in the field.
TEST_F(AuthorSearchTest, TheSheetsAuthorRetrySearchesTheWordsInItsField)
{
    // The sheet opens with explore, a word Instagram's lookup refuses, so switching to that tab
    // shows the failure with its Retry.
    auto* sheet = new YouTubeSearchSheet(QStringLiteral("explore"), sheetInputs([](QString) {}));
    sheet->QDialog::show();
    sheet->setPlatform(2);
    auto* retry = sheet->findChild<QPushButton*>(QStringLiteral("instagram-author-search-retry"));
    ASSERT_TRUE(retry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry->isVisibleTo(sheet); }));
    // The words change after the failure. If Retry repeated the search that failed, it would look
    // up explore again and the row waited for below would not come.
    sheet->searchField()->setText(QStringLiteral("@some.one"));
    retry->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QWidget*>(QStringLiteral("instagram-author-some.one")) != nullptr; }));
    delete sheet;
}

TEST_F(AuthorSearchTest, TheSearchSheetListsAuthorsOfItsOtherPlatformsAndHandsAChosenProfileBack)
{
    QString chosen;
    // The callback writes to a local variable by reference, and all the sheets below share these
    // inputs, so each sheet is deleted before the test ends.
    const YouTubeSearchSheet::Inputs inputs = sheetInputs([&chosen](QString url) { chosen = url; });
    auto* sheet = new YouTubeSearchSheet(QStringLiteral("@maker"), inputs);
    sheet->QDialog::show();
    // The service is down for this word: the handle stands in as the one author.
    setAnswer(HttpResponse::text(200, asAnswer({}, 0, false, 5)));
    // Switching to the tab searches the words the sheet was opened with, so the answer had to be
    // set before this click.
    sheet->findChild<QPushButton*>(QStringLiteral("search-platform-tiktok"))->click();
    EXPECT_EQ(sheet->platform(), 1);
    QWidget* row = nullptr;
    // The condition also stores the row it finds, so the pointer is ready once the wait ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = sheet->findChild<QWidget*>(QStringLiteral("tiktok-author-maker"))) != nullptr; }));
    // A handle standing in brings no display name of its own, so @maker serves as both the name
    // and the handle and is read twice.
    EXPECT_EQ(row->accessibleName(), QStringLiteral("@maker, @maker"));
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(chosen, QStringLiteral("https://127.0.0.1/@maker"));
    EXPECT_TRUE(sheet->isVisible()) << "an author is handed back while the sheet stays open";

    auto* again = new YouTubeSearchSheet(QStringLiteral("explore"), inputs);
    again->QDialog::show();
    again->setPlatform(2);
    // A lookup that found no profile says the search failed, not in the failure's own words, and
    // offers to look again.
    auto* failure = again->findChild<QWidget*>(QStringLiteral("instagram-author-search-error"));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    // The failure, the message and the empty note share one place, and just one of them may show
    // at a time.
    EXPECT_FALSE(again->findChild<QLabel*>(QStringLiteral("instagram-author-search-message"))->isVisible());
    EXPECT_FALSE(again->findChild<QWidget*>(QStringLiteral("instagram-author-search-empty"))->isVisible());
    QStringList shown;
    for (QLabel* label : failure->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(l10n(QStringLiteral("youtubeSearch.searchFailed")))) << shown.join('|').toStdString();
    ASSERT_TRUE(again->findChild<QPushButton*>(QStringLiteral("instagram-author-search-retry")));
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/source_analysis"));
    again->grab().save(buildDir() + QStringLiteral("/screenshots/source_analysis/instagram-failed.png"));
    again->searchField()->setText(QStringLiteral("@some.one"));
    // Return in the field searches the tab on show. The profile's row is looked up right away,
    // because an Instagram lookup asks no service and ends within the key press.
    QTest::keyClick(again->searchField(), Qt::Key_Return);
    EXPECT_TRUE(again->findChild<QWidget*>(QStringLiteral("instagram-author-some.one")));
    delete again;

    // The failure as each theme and the right-to-left Arabic draw it.
    {
        const test::ApplicationLookRestorer applicationLook;
        for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true},
                                                   std::tuple{"arabic", "ar", false}}) {
            ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
            QApplication::setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                            : Qt::LeftToRight);
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            // A new sheet is built for each look after the language, direction and theme are set,
            // so its texts and layout are made in that look from the start.
            auto* pictured = new YouTubeSearchSheet(QStringLiteral("explore"), inputs);
            pictured->QDialog::show();
            pictured->setPlatform(2);
            auto* shownFailure = pictured->findChild<QWidget*>(QStringLiteral("instagram-author-search-error"));
            ASSERT_TRUE(shownFailure);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownFailure->isVisible(); })) << look;
            pictured->grab().save(buildDir() + QStringLiteral("/screenshots/source_analysis/instagram-failed-%1.png")
                                                   .arg(QString::fromLatin1(look)));
            delete pictured;
        }
    }
    delete sheet;
}
