#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace tarvo {

// What a page the sign-in web view reached says about the sign-in.
enum class LoginPageVerdict { stillSigningIn, youTubePage, signedIn, onPlatform, unknown };

class LoginMarkers {
public:
    // The platform's sign-in cookies are present (false for a platform without a check).
    static bool hasRequiredAuthMarker(const QString& platform, const QSet<QString>& names);
    // The required cookie names that are absent, sorted (empty for a platform without a check).
    static QStringList missingAuthMarkers(const QString& platform, const QSet<QString>& names);
    static LoginPageVerdict classify(const QString& platform, const QString& url);
    static bool isLoginPage(const QString& platform, const QString& url);
    // The domains whose cookies a sign-in gathers, in order.
    static QStringList relatedDomains(const QString& platform);
    // The sign-in cookie names counted for the log and the YouTube usability test.
    static QStringList authCookieNames(const QString& platform);
    // The key with its first letter in upper case; "Platform" for none.
    static QString platformLabel(const QString& platform);
};

} // namespace tarvo
