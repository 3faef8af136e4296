/*
 * Turns download presets into JSON and back, makes changed copies of them and lists the audio
 * quality choices on offer. fromJson reads plain members through the opt helpers, which give none
 * for a missing or null member and throw for a wrong JSON type, and then fills in defaults. The
 * audio intent and the audio bitrate belong together: fromJson and copyWith settle both and then
 * run applyAudioInvariant, which has to come after them. copyWithAudioQuality and
 * audioQualityChoice translate between that pair and an AudioQualityChoice.
 */
#include "features/settings/domain/format_preset_extended.h"

#include <QJsonValue>

#include <algorithm>
#include <stdexcept>

namespace tarvo {

namespace {

[[noreturn]] void wrongType(const char* key, const char* kind)
{
    // Both markers are filled by one arg call, so text put in for %1 is not searched for %2. A
    // number stored under "name" gives: type error: "name" is not a text.
    throw std::invalid_argument(QStringLiteral("type error: \"%1\" is not %2")
                                    .arg(QLatin1String(key), QLatin1String(kind))
                                    .toStdString());
}

// A missing key reads as undefined and a written null as null. Treating both as not given is what
// lets toJson write null for an unset field.
bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// A default applies only to absence: a member holding the number 5 throws and is neither turned
// into "5" nor replaced by the caller's default.
std::optional<QString> optText(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

// Accepts JSON true and false; 0, 1 and the text "true" throw.
std::optional<bool> optBool(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isBool())
        wrongType(key, "a boolean");
    return value.toBool();
}

// Any JSON number, truncated toward zero.
std::optional<int> optNumber(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, "a number");
    // A fraction is dropped here and not refused: 1080.9 reads as 1080.
    return static_cast<int>(value.toDouble());
}

// An unset value stays in the object as null, so toJson writes the same set of keys for each
// preset. T has to be a type that QJsonValue can be built from, which an enumeration class is not.
template <class T> QJsonValue nullable(const std::optional<T>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Makes the bitrate agree with the intent, and the intent wins: bestAvailable with 320 loses the
// 320, boundedAutomatic with 320 ends at 128. It changes nothing but the bitrate, so a caller must
// have settled the intent before.
void applyAudioInvariant(FormatPresetExtended& preset)
{
    switch (preset.audioQualityIntent) {
    case AudioQualityIntent::bestAvailable: preset.audioBitrate.reset(); break;
    case AudioQualityIntent::boundedAutomatic: preset.audioBitrate = 128; break;
    // The bitrate stays as it is, even when there is none; audioQualityChoice deals with that
    // case.
    case AudioQualityIntent::explicitBitrate: break;
    }
}

} // namespace

// Unlike the opt readers, this does not throw on a wrong JSON type: a missing, null or non-text
// value gives none.
std::optional<PlaybackPlatformTarget> playbackTargetFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return enumFromName<PlaybackPlatformTarget>(value.toString());
}

// Takes only a text that starts with the exact prefix, in lower case; "mp4" gives none.
std::optional<PlaybackPlatformTarget> playbackTargetFromFormatChoice(const QString& text)
{
    static const QString prefix = QStringLiteral("platform:");
    if (!text.startsWith(prefix))
        return std::nullopt;
    // The nine characters of the prefix are cut off and the rest is wrapped as a JSON text, so
    // that both functions share one lookup.
    return playbackTargetFromJson(QJsonValue(text.mid(prefix.size())));
}

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid while the program runs.
const std::vector<AudioQualityChoice>& AudioQualityChoice::options()
{
    static const std::vector<AudioQualityChoice> list = [] {
        // 128 occurs twice in the list, here under boundedAutomatic and below as an explicit
        // bitrate. The number here has to equal the one applyAudioInvariant sets, or a preset's
        // choice would no longer match its entry.
        std::vector<AudioQualityChoice> entries{{AudioQualityIntent::bestAvailable, std::nullopt},
                                                {AudioQualityIntent::boundedAutomatic, 128}};
        // Highest first, the order that optionsIncluding restores after it has added an entry.
        for (int kbps : {320, 256, 192, 160, 128, 96, 64, 48, 32})
            entries.push_back({AudioQualityIntent::explicitBitrate, kbps});
        return entries;
    }();
    return list;
}

