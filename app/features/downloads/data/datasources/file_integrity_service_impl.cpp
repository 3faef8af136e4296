/*
 * Decides whether a finished download is usable media, going from cheap checks to costly ones. A
 * file must exist, hold bytes and, for ISO media, consist of whole top-level boxes; audio is then
 * accepted on its first bytes, while video passes by its movie header or goes to ffprobe. The
 * movie header check can only confirm: whatever it can't read or doesn't recognise leads to the
 * prober, not to a failed result. The check against a source builds on the plain one and probes
 * the source only when the file lacks a required audio stream.
 */
#include "features/downloads/data/datasources/file_integrity_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/process/process_helper.h"
#include "core/utils/file_utils.h"
#include "features/downloads/data/datasources/yt_dlp_arguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <functional>
#include <optional>

namespace tarvo {

namespace {

// The counterpart of a default-constructed FileIntegrityResult, which the checks return for a
// pass.
FileIntegrityResult fatal(const QString& message, DownloadErrorCode code)
{
    return FileIntegrityResult{false, true, message, code};
}

// Goes by the suffix alone, ignoring case: "clip.MP4" counts, while the same content under another
// suffix skips the box checks.
bool isIsoMedia(const QString& path)
{
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("m4a"), QStringLiteral("m4v"),
                                        QStringLiteral("mov"), QStringLiteral("3gp")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

struct StreamKinds {
    bool video = false;
    bool audio = false;
};

// Missing JSON keys read as empty values, so a probe without streams gives neither kind instead of
// an error.
StreamKinds kindsOf(const QJsonObject& probe)
{
    StreamKinds kinds;
    for (const QJsonValue& s : probe.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = s.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        // Cover art is a video stream too, but no picture of the media.
        const bool attachedPicture =
            stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1;
        if (type == QLatin1String("video") && !attachedPicture)
            kinds.video = true;
        else if (type == QLatin1String("audio"))
            kinds.audio = true;
    }
    return kinds;
}

// The movie header of an ISO media file, read in-process.
namespace iso_header {

// A movie header larger than this is read by the prober instead (hours of small samples).
constexpr qint64 kMaxMovieHeaderBytes = 64 * 1024 * 1024;

// A half-open range of file offsets: begin belongs to it, end is the first byte after it.
struct ByteRange {
    qint64 begin = 0;
    qint64 end = 0;
};

// Handler and sample entry are four-character codes. Chunk offsets count from the start of the
// file, not of the box, which is why they can be compared with the top-level ranges.
struct TrackFacts {
    QByteArray handler;
    QByteArray sampleEntry;
    quint32 width = 0;
    quint32 height = 0;
    quint64 samples = 0;
    QList<quint64> chunkOffsets;
};

// The duration is in timescale units: 90000 at a timescale of 1000 is 90 seconds.
struct MovieFacts {
    quint32 timescale = 0;
    quint64 duration = 0;
    bool fragmented = false;
    QList<TrackFacts> tracks;
};

using Payload = QByteArrayView;

// These readers check no bounds; the caller must have proved that the bytes exist. The offset
// needs no alignment.
quint32 be32(Payload p, qsizetype at) { return qFromBigEndian<quint32>(p.data() + at); }
quint64 be64(Payload p, qsizetype at) { return qFromBigEndian<quint64>(p.data() + at); }
quint16 be16(Payload p, qsizetype at) { return qFromBigEndian<quint16>(p.data() + at); }

// Calls visit for every child box of the payload with its type and payload; false when a box does
// not fit its parent or visit refuses.
bool forEachBox(Payload parent, const std::function<bool(Payload type, Payload payload)>& visit)
{
    // A box starts with a 4-byte size that includes the header, then a 4-byte type. Size 24 means
    // 16 bytes of payload and the next box 24 bytes on. Size 1 announces a 64-bit size after the
    // type, making the header 16 bytes; size 0 runs to the end of the parent.
    qsizetype at = 0;
    while (at < parent.size()) {
        if (parent.size() - at < 8)
            return false;
        quint64 size = be32(parent, at);
        qsizetype header = 8;
        if (size == 1) {
            if (parent.size() - at < 16)
                return false;
            size = be64(parent, at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(parent.size() - at);
        }
        // A size of at least the header moves the walk forward on every round, so it ends.
        // Comparing with the bytes left, rather than adding size to position, can't overflow on a
        // huge 64-bit value.
        if (size < quint64(header) || size > quint64(parent.size() - at))
            return false;
        if (!visit(parent.sliced(at + 4, 4), parent.sliced(at + header, qsizetype(size) - header)))
            return false;
        at += qsizetype(size);
    }
    return true;
}

// False means malformed and travels up through every level to readMovie; boxes of other types are
// passed over with true. The track may be partly filled when this fails.
bool readSampleTable(Payload stbl, TrackFacts& track)
{
    return forEachBox(stbl, [&](Payload type, Payload p) {
        if (type == "stsd") {
            // version and flags, entry count, then the first entry as a box.
            if (p.size() < 16 || be32(p, 4) == 0)
                return false;
            // The entry starts at payload offset 8, so its size is at 8 and its type at 12. Only
            // the first entry is read, even if the count is higher.
            const quint32 entrySize = be32(p, 8);
            if (entrySize < 8 || entrySize > quint64(p.size() - 8))
                return false;
            track.sampleEntry = p.sliced(12, 4).toByteArray();
            // A visual entry: six reserved bytes, the data reference, 16 bytes of pre-defined and
            // reserved fields, then width and height.
            if (entrySize >= 36) {
                // Offsets count from the entry's start: 8 bytes of header, 6 reserved, 2 of data
                // reference and 16 more make 32, with the height 2 bytes later. Sound entries pass
                // here as well; their numbers mean nothing as a size, and the caller uses them for
                // video tracks only.
                track.width = be16(p, 8 + 32);
                track.height = be16(p, 8 + 34);
            }
        } else if (type == "stsz" || type == "stz2") {
            if (p.size() < 12)
                return false;
            // Both table kinds keep the sample count at offset 8, so one read serves them.
            track.samples = be32(p, 8);
        } else if (type == "stco" || type == "co64") {
            if (p.size() < 8)
                return false;
            const quint64 count = be32(p, 4);
            const qsizetype width = type == "stco" ? 4 : 8;
            // Checked before the reserve below, as a damaged count could ask for billions of
            // entries. A 28-byte stco payload has room for (28 - 8) / 4 = 5 offsets, so a count of
            // 6 is refused. Dividing avoids an overflowing product.
            if (count > quint64((p.size() - 8) / width))
                return false;
            track.chunkOffsets.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i) {
                const qsizetype at = 8 + qsizetype(i) * width;
                track.chunkOffsets << (width == 4 ? be32(p, at) : be64(p, at));
            }
        }
        return true;
    });
}

// Follows trak to mdia, then takes the handler from hdlr and the sample facts from minf and its
// stbl. These may come in either order, since both only fill the track.
bool readTrack(Payload trak, TrackFacts& track)
{
    return forEachBox(trak, [&](Payload type, Payload mdia) {
        if (type != "mdia")
            return true;
        return forEachBox(mdia, [&](Payload childType, Payload p) {
            if (childType == "hdlr") {
                if (p.size() < 12)
                    return false;
                track.handler = p.sliced(8, 4).toByteArray();
            } else if (childType == "minf") {
                return forEachBox(p, [&](Payload minfType, Payload stbl) {
                    return minfType != "stbl" || readSampleTable(stbl, track);
                });
            }
            return true;
        });
    });
}

bool readMovie(Payload moov, MovieFacts& movie)
{
    return forEachBox(moov, [&](Payload type, Payload p) {
        if (type == "mvhd") {
            if (p.size() < 4)
                return false;
            // Version 1 has 64-bit creation and modification times, which puts the timescale at 4
            // + 8 + 8 = 20 and a 64-bit duration at 24. With 32-bit times they are at 4 + 4 + 4 =
            // 12 and at 16.
            if (p.at(0) == 1) {
                if (p.size() < 32)
                    return false;
                movie.timescale = be32(p, 20);
                movie.duration = be64(p, 24);
            } else {
                if (p.size() < 20)
                    return false;
                movie.timescale = be32(p, 12);
                movie.duration = be32(p, 16);
            }
        } else if (type == "mvex") {
            // In a fragmented movie samples are described outside this header, so its tables don't
            // tell the whole story. The caller leaves such files to the prober.
            movie.fragmented = true;
        } else if (type == "trak") {
            TrackFacts track;
            if (!readTrack(p, track))
                return false;
            movie.tracks << track;
        }
        return true;
    });
}

bool isKnownVideoCodec(const QByteArray& entry)
{
    // Not "mp4v": its object type (in a box this reader skips) may as well name a still picture.
    static const QList<QByteArray> codecs{"avc1", "avc3", "hvc1", "hev1", "av01", "vp09", "vp08",
                                          "dvh1", "dvhe", "dva1", "dvav"};
    return codecs.contains(entry);
}

// Compares where each chunk starts. With media data from 48 to 1000, offset 48 is inside and 1000
// is not. A track without chunks passes; the caller deals with that case itself.
bool chunksInside(const TrackFacts& track, const QList<ByteRange>& media)
{
    for (quint64 offset : track.chunkOffsets) {
        bool inside = false;
        for (const ByteRange& r : media)
            inside = inside || (offset >= quint64(r.begin) && offset < quint64(r.end));
        if (!inside)
            return false;
    }
    return true;
}

struct TopLevelBox {
    QByteArray type;
    ByteRange payload;
};

// The top-level boxes of the file in order, or none when one does not fit the file.
std::optional<QList<TopLevelBox>> topLevelBoxes(QFile& file)
{
    // Follows the size rules of forEachBox, but on the file: it reads up to 16 bytes per box and
    // seeks past the payload, so large media data is not loaded.
    const qint64 size = file.size();
    QList<TopLevelBox> boxes;
    for (qint64 offset = 0; offset < size;) {
        if (!file.seek(offset))
            return std::nullopt;
        const QByteArray header = file.read(16);
        // Fewer than 16 bytes is normal for a small last box. Only the 64-bit size form needs all
        // 16.
        if (header.size() < 8)
            return std::nullopt;
        quint64 boxSize = qFromBigEndian<quint32>(header.constData());
        qint64 headerSize = 8;
        if (boxSize == 1) {
            if (header.size() < 16)
                return std::nullopt;
            boxSize = qFromBigEndian<quint64>(header.constData() + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = quint64(size - offset); // to the end of the file
        }
        // This is where a cut-off download shows: in a file of 1000 bytes, a box at offset 100
        // that claims 5000 bytes exceeds the 900 left.
        if (boxSize < quint64(headerSize) || boxSize > quint64(size - offset))
            return std::nullopt;
        boxes << TopLevelBox{header.mid(4, 4), {offset + headerSize, offset + qint64(boxSize)}};
        offset += qint64(boxSize);
    }
    return boxes;
}

} // namespace iso_header

} // namespace

bool FileIntegrityServiceImpl::isoBoxesComplete(const QString& path)
{
    if (!isIsoMedia(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QList<iso_header::TopLevelBox>> boxes = iso_header::topLevelBoxes(file);
    // An empty file walks without error but has no boxes, and so doesn't count as complete.
    return boxes && !boxes->isEmpty();
}

bool FileIntegrityServiceImpl::hasAudioHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Twelve bytes reach the furthest mark tested, the "WAVE" at offset 8 of a RIFF file.
    const QByteArray h = file.read(12);
    if (h.size() < 4)
        return false;
    // Plain char may be signed, in which case 0xFF would read as -1 and the frame sync test would
    // fail. The sync is eleven set bits: for 0xFF 0xFB, 0xFB & 0xE0 is 0xE0, which matches.
    const auto b = [&](int i) { return static_cast<unsigned char>(h[i]); };
    if (h.startsWith("ID3") || h.startsWith("fLaC") || h.startsWith("OggS") || h.startsWith("#!AMR") ||
        (h.startsWith("RIFF") && h.size() >= 12 && h.mid(8, 4) == "WAVE"))
        return true;
    if (h.size() >= 8 && h.mid(4, 4) == "ftyp")
        return true;
    if (h.size() >= 4 && h.mid(0, 4) == QByteArray("\x1a\x45\xdf\xa3", 4)) // Matroska / WebM audio
        return true;
    // MPEG audio frame sync (MP3) and AAC ADTS.
    return b(0) == 0xFF && (b(1) & 0xE0) == 0xE0;
}

bool FileIntegrityServiceImpl::isoHeaderConfirmsPlayable(const QString& path, bool requireAudioStream)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QList<iso_header::TopLevelBox>> boxes = iso_header::topLevelBoxes(file);
    if (!boxes)
        return false;
    std::optional<iso_header::ByteRange> movieBox;
    QList<iso_header::ByteRange> media;
    for (const iso_header::TopLevelBox& box : *boxes) {
        if (box.type == "moov") {
            // Two movie headers leave open which one counts, so the prober decides.
            if (movieBox)
                return false;
            movieBox = box.payload;
        } else if (box.type == "mdat") {
            media << box.payload;
        }
    }
    // The limit is tested before the read, since the whole header is loaded into memory.
    if (!movieBox || movieBox->end - movieBox->begin > iso_header::kMaxMovieHeaderBytes)
        return false;
    if (!file.seek(movieBox->begin))
        return false;
    const QByteArray moov = file.read(movieBox->end - movieBox->begin);
    if (moov.size() != movieBox->end - movieBox->begin)
        return false;

    iso_header::MovieFacts movie;
    if (!iso_header::readMovie(moov, movie) || movie.fragmented || movie.timescale == 0 || movie.duration == 0)
        return false;
    bool video = false;
    bool audio = false;
    // The chunk test covers tracks of every kind, subtitles included, and comes before the skip of
    // empty tracks: one stray chunk withholds the confirmation even if picture and sound look
    // fine. A track without samples or chunks merely doesn't count as either.
    for (const iso_header::TrackFacts& track : movie.tracks) {
        // A chunk outside the media data is a damaged file: the prober has the last word on it.
        if (!iso_header::chunksInside(track, media))
            return false;
        if (track.samples == 0 || track.chunkOffsets.isEmpty())
            continue;
        if (track.handler == "vide" && iso_header::isKnownVideoCodec(track.sampleEntry) && track.width > 0 && track.height > 0)
            video = true;
        else if (track.handler == "soun")
            audio = true;
    }
    return video && (audio || !requireAudioStream);
}

QCoro::Task<std::optional<QString>> FileIntegrityServiceImpl::ffprobePath()
{
    // The callback may be a coroutine lambda, whose captures live in the callable and not in its
    // frame. This copy keeps them alive while the lookup is suspended.
    auto lookup = m_toolPath;
    const std::optional<QString> ffmpeg = co_await lookup(BinaryType::ffmpeg);
    if (!ffmpeg)
        co_return std::nullopt;
    const QString candidate = QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
    if (!QFileInfo(candidate).isExecutable())
        co_return std::nullopt;
    co_return candidate;
}

// Parameters are taken by value because the coroutine frame must own them across the wait.
QCoro::Task<std::optional<QJsonObject>> FileIntegrityServiceImpl::probe(QString ffprobe, QString target, QString protocols)
{
    const QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-protocol_whitelist"),
                                protocols, QStringLiteral("-print_format"), QStringLiteral("json"),
                                QStringLiteral("-show_streams"), QStringLiteral("-show_format"), target};
    try {
        const ProcessResult result = co_await ProcessHelper::runDirectWithTimeout(ffprobe, arguments, kProbeTimeLimit);
        if (result.exitCode != 0)
            co_return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(result.stdoutText.toUtf8());
        if (!doc.isObject())
            co_return std::nullopt;
        co_return doc.object();
    } catch (...) {
        // Whatever is thrown ends as none, just like a non-zero exit or output that isn't a JSON
        // object. Callers can't tell these apart, and verifyFile reports them all as a corrupted
        // file.
        co_return std::nullopt;
    }
}

QCoro::Task<FileIntegrityResult> FileIntegrityServiceImpl::verifyFile(QString path, bool requireAudioStream)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        co_return fatal(QStringLiteral("File does not exist"), DownloadErrorCode::pathNotFound);
    if (info.size() == 0)
        co_return fatal(QStringLiteral("File is empty (0 bytes)"), DownloadErrorCode::ffmpegError);
    const bool video = FileUtils::isVideoFile(path);
    const bool audio = FileUtils::isAudioFile(path);
    // Other file types have no streams to check and pass, even when an audio stream is required.
    if (!video && !audio)
        co_return FileIntegrityResult{};
    // Has to precede the audio branch: a cut-off m4a still has a proper start and would pass the
    // header test.
    if (!isoBoxesComplete(path))
        co_return fatal(QStringLiteral("File is truncated or corrupted"), DownloadErrorCode::ffmpegError);
    if (audio) {
        if (!hasAudioHeader(path))
            co_return fatal(QStringLiteral("File is not a valid audio file"), DownloadErrorCode::ffmpegError);
        co_return FileIntegrityResult{};
    }
    // A movie header that shows all the prober would look for spares starting it; anything else
    // goes to the prober for its verdict.
    if (isIsoMedia(path) && isoHeaderConfirmsPlayable(path, requireAudioStream))
        co_return FileIntegrityResult{};
    const std::optional<QString> ffprobe = co_await ffprobePath();
    if (!ffprobe)
        co_return FileIntegrityResult{}; // nothing to check with; the container walk above passed
    // The "file:" prefix stops ffprobe from taking a name that contains a colon for a protocol.
    const std::optional<QJsonObject> probed =
        co_await probe(*ffprobe, QStringLiteral("file:") + info.absoluteFilePath(), QStringLiteral("file"));
    if (!probed)
        co_return fatal(QStringLiteral("File is corrupted or unreadable"), DownloadErrorCode::ffmpegError);
    const StreamKinds kinds = kindsOf(*probed);
    if (!kinds.video)
        co_return fatal(QStringLiteral("No video stream found"), DownloadErrorCode::ffmpegError);
    if (requireAudioStream && !kinds.audio)
        co_return fatal(QStringLiteral("No audio stream found"), DownloadErrorCode::ffmpegError);
    bool durationOk = false;
    // ffprobe writes the duration as a JSON string, hence the detour through text. A missing one
    // becomes an empty string, which fails to convert.
    const double duration =
        probed->value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble(&durationOk);
    // Written as a negation so that NaN, which is not above zero either, is turned down.
    if (!durationOk || !(duration > 0))
        co_return fatal(QStringLiteral("File has no playable duration"), DownloadErrorCode::ffmpegError);
    co_return FileIntegrityResult{};
}

QCoro::Task<std::optional<FileIntegrityResult>> FileIntegrityServiceImpl::verifyFileAgainstSource(QString path,
                                                                                                 bool requireAudioStream,
                                                                                                 QString sourceUrl)
{
    // Looked up before verifyFile, which accepts a file it can't probe. Without this the caller
    // would take an unprobed file for a checked one.
    const std::optional<QString> ffprobe = co_await ffprobePath();
    if (!ffprobe)
        co_return std::nullopt;
    FileIntegrityResult result = co_await verifyFile(path, requireAudioStream);
    // Recognises the one forgivable failure by its text, so this wording must stay the same as in
    // verifyFile.
    if (result.valid || !requireAudioStream || result.message != QStringLiteral("No audio stream found"))
        co_return result;
    // The source is read over the network only: a playlist could name local files.
    if (!YtDlpArguments::isAcceptableUrl(sourceUrl))
        co_return result;
    const std::optional<QJsonObject> source =
        co_await probe(*ffprobe, sourceUrl, QStringLiteral("http,https,tcp,tls,crypto,hls"));
    if (!source)
        co_return result;
    // Only a source seen to have a picture and no sound excuses the file. One with neither proves
    // nothing, and the first verdict stands.
    const StreamKinds kinds = kindsOf(*source);
    if (kinds.video && !kinds.audio)
        co_return FileIntegrityResult{};
    co_return result;
}

} // namespace tarvo
