/*
 * Lists YouTube videos and channels by way of yt-dlp and hands them on as search results. search
 * and searchPage start an injected call, which searchWithin limits in time and maps from its
 * records; searchChannels is searchPage on a filtered results address. trending takes another
 * path: it runs the yt-dlp process directly and parses the JSON lines it prints. Both paths end in
 * the same result type, and errors caught on the way are logged and returned as a failed Result.
 */
#include "features/youtube_search/data/youtube_search_repository.h"

#include "bridge/native_download_operations.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"
#include "core/utils/clock_waits.h"
#include "core/utils/proxy_arguments.h"
#include "features/youtube_playlist/domain/entities/playlist_video_mapping.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <algorithm>

namespace tarvo {

namespace {

using SearchList = QList<YouTubeSearchResult>;

// Adds the scheme to an address that starts with "//", so "//host/a.jpg" gets "https:" in front.
// Other addresses, and none, pass unchanged.
std::optional<QString> searchNormalizedThumbnail(const std::optional<QString>& url)
{
    if (url && url->startsWith(QLatin1String("//")))
        return QStringLiteral("https:") + *url;
    return url;
}

// Nothing is inserted between host and path, so the argument must begin with a slash and already
// be escaped.
QString searchSiteUrl(const QString& pathAndQuery)
{
    return QStringLiteral("https://") + youTubeHosts().webHost + pathAndQuery;
}

// A text member, none when absent or null; a value of another type fails the line.
std::optional<QString> searchText(const QJsonObject& line, const char* key)
{
    const QJsonValue v = line.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw FormatException(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return v.toString();
}

// Follows the same rule as searchText, for numbers: absent or null is none, and another type, even
// a number written as a text, throws and so costs the line.
std::optional<double> searchNumber(const QJsonObject& line, const char* key)
{
    const QJsonValue v = line.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        throw FormatException(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
    return v.toDouble();
}

// Cuts the fraction off and does not round: 61.8 seconds become 61.
std::optional<qint64> searchWhole(const std::optional<double>& v)
{
    return v ? std::optional<qint64>(qint64(*v)) : std::nullopt;
}

// Turns one JSON line of yt-dlp's output into a result. Everything thrown inside is caught and
// logged here, so a malformed line costs only itself and the other lines of the listing survive.
std::optional<YouTubeSearchResult> searchParseLine(const QString& text)
{
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw FormatException(error.error != QJsonParseError::NoError ? error.errorString()
                                                                           : QStringLiteral("not an object"));
        const QJsonObject line = document.object();
        const std::optional<QString> id = searchText(line, "id");
        // A line without an id is dropped silently, while a line with a wrong type is dropped with
        // a warning. The id is needed because the fallback address is built from it.
        if (!id || id->isEmpty())
            return std::nullopt;
        std::optional<QString> thumbnail = searchText(line, "thumbnail");
        // The list of thumbnails is consulted only when the line has no single thumbnail of its
        // own.
        if (!thumbnail) {
            const QJsonArray thumbnails = line.value(QLatin1String("thumbnails")).toArray();
            if (!thumbnails.isEmpty()) {
                QList<QJsonObject> sorted;
                for (const QJsonValue& t : thumbnails)
                    sorted << t.toObject();
                // Sorts by falling preference, with a missing one counted as 0. The sort is
                // stable, so equal entries keep yt-dlp's order: preferences -1, 0 and none put the
                // 0 entry first, and its address is taken.
                std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonObject& a, const QJsonObject& b) {
                    return a.value(QLatin1String("preference")).toInt(0) > b.value(QLatin1String("preference")).toInt(0);
                });
                thumbnail = searchText(sorted.first(), "url");
            }
        }
        const std::optional<QString> type = searchText(line, "_type");
        const std::optional<QString> ieKey = searchText(line, "ie_key");
        // A null address is no address: the line then gets the page its id names.
        const std::optional<QString> ownUrl = searchText(line, "url");
        const std::optional<QString> pageUrl = searchText(line, "webpage_url");
        // The line's own address wins over its page address. Both are read beforehand, so a wrong
        // type in either fails the line even if the other would do.
        QString url = ownUrl.value_or(pageUrl.value_or(QString()));
        if (!ownUrl && !pageUrl) {
            // The id's prefix decides together with the kind of entry. With the key "YoutubeTab",
            // "PL..." becomes a playlist page and "UC..." a channel page. A "UC..." id without
            // that key, or a playlist with another prefix, falls through to the watch page.
            const bool tab = ieKey == QStringLiteral("YoutubeTab");
            if ((type == QStringLiteral("playlist") || tab) && id->startsWith(QLatin1String("PL")))
                url = searchSiteUrl(QStringLiteral("/playlist?list=") + *id);
            else if (tab && id->startsWith(QLatin1String("UC")))
                url = searchSiteUrl(QStringLiteral("/channel/") + *id);
            else
                url = searchSiteUrl(QStringLiteral("/watch?v=") + *id);
        }
        YouTubeSearchResult result;
        result.id = *id;
        result.title = searchText(line, "title").value_or(QString());
        result.channel = searchText(line, "channel");
        // Name and id fall back to the uploader independently of each other, so a line with
        // channel_id but no channel pairs the uploader's name with the channel's id.
        if (!result.channel)
            result.channel = searchText(line, "uploader");
        result.channelId = searchText(line, "channel_id");
        if (!result.channelId)
            result.channelId = searchText(line, "uploader_id");
        result.thumbnail = searchNormalizedThumbnail(thumbnail);
        result.durationSeconds = searchWhole(searchNumber(line, "duration"));
        result.viewCount = searchWhole(searchNumber(line, "view_count"));
        result.uploadDate = searchText(line, "upload_date");
        result.url = url;
        result.description = searchText(line, "description");
        result.liveStatus = searchText(line, "live_status");
        result.releaseTimestamp = listingTimestampFromSeconds(searchWhole(searchNumber(line, "release_timestamp")));
        result.availability = searchText(line, "availability");
        return result;
    } catch (...) {
        appLogger().warning(QStringLiteral("[YouTube Search] Failed to parse result: ") +
                            caughtErrorText(std::current_exception()));
        return std::nullopt;
    }
}

// Puts the time limit around a native call and maps its records in their order. The clock is taken
// by reference, so the caller has to keep it alive until the task has ended. An exception from the
// call passes through to the public method, which turns it into a failure.
QCoro::Task<SearchList> searchWithin(QCoro::Task<QList<YouTubeSearchResultDto>> call, Clock& clock)
{
    // Held in the coroutine's frame, the context object exists for the whole wait and goes away
    // with the task.
    auto context = std::make_shared<QObject>();
    QCoro::Task<QList<YouTubeSearchResultDto>> guarded = runWithin<QList<YouTubeSearchResultDto>>(
        std::move(call), clock, context.get(), YouTubeSearchRepository::kGuardTimeout,
        QStringLiteral("YouTube search timeout"));
    const QList<YouTubeSearchResultDto> records = co_await guarded;
    SearchList results;
    results.reserve(records.size());
    for (const YouTubeSearchResultDto& dto : records)
        results << YouTubeSearchRepository::mapNativeSearchDto(dto);
    co_return results;
}

} // namespace

