#pragma once

#include "core/auth/domain/native_cookie.h"
#include "core/auth/domain/web_view_cookie_snapshots.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

// The one reader of the shared profile's cookies for the rest of the system: platform sessions
// and the hosts of a page's requests as Netscape cookie text, each within a 3-second budget so
// that a hung store never holds a download back longer.
class WebViewCookieSnapshotService : public WebViewCookieSnapshots {
public:
    using CookieReader = std::function<QCoro::Task<QList<NativeCookie>>(QString domain)>;
    static constexpr int kMaxHosts = 8;
    static constexpr int kMaxCookies = 2048;

    explicit WebViewCookieSnapshotService(CookieReader reader, std::chrono::milliseconds readBudget = std::chrono::seconds(3),
                                          TimeSource now = systemTimeSource());

    QCoro::Task<std::optional<QString>> netscapeForDownloadUrlOrThrow(QString url) override;
    QCoro::Task<std::optional<QString>> netscapeForDownloadUrl(QString url) override;
    QCoro::Task<std::optional<QString>> netscapeForRequestUrls(QStringList urls) override;
    // The platform's session without the TikTok firewall-token fallback; none past the budget.
    QCoro::Task<std::optional<QString>> netscapeForUrl(QString url) override;

private:
    QCoro::Task<std::optional<QString>> platformSnapshot(QString url, bool allowWafFallback);
    QCoro::Task<std::optional<QString>> requestSnapshot(QStringList urls);
    QCoro::Task<std::optional<QString>> withinBudget(std::function<QCoro::Task<std::optional<QString>>()> work,
                                                     bool throwOnTimeout);

    CookieReader m_reader;
    std::chrono::milliseconds m_budget;
    TimeSource m_now;
};

} // namespace tarvo
