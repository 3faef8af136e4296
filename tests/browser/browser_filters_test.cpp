// The browser's page filters and the address field, case by case.
#include "features/browser/domain/address_bar.h"
#include "features/browser/domain/content_filters.h"
#include "features/browser/domain/contextual_suggestion_service.h"
#include "features/browser/domain/security_indicators.h"

#include <gtest/gtest.h>

using namespace tarvo;

// Covers three services that judge an address by its host: the ad list, the popup rules and the
// upgrade from http to https.
TEST(BrowserFilters, AdHostsPopupsAndPlainHttpFollowTheirLists)
{
    const AdBlockService ads;
    EXPECT_TRUE(ads.shouldBlock(QStringLiteral("https://doubleclick.net/x")));
    // Hosts match without regard to case and along with their subdomains. The next address ends in
    // the same letters but has no dot before them, so it is a different host and passes.
    EXPECT_TRUE(ads.shouldBlock(QStringLiteral("https://stats.G.DOUBLECLICK.NET/x")));
    EXPECT_FALSE(ads.shouldBlock(QStringLiteral("https://notdoubleclick.net/x")));
    EXPECT_FALSE(ads.shouldBlock(QStringLiteral("not a url")));
    // The list sizes are pinned, so adding or removing a host means changing the number here too.
    EXPECT_EQ(AdBlockService::blockedHosts().size(), 28);
    EXPECT_EQ(PopupBlockerService::allowedPopupHosts().size(), 14);
    EXPECT_TRUE(ads.generateHideAdsScript().contains(QStringLiteral("tarvo-adblock")));

    const PopupBlockerService popups;
    // The target is resolved against the source, so "/b" stays on the same site and opens. Another
    // port on the same host already counts as elsewhere. Foreign hosts open only through the
    // allowed list, which takes in subdomains such as sub.github.com, while a blank or javascript
    // target is blocked.
    struct PopupCase {
        const char* source;
        const char* target;
        bool blocked;
    } popupCases[] = {
        {"https://site.test/a", "/b", false},
        {"https://site.test/a", "https://site.test:8443/b", true},
        {"https://site.test/a", "https://accounts.google.com/o", false},
        {"https://site.test/a", "https://evil.test/", true},
        {"https://site.test/a", "   ", true},
        {"https://site.test/a", "javascript:alert(1)", true},
        {"https://site.test/a", "https://sub.github.com/", false},
    };
    for (const PopupCase& c : popupCases)
        EXPECT_EQ(popups.shouldBlockPopup(QLatin1String(c.source), QLatin1String(c.target)), c.blocked) << c.target;

    const HttpsEnforcementService https;
    struct HttpsCase {
        const char* url;
        bool upgrades;
    } httpsCases[] = {
        {"http://192.168.1.5/", false}, {"http://172.32.0.1/", true},   {"http://172.16.0.1/", false},
        {"http://172.abc.0.1/", true},  {"http://127.0.0.1:8080/", false}, {"http://localhost/", false},
        {"https://site.test/", false},  {"http://10.0.0.1/", false},    {"http://site.test/", true},
    };
    for (const HttpsCase& c : httpsCases)
        EXPECT_EQ(https.shouldUpgrade(QLatin1String(c.url)), c.upgrades) << c.url;
    // Only the scheme changes: the port, the query and the fragment survive. Text that cannot be
    // read as an address comes back as it was.
    EXPECT_EQ(https.upgradeUrl(QStringLiteral("http://site.test:8080/p?q=1#f")), QStringLiteral("https://site.test:8080/p?q=1#f"));
    EXPECT_EQ(https.upgradeUrl(QStringLiteral("::bad")), QStringLiteral("::bad"));
    // Insecure means plain http to a host that is not local. Another scheme such as ftp does not
    // count, nor does the loopback address.
    EXPECT_TRUE(https.isInsecure(QStringLiteral("http://site.test/")));
    EXPECT_FALSE(https.isInsecure(QStringLiteral("ftp://site.test/")));
    EXPECT_FALSE(https.isInsecure(QStringLiteral("http://127.0.0.1/")));
}

