#include "core/auth/domain/login_markers.h"

#include <QUrl>

#include <algorithm>
#include <optional>

namespace tarvo {

namespace {

QString markerKey(const QString& platform)
{
    const QString key = platform.trimmed().toLower();
    return key == u"twitter" ? QStringLiteral("x") : key;
}

// The cookies that prove a platform's session is signed in: one of anyOf (when it names any) and
// every one of allOf.
struct SignedInCookies {
    QStringList anyOf;
    QStringList allOf;
};

std::optional<SignedInCookies> signedInCookiesOf(const QString& platform)
{
    const QString key = platform.trimmed().toLower();
    if (key == u"youtube")
        return SignedInCookies{{QStringLiteral("SAPISID"), QStringLiteral("__Secure-1PAPISID"), QStringLiteral("__Secure-3PAPISID")},
                               {QStringLiteral("LOGIN_INFO")}};
    if (key == u"facebook")
        return SignedInCookies{{}, {QStringLiteral("c_user"), QStringLiteral("xs")}};
    if (key == u"instagram" || key == u"tiktok")
        return SignedInCookies{{}, {QStringLiteral("sessionid")}};
    if (key == u"twitter" || key == u"x")
        return SignedInCookies{{}, {QStringLiteral("auth_token")}};
    if (key == u"reddit")
        return SignedInCookies{{}, {QStringLiteral("reddit_session")}};
    if (key == u"pinterest")
        return SignedInCookies{{}, {QStringLiteral("_pinterest_sess")}};
    if (key == u"douyin")
        return SignedInCookies{{}, {QStringLiteral("s_v_web_id")}};
    return std::nullopt;
}

QStringList loginPageMarkers(const QString& key)
{
    if (key == u"youtube")
        return {QStringLiteral("accounts.google.com/v3/signin"), QStringLiteral("accounts.google.com/signin"),
                QStringLiteral("accounts.google.com/ServiceLogin"), QStringLiteral("accounts.google.com/AccountChooser"),
                QStringLiteral("accounts.google.com/InteractiveLogin"), QStringLiteral("accounts.google.com/CheckCookie"),
                QStringLiteral("accounts.google.com/speedbump"), QStringLiteral("youtube.com/signin"),
                QStringLiteral("youtube.com/o/oauth2")};
    if (key == u"instagram")
        return {QStringLiteral("instagram.com/accounts/login"), QStringLiteral("instagram.com/challenge")};
    if (key == u"facebook")
        return {QStringLiteral("facebook.com/login"), QStringLiteral("facebook.com/checkpoint"), QStringLiteral("m.facebook.com/login")};
    if (key == u"tiktok")
        return {QStringLiteral("tiktok.com/login"), QStringLiteral("tiktok.com/signup")};
    if (key == u"reddit")
        return {QStringLiteral("reddit.com/login"), QStringLiteral("reddit.com/register")};
    if (key == u"pinterest")
        return {QStringLiteral("pinterest.com/login")};
    if (key == u"x")
        return {QStringLiteral("twitter.com/i/flow/login"), QStringLiteral("twitter.com/login"), QStringLiteral("x.com/i/flow/login")};
    if (key == u"douyin")
        return {QStringLiteral("douyin.com/passport"), QStringLiteral("douyin.com/login")};
    return {};
}

QStringList successPageMarkers(const QString& key)
{
    if (key == u"youtube")
        return {QStringLiteral("youtube.com/feed"), QStringLiteral("youtube.com/watch"), QStringLiteral("youtube.com/channel"),
                QStringLiteral("youtube.com/c/"), QStringLiteral("youtube.com/@"), QStringLiteral("studio.youtube.com")};
    if (key == u"instagram")
        return {QStringLiteral("instagram.com/direct"), QStringLiteral("instagram.com/explore"), QStringLiteral("instagram.com/reels"),
                QStringLiteral("instagram.com/accounts/onetap")};
    if (key == u"facebook")
        return {QStringLiteral("facebook.com/home"), QStringLiteral("facebook.com/?sk="), QStringLiteral("facebook.com/groups"),
                QStringLiteral("facebook.com/watch"), QStringLiteral("facebook.com/marketplace")};
    if (key == u"tiktok")
        return {QStringLiteral("tiktok.com/foryou"), QStringLiteral("tiktok.com/following"), QStringLiteral("tiktok.com/@")};
    if (key == u"reddit")
        return {QStringLiteral("reddit.com/r/"), QStringLiteral("reddit.com/user/"), QStringLiteral("reddit.com/submit")};
    if (key == u"pinterest")
        return {QStringLiteral("pinterest.com/ideas"), QStringLiteral("pinterest.com/pin/"), QStringLiteral("pinterest.com/search")};
    if (key == u"x")
        return {QStringLiteral("twitter.com/home"), QStringLiteral("twitter.com/compose"), QStringLiteral("x.com/home"),
                QStringLiteral("x.com/compose")};
    if (key == u"douyin")
        return {QStringLiteral("douyin.com/recommend"), QStringLiteral("douyin.com/follow"), QStringLiteral("douyin.com/user/")};
    return {};
}

QStringList platformDomainMarkers(const QString& key)
{
    if (key == u"x")
        return {QStringLiteral("twitter.com"), QStringLiteral("x.com")};
    static const QStringList known{QStringLiteral("youtube"), QStringLiteral("instagram"), QStringLiteral("facebook"),
                                   QStringLiteral("tiktok"), QStringLiteral("reddit"), QStringLiteral("pinterest"),
                                   QStringLiteral("douyin")};
    return known.contains(key) ? QStringList{key + QStringLiteral(".com")} : QStringList{};
}

bool holdsAny(const QString& url, const QStringList& markers)
{
    return std::any_of(markers.begin(), markers.end(), [&url](const QString& m) { return url.contains(m); });
}

bool isYouTubeUrl(const QString& url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    const QString host = parsed.host().toLower();
    return (scheme == u"https" || scheme == u"http") && (host == u"youtube.com" || host.endsWith(u".youtube.com"));
}

} // namespace

bool LoginMarkers::hasRequiredAuthMarker(const QString& platform, const QSet<QString>& names)
{
    const std::optional<SignedInCookies> cookies = signedInCookiesOf(platform);
    if (!cookies)
        return false;
    const auto held = [&names](const QString& n) { return names.contains(n); };
    const bool any = cookies->anyOf.isEmpty() || std::any_of(cookies->anyOf.begin(), cookies->anyOf.end(), held);
    const bool all = std::all_of(cookies->allOf.begin(), cookies->allOf.end(), held);
    return any && all;
}

QStringList LoginMarkers::missingAuthMarkers(const QString& platform, const QSet<QString>& names)
{
    const std::optional<SignedInCookies> cookies = signedInCookiesOf(platform);
    if (!cookies)
        return {};
    QStringList missing;
    for (const QString& name : std::as_const(cookies->allOf))
        if (!names.contains(name))
            missing << name;
    missing.sort();
    return missing;
}

bool LoginMarkers::isLoginPage(const QString& platform, const QString& url) { return holdsAny(url, loginPageMarkers(markerKey(platform))); }

LoginPageVerdict LoginMarkers::classify(const QString& platform, const QString& url)
{
    const QString key = markerKey(platform);
    if (holdsAny(url, loginPageMarkers(key)))
        return LoginPageVerdict::stillSigningIn;
    if (key == u"youtube" && isYouTubeUrl(url))
        return LoginPageVerdict::youTubePage;
    if (holdsAny(url, successPageMarkers(key)))
        return LoginPageVerdict::signedIn;
    if (holdsAny(url, platformDomainMarkers(key)))
        return LoginPageVerdict::onPlatform;
    return LoginPageVerdict::unknown;
}

QStringList LoginMarkers::relatedDomains(const QString& platform)
{
    const QString key = platform.trimmed().toLower();
    if (key == u"youtube")
        return {QStringLiteral("youtube.com"), QStringLiteral("www.youtube.com"), QStringLiteral("m.youtube.com"),
                QStringLiteral("google.com"), QStringLiteral("accounts.google.com"), QStringLiteral("myaccount.google.com"),
                QStringLiteral("google.com.vn"), QStringLiteral("googleapis.com")};
    if (key == u"instagram")
        return {QStringLiteral("instagram.com"), QStringLiteral("facebook.com")};
    if (key == u"facebook")
        return {QStringLiteral("facebook.com"), QStringLiteral("instagram.com")};
    if (key == u"tiktok")
        return {QStringLiteral("tiktok.com"), QStringLiteral("bytedance.com")};
    if (key == u"twitter" || key == u"x")
        return {QStringLiteral("twitter.com"), QStringLiteral("x.com")};
    if (key == u"reddit" || key == u"pinterest" || key == u"douyin")
        return {key + QStringLiteral(".com")};
    return {platform + QStringLiteral(".com")};
}

QStringList LoginMarkers::authCookieNames(const QString& platform)
{
    const QString key = platform.trimmed().toLower();
    if (key == u"youtube")
        return {QStringLiteral("SID"), QStringLiteral("HSID"), QStringLiteral("SSID"), QStringLiteral("APISID"),
                QStringLiteral("SAPISID"), QStringLiteral("LOGIN_INFO"), QStringLiteral("__Secure-1PAPISID"),
                QStringLiteral("__Secure-3PAPISID"), QStringLiteral("__Secure-1PSID"), QStringLiteral("__Secure-3PSID"),
                QStringLiteral("__Secure-1PSIDTS"), QStringLiteral("__Secure-3PSIDTS")};
    if (key == u"instagram")
        return {QStringLiteral("sessionid")};
    if (key == u"facebook")
        return {QStringLiteral("c_user"), QStringLiteral("xs"), QStringLiteral("datr")};
    return {};
}

QString LoginMarkers::platformLabel(const QString& platform)
{
    const QString key = platform.trimmed();
    if (key.isEmpty())
        return QStringLiteral("Platform");
    return key.left(1).toUpper() + key.mid(1);
}

} // namespace tarvo
