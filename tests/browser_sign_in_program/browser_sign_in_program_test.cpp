// A download that needs a signed-in user, as a user meets it in the real `tarvo`, in a display and
// session bus of its own: a Facebook video typed into the home's link field fails for want of a
// sign-in, the program explains and opens its sign-in dialog on the platform's page, the user signs
// in there and the download is retried with that session's cookies and lands ffprobe-valid.
//
// The platform is a fake: the engine's resolver rules map www.facebook.com to a TLS server on
// 127.0.0.1 whose test authority the program's HOME trusts. The engine's resolver rules do not
// reach yt-dlp, so a "yt-dlp" put first on the program's PATH stands for the platform's extractor:
// it reads the cookie file the program hands it, fails as the platform does without the signed-in
// session, and with it lets Debian's yt-dlp fetch the video from 127.0.0.1 with the session's
// cookie, which that server asks for. Screenshots per brand in light and dark.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/inner_session.h"
#include "support/mapped_yt_dlp.h"
#include "support/nss_test_authority.h"
#include "support/pelkin_library_root.h"
#include "support/program_session_steps.h"
#include "support/program_home_files.h"
#include "support/program_session_test.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const QString kVideoPage = QStringLiteral("https://www.facebook.com/watch?v=1029384756");

// The platform's sign-in flow: a form whose button fills most of the page, a post that sets the
// session's cookies (the one that matters HttpOnly) and leads to the feed.
void serveSignInFlow(TestHttpServer& platform, const QByteArray& session)
{
    platform.route("GET", QStringLiteral("/login"), [](const HttpRequest&) {
        return HttpResponse::text(200,
                                  "<html><head><title>Log in</title></head><body style=\"margin:0;font-family:sans-serif\">"
                                  "<form method=\"post\" action=\"/auth/session\" style=\"margin:0\">"
                                  "<div style=\"padding:16px\"><b>facebook</b> "
                                  "<input name=\"email\" value=\"ann@example.test\"> "
                                  "<input type=\"password\" name=\"pass\" value=\"harbour\"></div>"
                                  "<button type=\"submit\" style=\"width:100%;height:80vh;font-size:32px\">Log in</button>"
                                  "</form></body></html>",
                                  "text/html");
    });
    platform.route("POST", QStringLiteral("/auth/session"), [session](const HttpRequest&) {
        return HttpResponse::redirect(QStringLiteral("/home.php"))
            .withHeader("Set-Cookie", "c_user=100042; Domain=.facebook.com; Path=/; Max-Age=7776000; Secure")
            .withHeader("Set-Cookie", "xs=" + session + "; Domain=.facebook.com; Path=/; Max-Age=7776000; Secure; HttpOnly");
    });
    platform.route("GET", QStringLiteral("/home.php"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<html><head><title>Feed</title></head><body>Welcome back</body></html>", "text/html");
    });
}

