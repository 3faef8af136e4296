/*
 * Drives the tool manager and its downloader against a fake release host, then checks the files in
 * the tools folder, the progress events, the telemetry and the requests that reached the host. A
 * typical test publishes releases, lets a manager work, and builds another manager over the same
 * folder to play the next start. Host, folder, clock, published entries and telemetry belong to
 * the fixture, so the steps inside a test build on each other and their order matters. Failures
 * are matched by message text, so rewording a message in the downloader or manager also means
 * changing it here.
 */
#include "fake_tool_host.h"
#include "support/await.h"

#include "core/binaries/binary_downloader.h"
#include "core/binaries/tool_signature.h"
#include "core/utils/file_system_exception.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Takes the task by rvalue: a call can be passed straight in, but a task kept in a variable has to
// be moved. Tests that need two operations in flight start both first and wait for them
// afterwards.
template <class T>
T wait(QCoro::Task<T>&& task)
{
    return tarvo::test::awaitTask(std::move(task));
}

// Runs the installed file for real, which also shows that it is still executable. Neither the
// start nor the 30 second limit is checked here; a tool that cannot start gives an empty string,
// and the caller's comparison fails on that.
QString runTool(const QString& path)
{
    QProcess process;
    process.start(path, {QStringLiteral("--version")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class BinaryManagerTest : public FakeToolHostTest {};

TEST_F(BinaryManagerTest, EmptyToolsFolderEndsWithEveryToolInstalledAndMarked)
{
    publishAll(QStringLiteral("1.0"));
    auto manager = makeManager();
    // The comparison covers order as well as content: missing tools are reported in the order of
    // kAllBinaryTypes, which is also the order of the downloads.
    EXPECT_EQ(wait(manager->getMissingBinaries()), (QList<BinaryType>{kAllBinaryTypes.begin(), kAllBinaryTypes.end()}));

    QList<BinaryManagerProgress> events;
    const auto last = wait(manager->downloadAllMissing([&](const BinaryManagerProgress& e) { events << e; }));
    EXPECT_EQ(last.status, BinaryManagerStatus::completed);
    EXPECT_EQ(last.completedCount, 4);
    EXPECT_EQ(last.totalCount, 4);
    ASSERT_FALSE(events.isEmpty());
    // The value the task returns and the last event sent to the sink have to be equal, so a caller
    // may follow either of them.
    EXPECT_EQ(events.last(), last);
    // FFmpeg is published as an archive, so a full run has to show an extraction in at least one
    // event. The event carries the state of the whole run, and its optional current part carries
    // that of one tool.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const BinaryManagerProgress& e) {
        return e.current && e.current->status == BinaryDownloadStatus::extracting;
    }));

    for (BinaryType type : kAllBinaryTypes) {
        const QString exe = binPath(binaryExecutableName(type));
        EXPECT_EQ(wait(manager->getBinaryPath(type)), exe);
        EXPECT_EQ(readFile(exe + ".managed-version"), QStringLiteral("1.0\n"));
        EXPECT_TRUE(QFileInfo(exe).isExecutable());
        EXPECT_EQ(manager->cachedLocation(type), BinaryLocation::managed);
    }
    // FFprobe is not one of the four counted tools: it comes out of the FFmpeg archive. The loop
    // above therefore does not reach it and it is checked by its path.
    EXPECT_TRUE(QFileInfo(binPath("ffprobe")).isExecutable());
    // For FFmpeg the version is the word after "ffmpeg version", while for yt-dlp the whole first
    // line is kept. That is why one release number reads "1.0" here and "yt-dlp 1.0" on the next
    // line.
    EXPECT_EQ(wait(manager->getVersion(BinaryType::ffmpeg)), QStringLiteral("1.0"));
    EXPECT_EQ(wait(manager->getVersion(BinaryType::ytDlp)), QStringLiteral("yt-dlp 1.0"));
    // Nothing transient is left behind.
    const QStringList leftovers = QDir(env.path("bin")).entryList({"*.download", "*.pending", "*.replace-backup", "*.bak"});
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();

    // The next start trusts the tools on their recorded digests and needs nothing.
    auto restarted = makeManager();
    EXPECT_TRUE(wait(restarted->allBinariesAvailable()));
    EXPECT_EQ(restarted->cachedLocation(BinaryType::deno), BinaryLocation::managed);
}

