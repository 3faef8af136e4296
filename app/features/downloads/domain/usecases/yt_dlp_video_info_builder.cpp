/*
 * Turns the formats yt-dlp lists for a page into the quality entries offered for download, and
 * packs them with the other metadata into a VideoInfo. build() first turns away a YouTube answer
 * that holds only a restricted format set, then has convertFormatsToQualities() make the entries,
 * and for an HLS manifest replaces the video entries by one per variant. Both paths sort the
 * formats by resolution tier and pick a representative for each through the same helpers. Every
 * entry carries its download id in encryptedUrl, such as ytdlp:best:mp4, ytdlp:720p or
 * ytdlp:raw:22, and build() recognises the best entry by that id.
 */
#include "features/downloads/domain/usecases/yt_dlp_video_info_builder.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "core/utils/resolution_tiers.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/rules/download_output_metadata_policy.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Shared by the tiered, muxed and manifest paths. build() compares against it to keep the best
// entry and to find the place for the variants, so an entry meant as the best one must use exactly
// this id.
const QString kBestId = QStringLiteral("ytdlp:best:mp4");

bool isVideoFormat(const YtDlpFormat& f)
{
    // A format with a height but no reported codec counts as video; only the literal "none" rules
    // it out. A format that passes is sure to have a height, which is why callers dereference it
    // unchecked.
    return f.height.value_or(0) >= 1 && f.vcodec.value_or(QString()) != QStringLiteral("none");
}

QString sizeText(const std::optional<qint64>& bytes)
{
    // An unknown size gives a null string, which leaves the size column blank; the best entries
    // put a sentence there instead.
    return bytes ? FileUtils::formatBytes(*bytes, 1) : QString();
}

// A rate as the whole number a label shows; none for a value no integer holds (or not a number),
// which the tool's output can carry and which would otherwise round to garbage.
std::optional<qint64> roundedRate(const std::optional<double>& value)
{
    // Written as a negated range test because both comparisons are false for NaN, so NaN ends up
    // here too. The bound lies just under 2^53, where doubles still hold every whole number.
    if (!value || !(*value > -9.0e15 && *value < 9.0e15))
        return std::nullopt;
    return qRound64(*value);
}

// " 60fps", only above 30 frames per second.
QString fpsSuffix(const std::optional<double>& fps)
{
    const std::optional<qint64> rate = roundedRate(fps);
    // The limit is tested on the exact rate and the label shows the rounded one: 29.97 and 30 give
    // nothing, 59.94 gives " 60fps". A present rate also proves that fps is set.
    if (!rate || *fps <= 30)
        return {};
    return QStringLiteral(" %1fps").arg(*rate);
}

QString dimensionsKey(const YtDlpFormat& f)
{
    // A missing dimension becomes 0. The table below is filled only from formats that have both,
    // so such a key normally finds nothing there and the tier is worked out from the numbers
    // instead.
    return QStringLiteral("%1x%2").arg(f.width.value_or(0)).arg(f.height.value_or(0));
}

// The tier of each format. On YouTube the format notes name the tiers of their frame sizes, so
// a letterboxed 1920x800 stream counts as 1080p like YouTube says.
class TierFunction {
public:
    TierFunction(const QList<YtDlpFormat>& formats, bool isYouTube) : m_isYouTube(isYouTube)
    {
        if (!isYouTube)
            return;
        // Lets one noted format speak for all of the same frame size: if a 1920x800 format has a
        // note that resolves to 1080, a second 1920x800 format without a note is put in 1080 as
        // well. When notes for one size disagree, the last one listed wins.
        for (const YtDlpFormat& f : formats)
            if (f.width && f.height)
                if (const auto tier = sourceResolutionTierHeight(f.formatNote))
                    m_table.insert(dimensionsKey(f), *tier);
    }
    int operator()(const YtDlpFormat& f) const
    {
        // The frame-size table comes before the general calculation. For sites other than YouTube
        // it stays empty, so they always reach the calculation.
        if (const auto it = m_table.constFind(dimensionsKey(f)); it != m_table.constEnd())
            return *it;
        return resolutionTierHeight(f.width.value_or(0), f.height.value_or(0), m_isYouTube, f.formatNote);
    }

private:
    bool m_isYouTube;
    QHash<QString, int> m_table;
};