YouTubeSearchRepository::YouTubeSearchRepository(QString ytdlpPath, std::optional<QString> denoPath,
                                                 std::shared_ptr<Clock> clock, NativeSearch search, NativePage page,
                                                 std::chrono::milliseconds trendingTimeout)
    : m_ytdlpPath(std::move(ytdlpPath)), m_denoPath(std::move(denoPath)), m_clock(clock ? std::move(clock) : systemClock()),
      m_search(std::move(search)), m_page(std::move(page)), m_trendingTimeout(trendingTimeout)
{
    // Callers may pass their own functions in place of the native ones. Empty ones are replaced
    // here, so search and searchPage can call them without testing them first.
    if (!m_search)
        m_search = [](QString path, QString query, uint32_t max, std::optional<QString> proxy, std::optional<QString> deno) {
            return ytdlpSearchYoutube(path, query, max, std::nullopt, std::nullopt, proxy, deno);
        };
    if (!m_page)
        m_page = [](QString path, QString url, uint32_t start, uint32_t end, std::optional<QString> proxy,
                    std::optional<QString> deno) {
            return ytdlpSearchYoutubePage(path, url, start, end, std::nullopt, std::nullopt, proxy, deno);
        };
}

QCoro::Task<Result<SearchList>> YouTubeSearchRepository::search(QString query, int maxResults,
                                                                std::optional<QString> proxyUrl) const
{
    appLogger().info(QStringLiteral("[YouTube Search] Searching: \"%1\" (max: %2)").arg(query).arg(maxResults));
    // A request for 0 or fewer results still asks for one, and a larger one is cut to kMaxResults.
    // The log line above shows the number as it was asked for.
    const int count = std::clamp(maxResults, 1, kMaxResults);
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        // The call is started inside the try block, so an exception thrown while starting it also
        // becomes a failed Result.
        QCoro::Task<QList<YouTubeSearchResultDto>> call = m_search(m_ytdlpPath, query, uint32_t(count), proxyUrl, m_denoPath);
        QCoro::Task<SearchList> guarded = searchWithin(std::move(call), *m_clock);
        const SearchList results = co_await guarded;
        appLogger().info(QString(QStringLiteral("[yt-dlp search] results=%1 path=") + kNativeListingRoad + QStringLiteral(" duration_ms=%2"))
                             .arg(results.size())
                             .arg(stopwatch.elapsed()));
        co_return Result<SearchList>::success(results);
    } catch (...) {
        const QString text = caughtErrorText(std::current_exception());
        appLogger().error(QStringLiteral("[YouTube Search] Search failed"), text);
        co_return Result<SearchList>::failure(Exception(QStringLiteral("Search failed: ") + text));
    }
}

