/*
 * Answers what a download record allows and shows, and converts the record to and from JSON, text
 * and a hash. The conversions walk one field list through visitFields, so a field added to that
 * list reaches all of them, provided its type has the helpers they call. The permission checks
 * combine the status with the engine tag in downloadMethod, and two of them also parse the stored
 * execution plan. Nothing here changes a record; each answer is worked out again from the fields
 * at every call.
 */
#include "features/downloads/domain/entities/download_entity.h"

#include "core/utils/json_fields.h"
#include "core/utils/text_form.h"
#include "core/utils/value_hash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tarvo {

namespace {

// Every field with its name, in declaration order, for JSON, text form and hash.
template <class Self, class F>
void visitFields(Self& e, F&& f)
{
// The member's own spelling becomes its key, so renaming a field in the list also renames its JSON
// member, and JSON written earlier no longer matches.
#define TARVO_VISIT_FIELD(type, member, init) f(#member, e.member);
    TARVO_DOWNLOAD_ENTITY_FIELDS(TARVO_VISIT_FIELD)
#undef TARVO_VISIT_FIELD
}

// The same eight fields that create() takes. They are listed by hand as strings, so a renamed
// field must be renamed here too.
const char* const kRequired[] = {"id", "url", "filename", "savePath", "status", "platform", "createdAt", "updatedAt"};

QJsonValue toJsonValue(DownloadStatus v) { return toDbString(v); }

// An absent status leaves the field as it was; fromJson rules that case out earlier, because
// status is a required key.
void readField(JsonFieldReader& r, const QString& key, DownloadStatus& out)
{
    if (auto v = r.optText(key))
        out = downloadStatusFromDbString(*v);
}
// For a status this plain overload is preferred to the template below, which handles every other
// field type.
QString textOf(DownloadStatus v) { return QStringLiteral("DownloadStatus.") + toDbString(v); }
template <class T>
QString textOf(const T& v)
{
    return text_form::of(v);
}

bool isYouTubeHost(const QString& host)
{
    return host == QLatin1String("youtu.be") || host == QLatin1String("youtube.com")
        || host.endsWith(QLatin1String(".youtube.com"));
}

} // namespace

DownloadEntity DownloadEntity::create(qint64 id, QString url, QString filename, QString savePath, DownloadStatus status,
                                      QString platform, QDateTime createdAt, QDateTime updatedAt)
{
    DownloadEntity e;
    e.id = id;
    e.url = std::move(url);
    e.filename = std::move(filename);
    e.savePath = std::move(savePath);
    e.status = status;
    e.platform = std::move(platform);
    e.createdAt = std::move(createdAt);
    e.updatedAt = std::move(updatedAt);
    return e;
}

double DownloadEntity::progress() const
{
    // A total below 1 counts as no known size and gives 0, which also keeps the division away from
    // zero.
    if (totalBytes < 1)
        return 0.0;
    // More bytes than the total, such as 120 of 100, still gives 1.0.
    return std::clamp(double(downloadedBytes) / double(totalBytes), 0.0, 1.0);
}

bool DownloadEntity::isActive() const { return isIn(status, DownloadStatusSet::underway); }

bool DownloadEntity::isOneShotBrowserPost() const
{
    return downloadMethod == download_method::nativePostOnce || downloadMethod == download_method::ytdlpPostOnce;
}

bool DownloadEntity::isYtdlpDownload() const
{
    return downloadMethod == download_method::ytdlp || downloadMethod == download_method::ytdlpPostOnce;
}

bool DownloadEntity::isGalleryDlDownload() const { return downloadMethod == download_method::gallerydl; }

bool DownloadEntity::canPause() const { return status == DownloadStatus::downloading && !isOneShotBrowserPost(); }

bool DownloadEntity::canResume() const
{
    // One-shot posts are settled before the general rule: the yt-dlp kind never resumes, and the
    // native kind resumes only while pending, so not after a pause or a failure.
    if (downloadMethod == download_method::ytdlpPostOnce)
        return false;
    if (downloadMethod == download_method::nativePostOnce)
        return status == DownloadStatus::pending;
    return status == DownloadStatus::paused || status == DownloadStatus::failed || status == DownloadStatus::pending;
}

bool DownloadEntity::canCancel() const { return isIn(status, DownloadStatusSet::cancellable); }

bool DownloadEntity::canRetry() const { return !isOneShotBrowserPost() && isIn(status, DownloadStatusSet::retryable); }

bool DownloadEntity::canDelete() const { return !isIn(status, DownloadStatusSet::busy); }

bool DownloadEntity::canStopAndSaveLiveRecording() const
{
    if (!isYtdlpDownload())
        return false;
    if (status != DownloadStatus::downloading && status != DownloadStatus::paused && status != DownloadStatus::failed
        && status != DownloadStatus::waitingForNetwork)
        return false;
    // When the plan has the member, it alone decides, and a value that is not a boolean counts as
    // false. The guess from the URL below serves only records whose plan is absent, unreadable or
    // without the member.
    if (auto plan = parseJsonObject(executionPlanJson); plan && plan->contains(QStringLiteral("isLiveStream"))) {
        const QJsonValue live = plan->value(QStringLiteral("isLiveStream"));
        return live.isBool() && live.toBool();
    }
    const QUrl parsed(url);
    const QString host = parsed.isValid() ? parsed.host().toLower() : QString();
    // Without a flag from the plan, a YouTube download with no known total size is taken for a
    // live recording.
    return isYouTubeHost(host) && totalBytes < 1;
}

