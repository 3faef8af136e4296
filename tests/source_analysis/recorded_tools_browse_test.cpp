// The browse adapters over the program's own services and the processes they start: a fake yt-dlp
// replays recorded listings cut to the ranges it is asked for, and a fake gallery-dl refuses an
// Instagram profile with "401". Each fake writes the arguments of every run to a log.
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "features/source_analysis/domain/entities/anchored_playlist_load_plan.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "features/youtube_search/data/youtube_search_repository.h"
#include "startup/source_analysis_composition.h"
#include "support/await.h"
#include "support/debian_yt_dlp_engine.h"
#include "support/native_binding.h"
#include "support/temp_environment.h"
#include "support/test_scripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Answers each run with the first recording whose text is part of the target and whose kind
// ("video" for a single extraction, else "list") fits; a listing is cut to --playlist-items as
// yt-dlp cuts it. An unknown target fails as yt-dlp does.
const QByteArray kFakeYtDlp = R"SH(exec python3 - "$0" "$@" <<'PY'
import json, os, sys
here = os.path.dirname(os.path.abspath(sys.argv[1]))
args = sys.argv[2:]
with open(os.path.join(here, "runs.jsonl"), "a") as log:
    log.write(json.dumps(args) + "\n")
target = args[args.index("--") + 1] if "--" in args else args[-1]
kind = "video" if "--no-playlist" in args else "list"
with open(os.path.join(here, "recorded", "index.json")) as f:
    index = json.load(f)
found = [name for part, k, name in index if k == kind and part in target]
if not found:
    sys.stderr.write("ERROR: Unsupported URL: %s\n" % target)
    sys.exit(1)
with open(os.path.join(here, "recorded", found[0])) as f:
    answer = json.load(f)
if kind == "list" and "--playlist-items" in args:
    wanted = args[args.index("--playlist-items") + 1]
    first, colon, last = wanted.partition(":")
    first = int(first or 1)
    last = int(last) if last else (len(answer["entries"]) if colon else first)
    answer["entries"] = answer["entries"][first - 1:last]
print(json.dumps(answer))
PY
)SH";

// Instagram refuses every profile to a visitor who is not signed in.
const QByteArray kFakeGalleryDl = R"SH(echo "$@" >> "$(dirname "$0")/gallery-runs.txt"
echo "[instagram][error] HttpError: '401 Unauthorized' for 'https://www.instagram.com/api/v1/users/web_profile_info/'" >&2
exit 4
)SH";

// One canned answer for the fake yt-dlp. `part` is matched as a plain substring of the target,
// `kind` must equal "video" or "list", and `answer` is the JSON printed in reply, with its entries
// cut for a ranged listing.
struct Recording {
    QString part;
    QString kind;
    QJsonObject answer;
};

// A listing of `count` entries "<prefix>1".. in yt-dlp's flat form; `renamed` gives some
// positions other ids (a repeat, an anchor elsewhere).
QJsonObject recordedListing(const QString& id, const QString& prefix, int count, const QHash<int, QString>& renamed = {},
                            const QString& urlBase = QStringLiteral("https://www.youtube.com/watch?v="))
{
    // Positions count from 1, so position p sits at list index p - 1. A renamed position changes
    // its id and address but keeps its numbered title and duration: with {27, anchor}, entry 27 is
    // still "Harbour walk 27" and lasts 87 seconds.
    QJsonArray entries;
    for (int p = 1; p <= count; ++p) {
        const QString entryId = renamed.value(p, prefix + QString::number(p));
        entries.append(QJsonObject{{"_type", "url"},
                                   {"id", entryId},
                                   {"title", QStringLiteral("Harbour walk %1").arg(p)},
                                   {"url", urlBase + entryId},
                                   {"duration", 60 + p},
                                   {"channel", "Harbour Walks"},
                                   {"channel_id", "UCharbour"},
                                   {"live_status", "not_live"}});
    }
    // playlist_count always states the full length. The fake cuts only the entries, so an answer
    // to 21:40 of a 45-item listing carries 20 entries and still reports 45.
    return QJsonObject{{"_type", "playlist"},
                       {"id", id},
                       {"title", "Harbour walks"},
                       {"channel", "Harbour Walks"},
                       {"channel_id", "UCharbour"},
                       {"uploader_id", "@harbourwalks"},
                       {"channel_url", "https://www.youtube.com/@harbourwalks"},
                       {"playlist_count", count},
                       {"entries", entries}};
}

