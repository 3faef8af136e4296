#pragma once

#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace tarvo::test {

// Media the player tests open: a Matroska file with two chapters, two audio and two subtitle
// tracks, and an M4A with a cover picture.
inline QString writePlayerMediaInput(const QString& name, const QByteArray& text)
{
    const QString path = QDir(TestMedia::cacheDir()).filePath(name);
    if (!QFile::exists(path)) {
        QFile file(path + QStringLiteral(".tmp"));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        file.close();
        QFile::rename(path + QStringLiteral(".tmp"), path);
    }
    return path;
}

// Its video has a key picture every second: with the encoder's single one at the start, a seek made
// while the engine still re-reads the file after an audio switch could find no picture to show on a
// loaded machine, and the engine then ends the file by a seek to its last picture that leaves it
// paused with its completion never told.
inline QString playerTracksMkv()
{
    QDir().mkpath(TestMedia::cacheDir());
    const QString subsEn = writePlayerMediaInput(QStringLiteral("player_subs_en.srt"),
                                                 "1\n00:00:00,000 --> 00:00:03,000\nHello\n\n");
    const QString subsFr = writePlayerMediaInput(QStringLiteral("player_subs_fr.srt"),
                                                 "1\n00:00:00,000 --> 00:00:03,000\nBonjour\n\n");
    const QString chapters = writePlayerMediaInput(QStringLiteral("player_chapters.txt"),
                                                   ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Opening\n"
                                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Ending\n");
    return TestMedia::make(QStringLiteral("player_tracks_chapters.mkv"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=25:duration=4"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=4"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=880:duration=4"),
                            QStringLiteral("-i"), subsEn, QStringLiteral("-i"), subsFr, QStringLiteral("-i"), chapters,
                            QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                            QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-map"), QStringLiteral("3:s"),
                            QStringLiteral("-map"), QStringLiteral("4:s"), QStringLiteral("-map_chapters"), QStringLiteral("5"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                            QStringLiteral("-g"), QStringLiteral("25"),
                            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:s"), QStringLiteral("srt"),
                            QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                            QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=fra"),
                            QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"),
                            QStringLiteral("-metadata:s:s:1"), QStringLiteral("language=fra")});
}

inline QString playerCoverM4a()
{
    return TestMedia::make(QStringLiteral("player_cover.m4a"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=64x64:d=1"),
                            QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-disposition:v:0"), QStringLiteral("attached_pic")});
}

// A plain red clip, for the video output checks.
inline QString playerRedClip()
{
    return TestMedia::make(QStringLiteral("player_red.mp4"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=320x240:d=2:r=25"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

} // namespace tarvo::test
