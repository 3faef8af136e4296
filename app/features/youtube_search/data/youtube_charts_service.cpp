/*
 * Fetches a country's weekly trending music videos as JSON and turns them into search results, and
 * reads the user's country from a plain-text trace page. Both public requests go through
 * chartsFetch, which reports a timeout or a lost connection in its answer instead of throwing. The
 * chart then passes through findTrendingViews, which finds the list wherever it is nested, and
 * parseChart, which maps its entries. Parsing may throw, but trendingVideos and detectRegion catch
 * that themselves, so their callers see an empty list or no region.
 */
#include "features/youtube_search/data/youtube_charts_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "core/network/proxy_configuration.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tarvo {

namespace {

const QByteArray kChartsUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0 Safari/537.36";

// Exactly one outcome counts: with a non-empty error the status and body are not to be used. An
// HTTP failure such as 404 is not an error here, so callers must test the status as well.
struct ChartsAnswer {
    int status = 0;
    QByteArray body;
    QString error;
};

// One request within a time limit, on a client of its own (through the proxy when one is set).
QCoro::Task<ChartsAnswer> chartsFetch(QNetworkRequest request, QByteArray verb, QByteArray body, int limitMs,
                                      std::optional<QString> proxyUrl)
{
    // The client lives in the coroutine's frame and owns the reply, so it has to stay alive until
    // the body has been read.
    auto client = std::make_unique<QNetworkAccessManager>();
    if (proxyUrl && !proxyUrl->trimmed().isEmpty())
        configureHttpClientProxy(*client, *proxyUrl);
    QNetworkReply* reply = client->sendCustomRequest(request, verb, body);
    QPointer<QNetworkReply> guard(reply);
    // The timer's handler writes this flag by reference. It is declared before the timer and
    // therefore outlives it.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [guard, &timedOut] {
        timedOut = true;
        // Aborting makes the reply finish, which ends the wait below, so a timeout and a normal
        // answer continue on the same path.
        if (guard)
            guard->abort();
    });
    limit.start(limitMs);
    auto finished = qCoro(reply).waitForFinished();
    co_await finished;
    ChartsAnswer answer;
    // The flag is tested before the reply, so a timeout is reported under its own text and not as
    // the cancelled operation that abort() leaves behind.
    if (timedOut) {
        answer.error = QStringLiteral("Request timed out");
    } else {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        // The status attribute is missing when no HTTP answer arrived, and toInt() then gives 0.
        // Only in that case is the network's own error text taken.
        if (answer.status == 0)
            answer.error = reply->errorString();
    }
    reply->deleteLater();
    co_return answer;
}

// Joins a title that is split into pieces: runs with the texts "Song " and "(Live)" give "Song
// (Live)". Elements that are not objects are skipped, and a run without a text adds nothing.
QString runsText(const QJsonArray& runs)
{
    QString text;
    for (const QJsonValue& run : runs)
        if (run.isObject())
            text += run.toObject().value(QStringLiteral("text")).toString();
    return text;
}

// Takes the last thumbnail of the list without comparing sizes, so the choice depends on the order
// in which the answer lists them. Any unexpected shape gives none instead of an exception.
std::optional<QString> bestThumbnail(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonArray thumbnails = value.toObject().value(QStringLiteral("thumbnails")).toArray();
    if (thumbnails.isEmpty() || !thumbnails.last().isObject())
        return std::nullopt;
    const QJsonValue url = thumbnails.last().toObject().value(QStringLiteral("url"));
    if (!url.isString())
        return std::nullopt;
    return url.toString();
}

// Absent and null both mean none. A value of another type throws, which ends parseChart as a whole
// and not just the one entry, so trendingVideos then returns an empty list.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Exception(QStringLiteral("Chart entry key \"%1\" is not a text").arg(key));
    return value.toString();
}

} // namespace

YouTubeChartsService::YouTubeChartsService(Endpoints endpoints, std::optional<QString> proxyUrl)
    : m_endpoints(std::move(endpoints)), m_proxyUrl(std::move(proxyUrl))
{
}

// The country appears twice in different case: "de" or "DE" gives "DE" for gl and "de" inside the
// query string. The country is put into that string unescaped.
QJsonObject YouTubeChartsService::requestBody(const QString& country)
{
    const QJsonObject client{{QStringLiteral("clientName"), QStringLiteral("WEB_MUSIC_ANALYTICS")},
                             {QStringLiteral("clientVersion"), QStringLiteral("2.0")},
                             {QStringLiteral("hl"), QStringLiteral("en")},
                             {QStringLiteral("gl"), country.toUpper()},
                             {QStringLiteral("theme"), QStringLiteral("MUSIC")}};
    return QJsonObject{{QStringLiteral("context"), QJsonObject{{QStringLiteral("client"), client}}},
                       {QStringLiteral("browseId"), QStringLiteral("FEmusic_analytics_charts_home")},
                       {QStringLiteral("query"), QStringLiteral("perspective=CHART_HOME&chart_params_country_code=") +
                                                     country.toLower() +
                                                     QStringLiteral("&chart_params_chart_type=VIDEO&chart_params_period_type=WEEKLY")}};
}

