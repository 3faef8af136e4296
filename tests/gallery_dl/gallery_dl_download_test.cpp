/*
 * Drives a gallery-dl data source through whole downloads and checks what comes out: the command
 * line, the final event, the files on disk and the processes left running. The usual path is to
 * write a scenario for an address, make a source, await its one final event, then read either the
 * event or the log of runs. The final event is a variant, so a test first asserts which
 * alternative it holds and only then looks inside. The last test swaps the scripted program for
 * the installed one and serves it a photo from a local server.
 */
#include <gtest/gtest.h>
#include "gallery_dl/gallery_dl_test_support.h"

#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QFileInfo>

#include <csignal>

namespace tarvo::test {
namespace {

// Used both as the scenario key and as the requested address; the two must stay equal for the
// scripted answer to be found.
const QString kGallery = QStringLiteral("https://gallery.example/set/9");

// One row of the table: the request fields that vary and the arguments they must turn into.
struct DownloadArgs {
    const char* name;
    std::optional<QString> range;
    // Matters together with range: 5 items and no range put {num} into the name, while 5 items
    // with range 2-4 keep the plain name.
    int expected;
    bool imageOnly;
    bool videoOnly;
    QString outputFilename;
    QStringList tail; // the arguments after "-d <dir> -o extractor.skip=enumerate -o directory=[]"
};

class GalleryDlDownloadArgs : public GalleryDlTest, public ::testing::WithParamInterface<DownloadArgs> {};

// Builds a request from the row, runs it to the end and compares the logged argument list with the
// expected one.
TEST_P(GalleryDlDownloadArgs, RangeFormsBuildTheirCommandLine)
{
    const DownloadArgs& c = GetParam();
    // One file is enough for the run to complete, even in the rows that announce five items.
    setScenario({{kGallery, QJsonObject{{"files", QJsonArray{"one.jpg"}}}}});
    auto source = makeSource();
    GalleryDlDownloadRequest r = request(kGallery, c.range, c.expected);
    r.imageOnly = c.imageOnly;
    r.videoOnly = c.videoOnly;
    r.outputFilename = c.outputFilename;
    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(r));
    // Stops here on a failed run, because last() below needs at least one logged run.
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(event));
    const QStringList args = argvOf(runs().last());
    // The two slices, 0 to 5 and 6 to the end, cover the whole list, so an extra or reordered
    // argument anywhere fails the test.
    EXPECT_EQ(args.mid(0, 6), (QStringList{"-d", outputDir, "-o", "extractor.skip=enumerate", "-o", "directory=[]"}));
    // The bare -- ends the options, so the address after it is read as an address whatever it
    // starts with.
    EXPECT_EQ(args.mid(6), (c.tail + QStringList{"--directory", "", "--", kGallery}));
}

