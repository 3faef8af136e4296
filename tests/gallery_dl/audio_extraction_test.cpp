/*
 * Runs downloads against a scripted gallery-dl that reports local mp4 clips, then checks what the
 * conversion to audio leaves in the output folder. A test first lays out its clips and scenario,
 * then builds a source, sends a request with an audio format and inspects the final event that
 * awaitTask returns. The output folder is the state shared by the helpers, the source and the
 * checks, so its contents before the download matter. The last test needs no download and compares
 * ffmpeg argument lists directly.
 */
#include <gtest/gtest.h>
#include "gallery_dl/gallery_dl_test_support.h"

#include "support/test_media.h"

#include <QFileInfo>

namespace tarvo::test {
namespace {

const QString kGallery = QStringLiteral("https://gallery.example/clips");

class AudioExtractionTest : public GalleryDlTest {
protected:
    // The fake gallery-dl copies real media into the output folder.
    void scenarioWithClips(int count)
    {
        const QString clip = TestMedia::mp4(1);
        ASSERT_FALSE(clip.isEmpty());
        QString stdoutText;
        for (int n = 1; n <= count; ++n) {
            // The clips lie on disk before the download starts; the scenario only supplies the
            // text that names them, one full path per line. A count of 3 gives clip_1.mp4 to
            // clip_3.mp4.
            const QString target = QDir(outputDir).filePath(QStringLiteral("clip_%1.mp4").arg(n));
            QFile::copy(clip, target);
            stdoutText += target + QLatin1Char('\n');
        }
        setScenario({{kGallery, QJsonObject{{"stdout", stdoutText}}}});
    }

    // Writes a shell wrapper that fails for an input path containing failOn and otherwise replaces
    // itself with the real ffmpeg, passing its arguments on unchanged. The test on $3 relies on
    // the arguments beginning with -y -i and the input, the order PerFormat pins down. failOn
    // becomes part of a shell pattern, so plain text such as clip_2 is expected.
    QString writeFailingFfmpeg(const QString& failOn)
    {
        const QString path = env.path(QStringLiteral("bin/ffmpeg-flaky"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\ncase \"$3\" in *%1*) echo 'broken input' >&2; exit 1;; esac\nexec /usr/bin/ffmpeg \"$@\"\n")
                       .arg(failOn)
                       .toUtf8());
        file.close();
        // The wrapper is started as a program, so it needs the execute bit. setPermissions
        // replaces the whole set, hence read and write are named again.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

TEST_F(AudioExtractionTest, RealFfmpegExtractsEachFormat)
{
    struct Case {
        QString format;
        QString codec;
    };
    // The blanks and capitals in the first format show that it is trimmed and lower-cased before
    // use: the file must end in .mp3. For m4a the codec differs from the extension, because m4a
    // names the container and aac the stream inside it.
    for (const Case& c : {Case{" MP3 ", "mp3"}, Case{"m4a", "aac"}, Case{"opus", "opus"}}) {
        // Each format starts from an empty folder. The folder must exist again before the clip is
        // copied into it.
        QDir(outputDir).removeRecursively();
        QDir().mkpath(outputDir);
        scenarioWithClips(1);
        auto source = makeSource();
        GalleryDlDownloadRequest r = request(kGallery);
        r.audioFormat = c.format;
        r.audioBitrateKbps = 96;
        const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(r));
        const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
        ASSERT_TRUE(complete) << c.format.toStdString();
        ASSERT_EQ(complete->files.size(), 1);
        EXPECT_EQ(QFileInfo(complete->files.first()).fileName(), QStringLiteral("clip_1.") + c.format.trimmed().toLower());
        const QJsonObject probe = TestMedia::probe(complete->files.first());
        const QJsonArray streams = probe.value("streams").toArray();
        // A single stream shows that the video was dropped, not merely that audio was added.
        ASSERT_EQ(streams.size(), 1) << c.format.toStdString();
        EXPECT_EQ(streams.first().toObject().value("codec_name").toString(), c.codec);
        EXPECT_FALSE(QFileInfo::exists(QDir(outputDir).filePath(QStringLiteral("clip_1.mp4")))) << "the source stays";
    }
}

TEST_F(AudioExtractionTest, ARetryConvertsOnlyWhatIsLeft)
{
    scenarioWithClips(3);
    // One source serves both attempts, because the memory of the unfinished conversion is asked of
    // this object: 1 after the failure, 0 after the retry.
    auto source = makeSource();
    GalleryDlDownloadRequest r = request(kGallery, std::nullopt, 3);
    r.audioFormat = QStringLiteral("mp3");
    r.ffmpegPath = writeFailingFfmpeg(QStringLiteral("clip_2"));
    const GalleryDlFinalEvent failed = awaitTask(source->downloadWithProgress(r));
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadError>(failed));
    // The tail of the message is what the wrapper wrote to stderr.
    EXPECT_EQ(std::get<GalleryDlDownloadError>(failed).message, QStringLiteral("Audio extraction failed: broken input"));
    EXPECT_EQ(source->rememberedAudioRecoveries(), 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(outputDir).filePath(QStringLiteral("clip_1.mp3"))));