Quality videoQuality(const QString& label, const QString& size, const QString& id)
{
    return Quality{.qualityText = label, .size = size, .encryptedUrl = id, .mediaType = MediaType::video};
}

// The entry of a tier, named by its height, described by its representative format.
Quality tierEntry(int tier, const YtDlpFormat& f, const QString& id)
{
    // The id comes from the caller because it decides what is fetched: a tier id such as
    // ytdlp:720p for ordinary pages, a raw selector for manifest variants. The codecs, rate and
    // size describe the representative only.
    Quality q = videoQuality(resolutionTierLabelForHeight(tier) + fpsSuffix(f.fps), sizeText(f.filesize), id);
    q.vcodec = f.vcodec;
    q.acodec = f.acodec;
    q.fps = f.fps;
    q.tbr = f.tbr;
    q.filesizeBytes = f.filesize;
    return q;
}

// The video formats by tier, highest first, then by height.
QList<YtDlpFormat> videoFormatsByTier(const QList<YtDlpFormat>& formats, const TierFunction& tierOf)
{
    QList<YtDlpFormat> video;
    for (const YtDlpFormat& f : formats)
        if (isVideoFormat(f))
            video << f;
    // The sort has to be stable: formats equal in tier and height keep yt-dlp's order, and
    // tierRepresentatives() and the video-only list both favour the one that comes first.
    std::stable_sort(video.begin(), video.end(), [&](const YtDlpFormat& a, const YtDlpFormat& b) {
        const int ta = tierOf(a), tb = tierOf(b);
        return ta != tb ? ta > tb : a.height.value_or(0) > b.height.value_or(0);
    });
    return video;
}

// One representative per tier of the sorted video formats, highest tier first; a later one with
// a known size replaces a held one without.
QList<std::pair<int, YtDlpFormat>> tierRepresentatives(const QList<YtDlpFormat>& video, const TierFunction& tierOf)
{
    QList<std::pair<int, YtDlpFormat>> tiers;
    for (const YtDlpFormat& f : video) {
        const int tier = tierOf(f);
        // The first format seen for a tier is its tallest, as the input is sorted, and it opens
        // the entry. Given A without a size, then B with 120 MB and C with 130 MB, B replaces A
        // and C changes nothing, because the held one now has a size.
        auto it = std::find_if(tiers.begin(), tiers.end(), [&](const auto& t) { return t.first == tier; });
        if (it == tiers.end())
            tiers.append({tier, f});
        else if (!it->second.filesize && f.filesize)
            it->second = f;
    }
    return tiers;
}

// The variants of an adaptive manifest, one per tier, each downloaded as that very variant: a
// tier entry would ask for a separate video and audio pair, which a manifest of muxed variants
// does not have. A variant without its own sound takes the manifest's best audio rendition.
// Empty when the manifest has fewer than two tiers, or a variant id the quality id cannot carry.
QList<Quality> manifestVariantQualities(const QList<YtDlpFormat>& formats, bool isYouTube)
{
    const TierFunction tierOf(formats, isYouTube);
    const QList<std::pair<int, YtDlpFormat>> tiers = tierRepresentatives(videoFormatsByTier(formats, tierOf), tierOf);
    // With a single tier the best entry already stands for everything the manifest offers, so no
    // variants are listed beside it.
    if (tiers.size() < 2)
        return {};
    const bool audioRendition = std::any_of(formats.begin(), formats.end(), [](const YtDlpFormat& f) { return f.isAudioOnly(); });
    QList<Quality> variants;
    for (const auto& [tier, f] : tiers) {
        // One unusable id empties the whole list, not just its own entry, so the caller shows
        // either every tier or only the best entry. The colon is excluded because it separates the
        // parts of the quality id.
        if (f.formatId.isEmpty() || f.formatId.contains(QLatin1Char(':')))
            return {};
        const bool withRendition = f.isVideoOnly() && audioRendition;
        // In yt-dlp's selector syntax "+" merges two formats and "/" names a fallback. For the id
        // v5 this gives "v5+bestaudio/v5": the variant with the best audio, or the variant alone
        // if that pair cannot be had.
        const QString selector = withRendition ? QStringLiteral("%1+bestaudio/%1").arg(f.formatId) : f.formatId;
        Quality q = tierEntry(tier, f, QStringLiteral("ytdlp:raw:") + selector);
        // A variant paired with an audio rendition is no longer offered as silent; the mark stays
        // only when the manifest has no audio-only format to add.
        q.isVideoOnly = f.isVideoOnly() && !withRendition;
        variants << q;
    }
    return variants;
}

