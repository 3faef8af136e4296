#pragma once

#include "features/downloads/domain/entities/cookie_file_lease.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Where a download's cookies come from, read afresh at every use so a changed setting or a new
// sign-in applies to the next run. A member left empty gives none.
struct DownloadCookieSources {
    // The cookie file exported for a page, lent until the last holder lets go of it; none when
    // there are no cookies. May throw when the export fails.
    std::function<QCoro::Task<std::shared_ptr<const CookieFileLease>>(QString)> fileForUrl;
    // The browser to read cookies from; used only when there is no cookie file.
    std::function<std::optional<QString>()> browser;
    // The browsers tried after it.
    std::function<std::optional<QString>()> browserFallback;
    std::function<QStringList()> browserFallbackChain;
};

} // namespace tarvo