// Searches depth first and returns the first non-empty list. An empty result stands for "not
// found", so a matching chart without videos does not stop the search: the calling level goes on
// to its next member or element.
QJsonArray YouTubeChartsService::findTrendingViews(const QJsonValue& node)
{
    if (node.isObject()) {
        const QJsonObject object = node.toObject();
        if (object.value(QStringLiteral("listType")).toString() == QLatin1String("TRENDING_CHART") &&
            object.value(QStringLiteral("videoViews")).isArray())
            return object.value(QStringLiteral("videoViews")).toArray();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonArray found = findTrendingViews(it.value());
            if (!found.isEmpty())
                return found;
        }
    } else if (node.isArray()) {
        for (const QJsonValue& element : node.toArray()) {
            const QJsonArray found = findTrendingViews(element);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// Keeps the chart's order and skips entries that are not objects or lack a usable id.
QList<YouTubeSearchResult> YouTubeChartsService::parseChart(const QJsonObject& document)
{
    QList<YouTubeSearchResult> results;
    for (const QJsonValue& value : findTrendingViews(document)) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QJsonValue id = entry.value(QStringLiteral("id"));
        // A YouTube video id has 11 characters, and the watch address below is built from it, so
        // an entry with any other length is dropped.
        if (!id.isString() || id.toString().size() != 11)
            continue;
        YouTubeSearchResult result;
        result.id = id.toString();
        const QJsonValue title = entry.value(QStringLiteral("title"));
        // The title comes either as a plain text or as an object with runs. In any other shape the
        // id serves as the title, so the entry is still listed.
        if (title.isString())
            result.title = title.toString();
        else if (title.isObject() && title.toObject().value(QStringLiteral("runs")).isArray())
            result.title = runsText(title.toObject().value(QStringLiteral("runs")).toArray());
        else
            result.title = result.id;
        result.channel = optionalText(entry, QStringLiteral("channelName"));
        result.channelId = optionalText(entry, QStringLiteral("externalChannelId"));
        result.thumbnail = bestThumbnail(entry.value(QStringLiteral("thumbnail")));
        const QJsonValue duration = entry.value(QStringLiteral("videoDuration"));
        // A fraction is cut off, so 212.9 becomes 212. A duration that is not a number is left out
        // without failing the chart, unlike the two channel keys above.
        if (duration.isDouble())
            result.durationSeconds = qint64(duration.toDouble());
        result.url = QStringLiteral("https://www.youtube.com/watch?v=") + result.id;
        results << result;
        // The count is tested after adding, so skipped entries do not use up the limit.
        if (results.size() >= kMaxResults)
            break;
    }
    return results;
}

// Reads the "loc=" line of a page of key=value lines: "loc=de" gives "DE". Trimming also removes a
// carriage return at the line's end. A code that is not two characters long is passed over and the
// search goes on.
std::optional<QString> YouTubeChartsService::regionFromTrace(const QString& body)
{
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("loc=")))
            continue;
        const QString code = line.mid(4).trimmed().toUpper();
        if (code.size() == 2)
            return code;
    }
    return std::nullopt;
}

QCoro::Task<QList<YouTubeSearchResult>> YouTubeChartsService::trendingVideos(QString countryCode) const
{
    QString country = countryCode.trimmed().toUpper();
    if (country.isEmpty())
        country = QStringLiteral("US");
    appLogger().info(QStringLiteral("[YouTube Charts] Fetching trending videos (gl=%1)").arg(country));
    QList<YouTubeSearchResult> results;
    try {
        QUrl url = m_endpoints.charts;
        url.setPath(QStringLiteral("/youtubei/v1/browse"));
        url.setQuery(QStringLiteral("alt=json&prettyPrint=false"));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The Origin header carries only scheme, host and port, so path and query are removed from
        // a second copy of the endpoint.
        QUrl origin = m_endpoints.charts;
        origin.setPath(QString());
        origin.setQuery(QString());
        request.setRawHeader("Origin", origin.toString(QUrl::RemovePath | QUrl::StripTrailingSlash).toUtf8());
        request.setRawHeader("User-Agent", kChartsUserAgent);
        const QByteArray body = QJsonDocument(requestBody(country)).toJson(QJsonDocument::Compact);
        QCoro::Task<ChartsAnswer> fetching = chartsFetch(request, "POST", body, kChartTimeoutMs, m_proxyUrl);
        const ChartsAnswer answer = co_await fetching;
        // The text is thrown so that timeouts and connection errors are logged and answered in the
        // handler below, together with the parse errors.
        if (!answer.error.isEmpty())
            throw Exception(answer.error);
        // Any other status is logged as a warning and ends with the still empty list, without
        // passing through the error handler.
        if (answer.status != 200) {
            appLogger().warning(QStringLiteral("[YouTube Charts] HTTP %1").arg(answer.status));
            co_return results;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        // Valid JSON with an array at the top is refused too, since parseChart needs an object.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw Exception(QStringLiteral("Invalid chart answer: ") + error.errorString());
        results = parseChart(document.object());
        appLogger().info(QStringLiteral("[YouTube Charts] Parsed %1 trending videos").arg(results.size()));
    } catch (...) {
        appLogger().error(QStringLiteral("[YouTube Charts] failed"), caughtErrorText(std::current_exception()));
        results.clear();
    }
    co_return results;
}

QCoro::Task<std::optional<QString>> YouTubeChartsService::detectRegion() const
{
    std::optional<QString> region;
    try {
        QUrl url = m_endpoints.trace;
        url.setPath(QStringLiteral("/cdn-cgi/trace"));
        QCoro::Task<ChartsAnswer> fetching = chartsFetch(QNetworkRequest(url), "GET", {}, kTraceTimeoutMs, m_proxyUrl);
        const ChartsAnswer answer = co_await fetching;
        // A timeout, a lost connection, another status and a page without a usable code all leave
        // the region empty, and nothing is logged for them.
        if (answer.error.isEmpty() && answer.status == 200)
            region = regionFromTrace(QString::fromUtf8(answer.body));
    } catch (...) {
        region.reset();
    }
    co_return region;
}

} // namespace tarvo