// Runs the real repositories and data sources over the two fake tools. One coordinator serves
// every probe of a test, because the mix and cursor tests rely on what an earlier probe left
// behind. The usual order is record(), then resolved() for a page, then takeRuns() to see which
// processes that page cost.
class RecordedToolsBrowseTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        bindNativeLibraryOnce();
        // Both fakes look beside their own script for their files, so the scripts, the recordings
        // and the logs all belong in tools/. Moving a script means changing the paths in record(),
        // takeRuns() and the Instagram test as well.
        ytDlp = writeTestScript(env.path(QStringLiteral("tools/yt-dlp")), kFakeYtDlp);
        galleryDl = writeTestScript(env.path(QStringLiteral("tools/gallery-dl")), kFakeGalleryDl);
        ASSERT_FALSE(ytDlp.isEmpty());
        ASSERT_FALSE(galleryDl.isEmpty());

        SourceBrowseBackends backends;
        backends.playlists = std::make_shared<YouTubePlaylistRepository>(ytDlp, std::nullopt, std::nullopt);
        backends.search = std::make_shared<YouTubeSearchRepository>(ytDlp, std::nullopt);
        backends.channels = std::make_shared<YouTubeChannelRepository>(ytDlp, std::nullopt, std::nullopt);
        backends.ytdlp = debianYtDlpEngine(ytDlp, env.path(QStringLiteral("tmp")), nullptr);
        GalleryDlDataSourceDependencies gallery;
        // A local copy lets the lambda own the path instead of capturing the fixture through
        // `this`.
        const QString galleryPath = galleryDl;
        // Only gallery-dl has a path here; a request for another binary gets nullopt, so no tool
        // installed on the machine is handed out by this lookup.
        gallery.binaryPath = [galleryPath](BinaryType type) -> QCoro::Task<std::optional<QString>> {
            if (type == BinaryType::galleryDl)
                co_return galleryPath;
            co_return std::nullopt;
        };
        // Reports that no repair took place, so a failing gallery-dl run has to surface as an
        // error and cannot be answered by a new binary.
        gallery.triggerRepair = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
        backends.galleryDl = std::make_shared<GalleryDlDataSourceImpl>(std::move(gallery));
        // No browser is named as a cookie source, which keeps the tools' arguments independent of
        // the machine that runs the test.
        backends.cookiesFromBrowser = [] { return std::optional<QString>(); };
        factory = makeSourceProbeCoordinatorFactory(sourceBrowseServicesOver(backends));
        coordinator = factory->create();
    }

    // Writes the recordings as r1.json, r2.json and so on, plus an index of [part, kind, name]
    // rows. It must run before the first probe that starts yt-dlp, since the fake opens the index
    // on every run. A second call replaces the index. An empty list gives an empty index, with
    // which every target is refused as unsupported.
    void record(const QList<Recording>& recordings)
    {
        QJsonArray index;
        int n = 0;
        // The order given is kept in the index and decides ties, as the fake takes the first row
        // that fits. A broad part must therefore come after the narrower ones: the bare channel
        // address is also contained in the address of each of its tabs, and listed first it would
        // answer for all of them.
        for (const Recording& r : recordings) {
            const QString name = QStringLiteral("r%1.json").arg(++n);
            env.writeFile(QStringLiteral("tools/recorded/") + name, QJsonDocument(r.answer).toJson(QJsonDocument::Compact));
            index.append(QJsonArray{r.part, r.kind, name});
        }
        env.writeFile(QStringLiteral("tools/recorded/index.json"), QJsonDocument(index).toJson());
    }

    // The arguments of every yt-dlp run so far, oldest first; the log starts afresh.
    QList<QStringList> takeRuns()
    {
        QList<QStringList> out;
        QFile log(env.path(QStringLiteral("tools/runs.jsonl")));
        // If no run has happened since the last call, the log does not exist, open() fails and the
        // result is an empty list. Tests use that to show that yt-dlp was not started.
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.trimmed().isEmpty()) {
                    // Each line is one JSON array of arguments. The newline after the last run
                    // leaves an empty piece in the split, which the check above drops.
                    QStringList args;
                    for (const QJsonValue& v : QJsonDocument::fromJson(line).array())
                        args << v.toString();
                    out << args;
                }
        // The fake opens the log for appending and creates it anew, so after this the next call
        // returns only later runs. That is how a test counts the runs of a single page.
        log.remove();
        return out;
    }
    // The range given to --playlist-items, such as "1:21". "<all>" stands for a run without the
    // option, so a whole listing can be told from a ranged one.
    static QString itemsOf(const QStringList& run)
    {
        const qsizetype at = run.indexOf(QStringLiteral("--playlist-items"));
        return at >= 0 && at + 1 < run.size() ? run.at(at + 1) : QStringLiteral("<all>");
    }
    // Finds the target as the fake does: the argument after "--", or else the last one. For an
    // empty run, value() is asked for index -1 and returns an empty string instead of failing.
    static QString targetOf(const QStringList& run)
    {
        const qsizetype at = run.indexOf(QStringLiteral("--"));
        return at >= 0 && at + 1 < run.size() ? run.at(at + 1) : run.value(run.size() - 1);
    }

    // Waits for a probe and returns a copy of its result. The ASSERT macros return without a value
    // and cannot be used in a function that returns one, so a failure is recorded with ADD_FAILURE
    // and an empty result goes back; the test carries on from there.
    SourceBrowseResult resolved(const QString& input, SourceProbeOptions options = {})
    {
        const SourceProbeOutcome outcome = awaitTask(coordinator->probe(input, options));
        if (outcome.state() != SourceProbeState::resolved) {
            ADD_FAILURE() << input.toStdString() << ": "
                          << (outcome.error() ? outcome.error()->toString().toStdString() : std::string("not resolved"));
            return {};
        }
        return *outcome.result();
    }
    // Builds the options for one page. Without a cursor the page starts with no link to an earlier
    // one, and without a scope the input itself decides what is listed.
    static SourceProbeOptions page(int number, std::optional<QString> cursor = std::nullopt,
                                   std::optional<SourceInputScope> scope = std::nullopt)
    {
        SourceProbeOptions options;
        options.pageNumber = number;
        options.cursor = std::move(cursor);
        options.scopeOverride = scope;
        return options;
    }
    static QStringList idsOf(const SourceBrowseResult& result)
    {
        QStringList ids;
        for (const SourceBrowseEntry& entry : result.page.entries)
            ids << entry.id;
        return ids;
    }

    QString ytDlp;
    QString galleryDl;
    std::shared_ptr<SourceProbeCoordinatorFactory> factory;
    // Kept for the whole test, so that a cursor issued for one page can be handed back when asking
    // for the next.
    std::shared_ptr<SourceProbeCoordinator> coordinator;
};

} // namespace

