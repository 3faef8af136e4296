#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class PreferencesStore;

// Reads a list kept as one JSON array text under a preference key. Elements that `accept` refuses
// are skipped, not the whole list; when anything could not be read, the stored text is kept once
// under "<key>.unreadable" before a later save replaces it, so nothing the user had is lost.
void readStoredJsonList(PreferencesStore& preferences, const QString& key,
                        const std::function<bool(const QJsonObject& element)>& accept);

// The local time without a zone designator, with milliseconds ("2024-05-01T13:45:12.123").
QString localIsoText(const QDateTime& time);
// An ISO-8601 date-time as a local time; none when it does not parse.
std::optional<QDateTime> parseLocalIso(const QString& text);

// A random version-4 UUID in its 36-character form.
QString newBrowserId();

} // namespace tarvo