// The row name becomes part of the test name, so it may hold only letters, digits and underscores.
// In the last row {id} is expected as {{id}}, because single braces in a gallery-dl file name
// format would be read as a field.
INSTANTIATE_TEST_SUITE_P(
    Table, GalleryDlDownloadArgs,
    ::testing::Values(
        DownloadArgs{"whole_gallery_numbered", std::nullopt, 5, false, false, "d7_trip", {"--filename", "d7_trip_{num}.{extension}"}},
        DownloadArgs{"single_file", std::nullopt, 1, false, false, "d7_trip", {"--filename", "d7_trip.{extension}"}},
        DownloadArgs{"range", QStringLiteral("2-4"), 5, false, false, "d7_trip",
                     {"--filename", "d7_trip.{extension}", "--range", "2-4"}},
        DownloadArgs{"both_filters", std::nullopt, 1, true, true, "d7_trip",
                     {"--filename", "d7_trip.{extension}", "--filter",
                      "extension in ('jpg','jpeg','png','webp','gif','bmp','tiff','avif','heic')", "--filter",
                      "extension in ('mp4','webm','mkv','mov','avi')"}},
        DownloadArgs{"braces_of_a_title", std::nullopt, 1, false, false, "d7_{id} set", {"--filename", "d7_{{id}} set.{extension}"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks how output, exit code and saved files combine into one event. The alternative held by
// expected decides which event is required: a list of names means complete, a string means an
// error with exactly that message.
TEST_F(GalleryDlTest, RunOutcomes)
{
    struct Case {
        const char* name;
        QJsonObject scenario;
        std::variant<QStringList, QString> expected; // file names, or the error message
    };
    const QString outside = env.path(QStringLiteral("elsewhere.jpg"));
    // Opening for writing creates the file. It has to exist, so that its location and not its
    // absence is what keeps it from counting.
    QFile(outside).open(QIODevice::WriteOnly);
    // Order matters at the end: the last case leaves two files behind, and the check after the
    // loop counts them.
    const QList<Case> cases{
        {"exit_0_with_files", QJsonObject{{"files", QJsonArray{"a.jpg", "b.jpg"}}}, QStringList{"a.jpg", "b.jpg"}},
        {"only_skipped_lines", QJsonObject{{"stdout", "# {dir}/a.jpg\n"}}, QStringLiteral("No files were downloaded")},
        {"hint_wins", QJsonObject{{"stderr", "HTTP 404 Not Found\n[error] bad thing\n"}, {"exit", 1}}, QStringLiteral("Content not found (404)")},
        {"last_exception_line", QJsonObject{{"stderr", "starting\nValueError Exception raised\n"}, {"exit", 1}},
         QStringLiteral("ValueError Exception raised")},
        {"bare_exit_code", QJsonObject{{"exit", 3}}, QStringLiteral("Download failed (exit code: 3)")},
        {"paths_outside_the_folder_do_not_count", QJsonObject{{"stdout", outside + "\n"}}, QStringLiteral("No files were downloaded")},
        // A run that fails part-way after saving files is a success with those files.
        {"exit_1_with_files", QJsonObject{{"files", QJsonArray{"a.jpg", "b.jpg"}}, {"stderr", "[error] HTTP 500\n"}, {"exit", 1}},
         QStringList{"a.jpg", "b.jpg"}},
    };
    auto source = makeSource();
    for (const Case& c : cases) {
        // Each case starts with an empty folder, otherwise a.jpg and b.jpg of an earlier case
        // could pass for files of this one.
        QDir(outputDir).removeRecursively();
        QDir().mkpath(outputDir);
        setScenario({{kGallery, c.scenario}});
        const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(request(kGallery)));
        if (const auto* names = std::get_if<QStringList>(&c.expected)) {
            const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
            ASSERT_TRUE(complete) << c.name;
            QStringList got;
            // Only the names are compared, but in the order in which the event lists them.
            for (const QString& file : complete->files)
                got.append(QFileInfo(file).fileName());
            EXPECT_EQ(got, *names) << c.name;
        } else {
            const auto* error = std::get_if<GalleryDlDownloadError>(&event);
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->message, std::get<QString>(c.expected)) << c.name;
        }
    }
    // The folder is emptied at the start of a case and not after it, so this counts the files of
    // the last case, which exited with 1.
    EXPECT_EQ(QDir(outputDir).entryList(QDir::Files).size(), 2) << "the files of a failed run stay";
}

// The source is made without a refresher or a native source, so a TikTok address has to end in an
// error. The empty log shows that the error came without starting the program.
TEST_F(GalleryDlTest, TikTokAddressesNeverRunGalleryDl)
{
    auto source = makeSource();
    const GalleryDlFinalEvent event =
        awaitTask(source->downloadWithProgress(request(QStringLiteral("https://www.tiktok.com/@a/video/1234567"))));
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadError>(event));
    EXPECT_EQ(std::get<GalleryDlDownloadError>(event).message, QStringLiteral("TikTok direct media is unavailable"));
    EXPECT_TRUE(runs().isEmpty());
}

// Starts a run that cannot finish by itself, waits until it has reported its process ids, cancels
// it by plan and then checks the event, the process table of the source and both processes.
TEST_F(GalleryDlTest, CancelForPlanEndsTheRunningProcessGroup)
{
    // The run and a child of its own sleep far past every wait below: only the cancel can end them
    // in time.
    const QString printed = env.path(QStringLiteral("printed"));
    // The marker file serves two purposes: its existence tells that the run has got going, and its
    // lines are the process ids read below.
    setScenario({{kGallery, QJsonObject{{"files", QJsonArray{"first.jpg"}},
                                        {"sleep", 600},
                                        {"sleepingChild", true},
                                        {"printedMarker", printed}}}});
    auto source = makeSource();
    GalleryDlDownloadRequest r = request(kGallery);
    std::optional<GalleryDlFinalEvent> event;
    // The coroutine reaches source, r and event through the lambda's captures, so the lambda is a
    // named local that outlives it. A temporary lambda would leave the captures dangling at the
    // first suspension.
    auto run = [&]() -> QCoro::Task<void> { event = co_await source->downloadWithProgress(r); };
    auto running = run();
    // Built from the same three values that the cancel receives, so both speak of the same run.
    const QString key = gallery_dl_internal::processKey(r.outputFilename, r.range, r.url);
    // The stand-in is a python3 process that a loaded machine can take many seconds to start: the
    // limits here only keep a hang from lasting for ever.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(printed); }, 120000));
    QList<pid_t> group;
    {
        QFile pids(printed);
        ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
        // The piece after a final newline is empty and would convert to process id 0, so empty
        // pieces are dropped.
        for (const QByteArray& line : pids.readAll().split('\n'))
            if (!line.isEmpty())
                group << static_cast<pid_t>(line.toLongLong());
    }
    // Exactly the run and its child. With fewer ids the loop at the end would check too little and
    // still pass.
    ASSERT_EQ(group.size(), 2);
    // Shows that the key finds the run while it lives, which gives the later negative check its
    // meaning.
    ASSERT_TRUE(source->hasRunningProcess(key));
    awaitTask(source->cancelDownloadForPlan(r.outputFilename, r.range, r.url));
    // The final event arrives through the download's own coroutine, so it is awaited separately
    // from the cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return event.has_value(); }, 120000));
    EXPECT_FALSE(source->hasRunningProcess(key));
    // The child left behind by its parent is reaped by whoever adopts it: until then it is a zombie,
    // which has ended all the same.
    const auto ended = [](pid_t pid) {
        // The kernel drops this file once a process is gone and reaped, so failing to open it
        // counts as ended.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The state letter follows the program name in brackets, and that name may itself contain
        // brackets, hence the last one. In "4711 (python3) Z 1" the bracket is at 13 and the state
        // Z at 15.
        const qsizetype close = text.lastIndexOf(')');
        return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
    };
    for (const pid_t pid : group)
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended(pid); }, 120000)) << "process " << pid << " still runs";
    // Files written before the kill make the final event; the caller knows the stop was its own.
    ASSERT_TRUE(std::holds_alternative<GalleryDlDownloadComplete>(*event));
}

