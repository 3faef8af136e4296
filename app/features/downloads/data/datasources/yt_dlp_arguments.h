#pragma once

#include "features/downloads/domain/entities/yt_dlp_download_request.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The files a run hands to yt-dlp besides its arguments. Secrets (proxy, forwarded headers, cookie
// text) never go on the command line: they go into private files that yt-dlp reads.
struct YtDlpRunFiles {
    std::optional<QString> configFile;  // "--config-locations": proxy and headers
    std::optional<QString> cookiesFile; // "--cookies"
    std::optional<QString> infoJsonFile; // "--load-info-json"
    QString finalPathFile;               // where yt-dlp writes the moved output's path
    QString formatIdsFile;               // where yt-dlp writes the chosen format ids
};

// Turns a request into yt-dlp's argument list; pure, so every rule is testable without a run.
class YtDlpArguments {
public:
    // An absolute http or https URL with a host and no control character.
    static bool isAcceptableUrl(const QString& url);
    // A relative template without ".." parts and without control characters.
    static bool isAcceptableOutputTemplate(const QString& outputTemplate);
    // "web", "mweb,web": lower-case names and "_" separated by commas.
    static bool isAcceptableExtractorClient(const QString& client);

    // Header lines to forward (name to value): the sniffed headers of the URL without credentials
    // and connection-level names, plus the Referer. Lines a config file could not carry are dropped.
    static QMap<QString, QString> forwardedHeaders(const DownloadCallContext& context, const QString& url);

    // The config file text: one option per line, values quoted for yt-dlp's config reader.
    static QString configText(const std::optional<QString>& proxyUrl, const QMap<QString, QString>& headers);

    // Throws ArgumentError for a URL or template that is not acceptable. `playerClients` are the
    // YouTube attempt's (its policy's), none for yt-dlp's own choice.
    static QStringList download(const YtDlpDownloadRequest& request, const QString& workspace,
                                const YtDlpRunFiles& files, const std::optional<QString>& ffmpegPath,
                                const QStringList& playerClients = {});

    static QStringList extract(const QString& url, const std::optional<QString>& extractorClient,
                               const std::optional<QString>& cookiesFromBrowser, const YtDlpRunFiles& files);

    // Quotes a value the way yt-dlp's config reader (a POSIX shell-like splitter) reads it back.
    static QString quoteForConfig(const QString& value);
};

} // namespace tarvo
