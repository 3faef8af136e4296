/*
 * Turns the list of sorting rules into one compact JSON string and back, and keeps that string
 * under a single preferences key. Loading and saving share one pair of converters, so a change to
 * the stored form has to be made in both. A save replaces the whole list.
 */
#include "features/downloads/data/repositories/shared_prefs_sorting_rule_repository.h"

#include "core/errors/general_errors.h"
#include "core/storage/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tarvo {

SharedPrefsSortingRuleRepository::SharedPrefsSortingRuleRepository(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

QList<SortingRule> SharedPrefsSortingRuleRepository::decode(const QString& text)
{
    // A key with no value reaches this point as an empty string and means no rules; the JSON
    // parser would report an error for it.
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(QStringLiteral("Stored sorting rules are not JSON: ") + error.errorString());
    if (!document.isArray())
        throw FormatException(QStringLiteral("Stored sorting rules are not a JSON array"));
    QList<SortingRule> rules;
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        // One element of the wrong type rejects the whole list, so callers do not get a silently
        // shortened one.
        if (!element.isObject())
            throw FormatException(QStringLiteral("A stored sorting rule is not a JSON object"));
        rules.append(SortingRule::fromJson(element.toObject()));
    }
    return rules;
}

QString SharedPrefsSortingRuleRepository::encode(const QList<SortingRule>& rules)
{
    QJsonArray array;
    for (const SortingRule& rule : rules)
        array.append(rule.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QCoro::Task<QList<SortingRule>> SharedPrefsSortingRuleRepository::getAllRules()
{
    co_return decode(m_preferences->getString(QString::fromLatin1(kKey)).value_or(QString()));
}

QCoro::Task<> SharedPrefsSortingRuleRepository::saveRules(QList<SortingRule> rules)
{
    if (!m_preferences->setString(QString::fromLatin1(kKey), encode(rules)))
        throw StateError(QStringLiteral("Failed to persist sorting rules"));
    co_return;
}

} // namespace tarvo