QList<SubtitleTrackInfo> firstPerLanguage(const QList<YtDlpSubtitle>& entries, bool isAutoGenerated)
{
    QList<SubtitleTrackInfo> tracks;
    QSet<QString> seen;
    for (const YtDlpSubtitle& e : entries) {
        // yt-dlp can list a language several times, once for each file type. The first entry wins
        // and supplies the name; with no name, or an empty one, the language code is shown
        // instead.
        if (seen.contains(e.language))
            continue;
        seen.insert(e.language);
        const QString name = e.name && !e.name->isEmpty() ? *e.name : e.language;
        tracks << SubtitleTrackInfo{e.language, name, isAutoGenerated};
    }
    return tracks;
}

QList<AudioFormatEntry> audioOnlyEntries(const YtDlpVideoInfo& info)
{
    QList<AudioFormatEntry> entries;
    for (const YtDlpFormat& f : info.formats)
        if (f.isAudioOnly())
            entries << AudioFormatEntry{f.abr, f.language, f.languagePreference};
    return entries;
}

} // namespace

QString YtDlpVideoInfoBuilder::formatCodecName(const std::optional<QString>& codec)
{
    if (!codec)
        return QStringLiteral("Unknown");
    const QString c = codec->toLower();
    // Compares against the lowered copy, so the case of the codec string does not matter. Prefixes
    // are used where a profile follows the name: "avc1.640028" becomes H.264 and "mp4a.40.2"
    // becomes AAC.
    const auto starts = [&](const char* p) { return c.startsWith(QLatin1String(p)); };
    if (starts("avc") || starts("h264") || c == QStringLiteral("h.264"))
        return QStringLiteral("H.264");
    if (starts("vp9") || starts("vp09"))
        return QStringLiteral("VP9");
    if (starts("av01") || starts("av1"))
        return QStringLiteral("AV1");
    if (starts("hevc") || starts("hev") || starts("h265"))
        return QStringLiteral("H.265");
    if (c == QStringLiteral("opus"))
        return QStringLiteral("Opus");
    if (starts("mp4a") || c == QStringLiteral("aac"))
        return QStringLiteral("AAC");
    if (c == QStringLiteral("vorbis"))
        return QStringLiteral("Vorbis");
    if (c == QStringLiteral("flac"))
        return QStringLiteral("FLAC");
    // An unlisted codec keeps its own name up to the first dot, in capitals: "ec-3" is shown as
    // "EC-3".
    return codec->section(QLatin1Char('.'), 0, 0).toUpper();
}

