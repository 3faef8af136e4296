/*
 * Parses stored JSON and tries the TikTok profile first, then a plain preset. Unreadable JSON, a
 * non-object and a format error all end as no result, so callers need to handle just one kind of
 * failure.
 */
#include "features/source_execution/domain/tiktok_execution_options_resolver.h"

#include "core/errors/general_errors.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

std::optional<TikTokExecutionOptionsResolution> TikTokExecutionOptionsResolver::tryResolve(const QString& optionsJson)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(optionsJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    try {
        if (const std::optional<TikTokDownloadOptions> options = TikTokDownloadOptions::tryFromJson(object)) {
            TikTokExecutionOptionsResolution resolution{*options, std::nullopt};
            // A missing or non-object preset leaves the profile valid without one.
            if (const QJsonValue preset = object.value(QStringLiteral("advancedPreset")); preset.isObject())
                resolution.advancedPreset = FormatPresetExtended::fromJson(preset.toObject());
            return resolution;
        }
        // A numeric maxResolution is what marks the object as a plain preset; the text "1080"
        // would not qualify.
        if (object.value(QStringLiteral("maxResolution")).isDouble())
            return TikTokExecutionOptionsResolution{TikTokDownloadOptions{}, FormatPresetExtended::fromJson(object)};
    } catch (const FormatException&) {
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tarvo
