/*
 * Helpers for lists stored as JSON text in the preferences: reading them while rescuing damaged
 * text, converting times and making ids. Times written by localIsoText come back through
 * parseLocalIso, which also takes text with a zone.
 */
#include "features/browser/domain/browser_stored_list.h"

#include "core/storage/preferences_store.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>

namespace tarvo {

void readStoredJsonList(PreferencesStore& preferences, const QString& key,
                        const std::function<bool(const QJsonObject& element)>& accept)
{
    const std::optional<QString> stored = preferences.getString(key);
    bool damaged = false;
    if (!stored) {
        // A key that is present but yields no text counts as damage; an absent key is simply an
        // empty list.
        damaged = preferences.containsKey(key);
    } else {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            damaged = true;
        } else {
            // The loop goes on after a refused element, so one bad entry does not cost the ones
            // behind it.
            for (const QJsonValue& element : document.array())
                if (!element.isObject() || !accept(element.toObject()))
                    damaged = true;
        }
    }
    if (!damaged)
        return;
    const QString aside = key + QStringLiteral(".unreadable");
    // The first rescued copy wins. Later damage must not overwrite it, since by then the main key
    // may already hold a reduced list.
    if (preferences.containsKey(aside))
        return;
    const QVariant raw = preferences.get(key);
    preferences.setString(aside, raw.typeId() == QMetaType::QString ? raw.toString()
                                                                    : QString::fromUtf8(QJsonDocument::fromVariant(raw).toJson(QJsonDocument::Compact)));
}

QString localIsoText(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

std::optional<QDateTime> parseLocalIso(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // Microseconds (six fraction digits) are kept by other writers; milliseconds are enough here.
        const qsizetype dot = text.indexOf(u'.');
        // Keeps the dot and three digits, skips the remaining digits and puts back what follows:
        // "45.123456Z" becomes "45.123Z", so a zone designator still counts.
        if (dot > 0 && text.size() > dot + 4) {
            QString shortened = text.left(dot + 4);
            qsizetype rest = dot + 1;
            while (rest < text.size() && text[rest].isDigit())
                ++rest;
            shortened += text.mid(rest);
            parsed = QDateTime::fromString(shortened, Qt::ISODateWithMs);
        }
    }
    if (!parsed.isValid())
        return std::nullopt;
    // Text with a zone is converted to local time; text without one was already read as local.
    return parsed.toLocalTime();
}

QString newBrowserId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace tarvo
