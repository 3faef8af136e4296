/*
 * Runs ffmpeg to produce small audio, video and image files and hands back their paths, encoding
 * only when no earlier result is on disk. The per-format methods just join argument lists,
 * generated sources first and codec options after, and pass them to make. That method names a
 * folder after the arguments, looks there, and otherwise encodes in a private folder which it
 * renames into place. The folder tree is the only shared state. probe stands apart and describes a
 * file through ffprobe.
 */
#include "support/test_media.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>
#include "support/test_paths.h"

namespace tarvo::test {

namespace {

QStringList lavfiVideo(QSize size, int seconds)
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(size.width()).arg(size.height()).arg(seconds)};
}

QStringList lavfiTone(int seconds)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
}

// A key frame comes at least every 25 frames, one second at the sources' rate. HLS segments are
// cut at key frames, so a longer gap would keep hlsPlaylist from making its default one-second
// pieces.
const QStringList kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"};
const QStringList kAac{"-c:a", "aac", "-b:a", "64k"};

} // namespace

QString TestMedia::cacheDir() { return (tarvo::test::buildDir() + QStringLiteral("/test-media")); }

QString TestMedia::make(const QString& fileName, const QStringList& ffmpegArgs)
{
    // The separator keeps {"a b"} and {"a", "b"} apart, and "{dir}" is hashed unexpanded, so each
    // process gets the same key. Changing an argument gives a new folder, such as video-<16 hex
    // digits>/video.mp4.
    const QByteArray key =
        QCryptographicHash::hash(ffmpegArgs.join(QChar(0x1f)).toUtf8() + fileName.toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    const QString finalDir = cacheDir() + QLatin1Char('/') + QFileInfo(fileName).completeBaseName() + QLatin1Char('-') +
                             QString::fromLatin1(key);
    const QString result = finalDir + QLatin1Char('/') + fileName;
    // Existence is proof enough: folders get this name only by the rename below, after ffmpeg has
    // succeeded.
    if (QFileInfo::exists(result))
        return result;

    QDir().mkpath(cacheDir());
    // The work folder lies inside the cache folder because rename cannot cross file systems. The
    // process id and random number keep two makers apart.
    const QString workDir = cacheDir() + QStringLiteral("/.work-%1-%2")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(QRandomGenerator::global()->generate());
    QDir().mkpath(workDir);
    QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    // Taken by value because replace edits the string in place.
    for (QString arg : ffmpegArgs)
        args << arg.replace(QStringLiteral("{dir}"), workDir);
    args << workDir + QLatin1Char('/') + fileName;

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    const bool finished = ffmpeg.waitForStarted(30'000) && ffmpeg.waitForFinished(300'000);
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 ||
        !QFileInfo::exists(workDir + QLatin1Char('/') + fileName)) {
        ADD_FAILURE() << "ffmpeg could not make " << fileName.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString() << ffmpeg.errorString().toStdString();
        QDir(workDir).removeRecursively();
        return {};
    }
    // rename(2) of a folder is atomic; when another process got there first its result stands.
    if (std::rename(QFile::encodeName(workDir).constData(), QFile::encodeName(finalDir).constData()) != 0)
        QDir(workDir).removeRecursively();
    // Checked after either outcome of the rename, since a failed one may mean that another process
    // won or that the move itself went wrong.
    if (!QFileInfo::exists(result)) {
        ADD_FAILURE() << "media cache entry missing after ffmpeg: " << result.toStdString();
        return {};
    }
    return result;
}

QString TestMedia::mp4(int seconds, QSize size)
{
    return make(QStringLiteral("video.mp4"), lavfiVideo(size, seconds) + lavfiTone(seconds) + kH264 + kAac +
                                                 QStringList{"-shortest", "-movflags", "+faststart"});
}

QString TestMedia::m4a(int seconds) { return make(QStringLiteral("audio.m4a"), lavfiTone(seconds) + kAac); }

QString TestMedia::mp3(int seconds)
{
    return make(QStringLiteral("audio.mp3"), lavfiTone(seconds) + QStringList{"-c:a", "libmp3lame", "-b:a", "64k"});
}

QString TestMedia::png(QSize size) { return make(QStringLiteral("image.png"), lavfiVideo(size, 1) + QStringList{"-frames:v", "1"}); }

QString TestMedia::jpeg(QSize size)
{
    return make(QStringLiteral("image.jpg"), lavfiVideo(size, 1) + QStringList{"-frames:v", "1", "-q:v", "3"});
}

// "{dir}" puts the segments in the work folder, so they move together with the playlist.
QString TestMedia::hlsPlaylist(int seconds, int segmentSeconds)
{
    return make(QStringLiteral("index.m3u8"),
                lavfiVideo(QSize(320, 240), seconds) + lavfiTone(seconds) + kH264 + kAac +
                    QStringList{"-shortest", "-f", "hls", "-hls_time", QString::number(segmentSeconds),
                                "-hls_playlist_type", "vod", "-hls_segment_filename", "{dir}/seg%03d.ts"});
}

// No "{dir}" is needed, as ffmpeg's DASH writer puts segments beside the manifest by default.
QString TestMedia::dashManifest(int seconds)
{
    return make(QStringLiteral("manifest.mpd"),
                lavfiVideo(QSize(320, 240), seconds) + lavfiTone(seconds) + kH264 + kAac + QStringList{"-shortest", "-f", "dash"});
}

// Unlike make, this records no test failure: a failed start, a timeout, a non-zero exit and
// unreadable JSON all give the same empty object.
QJsonObject TestMedia::probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    if (!ffprobe.waitForStarted(30'000) || !ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

} // namespace tarvo::test
