/*
 * Makes a small HLS stream with ffmpeg, puts its folder on a test HTTP server and finds the media
 * files that downloads left on disk. The playlist path from the first step is what the routing
 * step takes, and the routes mirror the folder layout so that relative entries in the playlists
 * still resolve. The search for landed files is independent of both and reads nothing but the file
 * system.
 */
#include "support/served_media.h"

#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tarvo::test {

QString hlsMasterPlaylist(const QList<int>& heights, int seconds)
{
    // heights needs at least one entry: for an empty list max_element gives end(), which must not
    // be dereferenced.
    const int top = *std::max_element(heights.begin(), heights.end());
    // The source is drawn at the greatest height, so variants are never scaled up. Dividing by 2
    // and multiplying again makes the 16:9 width even: 480 gives 7680 / 9 = 853, then 852.
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(top * 16 / 9 / 2 * 2).arg(top).arg(seconds),
                     "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    // Heights 360 and 240 build "[0:v]split=2[s0][s1];[s0]scale=-2:360[v0];[s1]scale=-2:240[v1]".
    // The -2 keeps the aspect ratio with an even width, which yuv420p needs.
    QString graph = QStringLiteral("[0:v]split=%1").arg(heights.size());
    for (qsizetype i = 0; i < heights.size(); ++i)
        graph += QStringLiteral("[s%1]").arg(i);
    QStringList maps;
    QStringList streams;
    for (qsizetype i = 0; i < heights.size(); ++i) {
        graph += QStringLiteral(";[s%1]scale=-2:%2[v%1]").arg(i).arg(heights[i]);
        maps << "-map" << QStringLiteral("[v%1]").arg(i) << "-map" << "1:a";
        maps << QStringLiteral("-b:v:%1").arg(i) << QStringLiteral("%1k").arg(heights[i] * 2);
        streams << QStringLiteral("v:%1,a:%1").arg(i);
    }
    args << "-filter_complex" << graph << maps;
    // A keyframe at least every 25 frames, one second at this frame rate, lets the muxer cut
    // segments of one second.
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-g" << "25" << "-c:a" << "aac"
         << "-b:a" << "64k" << "-f" << "hls" << "-hls_time" << "1" << "-hls_playlist_type" << "vod" << "-master_pl_name"
         << "master.m3u8" << "-var_stream_map" << streams.join(u' ') << "-hls_segment_filename" << "{dir}/v%v/seg%03d.ts"
         << "{dir}/v%v/index.m3u8";
    // ffmpeg's last output, which names the cache entry: a poster frame beside the playlists.
    args << "-map" << "0:v" << "-frames:v" << "1";
    const QString poster = TestMedia::make(QStringLiteral("poster.jpg"), args);
    if (poster.isEmpty())
        return {};
    return QFileInfo(poster).absolutePath() + QStringLiteral("/master.m3u8");
}

void routeHlsFolder(TestHttpServer& server, const QString& playlist, const QString& prefix)
{
    const QDir folder = QFileInfo(playlist).absoluteDir();
    QDirIterator files(folder.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString suffix = file.suffix().toLower();
        const QByteArray type = suffix == u"m3u8" ? "application/vnd.apple.mpegurl" : suffix == u"ts" ? "video/mp2t" : "image/jpeg";
        // With prefix "/hls", the file v0/index.m3u8 in the folder is served as
        // "/hls/v0/index.m3u8".
        server.routeFile(prefix + QLatin1Char('/') + folder.relativeFilePath(file.absoluteFilePath()), file.absoluteFilePath(), type);
    }
}

QStringList landedMediaFiles(const QString& home, const QStringList& patterns)
{
    QFileInfoList found;
    QDirIterator files(home, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString path = file.absoluteFilePath();
        // The slashes on both sides match whole folder names. Empty files are left out too.
        if (!path.contains(QStringLiteral("/.local/share/")) && !path.contains(QStringLiteral("/.cache/")) && file.size() > 0)
            found << file;
    }
    // Files with equal modification times keep the order in which the iterator found them.
    std::stable_sort(found.begin(), found.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    QStringList paths;
    for (const QFileInfo& file : found)
        paths << file.absoluteFilePath();
    return paths;
}

} // namespace tarvo::test