    r.ffmpegPath = QStringLiteral("/usr/bin/ffmpeg");
    const GalleryDlFinalEvent retried = awaitTask(source->downloadWithProgress(r));
    const auto* complete = std::get_if<GalleryDlDownloadComplete>(&retried);
    ASSERT_TRUE(complete);
    QStringList names;
    for (const QString& file : complete->files)
        names.append(QFileInfo(file).fileName());
    // The list covers the whole download, including clip_1.mp3 from the failed attempt, and keeps
    // the clip order.
    EXPECT_EQ(names, (QStringList{"clip_1.mp3", "clip_2.mp3", "clip_3.mp3"}));
    EXPECT_EQ(runs().size(), 1) << "the retry downloads nothing";
    EXPECT_EQ(source->rememberedAudioRecoveries(), 0);
    EXPECT_TRUE(QDir(outputDir).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty());
}

// The ffmpeg arguments contain -y, which overwrites without asking, so an existing file survives
// only if a free output name is chosen beforehand. With clip_1.mp3 taken, the result becomes
// clip_1 (1).mp3.
TEST_F(AudioExtractionTest, AnExistingNameIsNeverOverwritten)
{
    scenarioWithClips(1);
    const QString taken = QDir(outputDir).filePath(QStringLiteral("clip_1.mp3"));
    QFile file(taken);
    file.open(QIODevice::WriteOnly);
    file.write("keep me");
    file.close();
    auto source = makeSource();
    GalleryDlDownloadRequest r = request(kGallery);
    r.audioFormat = QStringLiteral("mp3");
    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(r));
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(event));
    EXPECT_EQ(QFileInfo(std::get<GalleryDlDownloadComplete>(event).files.first()).fileName(), QStringLiteral("clip_1 (1).mp3"));
    QFile kept(taken);
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST(AudioExtractionArgs, PerFormat)
{
    using gallery_dl_internal::audioExtractionArgs;
    // This common head takes the first audio stream of the first input and leaves out video.
    const QStringList head{"-y", "-i", "in", "-map", "0:a:0", "-vn"};
    EXPECT_EQ(audioExtractionArgs(std::nullopt, "mp3", "in", "out"), (head + QStringList{"-c:a", "libmp3lame", "-q:a", "0", "out"}));
    EXPECT_EQ(audioExtractionArgs(192, "mp3", "in", "out"), (head + QStringList{"-c:a", "libmp3lame", "-b:a", "192k", "out"}));
    // A bitrate of 0 adds no bitrate option, so no "0k" reaches ffmpeg.
    EXPECT_EQ(audioExtractionArgs(0, "opus", "in", "out"), (head + QStringList{"-c:a", "libopus", "out"}));
    EXPECT_EQ(audioExtractionArgs(std::nullopt, "m4a", "in", "out"), (head + QStringList{"-c:a", "aac", "-movflags", "+faststart", "out"}));
    // The name aac is accepted as a codec argument above but not as a requested format; m4a is the
    // format that leads to it.
    EXPECT_EQ(gallery_dl_internal::normalizedAudioFormat(QStringLiteral("aac")), std::nullopt);
}

} // namespace
} // namespace tarvo::test
