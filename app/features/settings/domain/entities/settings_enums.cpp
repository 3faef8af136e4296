/*
 * Finds the container format that a file name ends in, and builds the labels of the preference
 * values. A label takes two steps: displayNameKey joins a fixed prefix to the value's stored name,
 * and displayName looks that key up in the translations.
 */
#include "features/settings/domain/entities/settings_enums.h"

#include "core/l10n/localization.h"

namespace tarvo {

std::optional<ContainerFormatPreference> containerFormatFromExtension(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The last dot decides, so "a.mp4.mkv" gives mkv; text without a dot is taken whole as the
    // extension.
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? text : text.mid(dot + 1)).trimmed().toLower();
    // Reached by a name that ends in a dot, such as "clip.", or by blank text.
    if (extension.isEmpty())
        return std::nullopt;
    return enumFromName(kContainerFormatPreferenceNames, extension);
}

// For h264 the key is "settingsVideoCodec.h264". Renaming a stored name therefore also changes the
// translation key.
QString displayNameKey(VideoCodecPreference value)
{
    return QStringLiteral("settingsVideoCodec.") + toDbString(value);
}
QString displayNameKey(AudioCodecPreference value)
{
    return QStringLiteral("settingsAudioCodec.") + toDbString(value);
}
QString displayNameKey(ContainerFormatPreference value)
{
    return QStringLiteral("settingsContainer.") + toDbString(value);
}
QString displayNameKey(FpsPreference value) { return QStringLiteral("settingsFps.") + toDbString(value); }
QString displayNameKey(DownloadEngine value) { return QStringLiteral("settingsEngine.") + toDbString(value); }

QString displayName(VideoCodecPreference value) { return l10n(displayNameKey(value)); }
QString displayName(AudioCodecPreference value) { return l10n(displayNameKey(value)); }
QString displayName(ContainerFormatPreference value) { return l10n(displayNameKey(value)); }
QString displayName(FpsPreference value) { return l10n(displayNameKey(value)); }
QString displayName(DownloadEngine value) { return l10n(displayNameKey(value)); }

} // namespace tarvo