// Returns a list that holds the given choice even when its bitrate is not a standard one. An
// explicit 224 lands between 256 and 192, which makes twelve entries out of eleven; a standard
// choice gets an unchanged copy of the list.
std::vector<AudioQualityChoice> AudioQualityChoice::optionsIncluding(const AudioQualityChoice& choice)
{
    const auto& standard = options();
    if (std::find(standard.begin(), standard.end(), choice) != standard.end())
        return standard;
    // The two automatic entries are kept out of the sort. By bitrate alone, bestAvailable has none
    // and would sink to the end.
    std::vector<AudioQualityChoice> explicitOnes;
    for (const auto& entry : standard) {
        if (entry.intent == AudioQualityIntent::explicitBitrate)
            explicitOnes.push_back(entry);
    }
    explicitOnes.push_back(choice);
    std::stable_sort(explicitOnes.begin(), explicitOnes.end(), [](const auto& a, const auto& b) {
        // An entry without a bitrate counts as 0 and so goes last.
        return a.bitrateKbps.value_or(0) > b.bitrateKbps.value_or(0);
    });
    // These repeat the first two entries of options() and have to change together with them.
    std::vector<AudioQualityChoice> result{{AudioQualityIntent::bestAvailable, std::nullopt},
                                           {AudioQualityIntent::boundedAutomatic, 128}};
    result.insert(result.end(), explicitOnes.begin(), explicitOnes.end());
    return result;
}

// The keys must match the ones fromJson asks for. A key renamed on one side only would raise no
// error, because fromJson takes the missing member as not given and fills in its default.
QJsonObject FormatPresetExtended::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("isBuiltIn"), isBuiltIn);
    json.insert(QStringLiteral("maxResolution"), maxResolution);
    json.insert(QStringLiteral("videoCodec"), videoCodec);
    json.insert(QStringLiteral("audioCodec"), audioCodec);
    json.insert(QStringLiteral("containerFormat"), containerFormat);
    json.insert(QStringLiteral("fpsPreference"), fpsPreference);
    json.insert(QStringLiteral("audioOnly"), audioOnly);
    json.insert(QStringLiteral("audioBitrate"), nullable(audioBitrate));
    json.insert(QStringLiteral("audioQualityIntent"), enumName(audioQualityIntent));
    json.insert(QStringLiteral("fallbackBehavior"), enumName(fallbackBehavior));
    json.insert(QStringLiteral("autoUseMkvForHighResolution"), autoUseMkvForHighResolution);
    json.insert(QStringLiteral("audioLanguagePolicy"), enumName(audioLanguagePolicy));
    json.insert(QStringLiteral("preferredAudioLanguage"), preferredAudioLanguage);
    json.insert(QStringLiteral("audioTrackFallback"), enumName(audioTrackFallback));
    json.insert(QStringLiteral("saveLocation"), nullable(saveLocation));
    json.insert(QStringLiteral("saveToVault"), saveToVault);
    json.insert(QStringLiteral("subtitlesEnabled"), nullable(subtitlesEnabled));
    json.insert(QStringLiteral("subtitleLanguagePolicy"), enumName(subtitleLanguagePolicy));
    json.insert(QStringLiteral("preferredSubtitleLanguage"), preferredSubtitleLanguage);
    json.insert(QStringLiteral("preferredSubtitleIsAutoGenerated"), preferredSubtitleIsAutoGenerated);
    json.insert(QStringLiteral("subtitlesFormat"), nullable(subtitlesFormat));
    json.insert(QStringLiteral("includeAutoSubtitles"), nullable(includeAutoSubtitles));
    json.insert(QStringLiteral("subtitleTrackFallback"), enumName(subtitleTrackFallback));
    json.insert(QStringLiteral("conversionFallback"), enumName(conversionFallback));
    // nullable does not fit here, since the enumeration value must first become its name.
    json.insert(QStringLiteral("playbackTarget"),
                playbackTarget ? QJsonValue(enumName(*playbackTarget)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("embedThumbnail"), nullable(embedThumbnail));
    json.insert(QStringLiteral("embedMetadata"), nullable(embedMetadata));
    json.insert(QStringLiteral("embedChapters"), nullable(embedChapters));
    json.insert(QStringLiteral("platformScope"), nullable(platformScope));
    json.insert(QStringLiteral("schemaVersion"), schemaVersion);
    json.insert(QStringLiteral("createdAt"), createdAt.toString(Qt::ISODateWithMs));
    return json;
}

