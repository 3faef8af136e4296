/*
 * Picks the format preset for one item of an execution: the item's own preset first, then its
 * entry in the session's per-video map, then the session's default. Each candidate is parsed from
 * JSON text and checked before it is decoded. Only a fault in the map falls through to the next
 * source; a malformed item preset or default reaches the caller as FormatException.
 */
#include "features/youtube_playlist/domain/rules/playlist_execution_preset_resolver.h"

#include "core/errors/general_errors.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

namespace {

FormatPresetExtended prDecodeObject(const QJsonValue& value)
{
    if (!value.isObject())
        throw FormatException(QStringLiteral("Preset policy must be a JSON object"));
    QJsonObject object = value.toObject();
    if (object.value(QStringLiteral("kind")).toString() == QLatin1String("tiktok_outputs")) {
        // A TikTok download profile carries the preset of its downloads under "advancedPreset".
        const QJsonValue advanced = object.value(QStringLiteral("advancedPreset"));
        // Without this check a missing preset would be reported as a missing maxResolution.
        if (!advanced.isObject())
            throw FormatException(QStringLiteral("TikTok download options are missing advancedPreset"));
        object = advanced.toObject();
    }
    // Checked on the unwrapped object. The number 1080 passes; the string "1080" or an absent key
    // throws.
    if (!object.value(QStringLiteral("maxResolution")).isDouble())
        throw FormatException(QStringLiteral("Preset policy is missing a numeric maxResolution"));
    return FormatPresetExtended::fromJson(object);
}

QJsonValue prParse(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    // An array is passed on as it is, and prDecodeObject rejects it.
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

} // namespace

FormatPresetExtended PlaylistExecutionPresetResolver::resolve(const PlaylistExecutionItem& item,
                                                              const PlaylistExecutionSession& session)
{
    // Blank text counts as no preset, but text that is present and broken throws and does not fall
    // back.
    if (item.requestedPresetJson && !item.requestedPresetJson->trimmed().isEmpty())
        return prDecodeObject(prParse(*item.requestedPresetJson));
    if (session.presetByVideoIdJson && !session.presetByVideoIdJson->trimmed().isEmpty()) {
        // The block covers decoding the entry as well as parsing the map, so an entry lacking
        // maxResolution also leads to the default. A video without an entry gets there without an
        // exception.
        try {
            const QJsonValue byVideo = prParse(*session.presetByVideoIdJson);
            const QJsonValue entry = byVideo.isObject() ? byVideo.toObject().value(item.videoId) : QJsonValue();
            if (entry.isObject())
                return prDecodeObject(entry);
        } catch (const FormatException&) {
            // A broken per-video map leaves the default in charge.
        }
    }
    return prDecodeObject(prParse(session.defaultPresetJson));
}

} // namespace tarvo
