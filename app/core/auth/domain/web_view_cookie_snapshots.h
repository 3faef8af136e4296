#pragma once

#include "core/errors/app_exception.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The browser sign-in a download needs could not be read in time.
class WebViewCookieSnapshotTimeoutException : public Exception {
public:
    using Exception::Exception;
    QString toString() const override { return QStringLiteral("WebViewCookieSnapshotTimeoutException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<WebViewCookieSnapshotTimeoutException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

// The signed-in web sessions of the in-app browser, as cookie text for the engines.
class WebViewCookieSnapshots {
public:
    virtual ~WebViewCookieSnapshots() = default;
    // The Netscape cookie text for a download link; none when there are no usable cookies. Throws
    // WebViewCookieSnapshotTimeoutException when the cookie read runs out of time.
    virtual QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString url) = 0;
    // The same, but none when the cookie read runs out of time.
    virtual QCoro::Task<std::optional<QString>> netscapeForDownloadUrl(QString url) = 0;
    // The cookies of every one of these links (a page, the media, the origins its requests went
    // to) in one text; none when there are none.
    virtual QCoro::Task<std::optional<QString>> netscapeForRequestUrls(QStringList urls) = 0;
    // The platform's session without the download-only fallbacks (session health, the list of
    // signed-in platforms); none past the time budget.
    virtual QCoro::Task<std::optional<QString>> netscapeForUrl(QString url) = 0;
};

// A platform that has a usable sign-in now, with its whole cookie text (never shown or logged).
struct PlatformCookie {
    QString platform;
    QString cookieString;
    QDateTime savedAt;
    std::optional<QDateTime> expiresAt;
    bool operator==(const PlatformCookie&) const = default;
    QString toString() const;
};

// The platforms (youtube, facebook, instagram, tiktok, twitter, reddit, pinterest) with a usable
// session now, read side by side, in that order. One failing read fails the list.
QCoro::Task<QList<PlatformCookie>> allPlatformCookies(WebViewCookieSnapshots& snapshots, QDateTime savedAt);

} // namespace tarvo
