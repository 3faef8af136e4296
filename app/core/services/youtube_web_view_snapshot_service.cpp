/*
 * Turns the result of a capture script into a small stand-alone HTML page and keeps it for look-up
 * by address. Input goes one way: the JSON wrapping is taken off, the fields are checked against
 * each other, the page is written, and it is stored under its video id with the clock's time.
 * Look-ups reduce their address to the same id, so a watch, shorts or live address of one video
 * finds the same entry. They change state too, since a stale entry is erased when it is met. The
 * list has no lock, so calls must come from one thread at a time.
 */
#include "core/services/youtube_web_view_snapshot_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tarvo {

namespace {

bool isVideoId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]{11}$"));
    return pattern.match(text).hasMatch();
}

// Any JSON value, a bare text included (QJsonDocument takes only objects and arrays).
std::optional<QJsonValue> decodeJson(const QString& text)
{
    QJsonParseError error;
    // The brackets make a document of any single value. Empty text becomes [] and "1,2" becomes
    // [1,2]; the size test refuses both.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// JSON that cannot end the script element it is written into.
QString scriptSafe(const QJsonObject& object)
{
    // In JSON "</" can occur only inside a text, where "<\/" reads back as the same characters, so
    // the data is unchanged.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)).replace(QStringLiteral("</"), QStringLiteral("<\\/"));
}

bool nonEmptyList(const QJsonObject& object, const QString& key)
{
    return object.value(key).isArray() && !object.value(key).toArray().isEmpty();
}
bool nonEmptyText(const QJsonObject& object, const QString& key)
{
    return object.value(key).isString() && !object.value(key).toString().isEmpty();
}

// One usable source is enough; an empty list or empty text counts as absent.
bool hasPlayableData(const QJsonValue& streamingData)
{
    if (!streamingData.isObject())
        return false;
    const QJsonObject data = streamingData.toObject();
    return nonEmptyList(data, QStringLiteral("formats")) || nonEmptyList(data, QStringLiteral("adaptiveFormats")) ||
           nonEmptyText(data, QStringLiteral("hlsManifestUrl")) || nonEmptyText(data, QStringLiteral("dashManifestUrl"));
}

} // namespace

std::optional<QString> YouTubeWebViewSnapshotService::videoIdOf(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    // The leading dot matters: "m.youtube.com" passes, while "notyoutube.com" does not.
    if (host != QLatin1String("youtube.com") && !host.endsWith(QLatin1String(".youtube.com")))
        return std::nullopt;
    // Empty segments are skipped, so "/watch/" still counts as one segment; for shorts and live,
    // whatever follows the id is ignored.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString id;
    if (segments.size() == 1 && segments.first() == QLatin1String("watch"))
        id = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    else if (segments.size() >= 2 && (segments.first() == QLatin1String("shorts") || segments.first() == QLatin1String("live")))
        id = segments.at(1);
    // A path of another form, or a watch address without "v", leaves the id empty and ends here.
    if (!isVideoId(id))
        return std::nullopt;
    return id;
}

