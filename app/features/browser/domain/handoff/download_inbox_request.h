#pragma once

// The inbox-only members of a companion browser's download request: its cookies (turned into a
// Netscape cookie file), its acceptance deadline, and the rules that keep one kind of
// credential context per request. Each check throws FormatException with the code it names.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tarvo {

struct DownloadInboxRequest {
    // The Netscape cookie-file text of a "cookies" array; none when no usable cookie is in it.
    static std::optional<QString> netscapeCookies(const QJsonValue& cookies);
    // "_acceptBeforeEpochMs": open when absent or null, or an integer > 0 not before `nowMs`.
    static bool acceptanceWindowOpen(const QJsonObject& request, qint64 nowMs);
    // "conflicting_cookie_contexts" when non-empty cookies come with any other credential.
    static void validateCookieContextExclusivity(const QJsonValue& cookies, bool hasSensitiveRequest,
                                                 bool hasSensitiveHeaders, bool hasRequestHeaderScopes);
};

} // namespace tarvo
