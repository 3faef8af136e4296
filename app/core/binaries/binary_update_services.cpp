/*
 * Sorts the error texts of failed tool updates into codes with hint keys, decides whether the next
 * update check is due, and keeps a bounded update history as JSON text. The two services hold no
 * results between calls: the preferences store is their only memory, and it is read again on each
 * query. History leaves through one ordered serializer and comes back through fromJson, whose
 * exceptions getHistory turns into an empty list. Asking whether a check is due changes nothing,
 * so the caller has to call recordCheckTime to start the cooldown.
 */
#include "core/binaries/binary_update_services.h"

#include "core/errors/general_errors.h"
#include "core/storage/preferences_store.h"
#include "core/utils/clock.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

namespace {

// One row per error code: the name that goes into the stored history and the translation key of
// the hint.
struct CodeEntry {
    BinaryUpdateErrorCode code;
    const char* name;
    const char* hint;
};

// The rows must stand in the order of the enum, because name() and hintKey() use the enum value as
// the index. A new code needs its row at the same position, or the codes after it get their
// neighbour's texts.
constexpr CodeEntry kCodes[] = {
    {BinaryUpdateErrorCode::networkOffline, "networkOffline", "binaryUpdate.hintNetworkOffline"},
    {BinaryUpdateErrorCode::networkTimeout, "networkTimeout", "binaryUpdate.hintNetworkTimeout"},
    {BinaryUpdateErrorCode::httpError, "httpError", "binaryUpdate.hintHttpError"},
    {BinaryUpdateErrorCode::permissionDenied, "permissionDenied", "binaryUpdate.hintPermissionDenied"},
    {BinaryUpdateErrorCode::diskFull, "diskFull", "binaryUpdate.hintDiskFull"},
    {BinaryUpdateErrorCode::backupFailed, "backupFailed", "binaryUpdate.hintBackupFailed"},
    {BinaryUpdateErrorCode::extractionFailed, "extractionFailed", "binaryUpdate.hintExtractionFailed"},
    {BinaryUpdateErrorCode::archiveCorrupt, "archiveCorrupt", "binaryUpdate.hintArchiveCorrupt"},
    {BinaryUpdateErrorCode::unknown, "unknown", "binaryUpdate.hintUnknown"},
};

struct ClassifyRule {
    std::initializer_list<const char*> needles;
    BinaryUpdateErrorCode code;
};

// Tried from top to bottom, and the first hit wins, so the order decides texts that fit several
// rows: "Backup failed: permission denied" becomes permissionDenied, because that row stands above
// backupFailed. The needles must be lower case, since classify lowers the text before it searches.
const ClassifyRule kRules[] = {
    {{"socketexception", "no internet", "network is unreachable", "failed host lookup"},
     BinaryUpdateErrorCode::networkOffline},
    {{"timeoutexception", "timed out", "connection timed out"}, BinaryUpdateErrorCode::networkTimeout},
    {{"http 4", "http 5", "download failed: http"}, BinaryUpdateErrorCode::httpError},
    {{"eacces", "permission denied", "access is denied"}, BinaryUpdateErrorCode::permissionDenied},
    {{"enospc", "no space left", "disk full"}, BinaryUpdateErrorCode::diskFull},
    {{"backup failed"}, BinaryUpdateErrorCode::backupFailed},
    {{"not found in archive", "binary not found"}, BinaryUpdateErrorCode::extractionFailed},
    {{"unable to detect archive", "invalid archive", "archive corrupt", "formatexception"},
     BinaryUpdateErrorCode::archiveCorrupt},
};

} // namespace

QString BinaryUpdateErrorCodeX::name(BinaryUpdateErrorCode code)
{
    return QString::fromLatin1(kCodes[static_cast<int>(code)].name);
}

// The match is exact and case-sensitive. The caller chooses what an unfamiliar name means;
// fromJson takes it as unknown.
std::optional<BinaryUpdateErrorCode> BinaryUpdateErrorCodeX::fromName(const QString& name)
{
    for (const auto& e : kCodes)
        if (name == QLatin1String(e.name))
            return e.code;
    return std::nullopt;
}

QString BinaryUpdateErrorCodeX::hintKey(BinaryUpdateErrorCode code)
{
    return QString::fromLatin1(kCodes[static_cast<int>(code)].hint);
}

BinaryUpdateErrorCode BinaryUpdateErrorCodeX::classify(const QString& text)
{
    const QString lower = text.toLower();
    for (const auto& rule : kRules)
        for (const char* needle : rule.needles)
            if (lower.contains(QLatin1String(needle)))
                return rule.code;
    return BinaryUpdateErrorCode::unknown;
}

