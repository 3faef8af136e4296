/*
 * Reads media facts from real files by running ffprobe through the metadata service, and counts
 * how often that process is started. Each read builds a new service over the same datasource, so
 * an answer without a new process has to come from stored data and not from the service object.
 * The tests change the tool path and the time limit between reads to act out a missing or a
 * hanging tool. The last test needs neither files nor a database and gives probe output straight
 * to the parser.
 */
#include <gtest/gtest.h>

#include "features/library/data/services/library_media_metadata_service.h"
#include "library/library_test_support.h"
#include "support/test_media.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryMediaMetadataTest : public LibraryTest {
protected:
    int probes = 0;
    // Empty when ffprobe is not on the search path. The service asks for it through a callback, so
    // a test can change it between reads.
    QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    std::chrono::milliseconds limit = LibraryMediaMetadataService::kProbeLimit;

    // The callbacks hold a pointer to the fixture, so the service must not outlive it. The limit
    // is passed by value here and has to be set before the read it is meant for.
    LibraryMediaMetadataService service()
    {
        return LibraryMediaMetadataService(
            datasource, [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(ffprobe); },
            [this](QString exe, QStringList args, std::chrono::milliseconds l) -> QCoro::Task<ProcessResult> {
                // Counted before the process is awaited, so a run that is killed or fails counts
                // as well.
                ++probes;
                QCoro::Task<ProcessResult> run = ProcessHelper::runDirectWithTimeout(exe, args, l);
                co_return co_await run;
            },
            limit);
    }
    // A media item over a copy of the file, inside the library.
    LibraryMediaItem item(const QString& source, const QString& name)
    {
        QDir().mkpath(root);
        const QString path = root + QLatin1Char('/') + name;
        // QFile::copy does not overwrite an existing file, so an earlier copy has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path));
        const QString id = QStringLiteral("media_") + name;
        // Lets a test call this again with the same name without failing on the id.
        execute(QStringLiteral("INSERT OR IGNORE INTO media_items (id) VALUES (?)"), {id});
        LibraryMediaItem out;
        out.id = id;
        out.path = root;
        out.filename = name;
        return out;
    }
    LibraryMediaMetadata read(const LibraryMediaItem& i)
    {
        // Kept in a local variable so that the service lives until its task has finished.
        LibraryMediaMetadataService s = service();
        return tarvo::test::awaitTask(s.read(i));
    }
};

} // namespace

