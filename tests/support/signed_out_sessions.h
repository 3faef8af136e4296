#pragma once

#include "core/auth/domain/web_view_cookie_snapshots.h"

namespace tarvo::test {

// Cookie snapshots of a profile where nobody is signed in; tests override what they need.
class SignedOutSessions : public WebViewCookieSnapshots {
public:
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrl(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> netscapeForRequestUrls(QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> netscapeForUrl(QString) override { co_return std::nullopt; }
};

} // namespace tarvo::test
