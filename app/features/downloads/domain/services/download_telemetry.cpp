/*
 * Turns a download record or a set of completion facts into the values that usage events and
 * failure reports carry. A failure goes through in two steps: resolveTelemetryErrorCode settles
 * the code, then buildDownloadErrorMetadata takes that code together with the record and derives
 * the phase and text flags from them. The phase comes from a general table, with an override for
 * yt-dlp downloads that is consulted first. No state is kept between calls, so the same input
 * gives the same output.
 */
#include "features/downloads/domain/services/download_telemetry.h"

#include "features/downloads/domain/rules/download_error_classifier.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace tarvo::download_telemetry {

namespace {

// The comparison is case-sensitive, so callers pass lower-cased text and the needles must be
// written in lower case to match at all.
bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles)
        if (text.contains(QLatin1String(needle)))
            return true;
    return false;
}

QVariant millisBetween(const std::optional<QDateTime>& from, const QDateTime& to)
{
    // A missing start yields a null value, not 0, so "never started" stays distinct from "took no
    // time" and the key still appears in the event.
    if (!from)
        return QVariant::fromValue(nullptr);
    return from->msecsTo(to);
}

// JSON object text with the keys in the order given (QJsonObject sorts its keys).
QString orderedJson(const QList<QPair<QString, QJsonValue>>& members)
{
    QStringList parts;
    for (const auto& [key, value] : members) {
        // Each member is serialised alone as a one-key object and its outer braces are cut off, so
        // {"a":1} becomes "a":1. JSON escaping is thus left to Qt while the joined order stays
        // that of the list. Compact output matters here: the indented form has line breaks that
        // would spoil the cut.
        QJsonObject one{{key, value}};
        QByteArray text = QJsonDocument(one).toJson(QJsonDocument::Compact);
        parts << QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

QString buildDownloadTelemetryKey(const QDateTime& createdAt, qint64 downloadId)
{
    // The clock value has millisecond precision, so the last three digits are 000: id 7 created
    // 1500 ms after the epoch gives "7:1500000". An invalid time counts as 0, and the key then
    // rests on the id alone.
    const qint64 micros = createdAt.isValid() ? createdAt.toUTC().toMSecsSinceEpoch() * 1000 : 0;
    return QStringLiteral("%1:%2").arg(downloadId).arg(micros);
}

QVariantMap buildDownloadCompleteEvent(const CompletionFacts& facts)
{
    // QVariantMap keeps keys sorted; the analytics service sends a map, so only the set matters.
    QVariantMap event;
    event.insert(QStringLiteral("method"), facts.method);
    event.insert(QStringLiteral("size_bytes"), facts.sizeBytes);
    event.insert(QStringLiteral("platform"), facts.platform);
    event.insert(QStringLiteral("duration_ms"), millisBetween(facts.downloadStartedAt, facts.completedAt));
    event.insert(QStringLiteral("post_process_ms"), millisBetween(facts.postProcessingStartedAt, facts.completedAt));
    event.insert(QStringLiteral("attempt_index"), facts.attemptIndex);
    // Sent as an explicit null, so the key is present in the event whatever the download was.
    event.insert(QStringLiteral("encoder_used"), QVariant::fromValue(nullptr));
    if (!facts.telemetryKey.isEmpty())
        event.insert(QStringLiteral("download_key"), facts.telemetryKey);
    return event;
}

DownloadErrorCode resolveTelemetryErrorCode(const DownloadEntity& download)
{
    if (const std::optional<DownloadErrorCode> stored = DownloadErrorCodeX::fromStoredMessage(download.errorMessage))
        return *stored;
    // A record with no message is classified as the text "unknown", so a code comes back in that
    // case too.
    return DownloadErrorClassifier::classifyMessage(download.errorMessage.value_or(QStringLiteral("unknown")));
}

QString classifyErrorPhase(DownloadErrorCode code)
{
    using C = DownloadErrorCode;
    switch (code) {
    case C::networkOffline:
    case C::networkTimeout:
    case C::serverError:
    case C::connectionRefused:
    case C::sslError:
        return QStringLiteral("download");
    case C::ffmpegError:
        return QStringLiteral("conversion");
    case C::diskFull:
    case C::permissionDenied:
    case C::pathNotFound:
        return QStringLiteral("post_process");
    case C::unknown:
        return QStringLiteral("unknown");
    // Codes not named above count as extraction failures, and so will a newly added code until it
    // gets its own case.
    default:
        return QStringLiteral("extraction");
    }
}

QString classifyDownloadErrorPhase(const DownloadEntity& download, DownloadErrorCode code)
{
    using C = DownloadErrorCode;
    // These codes would fall into the "extraction" default of the general table. For
    // formatUnavailable a yt-dlp download therefore reports "download", and another method reports
    // "extraction". Codes not listed here leave the switch and use the general table.
    if (download.isYtdlpDownload()) {
        switch (code) {
        case C::loginRequired:
        case C::botWall:
        case C::accessDenied:
        case C::formatUnavailable:
        case C::cookieDbLocked:
        case C::jsRuntimeUnavailable:
        case C::potUnavailable:
        case C::browserContextRequired:
            return QStringLiteral("download");
        default:
            break;
        }
    }
    return classifyErrorPhase(code);
}

QString truncateForTelemetry(const QString& text)
{
    // The size counts UTF-16 units. A text of exactly 500 is returned unchanged, while one of 600
    // becomes 501 units, the last being the ellipsis.
    if (text.size() <= 500)
        return text;
    return text.left(500) + QChar(0x2026);
}

QString buildDownloadErrorMetadata(const DownloadEntity& download, DownloadErrorCode code)
{
    const QString raw = download.errorMessage.value_or(QString());
    // When no separate detail can be taken from the stored message, the whole message serves as
    // the detail. The flags below and the excerpt both read this text; the flags use its
    // lower-cased copy.
    const QString detail = DownloadErrorCodeX::detailFromStoredMessage(raw).value_or(raw);
    const QString t = detail.toLower();
    // Computed ahead of the list because the login flag depends on it: "Sign in to confirm you're
    // not a bot" holds a login phrase as well, and must raise the bot flag alone.
    const bool botWall = t.contains(QLatin1String("not a bot"));
    const bool youtube = download.platform == QLatin1String("youtube") || download.url.contains(QLatin1String("youtube.com"))
        || download.url.contains(QLatin1String("youtu.be"));
    const QJsonValue quality = download.qualityLabel ? QJsonValue(*download.qualityLabel) : QJsonValue(QJsonValue::Null);
    // The order of this list is the order of the keys in the text. The looks_like flags are
    // independent of the code passed in, so a report can show hints that differ from its
    // error_code.
    return orderedJson({
        {QStringLiteral("download_method"), download.downloadMethod},
        {QStringLiteral("quality_label"), quality},
        {QStringLiteral("is_ytdlp"), download.isYtdlpDownload()},
        {QStringLiteral("is_youtube"), youtube},
        {QStringLiteral("has_source_url"), !download.sourceUrl.isEmpty()},
        {QStringLiteral("has_playlist_context"), download.playlistId.has_value()},
        {QStringLiteral("looks_like_http_403"),
         containsAny(t, {"http error 403", "403: forbidden", "http_403_forbidden", "status 403"})},
        {QStringLiteral("looks_like_bot_wall"), botWall},
        {QStringLiteral("looks_like_login_required"),
         !botWall && containsAny(t, {"login required", "sign in to confirm", "requested authentication"})},
        {QStringLiteral("looks_like_cookie_db_locked"),
         containsAny(t, {"cookie database", "could not copy chrome cookie", "failed to decrypt with dpapi", "cookies.sqlite"})},
        {QStringLiteral("looks_like_js_runtime_issue"),
         containsAny(t, {"n challenge solving failed", "signature solving failed", "external javascript runtime",
                         "no usable javascript runtime", "deno:"})},
        {QStringLiteral("looks_like_format_unavailable"),
         containsAny(t, {"format is not available", "requested format is not available"})},
        {QStringLiteral("has_raw_ytdlp_error"), t.contains(QLatin1String("raw yt-dlp error"))},
        {QStringLiteral("error_detail_excerpt"), truncateForTelemetry(detail)},
        {QStringLiteral("error_phase"), classifyDownloadErrorPhase(download, code)},
        {QStringLiteral("error_code"), name(code)},
    });
}

} // namespace tarvo::download_telemetry
