// A download's route, archive, link filters and transfer tuning on their way to yt-dlp: from the
// start request into the engine's run and the stored plan, and from a stored plan into a retry's
// run.
#include "download_start/start_road_fixture.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace tarvo {

// Readable failures for the records compared below.
static void PrintTo(const NetworkRoute& r, std::ostream* os)
{
    *os << "{proxy " << r.proxyUrl.value_or(QStringLiteral("none")).toStdString() << ", geo " << r.geoBypass << " "
        << r.geoBypassCountry.value_or(QStringLiteral("none")).toStdString() << "}";
}

static void PrintTo(const LinkFilters& f, std::ostream* os)
{
    const auto text = [](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<QString>>)
            return value ? value->toStdString() : std::string("none");
        else
            return value ? std::to_string(*value) : std::string("none");
    };
    *os << "{after " << text(f.dateAfter) << ", before " << text(f.dateBefore) << ", min " << text(f.minDuration)
        << ", max " << text(f.maxDuration) << "}";
}

static void PrintTo(const TransferTuning& t, std::ostream* os)
{
    *os << "{timeout " << t.socketTimeout << ", retries " << t.maxRetries << ", chunk " << t.httpChunkSizeMb << "}";
}

} // namespace tarvo

namespace {

// What a start or a plan chooses of these, each away from the defaults so that a dropped or
// crossed field shows.
struct NetworkChoice {
    NetworkRoute route;
    bool archiveEnabled = false;
    std::optional<QString> archiveFile;
    LinkFilters linkFilters;
    TransferTuning transfer;
    int numSegments = 1;
};

QList<NetworkChoice> choices()
{
    NetworkChoice everything;
    everything.route = {QStringLiteral("http://127.0.0.1:9"), true, QStringLiteral("DE")};
    everything.archiveEnabled = true;
    everything.archiveFile = QStringLiteral("/s/.archive.txt");
    everything.linkFilters = {QStringLiteral("20240101"), QStringLiteral("20241231"), 10, 3600};
    everything.transfer = {.socketTimeout = 45, .maxRetries = 0, .httpChunkSizeMb = 20};
    everything.numSegments = 8;
    NetworkChoice some;
    some.route.geoBypass = true;
    some.linkFilters.maxDuration = 60;
    some.transfer.maxRetries = 9;
    return {everything, some, NetworkChoice{}};
}

// The run and the plan hold the same members (the run's tuning is optional: none leaves yt-dlp's
// own defaults).
template <typename Holder>
void expectChose(const Holder& held, const NetworkChoice& chosen)
{
    EXPECT_EQ(held.route, chosen.route);
    EXPECT_EQ(held.archiveEnabled, chosen.archiveEnabled);
    EXPECT_EQ(held.archiveFile, chosen.archiveFile);
    EXPECT_EQ(held.linkFilters, chosen.linkFilters);
    EXPECT_EQ(held.transfer, chosen.transfer);
    EXPECT_EQ(held.numSegments, chosen.numSegments);
}

using NetworkRoadTest = test::StartRoadTest;

TEST_F(NetworkRoadTest, AStartHandsItsChoicesToTheRunAndKeepsThemInThePlan)
{
    int n = 0;
    for (const NetworkChoice& chosen : choices()) {
        SCOPED_TRACE(++n);
        StartDownloadRequest r = clipRequest(n);
        r.route = chosen.route;
        r.archiveEnabled = chosen.archiveEnabled;
        r.archiveFile = chosen.archiveFile;
        r.linkFilters = chosen.linkFilters;
        r.transfer = chosen.transfer;
        r.numSegments = chosen.numSegments;
        const std::optional<StartedRun> started = startAndStop(r);
        ASSERT_TRUE(started.has_value());
        expectChose(started->run, chosen);
        expectChose(started->plan, chosen);
    }
}

TEST_F(NetworkRoadTest, ARetryRunsWithTheChoicesOfItsStoredPlan)
{
    int n = 0;
    for (const NetworkChoice& chosen : choices()) {
        SCOPED_TRACE(++n);
        RetryDownloadPlan stored;
        stored.videoFormat = QStringLiteral("mp4");
        stored.route = chosen.route;
        stored.archiveEnabled = chosen.archiveEnabled;
        stored.archiveFile = chosen.archiveFile;
        stored.linkFilters = chosen.linkFilters;
        stored.transfer = chosen.transfer;
        stored.numSegments = chosen.numSegments;
        const std::optional<YtDlpDownloadRequest> run = retryAndStop(stored, n);
        ASSERT_TRUE(run.has_value());
        expectChose(*run, chosen);
    }
}

} // namespace
