#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tarvo {

// The Cookie header a Netscape cookie file gives for an address: the applying cookies, longest
// path first. None without a file or without an applying cookie. Throws DirectDownloadException
// "Invalid cookie jar" for a file that breaks the format anywhere (nothing of it is used then).
std::optional<QString> netscapeCookieHeaderFor(const QUrl& address, const std::optional<QString>& cookieFile,
                                               qint64 nowSecsSinceEpoch);

} // namespace tarvo
