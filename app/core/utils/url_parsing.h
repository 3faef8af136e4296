#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace tarvo::url {

// Parses text as a URI; nothing when it is empty or does not parse.
std::optional<QUrl> parse(const QString& text);

// The lower-cased host without one trailing "." (empty when none).
QString normalizedHost(const QUrl& url);

// A valid http or https address (the scheme in any case) with a host.
bool isWebAddress(const QUrl& url);
// A web address without user information or a fragment: one that names no credentials of its own
// and is fetched as it is written.
bool isCredentialFreeWebAddress(const QUrl& url);

// True when host equals domain or is one of its subdomains.
bool hostMatchesDomain(const QString& host, const QString& domain);

// The query as decoded (key, value) pairs in order, "+" read as a blank; empty parts are skipped.
std::vector<std::pair<QString, QString>> queryItems(const QUrl& url);

// The decoded path segments ("/a//b" gives a, "", b; "/" gives one empty segment).
QStringList pathSegments(const QUrl& url);

} // namespace tarvo::url
