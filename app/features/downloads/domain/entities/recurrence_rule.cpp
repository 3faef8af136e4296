#include "features/downloads/domain/entities/recurrence_rule.h"

#include "core/utils/json_fields.h"
#include "core/utils/value_hash.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace tarvo {

namespace {
constexpr qint64 kDaySeconds = 86400;

bool isWeekend(const QDateTime& t)
{
    const int d = t.date().dayOfWeek();
    return d == 6 || d == 7;
}
} // namespace

QString RecurrenceRule::toJson() const
{
    QJsonArray days;
    for (int d : daysOfWeek)
        days.append(d);
    return OrderedJsonObject()
        .insert(QStringLiteral("type"), toDbString(type))
        .insert(QStringLiteral("daysOfWeek"), days)
        .toJsonString();
}

RecurrenceRule RecurrenceRule::fromJson(const QString& text)
{
    const auto parsed = parseJsonObject(text);
    if (!parsed)
        return {};
    const QJsonObject& object = *parsed;
    RecurrenceRule rule;
    rule.type = recurrenceTypeFromDbString(object.value(QStringLiteral("type")).toString());
    const QJsonValue days = object.value(QStringLiteral("daysOfWeek"));
    if (days.isUndefined())
        return rule;
    if (!days.isArray())
        return {};
    for (const QJsonValue& d : days.toArray()) {
        const double n = d.toDouble(0.5);
        if (!d.isDouble() || n != double(qint64(n)))
            return {};
        rule.daysOfWeek.insert(int(n));
    }
    return rule;
}

QDateTime RecurrenceRule::nextOccurrence(const QDateTime& t) const
{
    auto step = [](const QDateTime& x, int days = 1) { return x.addSecs(kDaySeconds * days); };
    switch (type) {
    case RecurrenceType::none:
        return t;
    case RecurrenceType::daily:
        return step(t);
    case RecurrenceType::weekdays: {
        QDateTime next = step(t);
        while (isWeekend(next))
            next = step(next);
        return next;
    }
    case RecurrenceType::weekends: {
        QDateTime next = step(t);
        while (!isWeekend(next))
            next = step(next);
        return next;
    }
    case RecurrenceType::weekly:
        if (daysOfWeek.empty())
            return step(t, 7);
        for (int i = 1; i <= 7; ++i) {
            const QDateTime candidate = step(t, i);
            if (daysOfWeek.count(candidate.date().dayOfWeek()))
                return candidate;
        }
        return step(t, 7);
    }
    return t;
}

QString RecurrenceRule::toString() const
{
    QStringList days;
    for (int d : daysOfWeek)
        days << QString::number(d);
    return QStringLiteral("RecurrenceRule(type: RecurrenceType.%1, daysOfWeek: {%2})")
        .arg(toDbString(type), days.join(QStringLiteral(", ")));
}

size_t qHash(const RecurrenceRule& rule, size_t seed)
{
    seed = hashField(seed, rule.type);
    for (int d : rule.daysOfWeek)
        seed = hashField(seed, d);
    return seed;
}

} // namespace tarvo