TEST_F(BinaryManagerTest, RefusedReleasesLeaveThePreviousToolWorking)
{
    publishAll(QStringLiteral("1.0"));
    ASSERT_EQ(wait(makeManager()->downloadBinary(BinaryType::ytDlp)).status, BinaryDownloadStatus::completed);
    const QString exe = binPath("yt-dlp");
    // The exact content before the refusals. Each case below has to leave the file equal to it.
    const QString before = readFile(exe);

    const FakeRelease next = scriptRelease(BinaryType::ytDlp, QStringLiteral("2.0"));
    // Without its path the address keeps scheme, host and port, so paths starting with a slash can
    // be appended to it.
    const QString origin = server.url("/").toString(QUrl::RemovePath);
    // The same server and the same file, reached as localhost instead of 127.0.0.1. The bytes
    // would pass the other checks, so a refusal can only come from comparing hosts.
    QUrl foreign = server.url("/tools/2.0/yt-dlp");
    foreign.setHost("localhost");
    server.routeRedirect("/to-http", server.url("/tools/2.0/yt-dlp").toString().replace("https://", "http://"));
    server.routeRedirect("/to-foreign", foreign.toString());
    server.routeRedirect("/relative", "/tools/2.0/yt-dlp");

    // A case damages one field of an otherwise valid manifest entry. Only the start of the error
    // is compared, because its tail may hold values that differ between runs, such as a port.
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        QString expectedStart;
    };
    // One field is changed at a time so that a single check has to catch it. In the short body
    // case the manifest claims one byte more than is served: a body of 300 bytes would be
    // announced as 301. The bad signature is a real signature made over other content, with size
    // and digest left correct, so neither of those can refuse it first.
    const Case cases[] = {
        {"wrong digest", [](QJsonObject& e) { e["sha256_after_signing"] = QString(64, 'b'); },
         "Integrity verification failed for yt-dlp. Pinned SHA-256 expected " + QString(64, 'b') + ", downloaded file hashed to "},
        {"short body", [&](QJsonObject& e) { e["size"] = next.body.size() + 1; },
         QStringLiteral("Size verification failed for yt-dlp. Manifest expected %1 bytes, downloaded %2 bytes.")
             .arg(next.body.size() + 1).arg(next.body.size())},
        {"bad signature", [&](QJsonObject& e) { e["signature"] = QString::fromLatin1(sign("other").toBase64()); },
         kToolSignatureRejected},
        {"http redirect", [&](QJsonObject& e) { e["url"] = origin + "/to-http/yt-dlp"; },
         "Request failed for yt-dlp: Redirect to http://"},
        {"foreign host", [&](QJsonObject& e) { e["url"] = origin + "/to-foreign/yt-dlp"; },
         "Request failed for yt-dlp: Redirect to https://localhost:"},
        {"foreign host in the manifest", [&](QJsonObject& e) { e["url"] = foreign.toString(); },
         "Could not load the managed yt-dlp manifest: FormatException: Invalid managed yt-dlp URL"},
        {"missing file", [&](QJsonObject& e) { e["url"] = origin + "/nothing/yt-dlp"; },
         "Request failed for yt-dlp: HTTP 404."},
    };
    server.routeRedirect("/to-http/yt-dlp", server.url("/tools/2.0/yt-dlp").toString().replace("https://", "http://"));
    server.routeRedirect("/to-foreign/yt-dlp", foreign.toString());
    for (const Case& c : cases) {
        // Publishing again gives a fresh, valid entry, so the damage of the previous case is gone
        // before the next change is applied.
        QJsonObject entry = publish(BinaryType::ytDlp, next);
        c.change(entry);
        QList<QJsonObject> tools = published.values();
        // Entries are addressed by position in this list: 0 is yt-dlp, 1 is FFmpeg and 2 is
        // gallery-dl. Later tests use the same positions, so a change in the order of the tools
        // would make them edit the wrong entry.
        tools[0] = entry;
        publishManifest(tools);
        // A new manager for each case, so nothing that an earlier one holds in memory can decide
        // the result.
        auto manager = makeManager();
        const auto result = wait(manager->downloadBinary(BinaryType::ytDlp));
        EXPECT_EQ(result.status, BinaryDownloadStatus::error) << c.name;
        EXPECT_TRUE(result.error.value_or("").startsWith(c.expectedStart))
            << c.name << ": " << result.error.value_or("").toStdString();
        // Three separate promises after a refusal: the bytes are unchanged, the manager still
        // hands out the path, and the tool still runs as version 1.0.
        EXPECT_EQ(readFile(exe), before) << c.name;
        EXPECT_EQ(wait(manager->getBinaryPath(BinaryType::ytDlp)), exe) << c.name;
        EXPECT_EQ(runTool(exe), QStringLiteral("yt-dlp 1.0")) << c.name;
        EXPECT_TRUE(QDir(env.path("bin")).entryList({"*.download", "*.pending"}).isEmpty()) << c.name;
    }

    // A relative redirect keeps the host and its port and is followed.
    QJsonObject entry = publish(BinaryType::ytDlp, next);
    entry["url"] = origin + "/relative/yt-dlp";
    server.routeRedirect("/relative/yt-dlp", "/tools/2.0/yt-dlp");
    QList<QJsonObject> tools = published.values();
    tools[0] = entry;
    publishManifest(tools);
    EXPECT_EQ(wait(makeManager()->downloadBinary(BinaryType::ytDlp)).status, BinaryDownloadStatus::completed);
    EXPECT_EQ(runTool(exe), QStringLiteral("yt-dlp 2.0"));
}