QCoro::Task<Result<SearchList>> YouTubeSearchRepository::searchPage(QString sourceUrl, int startIndex, int endIndex,
                                                                    std::optional<QString> proxyUrl) const
{
    // Positions count from 1, and a page of a single position (start equal to end) is accepted.
    // The test comes before any native call and also keeps negative numbers out of the uint32_t
    // conversions below. A refused range is returned without a log entry.
    if (startIndex < 1 || endIndex < startIndex || endIndex - startIndex > kMaxPageSpan)
        co_return Result<SearchList>::failure(Exception(QStringLiteral("Invalid YouTube search page range")));
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        QCoro::Task<QList<YouTubeSearchResultDto>> call =
            m_page(m_ytdlpPath, sourceUrl, uint32_t(startIndex), uint32_t(endIndex), proxyUrl, m_denoPath);
        QCoro::Task<SearchList> guarded = searchWithin(std::move(call), *m_clock);
        const SearchList results = co_await guarded;
        appLogger().info(QString(QStringLiteral("[yt-dlp search page] results=%1 range=%2-%3 path=") + kNativeListingRoad + QStringLiteral(" duration_ms=%4"))
                             .arg(results.size())
                             .arg(startIndex)
                             .arg(endIndex)
                             .arg(stopwatch.elapsed()));
        co_return Result<SearchList>::success(results);
    } catch (...) {
        const QString text = caughtErrorText(std::current_exception());
        appLogger().error(QStringLiteral("[YouTube Search] Page failed"), text);
        co_return Result<SearchList>::failure(Exception(QStringLiteral("Search page failed: ") + text));
    }
}

