// A live item that already has its download goes on with that download: the queue runs it again,
// else the item goes back to live watch, else it fails; any other item is prepared as usual.
#include "features/source_execution/domain/live_item_resume.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

// Runs resumeLiveExecutionItem() over a table of items and service answers, comparing the outcome
// and the exact order of service calls. Each row gets fresh services that log their calls and
// answer as the row says. An empty outcome means the function declined the item.
TEST(LiveItemResume, TheQueueThenLiveWatchThenAFailure)
{
    struct Case {
        const char* name;
        std::optional<QString> liveStatus;
        std::optional<qint64> downloadId;
        bool queueTakesIt;
        bool watchTakesIt;
        std::optional<PlaylistMaterializationOutcome> outcome;
        QStringList calls;
    };
    using O = PlaylistMaterializationOutcome;
    // The first three rows offer services that would both accept, so their empty call lists show
    // that neither is even asked. In the last three, live watch is tried only after the queue
    // refused.
    const std::vector<Case> cases = {
        {"not live", std::nullopt, 7, true, true, std::nullopt, {}},
        {"was live", QStringLiteral("was_live"), 7, true, true, std::nullopt, {}},
        {"live without a download yet", QStringLiteral("is_live"), std::nullopt, true, true, std::nullopt, {}},
        {"the queue runs it again", QStringLiteral("is_live"), 7, true, true, O::queued, {"resume 7"}},
        {"back to live watch", QStringLiteral("is_live"), 7, false, true, O::deferred, {"resume 7", "watch 7"}},
        {"neither", QStringLiteral("is_live"), 7, false, false, O::failed, {"resume 7", "watch 7"}},
    };
    for (const Case& c : cases) {
        QStringList calls;
        LiveItemResumeServices services;
        services.resumeDownload = [&calls, &c](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("resume %1").arg(id);
            co_return c.queueTakesIt;
        };
        services.returnToLiveWatch = [&calls, &c](qint64 id) -> QCoro::Task<bool> {
            calls << QStringLiteral("watch %1").arg(id);
            co_return c.watchTakesIt;
        };
        PlaylistExecutionItem item;
        item.videoId = QStringLiteral("v");
        item.liveStatus = c.liveStatus;
        item.downloadId = c.downloadId;
        const std::optional<PlaylistMaterializationResult> result = awaitTask(resumeLiveExecutionItem(item, services));
        EXPECT_EQ(calls, c.calls) << c.name;
        // Stops the test on a mismatch, since the outcome is dereferenced below.
        ASSERT_EQ(result.has_value(), c.outcome.has_value()) << c.name;
        if (!result)
            continue;
        EXPECT_EQ(result->outcome, *c.outcome) << c.name;
        // The result must link the download the item already had, not a new one.
        if (result->outcome == O::queued) {
            EXPECT_EQ(result->linkedDownloadIds(), QList<qint64>{7}) << c.name;
        }
        // The message is compared exactly, so changing this key in the code breaks the test.
        if (result->outcome == O::failed) {
            EXPECT_EQ(result->errorMessage, QStringLiteral("live_download_resume_failed")) << c.name;
        }
    }
}