// Runs analysis and download with the installed program against a local server, so the scenario
// file plays no part here.
TEST_F(GalleryDlTest, RealGalleryDlAnalysesAndDownloadsAServedPhoto)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QString jpeg = TestMedia::jpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    server.routeFile(QStringLiteral("/media/photo.jpg"), jpeg, "image/jpeg");
    const QString url = server.url(QStringLiteral("/media/photo.jpg")).toString();

    auto source = makeSource(QStringLiteral("/usr/bin/gallery-dl"));
    const GalleryDlInfo info = awaitTask(source->extractInfo(url, std::nullopt, std::nullopt));
    ASSERT_EQ(info.items.size(), 1);
    EXPECT_EQ(info.items.first().extension, QStringLiteral("jpg"));
    // The address ends in a media file name, which gallery-dl handles with its directlink
    // extractor.
    EXPECT_EQ(info.extractor, QStringLiteral("directlink"));

    const GalleryDlFinalEvent event = awaitTask(source->downloadWithProgress(request(url)));
    const auto* complete = std::get_if<GalleryDlDownloadComplete>(&event);
    ASSERT_TRUE(complete) << (std::holds_alternative<GalleryDlDownloadError>(event)
                                  ? std::get<GalleryDlDownloadError>(event).message.toStdString()
                                  : std::string());
    ASSERT_EQ(complete->files.size(), 1);
    // The name comes from the request, d7_photo, plus the extension of the media, and not from
    // photo.jpg in the address.
    EXPECT_EQ(QFileInfo(complete->files.first()).absoluteFilePath(), QDir(outputDir).filePath(QStringLiteral("d7_photo.jpg")))
        << "directly in the output folder, where the record looks for it";
    QFile got(complete->files.first());
    QFile want(jpeg);
    // Both files must open: two failed reads would give two empty arrays, which compare equal.
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), want.readAll());
}

} // namespace
} // namespace tarvo::test
