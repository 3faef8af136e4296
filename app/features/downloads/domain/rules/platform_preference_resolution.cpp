/*
 * Maps a remembered quality preference onto the qualities a new analysis offers.
 * resolveQualityForPlatformPreference() settles the file type, keeps the candidates of that type
 * and lets the saved intent choose among them; a specific target that has no exact match may then
 * take a lower video height, with a warning. savedChoiceQuality() puts the canApplySavedChoice()
 * gate in front and reduces the outcome to a plain quality. Heights are read from text and ids by
 * preferenceQualityHeight(), so label wording affects the result. The functions work on copies and
 * share only constants.
 */
#include "features/downloads/domain/rules/platform_preference_resolution.h"

#include "core/l10n/localization.h"
#include "features/settings/domain/entities/settings_enums.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <vector>

namespace tarvo {

namespace {

// These ids are compared literally with encryptedUrl, so they must match the spelling used where
// the entries are made. The image prefix, for instance, has to fit the "gallerydl:all:4" style of
// id that GalleryVideoInfoBuilder writes.
const QString kBestMergedVideo = QStringLiteral("ytdlp:best:mp4");
const QString kMp3Audio = QStringLiteral("ytdlp:audio:mp3");
const QString kAllImagesPrefix = QStringLiteral("gallerydl:all:");
const QString kAudioPrefix = QStringLiteral("ytdlp:audio:");

MediaType mediaTypeFor(DownloadFileType type)
{
    switch (type) {
    case DownloadFileType::video: return MediaType::video;
    case DownloadFileType::audio: return MediaType::audio;
    case DownloadFileType::image: return MediaType::image;
    case DownloadFileType::subtitle: return MediaType::subtitle;
    }
    return MediaType::video;
}

DownloadFileType fileTypeFor(MediaType type)
{
    switch (type) {
    case MediaType::video: return DownloadFileType::video;
    case MediaType::audio: return DownloadFileType::audio;
    case MediaType::image: return DownloadFileType::image;
    case MediaType::subtitle: return DownloadFileType::subtitle;
    }
    return DownloadFileType::video;
}

// Takes the first match in offered order and returns a copy, so the result does not depend on the
// list staying alive.
std::optional<Quality> firstWhereOrNull(const QList<Quality>& list, const std::function<bool(const Quality&)>& test)
{
    for (const Quality& q : list)
        if (test(q))
            return q;
    return std::nullopt;
}

// Brings format names to one spelling before they are compared: " AAC " and "m4a" both become
// "m4a". Absent or blank text gives none, which callers treat as no format at all.
std::optional<QString> normalizeAudioOutputFormat(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString value = text->trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    if (value == QStringLiteral("aac"))
        return QStringLiteral("m4a");
    return value;
}

bool isLosslessAudioFormat(const QString& format)
{
    const QString value = normalizeAudioOutputFormat(format).value_or(QString());
    return value == QStringLiteral("wav") || value == QStringLiteral("flac");
}

QString audioOutputFormatLabel(const QString& format)
{
    // Normalizing first means "aac" and "m4a" share the label "AAC". A format with no label of its
    // own is shown in upper case as it was passed in.
    const QString value = normalizeAudioOutputFormat(format).value_or(QString());
    if (value == QStringLiteral("m4a"))
        return QStringLiteral("AAC");
    if (value == QStringLiteral("mp3"))
        return QStringLiteral("MP3");
    if (value == QStringLiteral("opus"))
        return QStringLiteral("Opus");
    if (value == QStringLiteral("wav"))
        return QStringLiteral("WAV");
    if (value == QStringLiteral("flac"))
        return QStringLiteral("FLAC");
    return format.toUpper();
}

// Trusts a structured id first: "ytdlp:audio:aac" gives "m4a", and an empty third part gives
// "mp3". Otherwise it searches the label and id for a known name, and the order of the tokens
// decides when several occur. With no hit the answer is "mp3", so a caller cannot tell a default
// from a real find.
QString audioFormatForQuality(const Quality& quality)
{
    const QStringList parts = quality.encryptedUrl.toLower().split(QLatin1Char(':'));
    if (parts.size() >= 3 && parts.at(0) == QStringLiteral("ytdlp") && parts.at(1) == QStringLiteral("audio"))
        return normalizeAudioOutputFormat(parts.at(2)).value_or(QStringLiteral("mp3"));
    const QString text = (quality.qualityText + QLatin1Char(' ') + quality.encryptedUrl).toLower();
    for (const char* token : {"mp3", "m4a", "opus", "wav", "aac"}) {
        const QString name = QString::fromLatin1(token);
        if (text.contains(name))
            return normalizeAudioOutputFormat(name).value_or(name);
    }
    return QStringLiteral("mp3");
}

QString qualityLabel(const Quality& quality)
{
    if (const std::optional<int> height = preferenceQualityHeight(quality))
        return QStringLiteral("%1p").arg(*height);
    return quality.qualityText;
}

// Candidates with a known height, highest first; equal heights keep their offered order.
std::vector<std::pair<int, Quality>> byHeightDescending(const QList<Quality>& candidates)
{
    std::vector<std::pair<int, Quality>> pairs;
    for (const Quality& q : candidates)
        if (const std::optional<int> height = preferenceQualityHeight(q))
            pairs.emplace_back(*height, q);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return pairs;
}

// Builds a new audio quality instead of returning an offered one; the candidates only prove that
// the format is available. For a target of "aac" at 192 kbps, some candidate must resolve to
// "m4a", and the result has the id "ytdlp:audio:m4a", the label format "AAC" and a tbr of 192.0.
std::optional<Quality> audioOutputQualityFor(const QList<Quality>& candidates, const PortableQualityTarget& target)
{
    const std::optional<QString> format = normalizeAudioOutputFormat(target.outputFormat);
    if (!format)
        return std::nullopt;
    const bool offered = std::any_of(candidates.begin(), candidates.end(),
                                     [&](const Quality& q) { return audioFormatForQuality(q) == *format; });
    if (!offered)
        return std::nullopt;
    Quality quality;
    quality.encryptedUrl = kAudioPrefix + *format;
    quality.mediaType = MediaType::audio;
    quality.isVideoOnly = false;
    quality.isAudioOnly = true;
    const QString label = audioOutputFormatLabel(*format);
    // Lossless formats are settled before the bitrate is looked at, because they need none. A
    // lossy target without a bitrate gives no result.
    if (isLosslessAudioFormat(*format)) {
        quality.qualityText = l10n(QStringLiteral("configDialog.audioQualityLossless"), {{QStringLiteral("format"), label}});
        quality.size = l10n(QStringLiteral("configDialog.audioSizeLossless"));
        return quality;
    }
    if (!target.targetBitrateKbps)
        return std::nullopt;
    const int bitrate = *target.targetBitrateKbps;
    quality.qualityText = l10n(QStringLiteral("configDialog.audioQualityBitrate"),
                               {{QStringLiteral("format"), label}, {QStringLiteral("bitrate"), QString::number(bitrate)}});
    quality.tbr = double(bitrate);
    return quality;
}

// Prefers the tallest video up to 1080 and otherwise the lowest one above it. Heights 2160, 1440,
// 1080 and 720 give 1080, while 2160 and 1440 alone give 1440. The merged best entry is set aside
// first, and if it was the only candidate the result is none, which recommendedQuality() then
// handles.
std::optional<Quality> recommendedVideoQuality(const QList<Quality>& candidates)
{
    QList<Quality> rest;
    for (const Quality& q : candidates)
        if (q.encryptedUrl != kBestMergedVideo)
            rest.append(q);
    if (rest.isEmpty())
        return std::nullopt;
    const auto pairs = byHeightDescending(rest);
    // Without a single readable height there is nothing to rank, so the offered order decides.
    if (pairs.empty())
        return rest.first();
    for (const auto& [height, quality] : pairs)
        if (height <= 1080)
            return quality;
    // The list is sorted downwards and all its heights exceed 1080 here, so the last is the
    // closest to the limit.
    return pairs.back().second;
}

// The merged best entry wins over any listed height. Without it the tallest known height is taken,
// and entries with no readable height count only when no candidate has one.
std::optional<Quality> bestAvailableVideoQuality(const QList<Quality>& candidates)
{
    if (auto best = firstWhereOrNull(candidates, [](const Quality& q) { return q.encryptedUrl == kBestMergedVideo; }))
        return best;
    const auto pairs = byHeightDescending(candidates);
    if (!pairs.empty())
        return pairs.front().second;
    return candidates.isEmpty() ? std::nullopt : std::optional<Quality>(candidates.first());
}

// Gives a result whenever there is at least one candidate. Video, audio and image each look for
// their preferred entry; subtitles have none and go straight to the first candidate.
std::optional<Quality> recommendedQuality(const QList<Quality>& candidates, DownloadFileType fileType)
{
    std::optional<Quality> found;
    switch (fileType) {
    case DownloadFileType::video:
        found = recommendedVideoQuality(candidates);
        // Covers a list that holds nothing but the merged best entry, which
        // recommendedVideoQuality() skips.
        if (!found)
            found = bestAvailableVideoQuality(candidates);
        break;
    case DownloadFileType::audio:
        found = firstWhereOrNull(candidates, [](const Quality& q) { return q.encryptedUrl == kMp3Audio; });
        break;
    case DownloadFileType::image:
        found = firstWhereOrNull(candidates, [](const Quality& q) { return q.encryptedUrl.startsWith(kAllImagesPrefix); });
        break;
    case DownloadFileType::subtitle:
        break;
    }
    if (!found && !candidates.isEmpty())
        found = candidates.first();
    return found;
}

// Finds an exact match only. A target that lacks the field its file type needs, such as a height
// for video, gives none instead of a guess.
std::optional<Quality> qualityForTarget(const QList<Quality>& candidates, const std::optional<PortableQualityTarget>& target)
{
    if (!target)
        return std::nullopt;
    switch (target->fileType) {
    case DownloadFileType::video:
        if (!target->targetHeight)
            return std::nullopt;
        // The target height is known to be set here, so a candidate with no readable height
        // compares as unequal and cannot match.
        return firstWhereOrNull(candidates, [&](const Quality& q) { return preferenceQualityHeight(q) == target->targetHeight; });
    case DownloadFileType::audio:
        return audioOutputQualityFor(candidates, *target);
    case DownloadFileType::image:
        if (target->imageSelectionMode != ImageSelectionMode::all)
            return std::nullopt;
        return firstWhereOrNull(candidates, [](const Quality& q) { return q.encryptedUrl.startsWith(kAllImagesPrefix); });
    case DownloadFileType::subtitle: {
        if (!target->languageCode)
            return std::nullopt;
        // The parentheses make the code match as a whole: "(en)" is found in "English (en)" but
        // not in "English (en-US)". The comparison is case-sensitive.
        const QString wanted = QLatin1Char('(') + *target->languageCode + QLatin1Char(')');
        return firstWhereOrNull(candidates, [&](const Quality& q) { return q.qualityText.contains(wanted); });
    }
    }
    return std::nullopt;
}

// Looks for the nearest lower substitute once the exact search has failed. With 1080 wanted and
// 2160, 720 and 480 offered, it skips 2160 and takes 720, with a warning that names "1080p" as
// requested and "720p" as chosen. If all heights exceed the limit the result is none: a saved
// choice is not raised to a larger video.
std::optional<PlatformPreferenceResolution> fallbackQualityForTarget(const QList<Quality>& candidates,
                                                                     const std::optional<PortableQualityTarget>& target)
{
    if (!target)
        return std::nullopt;
    // Audio gets no nearest match: either the wanted format and bitrate can be built or nothing is
    // returned, so no warning is needed.
    if (target->fileType == DownloadFileType::audio) {
        if (std::optional<Quality> audio = audioOutputQualityFor(candidates, *target))
            return PlatformPreferenceResolution{audio, true, std::nullopt};
        return std::nullopt;
    }
    if (target->fileType != DownloadFileType::video || !target->targetHeight)
        return std::nullopt;
    const int limit = *target->targetHeight;
    for (const auto& [height, quality] : byHeightDescending(candidates)) {
        if (height > limit)
            continue;
        FormatSelectionWarning warning;
        warning.code = FormatSelectionWarningCode::exactUnavailable;
        warning.requestedLabel = QStringLiteral("%1p").arg(limit);
        warning.chosenLabel = qualityLabel(quality);
        return PlatformPreferenceResolution{quality, true, warning};
    }
    return std::nullopt;
}

// Expects candidates already narrowed to fileType. With a non-empty list, recommended and
// bestAvailable give a result, so of the intents that pick a quality only specific can come back
// empty.
std::optional<Quality> qualityForIntent(const QList<Quality>& candidates, DownloadFileType fileType,
                                        std::optional<DownloadQualityIntent> intent,
                                        const std::optional<PortableQualityTarget>& target)
{
    if (!intent)
        return std::nullopt;
    switch (*intent) {
    case DownloadQualityIntent::technicalStream:
        return std::nullopt;
    case DownloadQualityIntent::recommended:
        return recommendedQuality(candidates, fileType);
    case DownloadQualityIntent::bestAvailable:
        // Outside video there is no separate notion of best, so this intent gives the same result
        // as recommended.
        return fileType == DownloadFileType::video ? bestAvailableVideoQuality(candidates)
                                                   : recommendedQuality(candidates, fileType);
    case DownloadQualityIntent::specific:
        return qualityForTarget(candidates, target);
    }
    return std::nullopt;
}

} // namespace

// One shared value, created on the first call. Functions that return a resolution by value hand
// out a copy of it.
const PlatformPreferenceResolution& PlatformPreferenceResolution::unresolved()
{
    static const PlatformPreferenceResolution none;
    return none;
}

// Only the mix of images and videos rules a result out; audio and subtitle entries do not count,
// so pictures with a soundtrack still pass.
bool canApplySavedChoice(const VideoInfo& info)
{
    if (info.isCarousel())
        return false;
    const QList<Quality>& offered = info.availableQualities;
    const bool images = std::any_of(offered.begin(), offered.end(), [](const Quality& q) { return q.mediaType == MediaType::image; });
    const bool videos = std::any_of(offered.begin(), offered.end(), [](const Quality& q) { return q.mediaType == MediaType::video; });
    return !(images && videos);
}

PlatformPreferenceResolution resolveQualityForPlatformPreference(const PlatformQualityPreference& preference,
                                                                 const QList<Quality>& qualities)
{
    if (qualities.isEmpty())
        return PlatformPreferenceResolution::unresolved();
    // The explicit file type outranks the one in the target, and the saved media type is the last
    // resort. The choice matters because it filters the candidates before any intent is
    // considered.
    DownloadFileType fileType = fileTypeFor(preference.mediaType);
    if (preference.fileType)
        fileType = *preference.fileType;
    else if (preference.qualityTarget)
        fileType = preference.qualityTarget->fileType;
    const MediaType wanted = mediaTypeFor(fileType);
    QList<Quality> candidates;
    for (const Quality& q : qualities)
        if (q.mediaType == wanted)
            candidates.append(q);
    if (candidates.isEmpty())
        return PlatformPreferenceResolution::unresolved();

    const std::optional<DownloadQualityIntent> intent = preference.qualityIntent;
    if (!intent) {
        // An older preference names its quality only by text.
        const std::optional<Quality> same = firstWhereOrNull(candidates, [&](const Quality& q) {
            // The media type can still differ at this point, since an explicit file type may have
            // selected candidates of another type. The text must match exactly, including case.
            return q.qualityText == preference.qualityText && q.mediaType == preference.mediaType;
        });
        return same ? PlatformPreferenceResolution{same, true, std::nullopt} : PlatformPreferenceResolution::unresolved();
    }
    // A saved technical stream is not carried over to other media, and no recommended quality is
    // put in its place.
    if (*intent == DownloadQualityIntent::technicalStream)
        return PlatformPreferenceResolution::unresolved();
    if (std::optional<Quality> found = qualityForIntent(candidates, fileType, intent, preference.qualityTarget))
        return PlatformPreferenceResolution{found, true, std::nullopt};
    // Only a specific target may be replaced by a near one. The fallback runs after the exact
    // search, so its warning never accompanies an exact match.
    if (*intent == DownloadQualityIntent::specific) {
        if (std::optional<PlatformPreferenceResolution> fallback = fallbackQualityForTarget(candidates, preference.qualityTarget))
            return *fallback;
    }
    return PlatformPreferenceResolution::unresolved();
}

// Searches the label and then the id, both in lower case, so a height in the label comes first. A
// number followed by "p" outranks the "k" names, and those map to fixed heights: "8k" to 4320,
// "4k" to 2160 and "2k" to 1440. The word boundaries keep "4k" from being found inside a longer
// word such as "x4kb".
std::optional<int> preferenceQualityHeight(const Quality& quality)
{
    static const QRegularExpression heightPattern(QStringLiteral("\\b(\\d{3,4})p\\b"));
    static const QRegularExpression eightK(QStringLiteral("\\b8k\\b"));
    static const QRegularExpression fourK(QStringLiteral("\\b4k\\b"));
    static const QRegularExpression twoK(QStringLiteral("\\b2k\\b"));
    const QString text = (quality.qualityText + QLatin1Char(' ') + quality.encryptedUrl).toLower();
    const QRegularExpressionMatch match = heightPattern.match(text);
    if (match.hasMatch())
        return match.captured(1).toInt();
    if (eightK.match(text).hasMatch())
        return 4320;
    if (fourK.match(text).hasMatch())
        return 2160;
    if (twoK.match(text).hasMatch())
        return 1440;
    return std::nullopt;
}

std::optional<Quality> savedChoiceQuality(const std::optional<PlatformQualityPreference>& preference,
                                          const VideoInfo& info)
{
    if (!preference || !canApplySavedChoice(info))
        return std::nullopt;
    const PlatformPreferenceResolution resolution =
        resolveQualityForPlatformPreference(*preference, info.availableQualities);
    // The warning of a substituted height is dropped here. A caller that has to report the
    // substitution needs resolveQualityForPlatformPreference() itself.
    return resolution.resolved ? resolution.quality : std::nullopt;
}

} // namespace tarvo
