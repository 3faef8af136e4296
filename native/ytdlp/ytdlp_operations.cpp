/*
 * Decodes the yt-dlp requests, turns them into command options with a time limit, and writes the
 * resulting JSON back as typed records. For a run, a read function first takes the arguments in
 * wire order and checks them, then the handler calls runYtDlpJson and converts the document. Bad
 * arguments thus end as an OperationError before any process starts. Progress parsing and attempt
 * commands start no yt-dlp run: one parses a line, the other acts on a process already in the
 * registry.
 */
#include "ytdlp/ytdlp_operations.h"

#include "contained/contained_process_registry.h"
#include "runtime/dispatcher.h"
#include "ytdlp/ytdlp_progress_parser.h"
#include "ytdlp/ytdlp_records.h"
#include "ytdlp/ytdlp_runner.h"

#include <nlohmann/json.hpp>

namespace tarvo::native {

using native_abi::Operation;
using nlohmann::json;

namespace {

constexpr std::chrono::seconds kListingTimeLimit{58};
constexpr std::chrono::seconds kMetadataTimeLimit{20};
constexpr std::chrono::seconds kSearchTimeLimit{30};
constexpr std::chrono::seconds kExtractDefaultTimeLimit{30};
constexpr uint32_t kMaxSearchResults = 50;
constexpr uint32_t kMaxSearchPageEntries = 51;

std::optional<std::string> optText(WireReader& in)
{
    return in.option([&] { return in.text(); });
}

// The cookie, proxy and Deno arguments that close every listing and search request.
void readSourceOptions(WireReader& in, YtDlpSourceOptions& source)
{
    // These calls follow the wire order, and an absent option is still read, so reordering them
    // would shift the arguments that follow.
    source.cookiesFile = optText(in);
    source.cookiesFromBrowser = optText(in);
    source.proxyUrl = optText(in);
    source.denoPath = optText(in);
}

std::vector<std::string> listingOptions(const YtDlpListingWindow& window)
{
    std::vector<std::string> options{"-J", "--flat-playlist", "--yes-playlist"};
    // A window over the whole list adds no option. A reversed one throws from itemsSpec, so the
    // request fails before yt-dlp is started.
    if (auto items = window.itemsSpec())
        options.insert(options.end(), {"--playlist-items", *items});
    return options;
}

// The result refers into document or to the shared empty array, so document must outlive it; the
// handlers keep it in a local variable for that reason. A document without an entries array counts
// as an empty list.
const json& entriesOf(const json& document)
{
    static const json empty = json::array();
    auto it = document.find("entries");
    return it != document.end() && it->is_array() ? *it : empty;
}

template <class Record, class F>
void writeEntries(WireWriter& out, const json& entries, F fromJson)
{
    // The count goes out ahead of the records, so entries that are not objects have to be left out
    // of it by the same test as in the second loop. Otherwise the reader would expect more records
    // than follow.
    size_t count = 0;
    for (const auto& entry : entries)
        count += entry.is_object() ? 1 : 0;
    out.listCount(count);
    for (const auto& entry : entries)
        if (entry.is_object())
            write(out, Record(fromJson(entry)));
}

// Uses the same test as writeEntries, so the number given to countFrom is the number of records
// written.
size_t objectCount(const json& entries)
{
    size_t count = 0;
    for (const auto& entry : entries)
        count += entry.is_object() ? 1 : 0;
    return count;
}

} // namespace

// Positions start at 1, a start of 0 means 1, and an end of 0 means no upper limit. So 21 and 40
// give "21:40", 21 and 0 give "21:", 0 and 5 give "1:5", and 0 and 0 give nothing, which asks for
// the whole list.
std::optional<std::string> YtDlpListingWindow::itemsSpec() const
{
    if (start <= 1 && end == 0)
        return std::nullopt;
    const uint32_t first = std::max<uint32_t>(start, 1);
    if (end != 0 && end < first)
        throw OperationError("invalid listing window " + std::to_string(start) + " to " + std::to_string(end));
    return std::to_string(first) + ":" + (end ? std::to_string(end) : std::string());
}

// Works out the length of the list when the window shows where it ends. For 21 to 40, 7 entries
// mean the list ended at 20 + 7 = 27, but 20 entries fill the window and leave the total unknown.
// A window without an end gives a count in every case. itemsSpec must have accepted the window
// first, because the subtraction relies on end not being below first.
std::optional<uint32_t> YtDlpListingWindow::countFrom(size_t received) const
{
    const uint64_t first = std::max<uint32_t>(start, 1);
    if (end == 0 || received < uint64_t(end) - first + 1)
        return uint32_t(std::min<uint64_t>(first - 1 + received, UINT32_MAX));
    return std::nullopt;
}

YtDlpInvocation readExtractInfoRequest(WireReader& in)
{
    YtDlpInvocation run;
    run.executable = in.text();
    run.target = in.text();
    run.source.cookiesFile = optText(in);
    run.source.cookiesFromBrowser = optText(in);
    run.source.proxyUrl = optText(in);
    run.source.extractorClient = optText(in);
    const auto timeoutSecs = in.option([&] { return in.u64(); });
    // The client and the timeout sit between the other source arguments in this request, so
    // readSourceOptions cannot read them.
    run.source.denoPath = optText(in);
    requireWebUrl(run.target, "url");
    // An absent or zero timeout gives 30 seconds, and 7200 is cut to 3600. The cut is made on the
    // unsigned value, before a huge number could overflow the signed seconds.
    run.timeLimit = timeoutSecs && *timeoutSecs > 0 ? std::chrono::seconds(std::min<uint64_t>(*timeoutSecs, 3600))
                                                    : kExtractDefaultTimeLimit;
    // One item and a 15-second socket limit, as the engine's own analysis runs yt-dlp: a link that
    // names a list still answers its single video, and a stalled host fails inside the time limit.
    run.options = {"-J", "--no-playlist", "--playlist-items", "1", "--socket-timeout", "15"};
    return run;
}

YtDlpListingRequest readListingRequest(WireReader& in)
{
    YtDlpListingRequest request;
    YtDlpInvocation& run = request.run;
    run.executable = in.text();
    run.target = in.text();
    request.window.start = in.u32();
    request.window.end = in.u32();
    readSourceOptions(in, run.source);
    requireWebUrl(run.target, "url");
    run.options = listingOptions(request.window);
    run.timeLimit = kListingTimeLimit;
    return request;
}

YtDlpInvocation readChannelMetadataRequest(WireReader& in)
{
    YtDlpInvocation run;
    run.executable = in.text();
    run.target = in.text();
    readSourceOptions(in, run.source);
    requireWebUrl(run.target, "url");
    // The channel's own details come with the listing; one entry keeps the run short.
    run.options = {"-J", "--flat-playlist", "--playlist-items", "1"};
    run.timeLimit = kMetadataTimeLimit;
    return run;
}

YtDlpSearchRequest readSearchRequest(WireReader& in)
{
    YtDlpSearchRequest request;
    YtDlpInvocation& run = request.run;
    run.executable = in.text();
    const std::string query = in.text();
    // A larger request is lowered without an error: 80 becomes 50, both in the search target and
    // in the handler's own limit.
    request.maxResults = std::min(in.u32(), kMaxSearchResults);
    readSourceOptions(in, run.source);
    if (query.find_first_not_of(" \t") == std::string::npos)
        throw OperationError("the search query must not be empty");
    // The length of 3 keeps the NUL in the set; without it the literal would end before that
    // character and a query containing one would pass.
    if (query.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw OperationError("the search query must be a single line");
    // The target is a search expression and not a URL, so requireWebUrl is not applied. A request
    // for 10 results on "cats" becomes "ytsearch10:cats".
    run.target = "ytsearch" + std::to_string(request.maxResults) + ":" + query;
    run.options = {"-J", "--flat-playlist"};
    run.timeLimit = kSearchTimeLimit;
    return request;
}

YtDlpInvocation readSearchPageRequest(WireReader& in)
{
    YtDlpInvocation run;
    run.executable = in.text();
    run.target = in.text();
    const uint32_t start = in.u32();
    const uint32_t end = in.u32();
    readSourceOptions(in, run.source);
    // Both ends are included, so 1 to 51 is the largest first page and 1 to 52 is refused. Testing
    // start first matters: 0 to UINT32_MAX would wrap the size to 0 and pass the last test.
    if (start < 1 || end < start || end - start + 1 > kMaxSearchPageEntries)
        throw OperationError("Invalid YouTube search page range");
    requireWebUrl(run.target, "sourceUrl");
    // After the range check itemsSpec cannot throw, and the end is never 0, so yt-dlp is given an
    // explicit range such as "1:51".
    run.options = listingOptions(YtDlpListingWindow{start, end});
    run.timeLimit = kSearchTimeLimit;
    return run;
}

// The command handler keeps a reference to attempts, so the registry must outlive the table and
// the dispatcher that takes it over.
void registerYtDlpOperations(OperationTable& table, ContainedProcessRegistry& attempts)
{
    table.add(Operation::ytdlpExtractInfo, [](WireReader& in, WireWriter& out) {
        const YtDlpInvocation run = readExtractInfoRequest(in);
        write(out, videoInfoFromJson(runYtDlpJson(run)));
    });

    table.add(Operation::ytdlpParseProgress, [](WireReader& in, WireWriter& out) {
        const auto progress = parseYtDlpProgressLine(in.text());
        // A line that is not progress is answered with false alone. After true, the fields follow
        // in a fixed order, each optional one with its own presence mark.
        out.boolean(progress.has_value());
        if (progress) {
            out.f64(progress->percent);
            out.option(progress->downloadedBytes, [&](uint64_t v) { out.u64(v); });
            out.option(progress->totalBytes, [&](uint64_t v) { out.u64(v); });
            out.option(progress->speed, [&](double v) { out.f64(v); });
            out.option(progress->eta, [&](uint64_t v) { out.u64(v); });
            out.text(progress->status);
        }
    });

    table.add(Operation::nativeYoutubeCommandAttempt, [&attempts](WireReader& in, WireWriter& out) {
        const std::string attemptId = in.text();
        const std::string command = in.text();
        std::shared_ptr<ContainedProcess> process;
        try {
            process = attempts.find(attemptId);
        } catch (const OperationError&) {
            // An attempt that is not in the registry is an ordinary answer here, not an error
            // reply: the caller learns that the command had no effect.
            out.boolean(false);
            return;
        }
        // Stays false for a command other than these three. The shared pointer keeps the process
        // object alive during the call, even if the registry lets go of it meanwhile.
        bool accepted = false;
        if (command == "pause")
            accepted = process->pause();
        else if (command == "resume")
            accepted = process->resume();
        else if (command == "cancel")
            accepted = process->cancel();
        out.boolean(accepted);
    });

    // A listing's own details, then its entries in the window.
    auto addListing = [&table](Operation operation, auto detailsFromJson) {
        // The handler outlives addListing, so it holds its own copy of detailsFromJson and does
        // not capture table.
        table.add(operation, [detailsFromJson](WireReader& in, WireWriter& out) {
            const YtDlpListingRequest request = readListingRequest(in);
            const YtDlpInvocation& run = request.run;
            const YtDlpListingWindow& window = request.window;
            const json document = runYtDlpJson(run);
            const json& entries = entriesOf(document);
            auto details = detailsFromJson(document, run.target);
            // A count given by the document wins. The derived one only fills a gap, and it stays
            // empty when a full window leaves the total open.
            if (!details.videoCount)
                details.videoCount = window.countFrom(objectCount(entries));
            write(out, details);
            writeEntries<PlaylistVideo>(out, entries, playlistVideoFromJson);
        });
    };
    addListing(Operation::ytdlpGetPlaylistInfo, playlistInfoFromJson);
    addListing(Operation::ytdlpGetChannelInfo, channelInfoFromJson);

    table.add(Operation::ytdlpGetChannelMetadata, [](WireReader& in, WireWriter& out) {
        const YtDlpInvocation run = readChannelMetadataRequest(in);
        write(out, channelInfoFromJson(runYtDlpJson(run), run.target));
    });

    table.add(Operation::ytdlpSearchYoutube, [](WireReader& in, WireWriter& out) {
        const YtDlpSearchRequest request = readSearchRequest(in);
        const uint32_t maxResults = request.maxResults;
        // Zero results need no yt-dlp run, but the query has already been checked, so an empty one
        // is still an error.
        if (maxResults == 0) {
            out.listCount(0);
            return;
        }
        const json document = runYtDlpJson(request.run);
        const json& entries = entriesOf(document);
        // Never more than asked for, whatever the listing held.
        json limited = json::array();
        for (const auto& entry : entries)
            if (entry.is_object() && limited.size() < maxResults)
                limited.push_back(entry);
        writeEntries<YouTubeSearchResult>(out, limited, searchResultFromJson);
    });

    table.add(Operation::ytdlpSearchYoutubePage, [](WireReader& in, WireWriter& out) {
        const YtDlpInvocation run = readSearchPageRequest(in);
        const json document = runYtDlpJson(run);
        // The page size was limited in the request through the item range, so the entries are not
        // cut again here.
        writeEntries<YouTubeSearchResult>(out, entriesOf(document), searchResultFromJson);
    });
}

} // namespace tarvo::native
