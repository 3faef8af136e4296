/*
 * Turns a FormatPresetExtended into selectable format choices and display text, and applies a
 * choice back to a preset. The two container lists are the shared base:
 * PlaylistFormatChoice::values() builds its ids from them, resolvedFormat() reduces a preset's
 * container to one of their entries, and formatChoiceFor() joins the two by comparing ids. The
 * label functions then build on formatChoiceFor(), while asVideoPreset() and asAudioPreset() use
 * the same lists to make a preset fit one kind. Presets are taken by const reference and changed
 * only as returned copies.
 */
#include "features/youtube_playlist/presentation/playlist_preset_labels.h"

#include "core/l10n/localization.h"

#include <QRegularExpression>
#include <QStringList>

namespace tarvo {

namespace {

// Lower-case names in the order of audioLabels in PlaylistFormatChoice::values(), which pairs the
// two by index. A container added or moved here needs the same change there, or at(i) reads a
// wrong or absent label.
const QStringList& pplAudioContainers()
{
    static const QStringList containers{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"),
                                        QStringLiteral("wav"), QStringLiteral("flac")};
    return containers;
}

const QStringList& pplVideoContainers()
{
    static const QStringList containers{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm"),
                                        QStringLiteral("avi"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                        QStringLiteral("flv")};
    return containers;
}

} // namespace

// Surrounding spaces and case are ignored, so " MKV " gives "mkv". A leading dot is not removed:
// ".mkv" gives none.
std::optional<QString> playlistVideoContainerFromExtension(const QString& extension)
{
    const QString name = extension.trimmed().toLower();
    if (pplVideoContainers().contains(name))
        return name;
    return std::nullopt;
}

// The order here is the order of the chips. The id carries a prefix because the container alone is
// ambiguous: the platform choices hold "mp4" just as "video:mp4" does. formatChoiceFor() composes
// the same prefixes, so both places must change together.
QList<PlaylistFormatChoice> PlaylistFormatChoice::values()
{
    QList<PlaylistFormatChoice> out;
    const QStringList audioLabels{QStringLiteral("MP3"), QStringLiteral("M4A"), QStringLiteral("OPUS"),
                                  QStringLiteral("WAV"), QStringLiteral("FLAC")};
    for (int i = 0; i < pplAudioContainers().size(); ++i)
        out << PlaylistFormatChoice{QStringLiteral("audio:") + pplAudioContainers().at(i), audioLabels.at(i), true,
                                    pplAudioContainers().at(i), std::nullopt};
    for (const PlaybackPlatformTarget target : {PlaybackPlatformTarget::windows, PlaybackPlatformTarget::macos,
                                                PlaybackPlatformTarget::ios, PlaybackPlatformTarget::android})
        out << PlaylistFormatChoice{QStringLiteral("platform:") + toDbString(target), playbackTargetDisplayName(target),
                                    false, QStringLiteral("mp4"), target};
    const QStringList videoLabels{QStringLiteral("MP4"), QStringLiteral("MKV"), QStringLiteral("WebM"),
                                  QStringLiteral("AVI"), QStringLiteral("MOV"), QStringLiteral("M4V"),
                                  QStringLiteral("FLV")};
    for (int i = 0; i < pplVideoContainers().size(); ++i)
        out << PlaylistFormatChoice{QStringLiteral("video:") + pplVideoContainers().at(i), videoLabels.at(i), false,
                                    pplVideoContainers().at(i), std::nullopt};
    return out;
}

// The platform is tested before isAudio, and a choice without a platform clears the preset's
// playbackTarget; otherwise formatChoiceFor() would go on reporting the old platform for a video
// preset. The platform branch leaves maxResolution alone, so a 1080p preset remains 1080p.
FormatPresetExtended PlaylistFormatChoice::apply(const FormatPresetExtended& preset) const
{
    FormatPresetExtended next = preset;
    if (playbackTarget) {
        next.audioOnly = false;
        next.containerFormat = QStringLiteral("mp4");
        next.videoCodec = QStringLiteral("auto");
        next.audioCodec = QStringLiteral("auto");
        next.fpsPreference = QStringLiteral("auto");
        next.autoUseMkvForHighResolution = false;
        next.playbackTarget = playbackTarget;
    } else if (isAudio) {
        next.audioOnly = true;
        next.containerFormat = container;
        next.maxResolution = 0;
        next.playbackTarget.reset();
    } else {
        // Codecs, fpsPreference and autoUseMkvForHighResolution are left as they are. After a
        // platform choice followed by MKV, they still hold the "auto" and false values the
        // platform branch wrote.
        next.audioOnly = false;
        next.containerFormat = container;
        next.playbackTarget.reset();
    }
    return next;
}

namespace playlist_preset_labels {

// The result is an entry of the list that fits audioOnly, whatever the preset holds. An audio
// preset with "mp4" gives "mp3", a video preset with "auto" or an unknown name gives "mp4", and "
// MKV " in a video preset gives "mkv".
QString resolvedFormat(const FormatPresetExtended& preset)
{
    const QString container = preset.containerFormat.trimmed().toLower();
    if (container.isEmpty() || container == QLatin1String("auto"))
        return preset.audioOnly ? QStringLiteral("mp3") : QStringLiteral("mp4");
    if (preset.audioOnly)
        return pplAudioContainers().contains(container) ? container : QStringLiteral("mp3");
    return playlistVideoContainerFromExtension(container).value_or(QStringLiteral("mp4"));
}

PlaylistFormatChoice formatChoiceFor(const FormatPresetExtended& preset)
{
    const QList<PlaylistFormatChoice> choices = PlaylistFormatChoice::values();
    QString id;
    // A playbackTarget counts only for video; an audio preset that still carries one is matched by
    // its container.
    if (!preset.audioOnly && preset.playbackTarget)
        id = QStringLiteral("platform:") + toDbString(*preset.playbackTarget);
    else
        id = (preset.audioOnly ? QStringLiteral("audio:") : QStringLiteral("video:")) + resolvedFormat(preset);
    // Needed for a playbackTarget that values() does not list: its "platform:" id finds no match,
    // and the preset is then shown as plain MP4.
    const QString fallback = preset.audioOnly ? QStringLiteral("audio:mp3") : QStringLiteral("video:mp4");
    for (const PlaylistFormatChoice& choice : choices)
        if (choice.id == id)
            return choice;
    for (const PlaylistFormatChoice& choice : choices)
        if (choice.id == fallback)
            return choice;
    return choices.first();
}

QString formatLabel(const FormatPresetExtended& preset) { return formatChoiceFor(preset).label; }

// Text for the user, partly translated. A bitrate of 192 gives "192 kbps"; an explicit choice with
// no bitrate set reads "0 kbps".
QString audioQualityLabel(const AudioQualityChoice& choice)
{
    switch (choice.intent) {
    case AudioQualityIntent::bestAvailable: return l10n(QStringLiteral("home.preset.qualityBestAvailable"));
    case AudioQualityIntent::explicitBitrate:
        return QString::number(choice.bitrateKbps.value_or(0)) + QStringLiteral(" kbps");
    case AudioQualityIntent::boundedAutomatic: return l10n(QStringLiteral("home.advancedDefaults.automatic"));
    }
    return {};
}

// Same cases as audioQualityLabel(), but independent of the language, because the selector builds
// chip object names from it: 192 gives "192".
QString audioQualityKey(const AudioQualityChoice& choice)
{
    switch (choice.intent) {
    case AudioQualityIntent::bestAvailable: return QStringLiteral("best");
    case AudioQualityIntent::explicitBitrate: return QString::number(choice.bitrateKbps.value_or(0));
    case AudioQualityIntent::boundedAutomatic: return QStringLiteral("automatic");
    }
    return {};
}

// Audio gives "MP3 192 kbps", video "MP4 1080p". A maxResolution of 0 means no limit, and the
// format is then placed inside a translated phrase so that each language can order the words
// itself.
QString compactLabel(const FormatPresetExtended& preset)
{
    const QString format = formatLabel(preset);
    if (preset.audioOnly)
        return format + QLatin1Char(' ') + audioQualityLabel(preset.audioQualityChoice());
    if (preset.maxResolution != 0)
        return format + QLatin1Char(' ') + QString::number(preset.maxResolution) + QLatin1Char('p');
    return l10n(QStringLiteral("youtubePlaylistSurface.highestQuality"), {{QStringLiteral("format"), format}});
}

QString oneLineLabel(const FormatPresetExtended& preset)
{
    const QString kind = l10n(preset.audioOnly ? QStringLiteral("mediaInfo.audio") : QStringLiteral("mediaInfo.video"));
    QString quality;
    if (preset.audioOnly)
        quality = audioQualityLabel(preset.audioQualityChoice());
    else if (preset.maxResolution == 0)
        quality = l10n(QStringLiteral("home.preset.qualityBestAvailable"));
    else
        quality = QString::number(preset.maxResolution) + QLatin1Char('p');
    const QString sep = QStringLiteral("  \u2022  ");
    return kind + sep + formatLabel(preset) + sep + quality;
}

QString shortPath(const QString& path)
{
    // Trailing separators go first, so that "/home/me/Videos/" yields "Videos" and not the empty
    // piece after the last slash. "C:\" becomes "C:". A path made of separators alone ends up
    // empty here and is returned as it came.
    QString stripped = path;
    while (!stripped.isEmpty() && (stripped.endsWith(QLatin1Char('/')) || stripped.endsWith(QLatin1Char('\\'))))
        stripped.chop(1);
    if (stripped.isEmpty())
        return path;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = stripped.split(separators);
    const QString last = segments.isEmpty() ? QString() : segments.last();
    return last.isEmpty() ? stripped : last;
}

// A video preset keeps its playbackTarget; one that was audio loses it, so the video copy starts
// from a plain container. "mp3" is no video container and becomes "mp4". maxResolution is kept.
FormatPresetExtended asVideoPreset(const FormatPresetExtended& preset)
{
    FormatPresetExtended video = preset;
    video.audioOnly = false;
    video.containerFormat = playlistVideoContainerFromExtension(preset.containerFormat).value_or(QStringLiteral("mp4"));
    if (preset.audioOnly)
        video.playbackTarget.reset();
    return video;
}

// Leaves the same audio fields as the audio branch of PlaylistFormatChoice::apply(): no resolution
// and no platform. A container from the audio list is kept in lower case; another, such as "mkv",
// becomes "mp3".
FormatPresetExtended asAudioPreset(const FormatPresetExtended& preset)
{
    FormatPresetExtended audio = preset;
    audio.audioOnly = true;
    const QString container = preset.containerFormat.trimmed().toLower();
    audio.containerFormat = pplAudioContainers().contains(container) ? container : QStringLiteral("mp3");
    audio.maxResolution = 0;
    audio.playbackTarget.reset();
    return audio;
}

} // namespace playlist_preset_labels

} // namespace tarvo
