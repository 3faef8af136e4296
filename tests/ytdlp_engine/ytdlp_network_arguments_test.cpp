// The network and filter options of a download as they reach yt-dlp's command line: the geo
// bypass, the download archive, the date and duration filters and the transfer tuning.
#include "ytdlp_engine/ytdlp_argument_picks.h"
#include "support/qt_printers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The network and filter options in the order given, each with its value where it takes one.
QStringList networkArguments(const YtDlpDownloadRequest& request)
{
    static const QSet<QString> flags{QStringLiteral("--geo-bypass")};
    static const QSet<QString> withValue{QStringLiteral("--geo-bypass-country"), QStringLiteral("--download-archive"),
                                         QStringLiteral("--dateafter"),          QStringLiteral("--datebefore"),
                                         QStringLiteral("--match-filter"),       QStringLiteral("--socket-timeout"),
                                         QStringLiteral("--retries"),            QStringLiteral("--http-chunk-size"),
                                         QStringLiteral("-N")};
    return test::argumentsAmong(request, flags, withValue);
}

} // namespace

TEST(YtDlpNetworkArguments, EachOptionReachesTheCommandLineAsBefore)
{
    using Set = void (*)(YtDlpDownloadRequest&);
    const struct {
        const char* name;
        Set set;
        QStringList expected;
    } cases[] = {
        {"nothing asked: the tool's own defaults", [](YtDlpDownloadRequest&) {}, {}},
        {"geo bypass from anywhere", [](YtDlpDownloadRequest& r) { r.route.geoBypass = true; }, {"--geo-bypass"}},
        {"geo bypass as from a country",
         [](YtDlpDownloadRequest& r) {
             r.route.geoBypass = true;
             r.route.geoBypassCountry = QStringLiteral(" de ");
         },
         {"--geo-bypass-country", "DE"}},
        {"a country that is no two-letter code",
         [](YtDlpDownloadRequest& r) {
             r.route.geoBypass = true;
             r.route.geoBypassCountry = QStringLiteral("DEU");
         },
         {"--geo-bypass"}},
        {"a country without the switch", [](YtDlpDownloadRequest& r) { r.route.geoBypassCountry = QStringLiteral("DE"); }, {}},
        {"the archive kept",
         [](YtDlpDownloadRequest& r) {
             r.archiveEnabled = true;
             r.archiveFile = QStringLiteral("/s/.archive.txt");
         },
         {"--download-archive", "/s/.archive.txt"}},
        {"an archive file without the switch",
         [](YtDlpDownloadRequest& r) { r.archiveFile = QStringLiteral("/s/.archive.txt"); }, {}},
        {"the archive switched on without a file", [](YtDlpDownloadRequest& r) { r.archiveEnabled = true; }, {}},
        {"the archive switched on with an empty file",
         [](YtDlpDownloadRequest& r) {
             r.archiveEnabled = true;
             r.archiveFile = QString();
         },
         {}},
        {"both dates",
         [](YtDlpDownloadRequest& r) {
             r.linkFilters.dateAfter = QStringLiteral("20240101");
             r.linkFilters.dateBefore = QStringLiteral("20241231");
         },
         {"--dateafter", "20240101", "--datebefore", "20241231"}},
        {"empty dates",
         [](YtDlpDownloadRequest& r) {
             r.linkFilters.dateAfter = QString();
             r.linkFilters.dateBefore = QString();
         },
         {}},
        {"the shortest length alone", [](YtDlpDownloadRequest& r) { r.linkFilters.minDuration = 10; }, {"--match-filter", "duration >= 10"}},
        {"the longest length alone", [](YtDlpDownloadRequest& r) { r.linkFilters.maxDuration = 0; }, {"--match-filter", "duration <= 0"}},
        {"both lengths in one filter",
         [](YtDlpDownloadRequest& r) {
             r.linkFilters.minDuration = 10;
             r.linkFilters.maxDuration = 3600;
         },
         {"--match-filter", "duration >= 10 & duration <= 3600"}},
        {"the transfer tuning",
         [](YtDlpDownloadRequest& r) {
             r.transfer = TransferTuning{.socketTimeout = 45, .maxRetries = 7, .httpChunkSizeMb = 20};
             r.numSegments = 8;
         },
         {"--socket-timeout", "45", "--retries", "7", "--http-chunk-size", "20M", "-N", "8"}},
        {"a stored plan's defaults",
         [](YtDlpDownloadRequest& r) {
             r.transfer = TransferTuning{};
             r.numSegments = 1;
         },
         {"--socket-timeout", "30", "--retries", "3", "--http-chunk-size", "10M"}},
        {"no retries at all",
         [](YtDlpDownloadRequest& r) {
             r.transfer = TransferTuning{.socketTimeout = 30, .maxRetries = 0, .httpChunkSizeMb = 10};
         },
         {"--socket-timeout", "30", "--retries", "0", "--http-chunk-size", "10M"}},
        {"values that leave the tool's defaults",
         [](YtDlpDownloadRequest& r) {
             r.transfer = TransferTuning{.socketTimeout = 0, .maxRetries = -1, .httpChunkSizeMb = 0};
             r.numSegments = 0;
         },
         {}},
        {"segments alone", [](YtDlpDownloadRequest& r) { r.numSegments = 4; }, {"-N", "4"}},
        {"everything at once, in the tool's order",
         [](YtDlpDownloadRequest& r) {
             r.numSegments = 4;
             r.linkFilters.maxDuration = 60;
             r.linkFilters.dateBefore = QStringLiteral("20241231");
             r.archiveEnabled = true;
             r.archiveFile = QStringLiteral("/a");
             r.route.geoBypass = true;
             r.transfer = TransferTuning{.socketTimeout = 15, .maxRetries = 3, .httpChunkSizeMb = 10};
         },
         {"--geo-bypass", "--download-archive", "/a", "--datebefore", "20241231", "--match-filter", "duration <= 60",
          "--socket-timeout", "15", "--retries", "3", "--http-chunk-size", "10M", "-N", "4"}},
    };
    for (const auto& c : cases) {
        YtDlpDownloadRequest request;
        request.url = QStringLiteral("https://example.com/watch?v=1");
        c.set(request);
        EXPECT_EQ(networkArguments(request), c.expected) << c.name;
    }
}
