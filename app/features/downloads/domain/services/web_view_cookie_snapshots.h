#pragma once

#include "features/downloads/domain/services/queued_download_launcher.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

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
};

// This build has no in-app browser: nobody is signed in anywhere.
class NoWebViewCookieSnapshots : public WebViewCookieSnapshots {
public:
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrl(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> netscapeForRequestUrls(QStringList) override { co_return std::nullopt; }
};

} // namespace tarvo