TEST_F(LibraryMediaMetadataTest, RealFilesGiveTheirFactsAndASecondReadRunsNoProcess)
{
    // Makes one second of test picture and tone. The rate 30000/1001 is about 29.97 frames per
    // second, so the check below fails if the fraction is read as a whole number.
    const QString mp4 = tarvo::test::TestMedia::make(
        QStringLiteral("ntsc.mp4"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc=size=320x240:rate=30000/1001:duration=1"),
                                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=duration=1"), QStringLiteral("-shortest"),
                                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
                                     QStringLiteral("aac"), QStringLiteral("{dir}/ntsc.mp4")});
    ASSERT_FALSE(mp4.isEmpty());
    const LibraryMediaItem video = item(mp4, QStringLiteral("clip.MP4"));
    const LibraryMediaMetadata facts = read(video);
    EXPECT_FALSE(facts.probeError) << facts.probeError.value_or(QString()).toStdString();
    EXPECT_EQ(facts.mediaType, QStringLiteral("Video"));
    EXPECT_EQ(facts.resolution(), QStringLiteral("320 x 240"));
    ASSERT_TRUE(facts.frameRate);
    EXPECT_NEAR(*facts.frameRate, 29.97, 0.01);
    EXPECT_EQ(facts.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(facts.audioCodec, QStringLiteral("aac"));
    EXPECT_TRUE(facts.container && facts.container->contains(QStringLiteral("mp4")));
    // The range leaves room because encoded streams need not end exactly on the second.
    EXPECT_TRUE(facts.durationMillis && *facts.durationMillis > 900 && *facts.durationMillis < 1200);
    EXPECT_TRUE(facts.bitrate && *facts.bitrate > 0);
    EXPECT_EQ(probes, 1);
    // The second read gives equal facts while the count stays at 1, so they were stored by the
    // first.
    EXPECT_EQ(read(video), facts);
    EXPECT_EQ(probes, 1);

    const LibraryMediaItem songItem = item(tarvo::test::TestMedia::mp3(), QStringLiteral("song.mp3"));
    const LibraryMediaMetadata song = read(songItem);
    EXPECT_EQ(song.mediaType, QStringLiteral("Audio"));
    EXPECT_EQ(song.audioCodec, QStringLiteral("mp3"));
    // An audio file leaves the picture fields unset and not zero.
    EXPECT_FALSE(song.width);
    EXPECT_FALSE(song.videoCodec);
    EXPECT_FALSE(song.frameRate);
    const LibraryMediaMetadata picture = read(item(tarvo::test::TestMedia::png(), QStringLiteral("photo.PNG")));
    EXPECT_EQ(picture.mediaType, QStringLiteral("Image"));
    EXPECT_EQ(picture.resolution(), QStringLiteral("64 x 48"));
    // One run each for the video, the song and the picture; the repeated read added none.
    EXPECT_EQ(probes, 3);

    // A changed file is probed again; a deleted one is unavailable and its row stays.
    {
        // Sixteen more bytes change the file's size. The inner block closes the file, so the data
        // is written out before the next read.
        QFile file(root + QStringLiteral("/song.mp3"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(16, '\0'));
    }
    read(songItem);
    EXPECT_EQ(probes, 4);
    QFile::remove(root + QStringLiteral("/photo.PNG"));
    // Built by hand, because item() would copy the picture back into place.
    LibraryMediaItem gone;
    gone.id = QStringLiteral("media_photo.PNG");
    gone.path = root;
    gone.filename = QStringLiteral("photo.PNG");
    EXPECT_EQ(read(gone).probeError, QStringLiteral("File is unavailable"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_media_metadata WHERE media_item_id = 'media_photo.PNG'")), 1);
}

TEST_F(LibraryMediaMetadataTest, AMissingToolIsNotKeptAndAHangingOneIsKilledAtTheLimit)
{
    const LibraryMediaItem video = item(tarvo::test::TestMedia::mp4(1), QStringLiteral("a.mp4"));
    // Nothing has been put at this path, so the service reports the tool as unavailable without
    // calling the runner, and the count stays at 0.
    ffprobe = env.path(QStringLiteral("bin/ffprobe"));
    EXPECT_EQ(read(video).probeError, QStringLiteral("Media metadata tool is unavailable"));
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_media_metadata WHERE media_item_id = 'media_a.mp4'")), 0);
    // Once the tool is installed the unchanged file shows its facts, not the old absence.
    ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const LibraryMediaMetadata facts = read(video);
    EXPECT_FALSE(facts.probeError) << facts.probeError.value_or(QString()).toStdString();
    EXPECT_TRUE(facts.videoCodec);
    EXPECT_EQ(probes, 1);

    const QString pidFile = env.path(QStringLiteral("hang.pid"));
    // The script writes down its process id and then uses exec, so sleep takes over that same id.
    // The id in the file is thus the process that has to be killed.
    ffprobe = env.writeFile(QStringLiteral("bin/hanging-ffprobe"),
                            QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());
    QFile::setPermissions(ffprobe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Far below the sixty seconds of sleep, so only the limit can end this read early.
    limit = std::chrono::milliseconds(500);
    const LibraryMediaItem other = item(tarvo::test::TestMedia::mp4(1), QStringLiteral("b.mp4"));
    EXPECT_EQ(read(other).probeError, QStringLiteral("Could not read media metadata"));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QString proc = QStringLiteral("/proc/") + QString::fromUtf8(pid.readAll()).trimmed();
    // The process may take a moment to vanish from /proc after the read returns, so this polls for
    // up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(proc); }, 5000)) << proc.toStdString();
}

TEST(LibraryMediaMetadataParsing, ProbeOutputMapsByTheValueRules)
{
    // Mixes usable and unusable values. The stream 7 is not an object and is skipped, " vp9 " is
    // trimmed, and the width is accepted as text. A rate of 0/0 and a duration of N/A leave their
    // fields unset. The video stream makes this a Video although the name ends in .zip.
    const auto parsed = LibraryMediaMetadataService::fromProbeOutput(
        QStringLiteral("m"), QStringLiteral("x.zip"),
        QStringLiteral(R"({"streams":[7,{"codec_type":"video","codec_name":" vp9 ","width":"640","height":360,
            "r_frame_rate":"0/0"}],"format":{"duration":"N/A","bit_rate":"128000","format_name":"webm"}})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mediaType, QStringLiteral("Video"));
    EXPECT_EQ(parsed->videoCodec, QStringLiteral("vp9"));
    EXPECT_EQ(parsed->width, 640);
    EXPECT_FALSE(parsed->frameRate);
    EXPECT_FALSE(parsed->durationMillis);
    EXPECT_EQ(parsed->bitrate, 128000);
    // Output is refused as a whole when its top level is not an object or when streams is not an
    // array.
    EXPECT_FALSE(LibraryMediaMetadataService::fromProbeOutput(QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("[]")));
    EXPECT_FALSE(LibraryMediaMetadataService::fromProbeOutput(QStringLiteral("m"), QStringLiteral("a"),
                                                              QStringLiteral(R"({"streams":{}})")));
    // A rate without a slash is taken as a plain number.
    EXPECT_EQ(LibraryMediaMetadataService::rateOf(QStringLiteral("25")), 25.0);
    EXPECT_EQ(LibraryMediaMetadataService::mediaTypeOf(QStringLiteral("photo.JPG")), QStringLiteral("Image"));
}
