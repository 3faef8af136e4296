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

namespace tarvo {

namespace {

FileIntegrityResult fatal(const QString& message, DownloadErrorCode code)
{
    return FileIntegrityResult{false, true, message, code};
}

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

} // namespace

bool FileIntegrityServiceImpl::isoBoxesComplete(const QString& path)
{
    if (!isIsoMedia(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 offset = 0;
    int boxes = 0;
    while (offset < size) {
        if (!file.seek(offset))
            return false;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return false;
        quint64 boxSize = qFromBigEndian<quint32>(header.constData());
        if (boxSize == 1) {
            if (header.size() < 16)
                return false;
            boxSize = qFromBigEndian<quint64>(header.constData() + 8);
        } else if (boxSize == 0) {
            boxSize = quint64(size - offset); // to the end of the file
        }
        if (boxSize < 8 || boxSize > quint64(size - offset))
            return false;
        offset += qint64(boxSize);
        ++boxes;
    }
    return boxes > 0;
}

bool FileIntegrityServiceImpl::hasAudioHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = file.read(12);
    if (h.size() < 4)
        return false;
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

QCoro::Task<std::optional<QString>> FileIntegrityServiceImpl::ffprobePath()
{
    auto lookup = m_toolPath;
    const std::optional<QString> ffmpeg = co_await lookup(BinaryType::ffmpeg);
    if (!ffmpeg)
        co_return std::nullopt;
    const QString candidate = QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
    if (!QFileInfo(candidate).isExecutable())
        co_return std::nullopt;
    co_return candidate;
}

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
    if (!video && !audio)
        co_return FileIntegrityResult{};
    if (!isoBoxesComplete(path))
        co_return fatal(QStringLiteral("File is truncated or corrupted"), DownloadErrorCode::ffmpegError);
    if (audio) {
        if (!hasAudioHeader(path))
            co_return fatal(QStringLiteral("File is not a valid audio file"), DownloadErrorCode::ffmpegError);
        co_return FileIntegrityResult{};
    }
    const std::optional<QString> ffprobe = co_await ffprobePath();
    if (!ffprobe)
        co_return FileIntegrityResult{}; // nothing to check with; the container walk above passed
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
    const double duration =
        probed->value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble(&durationOk);
    if (!durationOk || !(duration > 0))
        co_return fatal(QStringLiteral("File has no playable duration"), DownloadErrorCode::ffmpegError);
    co_return FileIntegrityResult{};
}

QCoro::Task<std::optional<FileIntegrityResult>> FileIntegrityServiceImpl::verifyFileAgainstSource(QString path,
                                                                                                 bool requireAudioStream,
                                                                                                 QString sourceUrl)
{
    const std::optional<QString> ffprobe = co_await ffprobePath();
    if (!ffprobe)
        co_return std::nullopt;
    FileIntegrityResult result = co_await verifyFile(path, requireAudioStream);
    if (result.valid || !requireAudioStream || result.message != QStringLiteral("No audio stream found"))
        co_return result;
    // The source is read over the network only: a playlist could name local files.
    if (!YtDlpArguments::isAcceptableUrl(sourceUrl))
        co_return result;
    const std::optional<QJsonObject> source =
        co_await probe(*ffprobe, sourceUrl, QStringLiteral("http,https,tcp,tls,crypto,hls"));
    if (!source)
        co_return result;
    const StreamKinds kinds = kindsOf(*source);
    if (kinds.video && !kinds.audio)
        co_return FileIntegrityResult{};
    co_return result;
}

} // namespace tarvo