TEST_F(BinaryManagerTest, MirrorsAreTriedInOrderAndEveryFailureIsNamed)
{
    const FakeRelease release = scriptRelease(BinaryType::galleryDl, QStringLiteral("3.0"));
    server.routeBytes("/good/gallery-dl", release.body);
    // One extra byte makes both the size and the digest wrong. The error expected below names the
    // size, so the size is compared before the digest.
    server.routeBytes("/tampered/gallery-dl", release.body + "#");
    BinaryInfo info;
    info.type = BinaryType::galleryDl;
    info.version = "3.0";
    // No route exists for this path, so the first address answers 404. The main address is tried
    // before the mirrors.
    info.url = server.url("/gone/gallery-dl").toString();
    info.mirrorUrls = {server.url("/tampered/gallery-dl").toString()};
    info.sha256AfterSigning = QString::fromLatin1(sha256Hex(release.body));
    info.size = release.body.size();
    info.signature = release.signature;

    auto manager = makeManager();
    BinaryDownloader downloader(manager->http(), {server.url("/")});
    // Both the signature check and the progress sink are left empty, which download has to accept.
    const auto failed = wait(downloader.download(info, env.path("bin"), {}, {}));
    ASSERT_EQ(failed.status, BinaryDownloadStatus::error);
    // With more than one address, the failures are joined into one text, numbered in the order of
    // the attempts and labelled with the host. A download with a single address reports its plain
    // error instead, as other tests here expect.
    EXPECT_TRUE(failed.error->startsWith("All 2 mirror(s) failed for gallery-dl: 1) 127.0.0.1: Request failed for "
                                         "gallery-dl: HTTP 404.; 2) 127.0.0.1: Size verification failed for gallery-dl."))
        << failed.error->toStdString();
    EXPECT_TRUE(failed.error->endsWith(". Check your connection or retry when the providers are reachable."));

    // Drops the requests of the failed attempt, so that the list of GETs below belongs to the
    // second download alone.
    server.clearRequests();
    info.mirrorUrls << server.url("/good/gallery-dl").toString();
    QList<BinaryDownloadProgress> events;
    const auto done = wait(downloader.download(info, env.path("bin"), {}, [&](const auto& e) { events << e; }));
    EXPECT_EQ(done.status, BinaryDownloadStatus::completed);
    EXPECT_EQ(events.first().status, BinaryDownloadStatus::starting);
    // Three addresses are tried, yet the start is reported once: moving on to the next mirror does
    // not begin a new download for the listener.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.status == BinaryDownloadStatus::starting; }), 1);
    EXPECT_EQ(events.last().status, BinaryDownloadStatus::completed);
    QStringList gets;
    // The downloader also sends HEAD requests, so only the GETs show the order in which bodies
    // were asked for.
    for (const auto& request : server.requests())
        if (request.method == "GET")
            gets << request.path;
    EXPECT_EQ(gets, (QStringList{"/gone/gallery-dl", "/tampered/gallery-dl", "/good/gallery-dl"}));
    EXPECT_EQ(readFile(env.path("bin/gallery-dl")).toUtf8(), release.body);
}

TEST_F(BinaryManagerTest, SafeUpdateReplacesYtDlpOrRollsBack)
{
    publishAll(QStringLiteral("1.0"));
    ASSERT_EQ(wait(makeManager()->downloadAllMissing()).status, BinaryManagerStatus::completed);
    const QString exe = binPath("yt-dlp");

    // The same release: nothing to update, also when the marker differs only by white space.
    auto manager = makeManager();
    QFile::remove(exe + ".managed-version");
    QFile marker(exe + ".managed-version");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("  1.0 \n");
    marker.close();
    EXPECT_FALSE(wait(manager->managedYtDlpUpdateDue()));

    // A newer release replaces it; while it downloads the previous one is served from ".bak".
    QList<QJsonObject> tools = published.values();
    tools[0] = publish(BinaryType::ytDlp, scriptRelease(BinaryType::ytDlp, "2.0"));
    publishManifest(tools);
    manager = makeManager();
    EXPECT_TRUE(wait(manager->managedYtDlpUpdateDue()));
    // The state with a backup and no live file exists only during the update, so it has to be
    // sampled from inside the progress callback. Each downloading event overwrites the flag, so
    // the last one decides.
    bool sawBackupInUse = false;
    const auto updated = wait(manager->updateBinarySafely([&](const BinaryDownloadProgress& e) {
        if (e.status == BinaryDownloadStatus::downloading)
            sawBackupInUse = QFileInfo::exists(exe + ".bak") && !QFileInfo::exists(exe);
    }));
    EXPECT_EQ(updated.status, BinaryDownloadStatus::completed);
    EXPECT_TRUE(sawBackupInUse);
    // Running the file shows which release is really in place; the marker, checked separately
    // below, only records what was installed.
    EXPECT_EQ(runTool(exe), "yt-dlp 2.0");
    EXPECT_EQ(wait(manager->getVersion(BinaryType::ytDlp)), "yt-dlp 2.0");
    EXPECT_EQ(readFile(exe + ".managed-version"), "2.0\n");
    EXPECT_FALSE(QFileInfo::exists(exe + ".bak"));

    // A release that does not run is probed before it replaces anything and the previous one is restored.
    tools[0] = publish(BinaryType::ytDlp, scriptRelease(BinaryType::ytDlp, "3.0", 1));
    publishManifest(tools);
    manager = makeManager();
    // This release is published like the good ones, so its size and digest match. The fault shows
    // only when the script runs and exits with 1, the code that the error then names.
    const auto failed = wait(manager->updateBinarySafely());
    ASSERT_EQ(failed.status, BinaryDownloadStatus::error);
    EXPECT_EQ(*failed.error, "Update failed, rolled back to previous version: yt-dlp failed to run (exit code 1). "
                             "Reinstall the official app package or contact support.");
    EXPECT_EQ(runTool(exe), "yt-dlp 2.0");
    EXPECT_EQ(wait(manager->getBinaryPath(BinaryType::ytDlp)), exe);
    EXPECT_EQ(wait(manager->getVersion(BinaryType::ytDlp)), "yt-dlp 2.0");
    EXPECT_FALSE(QFileInfo::exists(exe + ".bak"));

    // A short body is refused the same way, and the restored tool is still trusted at the next start.
    QJsonObject entry = publish(BinaryType::ytDlp, scriptRelease(BinaryType::ytDlp, "3.1"));
    entry["size"] = entry["size"].toInt() + 10;
    tools[0] = entry;
    publishManifest(tools);
    const auto shortBody = wait(makeManager()->updateBinarySafely());
    EXPECT_TRUE(shortBody.error->startsWith("Update failed, rolled back to previous version: Size verification failed for yt-dlp."));
    // A new manager has to accept the restored file as managed. This holds only if the rollback
    // leaves the recorded digest matching the old bytes; otherwise the tool would work now and be
    // rejected at the next start.
    auto restarted = makeManager();
    EXPECT_EQ(wait(restarted->getBinaryPath(BinaryType::ytDlp)), exe);
    EXPECT_EQ(restarted->cachedLocation(BinaryType::ytDlp), BinaryLocation::managed);
}

