/*
 * Turns player preferences into JSON text and back. The text is put together member by member,
 * with Qt's JSON writer used only to format and escape single values, because QJsonObject sorts
 * its keys and would lose the fixed order. Reading is tolerant of absent members but throws on a
 * wrong type.
 */
#include "features/player/domain/entities/player_prefs.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <stdexcept>

namespace tarvo {

namespace {

QString prefsNumberText(double value)
{
    // A JSON number as the format writes it: whole values keep one decimal so they read back as reals.
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("v"), value}}).toJson(QJsonDocument::Compact);
    // Cuts the value out of {"v":1}: five characters before it and the closing brace after it,
    // which leaves "1" and then "1.0".
    QString number = QString::fromUtf8(text.mid(5, text.size() - 6));
    // A number in exponent form gets no suffix, since "1e+21.0" would not be valid JSON. Infinity
    // and NaN are written by Qt as null and stay so.
    if (std::isfinite(value) && value == std::trunc(value) && !number.contains(QLatin1Char('e')))
        number += QStringLiteral(".0");
    return number;
}

QString prefsStringText(const QString& value)
{
    // The same cut as for numbers; the quotes and escapes stay in the result.
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("v"), value}}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(5, text.size() - 6));
}

double prefsReal(const QJsonObject& map, const char* key, double fallback)
{
    const QJsonValue value = map.value(QLatin1String(key));
    // An explicit null counts as missing, so it gives the fallback and does not throw.
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isDouble())
        throw std::invalid_argument(std::string(key) + " is not a number");
    return value.toDouble();
}

std::optional<QString> prefsText(const QJsonObject& map, const char* key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw std::invalid_argument(std::string(key) + " is not a text");
    return value.toString();
}

} // namespace

QString PlayerPrefs::toJsonText() const
{
    QStringList members;
    members << QStringLiteral("\"speed\":") + prefsNumberText(speed) << QStringLiteral("\"volume\":") + prefsNumberText(volume);
    if (subtitleTrackId)
        members << QStringLiteral("\"subtitleTrackId\":") + prefsStringText(*subtitleTrackId);
    if (audioTrackId)
        members << QStringLiteral("\"audioTrackId\":") + prefsStringText(*audioTrackId);
    members << QStringLiteral("\"subtitleFontSize\":") + prefsNumberText(subtitleFontSize)
            << QStringLiteral("\"subtitleDelay\":") + QString::number(subtitleDelay);
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Parses the text again, so both forms hold the same members; the object itself does not keep
// their order.
QJsonObject PlayerPrefs::toJson() const { return QJsonDocument::fromJson(toJsonText().toUtf8()).object(); }

PlayerPrefs PlayerPrefs::fromJson(const QJsonObject& map)
{
    PlayerPrefs prefs;
    prefs.speed = prefsReal(map, "speed", 1.0);
    prefs.volume = prefsReal(map, "volume", 1.0);
    prefs.subtitleTrackId = prefsText(map, "subtitleTrackId");
    prefs.audioTrackId = prefsText(map, "audioTrackId");
    prefs.subtitleFontSize = prefsReal(map, "subtitleFontSize", 32.0);
    const QJsonValue delay = map.value(QStringLiteral("subtitleDelay"));
    if (!delay.isUndefined() && !delay.isNull()) {
        // 250 and 250.0 are accepted, 250.5 throws.
        if (!delay.isDouble() || delay.toDouble() != std::trunc(delay.toDouble()))
            throw std::invalid_argument("subtitleDelay is not a whole number");
        prefs.subtitleDelay = int(delay.toDouble());
    }
    return prefs;
}

} // namespace tarvo
