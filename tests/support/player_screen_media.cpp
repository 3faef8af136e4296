/*
 * Builds the player's test media on demand: ffmpeg makes the clips through TestMedia, and small
 * text files serve as its inputs or as media themselves. The generated files go under fixed names,
 * and playerScreenText leaves a file that is already there untouched. A text file or copy that
 * cannot be written adds a test failure but the path is still returned, so the caller runs on.
 */
#include "support/player_screen_media.h"

#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

namespace tarvo::test {

namespace {

// A text input of ffmpeg or a sidecar, written once into the media cache.
QString playerScreenText(const QString& name, const QByteArray& text)
{
    QDir().mkpath(TestMedia::cacheDir());
    const QString path = QDir(TestMedia::cacheDir()).filePath(name);
    // An existing file is kept whatever it holds, so a changed text needs a new name to reach a
    // cache that is already filled.
    if (!QFile::exists(path)) {
        // QSaveFile puts the file in place only on commit, so another test process never finds a
        // half-written one under this name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

// Two cues with a gap from 3 s to 4 s. The same text is embedded in the MKV and written as a
// sidecar.
const QByteArray kEnglishSrt = "1\n00:00:00,500 --> 00:00:03,000\nHello\n\n2\n00:00:04,000 --> 00:00:07,000\nWorld\n\n";

} // namespace

QString PlayerScreenMedia::chapteredMkv()
{
    const QString subsEn = playerScreenText(QStringLiteral("screens_subs_en.srt"), kEnglishSrt);
    const QString subsJa = playerScreenText(QStringLiteral("screens_subs_ja.srt"),
                                            "1\n00:00:00,500 --> 00:00:03,000\nKonnichiwa\n\n");
    // The time base is a thousandth of a second, so START=4000 is 4 s. Each chapter ends where the
    // next begins and the last ends with the 12 s clip.
    const QString chapters = playerScreenText(QStringLiteral("screens_chapters.txt"),
                                              ";FFMETADATA1\n"
                                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=Opening\n"
                                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=8000\ntitle=Middle\n"
                                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=8000\nEND=12000\ntitle=Ending\n");
    // The -map numbers follow the order of the -i inputs: 0 is the picture, 1 and 2 the tones, 3
    // and 4 the subtitles, 5 the chapters. Adding an input in between shifts them, and the
    // language tags count the output's tracks, so they depend on the order of the maps.
    return TestMedia::make(QStringLiteral("screens_clip.mkv"),
                           {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=12", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=12", "-f", "lavfi", "-i", "sine=frequency=660:duration=12", "-i", subsEn, "-i", subsJa,
                            "-i", chapters, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s", "-map_chapters", "5",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-c:s", "srt",
                            "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=jpn", "-metadata:s:s:0", "language=eng",
                            "-metadata:s:s:1", "language=jpn"});
}

QString PlayerScreenMedia::clipWithSidecars(const QString& folder)
{
    QDir().mkpath(folder);
    const QString video = QDir(folder).filePath(QStringLiteral("Clip.mkv"));
    // A video already in the folder is left as it is, so a second call for the same folder changes
    // nothing.
    if (!QFile::exists(video) && !QFile::copy(chapteredMkv(), video))
        ADD_FAILURE() << "cannot place " << video.toStdString();
    const QByteArray vtt = "WEBVTT\n\n00:00:00.500 --> 00:00:03.000\nOlá\n";
    const QByteArray ass = "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                           "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Alignment, MarginV\n"
                           "Style: Default,Sans,20,&H00FFFFFF,0,0,2,10\n\n[Events]\n"
                           "Format: Layer, Start, End, Style, Text\nDialogue: 0,0:00:00.50,0:00:03.00,Default,Konnichiwa\n";
    // Three formats and three name shapes: a plain language, a language with a region, and extra
    // words between the video's name and the language.
    const std::pair<QString, QByteArray> sidecars[] = {
        {QStringLiteral("Clip.en.srt"), kEnglishSrt}, {QStringLiteral("Clip.pt-BR.vtt"), vtt}, {QStringLiteral("Clip (old).ja.ass"), ass}};
    for (const auto& [name, text] : sidecars) {
        QFile file(QDir(folder).filePath(name));
        if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()))
            ADD_FAILURE() << "cannot write " << name.toStdString();
    }
    return video;
}

QString PlayerScreenMedia::mp3WithCover(int seconds)
{
    // The orange source lasts a second, but -frames:v 1 keeps a single picture and attached_pic
    // marks it as a cover rather than a video track.
    return TestMedia::make(QStringLiteral("screens_cover.mp3"),
                           {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=523:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                            "color=c=orange:s=96x96:d=1", "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-b:a", "64k", "-c:v", "mjpeg",
                            "-frames:v", "1", "-disposition:v:0", "attached_pic", "-id3v2_version", "3", "-metadata", "title=Cover Song",
                            "-metadata", "artist=Test Artist"});
}

QString PlayerScreenMedia::gif()
{
    // One second at 5 frames a second gives 5 frames, enough to move.
    return TestMedia::make(QStringLiteral("screens_moving.gif"), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1"});
}

QString PlayerScreenMedia::svg()
{
    // Written directly, since a vector picture is plain text and needs no ffmpeg.
    return playerScreenText(QStringLiteral("screens_vector.svg"),
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\"><rect width=\"64\" height=\"48\" fill=\"teal\"/></svg>\n");
}

} // namespace tarvo::test
