#pragma once

// The pure half of a companion browser's direct file: its name, its media type by extension, the
// Cookie header its browser cookies give for the address, and the one-time POST it may carry.

#include "features/settings/domain/entities/media_type.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tarvo {

struct DirectFileHandoff {
    // An http(s) address with a host and neither user information nor a fragment.
    static bool isSafeDirectUrl(const QString& url);
    // "filename", else "title", else (without an extension) the address's last path segment;
    // sanitised, "browser_download" when nothing is left.
    static QString filenameForPayload(const QJsonObject& request);
    static std::optional<MediaType> mediaTypeForFilename(const QString& name);
    // The "cookies" array's cookies that apply to `url`, in array order, as one Cookie header.
    static std::optional<QString> cookieHeaderForUrl(const QJsonValue& cookies, const QString& url, qint64 nowSeconds);
    // The body of a "sensitiveRequest" (exactly "method": "POST" and a valid "bodyBase64"); none
    // when absent or null; throws FormatException "sensitive_request_invalid" otherwise.
    static std::optional<QString> sensitiveRequestBody(const QJsonValue& value);
};

} // namespace tarvo
