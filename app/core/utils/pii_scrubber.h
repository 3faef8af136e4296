#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tarvo {

// Removes credentials, secrets, personal identifiers, addresses, paths and media file names from
// everything the application reports about itself. Pure functions over one ordered rule list that
// is compiled once; none of them throws.

// The text after every rule, in order.
QString scrubString(const QString& text);
// The scrubbed JSON text (compact, members in their order), or scrubString(text) when it does not parse.
QString scrubStructuredJson(const QString& jsonText);
// A scrubbed copy of the map: values under sensitive keys become "[REDACTED]" (a null value stays
// null), every other value is walked.
std::optional<QVariantMap> scrubStructuredMap(const std::optional<QVariantMap>& map);
QVariantMap scrubStructuredMap(const QVariantMap& map);
// Every line through scrubString, joined again with "\n".
QString scrubDiagnosticLog(const QString& text);
// Scheme, host, explicit port and the scrubbed path only: no query, fragment or user information.
QString scrubHttpUrl(const QUrl& url);

// A JSON value walked by the same rules (texts scrubbed, sensitive members redacted).
QJsonValue scrubJsonValue(const QJsonValue& value);
// The key lower-cased and reduced to [a-z0-9]: the form in which keys are compared to names.
QString reducedKeyName(const QString& key);
// True when the key, lower-cased and reduced to [a-z0-9], names a credential or a session.
bool isSensitiveKey(const QString& key);
// True for header names whose value is always redacted.
bool isRedactedHeader(const QString& headerName);

// Makes the logger pass every text it hands out (recent log lines for crash reports and tickets)
// through scrubDiagnosticLog. Start-up calls it before anything can read the log.
void installDiagnosticScrubber();

} // namespace tarvo
