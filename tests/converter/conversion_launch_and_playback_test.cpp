#include "core/navigation/studio_launch_request.h"
#include "features/converter/domain/services/conversion_playback_adapter.h"
#include "features/converter/presentation/providers/converter_providers.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

TEST(ConversionPlaybackAdapter, StableNegativeIdsAndTheEntityOfAnOutput)
{
    // The same text must give the same id each time, and the minus sign keeps it below zero. For
    // abc the masked hash is 440920331, so the id is -440920331.
    const qint64 abc = ConversionPlaybackAdapter::stablePlaybackId(QStringLiteral("abc"));
    // FNV-1a over "abc", masked to 31 bits.
    EXPECT_EQ(abc, -(qint64(0x1A47E90B) & 0x7FFFFFFF));
    EXPECT_EQ(abc, ConversionPlaybackAdapter::stablePlaybackId(QStringLiteral("abc")));
    EXPECT_NE(abc, ConversionPlaybackAdapter::stablePlaybackId(QStringLiteral("abd")));
    // The mask belongs to the step for each code unit, so empty text skips it. The result is
    // beyond what 31 bits hold and needs the 64-bit type.
    EXPECT_EQ(ConversionPlaybackAdapter::stablePlaybackId(QString()), -2166136261LL) << "no code unit: the unmasked start";

    ConversionJob job;
    job.id = QStringLiteral("abc");
    job.outputPath = QStringLiteral("/nowhere/clip_converted.mp4");
    job.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    job.duration = std::chrono::milliseconds(61900);
    // Folder, file name, title and URL are all taken from the output path, which does not have to
    // exist. The duration becomes whole seconds by cutting, so 61900 ms gives 61.
    DownloadEntity entity = ConversionPlaybackAdapter::toDownloadEntity(job);
    EXPECT_EQ(entity.id, abc);
    EXPECT_EQ(entity.url, QStringLiteral("file:///nowhere/clip_converted.mp4"));
    EXPECT_EQ(entity.filename, QStringLiteral("clip_converted.mp4"));
    EXPECT_EQ(entity.savePath, QStringLiteral("/nowhere"));
    EXPECT_EQ(entity.status, DownloadStatus::completed);
    EXPECT_EQ(entity.totalBytes, 0) << "a deleted output without a stored size";
    EXPECT_EQ(entity.title, QStringLiteral("clip_converted"));
    EXPECT_EQ(entity.duration, 61);
    EXPECT_EQ(entity.createdAt, job.createdAt);
    EXPECT_EQ(entity.qualityLabel, QStringLiteral("MP4"));
    // A preset name replaces the format as the quality label, and a stored size is used even
    // though the file is gone.
    job.presetName = QStringLiteral("Quick Edit");
    job.outputSize = 42;
    entity = ConversionPlaybackAdapter::toDownloadEntity(job);
    EXPECT_EQ(entity.qualityLabel, QStringLiteral("Quick Edit"));
    EXPECT_EQ(entity.downloadedBytes, 42);
}

TEST(StudioLaunchRequest, IsTakenOnce)
{
    StudioLaunchRequestHolder holder;
    holder.set(StudioLaunchRequest{QStringLiteral("/a.mp4")});
    EXPECT_EQ(takeStudioLaunchRequest(holder)->filePath, QStringLiteral("/a.mp4"));
    // Taking the request empties the holder, so asking again does not open the same file twice.
    EXPECT_FALSE(takeStudioLaunchRequest(holder));
}


TEST(ConversionConfigProvider, StartsAtTheDefaultsAndKeepsWhatAQuickEditSet)
{
    ProviderContainer container;
    ConversionConfigNotifier& config = container.read(conversionConfigProvider);
    EXPECT_EQ(config.value(), ConversionConfig{});
    EXPECT_EQ(config.value().outputFormat, OutputFormat::mp4);
    ConversionConfig edited = config.value();
    edited.volumeDb = -3.0;
    config.set(edited);
    // A second read from the same container returns the notifier that was edited, not a fresh one
    // with defaults.
    EXPECT_EQ(container.read(conversionConfigProvider).value().volumeDb, -3.0);
}

} // namespace
} // namespace tarvo::test
