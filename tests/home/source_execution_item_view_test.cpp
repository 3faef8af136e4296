/*
 * Checks how a stored playlist execution and its optional item counts turn into what a list row
 * shows: status label, title, platform, thumbnail, retry, sign-in and the place a click opens. The
 * two builders supply a plain session and a summary, and a test changes just the fields its case
 * turns on. Labels are compared as localization keys, so no language has to be loaded.
 */
#include "features/home/domain/history/source_execution_item_view.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

PlaylistExecutionSession session(PlaylistExecutionState state)
{
    PlaylistExecutionSession s;
    s.id = "e1";
    s.title = "Mix";
    s.sourcePlatform = "youtube";
    s.sourceUrl = "https://www.youtube.com/playlist?list=PL1";
    s.thumbnail = "https://img.test/mix.jpg";
    s.state = state;
    return s;
}

// The order of the arguments is items, completed, failed, cancelled, missed, recovering: counts(3,
// 1, 0, 0, 2) means three items, one completed and two missed.
PlaylistExecutionHistorySummary counts(int items, int completed, int failed, int cancelled, int missed = 0,
                                       int recovering = 0)
{
    PlaylistExecutionHistorySummary s;
    s.itemCount = items;
    s.completedCount = completed;
    s.failedCount = failed;
    s.cancelledCount = cancelled;
    s.missedCount = missed;
    s.recoveringCount = recovering;
    return s;
}

TEST(SourceExecutionItemView, StatusLabels)
{
    using S = PlaylistExecutionState;
    struct Case {
        const char* name;
        S state;
        std::optional<PlaylistExecutionHistorySummary> summary;
        PlaylistExecutionControlIntent intent;
        const char* label;
    };
    const auto run = PlaylistExecutionControlIntent::run;
    // Several rows pin precedence between conditions that hold together. The first two share the
    // same state and counts with one recovering item, and the pause intent alone turns recovering
    // into paused. One completed item among three likewise makes a session that needs attention
    // read as completed.
    const Case cases[] = {
        {"paused beats recovering", S::active, counts(3, 0, 0, 0, 0, 1), PlaylistExecutionControlIntent::pause,
         "downloadStatus.paused"},
        {"recovering", S::active, counts(3, 0, 0, 0, 0, 1), run, "playlistExecution.recovering"},
        {"only cancelled", S::completed, counts(2, 0, 0, 2), run, "downloadStatus.cancelled"},
        {"no counts", S::completed, std::nullopt, run, "downloadStatus.completed"},
        {"failed, nothing completed", S::completed, counts(2, 0, 2, 0), run, "downloadStatus.failed"},
        {"needs attention with one done", S::needsAttention, counts(3, 1, 2, 0), run, "downloadStatus.completed"},
        {"all missed or finished", S::active, counts(3, 1, 0, 0, 2), run, "playlistExecution.missed"},
        {"queueing", S::queueing, std::nullopt, run, "playlistExecution.queueing"},
        {"fetching", S::preparing, std::nullopt, run, "home.extractionFetching"},
    };
    for (const Case& c : cases) {
        PlaylistExecutionSession s = session(c.state);
        s.controlIntent = c.intent;
        EXPECT_EQ(SourceExecutionItemView({s, c.summary}).statusLabel(), c.label) << c.name;
    }
}

TEST(SourceExecutionItemView, RecordFallbacksRetryAndSignIn)
{
    PlaylistExecutionSession s = session(PlaylistExecutionState::active);
    SourceExecutionItemView view{s, std::nullopt};
    EXPECT_EQ(view.title(), "Mix");
    EXPECT_EQ(view.platform(), "youtube");
    EXPECT_EQ(view.thumbnail(), "https://img.test/mix.jpg");
    // The spaces and the capital letter are deliberate: the name must still count as unknown, and
    // the thumbnail is then withheld although the session has one.
    s.sourcePlatform = " Unknown ";
    EXPECT_FALSE(SourceExecutionItemView({s, std::nullopt}).thumbnail());

    PlaylistExecutionSession choosing = session(PlaylistExecutionState::awaitingChoice);
    EXPECT_TRUE(SourceExecutionItemView({choosing, std::nullopt}).canRetry());
    EXPECT_EQ(sourceExecutionOpenTarget(choosing), SourceExecutionOpenTarget::chooseOptions);
    choosing.state = PlaylistExecutionState::active;
    // The state changes together with the projection, so the right panel is expected for an active
    // session projected as an item.
    choosing.historyProjection = "item";
    EXPECT_EQ(sourceExecutionOpenTarget(choosing), SourceExecutionOpenTarget::rightPanel);

    PlaylistExecutionSession failed = session(PlaylistExecutionState::failed);
    failed.errorSummary = "Sign in to confirm you're not a bot";
    // The error text asks for a sign-in, yet in this paused session signing in must not be offered
    // as the remedy, while the row still counts as a failure.
    failed.controlIntent = PlaylistExecutionControlIntent::pause;
    EXPECT_TRUE(SourceExecutionItemView({failed, std::nullopt}).isFailure());
    EXPECT_FALSE(SourceExecutionItemView({failed, std::nullopt}).signInResolvesFailure());
}

} // namespace