TEST_F(BinaryManagerTest, DeletedFfprobeIsReportedMissingAndRepairRestoresIt)
{
    publishAll(QStringLiteral("1.0"));
    auto manager = makeManager();
    ASSERT_EQ(wait(manager->downloadBinary(BinaryType::ffmpeg)).status, BinaryDownloadStatus::completed);
    const QString ffmpeg = binPath("ffmpeg");
    ASSERT_EQ(wait(manager->getBinaryPath(BinaryType::ffmpeg)), ffmpeg);

    // FFmpeg itself stays untouched. Its path was handed out just before, yet the next call has to
    // return nothing: the pair counts as one tool, and an earlier answer may not be repeated
    // without looking at the files.
    ASSERT_TRUE(QFile::remove(binPath("ffprobe")));
    EXPECT_EQ(wait(manager->getBinaryPath(BinaryType::ffmpeg)), std::nullopt);
    EXPECT_TRUE(telemetryEvents.contains("binary_missing_detected"));
    // The key joins the event name and the property with a dot. A later event of the same name
    // replaces the value, so these checks have to follow the call they belong to.
    EXPECT_EQ(telemetry["binary_missing_detected.binary"], "ffmpeg");

    // Two callers at once share one repair: the archive is fetched once.
    server.clearRequests();
    // QCoro tasks start running when they are created, so both repairs are under way before the
    // first wait. Waiting for one before starting the other would test two repairs in a row, not a
    // shared one.
    auto first = manager->triggerRepair(BinaryType::ffmpeg);
    auto second = manager->triggerRepair(BinaryType::ffmpeg);
    EXPECT_TRUE(wait(std::move(first)));
    EXPECT_TRUE(wait(std::move(second)));
    EXPECT_EQ(server.requestCount("/tools/1.0/ffmpeg-linux-x64.tar.xz"), 2);  // one HEAD, one GET
    EXPECT_EQ(wait(manager->getBinaryPath(BinaryType::ffmpeg)), ffmpeg);
    EXPECT_EQ(runTool(binPath("ffprobe")), "ffprobe version 1.0");
    EXPECT_EQ(telemetry["binary_repair_outcome.outcome"], "repaired");

    // A healthy tool is not downloaded again.
    server.clearRequests();
    EXPECT_TRUE(wait(manager->triggerRepair(BinaryType::ffmpeg)));
    // Not even a HEAD is sent: the check of the installed pair comes before any request for the
    // archive.
    EXPECT_EQ(server.requestCount("/tools/1.0/ffmpeg-linux-x64.tar.xz"), 0);
    EXPECT_EQ(telemetry["binary_repair_outcome.outcome"], "already_healthy");
}

TEST_F(BinaryManagerTest, RepairIsExhaustedAfterThreeFailures)
{
    // The manifest itself cannot be loaded, so each repair fails before there is a tool address to
    // try.
    server.route("GET", manifestPath(), [](const HttpRequest&) { return HttpResponse::text(503, "down"); });
    auto manager = makeManager();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(wait(manager->triggerRepair(BinaryType::deno)));
        // The streak counts failures in a row: 1, 2, 3. The same manager is used throughout, since
        // the limit concerns repeated attempts.
        EXPECT_EQ(telemetry["binary_repair_outcome.streak"], QString::number(i));
        EXPECT_EQ(telemetry["binary_repair_outcome.reason"], "download_error");
    }
    // Taken after the third failure. The fourth call has to give up before it touches the network,
    // so this number may not grow, and the streak stays at 3 because a refused attempt is not
    // another failure.
    const int manifestRequests = server.requestCount(manifestPath());
    EXPECT_FALSE(wait(manager->triggerRepair(BinaryType::deno)));
    EXPECT_EQ(telemetry["binary_repair_outcome.outcome"], "exhausted");
    EXPECT_EQ(telemetry["binary_repair_outcome.streak"], "3");
    EXPECT_EQ(server.requestCount(manifestPath()), manifestRequests);
}