bool YouTubeWebViewSnapshotService::recordJavaScriptResult(const QVariant& value)
{
    try {
        if (value.typeId() != QMetaType::QString)
            return false;
        QString text = value.toString();
        if (text.isEmpty())
            return false;
        // The page script's result may arrive JSON-encoded once or twice.
        for (int i = 0; i < 2; ++i) {
            // Each pass takes off one layer of quoting and stops at the first value that is not a
            // text. A plain object stops at once, while a text encoded three times is still a text
            // after the loop and is refused below.
            const std::optional<QJsonValue> inner = decodeJson(text);
            if (!inner || !inner->isString())
                break;
            text = inner->toString();
        }
        // The limit applies to the unwrapped text in UTF-8 bytes, so the escapes of the outer
        // layers do not count; exactly 7,340,032 bytes still pass.
        if (text.isEmpty() || text.toUtf8().size() > kMaxResultBytes)
            return false;
        const std::optional<QJsonValue> decoded = decodeJson(text);
        if (!decoded || !decoded->isObject())
            return false;
        const QJsonObject capture = decoded->toObject();
        if (capture.value(QStringLiteral("version")) != QJsonValue(1))
            return false;

        const QJsonValue videoId = capture.value(QStringLiteral("videoId"));
        const QJsonValue pageUrl = capture.value(QStringLiteral("pageUrl"));
        const QJsonValue playerResponse = capture.value(QStringLiteral("playerResponse"));
        const QJsonValue ytcfg = capture.value(QStringLiteral("ytcfg"));
        const QJsonValue initialData = capture.value(QStringLiteral("initialData"));
        if (!videoId.isString() || !isVideoId(videoId.toString()))
            return false;
        const QString id = videoId.toString();
        // The id must agree in the capture, the page address and the player response, or one
        // video's data would be stored under another's id. A missing pageUrl reads as empty text,
        // yields no id and is refused too.
        if (!(pageUrl.isString() || pageUrl.isUndefined()) || videoIdOf(pageUrl.toString()) != id)
            return false;
        if (!playerResponse.isObject())
            return false;
        const QJsonValue details = playerResponse.toObject().value(QStringLiteral("videoDetails"));
        if (!details.isObject() || details.toObject().value(QStringLiteral("videoId")) != QJsonValue(id))
            return false;
        if (!hasPlayableData(playerResponse.toObject().value(QStringLiteral("streamingData"))))
            return false;
        if (!ytcfg.isObject() || !(initialData.isUndefined() || initialData.isObject()))
            return false;

        // The page brings its own small ytcfg object, so the set call that follows works without
        // the site's scripts.
        QString html = QStringLiteral("<!doctype html><html><head><script>var ytcfg={data_:{},set:function(o){Object.assign(this.data_,o)},"
                                      "get:function(k){return this.data_[k]}};ytcfg.set(") +
                       scriptSafe(ytcfg.toObject()) + QStringLiteral(");");
        if (initialData.isObject() && !initialData.toObject().isEmpty())
            html += QStringLiteral("var ytInitialData=") + scriptSafe(initialData.toObject()) + QLatin1Char(';');
        html += QStringLiteral("</script></head><body><script>var ytInitialPlayerResponse=") + scriptSafe(playerResponse.toObject()) +
                QStringLiteral(";</script></body></html>");

        // Erasing before appending keeps one entry per video and the list oldest first: a new
        // capture of a stored video moves to the end, and a ninth video pushes out the first
        // entry.
        std::erase_if(m_snapshots, [&](const YouTubeWebViewSnapshot& s) { return s.videoId == id; });
        m_snapshots.push_back({id, html, m_clock()});
        while (m_snapshots.size() > static_cast<size_t>(kMaxEntries))
            m_snapshots.erase(m_snapshots.begin());
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<YouTubeWebViewSnapshot> YouTubeWebViewSnapshotService::forUrl(const QString& url)
{
    const std::optional<QString> id = videoIdOf(url);
    if (!id)
        return std::nullopt;
    const auto it = std::find_if(m_snapshots.begin(), m_snapshots.end(), [&](const auto& s) { return s.videoId == *id; });
    if (it == m_snapshots.end())
        return std::nullopt;
    // An entry aged exactly 900,000 ms is still served; one millisecond more and it is dropped.
    if (it->capturedAt.msecsTo(m_clock()) > kFreshnessMs) {
        m_snapshots.erase(it);
        return std::nullopt;
    }
    return *it;
}

bool YouTubeWebViewSnapshotService::hasFreshForUrl(const QString& url) { return forUrl(url).has_value(); }

bool YouTubeWebViewSnapshotService::capturedWithin(const QString& url)
{
    const std::optional<YouTubeWebViewSnapshot> snapshot = forUrl(url);
    // The bound is exclusive: 4,999 ms counts as recent, 5,000 ms does not.
    return snapshot && snapshot->capturedAt.msecsTo(m_clock()) < kRecentCaptureMs;
}

} // namespace tarvo
