/*
 * Reduces a download request, or a download record, to a key of plain strings and numbers that
 * says which output is wanted. Both builders must write a field in the same form, lower case and
 * with normalized addresses, because matches compares them exactly. The two searches build a key
 * for each candidate record and return the first that matches. The same fields also yield the file
 * name suffix that separates the archives of different outputs.
 */
#include "features/downloads/domain/entities/download_intent_key.h"

#include "core/utils/url_normalizer.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <array>

namespace tarvo {
namespace {

// Container names in the preference's value order; also the extensions that name them.
constexpr std::array<const char*, 7> kContainers{"mp4", "mkv", "webm", "avi", "mov", "m4v", "flv"};

// Indexes the table with the enum value, so the order of kContainers and that of
// ContainerFormatPreference must change together, and a value of 7 or more would read past the
// end.
QString containerName(ContainerFormatPreference container)
{
    return QString::fromLatin1(kContainers[size_t(container)]);
}

// The reverse of containerName, for an extension without its dot: " MKV " gives the value at index
// 1. An extension outside the table gives none.
std::optional<ContainerFormatPreference> containerFromExtension(const QString& extension)
{
    const QString name = extension.trimmed().toLower();
    for (size_t i = 0; i < kContainers.size(); ++i)
        if (name == QLatin1String(kContainers[i]))
            return ContainerFormatPreference(i);
    return std::nullopt;
}

// A start or end time takes precedence over chapter ranges. Counts are divided by 1000 and the
// remainder is dropped, so a start count of 90500 and an end count of 120000 give
// "section:90-120". A missing side is written as 0, and an empty result stands for the whole
// media.
QString sectionKeyOf(const std::optional<DownloadConfig>& config)
{
    if (!config)
        return QString();
    if (config->sectionStartTime || config->sectionEndTime) {
        const qint64 start = config->sectionStartTime ? config->sectionStartTime->count() / 1000 : 0;
        const qint64 end = config->sectionEndTime ? config->sectionEndTime->count() / 1000 : 0;
        return QStringLiteral("section:%1-%2").arg(start).arg(end);
    }
    if (config->selectedChapterRanges && !config->selectedChapterRanges->isEmpty()) {
        // The ranges keep their given order, so the same chapters listed in another order make
        // another key.
        QStringList ranges;
        for (const TimeRange& range : *config->selectedChapterRanges)
            ranges << QStringLiteral("%1-%2").arg(range.start.count() / 1000).arg(range.end.count() / 1000);
        return QStringLiteral("chapters:") + ranges.join(QLatin1Char(','));
    }
    return QString();
}

// Lower-case a-z/0-9 runs joined by "_"; "auto" for nothing.
QString token(const QString& text)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    QString t = text.trimmed().toLower();
    t.replace(other, QStringLiteral("_"));
    while (t.startsWith(QLatin1Char('_')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char('_')))
        t.chop(1);
    return t.isEmpty() ? QStringLiteral("auto") : t;
}

// The normal form of the media's own address, when it is another address than the link's.
QString mediaBesides(const QString& normalizedLink, const QString& mediaUrl)
{
    const QString media = UrlNormalizer::normalize(mediaUrl);
    return media == normalizedLink ? QString() : media;
}

// The same media: the same link, unless both name another media of the page it leads to, or the
// same media's own address, whichever page published it.
bool sameMedia(const DownloadIntentKey& key, const DownloadIntentKey& other)
{
    if (key.url.isEmpty() || other.url.isEmpty())
        return false;
    if (key.url == other.url && (key.media.isEmpty() || other.media.isEmpty() || key.media == other.media))
        return true;
    const QString& own = key.media.isEmpty() ? key.url : key.media;
    return own == (other.media.isEmpty() ? other.url : other.media);
}

// Paused downloads and those waiting for the network count too, as they still hold their place. A
// status not listed here is not in flight.
bool inFlight(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::pending:
    case DownloadStatus::queued:
    case DownloadStatus::downloading:
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting:
    case DownloadStatus::paused:
    case DownloadStatus::waitingForNetwork:
        return true;
    default:
        return false;
    }
}

} // namespace