TEST_F(BinaryManagerTest, FailedOptionalToolIsSkippedForSevenDaysAndARequiredOneStopsTheRun)
{
    publishAll(QStringLiteral("1.0"));
    QList<QJsonObject> tools = published.values();
    // gallery-dl is the optional tool here. Its address has no route, so it fails with a 404 while
    // the others install.
    tools[2]["url"] = server.url("/missing/gallery-dl").toString();
    publishManifest(tools);
    auto manager = makeManager();
    QList<BinaryManagerProgress> events;
    const auto last = wait(manager->downloadAllMissing([&](const auto& e) { events << e; }));
    EXPECT_EQ(last.status, BinaryManagerStatus::completed);
    // Four tools were missing, but the failed optional one is taken out of the total, so the run
    // ends as 3 of 3 and counts as completed.
    EXPECT_EQ(last.totalCount, 3);
    EXPECT_EQ(last.completedCount, 3);
    const auto galleryError = std::find_if(events.begin(), events.end(), [](const auto& e) {
        return e.current && e.current->status == BinaryDownloadStatus::error;
    });
    // The failure appears in the event's current part only. The run's own status stays at
    // downloading and its error stays empty, so a listener that reads just those does not take the
    // run for failed.
    ASSERT_NE(galleryError, events.end());
    EXPECT_EQ(galleryError->status, BinaryManagerStatus::downloading);
    EXPECT_EQ(galleryError->error, std::nullopt);
    EXPECT_TRUE(wait(manager->getMissingBinaries()).isEmpty());
    // Moves the test clock by 168 hours. Reaching the seven days is enough for the tool to be
    // listed as missing again.
    clock->advance(std::chrono::hours(24 * 7));
    EXPECT_EQ(wait(manager->getMissingBinaries()), QList<BinaryType>{BinaryType::galleryDl});

    // A required tool that fails ends the run with its error; later tools are not tried.
    for (const QString& name : QStringList{"ffmpeg", "ffprobe", "gallery-dl"})
        QFile::remove(binPath(name));
    // A digest that no longer matches makes FFmpeg, a required tool, fail after its download.
    tools[1]["sha256_after_signing"] = QString(64, 'c');
    publishManifest(tools);
    server.clearRequests();
    events.clear();
    const auto stopped = wait(makeManager()->downloadAllMissing([&](const auto& e) { events << e; }));
    EXPECT_EQ(stopped.status, BinaryManagerStatus::error);
    EXPECT_TRUE(stopped.error->startsWith("Integrity verification failed for FFmpeg."));
    EXPECT_EQ(events.last().status, BinaryManagerStatus::error);
    // The clock is already past the seven days and the file is gone, so gallery-dl would be due
    // again. Zero requests therefore show that the run stopped at FFmpeg, not that gallery-dl was
    // still being skipped.
    EXPECT_EQ(server.requestCount("/missing/gallery-dl"), 0);
}

