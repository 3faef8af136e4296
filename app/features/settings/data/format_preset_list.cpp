/*
 * Turns the stored preset text into a list of presets and writes nothing back.
 * readAvailablePresets parses the text and passes the JSON objects in it to presetFromPrefsRecord,
 * which tells records with a schema version from older ones. For an older record the id is derived
 * from its values by legacyPresetId. A bad record throws, and one catch in readAvailablePresets
 * logs the error and answers with the built-ins.
 */
#include "features/settings/data/format_preset_list.h"

#include "features/settings/domain/entities/format_preset_extended.h"
#include "core/logging/app_logger.h"
#include "features/settings/data/builtin_presets_seeder.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace tarvo {

namespace {

// Writes a JSON value as text for use in an id. A missing member and a JSON null both give "null",
// so the two cases lead to the same id.
QString textForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers go through qint64 because the plain double form keeps six significant
        // digits: 1080000 would become "1.08e+06". The 1e15 limit keeps the cast well inside the
        // qint64 range. A fraction such as 59.94 takes the double form.
        if (std::trunc(number) == number && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    case QJsonValue::Array:
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

} // namespace

// Joins six values, lowers the case and turns runs of other characters into one underscore. The
// name "My Preset" with 1080, h264, aac, mp4 and auto gives
// "legacy_my_preset_1080_h264_aac_mp4_auto". Records with the same six values get the same id.
QString legacyPresetId(const QJsonObject& record)
{
    QStringList parts;
    // The order of these keys is part of the id: changing it would give an unchanged stored record
    // a different id on the next read.
    for (const char* key : {"name", "maxResolution", "videoCodec", "audioCodec", "containerFormat", "fpsPreference"})
        parts << textForm(record.value(QLatin1String(key)));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString id = parts.join(QLatin1Char('_')).toLower();
    id.replace(other, QStringLiteral("_"));
    id.replace(underscores, QStringLiteral("_"));
    if (id.startsWith(QLatin1Char('_')))
        id.remove(0, 1);
    if (id.endsWith(QLatin1Char('_')))
        id.chop(1);
    // Reached when all six members are texts without an ASCII letter or digit; a missing member
    // would have added "null".
    if (id.isEmpty())
        return QStringLiteral("legacy_preset");
    return QStringLiteral("legacy_") + id.left(80);
}

FormatPresetExtended presetFromPrefsRecord(const QJsonObject& record)
{
    const QJsonValue schema = record.value(QStringLiteral("schemaVersion"));
    // A null version counts as missing, so such a record is read in the older form.
    if (!schema.isUndefined() && !schema.isNull())
        return FormatPresetExtended::fromJson(record);

    FormatPresetExtended p;
    JsonFieldReader r(record);
    p.id = legacyPresetId(record);
    p.name = r.text(QStringLiteral("name"), QStringLiteral("Untitled"));
    p.isBuiltIn = false;
    p.maxResolution = r.optTruncatedInt(QStringLiteral("maxResolution")).value_or(0);
    p.videoCodec = r.text(QStringLiteral("videoCodec"), QStringLiteral("auto"));
    p.audioCodec = r.text(QStringLiteral("audioCodec"), QStringLiteral("auto"));
    p.fpsPreference = r.text(QStringLiteral("fpsPreference"), QStringLiteral("auto"));
    p.containerFormat = r.text(QStringLiteral("containerFormat"), QStringLiteral("mp4"));
    p.audioOnly = isAudioContainerFormat(p.containerFormat);
    // A creation time that does not parse is replaced by now; one that is not a text fails.
    if (const auto created = r.optText(QStringLiteral("createdAt"))) {
        const QDateTime parsed = QDateTime::fromString(*created, Qt::ISODateWithMs);
        if (parsed.isValid())
            p.createdAt = parsed;
    }
    // The reader gathers type errors while the members are read, so this check has to stay after
    // the last read.
    if (!r.ok())
        throw std::invalid_argument("type error: a member of the older preset record has the wrong JSON type");
    p.schemaVersion = FormatPresetExtended::currentSchemaVersion;
    return p;
}

std::vector<FormatPresetExtended> readAvailablePresets(const PreferencesStore& preferences)
{
    const QString text = preferences.getString(BuiltinPresetsSeeder::presetsKey).value_or(QString());
    if (text.isEmpty())
        return BuiltinPresetsSeeder::canonicalBuiltins();
    try {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Thrown to the catch below so that broken JSON is logged. Valid JSON that is not a list
        // gives the built-ins without a log entry.
        if (document.isNull())
            throw std::invalid_argument(error.errorString().toStdString());
        if (!document.isArray())
            return BuiltinPresetsSeeder::canonicalBuiltins();
        std::vector<FormatPresetExtended> presets;
        // Elements that are not objects are skipped, while an object that fails to convert ends
        // the loop and discards the presets read so far.
        for (const QJsonValue& element : document.array()) {
            if (element.isObject())
                presets.push_back(presetFromPrefsRecord(element.toObject()));
        }
        // A list such as [] or [1, "x"] holds no preset and counts as nothing stored.
        if (presets.empty())
            return BuiltinPresetsSeeder::canonicalBuiltins();
        return presets;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("availableExtendedPresetsProvider: parse failed, falling back to canonical built-ins"),
                          QString::fromUtf8(e.what()));
        return BuiltinPresetsSeeder::canonicalBuiltins();
    }
}

} // namespace tarvo
