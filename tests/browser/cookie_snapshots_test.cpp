// Cookie snapshots over a cookie reader the test controls: login checks, the Netscape text, the
// limits, the time budget against a hung reader, and session health read back from the text.
#include "core/auth/data/web_view_cookie_snapshot_service.h"
#include "core/errors/general_errors.h"
#include "features/browser/domain/cookie_inspector_service.h"
#include "support/await.h"

#include <QCoroSignal>
#include <QHash>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

NativeCookie cookie(const QString& name, const QString& domain = QStringLiteral(".youtube.com"), std::optional<QDateTime> expires = {},
                    const QString& value = QStringLiteral("v"))
{
    NativeCookie c;
    c.name = name;
    c.value = value;
    c.domain = domain;
    c.expires = expires;
    c.httpOnly = true;
    return c;
}

struct FakeStore {
    QHash<QString, QList<NativeCookie>> byDomain;
    QStringList asked;
    bool hang = false;

    WebViewCookieSnapshotService service()
    {
        return WebViewCookieSnapshotService(
            [this](QString domain) -> QCoro::Task<QList<NativeCookie>> {
                asked << domain;
                if (hang) {
                    QTimer never;
                    co_await qCoro(&never, &QTimer::timeout);
                }
                co_return byDomain.value(domain);
            },
            std::chrono::seconds(3), [] { return kNow; });
    }
};

QStringList cookieNames(const std::optional<QString>& text)
{
    QStringList names;
    if (text)
        for (const QString& line : text->split(u'\n'))
            if (!line.isEmpty() && !line.startsWith(u'#'))
                names << line.split(u'\t').value(5);
    return names;
}

} // namespace