QString YouTubeSearchRepository::channelResultsUrl(const QString& query)
{
    // An HTML form query: a blank as "+", everything else outside the unreserved set escaped.
    const auto form = [](const QString& value) {
        // The order matters: blanks are spared by the encoding and only then turned into "+",
        // while a real plus sign has already become "%2B". So "a+b c" gives "a%2Bb+c", and the two
        // stay distinct.
        return QString::fromLatin1(QUrl::toPercentEncoding(value, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
    };
    return searchSiteUrl(QStringLiteral("/results?search_query=") + form(query) + QStringLiteral("&sp=") +
                         form(kChannelFilter));
}

// A channel search is the first page of a results address with the channel filter set. It
// therefore shares searchPage's range check, time limit and logging, and its failures carry the
// "Search page failed" text.
QCoro::Task<Result<SearchList>> YouTubeSearchRepository::searchChannels(QString query, int maxResults,
                                                                        std::optional<QString> proxyUrl) const
{
    const int count = std::clamp(maxResults, 1, kMaxResults);
    QCoro::Task<Result<SearchList>> page = searchPage(channelResultsUrl(query), 1, count, proxyUrl);
    co_return co_await page;
}

// Builds the command line apart from running it. The address comes last, after all options.
QStringList YouTubeSearchRepository::trendingArguments(const std::optional<QString>& denoPath,
                                                       const std::optional<QString>& proxyUrl)
{
    QString hashtag;
    // The hashtag goes into the address path without escaping, so only ASCII letters and digits
    // are kept: "Top 10!" would become "Top10".
    for (const QChar c : kTrendingHashtag.trimmed())
        if (c.unicode() < 128 && c.isLetterOrNumber())
            hashtag += c;
    // With nothing left, the address would end at "/hashtag/" and name no page.
    if (hashtag.isEmpty())
        hashtag = QStringLiteral("trending");
    // --dump-json prints one object per line, the form that parseSearchOutput reads.
    // --flat-playlist lists the entries without extracting each video, and --ignore-errors goes on
    // past entries that fail. The numbers belong to the option before them: 15 seconds for the
    // socket, 2 extractor retries.
    QStringList arguments{QStringLiteral("--dump-json"),  QStringLiteral("--no-download"),
                          QStringLiteral("--no-warnings"), QStringLiteral("--flat-playlist"),
                          QStringLiteral("--ignore-errors"), QStringLiteral("--socket-timeout"),
                          QStringLiteral("15"),          QStringLiteral("--extractor-retries"),
                          QStringLiteral("2"),           QStringLiteral("--playlist-end"),
                          QString::number(kTrendingEntries)};
    // Without a Deno path the option is left out and yt-dlp keeps its own choice of JavaScript
    // runtime.
    if (denoPath)
        arguments << QStringLiteral("--js-runtimes") << QStringLiteral("deno:") + *denoPath;
    arguments << ytdlpProxyArgs(proxyUrl) << searchSiteUrl(QStringLiteral("/hashtag/") + hashtag);
    return arguments;
}

QCoro::Task<Result<SearchList>> YouTubeSearchRepository::trending(std::optional<QString> proxyUrl) const
{
    appLogger().info(QStringLiteral("[YouTube Trending] hashtag=\"#%1\" (max: %2)").arg(kTrendingHashtag).arg(kTrendingEntries));
    try {
        ProcessResult run;
        try {
            // The run's own limit ends the yt-dlp process tree, so nothing is left running.
            QCoro::Task<ProcessResult> running =
                ProcessHelper::runDirectWithTimeout(m_ytdlpPath, trendingArguments(m_denoPath, proxyUrl), m_trendingTimeout);
            run = co_await running;
        } catch (const TimeoutException&) {
            // The inner handler replaces only the timeout's text. The new exception then reaches
            // the outer handler, which logs it and returns it like any other failure.
            throw TimeoutException(QStringLiteral("YouTube trending timeout"), m_trendingTimeout);
        }
        // A non-zero exit alone is not a failure, because yt-dlp can report errors for some
        // entries and still print the others. Only an exit code with no output fails. A clean exit
        // without output is a success with an empty list.
        if (run.exitCode != 0 && run.stdoutText.trimmed().isEmpty())
            co_return Result<SearchList>::failure(Exception(QStringLiteral("YouTube trending failed: ") + run.stderrText));
        SearchList videos;
        for (const YouTubeSearchResult& result : parseSearchOutput(run.stdoutText))
            if (!result.isChannel())
                videos << result;
        co_return Result<SearchList>::success(videos);
    } catch (...) {
        const QString text = caughtErrorText(std::current_exception());
        appLogger().error(QStringLiteral("[YouTube Trending] failed"), text);
        co_return Result<SearchList>::failure(Exception(QStringLiteral("Trending failed: ") + text));
    }
}

// Only lines that start with a brace are parsed, so blank lines and other text in the output are
// passed over without a warning. The order of the lines is kept, and repeated ids are not merged.
QList<YouTubeSearchResult> YouTubeSearchRepository::parseSearchOutput(const QString& text)
{
    SearchList results;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1Char('{')))
            if (std::optional<YouTubeSearchResult> result = searchParseLine(line.trimmed()))
                results << *result;
    return results;
}

// The counterpart of searchParseLine for records from the native call. Thumbnail, counters and
// release time go through a conversion, and the rest is taken over as it is. No address is derived
// from the id here: the record's own is used even when it is empty.
YouTubeSearchResult YouTubeSearchRepository::mapNativeSearchDto(const YouTubeSearchResultDto& dto)
{
    YouTubeSearchResult result;
    result.id = dto.id;
    result.title = dto.title;
    result.channel = dto.channel;
    result.channelId = dto.channelId;
    result.thumbnail = searchNormalizedThumbnail(dto.thumbnail);
    result.durationSeconds = listingCounter(dto.durationSeconds);
    result.viewCount = listingCounter(dto.viewCount);
    result.uploadDate = dto.uploadDate;
    result.url = dto.url;
    result.description = dto.description;
    result.liveStatus = dto.liveStatus;
    result.releaseTimestamp = listingTimestampFromSeconds(dto.releaseTimestamp);
    result.availability = dto.availability;
    return result;
}

} // namespace tarvo
