/*
 * Reads optional members of a JSON object into typed values for code that loads stored settings.
 * The readers share one pattern: fetch the value, return none when isAbsent says so, and let
 * wrongType throw when the JSON type does not fit. A caller can therefore tell "not given" from
 * "given wrongly" and choose its own default for the first.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace tarvo::json_fields {

// Typed reads of optional JSON members: absent or null gives none; a value of another JSON type
// throws std::invalid_argument naming the key.

[[noreturn]] inline void wrongType(const QString& key, const char* kind)
{
    // The key and the kind are filled in by one arg call, so a marker inside the key is left
    // alone.
    throw std::invalid_argument(
        QStringLiteral("type error: \"%1\" is not %2").arg(key, QLatin1String(kind)).toStdString());
}

// QJsonObject::value returns undefined for a key that is not there.
inline bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

inline std::optional<QString> optionalText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

inline std::optional<bool> optionalBool(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isBool())
        wrongType(key, "a boolean");
    return value.toBool();
}

// Any JSON number, truncated toward zero.
inline std::optional<int> optionalNumber(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, "a number");
    return static_cast<int>(value.toDouble());
}

// A whole JSON number only.
inline std::optional<int> optionalInteger(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // JSON does not separate whole numbers from fractions, so the value itself is tested: 1080 and
    // 1080.0 pass, 1080.5 throws where optionalNumber would return 1080.
    if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble())
        wrongType(key, "an integer");
    return static_cast<int>(value.toDouble());
}

inline std::optional<QStringList> optionalTextList(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isArray())
        wrongType(key, "a list");
    // An empty array gives an empty list, which is not the same as none.
    QStringList list;
    for (const QJsonValue& entry : value.toArray()) {
        // One entry that is not a text rejects the whole list, so no shortened list is returned.
        if (!entry.isString())
            wrongType(key, "a list of texts");
        list << entry.toString();
    }
    return list;
}

} // namespace tarvo::json_fields
