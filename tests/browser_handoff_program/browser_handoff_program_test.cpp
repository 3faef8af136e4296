// The companion browser's hand-off as the real `tarvo` meets it, in a display and session bus of
// its own: the browser side writes a versioned envelope into the inbox and a second start hands
// over tarvo://download?id=<id>; the running program answers in the acknowledgement file, the
// download shows in the home list and its file lands ffprobe-valid. Screenshots per brand, light
// and dark.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

QString handoffHex(char c) { return QString(24, QLatin1Char(c)); }

QJsonObject handoffRequest(const QString& id, const QString& clipUrl, const QString& pageUrl, const QString& title)
{
    const QJsonObject selection{{"mode", "video"}, {"videoOptionId", "opt_" + handoffHex('a')},
                                {"audioOptionIds", QJsonArray{}}, {"container", "mp4"},
                                {"operation", "remux"},           {"trim", QJsonValue::Null}};
    const QJsonObject compatibility{{"recipeSchema", 1},
                                    {"analyzerId", "page-scan"},
                                    {"analyzerVersion", "1.0"},
                                    {"requiredDownloaderCapabilities", QJsonArray{"direct-download-v1", "stream-copy-v1"}}};
    return {{"v", 3},
            {"id", id},
            {"intent", QJsonObject{{"schemaVersion", 1}, {"type", "DownloadIntent"}, {"intentId", "intent_" + handoffHex('1')},
                                   {"analysisId", "analysis_" + handoffHex('2')}, {"candidateId", "candidate_" + handoffHex('3')},
                                   {"catalogRevision", 1}, {"selection", selection}, {"recipeCompatibility", compatibility},
                                   {"userGestureId", "gesture_" + handoffHex('4')}}},
            {"recipe", QJsonObject{{"kind", "direct"}, {"sourceUrl", clipUrl}, {"pageUrl", pageUrl},
                                   {"mimeType", "video/mp4"}, {"title", title}}}};
}

class BrowserHandoffProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    // The brand's own folder under the home's data folder: the one the program keeps its
    // preferences in.
    QString supportFolder(const QString& home) const
    {
        QDir dir(env.path(home) + QStringLiteral("/.local/share"));
        for (const QFileInfo& app : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(app.filePath() + QStringLiteral("/preferences.json")))
                return app.filePath();
        return {};
    }
    QString answerIn(const QString& inbox, const QString& id) const
    {
        QFile file(inbox + QLatin1Char('/') + id + QStringLiteral(".ack.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject answer = QJsonDocument::fromJson(file.readAll()).object();
        return answer.value(QStringLiteral("status")).toString() + QLatin1Char('/') + answer.value(QStringLiteral("code")).toString();
    }
    QString landedFile(const QString& home, const QString& title) const
    {
        QDirIterator files(env.path(home), {title + QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.contains(QStringLiteral("/.local/share/")) && QFileInfo(path).size() > 0)
                return path;
        }
        return {};
    }
};

TEST_F(BrowserHandoffProgram, ASecondStartHandsOverAnInboxDownloadThatShowsInTheHomeList)
{
    if (runCurrentTestInside(session()))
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
    for (const QString& brand : {QStringLiteral("tarvo"), QStringLiteral("tarvo-corvanta"), QStringLiteral("tarvo-norpeqx"),
                                 QStringLiteral("tarvo-pelkin")}) {
        if (!QFileInfo::exists(bin + brand))
            continue;
        SCOPED_TRACE(brand.toStdString());
        const QString homeDir = QStringLiteral("handoff-") + brand;
        QProcessEnvironment environment = programEnvironmentInside(env.path(homeDir));
        // The single-instance hand-over meets in the session's runtime folder.
        const QString runtime = env.path(homeDir + QStringLiteral("-runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(bin + brand, {});
        ASSERT_TRUE(program.waitForStarted(30000));
        const auto drive = [&](const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; };
        const auto texts = [&] { return runAtspiDriver({QStringLiteral("texts")}, environment).output; };
        ASSERT_EQ(drive({QStringLiteral("wait"), home, QStringLiteral("90")}), 0) << program.readAll().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !supportFolder(homeDir).isEmpty(); }, 30000));

        // The browser side's two steps: the request file, then the link through a second start.
        const QString inbox = supportFolder(homeDir) + QStringLiteral("/inbox");
        ASSERT_TRUE(QDir().mkpath(inbox));
        const QString id = QStringLiteral("handoff-") + brand.section(QLatin1Char('-'), -1) + QStringLiteral("-0001");
        const QString title = QStringLiteral("Handed over clip");
        {
            QFile request(inbox + QLatin1Char('/') + id + QStringLiteral(".json"));
            ASSERT_TRUE(request.open(QIODevice::WriteOnly));
            request.write(QJsonDocument(handoffRequest(id, clipUrl, pageUrl, title)).toJson(QJsonDocument::Compact));
        }
        QProcess second;
        second.setProcessEnvironment(environment);
        const QString link = brand.section(QLatin1Char('-'), -1) + QStringLiteral("://download?id=") + id;
        second.start(bin + brand, {link});
        ASSERT_TRUE(second.waitForFinished(60000));

        EXPECT_TRUE(QTest::qWaitFor([&] { return !answerIn(inbox, id).isEmpty(); }, 60000)) << program.readAll().toStdString();
        EXPECT_EQ(answerIn(inbox, id), QStringLiteral("accepted/queue_created")) << program.readAll().toStdString();
        EXPECT_FALSE(QFile::exists(inbox + QLatin1Char('/') + id + QStringLiteral(".claimed")));
        // The home list's row of the download, completed.
        const auto rows = [&] {
            return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { const QString r = rows(); return r.contains(title) && r.contains(QStringLiteral("Completed")); },
                                    120000))
            << rows().toStdString() << texts().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !landedFile(homeDir, title).isEmpty(); }, 30000)) << texts().toStdString();
        QTest::qWait(1500);
        const bool startsDark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
        grabSessionScreen(environment, QStringLiteral("browser_handoff_program"), brand + QStringLiteral("-handoff-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
        ASSERT_EQ(drive({QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
        QTest::qWait(800);
        grabSessionScreen(environment, QStringLiteral("browser_handoff_program"), brand + QStringLiteral("-handoff-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));

        const QString landed = landedFile(homeDir, title);
        ASSERT_FALSE(landed.isEmpty());
        const QJsonObject probe = TestMedia::probe(landed);
        EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty()) << landed.toStdString();

        // The same link again changes nothing.
        QProcess again;
        again.setProcessEnvironment(environment);
        again.start(bin + brand, {link});
        ASSERT_TRUE(again.waitForFinished(60000));

        runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        if (!program.waitForFinished(30000)) {
            program.terminate();
            program.waitForFinished(10000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        const QString log = QString::fromUtf8(program.readAll());
        EXPECT_TRUE(log.isEmpty() || !log.contains(QStringLiteral("cookie-secret")));
    }
}

} // namespace
