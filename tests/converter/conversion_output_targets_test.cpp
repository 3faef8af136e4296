/*
 * Checks how output paths are named, numbered, tried for writing and cleaned up, against a
 * temporary folder and with no ffmpeg run. A name is first built from the input and the config,
 * then passed to a numbering step that asks a caller-supplied predicate whether a path is free, so
 * disk contents and claims of other jobs can both count. The later tests cover the folder check
 * before a job and the removal of partial and intermediate files after one.
 */
#include "features/converter/data/services/conversion_output_targets.h"

#include "core/errors/app_exception.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvo {
namespace {

class ConversionOutputTargetsTest : public test::TempEnvTest {
protected:
    QString at(const QString& name) const { return env.path(name); }
    // The predicate handed to the numbering calls: a target is free when nothing exists at it.
    // Tests with other rules pass their own lambda of the same shape.
    ConversionOutputTargets::Available freeOnDisk() const
    {
        return [](const QString& target) { return !ConversionOutputTargets::exists(target); };
    }
};

// QString::arg replaces markers such as %1 wherever they stand, so a file name that holds them
// would be garbled if the number were filled in through the path itself.
TEST_F(ConversionOutputTargetsTest, TakenTargetsHoldingPercentDigitsAreNumberedAsTheyAre)
{
    // Both the plain name and number 1 are taken, so the search has to go on to 2.
    const QSet<QString> taken{at(QStringLiteral("Sale 50%1_converted.mp4")), at(QStringLiteral("Sale 50%1_converted_1.mp4"))};
    const auto free = [&taken](const QString& target) { return !taken.contains(target); };
    EXPECT_EQ(ConversionOutputTargets::firstAvailable(at(QStringLiteral("Sale 50%1_converted.mp4")), false, free),
              at(QStringLiteral("Sale 50%1_converted_2.mp4")));
    // The path itself is not in the taken set, yet the result is numbered: nextAvailable starts at
    // _1 without trying the given name, unlike firstAvailable.
    EXPECT_EQ(ConversionOutputTargets::nextAvailable(at(QStringLiteral("%1%2 parts")), true, free),
              at(QStringLiteral("%1%2 parts_1")));
}

TEST_F(ConversionOutputTargetsTest, NamesByTheSettings)
{
    const QString clip = at(QStringLiteral("clip.mkv"));
    ConversionConfig plain;
    // A default config gives mp4 whatever the input's extension is; the mkv ending is dropped, not
    // kept in front.
    EXPECT_EQ(ConversionOutputTargets::candidate(clip, plain), at(QStringLiteral("clip_converted.mp4")));
    EXPECT_EQ(ConversionOutputTargets::candidate(clip, plain, std::nullopt, std::nullopt, QStringLiteral("compressed")),
              at(QStringLiteral("clip_compressed.mp4")));

    ConversionConfig thumb;
    thumb.extractThumbnail = true;
    // The second is cut, not rounded: 12.7 becomes 12s in the name.
    thumb.thumbnailTimestamp = 12.7;
    EXPECT_EQ(ConversionOutputTargets::candidate(at(QStringLiteral("talk.mp4")), thumb), at(QStringLiteral("talk_thumb_12s.jpg")));
    thumb.framesImageExt = QStringLiteral("png");
    EXPECT_EQ(ConversionOutputTargets::candidate(at(QStringLiteral("talk.mp4")), thumb), at(QStringLiteral("talk_thumb_12s.png")));

    ConversionConfig trimmed;
    trimmed.trim = TrimRange{0, 1};
    // With a trim and a removed audio track both set, the trim decides the suffix.
    trimmed.removeAudio = true;
    EXPECT_EQ(ConversionOutputTargets::candidate(clip, trimmed), at(QStringLiteral("clip_trimmed.mp4")));
    ConversionConfig layout;
    // The dot in the layout turns into an underscore, so 5.1_to_stereo reads 5_1_to_stereo and the
    // name keeps a single dot before its extension.
    layout.channelLayout = QStringLiteral("5.1_to_stereo");
    layout.outputFormat = OutputFormat::m4a;
    EXPECT_EQ(ConversionOutputTargets::candidate(clip, layout), at(QStringLiteral("clip_5_1_to_stereo.m4a")));

    // A custom name replaces stem and suffix together. Outer spaces and the trailing dot go and
    // the colon becomes an underscore, which leaves my_clip.
    EXPECT_EQ(ConversionOutputTargets::candidate(clip, plain, QStringLiteral(" my:clip. ")), at(QStringLiteral("my_clip.mp4")));
    // A name of dots alone is stripped to nothing, so just the extension remains.
    EXPECT_EQ(ConversionOutputTargets::candidate(clip, plain, QStringLiteral("...")), at(QStringLiteral(".mp4")));

    // A split writes many files, so its target is a folder name without an extension.
    ConversionConfig split;
    split.splitInterval = 10;
    EXPECT_EQ(ConversionOutputTargets::candidate(at(QStringLiteral("movie.mp4")), split), at(QStringLiteral("movie_segments")));
    split.splitAsFrames = true;
    // The interval is still 10 here, but splitting as frames takes precedence for the suffix. The
    // last argument replaces the input's folder.
    EXPECT_EQ(ConversionOutputTargets::candidate(at(QStringLiteral("movie.mp4")), split, std::nullopt, at(QStringLiteral("o"))),
              at(QStringLiteral("o/movie_frames")));
    EXPECT_EQ(ConversionOutputTargets::normalizeSplitOutputPath(at(QStringLiteral("trip.part"))), at(QStringLiteral("trip")));
}

TEST_F(ConversionOutputTargetsTest, TakenNamesAreNumberedAndKeysIgnoreCase)
{
    env.writeFile(QStringLiteral("clip_converted.mp4"), "x");
    QDir().mkpath(at(QStringLiteral("movie_segments")));
    EXPECT_EQ(ConversionOutputTargets::firstAvailable(at(QStringLiteral("clip_converted.mp4")), false, freeOnDisk()),
              at(QStringLiteral("clip_converted_1.mp4")));
    EXPECT_EQ(ConversionOutputTargets::firstAvailable(at(QStringLiteral("movie_segments")), true, freeOnDisk()),
              at(QStringLiteral("movie_segments_1")));
    // The number is appended to the whole stem, not counted up: clip_converted_1 gives
    // clip_converted_1_1, although the given name is free on disk.
    EXPECT_EQ(ConversionOutputTargets::nextAvailable(at(QStringLiteral("clip_converted_1.mp4")), false, freeOnDisk()),
              at(QStringLiteral("clip_converted_1_1.mp4")));

    // The key resolves . and .. and folds case, so two spellings of one path compare equal.
    EXPECT_EQ(ConversionOutputTargets::key(QStringLiteral("/Out/A.MP4")), ConversionOutputTargets::key(QStringLiteral("/out/./x/../a.mp4")));
    // A claim by another job makes a name unavailable though nothing is on disk.
    const QSet<QString> claimed{ConversionOutputTargets::key(at(QStringLiteral("b_converted.mp4")))};
    auto available = [&](const QString& target) {
        return !ConversionOutputTargets::exists(target) && !claimed.contains(ConversionOutputTargets::key(target));
    };
    // The claim was stored in lower case and still blocks this spelling, while the returned path
    // keeps the caller's capitals.
    EXPECT_EQ(ConversionOutputTargets::firstAvailable(at(QStringLiteral("B_Converted.mp4")), false, available),
              at(QStringLiteral("B_Converted_1.mp4")));
}

TEST_F(ConversionOutputTargetsTest, WriteTestLeavesNothingAndReadOnlyFoldersFail)
{
    // Neither level exists beforehand, so the call has to create the whole chain.
    const QString fresh = at(QStringLiteral("new/deeper"));
    ConversionOutputTargets::ensureWritableFolder(fresh);
    // Hidden entries are listed too, so a leftover dot file from the write test would also fail
    // this.
    EXPECT_TRUE(QDir(fresh).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    try {
        // The kernel refuses new folders under /proc even to root, so this half can run before the
        // root check below.
        ConversionOutputTargets::ensureWritableFolder(QStringLiteral("/proc/tarvo-output"));
        ADD_FAILURE() << "a folder under /proc was made";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot create output directory: /proc/tarvo-output"));
    }

    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString locked = at(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // The execute bit stays so that the folder can still be entered; the missing write bit is the
    // one obstacle.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        ConversionOutputTargets::ensureWritableFolder(locked);
        ADD_FAILURE() << "a read-only folder passed";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Output directory is not writable: ") + locked);
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ConversionOutputTargetsTest, PartialOutputsGoButStrangersStay)
{
    const QString file = env.writeFile(QStringLiteral("a_converted.mp4"), "partial");
    ConversionOutputTargets::deletePartialOutput(file, false, at(QStringLiteral("a.mp4")));
    EXPECT_FALSE(QFile::exists(file));

    env.writeFile(QStringLiteral("clip_segments/clip_segment_000.mkv"), "1");
    env.writeFile(QStringLiteral("clip_segments/clip_segment_001.mkv"), "2");
    // The folder holds nothing but segments named after the input clip.mkv, so it is removed along
    // with them.
    ConversionOutputTargets::deletePartialOutput(at(QStringLiteral("clip_segments")), true, at(QStringLiteral("clip.mkv")));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("clip_segments"))));

