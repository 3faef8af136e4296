// What the sign-in dialog reads from the pages it reaches and from the cookies it gathers.
#include "core/auth/domain/login_markers.h"

#include <gtest/gtest.h>

using namespace tarvo;

// Judges page addresses and cookie names by direct calls to LoginMarkers, with literal inputs and
// no dialog. A table pairs platform and address with the expected verdict; the checks after it ask
// whether a cookie set suffices, which names are missing, and what domains and label a platform
// has. No result feeds a later call, so rows and checks stand alone.
TEST(LoginMarkers, PagesAndCookieSetsDecideTheSignIn)
{
    struct PageCase {
        const char* platform;
        const char* url;
        LoginPageVerdict verdict;
    } pages[] = {
        {"facebook", "https://www.facebook.com/checkpoint/1", LoginPageVerdict::stillSigningIn},
        {"facebook", "https://www.facebook.com/home.php", LoginPageVerdict::signedIn},
        {"facebook", "https://www.facebook.com/friends", LoginPageVerdict::onPlatform},
        {"youtube", "https://accounts.google.com/ServiceLogin?continue=https://www.youtube.com/", LoginPageVerdict::stillSigningIn},
        {"youtube", "https://accounts.google.com/b/0/other?continue=https%3A%2F%2Fyoutube.com", LoginPageVerdict::onPlatform},
        {"youtube", "https://www.youtube.com/feed", LoginPageVerdict::youTubePage},
        {"twitter", "https://x.com/i/flow/login", LoginPageVerdict::stillSigningIn},
        {"twitter", "https://x.com/home", LoginPageVerdict::signedIn},
        {"x", "https://twitter.com/home", LoginPageVerdict::signedIn},
        {"bilibili", "https://www.bilibili.com/", LoginPageVerdict::unknown},
    };
    // The streamed address tells which row failed, and EXPECT lets the rows after it run.
    for (const PageCase& c : pages)
        EXPECT_EQ(LoginMarkers::classify(QLatin1String(c.platform), QLatin1String(c.url)), c.verdict) << c.url;

    EXPECT_TRUE(LoginMarkers::hasRequiredAuthMarker(QStringLiteral("YouTube"), {QStringLiteral("LOGIN_INFO"), QStringLiteral("__Secure-3PAPISID")}));
    // LOGIN_INFO alone is not enough; the line above passes once __Secure-3PAPISID joins it.
    EXPECT_FALSE(LoginMarkers::hasRequiredAuthMarker(QStringLiteral("youtube"), {QStringLiteral("LOGIN_INFO")}));
    EXPECT_TRUE(LoginMarkers::hasRequiredAuthMarker(QStringLiteral("twitter"), {QStringLiteral("auth_token")}));
    EXPECT_FALSE(LoginMarkers::hasRequiredAuthMarker(QStringLiteral("bilibili"), {QStringLiteral("SESSDATA")}));
    // An empty list does not prove a sign-in: bilibili misses nothing even without cookies, yet
    // the check above answers false for it.
    EXPECT_TRUE(LoginMarkers::missingAuthMarkers(QStringLiteral("bilibili"), {}).isEmpty());
    EXPECT_EQ(LoginMarkers::missingAuthMarkers(QStringLiteral("facebook"), {QStringLiteral("c_user")}), QStringList{QStringLiteral("xs")});
    EXPECT_EQ(LoginMarkers::relatedDomains(QStringLiteral("youtube")).size(), 8);
    // The fallback domain is the name plus ".com", its capital kept.
    EXPECT_EQ(LoginMarkers::relatedDomains(QStringLiteral("Vimeo")), QStringList{QStringLiteral("Vimeo.com")});
    EXPECT_EQ(LoginMarkers::platformLabel(QStringLiteral(" youtube ")), QStringLiteral("Youtube"));
    EXPECT_EQ(LoginMarkers::platformLabel(QString()), QStringLiteral("Platform"));
}