bool DownloadEntity::isPartialBrowserGalleryRetry() const
{
    if (status != DownloadStatus::failed || downloadMethod != download_method::gallerydl)
        return false;
    const auto plan = parseJsonObject(executionPlanJson);
    if (!plan)
        return false;
    if (plan->value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("gallerydl")))
        return false;
    const QJsonValue version = plan->value(QStringLiteral("version"));
    // The integer test comes first so that a version of another JSON type is refused instead of
    // being converted.
    if (!isJsonInteger(version) || (version.toInteger() != 1 && version.toInteger() != 2))
        return false;
    const QJsonValue expected = plan->value(QStringLiteral("expectedItemCount"));
    if (!isJsonInteger(expected) || expected.toInteger() <= 1)
        return false;
    const QJsonValue range = plan->value(QStringLiteral("range"));
    static const QRegularExpression pattern(QStringLiteral("^browser-items:\\d+(?:,\\d+)*$"));
    if (!range.isString() || !pattern.match(range.toString()).hasMatch())
        return false;
    qint64 previous = 0;
    // 14 is the length of "browser-items:", so only the comma-separated numbers are split; the
    // pattern above has already made sure the prefix is there.
    for (const QString& part : range.toString().mid(14).split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 n = part.toLongLong(&ok);
        // The numbers must rise strictly and stay within 1 and the expected count. With 5
        // expected, "browser-items:2,4" passes, while "4,2", "2,2" and "2,6" after the prefix are
        // refused. A number too large for 64 bits fails through ok.
        if (!ok || n < 1 || n > expected.toInteger() || n <= previous)
            return false;
        previous = n;
    }
    return true;
}

std::optional<DownloadErrorCode> DownloadEntity::errorCode() const
{
    return DownloadErrorCodeX::fromStoredMessage(errorMessage);
}

std::optional<QString> DownloadEntity::errorDetail() const
{
    return DownloadErrorCodeX::detailFromStoredMessage(errorMessage);
}

QString DownloadEntity::browserUrl() const
{
    const QString source = sourceUrl.trimmed();
    // A source URL of nothing but spaces counts as empty, so the download URL takes its place.
    return source.isEmpty() ? url.trimmed() : source;
}

std::optional<QString> DownloadEntity::preferredThumbnail() const
{
    const QString local = localThumbnailPath.value_or(QString()).trimmed();
    if (!local.isEmpty())
        return local;
    const QString remote = thumbnail.value_or(QString()).trimmed();
    if (!remote.isEmpty())
        return remote;
    return std::nullopt;
}

QString DownloadEntity::fileExtension() const
{
    const QStringList parts = filename.split(QLatin1Char('.'));
    // A name without a dot has no extension. Otherwise the last part counts: "a.tar.GZ" gives
    // ".gz", and a name that only starts with a dot is all extension.
    if (parts.size() < 2)
        return {};
    return QLatin1Char('.') + parts.last().toLower();
}

QString DownloadEntity::filenameWithoutExtension() const
{
    QStringList parts = filename.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return filename;
    parts.removeLast();
    // Joining with dots restores the inner ones, so "a.tar.gz" gives "a.tar".
    return parts.join(QLatin1Char('.'));
}

// A title that is set but empty is still returned; only an unset one falls back to the file name.
QString DownloadEntity::displayTitle() const { return title ? *title : filenameWithoutExtension(); }

std::optional<QString> DownloadEntity::formattedDuration() const
{
    if (!duration || *duration <= 0)
        return std::nullopt;
    const qint64 h = *duration / 3600;
    const qint64 m = (*duration % 3600) / 60;
    const qint64 s = *duration % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // The leading part is not padded, unlike a chapter's start time: 65 gives "1:05" and 3725
    // gives "1:02:05".
    if (h == 0)
        return QString::number(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

bool DownloadEntity::hasChapters() const { return chaptersJson && !chaptersJson->isEmpty(); }

QList<ChapterInfo> DownloadEntity::chapters() const
{
    if (!hasChapters())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(chaptersJson->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<ChapterInfo> out;
    for (const QJsonValue& v : doc.array()) {
        auto chapter = v.isObject() ? ChapterInfo::fromJson(v.toObject()) : std::nullopt;
        // One damaged chapter drops the whole list, so callers get either every chapter or none.
        if (!chapter)
            return {};
        out.append(*chapter);
    }
    return out;
}

std::optional<RecurrenceRule> DownloadEntity::recurrenceRule() const
{
    if (!recurrenceRuleJson || recurrenceRuleJson->isEmpty())
        return std::nullopt;
    return RecurrenceRule::fromJson(*recurrenceRuleJson);
}

QJsonObject DownloadEntity::toJson() const
{
    QJsonObject object;
    visitFields(*this, [&](const char* key, const auto& value) { object.insert(QLatin1String(key), toJsonValue(value)); });
    return object;
}

std::optional<DownloadEntity> DownloadEntity::fromJson(const QJsonObject& object)
{
    JsonFieldReader r(object);
    // Presence is checked apart from the reads because an absent member there does not have to be
    // an error: optional fields may be missing and keep their defaults.
    for (const char* key : kRequired)
        if (r.isAbsent(QLatin1String(key)))
            return std::nullopt;
    DownloadEntity e;
    visitFields(e, [&](const char* key, auto& field) { readField(r, QLatin1String(key), field); });
    if (!r.ok())
        return std::nullopt;
    return e;
}

QString DownloadEntity::toString() const
{
    QStringList parts;
    visitFields(*this, [&](const char* key, const auto& value) {
        parts << QLatin1String(key) + QStringLiteral(": ") + textOf(value);
    });
    return QStringLiteral("DownloadEntity(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

size_t qHash(const DownloadEntity& e, size_t seed)
{
    // Each field's hash seeds the next, so the result depends on the order of the field list as
    // well as on the values.
    visitFields(e, [&](const char*, const auto& value) { seed = hashField(seed, value); });
    return seed;
}

} // namespace tarvo
