#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One cookie of the shared web-view profile as read. Its text form never shows the value.
struct NativeCookie {
    QString name;
    QString value;
    QString domain;
    QString path = QStringLiteral("/");
    std::optional<QDateTime> expires;
    bool secure = false;
    bool httpOnly = false;

    bool operator==(const NativeCookie&) const = default;
    QString toString() const;
    // The seven tab-separated fields of a Netscape cookie line.
    QString toNetscapeLine() const;
};

// The store's expiry number as a time: below 10^12 seconds, else milliseconds; none at or below 0.
std::optional<QDateTime> nativeCookieExpiry(double storeValue);

// The Netscape cookie-file text of the cookies. Cookies without a name or value, and cookies
// with a tab or line break in a field (it would split or add a line), are left out.
QString cookiesToNetscapeFormat(const QList<NativeCookie>& cookies);

// The cookie domain of a platform key: the platform's bare domain, else the key and ".com".
QString platformCookieDomain(const QString& platform);

} // namespace tarvo
