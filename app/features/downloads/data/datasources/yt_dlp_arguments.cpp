/*
 * Builds the argument lists for yt-dlp, one for a download and one for an analysis, together with
 * the config text that goes with them. Both builders check the URL first, throw ArgumentError when
 * a checked value fails, and put the URL last behind "--", so that it cannot be read as an option.
 * Proxy and header values stay out of the lists: forwardedHeaders picks the headers, configText
 * renders them with the proxy, the caller stores that text in a file, and the builders pass only
 * the file's path. Calls share nothing but constant patterns and name lists.
 */
#include "features/downloads/data/datasources/yt_dlp_arguments.h"

#include "core/errors/general_errors.h"
#include "core/utils/proxy_arguments.h"
#include "core/utils/validators.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace tarvo {

namespace {

// Counts 0x00 to 0x1f and 0x7f as control characters, so tab, line feed and NUL are found. A plain
// space (0x20) is not, which is why isAcceptableUrl tests for it separately.
bool hasControl(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// yt-dlp reads FILE of --print-to-file as an output template.
QString templateLiteral(const QString& path)
{
    // Doubles each percent sign: "/tmp/50%/ids" becomes "/tmp/50%%/ids", which template expansion
    // turns back into the real path. Left single, a percent sign in a folder name could be taken
    // for the start of a field.
    QString escaped = path;
    return escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
}

// Fixed notation with three decimals, so 90.5 gives "90.500" and a large value never switches to
// an exponent. QString::number ignores the user's locale, so the decimal separator is always a
// point.
QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

// Scheme, port, query and fragment are left out of the comparison, so two links that differ only
// in "?t=1" and "?t=2" match. Host case does not matter but path case does, and two URLs without a
// host never match.
bool sameHostAndPath(const QString& a, const QString& b)
{
    const QUrl ua(a), ub(b);
    return ua.isValid() && ub.isValid() && !ua.host().isEmpty() && ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0 &&
           ua.path() == ub.path();
}

} // namespace

bool YtDlpArguments::isAcceptableUrl(const QString& url)
{
    if (url.isEmpty() || hasControl(url) || url.contains(QLatin1Char(' ')) || !Validators::isDownloadableUrl(url))
        return false;
    // The scheme is compared here whatever the validator lets through, so a URL that passes is
    // http or https and nothing else.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool YtDlpArguments::isAcceptableOutputTemplate(const QString& outputTemplate)
{
    if (outputTemplate.trimmed().isEmpty() || hasControl(outputTemplate))
        return false;
    // yt-dlp ignores the "-P" folder when the template is absolute, so each absolute form is
    // refused: a leading slash or backslash, a home path with "~", and a drive such as "C:". The
    // drive test looks only at the second character, so "a:b" is refused too; the size check
    // guards that index.
    if (outputTemplate.startsWith(QLatin1Char('/')) || outputTemplate.startsWith(QLatin1Char('\\')) ||
        outputTemplate.startsWith(QLatin1Char('~')) ||
        (outputTemplate.size() > 1 && outputTemplate[1] == QLatin1Char(':')))
        return false;
    // Splits on both kinds of separator and compares whole parts: "a/../b" and "a\..\b" are
    // refused, while "a..b" passes because its dots are part of a name.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& part : outputTemplate.split(separators))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool YtDlpArguments::isAcceptableExtractorClient(const QString& client)
{
    // An empty string, an empty entry as in "web,,mweb", capitals and digits do not match. Neither
    // does "web;x", which matters because a semicolon would begin another argument inside
    // "--extractor-args".
    static const QRegularExpression pattern(QStringLiteral("^[a-z_]+(,[a-z_]+)*$"));
    return pattern.match(client).hasMatch();
}

QMap<QString, QString> YtDlpArguments::forwardedHeaders(const DownloadCallContext& context, const QString& url)
{
    QMap<QString, QString> result;
    if (!context.sniff)
        return result;
    const ScopedSniffContext& scoped = *context.sniff;
    // Two degrees of match: the same URL gets the sniffed headers and the Referer, a URL with
    // merely the same host and path gets the Referer alone, and anything else gets nothing.
    const bool exact = scoped.url == url;
    if (!exact && !sameHostAndPath(scoped.url, url))
        return result;
    // The characters HTTP allows in a header name. A colon or space is not among them, so the name
    // cannot blur the "name: value" form that configText writes.
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    // Credentials never travel as headers (an older yt-dlp resends them to every host it is
    // redirected to); connection-level names belong to the new connection.
    static const QStringList dropped{QStringLiteral("cookie"), QStringLiteral("authorization"),
                                     QStringLiteral("proxy-authorization"), QStringLiteral("host"),
                                     QStringLiteral("content-length"), QStringLiteral("range"),
                                     QStringLiteral("connection"), QStringLiteral("transfer-encoding"),
                                     QStringLiteral("referer")};
    if (exact && scoped.context.headers) {
        for (auto it = scoped.context.headers->begin(); it != scoped.context.headers->end(); ++it) {
            // Names are lower-cased for the lookup because header names ignore case, so "Cookie"
            // and "COOKIE" are both dropped. "referer" is on the list because the context's own
            // value is added below; a differently spelled key would otherwise leave two of them in
            // the map.
            if (!token.match(it.key()).hasMatch() || hasControl(it.value()) || dropped.contains(it.key().toLower()))
                continue;
            result.insert(it.key(), it.value());
        }
    }
    // Added for both degrees of match, and after the loop, so it does not depend on the context
    // having any headers.
    const QString referer = scoped.context.referer;
    if (!referer.isEmpty() && !hasControl(referer))
        result.insert(QStringLiteral("Referer"), referer);
    return result;
}

QString YtDlpArguments::quoteForConfig(const QString& value)
{
    QString quoted = value;
    // Single quotes keep everything literal except a single quote, so each one is replaced by a
    // sequence that closes the quoting, adds the quote inside double quotes and opens again: it's
    // becomes 'it'"'"'s'. An empty value comes out as two quotes, which still reads back as one
    // empty argument.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString YtDlpArguments::configText(const std::optional<QString>& proxyUrl, const QMap<QString, QString>& headers)
{
    QString text;
    // A proxy that does not normalize, or that holds a control character, is left out without an
    // error; the run then gets no "--proxy" line.
    if (const auto proxy = normalizeProxyUrl(proxyUrl); proxy && !hasControl(*proxy))
        text += QStringLiteral("--proxy ") + quoteForConfig(*proxy) + QLatin1Char('\n');
    // QMap iterates in key order, so the same headers give the same text on each call. With
    // neither proxy nor headers the text stays empty, which YtDlpEngineState::writeConfig takes as
    // a sign that no file is needed.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        text += QStringLiteral("--add-header ") + quoteForConfig(it.key() + QStringLiteral(": ") + it.value()) +
                QLatin1Char('\n');
    return text;
}

QStringList YtDlpArguments::download(const YtDlpDownloadRequest& r, const QString& workspace,
                                     const YtDlpRunFiles& files, const std::optional<QString>& ffmpegPath,
                                     const QStringList& playerClients)
{
    // Both checks come before anything is built, so a refused request gives no partial list. The
    // player clients are checked further down, once they are joined.
    if (!isAcceptableUrl(r.url))
        throw ArgumentError(QStringLiteral("url"), QStringLiteral("must be an absolute http(s) URL"), r.url);
    if (!isAcceptableOutputTemplate(r.outputTemplate))
        throw ArgumentError(QStringLiteral("outputTemplate"), QStringLiteral("must be a relative template"),
                            r.outputTemplate);

    // "--ignore-config" keeps the user's own yt-dlp settings from changing the run, but a file
    // named with "--config-locations" is still read. "--newline" puts each progress update on a
    // line of its own.
    QStringList a{QStringLiteral("--ignore-config"), QStringLiteral("--newline"), QStringLiteral("--no-colors"),
                  QStringLiteral("--no-playlist")};
    if (files.configFile)
        a << QStringLiteral("--config-locations") << *files.configFile;
    // The template is relative, so everything it names lands under the workspace.
    a << QStringLiteral("-P") << workspace;
    a << QStringLiteral("-o") << r.outputTemplate;
    // Written before the download begins, so the chosen formats are on disk even when the run is
    // stopped midway. Only the file path goes through templateLiteral; the first value is meant to
    // be expanded.
    a << QStringLiteral("--print-to-file") << QStringLiteral("before_dl:%(format_id)s\t%(protocol)s\t%(height)s")
      << templateLiteral(files.formatIdsFile);
    a << QStringLiteral("--print-to-file") << QStringLiteral("after_move:filepath") << templateLiteral(files.finalPathFile);
    if (ffmpegPath)
        a << QStringLiteral("--ffmpeg-location") << *ffmpegPath;
    // A cookies file wins over the browser's store, so the two options never appear together. The
    // attempt's cookie rule is applied here to the browser store only; whether a cookies file
    // exists is up to the caller.
    if (files.cookiesFile)
        a << QStringLiteral("--cookies") << *files.cookiesFile;
    else if (r.cookiesFromBrowser && !r.cookiesFromBrowser->trimmed().isEmpty() &&
             !(r.youtubeAttempt && !r.youtubeAttempt->usesCookies()))
        a << QStringLiteral("--cookies-from-browser") << r.cookiesFromBrowser->trimmed();
    if (files.infoJsonFile)
        a << QStringLiteral("--load-info-json") << *files.infoJsonFile;
    if (!playerClients.isEmpty()) {
        // The check runs on the joined text, so an empty entry shows up as a stray comma: {"web",
        // ""} gives "web," and is refused.
        const QString clients = playerClients.join(QLatin1Char(','));
        if (!isAcceptableExtractorClient(clients))
            throw ArgumentError(QStringLiteral("playerClients"), QStringLiteral("is not a player-client list"), clients);
        a << QStringLiteral("--extractor-args") << QStringLiteral("youtube:player_client=") + clients;
    }

    // The selector asks for the best video plus the best audio, both with a protocol starting with
    // "m3u8"; after the slash comes the best single m3u8 format for sources that do not split the
    // two.
    if (r.youtubeAttempt && r.youtubeAttempt->transport == YouTubeTransport::hls)
        // The HLS fallback takes HLS formats only, whatever the stored selector asked for.
        a << QStringLiteral("-f") << QStringLiteral("bv*[protocol^=m3u8]+ba[protocol^=m3u8]/b[protocol^=m3u8]");
    else if (r.format && !r.format->isEmpty())
        a << QStringLiteral("-f") << *r.format;
    if (r.sortOptions && !r.sortOptions->isEmpty())
        a << QStringLiteral("-S") << *r.sortOptions;
    if (r.extractAudio) {
        a << QStringLiteral("-x");
        a << QStringLiteral("--audio-format") << r.audioFormat.value_or(QStringLiteral("mp3"));
        // 192 gives "192K". A missing, zero or negative bitrate adds no option and leaves the
        // quality to yt-dlp.
        if (r.audioBitrateKbps && *r.audioBitrateKbps > 0)
            a << QStringLiteral("--audio-quality") << QStringLiteral("%1K").arg(*r.audioBitrateKbps);
    } else {
        if (r.mergeFormatPriority && !r.mergeFormatPriority->isEmpty())
            a << QStringLiteral("--merge-output-format") << *r.mergeFormatPriority;
        // Recoding wins when both are set, since the two options would each ask for a final
        // container. Neither applies to audio extraction, which has its own branch above.
        if (r.recodeVideo && !r.recodeVideo->isEmpty())
            a << QStringLiteral("--recode-video") << *r.recodeVideo;
        else if (r.remuxVideo && !r.remuxVideo->isEmpty())
            a << QStringLiteral("--remux-video") << *r.remuxVideo;
    }
    if (r.keepVideo)
        a << QStringLiteral("-k");

    // requireSubtitles is enough by itself. autoSubsOnly replaces "--write-subs" with
    // "--write-auto-subs" even when includeAutoSubs is off, so at least one of the two is always
    // written. Embedding is asked for only inside this block.
    if (r.subtitlesEnabled || r.requireSubtitles) {
        if (!r.autoSubsOnly)
            a << QStringLiteral("--write-subs");
        if (r.includeAutoSubs || r.autoSubsOnly)
            a << QStringLiteral("--write-auto-subs");
        if (!r.subtitleLanguages.isEmpty())
            a << QStringLiteral("--sub-langs") << r.subtitleLanguages.join(QLatin1Char(','));
        if (r.subtitleFormat && !r.subtitleFormat->isEmpty())
            a << QStringLiteral("--sub-format") << *r.subtitleFormat;
        if (r.postProcessing.embedSubtitles)
            a << QStringLiteral("--embed-subs");
    }
    const PostProcessingOptions& post = r.postProcessing;
    if (post.writeThumbnail)
        a << QStringLiteral("--write-thumbnail");
    if (post.embedThumbnail)
        a << QStringLiteral("--embed-thumbnail");
    if (post.embedMetadata)
        a << QStringLiteral("--embed-metadata");
    if (post.embedChapters)
        a << QStringLiteral("--embed-chapters");
    if (post.sponsorBlockEnabled) {
        const QString categories =
            post.sponsorBlockCategories.isEmpty() ? QStringLiteral("default") : post.sponsorBlockCategories.join(QLatin1Char(','));
        // Only the exact text "mark" keeps the segments and labels them; any other action removes
        // them from the output.
        a << (post.sponsorBlockAction == QStringLiteral("mark") ? QStringLiteral("--sponsorblock-mark")
                                                                : QStringLiteral("--sponsorblock-remove"))
          << categories;
    }
    // Takes effect only when neither remux nor recode was given above, so the list holds at most
    // one "--remux-video".
    if (post.forceRemux && !(r.remuxVideo || r.recodeVideo) && r.videoFormat && !r.extractAudio)
        a << QStringLiteral("--remux-video") << *r.videoFormat;
    if (r.splitChapters)
        a << QStringLiteral("--split-chapters");
    if (r.liveFromStart)
        a << QStringLiteral("--live-from-start");
    a << ytdlpGeoBypassArgs(r.route.geoBypassCountry, r.route.geoBypass);
    if (r.archiveEnabled && r.archiveFile && !r.archiveFile->isEmpty())
        a << QStringLiteral("--download-archive") << *r.archiveFile;
    const LinkFilters& filters = r.linkFilters;
    if (filters.dateAfter && !filters.dateAfter->isEmpty())
        a << QStringLiteral("--dateafter") << *filters.dateAfter;
    if (filters.dateBefore && !filters.dateBefore->isEmpty())
        a << QStringLiteral("--datebefore") << *filters.dateBefore;
    // Several --match-filter options are alternatives; both bounds must hold, so they share one.
    QStringList durationBounds;
    if (filters.minDuration)
        durationBounds << QStringLiteral("duration >= %1").arg(*filters.minDuration);
    if (filters.maxDuration)
        durationBounds << QStringLiteral("duration <= %1").arg(*filters.maxDuration);
    // Bounds of 60 and 600 give "duration >= 60 & duration <= 600"; a single bound stands alone
    // without the "&".
    if (!durationBounds.isEmpty())
        a << QStringLiteral("--match-filter") << durationBounds.join(QStringLiteral(" & "));
    // The limits differ on purpose: 0 retries is a real setting and is passed on, while a timeout
    // or chunk size of 0 adds no option.
    if (const std::optional<TransferTuning>& transfer = r.transfer) {
        if (transfer->socketTimeout > 0)
            a << QStringLiteral("--socket-timeout") << QString::number(transfer->socketTimeout);
        if (transfer->maxRetries >= 0)
            a << QStringLiteral("--retries") << QString::number(transfer->maxRetries);
        if (transfer->httpChunkSizeMb > 0)
            a << QStringLiteral("--http-chunk-size") << QStringLiteral("%1M").arg(transfer->httpChunkSizeMb);
    }
    // yt-dlp grows its read block to about a second of data (up to 4 MiB) and writes a block only
    // once it is whole: a run killed mid-block loses what it held, and the resume fetches it again.
    // A fixed small block keeps that to a few dozen KiB at any speed.
    a << QStringLiteral("--buffer-size") << QStringLiteral("64K") << QStringLiteral("--no-resize-buffer");
    if (r.numSegments && *r.numSegments > 1)
        a << QStringLiteral("-N") << QString::number(*r.numSegments);
    if (r.speedLimitBytes && *r.speedLimitBytes > 0)
        a << QStringLiteral("-r") << QString::number(*r.speedLimitBytes);
    if (r.customPostprocessorArgs && !r.customPostprocessorArgs->trimmed().isEmpty())
        a << QStringLiteral("--postprocessor-args") << r.customPostprocessorArgs->trimmed();
    // A missing start counts as 0 and a missing end as "inf": a start of 90.5 alone gives
    // "*90.500-inf", an end of 30 alone "*0.000-30.000".
    if (r.sectionStartTime || r.sectionEndTime) {
        const QString end = r.sectionEndTime ? seconds(*r.sectionEndTime) : QStringLiteral("inf");
        a << QStringLiteral("--download-sections")
          << QStringLiteral("*%1-%2").arg(seconds(r.sectionStartTime.value_or(0)), end);
    }
    // Each chapter range adds an option of its own, on top of the section above if there is one;
    // yt-dlp accepts the option repeatedly.
    for (const auto& range : r.selectedChapterRanges)
        a << QStringLiteral("--download-sections") << QStringLiteral("*%1-%2").arg(seconds(range.start), seconds(range.end));
    if (r.forceKeyframesAtCuts)
        a << QStringLiteral("--force-keyframes-at-cuts");
    if (r.skipDownload)
        a << QStringLiteral("--skip-download");

    a << QStringLiteral("--") << r.url;
    return a;
}

QStringList YtDlpArguments::extract(const QString& url, const std::optional<QString>& extractorClient,
                                    const std::optional<QString>& cookiesFromBrowser, const YtDlpRunFiles& files)
{
    if (!isAcceptableUrl(url))
        throw ArgumentError(QStringLiteral("url"), QStringLiteral("must be an absolute http(s) URL"), url);
    // The JSON goes to standard output, where the caller reads it. "--no-playlist" matters for
    // links that name both a video and a playlist; "--playlist-items 1" holds a pure playlist link
    // to its first entry.
    QStringList a{QStringLiteral("--ignore-config"), QStringLiteral("--dump-json"), QStringLiteral("--no-download"),
                  QStringLiteral("--no-playlist"), QStringLiteral("--playlist-items"), QStringLiteral("1"),
                  QStringLiteral("--socket-timeout"), QStringLiteral("15"), QStringLiteral("--no-colors")};
    if (files.configFile)
        a << QStringLiteral("--config-locations") << *files.configFile;
    // Same precedence as in download: the file first, the browser's store only without one.
    if (files.cookiesFile)
        a << QStringLiteral("--cookies") << *files.cookiesFile;
    else if (cookiesFromBrowser && !cookiesFromBrowser->trimmed().isEmpty())
        a << QStringLiteral("--cookies-from-browser") << cookiesFromBrowser->trimmed();
    if (extractorClient) {
        if (!isAcceptableExtractorClient(*extractorClient))
            throw ArgumentError(QStringLiteral("extractorClient"), QStringLiteral("is not a player-client list"),
                                *extractorClient);
        a << QStringLiteral("--extractor-args") << QStringLiteral("youtube:player_client=") + *extractorClient;
    }
    a << QStringLiteral("--") << url;
    return a;
}

} // namespace tarvo