TEST_F(BinaryManagerTest, StartTrustsRecordedDigestsAdoptsBackupsAndFallsBackToTheSystemCopy)
{
    publishAll(QStringLiteral("1.0"));
    ASSERT_EQ(wait(makeManager()->downloadAllMissing()).status, BinaryManagerStatus::completed);
    const QString exe = binPath("yt-dlp");

    // The system's packages stand in for what is not managed, and are reported as not managed.
    const QString system = env.path("usr-bin");
    QDir().mkpath(system);
    // Deno gets no system copy. Each script prints its own name after "system", which sets it
    // apart from the managed tools.
    for (const QString& name : QStringList{"yt-dlp", "ffmpeg", "ffprobe", "gallery-dl"}) {
        QFile file(system + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho system " + name.toUtf8() + "\n");
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    auto withSystem = makeManager(QStringList{system});
    EXPECT_EQ(wait(withSystem->getBinaryPath(BinaryType::ytDlp)), exe);  // managed wins

    // A managed copy whose bytes changed is no longer trusted, even at the same size.
    QString tampered = readFile(exe);
    // Both texts are ten characters long, so the file keeps its size and only its content gives
    // the change away.
    tampered.replace("yt-dlp 1.0", "yt-dlp 6.6");
    QFile file(exe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tampered.toUtf8());
    file.close();
    // The earlier manager had already accepted the file, so a new one is built to go through the
    // checks of a start.
    withSystem = makeManager(QStringList{system});
    EXPECT_EQ(wait(withSystem->getBinaryPath(BinaryType::ytDlp)), system + "/yt-dlp");
    EXPECT_EQ(withSystem->cachedLocation(BinaryType::ytDlp), BinaryLocation::system);
    EXPECT_FALSE(wait(withSystem->isManaged(BinaryType::ytDlp)));
    // The marker still says 1.0, the published version. The update is due all the same, because
    // the copy in use is not the managed one.
    EXPECT_TRUE(wait(withSystem->managedYtDlpUpdateDue()));
    // Without a system folder there is nothing to fall back to, and the changed file is still not
    // handed out.
    EXPECT_EQ(wait(makeManager()->getBinaryPath(BinaryType::ytDlp)), std::nullopt);

    // An update that fails keeps the system copy in use and never touches it.
    QList<QJsonObject> tools = published.values();
    tools[0]["sha256_after_signing"] = QString(64, 'd');
    publishManifest(tools);
    const auto failed = wait(withSystem->updateBinarySafely());
    // The text lacks the "rolled back to previous version" part that the earlier update test
    // expects: here the tool in use was the system's, and no managed copy was put back.
    EXPECT_TRUE(failed.error->startsWith("Update failed: Integrity verification failed")) << failed.error->toStdString();
    EXPECT_EQ(wait(withSystem->getBinaryPath(BinaryType::ytDlp)), system + "/yt-dlp");
    EXPECT_FALSE(QFileInfo::exists(system + "/yt-dlp.bak"));

    // A backup left by an interrupted update becomes the live tool.
    QFile::remove(exe);
    // QFile::copy does not overwrite an existing file, so this assertion also shows that the
    // failed update left no ".bak" next to the managed tool. The content comes from another tool,
    // which is enough because only the adoption is checked.
    ASSERT_TRUE(QFile::copy(binPath("gallery-dl"), exe + ".bak"));
    QFile::remove(binPath("gallery-dl"));
    auto adopting = makeManager();
    wait(adopting->initialize());
    EXPECT_TRUE(QFileInfo::exists(exe));
    EXPECT_TRUE(telemetryEvents.contains("binary_bak_adopted"));
}

// FFmpeg and FFprobe have to change together: a new one beside an old one would be a mixed pair.
// The renames are made to fail through a hook, so no download or host is needed.
TEST(BinaryInstallTest, FailedPairInstallRestoresBothPreviousFiles)
{
    TempEnvironment env;
    const QString ffmpeg = env.writeFile("bin/ffmpeg", "old ffmpeg");
    const QString ffprobe = env.writeFile("bin/ffprobe", "old ffprobe");
    const QString newFfmpeg = env.writeFile("bin/ffmpeg.pending", "new ffmpeg");
    const QString newFfprobe = env.writeFile("bin/ffprobe.pending", "new ffprobe");
    // Two points of failure: setting the old FFprobe aside, and moving the new one into its place.
    for (const QString& failing : {ffprobe + ".replace-backup", ffprobe}) {
        BinaryDownloader::setRenameHook([failing](const QString& from, const QString& to) {
            // The second condition lets the rollback through. With failing set to the live ffprobe
            // path, the rename from "ffprobe.pending" throws, but the later one from
            // "ffprobe.replace-backup" has the same target and has to succeed. Without this
            // condition the hook would block the very restore that is being tested.
            if (to == failing && !from.endsWith(".replace-backup"))
                throw FileSystemException("Cannot rename file", from, "Device or resource busy", 16);
        });
        EXPECT_THROW(BinaryDownloader::installFfmpegPairAtomically(newFfmpeg, newFfprobe, ffmpeg, ffprobe),
                     FileSystemException);
        // The hook is set on the class, not on an object, so it stays in force until it is
        // cleared. Left in place, it would also break the successful install at the end.
        BinaryDownloader::setRenameHook({});
        EXPECT_EQ(readFile(ffmpeg), "old ffmpeg") << failing.toStdString();
        EXPECT_EQ(readFile(ffprobe), "old ffprobe") << failing.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ffmpeg + ".replace-backup"));
        EXPECT_FALSE(QFileInfo::exists(ffprobe + ".replace-backup"));
        // A failed attempt may already have used up the new FFmpeg, so it is written again for the
        // next round. The new FFprobe needs no such step, as its own move never succeeds while the
        // hook is set.
        if (!QFileInfo::exists(newFfmpeg))
            env.writeFile("bin/ffmpeg.pending", "new ffmpeg");
    }
    BinaryDownloader::installFfmpegPairAtomically(newFfmpeg, newFfprobe, ffmpeg, ffprobe);
    EXPECT_EQ(readFile(ffmpeg), "new ffmpeg");
    EXPECT_EQ(readFile(ffprobe), "new ffprobe");
}

} // namespace

