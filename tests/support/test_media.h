#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tarvo::test {

// Small media files made by ffmpeg for tests, cached in the build folder ("test-media") so that
// they are encoded once per build folder, not once per test. Safe when several test processes ask
// for the same file at once (each result is built aside and moved into place atomically).
// Each function returns the file's absolute path, or an empty text after recording a test failure.
class TestMedia {
public:
    // H.264 video with AAC audio, a test pattern and a tone.
    static QString mp4(int seconds = 2, QSize size = QSize(320, 240));
    static QString m4a(int seconds = 2);
    static QString mp3(int seconds = 2);
    static QString png(QSize size = QSize(64, 48));
    static QString jpeg(QSize size = QSize(64, 48));
    // An HLS playlist ("index.m3u8") with segments ("seg000.ts", ...) beside it, H.264 and AAC.
    static QString hlsPlaylist(int seconds = 3, int segmentSeconds = 1);
    // A DASH manifest ("manifest.mpd") with its init and media segments beside it, H.264 and AAC.
    static QString dashManifest(int seconds = 3);

    // Any output: ffmpeg is run with args, where "{dir}" stands for the folder the outputs go to;
    // returns the path of fileName inside that folder.
    static QString make(const QString& fileName, const QStringList& ffmpegArgs);

    // ffprobe's JSON ("streams" and "format") of a file; empty on failure.
    static QJsonObject probe(const QString& path);

    static QString cacheDir();
};

} // namespace tarvo::test