DownloadIntentKey DownloadIntentKey::fromRequest(const std::optional<DownloadConfig>& config,
                                                 AudioCodecPreference audioCodecPreference,
                                                 ContainerFormatPreference containerFormatPreference,
                                                 const Quality& quality, const VideoInfo& videoInfo,
                                                 const DownloadCallContext& context)
{
    // Either source is enough to make this an audio request. From here on only the fields of the
    // chosen kind are filled: container for video, audio and bit rate for audio; the others keep
    // their defaults, just as in fromEntity.
    const bool audioRequest =
        quality.mediaType == MediaType::audio || (config && config->fileType == DownloadFileType::audio);
    DownloadIntentKey key;
    key.url = context.normalizedUrlOf(videoInfo.url);
    // Skips the normalizing when the raw addresses are equal; mediaBesides then catches those that
    // differ only until they are normalized.
    if (const QString target = videoInfo.downloadTargetUrl(); target != videoInfo.url)
        key.media = mediaBesides(key.url, target);
    key.fileType = audioRequest ? DownloadFileType::audio : DownloadFileType::video;
    key.quality = quality.qualityText.trimmed().toLower();
    if (!audioRequest) {
        // An override in the config wins over the general container preference.
        key.container = containerName(config && config->containerFormatOverride ? *config->containerFormatOverride
                                                                                : containerFormatPreference);
    } else {
        // The output format of the quality target comes first, then the codec preference, and mp3
        // for every preference other than aac and opus.
        const QString target = config && config->qualityTarget ? config->qualityTarget->outputFormat.value_or(QString())
                                                               : QString();
        if (!target.isEmpty())
            key.audio = target.toLower();
        else if (audioCodecPreference == AudioCodecPreference::aac)
            key.audio = QStringLiteral("aac");
        else if (audioCodecPreference == AudioCodecPreference::opus)
            key.audio = QStringLiteral("opus");
        else
            key.audio = QStringLiteral("mp3");
        // 0 stands for a bit rate that is not known, the same value fromEntity uses when the file
        // name shows none.
        key.audioBitrateKbps = config ? config->audioBitrateKbpsFor(quality).value_or(0) : 0;
    }
    key.section = sectionKeyOf(config);
    return key;
}