TEST(BrowserFilters, SecurityIndicatorsReadTheAddressAndTheSessionSummary)
{
    // An empty field and about:blank have no connection to judge, so they show no shield at all.
    EXPECT_EQ(securityShieldFor(QString()), SecurityShield::none);
    EXPECT_EQ(securityShieldFor(QStringLiteral("about:blank")), SecurityShield::none);
    // Plain http on the loopback address shows as secure, in line with the upgrade rule that
    // leaves it alone.
    EXPECT_EQ(securityShieldFor(QStringLiteral("http://127.0.0.1:9/")), SecurityShield::secure);
    EXPECT_EQ(securityShieldFor(QStringLiteral("http://site.test/")), SecurityShield::insecure);
    EXPECT_EQ(securityShieldTooltipKey(SecurityShield::insecure), QStringLiteral("https.insecure"));

    // With the last flag false, the first number decides: 3 gives expired and 0 gives no session.
    // With it true, the second number does: 0 is healthy and 2 is expiring soon. Only that last
    // tone brings up the banner.
    struct ToneCase {
        CookieSessionSummary summary;
        SessionHealthTone tone;
        bool banner;
    } cases[] = {
        {{QStringLiteral("youtube"), 3, 0, false}, SessionHealthTone::expired, false},
        {{QStringLiteral("youtube"), 0, 0, false}, SessionHealthTone::noSession, false},
        {{QStringLiteral("youtube"), 4, 0, true}, SessionHealthTone::healthy, false},
        {{QStringLiteral("vimeo"), 4, 2, true}, SessionHealthTone::expiringSoon, true},
    };
    for (const ToneCase& c : cases) {
        EXPECT_EQ(sessionHealthToneOf(c.summary), c.tone);
        EXPECT_EQ(showsExpiryBanner(c.summary, {}), c.banner);
    }
    // The same summary that showed the banner in the loop is silenced once its platform is in the
    // list. The index relies on the vimeo row staying fourth.
    EXPECT_FALSE(showsExpiryBanner(cases[3].summary, {QStringLiteral("vimeo")}));
    EXPECT_FALSE(showsExpiryBanner(std::nullopt, {}));
    EXPECT_FALSE(sessionSignInPageFor(QStringLiteral("vimeo")).has_value());
    // The upper-case name is found as well, and it leads to a twitter.com address.
    EXPECT_TRUE(sessionSignInPageFor(QStringLiteral("X"))->startsWith(QStringLiteral("https://twitter.com/")));
}

TEST(BrowserAddressBar, SubmissionSearchesOrOpensAndSuggestionsRankBookmarksFirst)
{
    // Blank input loads nothing. Text with a space or without a dot is searched, which is why
    // about:blank ends up as a query with its colon written %3A. A bare host gets https in front,
    // and a typed http or https scheme is kept letter for letter.
    struct SubmitCase {
        const char* typed;
        const char* loads;
    } cases[] = {
        {"  ", ""},
        {"two words", "https://www.google.com/search?q=two%20words"},
        {"about:blank", "https://www.google.com/search?q=about%3Ablank"},
        {"site.test/path", "https://site.test/path"},
        {"HTTPS://Site.test/", "HTTPS://Site.test/"},
        {"http://plain.test", "http://plain.test"},
        {"a&b", "https://www.google.com/search?q=a%26b"},
        {"é", "https://www.google.com/search?q=%C3%A9"},
        {"keep -_.!~*'()", "https://www.google.com/search?q=keep%20-_.!~*'()"},
    };
    // Read as UTF-8 because of the accented row: é is the two bytes C3 A9, searched as %C3%A9.
    // Reading it as Latin-1 would give two characters.
    for (const SubmitCase& c : cases)
        EXPECT_EQ(addressBarTarget(QString::fromUtf8(c.typed), SearchEngine::google), QString::fromUtf8(c.loads)) << c.typed;
    EXPECT_TRUE(addressBarTarget(QStringLiteral("cats"), SearchEngine::yahoo).contains(QStringLiteral("p=cats")));
    // An unknown engine name falls back to Google instead of failing.
    EXPECT_EQ(searchEngineFromName(QStringLiteral("altavista")), SearchEngine::google);

    const AddressBarAutocompleteService service;
    QList<BrowserBookmark> bookmarks;
    // Ten bookmarks and five visited pages all match "mark". The list stops at 8 and bookmarks go
    // in first, so they fill it and no visited page gets a place.
    for (int i = 0; i < 10; ++i)
        bookmarks.append({QString::number(i), QStringLiteral("https://mark%1.test/").arg(i), QStringLiteral("Mark"), {}});
    QList<BrowserHistoryEntry> history;
    for (int i = 0; i < 5; ++i)
        history.append({QString::number(i), QStringLiteral("https://seen%1.test/mark").arg(i), QString(), {}});
    // One character is too little to suggest anything; two are enough, as "ht" shows further down.
    EXPECT_TRUE(service.suggest(QStringLiteral("m"), history, bookmarks).isEmpty());
    const QList<AutocompleteSuggestion> ten = service.suggest(QStringLiteral("mark"), history, bookmarks);
    ASSERT_EQ(ten.size(), 8);
    EXPECT_TRUE(std::all_of(ten.begin(), ten.end(), [](const AutocompleteSuggestion& s) { return s.isBookmark; }));

    // A visited page that is bookmarked is never offered from the history; URL-start beats
    // URL-contains, which beats the title.
    const QList<BrowserBookmark> one{{QStringLiteral("b"), QStringLiteral("https://other.test/"), QStringLiteral("Unrelated"), {}}};
    const QList<BrowserHistoryEntry> mixed{
        {QStringLiteral("1"), QStringLiteral("https://other.test/"), QStringLiteral("video"), {}},
        {QStringLiteral("2"), QStringLiteral("https://a.test/"), QStringLiteral("video page"), {}},
        {QStringLiteral("3"), QStringLiteral("https://b.test/video"), QString(), {}},
    };
    const QList<AutocompleteSuggestion> ranked = service.suggest(QStringLiteral("video"), mixed, one);
    ASSERT_EQ(ranked.size(), 2);
    EXPECT_EQ(ranked[0].url, QStringLiteral("https://b.test/video"));
    EXPECT_EQ(ranked[1].url, QStringLiteral("https://a.test/"));
    // The scheme is part of the matched address, so "ht" finds all three pages. No bookmarks are
    // given here, so other.test is back.
    const QList<AutocompleteSuggestion> scheme = service.suggest(QStringLiteral("ht"), mixed, {});
    EXPECT_EQ(scheme.size(), 3);

    EXPECT_EQ(addressPlatformWord(QStringLiteral("https://m.youtube.com/")), QStringLiteral("youtube"));
    EXPECT_EQ(addressPlatformWord(QStringLiteral("https://x.com/a")), QStringLiteral("x"));
    // The host ends in the letters "x.com" but is not that site, so no platform is named.
    EXPECT_EQ(addressPlatformWord(QStringLiteral("https://box.com/a")), QString());
    EXPECT_EQ(displayAddress(QStringLiteral("https://www.site.test/a")), QStringLiteral("site.test/a"));
}