// The stand-in for the platform's extractor (see the file's head). Every run that names the video
// page is noted in runLog as one JSON line: whether it downloads and the session it was handed.
bool writePlatformExtractor(const QString& folder, const QString& runLog, const QString& preview, const QString& guarded)
{
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/yt-dlp"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(QStringLiteral(R"(#!/usr/bin/python3
import json, os, sys
PAGE = %1
PREVIEW = %2
GUARDED = %3
RUN_LOG = %4
args = sys.argv[1:]
if PAGE not in args:
    os.execv('/usr/bin/yt-dlp', ['/usr/bin/yt-dlp'] + args)
def after(flag):
    return args[args.index(flag) + 1] if flag in args and args.index(flag) + 1 < len(args) else None
session = None
cookies = after('--cookies')
if cookies and os.path.isfile(cookies):
    for line in open(cookies, encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if len(fields) == 7 and fields[0].endswith('facebook.com') and fields[5] == 'xs':
            session = fields[6]
downloads = '-P' in args
with open(RUN_LOG, 'a', encoding='utf-8') as log:
    log.write(json.dumps({'download': downloads, 'cookies': cookies is not None, 'session': session}) + '\n')
if not downloads:
    os.execv('/usr/bin/yt-dlp', ['/usr/bin/yt-dlp'] + [PREVIEW if a == PAGE else a for a in args])
if session is None:
    sys.stderr.write('ERROR: [facebook] 1029384756: Login required: this video is only shown to signed-in users. '
                     'Use --cookies to pass a signed-in session\n')
    sys.exit(1)
jar = os.path.join(os.path.dirname(RUN_LOG), 'signed-in-%d.txt' % os.getpid())
with open(jar, 'w', encoding='utf-8') as out:
    out.write('# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\txs\t%s\n' % session)
rest, skip = [], False
for i, a in enumerate(args):
    if skip:
        skip = False
        continue
    if a == '--load-info-json':
        skip = True
        continue
    if i > 0 and args[i - 1] == '--cookies':
        a = jar
    rest.append(GUARDED if a == PAGE else a)
os.execv('/usr/bin/yt-dlp', ['/usr/bin/yt-dlp'] + rest)
)")
                     .arg(QString::fromUtf8(QJsonDocument(QJsonArray{kVideoPage}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                          QString::fromUtf8(QJsonDocument(QJsonArray{preview}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                          QString::fromUtf8(QJsonDocument(QJsonArray{guarded}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                          QString::fromUtf8(QJsonDocument(QJsonArray{runLog}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
                     .toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

// The words of the road in one language, as the program shows them.
struct RoadTexts {
    QString address;
    QString languageShown;
    QString explainContinue;
    QString dialogTitle;
    QString darkTheme;
    QString lightTheme;
    QString completed;
    QString downloads;
};

RoadTexts roadTexts(const QString& language)
{
    Localization& l10n = Localization::instance();
    EXPECT_TRUE(l10n.load(language));
    const TrNamedArgs platform{{QStringLiteral("platform"), QStringLiteral("Facebook")}};
    RoadTexts text;
    text.address = l10n.tr(QStringLiteral("home.urlLabel"));
    text.languageShown = QStringLiteral("English");
    // The explanation's button shows its open-in-new mark as an icon, beside its text.
    text.explainContinue = l10n.tr(QStringLiteral("platformLogin.rationaleContinue"), {}, platform);
    text.dialogTitle = l10n.tr(QStringLiteral("platformLogin.title"), {}, platform);
    text.darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    text.lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
    text.completed = l10n.tr(QStringLiteral("downloadStatus.completed"));
    text.downloads = l10n.tr(QStringLiteral("downloads.title"));
    EXPECT_TRUE(l10n.load(QStringLiteral("en")));
    return text;
}

class BrowserSignInProgram : public ProgramSessionTest {
protected:
    // The road once per brand, each in a home of its own; every other brand shows the sign-in in
    // the theme it does not start with.
    void signInForAFailedDownload(const QStringList& brands)
    {
        const QString clip = TestMedia::mp4(3, QSize(640, 360));
        ASSERT_FALSE(clip.isEmpty());
        QFile clipFile(clip);
        ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
        const QByteArray clipBytes = clipFile.readAll();
        const QByteArray session = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();

        TestHttpServer platform(TestHttpServer::Scheme::https);
        ASSERT_TRUE(platform.start());
        serveSignInFlow(platform, session);
        TestHttpServer media;
        ASSERT_TRUE(media.start());
        media.routeBytes(QStringLiteral("/media/harbour-walk.mp4"), clipBytes, "video/mp4");
        media.route("GET", QStringLiteral("/private/harbour-walk.mp4"), [clipBytes, session](const HttpRequest& request) {
            if (!request.header("Cookie").contains("xs=" + session))
                return HttpResponse::text(403, "signed-in users only", "text/plain");
            return HttpResponse::text(200, clipBytes, "video/mp4");
        });

        const RoadTexts english = roadTexts(QStringLiteral("en"));
        const RoadTexts arabic = roadTexts(QStringLiteral("ar"));
        ASSERT_NE(arabic.address, english.address);
        const qsizetype arabicInMenu = railLanguageCodes().indexOf(QStringLiteral("ar"));
        ASSERT_GE(arabicInMenu, 0);

        const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
        int shown = 0;
        for (const QString& brand : brands) {
            if (!QFileInfo::exists(bin + brand))
                continue;
            SCOPED_TRACE(brand.toStdString());
            // Every other brand walks the road in Arabic, switched to live, and in the theme it
            // does not start with.
            const bool switchedFirst = shown++ % 2 == 1;
            const RoadTexts& text = switchedFirst ? arabic : english;
            const QString homeDir = env.path(QStringLiteral("sign-in-") + brand);
            if (brand == QLatin1String("tarvo-pelkin")) {
                ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(homeDir, bin + brand, homeDir + QStringLiteral("/Pelkin Library")));
            }
            const QString untrusted = trustTestAuthorityIn(homeDir);
            ASSERT_TRUE(untrusted.isEmpty()) << untrusted.toStdString();
            const QString tools = env.path(QStringLiteral("tools-") + brand);
            const QString runLog = tools + QStringLiteral("/runs.jsonl");
            ASSERT_TRUE(writePlatformExtractor(tools, runLog, media.url(QStringLiteral("/media/harbour-walk.mp4")).toString(),
                                               media.url(QStringLiteral("/private/harbour-walk.mp4")).toString()));

            QProcessEnvironment environment = programEnvironmentInside(homeDir);
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                               QStringLiteral("--host-resolver-rules=\"MAP www.facebook.com 127.0.0.1:%1\"").arg(platform.port()));
            environment.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
            const auto drive = [&](const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; };
            const auto texts = [&] { return runAtspiDriver({QStringLiteral("texts")}, environment).output; };
            const auto rows = [&] { return runAtspiDriver({QStringLiteral("rows"), text.downloads}, environment).output; };
            const auto shot = [&](const QString& step) {
                grabSessionScreen(environment, QStringLiteral("browser_sign_in_program"), brand + QLatin1Char('-') + step);
            };
            platform.clearRequests();
            media.clearRequests();
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.start(bin + brand, {});
            ASSERT_TRUE(program.waitForStarted(30000));
            ASSERT_EQ(drive({QStringLiteral("wait"), english.address, QStringLiteral("90")}), 0) << program.readAll().toStdString();
            if (switchedFirst) {
                ASSERT_TRUE(chooseRailLanguage(environment, program.processId(), english.languageShown, arabicInMenu));
                ASSERT_EQ(drive({QStringLiteral("wait"), arabic.address, QStringLiteral("30")}), 0) << texts().toStdString();
            }
            bool dark = drive({QStringLiteral("wait"), text.lightTheme, QStringLiteral("2")}) == 0;
            const auto switchTheme = [&] {
                ASSERT_EQ(drive({QStringLiteral("click"), dark ? text.lightTheme : text.darkTheme}), 0) << texts().toStdString();
                ASSERT_EQ(drive({QStringLiteral("wait"), dark ? text.darkTheme : text.lightTheme, QStringLiteral("20")}), 0);
                dark = !dark;
                QTest::qWait(500);
            };
            const auto theme = [&] { return (switchedFirst ? QStringLiteral("ar-") : QString()) + (dark ? QStringLiteral("dark") : QStringLiteral("light")); };
            if (switchedFirst) {
                ASSERT_NO_FATAL_FAILURE(switchTheme());
            }

            // The link fails for want of a sign-in, which the user did not ask for: the program
            // first explains what signing in does, then opens the platform's page.
            ASSERT_TRUE(typeIntoField(environment, text.address, kVideoPage)) << texts().toStdString();
            runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            const bool explained = drive({QStringLiteral("wait"), text.explainContinue, QStringLiteral("150")}) == 0;
            shot(QStringLiteral("1-explained-") + theme());
            ASSERT_TRUE(explained) << texts().toStdString() << "\n" << rows().toStdString() << "\n"
                                   << programLog(homeDir).right(12000).toStdString();
            for (const QJsonObject& run : mappedYtDlpRuns(runLog))
                EXPECT_TRUE(run.value(QStringLiteral("session")).isNull()) << QJsonDocument(run).toJson().toStdString();
            EXPECT_EQ(media.requestCount(QStringLiteral("/private/harbour-walk.mp4")), 0);
            ASSERT_EQ(drive({QStringLiteral("click"), text.explainContinue}), 0) << texts().toStdString();
            ASSERT_EQ(drive({QStringLiteral("wait"), text.dialogTitle, QStringLiteral("60")}), 0) << texts().toStdString();

            // The sign-in page in the dialog; its button is pressed as the page shows it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return platform.requestCount(QStringLiteral("/login")) >= 1; }, 60000));
            QTest::qWait(1500);
            shot(QStringLiteral("2-sign-in-") + theme());
            if (drive({QStringLiteral("wait"), QStringLiteral("Log in"), QStringLiteral("5")}) == 0) {
                ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Log in")}), 0);
            } else {
                // The page's button fills the web view below the dialog's header.
                const QStringList at = runAtspiDriver({QStringLiteral("extents"), text.dialogTitle}, environment).output.trimmed().split(u' ');
                ASSERT_EQ(at.size(), 4) << texts().toStdString();
                runSessionTool(environment, QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at[0].toInt() + 120),
                                QString::number(at[1].toInt() + 300), QStringLiteral("click"), QStringLiteral("1")});
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return platform.requestCount(QStringLiteral("/auth/session")) >= 1; }, 30000))
                << texts().toStdString();

            // Signed in: the dialog closes and the download is retried with the session.
            const bool completed = QTest::qWaitFor([&] { return rows().contains(text.completed); }, 120000);
            shot(QStringLiteral("3-completed-") + theme());
            EXPECT_TRUE(completed) << rows().toStdString() << "\n" << texts().toStdString() << "\n"
                                   << program.readAll().right(6000).toStdString();
            EXPECT_FALSE(texts().split(u'\n').contains(text.dialogTitle));
            ASSERT_NO_FATAL_FAILURE(switchTheme());
            shot(QStringLiteral("3-completed-") + theme());

            if (!quitFromTheKeyboard(environment, program)) {
                program.terminate();
                program.waitForFinished(10000);
            }
            const QString output = QString::fromUtf8(program.readAll());

            // The download run after the sign-in was handed the session in its cookie file, and the
            // file it fetched with it is whole media.
            const QList<QJsonObject> runs = mappedYtDlpRuns(runLog);
            const auto signedIn = std::count_if(runs.begin(), runs.end(), [&](const QJsonObject& run) {
                return run.value(QStringLiteral("download")).toBool() &&
                       run.value(QStringLiteral("session")).toString().toLatin1() == session;
            });
            QJsonArray seen;
            for (const QJsonObject& run : runs)
                seen.append(run);
            EXPECT_GE(signedIn, 1) << QJsonDocument(seen).toJson().toStdString();
            int fetched = 0;
            for (const HttpRequest& request : media.requests())
                if (request.path == u"/private/harbour-walk.mp4" && request.header("Cookie").contains("xs=" + session))
                    ++fetched;
            EXPECT_GE(fetched, 1);
            const QString landed = landedUserFile(homeDir, QStringLiteral("*.mp4"));
            ASSERT_FALSE(landed.isEmpty());
            EXPECT_FALSE(TestMedia::probe(landed).value(QStringLiteral("streams")).toArray().isEmpty()) << landed.toStdString();

            // The session's value is in none of the program's output, preferences, database or logs.
            EXPECT_FALSE(output.contains(QString::fromLatin1(session)));
            const HeldIn held = filesHolding(homeDir, session,
                                             {QStringLiteral("*.json"), QStringLiteral("*.db"), QStringLiteral("*.db-wal"), QStringLiteral("*.log")},
                                             {QStringLiteral(".pki")});
            EXPECT_TRUE(held.files.isEmpty()) << held.files.join(u' ').toStdString();
            // The database at least; its write-ahead log only while it is open (a program at rest
            // folds it into the file and removes it).
            EXPECT_GE(held.scanned, 1);
        }
    }

    // The program's own log files, for reading a failure.
    static QString programLog(const QString& home)
    {
        QString text;
        QDirIterator logs(home, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
};

TEST_F(BrowserSignInProgram, AFailedDownloadsSignInOpensTheDialogAndTheRetryDownloadsWithItsCookies)
{
    if (runInside())
        return;
    signInForAFailedDownload({QStringLiteral("tarvo")});
}

TEST_F(BrowserSignInProgram, TheLibraryBrandSignsInForAFailedDownloadToo)
{
    if (runInside())
        return;
    signInForAFailedDownload({QStringLiteral("tarvo-pelkin")});
}

} // namespace