// Builds a preset from an object that may be incomplete: a missing name becomes Untitled, a
// missing container mp4. A wrong type met by an opt reader throws std::invalid_argument, so the
// caller gets no half-read preset.
FormatPresetExtended FormatPresetExtended::fromJson(const QJsonObject& json)
{
    FormatPresetExtended p;
    p.id = optText(json, "id").value_or(QString());
    p.name = optText(json, "name").value_or(QStringLiteral("Untitled"));
    p.isBuiltIn = optBool(json, "isBuiltIn").value_or(false);
    p.maxResolution = optNumber(json, "maxResolution").value_or(0);
    p.videoCodec = optText(json, "videoCodec").value_or(QStringLiteral("auto"));
    p.audioCodec = optText(json, "audioCodec").value_or(QStringLiteral("auto"));
    p.containerFormat = optText(json, "containerFormat").value_or(QStringLiteral("mp4"));
    p.fpsPreference = optText(json, "fpsPreference").value_or(QStringLiteral("auto"));
    p.audioOnly = optBool(json, "audioOnly").value_or(false);

    const std::optional<int> rawBitrate = optNumber(json, "audioBitrate");
    const QJsonValue intentValue = json.value(QStringLiteral("audioQualityIntent"));
    // Read without optText, so that an intent of another JSON type counts as no intent and does
    // not throw.
    const auto named = intentValue.isString() ? enumFromName<AudioQualityIntent>(intentValue.toString()) : std::nullopt;
    // A stored explicitBitrate is not taken over directly; like a missing or unknown name it is
    // decided by the bitrate. With 192 the preset becomes explicitBitrate at 192, with null or 0
    // it becomes boundedAutomatic at 128.
    if (named == AudioQualityIntent::bestAvailable || named == AudioQualityIntent::boundedAutomatic)
        p.audioQualityIntent = *named;
    else
        p.audioQualityIntent = rawBitrate && *rawBitrate > 0 ? AudioQualityIntent::explicitBitrate
                                                             : AudioQualityIntent::boundedAutomatic;
    // The stored number goes in unchanged and is corrected by the next line, so bestAvailable
    // saved with 320 ends up without a bitrate.
    p.audioBitrate = rawBitrate;
    applyAudioInvariant(p);

    p.fallbackBehavior = enumFromJson(json.value(QStringLiteral("fallbackBehavior")), FormatPresetFallback::nearest);
    p.autoUseMkvForHighResolution = optBool(json, "autoUseMkvForHighResolution").value_or(false);
    p.audioLanguagePolicy =
        enumFromJson(json.value(QStringLiteral("audioLanguagePolicy")), LanguagePreferencePolicy::sourceDefault);
    p.preferredAudioLanguage = optText(json, "preferredAudioLanguage").value_or(QStringLiteral("vi"));
    p.audioTrackFallback = enumFromJson(json.value(QStringLiteral("audioTrackFallback")), AudioTrackFallback::original);
    p.saveLocation = optText(json, "saveLocation");
    p.saveToVault = optBool(json, "saveToVault").value_or(false);
    // No default is filled in here: not set stays distinct from false, and toJson writes it back
    // as null.
    p.subtitlesEnabled = optBool(json, "subtitlesEnabled");
    p.subtitleLanguagePolicy =
        enumFromJson(json.value(QStringLiteral("subtitleLanguagePolicy")), LanguagePreferencePolicy::sourceDefault);
    p.preferredSubtitleLanguage = optText(json, "preferredSubtitleLanguage").value_or(QStringLiteral("vi"));
    p.preferredSubtitleIsAutoGenerated = optBool(json, "preferredSubtitleIsAutoGenerated").value_or(false);
    p.subtitlesFormat = optText(json, "subtitlesFormat");
    p.includeAutoSubtitles = optBool(json, "includeAutoSubtitles");
    p.subtitleTrackFallback =
        enumFromJson(json.value(QStringLiteral("subtitleTrackFallback")), SubtitleTrackFallback::skip);
    p.conversionFallback = enumFromJson(json.value(QStringLiteral("conversionFallback")), ConversionFallback::compatible);
    p.playbackTarget = playbackTargetFromJson(json.value(QStringLiteral("playbackTarget")));
    p.embedThumbnail = optBool(json, "embedThumbnail");
    p.embedMetadata = optBool(json, "embedMetadata");
    p.embedChapters = optBool(json, "embedChapters");
    p.platformScope = optText(json, "platformScope");
    p.schemaVersion = optNumber(json, "schemaVersion").value_or(currentSchemaVersion);

    // A creation time that is missing, not a text or not readable becomes the present moment.
    // Reading such an object twice can therefore give two different times.
    const QJsonValue created = json.value(QStringLiteral("createdAt"));
    const QDateTime parsed =
        created.isString() ? QDateTime::fromString(created.toString(), Qt::ISODateWithMs) : QDateTime();
    p.createdAt = parsed.isValid() ? parsed : QDateTime::currentDateTime();
    return p;
}

