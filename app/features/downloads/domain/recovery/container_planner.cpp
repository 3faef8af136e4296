/*
 * Decides how a download reaches the wanted container and builds the yt-dlp format selectors for
 * it. plan() picks remux or recode from the container and codecs, while the shouldForce functions
 * judge choices already made against the platform and the source's codecs. The selector builders
 * share one height bound and list alternatives separated by "/", which yt-dlp tries from left to
 * right. Text comparisons go through a trimmed, lower-case form in which an absent value equals an
 * empty one. No state is kept between calls.
 */
#include "features/downloads/domain/recovery/container_planner.h"

#include <QStringList>

#include <algorithm>

namespace tarvo {

namespace {

QString lower(const std::optional<QString>& text) { return text ? text->trimmed().toLower() : QString(); }

bool is(const std::optional<QString>& value, const char* wanted) { return lower(value) == QLatin1String(wanted); }

// Takes the lower of the positive values: cap 1080 with target 720 gives 720. Absent, zero and
// negative values set no limit, and if neither value counts the result is empty.
std::optional<int> boundOf(std::optional<int> cap, std::optional<int> target)
{
    std::optional<int> bound;
    for (auto v : {cap, target})
        if (v && *v > 0)
            bound = bound ? std::min(*bound, *v) : *v;
    return bound;
}

} // namespace

// The codec tests match prefixes because codec strings often carry a profile suffix, as in
// "avc1.640028". An absent codec matches none of them, so each caller decides what an unknown
// codec means.
bool ContainerPlanner::isH264(const std::optional<QString>& codec)
{
    const QString c = lower(codec);
    return c.startsWith(QLatin1String("avc")) || c.startsWith(QLatin1String("h264")) || c == QLatin1String("h.264");
}

bool ContainerPlanner::isHevc(const std::optional<QString>& codec)
{
    const QString c = lower(codec);
    return c.startsWith(QLatin1String("hev")) || c.startsWith(QLatin1String("hvc")) || c.startsWith(QLatin1String("h265")) ||
           c == QLatin1String("h.265");
}

bool ContainerPlanner::isAv1(const std::optional<QString>& codec)
{
    const QString c = lower(codec);
    return c.startsWith(QLatin1String("av01")) || c.startsWith(QLatin1String("av1"));
}

bool ContainerPlanner::isVp8OrVp9(const std::optional<QString>& codec)
{
    const QString c = lower(codec);
    return c.startsWith(QLatin1String("vp8")) || c.startsWith(QLatin1String("vp9")) || c.startsWith(QLatin1String("vp08")) ||
           c.startsWith(QLatin1String("vp09"));
}

bool ContainerPlanner::isWebmAudio(const std::optional<QString>& codec)
{
    // Compared whole, unlike the video codecs, so a name with a suffix does not match.
    const QString c = lower(codec);
    return c == QLatin1String("opus") || c == QLatin1String("vorbis");
}

ContainerPlan ContainerPlanner::plan(const QString& container, const std::optional<QString>& audioCodec,
                                     const std::optional<QString>& videoCodec)
{
    const QString target = container.trimmed().toLower();
    ContainerPlan result;
    if (target == QLatin1String("avi") || target == QLatin1String("mov") || target == QLatin1String("m4v") ||
        target == QLatin1String("flv")) {
        // "m4v" is recoded to "mp4", so the expected extension is then "mp4" and differs from the
        // container asked for.
        const QString recode = target == QLatin1String("m4v") ? QStringLiteral("mp4") : target;
        return {QStringLiteral("mkv/mp4/webm"), std::nullopt, recode, recode, true, RecodeReason::containerNeedsRecode};
    }
    // Missing, empty or "none" audio must not cause a recode by itself; without this test, a
    // silent video would fail the WebM audio check below.
    const bool knownAudio = audioCodec && !audioCodec->isEmpty() && !is(audioCodec, "none");
    if (target == QLatin1String("webm")) {
        // Video is checked before audio, so when both are unfit the reason names the video codec.
        // An unknown or AV1 video codec passes and can still end in a remux.
        if (isH264(videoCodec) || isHevc(videoCodec))
            return {QStringLiteral("webm/mkv/mp4"), std::nullopt, QStringLiteral("webm"), QStringLiteral("webm"), true,
                    RecodeReason::videoCodecIncompatible};
        if (knownAudio && !isWebmAudio(audioCodec))
            return {QStringLiteral("webm/mkv/mp4"), std::nullopt, QStringLiteral("webm"), QStringLiteral("webm"), true,
                    RecodeReason::audioCodecIncompatible};
    }
    // Only VP8 and VP9 force a recode for MP4; an unknown codec falls through to the remux below.
    if (target == QLatin1String("mp4") && isVp8OrVp9(videoCodec))
        return {QStringLiteral("mp4/mkv/webm"), std::nullopt, QStringLiteral("mp4"), QStringLiteral("mp4"), true,
                RecodeReason::videoCodecIncompatible};
    // The streams can be copied, so the one container name serves as merge format, remux target
    // and extension, with `recode` left false and the reason `none`.
    result.mergeFormatPriority = target;
    result.remuxTarget = target;
    result.expectedExtension = target;
    return result;
}

bool ContainerPlanner::shouldForceWebmOutputRecode(const QString& platform, const std::optional<QString>& recode,
                                                   const std::optional<QString>& remux,
                                                   const std::optional<QString>& audioCodec,
                                                   const std::optional<QString>& videoCodec,
                                                   const std::optional<QString>& videoFormat)
{
    // Any one of the three settings naming WebM is enough to go on; otherwise the output is not
    // meant to be WebM and nothing is forced.
    if (!is(videoFormat, "webm") && !is(recode, "webm") && !is(remux, "webm"))
        return false;
    if (is(recode, "webm"))
        return true;
    // This must come after the explicit recode test: on YouTube a requested WebM recode still
    // counts, but codecs alone never force one.
    if (platform.trimmed().toLower() == QLatin1String("youtube"))
        return false;
    // Both streams must be known to fit: VP9 with Opus gives false, VP9 with AAC gives true. A
    // missing codec counts as unfit, which is stricter than plan().
    return !(isVp8OrVp9(videoCodec) || isAv1(videoCodec)) || !isWebmAudio(audioCodec);
}

bool ContainerPlanner::shouldForceMp4OutputRecode(const QString& platform, const std::optional<QString>& recode,
                                                  const std::optional<QString>& remux,
                                                  const std::optional<QString>& videoCodec,
                                                  const std::optional<QString>& videoFormat)
{
    if (!is(videoFormat, "mp4") && !is(recode, "mp4") && !is(remux, "mp4"))
        return false;
    if (is(recode, "mp4"))
        return true;
    // Only YouTube sources are judged by codec. There VP9 or an unknown codec gives true, while
    // H.264, HEVC and AV1 give false.
    return platform.trimmed().toLower() == QLatin1String("youtube") && !isH264(videoCodec) && !isHevc(videoCodec) &&
           !isAv1(videoCodec);
}

QString ContainerPlanner::buildWebmRecodeSourceSelector(std::optional<int> cap, std::optional<int> targetHeight)
{
    const auto bound = boundOf(cap, targetHeight);
    if (!bound)
        return QStringLiteral("bestvideo+bestaudio/best");
    const QString h = QString::number(*bound);
    // WebM sources come first, then any container, with separate streams before combined ones.
    // Every alternative keeps the height limit, so nothing matches if all formats exceed it. The
    // single arg() call fills every %1.
    return QStringLiteral("bestvideo[height<=%1][ext=webm]+bestaudio[ext=webm]/bestvideo[height<=%1]+bestaudio/"
                          "best[height<=%1][ext=webm]/best[height<=%1]")
        .arg(h);
}

QString ContainerPlanner::buildPlaybackProfileSourceSelector(const std::optional<QString>& audioLanguage,
                                                             std::optional<int> cap, bool isYouTube,
                                                             std::optional<int> targetHeight)
{
    const auto bound = boundOf(cap, targetHeight);
    const QString language = audioLanguage ? audioLanguage->trimmed() : QString();
    // The language is inserted into the selector text, where characters such as "]" or "/" have a
    // meaning of their own. A value with other characters is dropped whole, and the selector is
    // built as if no language had been given.
    const bool safeLanguage = !language.isEmpty() && std::all_of(language.begin(), language.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
    });
    // "^=" matches a prefix, so "en" also accepts "en-US".
    const QString audioFilter = safeLanguage ? QStringLiteral("[language^=%1]").arg(language) : QString();
    // Without a height bound the H.264 and AAC preference is not applied; only the language is
    // preferred, with any audio as the fallback.
    if (!bound) {
        if (!safeLanguage)
            return QStringLiteral("bestvideo+bestaudio/best");
        return QStringLiteral("bestvideo+bestaudio%1/bestvideo+bestaudio/best").arg(audioFilter);
    }
    const QString h = QString::number(*bound);
    // YouTube serves H.264 as "avc1"; elsewhere the codec name may be given either way.
    const QString h264 = isYouTube ? QStringLiteral("[vcodec^=avc1]") : QStringLiteral("[vcodec~='^(avc|h264)']");
    QStringList choices;
    // For YouTube, height 720 and language "en" this gives
    // "bestvideo[height<=720][vcodec^=avc1]+bestaudio[acodec^=mp4a][language^=en]".
    if (safeLanguage)
        choices << QStringLiteral("bestvideo[height<=%1]%2+bestaudio[acodec^=mp4a]%3").arg(h, h264, audioFilter);
    // The conditions loosen step by step: first the language goes, then the codecs, then separate
    // streams. The last entry, "best", has no height limit, so a source offering only taller
    // formats still yields a download.
    choices << QStringLiteral("bestvideo[height<=%1]%2+bestaudio[acodec^=mp4a]").arg(h, h264)
            << QStringLiteral("bestvideo[height<=%1]+bestaudio").arg(h)
            << QStringLiteral("best[height<=%1]").arg(h) << QStringLiteral("best");
    return choices.join(QLatin1Char('/'));
}

ContainerPlanner::RecodeRemux ContainerPlanner::promoteWebMRemuxToRecodeForPlatformFallback(
    const std::optional<QString>& recode, const std::optional<QString>& remux, const std::optional<QString>& videoFormat)
{
    const bool anyWebm = is(recode, "webm") || is(remux, "webm") || is(videoFormat, "webm");
    // A recode that is already set stays, whatever its format, and so does the remux beside it.
    if (!anyWebm || (recode && !recode->isEmpty()))
        return {recode, remux};
    // The remux is cleared because the recode takes its place, even if it named another container
    // and only the video format asked for WebM.
    return {QStringLiteral("webm"), std::nullopt};
}

} // namespace tarvo