TEST(BrowserAddressBar, OnlyAWebPageWithAHostReachesTheDesktopsBrowser)
{
    struct LaunchCase {
        const char* url;
        bool handedOver;
    } cases[] = {
        {"https://site.test/watch?v=1", true},
        {"HTTP://Site.test", true},
        {"about:blank", false},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"site.test/path", false},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.url);
        // Fresh for each case, so its size counts the launcher's calls: one for an accepted page
        // and none for a refused one, which must be stopped before the launcher is asked.
        QList<QUrl> launched;
        const auto accepting = [&launched](const QUrl& page) {
            launched << page;
            return true;
        };
        EXPECT_EQ(externalBrowserPageUri(QString::fromUtf8(c.url)).has_value(), c.handedOver);
        EXPECT_EQ(tryLaunchExternalBrowserPage(QString::fromUtf8(c.url), accepting), c.handedOver);
        EXPECT_EQ(launched.size(), c.handedOver ? 1 : 0);
    }
    // A launcher that declines or fails is a failure to open, never an escaping error.
    EXPECT_FALSE(tryLaunchExternalBrowserPage(QStringLiteral("https://site.test/"), [](const QUrl&) { return false; }));
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void and not fit a launcher returning bool.
    EXPECT_FALSE(tryLaunchExternalBrowserPage(QStringLiteral("https://site.test/"),
                                              [](const QUrl&) -> bool { throw std::runtime_error("no desktop session"); }));
}

TEST(BrowserSuggestions, CollectionsAreRecognisedFromTheAddress)
{
    const ContextualSuggestionService service;
    // A playlist page needs its list in the query, and a watch page is none even with one. The
    // tabs accepted after a channel depend on the form of its address: /channel/ID/streams counts,
    // /c/name/streams does not. A season needs a number, so season-2 is a series and season-x is
    // not. An address without a scheme gives nothing.
    struct Case {
        const char* url;
        std::optional<SuggestionType> type;
    } cases[] = {
        {"https://www.youtube.com/playlist?list=PL1", SuggestionType::youtubePlaylist},
        {"https://www.youtube.com/playlist", std::nullopt},
        {"https://www.youtube.com/watch?v=1&playlist=x", std::nullopt},
        {"https://www.youtube.com/@Name", SuggestionType::youtubeChannel},
        {"https://www.youtube.com/@name/videos", SuggestionType::youtubeChannel},
        {"https://www.youtube.com/channel/ID/streams", SuggestionType::youtubeChannel},
        {"https://www.youtube.com/c/name/playlists", SuggestionType::youtubeChannel},
        {"https://www.youtube.com/c/name/streams", std::nullopt},
        {"https://www.youtube.com/@name/shorts", std::nullopt},
        {"https://www.youtube.com/@name/videos/extra", std::nullopt},
        {"https://www.youtube.com/x/playlist/y", SuggestionType::genericSeries},
        {"https://vimeo.com/showcase/123", SuggestionType::vimeoShowcase},
        {"https://vimeo.com/album/5", SuggestionType::vimeoShowcase},
        {"https://vimeo.com/123", std::nullopt},
        {"https://site.test/show/season-2/", SuggestionType::genericSeries},
        {"https://site.test/watch/s01e05", SuggestionType::genericSeries},
        {"https://site.test/episodes/", SuggestionType::genericSeries},
        {"https://site.test/season-x", std::nullopt},
        {"youtube.com/playlist?list=1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DownloadSuggestion> found = service.analyze(QLatin1String(c.url));
        // Ends the test on a mismatch, so wherever a suggestion is found the row has a type to
        // dereference.
        ASSERT_EQ(found.has_value(), c.type.has_value()) << c.url;
        if (found) {
            EXPECT_EQ(found->type, *c.type) << c.url;
            // The address comes back exactly as given, with the capitals of @Name kept.
            EXPECT_EQ(found->url, QLatin1String(c.url));
        }
    }
    // With "playlist=" the query holds "list=" too.
    EXPECT_EQ(service.analyze(QStringLiteral("https://www.youtube.com/playlist?playlist=1"))->type, SuggestionType::youtubePlaylist);
}