TEST(CookieSnapshots, PlatformSnapshotsNeedTheirLoginCookies)
{
    FakeStore store;
    WebViewCookieSnapshotService snapshots = store.service();
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=1");

    store.byDomain[QStringLiteral("www.youtube.com")] = {cookie(QStringLiteral("LOGIN_INFO")), cookie(QStringLiteral("__Secure-1PSIDTS"))};
    EXPECT_FALSE(awaitTask(snapshots.netscapeForUrl(watch)).has_value());
    store.byDomain[QStringLiteral("www.youtube.com")].append(cookie(QStringLiteral("SAPISID")));
    store.byDomain[QStringLiteral("www.youtube.com")].append(cookie(QStringLiteral("empty"), QStringLiteral(".youtube.com"), {}, QString()));
    store.byDomain[QStringLiteral("www.youtube.com")].append(cookie(QStringLiteral("gone"), QStringLiteral(".youtube.com"), kNow.addMSecs(-1)));
    store.byDomain[QStringLiteral("www.youtube.com")].append(cookie(QStringLiteral("edge"), QStringLiteral(".youtube.com"), kNow));
    const std::optional<QString> text = awaitTask(snapshots.netscapeForUrl(watch));
    EXPECT_EQ(cookieNames(text), (QStringList{QStringLiteral("LOGIN_INFO"), QStringLiteral("SAPISID"), QStringLiteral("edge")}));
    EXPECT_EQ(store.asked.last(), QStringLiteral("www.youtube.com"));

    store.byDomain[QStringLiteral("tiktok.com")] = {cookie(QStringLiteral("_waftokenid"), QStringLiteral(".tiktok.com"))};
    EXPECT_TRUE(awaitTask(snapshots.netscapeForDownloadUrl(QStringLiteral("https://www.tiktok.com/@a/video/1"))).has_value());
    EXPECT_FALSE(awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://www.tiktok.com/@a/video/1"))).has_value());
    store.byDomain[QStringLiteral("facebook.com")] = {cookie(QStringLiteral("c_user"), QStringLiteral(".facebook.com"))};
    EXPECT_FALSE(awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://www.facebook.com/x/videos/1"))).has_value());
    store.byDomain[QStringLiteral("vimeo.com")] = {cookie(QStringLiteral("any"), QStringLiteral("vimeo.com"))};
    EXPECT_EQ(cookieNames(awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://vimeo.com/1")))), QStringList{QStringLiteral("any")});
    awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://twitter.com/a/status/1")));
    EXPECT_EQ(store.asked.last(), QStringLiteral("x.com"));
    EXPECT_FALSE(awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://unknown.test/"))).has_value());

    // Same name and path on two domains: both; the same key twice: the later value in the first place.
    store.byDomain[QStringLiteral("vimeo.com")] = {cookie(QStringLiteral("a"), QStringLiteral("vimeo.com")),
                                                   cookie(QStringLiteral("a"), QStringLiteral(".vimeo.com")),
                                                   cookie(QStringLiteral("b"), QStringLiteral("vimeo.com")),
                                                   cookie(QStringLiteral("a"), QStringLiteral("vimeo.com"), {}, QStringLiteral("later"))};
    const QString vimeo = *awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://vimeo.com/1")));
    EXPECT_EQ(cookieNames(vimeo), (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(vimeo.contains(QStringLiteral("vimeo.com\tFALSE\t/\tFALSE\t0\ta\tlater\n")));
    EXPECT_TRUE(vimeo.contains(QStringLiteral(".vimeo.com\tTRUE\t/")));
}

TEST(CookieSnapshots, RequestSnapshotsHoldTheirLimitsAndAHungStoreEndsAtTheBudget)
{
    FakeStore store;
    WebViewCookieSnapshotService snapshots = store.service();
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << QStringLiteral("https://h%1.test/").arg(i);
    EXPECT_THROW(awaitTask(snapshots.netscapeForRequestUrls(nine)), FormatException);
    EXPECT_TRUE(store.asked.isEmpty());
    nine.removeLast();
    nine << QStringLiteral("https://H0.TEST/again") << QStringLiteral("ftp://other.test/") << QStringLiteral("https://u:p@user.test/");
    EXPECT_FALSE(awaitTask(snapshots.netscapeForRequestUrls(nine)).has_value());
    EXPECT_EQ(store.asked.size(), 8);
    EXPECT_FALSE(awaitTask(snapshots.netscapeForRequestUrls({QStringLiteral("mailto:a@b.test")})).has_value());

    QList<NativeCookie> many;
    for (int i = 0; i < 2049; ++i)
        many << cookie(QStringLiteral("c%1").arg(i), QStringLiteral("127.0.0.1"));
    store.byDomain[QStringLiteral("127.0.0.1")] = many;
    EXPECT_THROW(awaitTask(snapshots.netscapeForRequestUrls({QStringLiteral("http://127.0.0.1:8/")})), FormatException);
    many.removeLast();
    store.byDomain[QStringLiteral("127.0.0.1")] = many;
    EXPECT_EQ(cookieNames(awaitTask(snapshots.netscapeForRequestUrls({QStringLiteral("http://127.0.0.1:8/")}))).size(), 2048);

    store.hang = true;
    EXPECT_FALSE(awaitTask(snapshots.netscapeForUrl(QStringLiteral("https://www.youtube.com/watch?v=1"))).has_value());
    EXPECT_THROW(awaitTask(snapshots.netscapeForDownloadUrlOrThrow(QStringLiteral("https://www.youtube.com/watch?v=1"))),
                 WebViewCookieSnapshotTimeoutException);
    EXPECT_FALSE(awaitTask(snapshots.netscapeForRequestUrls({QStringLiteral("https://a.test/")})).has_value());
}

TEST(CookieSnapshots, NetscapeTextLeavesOutFieldsThatWouldSplitALineAndNeverShowsValues)
{
    const QString text = cookiesToNetscapeFormat({cookie(QStringLiteral("ok"), QStringLiteral(".a.test"), QDateTime::fromSecsSinceEpoch(1700000000)),
                                                  cookie(QStringLiteral("tab"), QStringLiteral(".a.test"), {}, QStringLiteral("x\ty")),
                                                  cookie(QStringLiteral("line"), QStringLiteral(".a.test"), {}, QStringLiteral("x\ny")),
                                                  cookie(QStringLiteral("cr\r"), QStringLiteral(".a.test"))});
    EXPECT_TRUE(text.startsWith(QStringLiteral("# Netscape HTTP Cookie File\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("This file was generated by Tarvo (native). Do not edit.\n\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(".a.test\tTRUE\t/\tFALSE\t1700000000\tok\tv\n")));
    EXPECT_EQ(text.count(u'\n'), 5);
    EXPECT_FALSE(cookie(QStringLiteral("n"), QStringLiteral("d"), {}, QStringLiteral("secret")).toString().contains(QStringLiteral("secret")));

    EXPECT_EQ(nativeCookieExpiry(1'700'000'000)->toSecsSinceEpoch(), 1'700'000'000);
    EXPECT_EQ(nativeCookieExpiry(1'700'000'000'000.0)->toSecsSinceEpoch(), 1'700'000'000);
    EXPECT_FALSE(nativeCookieExpiry(0).has_value());
    EXPECT_FALSE(nativeCookieExpiry(-5).has_value());
    EXPECT_FALSE(nativeCookieExpiry(1e300).has_value());
    EXPECT_EQ(platformCookieDomain(QStringLiteral("X")), QStringLiteral("twitter.com"));
    EXPECT_EQ(platformCookieDomain(QStringLiteral("Vimeo")), QStringLiteral("Vimeo.com"));
}

TEST(CookieSnapshots, SessionHealthReadsExpiriesAndAuthNamesFromTheText)
{
    const CookieInspectorService inspector;
    const QDateTime now = QDateTime::currentDateTime();
    const auto line = [](const char* name, qint64 expiry) {
        return QStringLiteral(".a.test\tTRUE\t/\tTRUE\t%1\t%2\tvalue\n").arg(expiry).arg(QLatin1String(name));
    };
    const QString header = QStringLiteral("# Netscape HTTP Cookie File\n\n");
    EXPECT_TRUE(inspector.parseCookies(header).isEmpty());
    EXPECT_FALSE(inspector.summarize(QStringLiteral("youtube"), {}, now).isHealthy);

    const QString text = header + line("SID", now.addDays(2).toSecsSinceEpoch()) + line("HSID", now.addDays(4).toSecsSinceEpoch()) +
                         line("SSID", now.addDays(-1).toSecsSinceEpoch()) + line("LOGIN_INFO", 0) +
                         QStringLiteral(".a.test\tTRUE\t/\tTRUE\tsoon\tother\tv\n") + QStringLiteral("six\tfields\tonly\there\t1\tx\n");
    const QList<CookieEntry> entries = inspector.parseCookies(text);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_FALSE(entries[4].expires.has_value());
    const CookieSessionSummary summary = inspector.summarize(QStringLiteral("youtube"), entries, now);
    EXPECT_EQ(summary, (CookieSessionSummary{QStringLiteral("youtube"), 5, 1, true}));

    const QList<CookieEntry> foreign = inspector.parseCookies(header + line("pref", 0));
    EXPECT_EQ(inspector.summarize(QStringLiteral("vimeo"), foreign, now), (CookieSessionSummary{QStringLiteral("vimeo"), 1, 0, false}));
    const QList<CookieEntry> expired = inspector.parseCookies(header + line("SID", now.addDays(-1).toSecsSinceEpoch()));
    EXPECT_FALSE(inspector.isSessionHealthy(expired, now));
}

TEST(CookieSnapshots, AllPlatformsListKeepsTheReferenceOrder)
{
    FakeStore store;
    WebViewCookieSnapshotService snapshots = store.service();
    store.byDomain[QStringLiteral("reddit.com")] = {cookie(QStringLiteral("reddit_session"), QStringLiteral(".reddit.com"))};
    store.byDomain[QStringLiteral("www.youtube.com")] = {cookie(QStringLiteral("LOGIN_INFO")), cookie(QStringLiteral("__Secure-3PAPISID"))};
    const QList<PlatformCookie> list = awaitTask(allPlatformCookies(snapshots, kNow));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].platform, QStringLiteral("youtube"));
    EXPECT_EQ(list[1].platform, QStringLiteral("reddit"));
    EXPECT_EQ(list[1].savedAt, kNow);
    EXPECT_FALSE(list[0].toString().contains(QStringLiteral("LOGIN_INFO")));
}
