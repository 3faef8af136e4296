#pragma once

#include "core/config/brand_config.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The trimmed proxy URL when it is an http, https or socks5 URL with a host and an explicit
// port, nothing else; none when it is not fit to hand to a downloader.
std::optional<QString> normalizeProxyUrl(const std::optional<QString>& text);

// yt-dlp's proxy arguments: "--proxy" and the URL, or nothing for no proxy.
QStringList ytdlpProxyArgs(const std::optional<QString>& proxyUrl);

// yt-dlp's geo-bypass arguments for the brand (never for Pelkin): a two-letter country code gives
// "--geo-bypass-country" and the code, anything else "--geo-bypass".
QStringList ytdlpGeoBypassArgs(const std::optional<QString>& country, bool enabled,
                               const BrandConfig& brand = BrandConfig::current());

// Proxy entries as the user typed them: each trimmed, blank ones skipped, the others normalised;
// none when any entry is not a valid proxy.
std::optional<QStringList> normalizeProxyEntries(const QStringList& entries);
// The URL without its user name and password, for log lines.
QString redactProxyCredentials(const QString& url);

} // namespace tarvo
