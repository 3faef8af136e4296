/*
 * Reads, writes and checks the stored settings for automatic downloads. tryParse accepts JSON text
 * only when its structure and the content rules of validate both hold, so a configuration it
 * returns has passed validate; one built directly has not. The validate methods answer an error
 * code for the first rule broken and nullopt when all hold. The policy adds the conditions that
 * live outside the JSON, then hands over to the configuration's own check.
 */
#include "features/youtube_channel/domain/subscription_auto_download_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tarvo {

namespace {

// Text, null or absent; anything else makes the whole configuration unreadable.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    // Absent and null both succeed and leave out untouched, so the caller's nullopt stays.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

std::optional<SubscriptionAutoDownloadConfig> SubscriptionAutoDownloadConfig::tryParse(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("schemaVersion"));
    // The version must be a JSON number: the same digits in quotes are refused. The preset has to
    // be an object, though an empty one is turned down only later by validate.
    if (!version.isDouble() || version.toDouble() != kSchemaVersion || !object.value(QStringLiteral("preset")).isObject())
        return std::nullopt;
    std::optional<QString> presetId, destination, collection;
    if (!optionalText(object, QStringLiteral("presetId"), presetId)
        || !optionalText(object, QStringLiteral("destinationPath"), destination)
        || !optionalText(object, QStringLiteral("collectionId"), collection))
        return std::nullopt;
    // A missing presetId or destinationPath becomes an empty string here, which validate then
    // rejects. collectionId stays optional, and an empty one is kept as different from none.
    SubscriptionAutoDownloadConfig config{.presetId = presetId.value_or(QString()),
                                          .preset = object.value(QStringLiteral("preset")).toObject(),
                                          .destinationPath = destination.value_or(QString()),
                                          .collectionId = collection};
    // A value from validate is an error code, so having one means failure; the code itself is
    // dropped.
    if (config.validate())
        return std::nullopt;
    return config;
}

QString SubscriptionAutoDownloadConfig::toJsonString() const
{
    // QJsonObject orders its keys itself, so the stored key order is written by hand.
    const auto encode = [](const QJsonValue& v) {
        // The value is wrapped in a one-element array, since a JSON document holds an array or
        // object at its top. Cutting off the brackets turns ["a"] into "a" with its quotes, and Qt
        // does the escaping.
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    // The three texts go into one arg call, which fills %2 to %4 in a single pass. In chained
    // calls, a "%3" inside a preset id would be taken for a placeholder.
    QString out = QStringLiteral("{\"schemaVersion\":%1,\"presetId\":%2,\"preset\":%3,\"destinationPath\":%4")
                      .arg(kSchemaVersion)
                      .arg(encode(presetId), QString::fromUtf8(QJsonDocument(preset).toJson(QJsonDocument::Compact)),
                           encode(destinationPath));
    if (collectionId)
        out += QStringLiteral(",\"collectionId\":") + encode(*collectionId);
    return out + QLatin1Char('}');
}

std::optional<QString> SubscriptionAutoDownloadConfig::validate() const
{
    if (presetId.trimmed().isEmpty() || preset.isEmpty())
        return QStringLiteral("missing_preset");
    // A preset without this key yields an undefined value, which doesn't equal "block" and so
    // passes.
    if (preset.value(QStringLiteral("fallbackBehavior")) == QJsonValue(QStringLiteral("block")))
        return QStringLiteral("interactive_preset_fallback");
    // Only a path starting with "/" is accepted, so "Videos/new" is invalid. Trimming serves the
    // check alone; destinationPath keeps its spaces.
    const QString destination = destinationPath.trimmed();
    if (!destination.isEmpty() && destination.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return QStringLiteral("invalid_destination");
}

std::optional<QString> SubscriptionAutoDownloadPolicy::validate(
    const std::optional<SubscriptionAutoDownloadConfig>& config, const std::optional<QDateTime>& enabledAt,
    qint64 lookbackHours)
{
    // The order decides which code is reported when several conditions fail. Both lookback limits
    // are themselves allowed, and the config is tested for presence before it is dereferenced.
    if (!enabledAt)
        return QStringLiteral("missing_enable_timestamp");
    if (lookbackHours < kMinLookbackHours || lookbackHours > kMaxLookbackHours)
        return QStringLiteral("invalid_lookback");
    if (!config)
        return QStringLiteral("missing_config");
    return config->validate();
}

} // namespace tarvo
