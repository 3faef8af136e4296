#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tarvo {

// The cookie file of each download link, taken from the in-app browser's signed-in sessions. A
// link's file is shared by the reads that come while someone still holds it; invalidating the
// link makes the next read take a fresh snapshot.
class CookieFilesForUrls {
public:
    virtual ~CookieFilesForUrls() = default;

    // None when there are no cookies for the link or the file cannot be written. Passes
    // WebViewCookieSnapshotTimeoutException on; every other failure is none.
    virtual QCoro::Task<std::shared_ptr<const CookieFileLease>> read(QString url) = 0;
    virtual void invalidate(const QString& url) = 0;
};

// The program's one set, written into the private lease folder by the downloads' data.
extern const Provider<CookieFilesForUrls> cookiesFileForUrlProvider;

} // namespace tarvo