// Derives the kind, format and bit rate from the file name alone, so a name without a dot becomes
// a video with an empty container. The section stays empty, which means such a key equals only
// requests for the whole media.
DownloadIntentKey DownloadIntentKey::fromEntity(const DownloadEntity& download)
{
    const qsizetype dot = download.filename.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : download.filename.mid(dot + 1).toLower().trimmed();
    static const QStringList audioExtensions{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"),
                                             QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("wav"),
                                             QStringLiteral("ogg"), QStringLiteral("alac")};
    const bool audio = audioExtensions.contains(extension);
    DownloadIntentKey key;
    // Without a source link the download address serves as the link, and mediaBesides then leaves
    // media empty because both are the same.
    key.url = UrlNormalizer::normalize(download.sourceUrl.isEmpty() ? download.url : download.sourceUrl);
    key.media = mediaBesides(key.url, download.url);
    key.fileType = audio ? DownloadFileType::audio : DownloadFileType::video;
    key.quality = download.qualityLabel.value_or(QString()).trimmed().toLower();
    if (audio) {
        key.audio = extension;
        // "Song 320kbps.mp3" gives 320 and "Song 128k.mp3" gives 128; the first such number in the
        // name is taken.
        static const QRegularExpression bitrate(QStringLiteral("(\\d{2,4})\\s*k(?:bps|b/s)?"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = bitrate.match(download.filename);
        key.audioBitrateKbps = m.hasMatch() ? m.captured(1).toInt() : 0;
    } else {
        key.container = extension;
    }
    return key;
}

// On addresses this is looser than operator==, since two keys with different links can match
// through their media. The remaining fields must be identical.
bool DownloadIntentKey::matches(const DownloadIntentKey& other) const
{
    if (!sameMedia(*this, other) || fileType != other.fileType)
        return false;
    if (quality.isEmpty() || other.quality.isEmpty() || quality != other.quality)
        return false;
    return container == other.container && audio == other.audio && audioBitrateKbps == other.audioBitrateKbps
           && section == other.section;
}

QString DownloadIntentKey::archiveSuffix() const
{
    // The fallback to mp4 covers a container outside the table. Audio keys always take it, as
    // their container is empty, but the audio suffix does not use it.
    return archiveFileSuffix(audioBitrateKbps, audio, containerFromExtension(container).value_or(ContainerFormatPreference::mp4),
                             fileType == DownloadFileType::audio ? MediaType::audio : MediaType::video, quality, section);
}

// Audio in mp3 at 320 without a section gives "_audio_mp3_320k". Video with "1080p", mkv and
// "section:90-120" gives "_video_1080p_mkv_section_90_120". Images and subtitles ignore all other
// arguments.
QString DownloadIntentKey::archiveFileSuffix(int audioBitrateKbps, const QString& audioFormat,
                                             ContainerFormatPreference container, MediaType mediaType,
                                             const QString& qualityLabel, const QString& sectionKey)
{
    // The empty case is handled before token is called, which would otherwise turn it into "_auto"
    // on every suffix.
    const QString sectionPart = sectionKey.trimmed().isEmpty() ? QString() : QLatin1Char('_') + token(sectionKey);
    switch (mediaType) {
    case MediaType::image:
        return QStringLiteral("_image");
    case MediaType::subtitle:
        return QString();
    case MediaType::audio: {
        const QString format = audioFormat.trimmed().toLower();
        QString suffix = QStringLiteral("_audio_") + (format.isEmpty() ? QStringLiteral("auto") : format);
        // A bit rate of 0 means unknown and is left out of the suffix.
        if (audioBitrateKbps >= 1)
            suffix += QStringLiteral("_%1k").arg(audioBitrateKbps);
        return suffix + sectionPart;
    }
    case MediaType::video:
        break;
    }
    return QStringLiteral("_video_") + token(qualityLabel) + QLatin1Char('_') + containerName(container) + sectionPart;
}

QString DownloadIntentKey::toString() const
{
    const QString mediaPart = media.isEmpty() ? QString() : QStringLiteral(", media=") + media;
    return QStringLiteral("DownloadIntentKey(%1, DownloadFileType.%2, %3, container=%4, audio=%5@%6, section=%7%8)")
        .arg(url, toDbString(fileType), quality, container, audio)
        .arg(audioBitrateKbps)
        .arg(section, mediaPart);
}

// Covers the same fields as operator==. Keys that satisfy matches can still hash differently, for
// example when only one of them names a media, so a hash lookup cannot replace the list searches
// below.
size_t qHash(const DownloadIntentKey& key, size_t seed)
{
    return qHashMulti(seed, key.url, key.media, int(key.fileType), key.quality, key.container, key.audio, key.audioBitrateKbps,
                      key.section);
}

std::optional<DownloadEntity> findDuplicateAmong(const DownloadIntentKey& key, const QList<DownloadEntity>& downloads)
{
    // The status is tested first, which spares building a key, with its address normalizing and
    // pattern search, for records that cannot count.
    for (const DownloadEntity& d : downloads)
        if (d.status != DownloadStatus::cancelled && d.status != DownloadStatus::failed
            && key.matches(DownloadIntentKey::fromEntity(d)))
            return d;
    return std::nullopt;
}

std::optional<DownloadEntity> findInFlightDuplicateAmong(const DownloadIntentKey& key,
                                                         const QList<DownloadEntity>& downloads)
{
    // A record found here would also pass the status test of findDuplicateAmong, but that search
    // may return an earlier record that is no longer in flight.
    for (const DownloadEntity& d : downloads)
        if (inFlight(d.status) && key.matches(DownloadIntentKey::fromEntity(d)))
            return d;
    return std::nullopt;
}

} // namespace tarvo