QString YtDlpVideoInfoBuilder::untieredMuxedLabel(const YtDlpFormat& format)
{
    // The site's own note wins, then the format id, with hd and sd put in capitals whatever their
    // case. "Source" is left for a format that has neither, so the label is never empty.
    const QString note = format.formatNote.value_or(QString()).trimmed();
    if (!note.isEmpty())
        return note;
    const QString id = format.formatId.trimmed();
    if (id.compare(QStringLiteral("hd"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("HD");
    if (id.compare(QStringLiteral("sd"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SD");
    return id.isEmpty() ? QStringLiteral("Source") : id;
}

bool YtDlpVideoInfoBuilder::isYouTubeBotWallLimitedFormatSet(const QList<YtDlpFormat>& formats)
{
    int videos = 0;
    int maxHeight = 0;
    for (const YtDlpFormat& f : formats)
        if (isVideoFormat(f)) {
            ++videos;
            maxHeight = std::max(maxHeight, *f.height);
        }
    // All formats count towards the limit of six, but exactly one may be a video, of at most 360
    // lines. Five formats with one 640x360 video match; a second video, a seventh format or a
    // height of 480 does not, and neither does an empty list.
    return videos >= 1 && formats.size() <= 6 && videos <= 1 && maxHeight >= 1 && maxHeight <= 360;
}

QList<Quality> YtDlpVideoInfoBuilder::convertFormatsToQualities(const QList<YtDlpFormat>& formats,
                                                                const QList<SubtitleTrackInfo>& automaticCaptions,
                                                                const QList<SubtitleTrackInfo>& subtitles,
                                                                bool hasChapters, bool isYouTube)
{
    AppLogger& log = appLogger();
    log.debug(QStringLiteral("[yt-dlp] Raw formats count: %1").arg(formats.size()));
    for (const YtDlpFormat& f : formats)
        if (f.height.value_or(0) >= 1080)
            log.debug(QStringLiteral("[yt-dlp] Format: %1 | %2x%3 | vcodec=%4 | ext=%5")
                          .arg(f.formatId)
                          .arg(f.width.value_or(0))
                          .arg(*f.height)
                          .arg(f.vcodec.value_or(QStringLiteral("null")), f.ext));

    // Built once from the full format list and used for every tier question below, so the tier
    // entries and the video-only entries group the formats in the same way.
    const TierFunction tierOf(formats, isYouTube);
    const QList<YtDlpFormat> video = videoFormatsByTier(formats, tierOf);
    log.debug(QStringLiteral("[yt-dlp] Filtered video formats: %1").arg(video.size()));

    const QList<std::pair<int, YtDlpFormat>> tiers = tierRepresentatives(video, tierOf);

    QList<Quality> qualities;
    // Every video format yields a tier, so the list is empty exactly when no format has both a
    // usable height and a video codec. The other branch then works from formats that are neither
    // video-only nor audio-only.
    if (!tiers.isEmpty()) {
        // The best entry borrows its label, codec and size from the top representative, but its id
        // names no format, so the actual choice is left to the download.
        const YtDlpFormat& top = tiers.first().second;
        log.debug(QStringLiteral("[yt-dlp] Best: %1x%2 (%3)").arg(top.width.value_or(0)).arg(top.height.value_or(0)).arg(top.formatId));
        const QString topLabel = resolutionTierLabelForHeight(tiers.first().first);
        Quality best = videoQuality(
            (topLabel.isEmpty() ? QStringLiteral("Best Available") : QStringLiteral("Best (%1)").arg(topLabel))
                + fpsSuffix(top.fps),
            top.filesize ? sizeText(top.filesize) : QStringLiteral("Highest quality available"), kBestId);
        best.vcodec = top.vcodec;
        best.fps = top.fps;
        best.filesizeBytes = top.filesize;
        qualities << best;
        for (const auto& [tier, f] : tiers) {
            qualities << tierEntry(tier, f, QStringLiteral("ytdlp:%1p").arg(tier));
        }
    } else {
        // No tier: the muxed formats by height, bit rate and size, a later one first on ties.
        QList<std::pair<qsizetype, YtDlpFormat>> muxed;
        QSet<QString> ids;
        // The position is kept with each format as the last sort key. Positions differ, so the
        // order is fully determined even though std::sort is not stable.
        for (qsizetype i = 0; i < formats.size(); ++i) {
            const YtDlpFormat& f = formats[i];
            // Of several formats with the same id only the first is kept, since the entries below
            // use that id as their download selector and would otherwise offer the same thing
            // twice.
            if (f.isVideoOnly() || f.isAudioOnly() || ids.contains(f.formatId))
                continue;
            ids.insert(f.formatId);
            muxed.append({i, f});
        }
        std::sort(muxed.begin(), muxed.end(), [](const auto& a, const auto& b) {
            const auto key = [](const YtDlpFormat& f) {
                return std::tuple(f.height.value_or(0), f.tbr.value_or(0), f.filesize.value_or(0));
            };
            // Missing values count as 0 and sort last. yt-dlp lists formats from worst to best, so
            // on a full tie the later one is the better guess and goes first.
            if (key(a.second) != key(b.second))
                return key(a.second) > key(b.second);
            return a.first > b.first;
        });
        if (!muxed.isEmpty()) {
            const YtDlpFormat& first = muxed.first().second;
            Quality best = videoQuality(QStringLiteral("Best Available"),
                                        first.filesize ? sizeText(first.filesize) : QStringLiteral("Highest quality available"),
                                        kBestId);
            best.vcodec = first.vcodec;
            best.fps = first.fps;
            best.filesizeBytes = first.filesize;
            qualities << best;
            for (const auto& [position, f] : muxed) {
                Q_UNUSED(position);
                Quality q = videoQuality(untieredMuxedLabel(f), sizeText(f.filesize), QStringLiteral("ytdlp:raw:") + f.formatId);
                q.vcodec = f.vcodec;
                q.acodec = f.acodec;
                q.fps = f.fps;
                q.tbr = f.tbr;
                q.filesizeBytes = f.filesize;
                qualities << q;
            }
        }
    }

    // Needs a real video format: with only untiered muxed formats the list named video is empty,
    // and no chapter entry is offered even when chapters exist.
    if (hasChapters && !video.isEmpty())
        qualities << videoQuality(QStringLiteral("Split by Chapters"), QStringLiteral("Downloads each chapter as separate file"),
                                  QStringLiteral("ytdlp:best:mp4:split_chapters"));

    QSet<QString> videoOnlyKeys;
    for (const YtDlpFormat& f : video) {
        if (!f.isVideoOnly())
            continue;
        const int tier = tierOf(f);
        const QString codec = formatCodecName(f.vcodec);
        // One entry per tier and shown codec name: two H.264 streams in tier 1080 share the key
        // "1080_H.264" and only the first is listed, while a VP9 one gets its own entry. Keying on
        // the readable name joins profiles that differ only in the raw codec string.
        const QString key = QStringLiteral("%1_%2").arg(tier).arg(codec);
        if (videoOnlyKeys.contains(key))
            continue;
        videoOnlyKeys.insert(key);
        Quality q = videoQuality(resolutionTierLabelForHeight(tier) + fpsSuffix(f.fps) + QStringLiteral(" Video Only (") + codec
                                     + QLatin1Char(')'),
                                 sizeText(f.filesize), QStringLiteral("ytdlp:raw:") + f.formatId);
        q.isVideoOnly = true;
        q.vcodec = f.vcodec;
        q.fps = f.fps;
        q.tbr = f.tbr;
        q.filesizeBytes = f.filesize;
        qualities << q;
    }

    QList<YtDlpFormat> audio;
    bool anyAudioOnly = false;
    for (const YtDlpFormat& f : formats) {
        // Any audio-only format sets the flag, even one with no usable codec name. Such a format
        // gets no stream entry of its own but still allows the conversion entries further down.
        anyAudioOnly |= f.isAudioOnly();
        if (f.isAudioOnly() && f.acodec && *f.acodec != QStringLiteral("none"))
            audio << f;
    }
    std::stable_sort(audio.begin(), audio.end(),
                     [](const YtDlpFormat& a, const YtDlpFormat& b) { return a.tbr.value_or(0) > b.tbr.value_or(0); });
    QSet<QString> audioKeys;
    for (const YtDlpFormat& f : audio) {
        const qint64 kbps = roundedRate(f.tbr).value_or(0);
        // The raw codec and the rounded rate form the key: two opus streams at 127.9 and 128.2
        // both become "opus_128" and the second is dropped. mp4a.40.2 and mp4a.40.5 stay apart
        // although both are labelled AAC. The codec is known to be set, as the filter above
        // required it.
        const QString key = QStringLiteral("%1_%2").arg(*f.acodec).arg(kbps);
        if (audioKeys.contains(key))
            continue;
        audioKeys.insert(key);
        QString label = QStringLiteral("Audio Stream - ") + formatCodecName(f.acodec);
        if (kbps >= 1)
            label += QStringLiteral(" %1kbps").arg(kbps);
        qualities << Quality{.qualityText = label,
                             .size = sizeText(f.filesize),
                             .encryptedUrl = QStringLiteral("ytdlp:raw:") + f.formatId,
                             .mediaType = MediaType::audio,
                             .acodec = f.acodec,
                             .isAudioOnly = true,
                             .tbr = f.tbr,
                             .filesizeBytes = f.filesize};
    }

    // Tested before the subtitles are added, so subtitle entries cannot make up the count of two.
    // Any video or muxed format passes, since the best entry never comes without at least one
    // entry beside it; with nothing to take sound from, no conversion is offered.
    if (anyAudioOnly || qualities.size() >= 2) {
        struct Conversion {
            const char* ext;
            const char* shown;
            const char* descriptionKey;
        };
        static const Conversion conversions[] = {
            {"mp3", "MP3", "configDialog.audioDescMp3"},
            {"m4a", "M4A (AAC)", "configDialog.audioDescM4a"},
            {"opus", "Opus", "configDialog.audioDescOpus"},
            {"wav", "WAV", "configDialog.audioDescWav"},
            {"flac", "FLAC", "home.preset.formatFlacDesc"},
        };
        for (const Conversion& c : conversions)
            qualities << Quality{.qualityText = l10n(QStringLiteral("configDialog.audioQualitySimple"),
                                                      {{QStringLiteral("format"), QString::fromLatin1(c.shown)}}),
                                 .size = l10n(QString::fromLatin1(c.descriptionKey)),
                                 .encryptedUrl = QStringLiteral("ytdlp:audio:") + QLatin1String(c.ext),
                                 .mediaType = MediaType::audio,
                                 .isAudioOnly = true};
    }

    for (const SubtitleTrackInfo& s : subtitles)
        qualities << Quality{.qualityText = QStringLiteral("%1 (%2)").arg(s.langName, s.lang),
                             .size = QStringLiteral("Original subtitle"),
                             .encryptedUrl = QStringLiteral("ytdlp:subtitle:") + s.lang,
                             .mediaType = MediaType::subtitle};
    // The extra "auto:" part keeps the two kinds apart when both exist for one language:
    // ytdlp:subtitle:en is the original track and ytdlp:subtitle:auto:en the generated one.
    for (const SubtitleTrackInfo& s : automaticCaptions)
        qualities << Quality{.qualityText = QStringLiteral("%1 (%2)").arg(s.langName, s.lang),
                             .size = QStringLiteral("Auto-generated"),
                             .encryptedUrl = QStringLiteral("ytdlp:subtitle:auto:") + s.lang,
                             .mediaType = MediaType::subtitle};
    return qualities;
}

QList<AudioTrack> YtDlpVideoInfoBuilder::collectAudioTracks(const YtDlpVideoInfo& info)
{
    const QList<AudioFormatEntry> entries = audioOnlyEntries(info);
    // Serves the log line only; the tracks themselves come from AudioTrack::collect() on the same
    // entries.
    const auto withLanguage =
        std::count_if(entries.begin(), entries.end(), [](const AudioFormatEntry& e) { return e.language.has_value(); });
    const QList<AudioTrack> tracks = AudioTrack::collect(entries);
    QString line = QStringLiteral("[audio-tracks] formats=%1 audioOnly=%2 withLanguage=%3 tracks=%4")
                       .arg(info.formats.size())
                       .arg(entries.size())
                       .arg(withLanguage)
                       .arg(tracks.size());
    if (!tracks.isEmpty()) {
        QStringList codes;
        for (const AudioTrack& t : tracks)
            codes << t.code;
        line += QStringLiteral(" -> ") + codes.join(QLatin1Char(','));
    }
    appLogger().info(line);
    return tracks;
}

QStringList YtDlpVideoInfoBuilder::collectAudioLanguages(const YtDlpVideoInfo& info)
{
    return AudioTrack::languages(audioOnlyEntries(info));
}

std::optional<Result<VideoInfo>> YtDlpVideoInfoBuilder::build(const QString& url, const YtDlpVideoInfo& info,
                                                              const DownloadCallContext& call)
{
    // There are three outcomes. A failure reports the restricted YouTube set, an empty optional
    // says that neither media nor subtitles were found, and a success carries the filled
    // VideoInfo. Callers have to tell the empty answer from the failure.
    AppLogger& log = appLogger();
    QList<ChapterInfo> chapters;
    for (const YtDlpChapter& c : info.chapters)
        chapters << ChapterInfo{c.title, c.startTime, c.endTime};
    if (!chapters.isEmpty())
        log.debug(QStringLiteral("[yt-dlp] Found %1 chapters").arg(chapters.size()));
    if (info.isLive)
        log.debug(QStringLiteral("[yt-dlp] Live stream detected: %1").arg(info.liveStatus.value_or(QStringLiteral("null"))));

    const QList<SubtitleTrackInfo> subtitles = firstPerLanguage(info.subtitles, false);
    const QList<SubtitleTrackInfo> automatic = firstPerLanguage(info.automaticCaptions, true);
    if (!subtitles.isEmpty() || !automatic.isEmpty())
        log.debug(QStringLiteral("[yt-dlp] Subtitles: %1 original, %2 auto-translated").arg(subtitles.size()).arg(automatic.size()));

    const bool isYouTube = PlatformDetector::detectPlatform(url) == VideoPlatform::youtube;
    // Done before any entry is made: otherwise the single low video would be offered as "Best" and
    // could be downloaded as if it were the full quality.
    if (isYouTube && isYouTubeBotWallLimitedFormatSet(info.formats)) {
        int videos = 0, maxHeight = 0;
        for (const YtDlpFormat& f : info.formats)
            if (isVideoFormat(f)) {
                ++videos;
                maxHeight = std::max(maxHeight, *f.height);
            }
        log.warning(QStringLiteral("[yt-dlp] YouTube returned only restricted low-quality formats (formats=%1, video=%2, "
                                   "maxHeight=%3p). Treating as recoverable client/PO-token failure instead of "
                                   "auto-downloading a fake Best %3p file.")
                        .arg(info.formats.size())
                        .arg(videos)
                        .arg(maxHeight));
        return Result<VideoInfo>::failure(YtDlpException(
            YtDlpErrorType::formatNotAvailable, QStringLiteral("YouTube returned only restricted low-quality formats. A "
                                                               "different player client, fresher browser session, or PO "
                                                               "token is required.")));
    }

    QList<Quality> qualities = convertFormatsToQualities(info.formats, automatic, subtitles, !chapters.isEmpty(), isYouTube);
    log.debug(QStringLiteral("[yt-dlp] Found %1 qualities").arg(qualities.size()));

    if (!info.formats.isEmpty() && (PlatformDetector::isHlsStream(url) || DownloadRefererHolder::isHlsManifest(url, call))) {
        // Captures the list by reference, so the same lambda counts the entries before the change
        // and again in the closing log line after it.
        const auto count = [&](MediaType type) {
            return std::count_if(qualities.begin(), qualities.end(), [&](const Quality& q) { return q.mediaType == type; });
        };
        log.warning(QStringLiteral("[hls-diag] formats=%1 qBefore=%2 v=%3 a=%4 url=%5")
                        .arg(info.formats.size())
                        .arg(qualities.size())
                        .arg(count(MediaType::video))
                        .arg(count(MediaType::audio))
                        .arg(url));
        // Of an adaptive manifest the videos are its best entry and, when its variants differ in
        // height, each variant itself.
        qualities.removeIf([](const Quality& q) { return q.mediaType == MediaType::video && q.encryptedUrl != kBestId; });
        // The removal above also took the tier, video-only and chapter entries, and a manifest of
        // audio alone never had a best one. Adding it here guarantees that the search on the next
        // line finds something and that the insert position is valid.
        if (std::none_of(qualities.begin(), qualities.end(), [](const Quality& q) { return q.encryptedUrl == kBestId; }))
            qualities.prepend(videoQuality(QStringLiteral("Best Available"), QStringLiteral("Highest quality available"), kBestId));
        const auto best = std::find_if(qualities.begin(), qualities.end(), [](const Quality& q) { return q.encryptedUrl == kBestId; });
        const qsizetype after = std::distance(qualities.begin(), best) + 1;
        const QList<Quality> variants = manifestVariantQualities(info.formats, isYouTube);
        // The growing offset keeps the order of the variants, highest tier first, directly behind
        // the best entry; inserting each at the same place would turn them round.
        for (qsizetype i = 0; i < variants.size(); ++i)
            qualities.insert(after + i, variants[i]);
        log.warning(QStringLiteral("[hls-diag] qAfter=%1 v=%2").arg(qualities.size()).arg(count(MediaType::video)));
    }

    const bool anyMedia =
        std::any_of(qualities.begin(), qualities.end(), [](const Quality& q) { return q.mediaType != MediaType::subtitle; });
    // Subtitles alone are enough for a result, so the empty answer is given only when both
    // subtitle lists are empty as well.
    if (!anyMedia && subtitles.isEmpty() && automatic.isEmpty()) {
        log.warning(QStringLiteral("⚠️ [yt-dlp] No usable video/audio formats found"));
        return std::nullopt;
    }

    // The source gives a day without a time, so midnight in local time, the QDateTime default,
    // stands in for it. With no day the value stays unset, in the title rules as well as in the
    // result.
    std::optional<QDateTime> uploadDate;
    if (info.uploadDate)
        uploadDate = QDateTime(*info.uploadDate, QTime(0, 0));
    // The duration is the one field that may be left out because of its value: seconds times 1e6
    // must fit in 64 bits, and 9.2e12 s gives 9.2e18, just under the limit of about 9.22e18.
    VideoInfo result;
    result.url = url;
    result.title = DownloadOutputMetadataPolicy::resolveTitle(MediaType::video, info.platform, info.title, info.description,
                                                             uploadDate, info.uploader);
    result.thumbnail = info.thumbnail;
    result.extractor = info.platform;
    result.platform = info.platform;
    result.description = info.description;
    // A length no count of microseconds holds is no length.
    if (info.duration && std::abs(*info.duration) < 9.2e12)
        result.duration = std::chrono::microseconds(qint64(*info.duration * 1e6));
    result.uploader = info.uploader;
    result.viewCount = info.viewCount;
    result.uploadDate = uploadDate;
    result.downloadMethod = QStringLiteral("ytdlp");
    result.isLive = info.isLive;
    result.liveStatus = info.liveStatus;
    result.releaseTimestamp = info.releaseTimestamp;
    result.availability = info.availability;
    result.youtubeExtractionReceipt = info.youtubeExtractionReceipt;
    result.availableQualities = qualities;
    result.chapters = chapters;
    result.availableSubtitles = subtitles;
    result.availableAutoSubtitles = automatic;
    // Both audio fields are read from the audio-only formats of the original info, not from the
    // quality list, so the manifest handling above does not affect them.
    result.availableAudioTracks = collectAudioTracks(info);
    result.audioLanguages = collectAudioLanguages(info);
    log.info(QStringLiteral("✅ [yt-dlp] Extracted: ") + result.title);
    return Result<VideoInfo>::success(result);
}

} // namespace tarvo
