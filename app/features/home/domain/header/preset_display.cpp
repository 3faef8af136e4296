/*
 * Turns a download configuration into short display texts. The chip and the popover share the same
 * helpers for container, resolution and audio quality, but treat an automatic container
 * differently: the chip shows the container from the settings, while the popover shows the
 * caller's word for automatic. A playback target takes the place of the container name in both.
 * The functions keep no state and depend on their arguments alone.
 */
#include "features/home/domain/header/preset_display.h"

#include "features/settings/domain/entities/settings_enums.h"

#include <QRegularExpression>

namespace tarvo {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

bool isAutomaticContainer(const QString& container)
{
    const QString c = container.trimmed().toLower();
    return c.isEmpty() || c == QLatin1String("auto");
}

QString audioQuality(const FormatPresetExtended& config, const QString& automaticText, const QString& bestText)
{
    switch (config.audioQualityIntent) {
    case AudioQualityIntent::boundedAutomatic: return automaticText;
    case AudioQualityIntent::explicitBitrate:
        // An explicit bitrate that was never set reads "0kbps".
        return QString::number(config.audioBitrate.value_or(0)) + QStringLiteral("kbps");
    case AudioQualityIntent::bestAvailable: return bestText;
    }
    // Reached only when the stored value is none of the three enumerators.
    return automaticText;
}

} // namespace

PresetDisplayDefaults PresetDisplayDefaults::fromSettings(const SettingsState& settings)
{
    return {toDbString(settings.containerFormatPreference), settings.maxResolution};
}

QString PresetDisplay::targetName(PlaybackPlatformTarget target) { return playbackTargetDisplayName(target); }

QString PresetDisplay::resolvedFormat(const FormatPresetExtended& config, const PresetDisplayDefaults& defaults)
{
    QString c = config.containerFormat.trimmed().toLower();
    const QString d = defaults.containerFormat.trimmed().toLower();
    // With "auto" here and "mp4" in the settings the result is "MP4"; if the settings also say
    // "auto" or nothing, it is "AUTO".
    if ((c.isEmpty() || c == QLatin1String("auto")) && !d.isEmpty())
        c = d;
    return c.isEmpty() ? QStringLiteral("AUTO") : c.toUpper();
}

int PresetDisplay::resolvedMaxResolution(const FormatPresetExtended& config, const PresetDisplayDefaults& defaults)
{
    if (config.maxResolution > 0)
        return config.maxResolution;
    // An explicit container without a limit means no limit, and 0 says so; the settings' limit
    // joins in only for an automatic container. With 1080 in the settings, "mp4" gives 0 and
    // "auto" gives 1080.
    if (!isAutomaticContainer(config.containerFormat))
        return 0;
    return defaults.maxResolution;
}

QString PresetDisplay::chipLabel(const FormatPresetExtended& config, const QString& automaticText, const QString& bestText,
                                 const PresetDisplayDefaults& defaults)
{
    const QString format = config.playbackTarget ? targetName(*config.playbackTarget) : resolvedFormat(config, defaults);
    if (config.audioOnly)
        return format + kSeparator + audioQuality(config, automaticText, bestText);
    const int r = resolvedMaxResolution(config, defaults);
    if (r != 0)
        return format + kSeparator + QString::number(r) + QLatin1Char('p');
    // With neither a container nor a limit known, the bare word stands alone, without the
    // best-quality text.
    if (format == QLatin1String("AUTO"))
        return format;
    return format + kSeparator + bestText;
}

QString PresetDisplay::popoverFormat(const FormatPresetExtended& config, const QString& autoText,
                                     const PresetDisplayDefaults& defaults)
{
    if (config.playbackTarget)
        return targetName(*config.playbackTarget);
    // The container is explicit on this path, so the defaults have no effect and the name is just
    // upper-cased.
    if (!isAutomaticContainer(config.containerFormat))
        return resolvedFormat(config, defaults);
    return autoText;
}

QString PresetDisplay::popoverQuality(const FormatPresetExtended& config, const QString& automaticText,
                                      const QString& bestText, const PresetDisplayDefaults& defaults)
{
    if (config.audioOnly)
        return audioQuality(config, automaticText, bestText);
    const int r = resolvedMaxResolution(config, defaults);
    return r != 0 ? QString::number(r) + QLatin1Char('p') : bestText;
}

QString PresetDisplay::popoverSaveLocation(const QString& path)
{
    if (path.isEmpty())
        return QString();
    static const QRegularExpression trailing(QStringLiteral("[\\\\/]+$"));
    QString rest = path;
    rest.remove(trailing);
    // The path was nothing but separators, such as "/", so it is shown as it is.
    if (rest.isEmpty())
        return path;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QString last = rest.split(separators).last();
    // "D:\Videos\" gives "Videos". "D:\" is cut to "D:", which ends in a colon, so the whole path
    // is shown instead of a bare drive.
    if (!last.isEmpty() && !last.endsWith(QLatin1Char(':')))
        return last;
    return path.trimmed();
}

} // namespace tarvo