// A playlist link anchored at index 27 of 45 opens on page 2 (positions 21 to 40): the anchor found
// at 27 is trusted; a listing that has moved on is reconciled by extracting the anchored video on
// its own, pinned at 27.
TEST_F(RecordedToolsBrowseTest, AnAnchorAtIndex27Of45IsTrustedOrPinned)
{
    const QString anchor = QStringLiteral("ANCHORvid27");
    // The kind keeps these recordings apart. The link under test contains both "v=" with the
    // anchor and "list=", but a listing run can only match a "list" row, and the single extraction
    // can only match the "video" row.
    record({{QStringLiteral("list=PLsteady"), QStringLiteral("list"),
             recordedListing(QStringLiteral("PLsteady"), QStringLiteral("v"), 45, {{27, anchor}})},
            {QStringLiteral("list=PLmoved"), QStringLiteral("list"),
             recordedListing(QStringLiteral("PLmoved"), QStringLiteral("m"), 45, {{12, anchor}})},
            {QStringLiteral("v=") + anchor, QStringLiteral("video"),
             QJsonObject{{"id", anchor},
                         {"title", "The anchored walk"},
                         {"webpage_url", "https://www.youtube.com/watch?v=" + anchor},
                         {"duration", 87},
                         {"channel", "Harbour Walks"}}}});
    // `runs` is the number of yt-dlp processes expected: one for the page, and a second when the
    // anchor has to be extracted on its own.
    struct Case {
        const char* name;
        QString list;
        PlaylistAnchorReconciliation reconciliation;
        bool pinned;
        int runs;
    };
    // Both links claim index 27. In PLsteady the anchor really is there, within positions 21 to
    // 40. In PLmoved it sits at 12, which belongs to page 1, so the page that is loaded does not
    // contain it.
    const QList<Case> cases = {
        {"trusted", QStringLiteral("PLsteady"), PlaylistAnchorReconciliation::trustedIndex, false, 1},
        {"pinned", QStringLiteral("PLmoved"), PlaylistAnchorReconciliation::pinnedAnchorRequired, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = QStringLiteral("https://www.youtube.com/watch?v=%1&list=%2&index=27").arg(anchor, c.list);
        // The page comes from the index in the link: with 20 to a page, (27 - 1) / 20 + 1 = 2 in
        // whole numbers.
        const AnchoredPlaylistLoadPlan plan = AnchoredPlaylistLoadPlan::fromHint(factory->classify(input));
        EXPECT_EQ(plan.pageNumber, 2);
        const SourceBrowseResult result = resolved(input, page(plan.pageNumber));
        const QList<QStringList> runs = takeRuns();
        ASSERT_EQ(runs.size(), c.runs);
        // Exactly the 20 positions of the page, with no extra item: the listing states its own
        // total of 45, which is enough to tell whether more follow.
        EXPECT_EQ(itemsOf(runs.at(0)), QStringLiteral("21:40"));
        EXPECT_EQ(result.kind, SourceKind::fixedCollection);
        EXPECT_EQ(result.totalCount, 45);
        EXPECT_EQ(result.page.entries.first().position, 21);
        EXPECT_EQ(result.page.entries.size(), 20);
        EXPECT_EQ(result.anchorReconciliation, c.reconciliation);
        // An ASSERT, because the checks below dereference the pinned entry when one is expected.
        ASSERT_EQ(result.pinnedAnchorEntry.has_value(), c.pinned);
        if (c.pinned) {
            // The first run loaded the page; the second asks for the video alone, by an address
            // that no longer carries the list or the index.
            EXPECT_TRUE(runs.at(1).contains(QStringLiteral("--no-playlist")));
            EXPECT_EQ(targetOf(runs.at(1)), QStringLiteral("https://www.youtube.com/watch?v=") + anchor);
            EXPECT_EQ(result.pinnedAnchorEntry->id, anchor);
            EXPECT_EQ(result.pinnedAnchorEntry->kind, SourceEntryKind::media);
            // The position is the one the link claimed, not 12, where the listing now has the
            // video.
            EXPECT_EQ(result.pinnedAnchorEntry->position, 27);
            EXPECT_EQ(result.pinnedAnchorEntry->title, QStringLiteral("The anchored walk"));
        } else {
            // The page starts at position 21, so position 27 is at index 27 - 21 = 6.
            EXPECT_EQ(result.page.entries.at(6).id, anchor);
        }
    }
}

// A mix is listed once, whole (it opens with the video it was made from), and its later pages
// come from that one run.
TEST_F(RecordedToolsBrowseTest, AMixIsListedOnceAndItsPagesComeFromTheCache)
{
    // Renaming position 1 to the id in the link's "v=" makes the listing open with the video the
    // mix was made from.
    record({{QStringLiteral("list=RDharbour"), QStringLiteral("list"),
             recordedListing(QStringLiteral("RDharbour"), QStringLiteral("x"), 45, {{1, QStringLiteral("x1abcdefghi")}})}});
    const QString mix = QStringLiteral("https://www.youtube.com/watch?v=x1abcdefghi&list=RDharbour");
    // Page 3 is asked for before page 2, so the pages have to be cut from the stored listing by
    // position and cannot depend on being read in order.
    const SourceBrowseResult first = resolved(mix, page(1));
    const SourceBrowseResult third = resolved(mix, page(3));
    const SourceBrowseResult second = resolved(mix, page(2));
    const QList<QStringList> runs = takeRuns();
    // Three pages cost one process. A second run could return a different mix, and its pages would
    // then not fit together.
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(itemsOf(runs.at(0)), QStringLiteral("<all>"));
    EXPECT_EQ(first.kind, SourceKind::invocationSnapshot);
    EXPECT_EQ(second.stability, SourceStability::invocationSnapshot);
    EXPECT_EQ(second.totalCount, 45);
    // Page 2 covers positions 21 to 40 of 45, so it opens with "x21" and more follow. Page 3 has
    // only 41 to 45, hence five entries and nothing after them.
    EXPECT_EQ(second.page.entries.first().id, QStringLiteral("x21"));
    EXPECT_EQ(second.page.hasMore, true);
    EXPECT_EQ(third.page.entries.size(), 5);
    EXPECT_EQ(third.page.hasMore, false);
}

// A search and each channel tab page through the look-ahead: page 1 asks for 1:21 and its 21st
// item waits behind a cursor ("range-1" for a listing's first), page 2 asks for 22:41 and opens
// with it, and an item that comes again later in the listing is shown once.
TEST_F(RecordedToolsBrowseTest, SearchAndChannelTabsPageThroughTheLookAhead)
{
    // Entries of the playlists tab are playlists, so their addresses need this base in place of
    // the default watch address.
    const QString playlistBase = QStringLiteral("https://www.youtube.com/playlist?list=");
    // Position 25 repeats position 3.
    record({{QStringLiteral("/results?search_query="), QStringLiteral("list"),
             recordedListing(QStringLiteral("harbour walks"), QStringLiteral("s"), 60, {{25, QStringLiteral("s3")}})},
            {QStringLiteral("@harbourwalks/videos"), QStringLiteral("list"),
             recordedListing(QStringLiteral("UCharbour"), QStringLiteral("c"), 60, {{25, QStringLiteral("c3")}})},
            {QStringLiteral("@harbourwalks/shorts"), QStringLiteral("list"),
             recordedListing(QStringLiteral("UCharbour"), QStringLiteral("h"), 60, {{25, QStringLiteral("h3")}})},
            {QStringLiteral("@harbourwalks/playlists"), QStringLiteral("list"),
             recordedListing(QStringLiteral("UCharbour"), QStringLiteral("PL"), 60, {{25, QStringLiteral("PL3")}}, playlistBase)},
            {QStringLiteral("https://www.youtube.com/@harbourwalks"), QStringLiteral("list"),
             recordedListing(QStringLiteral("UCharbour"), QStringLiteral("c"), 60)}});
    // `listed` is the address yt-dlp must be given, and `prefix` begins the ids of that recording,
    // which shows that the answer came from the right tab.
    struct Case {
        const char* name;
        QString input;
        std::optional<SourceInputScope> scope;
        QString listed;
        QString prefix;
        SourceKind kind;
        // The videos and shorts tabs share one pager, whose cursors count on.
        QString firstCursor;
        QString secondCursor;
    };
    const QString channel = QStringLiteral("https://www.youtube.com/@harbourwalks");
    // The order of the rows matters, since all cases share one coordinator. The videos tab uses up
    // "range-1" and "range-2" for its two pages, so the shorts tab after it starts at "range-3".
    // The search and the playlists tab count from 1 on their own. A bare channel address with no
    // scope opens the videos tab.
    const QList<Case> cases = {
        {"search", QStringLiteral("https://www.youtube.com/results?search_query=harbour+walks"), std::nullopt,
         QStringLiteral("https://www.youtube.com/results?search_query=harbour+walks"), QStringLiteral("s"), SourceKind::search,
         QStringLiteral("range-1"), QStringLiteral("range-2")},
        {"videos tab", channel, std::nullopt, channel + QStringLiteral("/videos"), QStringLiteral("c"), SourceKind::channel,
         QStringLiteral("range-1"), QStringLiteral("range-2")},
        {"shorts tab", channel, SourceInputScope::shorts, channel + QStringLiteral("/shorts"), QStringLiteral("h"),
         SourceKind::channel, QStringLiteral("range-3"), QStringLiteral("range-4")},
        {"playlists tab", channel, SourceInputScope::playlists, channel + QStringLiteral("/playlists"),
         QStringLiteral("PL"), SourceKind::channel, QStringLiteral("range-1"), QStringLiteral("range-2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceBrowseResult first = resolved(c.input, page(1, std::nullopt, c.scope));
        QList<QStringList> runs = takeRuns();
        ASSERT_FALSE(runs.isEmpty());
        // The playlists tab reads the channel's own details first, from one entry of its page.
        if (c.scope == SourceInputScope::playlists) {
            // takeFirst() removes the details run once it is checked, so the checks below see one
            // listing run for every case.
            ASSERT_EQ(runs.size(), 2);
            EXPECT_EQ(targetOf(runs.first()), channel + QStringLiteral("/about"));
            EXPECT_EQ(itemsOf(runs.takeFirst()), QStringLiteral("1"));
        }
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(targetOf(runs.at(0)), c.listed);
        // 21 items for a page of 20: the extra one shows that a next page exists.
        EXPECT_EQ(itemsOf(runs.at(0)), QStringLiteral("1:21"));
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.page.entries.size(), 20);
        // The last entry shown is the 20th. The 21st was fetched too but is held back for page 2.
        EXPECT_EQ(first.page.entries.last().id, c.prefix + QStringLiteral("20"));
        EXPECT_EQ(first.page.nextCursor, c.firstCursor);

        // The cursor must be the one page 1 returned. It carries the held item and the ids already
        // shown; without it, page 2 would start afresh at 21 and show the repeated item again.
        const SourceBrowseResult second = resolved(c.input, page(2, first.page.nextCursor, c.scope));
        runs = takeRuns();
        ASSERT_EQ(runs.size(), 1) << "the playlists tab keeps the channel's details behind its cursor";
        // Position 21 is already in hand, so the run starts at 22. With it, positions 21 to 41 are
        // available: 21 to 40 for this page and 41 as the next look-ahead.
        EXPECT_EQ(itemsOf(runs.at(0)), QStringLiteral("22:41"));
        const QStringList ids = idsOf(second);
        EXPECT_EQ(ids.first(), c.prefix + QStringLiteral("21"));
        EXPECT_EQ(second.page.entries.first().position, 21);
        // count() compares whole ids, so "s30" is not mistaken for "s3".
        EXPECT_EQ(ids.count(c.prefix + QStringLiteral("3")), 0) << "shown on page 1 already";
        // Of the 20 positions from 21 to 40, the repeat at 25 is dropped. The gap is not filled
        // from position 41, so 19 remain.
        EXPECT_EQ(ids.size(), 19);
        EXPECT_EQ(second.page.nextCursor, c.secondCursor);
    }
}

// gallery-dl's "401" for an Instagram profile is a sign-in the dialog can offer, not a failure of
// the source.
TEST_F(RecordedToolsBrowseTest, AnInstagramProfileRefusedWith401AsksForASignIn)
{
    // With no recordings, any yt-dlp run would end in an "Unsupported URL" error, so the sign-in
    // message cannot come from there.
    record({});
    const SourceProbeOutcome outcome = awaitTask(coordinator->probe(QStringLiteral("https://www.instagram.com/harbourwalks/")));
    ASSERT_EQ(outcome.state(), SourceProbeState::failed);
    // The cast gives null for an error of another type, and the ASSERT below then prints that
    // error instead of dereferencing null.
    const auto* browse = dynamic_cast<const SourceBrowseException*>(outcome.error().get());
    ASSERT_TRUE(browse) << outcome.error()->toString().toStdString();
    EXPECT_EQ(browse->kind(), SourceBrowseFailureKind::authenticationRequired);
    EXPECT_EQ(browse->message(), QStringLiteral("Sign in to Instagram to load this profile."));
    QFile runs(env.path(QStringLiteral("tools/gallery-runs.txt")));
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    const QString run = QString::fromUtf8(runs.readAll());
    // The same look-ahead as on YouTube, 20 posts and one more, but gallery-dl's range is written
    // with a dash. The log holds the arguments joined by spaces, so the option and its value can
    // be matched as one text.
    EXPECT_TRUE(run.contains(QStringLiteral("--post-range 1-21"))) << run.toStdString();
    EXPECT_TRUE(run.contains(QStringLiteral("harbourwalks"))) << run.toStdString();
    // An empty list means that the fake yt-dlp left no log at all, so it was not started even
    // after gallery-dl had failed.
    EXPECT_TRUE(takeRuns().isEmpty()) << "yt-dlp is not asked about an Instagram profile";
}