// Returns a changed copy and leaves this preset as it is. createdAt is not among the patched
// fields, so the copy keeps the original's creation time.
FormatPresetExtended FormatPresetExtended::copyWith(const FormatPresetPatch& patch) const
{
    FormatPresetExtended c = *this;
    // The test asks whether the patch field is set, not what it holds, so a given false or 0 does
    // replace the old value.
    auto keep = [](auto& field, const auto& given) {
        if (given)
            field = *given;
    };
    keep(c.id, patch.id);
    keep(c.name, patch.name);
    keep(c.isBuiltIn, patch.isBuiltIn);
    keep(c.maxResolution, patch.maxResolution);
    keep(c.videoCodec, patch.videoCodec);
    keep(c.audioCodec, patch.audioCodec);
    keep(c.containerFormat, patch.containerFormat);
    keep(c.fpsPreference, patch.fpsPreference);
    keep(c.audioOnly, patch.audioOnly);
    keep(c.fallbackBehavior, patch.fallbackBehavior);
    keep(c.autoUseMkvForHighResolution, patch.autoUseMkvForHighResolution);
    keep(c.audioLanguagePolicy, patch.audioLanguagePolicy);
    keep(c.preferredAudioLanguage, patch.preferredAudioLanguage);
    keep(c.audioTrackFallback, patch.audioTrackFallback);
    keep(c.saveLocation, patch.saveLocation);
    keep(c.saveToVault, patch.saveToVault);
    keep(c.subtitlesEnabled, patch.subtitlesEnabled);
    keep(c.subtitleLanguagePolicy, patch.subtitleLanguagePolicy);
    keep(c.preferredSubtitleLanguage, patch.preferredSubtitleLanguage);
    keep(c.preferredSubtitleIsAutoGenerated, patch.preferredSubtitleIsAutoGenerated);
    keep(c.subtitlesFormat, patch.subtitlesFormat);
    keep(c.includeAutoSubtitles, patch.includeAutoSubtitles);
    keep(c.subtitleTrackFallback, patch.subtitleTrackFallback);
    keep(c.conversionFallback, patch.conversionFallback);
    keep(c.playbackTarget, patch.playbackTarget);
    keep(c.embedThumbnail, patch.embedThumbnail);
    keep(c.embedMetadata, patch.embedMetadata);
    keep(c.embedChapters, patch.embedChapters);
    keep(c.platformScope, patch.platformScope);
    keep(c.schemaVersion, patch.schemaVersion);

    // The audio pair does not go through keep, because a new bitrate on its own also changes the
    // intent.
    if (patch.audioBitrate)
        c.audioBitrate = *patch.audioBitrate;
    // An intent in the patch wins over one derived from the bitrate. A patch with only 192 on a
    // bestAvailable preset gives explicitBitrate at 192; without the derived intent, the invariant
    // below would clear the 192 again.
    if (patch.audioQualityIntent)
        c.audioQualityIntent = *patch.audioQualityIntent;
    else if (patch.audioBitrate)
        c.audioQualityIntent = *patch.audioBitrate ? AudioQualityIntent::explicitBitrate
                                                   : AudioQualityIntent::boundedAutomatic;
    // Has to see the final intent. A patch that sets only the intent explicitBitrate on a
    // bestAvailable preset passes through here with no bitrate.
    applyAudioInvariant(c);
    return c;
}

FormatPresetExtended FormatPresetExtended::copyWithAudioQuality(const AudioQualityChoice& choice) const
{
    FormatPresetPatch patch;
    patch.audioBitrate = choice.bitrateKbps;
    // Naming the intent keeps copyWith from deriving one from the bitrate.
    patch.audioQualityIntent = choice.intent;
    return copyWith(patch);
}

// Gives the preset's audio setting in the form that options() lists. An explicit 224 comes back as
// it is, and optionsIncluding can then add it to the list.
AudioQualityChoice FormatPresetExtended::audioQualityChoice() const
{
    switch (audioQualityIntent) {
    case AudioQualityIntent::bestAvailable: return {AudioQualityIntent::bestAvailable, std::nullopt};
    case AudioQualityIntent::boundedAutomatic: return {AudioQualityIntent::boundedAutomatic, 128};
    case AudioQualityIntent::explicitBitrate: break;
    }
    // An explicit intent without a bitrate is shown as the automatic choice it behaves like.
    if (!audioBitrate)
        return {AudioQualityIntent::boundedAutomatic, 128};
    return {AudioQualityIntent::explicitBitrate, audioBitrate};
}

} // namespace tarvo
