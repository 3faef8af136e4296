/*
 * Turns sorting rules and their conditions into JSON objects and back. Writing puts out every
 * field, while reading checks the type of each value and throws on the first one that does not
 * fit, so a caller gets either a complete rule or an exception. SortingRule::fromJson hands the
 * nested object to SortingCondition::fromJson, and both share the same text helpers.
 */
#include "features/downloads/domain/entities/sorting_rule.h"

#include "core/errors/general_errors.h"

namespace tarvo {

namespace {

// Being noreturn lets callers go straight on after their check: the code that follows each call
// relies on the value having the right type.
[[noreturn]] void wrongType(const QString& key)
{
    throw FormatException(QStringLiteral("Sorting rule field \"%1\" is missing or has the wrong type").arg(key));
}

QString optionalString(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        wrongType(key);
    return value.toString();
}

// A missing key reads as undefined, which is not a string, so missing and null both throw here; an
// empty string is accepted.
QString requiredString(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        wrongType(key);
    return value.toString();
}

} // namespace

QJsonObject SortingCondition::toJson() const
{
    return QJsonObject{{QStringLiteral("platform"), platform},
                       {QStringLiteral("fileExtension"), fileExtension},
                       {QStringLiteral("urlContains"), urlContains}};
}

SortingCondition SortingCondition::fromJson(const QJsonObject& json)
{
    SortingCondition c;
    c.platform = optionalString(json, QStringLiteral("platform"));
    c.fileExtension = optionalString(json, QStringLiteral("fileExtension"));
    c.urlContains = optionalString(json, QStringLiteral("urlContains"));
    return c;
}

QJsonObject SortingRule::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("condition"), condition.toJson()},
                       {QStringLiteral("destFolder"), destFolder},
                       {QStringLiteral("renameTemplate"), renameTemplate},
                       {QStringLiteral("isEnabled"), isEnabled},
                       {QStringLiteral("order"), order}};
}

SortingRule SortingRule::fromJson(const QJsonObject& json)
{
    SortingRule r;
    r.id = requiredString(json, QStringLiteral("id"));
    r.name = requiredString(json, QStringLiteral("name"));
    // The condition must be present, but an empty object is enough and gives a condition with
    // three empty fields.
    const QJsonValue condition = json.value(QStringLiteral("condition"));
    if (!condition.isObject())
        wrongType(QStringLiteral("condition"));
    r.condition = SortingCondition::fromJson(condition.toObject());
    r.destFolder = optionalString(json, QStringLiteral("destFolder"));
    r.renameTemplate = optionalString(json, QStringLiteral("renameTemplate"));
    // A missing or null flag keeps the member's default, so such a rule is enabled.
    const QJsonValue enabled = json.value(QStringLiteral("isEnabled"));
    if (!enabled.isUndefined() && !enabled.isNull()) {
        if (!enabled.isBool())
            wrongType(QStringLiteral("isEnabled"));
        r.isEnabled = enabled.toBool();
    }
    const QJsonValue order = json.value(QStringLiteral("order"));
    if (!order.isUndefined() && !order.isNull()) {
        const double number = order.toDouble();
        if (!order.isDouble() || number != double(qint64(number)))
            wrongType(QStringLiteral("order"));
        r.order = qint64(number);
    }
    return r;
}

} // namespace tarvo