namespace {

TEST_F(BinaryManagerTest, StalledSilentAndEndlesslyRedirectedDownloadsFail)
{
    auto manager = makeManager();
    BinaryDownloader downloader(manager->http(), {server.url("/")});
    // The fake host's delays are 3 s, ten times these limits, so the time limits decide the
    // outcome and the test need not sit through the delays.
    downloader.stallTimeout = 300ms;
    downloader.responseTimeout = 300ms;
    const QByteArray body = toolScript("gallery-dl 1");
    BinaryInfo info;
    info.type = BinaryType::galleryDl;
    info.sha256AfterSigning = QString::fromLatin1(sha256Hex(body));
    info.size = body.size();

    // The two slow routes hit different limits. Here the response begins and then pauses for three
    // seconds between pieces, which is a stall; the silent route below holds back even the
    // headers, so no response begins in time.
    BytesRouteOptions stalling;
    stalling.trickleBytes = 100;
    stalling.trickleInterval = 3s;
    server.routeBytes("/stall/gallery-dl", body, "application/octet-stream", stalling);
    server.route("GET", "/silent/gallery-dl", [body](const HttpRequest&) {
        HttpResponse response = HttpResponse::text(200, body);
        response.headerDelay = 3s;
        return response;
    });
    // Eleven redirects, hop0 to hop1 up to hop10 to hop11, with the real file at hop11. Ten HEADs
    // go to hop0 through hop9 and lead to hop10, where the GET gets another 302 and the download
    // fails. One hop fewer would have reached the file.
    for (int i = 0; i < 11; ++i)
        server.routeRedirect(QStringLiteral("/hop%1/gallery-dl").arg(i), QStringLiteral("/hop%1/gallery-dl").arg(i + 1));
    server.routeBytes("/hop11/gallery-dl", body);

    const std::pair<QString, QString> cases[] = {
        {"/stall/gallery-dl", "Download timed out for gallery-dl. Server may be slow — try again."},
        {"/silent/gallery-dl", "Request failed for gallery-dl: timeout."},
        // The tenth location is taken as it is: a GET of a redirect is no release.
        {"/hop0/gallery-dl", "Request failed for gallery-dl: HTTP 302."},
    };
    for (const auto& [path, expected] : cases) {
        info.url = server.url(path).toString();
        const auto result = wait(downloader.download(info, env.path("bin"), {}, {}));
        EXPECT_EQ(result.error, expected) << path.toStdString();
        // Neither a partial download nor an installed file may remain. The cases share one folder,
        // so a leftover would also blur the next result.
        EXPECT_FALSE(QFileInfo::exists(env.path("bin/gallery-dl.download"))) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(env.path("bin/gallery-dl"))) << path.toStdString();
    }
    EXPECT_EQ(server.requestCount("/hop10/gallery-dl"), 1);  // the GET after ten HEADs
    EXPECT_EQ(server.requestCount("/hop11/gallery-dl"), 0);
}

TEST_F(BinaryManagerTest, ABodyLargerThanTheManifestSaysIsRefusedBeforeItIsWritten)
{
    auto manager = makeManager();
    BinaryDownloader downloader(manager->http(), {server.url("/")});
    // 4 MiB are served while the manifest allows 1000 bytes. The digest is that of the first 1000
    // bytes, so a downloader that merely cut the body off at the limit would pass the digest
    // check; the size has to be what refuses it.
    const QByteArray body(4 << 20, 'x');
    BinaryInfo info;
    info.type = BinaryType::galleryDl;
    info.sha256AfterSigning = QString::fromLatin1(sha256Hex(body.left(1000)));
    info.size = 1000;
    // Pieces of 64 KiB every 20 ms spread the 64 pieces over about 1.3 seconds, so the body cannot
    // arrive in one go before the size is judged.
    BytesRouteOptions slow;
    slow.trickleBytes = 64 << 10;
    slow.trickleInterval = 20ms;
    server.routeBytes("/huge/gallery-dl", body, "application/octet-stream", slow);
    info.url = server.url("/huge/gallery-dl").toString();

    qint64 mostReceived = 0;
    const auto result = wait(downloader.download(info, env.path("bin"), {}, [&](const BinaryDownloadProgress& event) {
        mostReceived = std::max(mostReceived, event.receivedBytes);
    }));
    // The error speaks of what the server announced, not of what was downloaded as in the short
    // body case: the refusal rests on the length given in the headers.
    EXPECT_EQ(result.error, QStringLiteral("Size verification failed for gallery-dl. Manifest expected 1000 bytes, the "
                                           "server announced %1 bytes.")
                                .arg(body.size()));
    EXPECT_EQ(mostReceived, 0) << "nothing of the body was taken";
    EXPECT_FALSE(QFileInfo::exists(env.path("bin/gallery-dl.download")));
    EXPECT_FALSE(QFileInfo::exists(env.path("bin/gallery-dl")));
}

