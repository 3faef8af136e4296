// The companion browser's hand-off as the real `tarvo` meets it, in a display and session bus of
// its own: the browser side writes a versioned envelope into the inbox and a second start hands
// over tarvo://download?id=<id>; the running program answers in the acknowledgement file, the
// download shows in the home list and its file lands ffprobe-valid. Screenshots per brand, light
// and dark.
#include "core/l10n/localization.h"
#include "browser_handoff_program/browser_handoff_program_fixture.h"
#include "support/program_brands.h"
#include "support/pelkin_library_root.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Both tests start the program, hand requests over and wait on the answer file, the home list and
// the disk in turn, as each is reached at its own time. One repeats a single envelope for each
// built brand and also switches the theme; the other sends three kinds of request to one running
// program and then searches what it kept for the cookie. The landed files are probed as media, so
// a row marked completed is not enough. Output is read after the program has quit.
TEST_F(BrowserHandoffProgram, ASecondStartHandsOverAnInboxDownloadThatShowsInTheHomeList)
{
    if (runInside())
        return;
    const QString clip = TestMedia::make(QStringLiteral("handoff.mp4"),
                                         {"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(clip.isEmpty());
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeFile(QStringLiteral("/media/handoff.mp4"), clip, "video/mp4");
    const QString clipUrl = site.url(QStringLiteral("/media/handoff.mp4")).toString();
    const QString pageUrl = site.url(QStringLiteral("/page")).toString();

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString home = l10n.tr(QStringLiteral("navigation.home"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : tarvo::test::programBrandsWithRoadsOfTheirOwnList()) {
        // A brand that was not built is passed over, so the test covers the programs present in
        // the build folder.
        if (!QFileInfo::exists(bin + brand))
            continue;
        SCOPED_TRACE(brand.toStdString());
        // A home for each brand keeps its data, runtime folder and files apart from those of the
        // brand before it.
        const QString homeDir = QStringLiteral("handoff-") + brand;
        // The library brand takes a hand-off only into its confirmed Library Root.
        const bool library = brand == QLatin1String("tarvo-pelkin");
        const QString libraryRoot = env.path(homeDir) + QStringLiteral("/Pelkin Library");
        if (library) {
            // This has to be done before the program is started, because the hand-off below
            // depends on the confirmed root. The wrapper stops the test if the helper fails.
            ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(env.path(homeDir), bin + brand, libraryRoot));
        }
        std::optional<RunningProgram> running = startProgram(brand, homeDir, home);
        ASSERT_TRUE(running);
        // These are references into the optional, so it must stay filled until the end of the loop
        // body.
        QProcessEnvironment& environment = running->environment;
        QProcess& program = *running->process;
        const auto drive = [&](const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; };
        const auto texts = [&] { return runAtspiDriver({QStringLiteral("texts")}, environment).output; };
        const QString inbox = running->inbox;
        // The id takes the same last part of the brand as the scheme: "tarvo-pelkin" gives
        // handoff-pelkin-0001, "tarvo" gives handoff-tarvo-0001.
        const QString id = QStringLiteral("handoff-") + brand.section(QLatin1Char('-'), -1) + QStringLiteral("-0001");
        const QString title = QStringLiteral("Handed over clip");
        ASSERT_TRUE(handOver(*running, brand, id, handoffRequest(id, clipUrl, pageUrl, title)));
        // This is the link handOver() has just sent, built once more for the repeat near the end.
        const QString link = brand.section(QLatin1Char('-'), -1) + QStringLiteral("://download?id=") + id;

        // What follows << is evaluated only when the check fails, so on a good run the output
        // stays unread for the look at the log below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answerIn(inbox, id).isEmpty(); }, 60000)) << program.readAll().toStdString();
        EXPECT_EQ(answerIn(inbox, id), QStringLiteral("accepted/queue_created")) << program.readAll().toStdString();
        // The claim goes once the answer is written, a moment later on a loaded machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(inbox + QLatin1Char('/') + id + QStringLiteral(".claimed")); }, 20000));
        // The home list's row of the download, completed.
        const auto rows = [&] {
            return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output;
        };
        // The row may first show the download under way, so the title and "Completed" are awaited
        // together in one reading of the list.
        EXPECT_TRUE(QTest::qWaitFor([&] { const QString r = rows(); return r.contains(title) && r.contains(QStringLiteral("Completed")); },
                                    120000))
            << rows().toStdString() << texts().toStdString();
        // The file is looked for apart from the row, with a wait of its own. The library root lies
        // inside the home, so the same search covers the library brand.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !landedFile(homeDir, title).isEmpty(); }, 30000)) << texts().toStdString();
        QTest::qWait(1500);
        // The theme control carries the name of the theme it switches to. If "light" can be found,
        // the window is dark now, and the first screenshot is named "dark".
        const bool startsDark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
        grabSessionScreen(environment, QStringLiteral("browser_handoff_program"), brand + QStringLiteral("-handoff-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
        ASSERT_EQ(drive({QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts().toStdString();
        // After a click on "light" the control reads "dark", so the other label appearing is the
        // proof that the theme has changed.
        ASSERT_EQ(drive({QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
        // The label can change before the whole window is repainted, so the screenshot waits a
        // little longer.
        QTest::qWait(800);
        grabSessionScreen(environment, QStringLiteral("browser_handoff_program"), brand + QStringLiteral("-handoff-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));

        const QString landed = landedFile(homeDir, title);
        ASSERT_FALSE(landed.isEmpty());
        if (library) {
            // The slash at the end makes this a test for the folder itself; without it a neighbour
            // whose name only begins with "Pelkin Library" would match as well.
            EXPECT_TRUE(landed.startsWith(libraryRoot + QLatin1Char('/'))) << landed.toStdString();
        }
        const QJsonObject probe = TestMedia::probe(landed);
        // A file that is not readable media would show no streams here.
        EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty()) << landed.toStdString();

        // The same link again changes nothing.
        QProcess again;
        again.setProcessEnvironment(environment);
        // The repeat has to come before quit(), while the first program is there to receive the
        // link.
        again.start(bin + brand, {link});
        ASSERT_TRUE(again.waitForFinished(60000));

        quit(*running);
        // An end by an unhandled signal would read as CrashExit.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        const QString log = QString::fromUtf8(program.readAll());
        EXPECT_TRUE(log.isEmpty() || !log.contains(QStringLiteral("cookie-secret")));
    }
}

// Three requests go to one program: a direct file behind a cookie, a page address without a kind,
// and an envelope with picture and sound apart. They run side by side in one home, so the checks
// tell them apart by id, by title and by file name.
TEST_F(BrowserHandoffProgram, ADirectFileWithItsCookieAPageRequestAndTwoStreamsBecomeDownloads)
{
    if (runInside())
        return;
    const QString clip = TestMedia::make(QStringLiteral("handoff-direct.mp4"),
                                         {"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(clip.isEmpty());
    QFile clipFile(clip);
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = clipFile.readAll();
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    // The direct file is the signed-in user's only: refused without the browser's cookie.
    site.route("GET", QStringLiteral("/private/direct-clip.mp4"), [clipBytes](const HttpRequest& request) {
        // The refusal makes the cookie necessary: if the program dropped it, it would get a 403
        // and no clip.
        if (!request.header("Cookie").contains("sid=cookie-secret-value"))
            return HttpResponse::text(403, "sign in first");
        return HttpResponse::text(200, clipBytes, "video/mp4");
    });
    site.routeFile(QStringLiteral("/media/page-clip.mp4"), clip, "video/mp4");
    // With -an here and -vn below, each source holds one kind of stream, so a file with both can
    // only come from joining them.
    const QString videoOnly = TestMedia::make(QStringLiteral("handoff-video-only.mp4"),
                                              {"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-c:v", "libx264", "-pix_fmt",
                                               "yuv420p", "-an"});
    const QString audioOnly = TestMedia::make(QStringLiteral("handoff-audio-only.m4a"),
                                              {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac", "-vn"});
    ASSERT_FALSE(videoOnly.isEmpty());
    ASSERT_FALSE(audioOnly.isEmpty());
    site.routeFile(QStringLiteral("/media/video-only.mp4"), videoOnly, "video/mp4");
    site.routeFile(QStringLiteral("/media/audio-only.m4a"), audioOnly, "audio/mp4");

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString brand = QStringLiteral("tarvo");
    std::optional<RunningProgram> running = startProgram(brand, QStringLiteral("handoff-roads"), l10n.tr(QStringLiteral("navigation.home")));
    ASSERT_TRUE(running);

    const QString directId = QStringLiteral("handoff-direct-0001");
    const QJsonObject direct{{"kind", "file"},
                             {"url", site.url(QStringLiteral("/private/direct-clip.mp4")).toString()},
                             {"pageUrl", site.url(QStringLiteral("/private/page")).toString()},
                             {"title", "Direct handed clip"},
                             {"cookies", QJsonArray{QJsonObject{{"name", "sid"}, {"value", "cookie-secret-value"},
                                                                {"domain", "127.0.0.1"}, {"path", "/private"}}}}};
    ASSERT_TRUE(handOver(*running, brand, directId, direct));
    const QString pageId = QStringLiteral("handoff-page-0001");
    // There is no kind and no cookie here, only the address, its page and a title. This request is
    // answered as an extraction, not as a queued file.
    const QJsonObject page{{"url", site.url(QStringLiteral("/media/page-clip.mp4")).toString()},
                           {"pageUrl", site.url(QStringLiteral("/gallery")).toString()},
                           {"title", "Page handed clip"}};
    ASSERT_TRUE(handOver(*running, brand, pageId, page));

    const QString mergedId = QStringLiteral("handoff-merged-0001");
    // The envelope's id and the file name's id are the same variable, as the program gets one in
    // the link and the other in the JSON.
    ASSERT_TRUE(handOver(*running, brand, mergedId,
                         mergedRequest(mergedId, site.url(QStringLiteral("/media/video-only.mp4")).toString(),
                                       site.url(QStringLiteral("/media/audio-only.m4a")).toString(),
                                       site.url(QStringLiteral("/watch")).toString(), QStringLiteral("Merged handed clip"))));

    const auto rows = [&] { return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, running->environment).output; };
    // All three requests were handed over before the first answer is looked at, so they may be
    // worked on in any order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerIn(running->inbox, directId) == QStringLiteral("accepted/queue_created"); }, 60000))
        << answerIn(running->inbox, directId).toStdString();
    // A page request's start is logged, not answered: the browser's last word stays "extraction_started",
    // and its row below shows how it went.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerIn(running->inbox, pageId) == QStringLiteral("processing/extraction_started"); }, 90000))
        << answerIn(running->inbox, pageId).toStdString() << running->process->readAll().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString r = rows();
        // The home is new and got three requests, so three completed rows mean that each of them
        // has ended well.
        return r.count(QStringLiteral("Completed")) >= 3;
    }, 120000)) << rows().toStdString();
    // No wait is needed: the merged download is among the completed ones, and its answer belongs
    // to the queueing before that.
    EXPECT_EQ(answerIn(running->inbox, mergedId), QStringLiteral("accepted/queue_created"));
    // The picture and the sound from their two addresses end in one file (not yt-dlp's parts).
    const auto mergedFile = [&] {
        QDirIterator files(env.path(QStringLiteral("handoff-roads")), {QStringLiteral("Merged*.mp4")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Paths with ".ftarvo-" in them and empty files are passed over, so the wait below
            // goes on until there is a joined file with content.
            if (!path.contains(QStringLiteral(".ftarvo-")) && QFileInfo(path).size() > 0)
                return path;
        }
        return QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mergedFile().isEmpty(); }, 30000));
    // The wait returns only true or false, so the file is looked up once more. If there is none,
    // the wait has already failed and the probe is left out.
    if (const QString merged = mergedFile(); !merged.isEmpty()) {
        QStringList kinds;
        for (const QJsonValue& stream : TestMedia::probe(merged).value(QStringLiteral("streams")).toArray())
            kinds << stream.toObject().value(QStringLiteral("codec_type")).toString();
        // Both kinds in one file prove the join; either source alone would lack one.
        EXPECT_TRUE(kinds.contains(QStringLiteral("video")) && kinds.contains(QStringLiteral("audio")))
            << kinds.join(',').toStdString() << " " << merged.toStdString();
    }
    grabSessionScreen(running->environment, QStringLiteral("browser_handoff_program"), brand + QStringLiteral("-direct-and-page"));

    // Both files are whole media; the direct one came with its cookie.
    for (const QString& name : {QStringLiteral("direct-clip"), QStringLiteral("page")}) {
        // Each pass of the wait searches the whole home again and keeps the last match, as the
        // files may land at different moments.
        QString landed;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QDirIterator files(env.path(QStringLiteral("handoff-roads")), {QStringLiteral("*.mp4")}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                // Only the first four letters are compared, in lower case, so either way of naming
                // fits: "direct-clip" gives "dire", found in both "direct-clip.mp4" and "Direct
                // handed clip.mp4". "page" is four letters long already.
                if (!path.contains(QStringLiteral("/.local/share/")) && QFileInfo(path).size() > 0
                    && path.toLower().contains(name.left(4)))
                    landed = path;
            }
            return !landed.isEmpty();
        }, 30000)) << name.toStdString();
        if (!landed.isEmpty()) {
            EXPECT_FALSE(TestMedia::probe(landed).value(QStringLiteral("streams")).toArray().isEmpty()) << landed.toStdString();
        }
    }
    int privateRequests = 0;
    for (const HttpRequest& request : site.requests()) {
        // The server logs the requests of all three downloads, and only the private clip's address
        // needs the cookie.
        if (request.path != QLatin1String("/private/direct-clip.mp4"))
            continue;
        ++privateRequests;
        // Each request for the clip is checked, not just the one that succeeded, so a first try
        // without the cookie would fail here.
        EXPECT_TRUE(request.header("Cookie").contains("sid=cookie-secret-value"));
    }
    // Without this, a log with no request for the clip would pass the loop unchecked.
    EXPECT_GE(privateRequests, 1);

    // The program quits first, so that its output is complete and it no longer writes to the files
    // searched below.
    quit(*running);
    const QString log = QString::fromUtf8(running->process->readAll());
    EXPECT_FALSE(log.contains(QStringLiteral("cookie-secret-value")));
    // Nor in the preferences, the database (its log included) or the log files.
    QDirIterator kept(env.path(QStringLiteral("handoff-roads")),
                      {QStringLiteral("preferences.json"), QStringLiteral("*.db"), QStringLiteral("*.db-wal"),
                       QStringLiteral("*.log")},
                      QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (kept.hasNext()) {
        QFile file(kept.next());
        // A kept file that cannot be opened stops the test, since it would otherwise count as
        // searched.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++scanned;
        // The search is for the value in plain text among the file's raw bytes, so the database
        // needs no SQL to be looked through.
        EXPECT_FALSE(file.readAll().contains("cookie-secret-value")) << file.fileName().toStdString();
    }
    // At least two files must have been read, for instance the preferences and a database; a
    // search that found no files would prove nothing.
    EXPECT_GE(scanned, 2);
}

} // namespace
