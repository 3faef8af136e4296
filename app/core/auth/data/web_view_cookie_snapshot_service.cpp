#include "core/auth/data/web_view_cookie_snapshot_service.h"

#include "core/auth/domain/login_markers.h"
#include "core/errors/general_errors.h"
#include "core/utils/platform_detector.h"
#include "core/utils/video_platform.h"

#include <QCoroFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tarvo {

namespace {

// The cookies of a snapshot, one per domain, path and name: a later one replaces the earlier in
// its place. Expired and empty cookies stay out; the limit is held while gathering.
class SnapshotCookies {
public:
    explicit SnapshotCookies(QDateTime now) : m_now(std::move(now)) {}

    void add(const QList<NativeCookie>& cookies)
    {
        for (const NativeCookie& cookie : cookies) {
            if (cookie.name.isEmpty() || cookie.value.isEmpty())
                continue;
            if (cookie.expires && *cookie.expires < m_now)
                continue;
            const QString key = cookie.domain + u'\t' + cookie.path + u'\t' + cookie.name;
            const auto found = m_index.constFind(key);
            if (found != m_index.constEnd()) {
                m_cookies[*found] = cookie;
                continue;
            }
            if (m_cookies.size() >= WebViewCookieSnapshotService::kMaxCookies)
                throw FormatException(QStringLiteral("cookie_snapshot_cookie_limit"));
            m_index.insert(key, m_cookies.size());
            m_cookies.append(cookie);
        }
    }

    QList<NativeCookie>& cookies() { return m_cookies; }

private:
    QDateTime m_now;
    QHash<QString, qsizetype> m_index;
    QList<NativeCookie> m_cookies;
};

QString snapshotDomainFor(VideoPlatform platform)
{
    if (platform == VideoPlatform::youtube)
        return QStringLiteral("www.youtube.com");
    if (platform == VideoPlatform::twitter)
        return QStringLiteral("x.com");
    return platformCookieDomain(videoPlatformName(platform).toLower());
}

// The sign-in's own check, widened where a download can still use the session: TikTok's
// secondary session cookie, and its WAF token alone for download snapshots. Douyin and the
// platforms the sign-in does not check pass unchecked.
bool passesLoginCheck(VideoPlatform platform, const QSet<QString>& names, bool allowWafFallback)
{
    switch (platform) {
    case VideoPlatform::tiktok:
        if (names.contains(QStringLiteral("sessionid_ss")) || (allowWafFallback && names.contains(QStringLiteral("_waftokenid"))))
            return true;
        break;
    case VideoPlatform::youtube:
    case VideoPlatform::facebook:
    case VideoPlatform::instagram:
    case VideoPlatform::twitter:
    case VideoPlatform::reddit:
    case VideoPlatform::pinterest: break;
    default: return true;
    }
    return LoginMarkers::hasRequiredAuthMarker(videoPlatformName(platform), names);
}

// The work of one snapshot, settled by whichever comes first: its result or the budget.
struct BudgetRace {
    QPromise<void> settled;
    bool done = false;
    bool timedOut = false;
    std::optional<QString> value;
    std::exception_ptr error;