TEST_F(BinaryManagerTest, ARepairQueuedBehindASuccessfulDownloadDoesNotDownloadAgain)
{
    publishAll(QStringLiteral("1.0"));
    auto manager = makeManager();
    // Both tasks are started before either is waited for, so the repair has to queue behind a
    // download that is still running. Once its turn comes it finds a healthy tool and succeeds
    // without fetching.
    auto download = manager->downloadBinary(BinaryType::ytDlp);
    auto repair = manager->triggerRepair(BinaryType::ytDlp);
    EXPECT_EQ(wait(std::move(download)).status, BinaryDownloadStatus::completed);
    EXPECT_TRUE(wait(std::move(repair)));
    int gets = 0;
    // Adds 1 for each GET of the file itself, leaving out HEADs and the manifest.
    for (const auto& request : server.requests())
        gets += request.method == "GET" && request.path == "/tools/1.0/yt-dlp";
    EXPECT_EQ(gets, 1);

    // An empty marker asks for an update.
    QFile marker(binPath("yt-dlp.managed-version"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
    marker.close();
    EXPECT_TRUE(wait(manager->managedYtDlpUpdateDue()));
}

TEST(BinaryVersionTest, FirstLineOfTheVersionRun)
{
    const std::tuple<BinaryType, QString, std::optional<QString>> cases[] = {
        {BinaryType::ytDlp, "\n 2026.01.15 \nmore", "2026.01.15"},
        {BinaryType::ffmpeg, "ffmpeg version 6.1.1-3 Copyright (c) 2000", "6.1.1-3"},
        {BinaryType::ffmpeg, "ffmpeg version n7.0-https://example.org/builds more", "n7.0"},
        {BinaryType::deno, QString(60, 'd'), QString(50, 'd')},
        {BinaryType::galleryDl, "   \n", std::nullopt},
    };
    for (const auto& [type, output, expected] : cases)
        EXPECT_EQ(BinaryManager::formatVersionOutput(type, output), expected) << output.toStdString();
}

} // namespace

namespace {

TEST_F(BinaryManagerTest, TheDistributionsToolsServeWhenNothingIsManaged)
{
    const QString ytDlp = QStandardPaths::findExecutable("yt-dlp");
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // Depends on what the machine has installed, so without both packages the test is skipped
    // instead of failing.
    if (ytDlp.isEmpty() || ffmpeg.isEmpty())
        GTEST_SKIP() << "yt-dlp and ffmpeg packages are not installed";
    auto manager = makeManager(std::nullopt);  // the PATH of this process
    EXPECT_EQ(wait(manager->getBinaryPath(BinaryType::ytDlp)), ytDlp);
    EXPECT_EQ(wait(manager->getBinaryPath(BinaryType::ffmpeg)), ffmpeg);
    EXPECT_EQ(manager->cachedLocation(BinaryType::ffmpeg), BinaryLocation::system);
    EXPECT_FALSE(wait(manager->isManaged(BinaryType::ffmpeg)));
    const auto version = wait(manager->getVersion(BinaryType::ffmpeg));
    ASSERT_TRUE(version.has_value());
    // The real version line has several words; a space in the result would mean that more than the
    // version was kept.
    EXPECT_FALSE(version->contains(' '));
    // A real run of the real tools: healthy without our signature, nothing is downloaded.
    EXPECT_TRUE(wait(manager->triggerRepair(BinaryType::ffmpeg)));
    EXPECT_EQ(telemetry["binary_repair_outcome.outcome"], "already_healthy");
    // Counts requests of any kind, so the manifest was not fetched either.
    EXPECT_EQ(server.requests().size(), 0);
}

// What the version run of a tool that does not work tells the user: what failed and what a user of
// this system can do about it.
TEST_F(BinaryManagerTest, AToolThatWillNotRunIsNamedWithWhatTheUserCanDo)
{
    auto manager = makeManager();
    const QString folder = env.path(QStringLiteral("broken-tools"));
    QDir().mkpath(folder);
    // Writes a small shell script and returns its path. It uses EXPECT because the ASSERT macros
    // return without a value and do not compile in a function that returns a QString.
    const auto script = [&](const QString& name, const QByteArray& body, bool executable) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // Closed before it is run: Linux refuses to execute a file that is still open for writing.
        file.close();
        // setPermissions replaces the whole set, so the second form surely leaves the file without
        // the right to execute.
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    };
    // Three ways to fail: the script starts and ends with 126 and a permission message, it starts
    // and ends with another code, or it cannot be started at all. The wording has to tell them
    // apart.
    const struct {
        QString path;
        QString says;
    } cases[] = {
        {script(QStringLiteral("denied"), "echo 'sh: 1: ffmpeg: Permission denied' >&2; exit 126", true),
         QStringLiteral("was denied permission to run. Check that its file is executable")},
        {script(QStringLiteral("failing"), "exit 3", true), QStringLiteral("failed to run (exit code 3)")},
        {script(QStringLiteral("not-executable"), "exit 0", false), QStringLiteral("cannot execute")},
    };
    for (const auto& c : cases) {
        // A returned text means failure and an empty optional means the tool runs, so the value
        // has to be present before it is read.
        const std::optional<QString> failure = wait(manager->probeBinaryExecution(BinaryType::ffmpeg, c.path));
        ASSERT_TRUE(failure.has_value()) << c.path.toStdString();
        EXPECT_TRUE(failure->startsWith(QStringLiteral("FFmpeg "))) << failure->toStdString();
        EXPECT_TRUE(failure->contains(c.says)) << failure->toStdString();
        EXPECT_FALSE(failure->contains(QStringLiteral("Windows"))) << failure->toStdString();
    }
    // The counterpart: a script that exits with 0 yields no text, so the failures above come from
    // the scripts and not from the probe itself.
    EXPECT_FALSE(wait(manager->probeBinaryExecution(BinaryType::ffmpeg, script(QStringLiteral("fine"), "exit 0", true))).has_value());
}

} // namespace