namespace {

// The members in the record's order, which is the order of the stored history text.
OrderedJsonObject orderedUpdateRecordJson(const BinaryUpdateRecord& r)
{
    OrderedJsonObject json;
    json.insert(QStringLiteral("id"), r.id);
    json.insert(QStringLiteral("binaryType"), binaryTypeId(r.binaryType));
    json.insert(QStringLiteral("timestamp"), r.timestamp.toString(Qt::ISODateWithMs));
    json.insert(QStringLiteral("success"), r.success);
    // An empty optional leaves its key out instead of writing null. fromJson reads both a missing
    // key and null as none, so the record survives the round trip.
    if (r.oldVersion)
        json.insert(QStringLiteral("oldVersion"), *r.oldVersion);
    if (r.newVersion)
        json.insert(QStringLiteral("newVersion"), *r.newVersion);
    if (r.errorCode)
        json.insert(QStringLiteral("errorCode"), BinaryUpdateErrorCodeX::name(*r.errorCode));
    if (r.errorDetail)
        json.insert(QStringLiteral("errorDetail"), *r.errorDetail);
    return json;
}

} // namespace

// QJsonObject sorts its keys, so the record's order is lost here. addRecord therefore takes its
// text from the ordered object directly.
QJsonObject BinaryUpdateRecord::toJson() const { return orderedUpdateRecordJson(*this).toObject(); }

BinaryUpdateRecord BinaryUpdateRecord::fromJson(const QJsonObject& json)
{
    // Missing and null mean none, but a value of another kind, such as the number 5 as oldVersion,
    // throws rather than being dropped silently.
    const auto optionalText = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            throw FormatException(QStringLiteral("%1 is not text").arg(QLatin1String(key)));
        return value.toString();
    };
    BinaryUpdateRecord record;
    if (!json.value(QLatin1String("id")).isString())
        throw FormatException(QStringLiteral("id is not text"));
    record.id = json.value(QLatin1String("id")).toString();
    // An unfamiliar or missing tool id falls back to yt-dlp instead of throwing, as one exception
    // would cost the reader the whole history.
    record.binaryType = binaryTypeFromId(json.value(QLatin1String("binaryType")).toString()).value_or(BinaryType::ytDlp);
    // A value that is not text turns into an empty string here, gives an invalid date-time and is
    // refused by the next check.
    record.timestamp = QDateTime::fromString(json.value(QLatin1String("timestamp")).toString(), Qt::ISODateWithMs);
    if (!json.value(QLatin1String("timestamp")).isString() || !record.timestamp.isValid())
        throw FormatException(QStringLiteral("timestamp is not a date-time"));
    if (!json.value(QLatin1String("success")).isBool())
        throw FormatException(QStringLiteral("success is not a boolean"));
    record.success = json.value(QLatin1String("success")).toBool();
    record.oldVersion = optionalText("oldVersion");
    record.newVersion = optionalText("newVersion");
    record.errorDetail = optionalText("errorDetail");
    if (const auto code = optionalText("errorCode"))
        record.errorCode = BinaryUpdateErrorCodeX::fromName(*code).value_or(BinaryUpdateErrorCode::unknown);
    return record;
}

UpdateScheduleService::UpdateScheduleService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<Clock> clock)
    : m_preferences(std::move(preferences)), m_clock(std::move(clock))
{
}

// A time that is missing or cannot be parsed counts as due, so damaged preferences cannot block
// the checks.
bool UpdateScheduleService::shouldCheckForUpdate() const
{
    const auto stored = m_preferences->getString(kLastCheckKey);
    if (!stored)
        return true;
    const QDateTime last = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!last.isValid())
        return true;
    // The bound is inclusive: two hours are 7200000 ms, so after a check at 10:00:00.000 the next
    // is due at 12:00:00.000, not at 11:59:59.999. A stored time in the future gives a negative
    // difference and is not due.
    return last.msecsTo(m_clock->now()) >= std::chrono::duration_cast<std::chrono::milliseconds>(kCooldown).count();
}

void UpdateScheduleService::recordCheckTime()
{
    // Local time without a zone, as the stored form has always been.
    const QDateTime now = m_clock->now();
    m_preferences->setString(kLastCheckKey, QDateTime(now.date(), now.time()).toString(Qt::ISODateWithMs));
}

BinaryUpdateHistoryService::BinaryUpdateHistoryService(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

QList<BinaryUpdateRecord> BinaryUpdateHistoryService::getHistory() const
{
    // Text that does not parse in full reads as no history at all, and the next addRecord then
    // starts a new list over it.
    const auto stored = m_preferences->getString(kHistoryKey);
    if (!stored)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<BinaryUpdateRecord> records;
    try {
        for (const QJsonValue& element : document.array()) {
            if (!element.isObject())
                return {};
            records << BinaryUpdateRecord::fromJson(element.toObject());
        }
    } catch (const std::exception&) {
        // Records already read are dropped too, so callers see the complete list or none.
        return {};
    }
    return records;
}

void BinaryUpdateHistoryService::addRecord(const BinaryUpdateRecord& record)
{
    QList<BinaryUpdateRecord> records = getHistory();
    records.prepend(record);
    // With 20 entries stored, prepending makes 21; positions 0 to 19 stay and the oldest, at the
    // end, falls out.
    if (records.size() > kMaxEntries)
        records = records.mid(0, kMaxEntries);
    QStringList entries;
    for (const auto& r : records)
        entries << orderedUpdateRecordJson(r).toJsonString();
    // The array is joined by hand because passing the entries through QJsonArray would sort their
    // members.
    m_preferences->setString(kHistoryKey, QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']'));
}

} // namespace tarvo