    void finish()
    {
        done = true;
        settled.finish();
    }
};

QCoro::Task<> runRaced(std::function<QCoro::Task<std::optional<QString>>()> work, std::shared_ptr<BudgetRace> race)
{
    std::optional<QString> value;
    std::exception_ptr error;
    try {
        QCoro::Task<std::optional<QString>> running = work();
        value = co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (race->done)
        co_return;
    race->value = std::move(value);
    race->error = error;
    race->finish();
}

} // namespace

QString PlatformCookie::toString() const
{
    return QStringLiteral("PlatformCookie(platform=%1, savedAt=%2, expiresAt=%3)")
        .arg(platform, savedAt.toString(Qt::ISODateWithMs),
             expiresAt ? expiresAt->toString(Qt::ISODateWithMs) : QStringLiteral("null"));
}

WebViewCookieSnapshotService::WebViewCookieSnapshotService(CookieReader reader, std::chrono::milliseconds readBudget, TimeSource now)
    : m_reader(std::move(reader)), m_budget(readBudget), m_now(std::move(now))
{
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::withinBudget(
    std::function<QCoro::Task<std::optional<QString>>()> work, bool throwOnTimeout)
{
    auto race = std::make_shared<BudgetRace>();
    race->settled.start();
    QFuture<void> settled = race->settled.future();
    QTimer::singleShot(m_budget, [race] {
        if (race->done)
            return;
        race->timedOut = true;
        race->finish();
    });
    QCoro::Task<> running = runRaced(std::move(work), race);
    Q_UNUSED(running);
    co_await settled;
    if (race->timedOut) {
        if (throwOnTimeout)
            throw WebViewCookieSnapshotTimeoutException(
                QStringLiteral("WebView cookie capture timed out after %1ms").arg(m_budget.count()));
        co_return std::nullopt;
    }
    if (race->error)
        std::rethrow_exception(race->error);
    co_return race->value;
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::platformSnapshot(QString url, bool allowWafFallback)
{
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    if (platform == VideoPlatform::unknown)
        co_return std::nullopt;
    const QString domain = snapshotDomainFor(platform);
    SnapshotCookies collected(m_now());
    QCoro::Task<QList<NativeCookie>> reading = m_reader(domain);
    collected.add(co_await reading);
    QList<NativeCookie>& cookies = collected.cookies();
    QSet<QString> names;
    for (const NativeCookie& cookie : std::as_const(cookies))
        names.insert(cookie.name);
    // A Google timestamp cookie means nothing without its session cookie.
    const QList<QPair<QString, QString>> pairs{{QStringLiteral("__Secure-1PSIDTS"), QStringLiteral("__Secure-1PSID")},
                                               {QStringLiteral("__Secure-3PSIDTS"), QStringLiteral("__Secure-3PSID")}};
    for (const auto& pair : pairs) {
        const QString& stamp = pair.first;
        if (!names.contains(pair.second))
            cookies.removeIf([&stamp](const NativeCookie& c) { return c.name == stamp; });
    }
    if (cookies.isEmpty())
        co_return std::nullopt;
    names.clear();
    for (const NativeCookie& cookie : std::as_const(cookies))
        names.insert(cookie.name);
    if (!passesLoginCheck(platform, names, allowWafFallback))
        co_return std::nullopt;
    co_return cookiesToNetscapeFormat(cookies);
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::requestSnapshot(QStringList urls)
{
    QStringList hosts;
    for (const QString& text : std::as_const(urls)) {
        const QUrl url(text.trimmed(), QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() || !url.userInfo().isEmpty())
            continue;
        const QString host = url.host().toLower();
        if (hosts.contains(host))
            continue;
        hosts.append(host);
        if (hosts.size() > kMaxHosts)
            throw FormatException(QStringLiteral("cookie_snapshot_host_limit"));
    }
    if (hosts.isEmpty())
        co_return std::nullopt;
    SnapshotCookies collected(m_now());
    for (const QString& host : std::as_const(hosts)) {
        QCoro::Task<QList<NativeCookie>> reading = m_reader(host);
        collected.add(co_await reading);
    }
    if (collected.cookies().isEmpty())
        co_return std::nullopt;
    co_return cookiesToNetscapeFormat(collected.cookies());
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::netscapeForDownloadUrlOrThrow(QString url)
{
    QCoro::Task<std::optional<QString>> budgeted = withinBudget([this, url] { return platformSnapshot(url, true); }, true);
    co_return co_await budgeted;
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::netscapeForDownloadUrl(QString url)
{
    QCoro::Task<std::optional<QString>> budgeted = withinBudget([this, url] { return platformSnapshot(url, true); }, false);
    co_return co_await budgeted;
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::netscapeForUrl(QString url)
{
    QCoro::Task<std::optional<QString>> budgeted = withinBudget([this, url] { return platformSnapshot(url, false); }, false);
    co_return co_await budgeted;
}

QCoro::Task<std::optional<QString>> WebViewCookieSnapshotService::netscapeForRequestUrls(QStringList urls)
{
    QCoro::Task<std::optional<QString>> budgeted = withinBudget([this, urls] { return requestSnapshot(urls); }, false);
    co_return co_await budgeted;
}

QCoro::Task<QList<PlatformCookie>> allPlatformCookies(WebViewCookieSnapshots& snapshots, QDateTime savedAt)
{
    static const QList<QPair<QString, QString>> pages{
        {QStringLiteral("youtube"), QStringLiteral("https://www.youtube.com/")},
        {QStringLiteral("facebook"), QStringLiteral("https://www.facebook.com/")},
        {QStringLiteral("instagram"), QStringLiteral("https://www.instagram.com/")},
        {QStringLiteral("tiktok"), QStringLiteral("https://www.tiktok.com/")},
        {QStringLiteral("twitter"), QStringLiteral("https://x.com/")},
        {QStringLiteral("reddit"), QStringLiteral("https://www.reddit.com/")},
        {QStringLiteral("pinterest"), QStringLiteral("https://www.pinterest.com/")},
    };
    // All seven start before the first is awaited, so they read side by side.
    std::vector<QCoro::Task<std::optional<QString>>> reads;
    reads.reserve(size_t(pages.size()));
    for (const auto& page : pages)
        reads.push_back(snapshots.netscapeForUrl(page.second));
    QList<PlatformCookie> found;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const std::optional<QString> text = co_await reads[size_t(i)];
        if (text)
            found.append(PlatformCookie{pages[i].first, *text, savedAt, std::nullopt});
    }
    co_return found;
}

} // namespace tarvo
