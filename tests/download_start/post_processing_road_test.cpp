// A download's post-processing choices on their way to yt-dlp: from the start request into the
// engine's run and the stored plan, and from a stored plan into a retry's run.
#include "download_start/start_road_fixture.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Each choice away from a plain download's, so that a dropped or crossed field shows.
QList<PostProcessingOptions> choices()
{
    PostProcessingOptions everything{.embedSubtitles = true,
                                     .writeThumbnail = true,
                                     .embedThumbnail = true,
                                     .embedMetadata = true,
                                     .embedChapters = true,
                                     .sponsorBlockEnabled = true,
                                     .sponsorBlockAction = QStringLiteral("mark"),
                                     .sponsorBlockCategories = {QStringLiteral("intro"), QStringLiteral("outro")},
                                     .forceRemux = true};
    PostProcessingOptions some;
    some.writeThumbnail = true;
    some.embedChapters = true;
    some.sponsorBlockCategories.clear();
    return {everything, some, PostProcessingOptions{}};
}

using PostProcessingRoadTest = test::StartRoadTest;

TEST_F(PostProcessingRoadTest, AStartHandsItsChoicesToTheRunAndKeepsThemInThePlan)
{
    int n = 0;
    for (const PostProcessingOptions& chosen : choices()) {
        SCOPED_TRACE(++n);
        StartDownloadRequest r = clipRequest(n);
        r.postProcessing = chosen;
        const std::optional<StartedRun> started = startAndStop(r);
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(started->run.postProcessing, chosen);
        EXPECT_EQ(started->plan.postProcessing, chosen);
    }
}

TEST_F(PostProcessingRoadTest, ARetryRunsWithTheChoicesOfItsStoredPlan)
{
    int n = 0;
    for (const PostProcessingOptions& chosen : choices()) {
        SCOPED_TRACE(++n);
        RetryDownloadPlan stored;
        stored.videoFormat = QStringLiteral("mp4");
        stored.postProcessing = chosen;
        const std::optional<YtDlpDownloadRequest> run = retryAndStop(stored, n);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->postProcessing, chosen);
    }
}

} // namespace