    env.writeFile(QStringLiteral("pics/clip_frame_0001.jpg"), "1");
    // This file does not carry the input's stem, so it must survive, and the folder with it.
    env.writeFile(QStringLiteral("pics/holiday.jpg"), "mine");
    ConversionOutputTargets::deletePartialOutput(at(QStringLiteral("pics")), true, at(QStringLiteral("clip.mkv")));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("pics/clip_frame_0001.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("pics/holiday.jpg"))));
}

} // namespace
} // namespace tarvo

namespace {

// The intermediate files named after an output go; others beside it, and the output, stay.
TEST(ConversionTempFiles, TheLeftoversNamedAfterTheOutputGoAndNothingElse)
{
    tarvo::test::TempEnvironment env;
    // The inner dot matters: the stem is clip.stable, not clip. Cutting at the first dot would
    // wrongly match clip_palette.png, which is in the kept list.
    const QString output = env.path(QStringLiteral("clip.stable.mp4"));
    const QStringList leftovers{env.path(QStringLiteral("clip.stable_vidstab_pass1.trf")), env.path(QStringLiteral("clip.stable_palette.png"))};
    const QStringList kept{output, env.path(QStringLiteral("clip_palette.png")), env.path(QStringLiteral("other_palette.png"))};
    for (const QString& path : leftovers + kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    tarvo::ConversionOutputTargets::cleanupTempFiles(output);
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // Nothing there: nothing to do.
    tarvo::ConversionOutputTargets::cleanupTempFiles(output);
}

} // namespace
