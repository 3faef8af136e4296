// The program's one way of opening a web page, as the real `tarvo` runs it: a download's "Open in
// browser" opens the in-app browser on the download's page (the shipped experience), in Tarvo and
// in Pelkin, light and dark; in the same Tarvo run a companion browser's
// tarvo://browser-update?id= is claimed and handled without anything being installed.
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/program_brands.h"
#include "support/program_database.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class CompanionProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        s.environment = {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}};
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
    QString home(const QString& brand) const { return env.path(QStringLiteral("home-") + brand); }
    // The single-instance hand-over meets in the session's runtime folder.
    QString runtime() const { return env.path(QStringLiteral("runtime")); }
    QProcessEnvironment environmentOf(const QString& brand) const
    {
        QProcessEnvironment environment = programEnvironmentInside(home(brand));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        return environment;
    }
    // A brand's program as the brands' list names it ("tarvo", "tarvo-pelkin").
    static QString program(const QString& brand) { return buildDir() + QStringLiteral("/bin/") + brand; }
    int drive(const QString& brand, const QStringList& arguments) { return runAtspiDriver(arguments, environmentOf(brand)).exitCode; }
    QString texts(const QString& brand) { return runAtspiDriver({QStringLiteral("texts")}, environmentOf(brand)).output; }
    void key(const QString& brand, const QString& name)
    {
        runSessionTool(environmentOf(brand), QStringLiteral("xdotool"), {QStringLiteral("key"), name});
        QTest::qWait(250);
    }
    bool start(QProcess& tarvo, const QString& brand, const QStringList& arguments = {})
    {
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        tarvo.setProcessEnvironment(environmentOf(brand));
        tarvo.setProcessChannelMode(QProcess::MergedChannels);
        tarvo.start(program(brand), arguments);
        return tarvo.waitForStarted(30000);
    }
    void quit(QProcess& tarvo, const QString& brand)
    {
        EXPECT_TRUE(quitFromTheKeyboard(environmentOf(brand), tarvo)) << "Ctrl+Q ends the program";
        if (tarvo.state() != QProcess::NotRunning) {
            tarvo.terminate();
            tarvo.waitForFinished(10000);
        }
    }

    // One brand: a finished download of the site's page; its row's menu opens the page in the
    // program's browser, seen light and dark. The program runs on afterwards.
    void openDownloadPage(QProcess& tarvo, const QString& brand, const TestHttpServer& site)
    {
        SCOPED_TRACE(brand.toStdString());
        const Localization& l10n = Localization::instance();
        const QString database = firstRunDatabase(home(brand), program(brand));
        ASSERT_FALSE(database.isEmpty());
        const QString media = home(brand) + QStringLiteral("/Videos");
        QDir().mkpath(media);
        ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), media + QStringLiteral("/Page clip.mp4")));
        const QString page = site.url(QStringLiteral("/watch/42")).toString();
        {
            db::SqliteConnection c;
            c.open(database);
            c.execute(QStringLiteral("INSERT INTO downloads (url, title, filename, save_path, status) VALUES (?, 'Page clip', 'Page clip.mp4', ?, 'completed')"),
                      {page, media});
        }
        ASSERT_TRUE(start(tarvo, brand));
        const QString row = QStringLiteral("Page clip, ") + l10n.tr(QStringLiteral("downloadStatus.completed"));
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), row, QStringLiteral("90")}), 0) << tarvo.readAll().toStdString();
        ASSERT_EQ(drive(brand, {QStringLiteral("menu"), row}), 0);
        // The menu's popups are not in the accessibility tree: the keyboard walks it as a user may.
        // Source is the fourth entry; "Open in browser" follows "Copy link" there.
        QTest::qWait(500);
        for (const char* name : {"Down", "Down", "Down", "Down", "Right", "Down"})
            key(brand, QString::fromLatin1(name));
        grabSessionScreen(environmentOf(brand), QStringLiteral("browser_companion_program"), brand + QStringLiteral("-row-menu"));
        key(brand, QStringLiteral("Return"));
        // The in-app browser shows the download's page: its address in the address bar.
        EXPECT_TRUE(QTest::qWaitFor([&] { return texts(brand).contains(page); }, 60000))
            << texts(brand).toStdString() << tarvo.readAll().toStdString();
        QTest::qWait(800);
        const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
        const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
        const bool startsDark = drive(brand, {QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
        grabSessionScreen(environmentOf(brand), QStringLiteral("browser_companion_program"),
                          brand + QStringLiteral("-browser-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
        ASSERT_EQ(drive(brand, {QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts(brand).toStdString();
        ASSERT_EQ(drive(brand, {QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
        QTest::qWait(800);
        grabSessionScreen(environmentOf(brand), QStringLiteral("browser_companion_program"),
                          brand + QStringLiteral("-browser-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));
    }
    void serve(TestHttpServer& site)
    {
        ASSERT_TRUE(site.start());
        site.route("GET", QStringLiteral("/watch/42"), [](const HttpRequest&) {
            return HttpResponse::text(200, "<html><head><title>Companion page title</title></head><body><h1>A page</h1></body></html>",
                                      "text/html");
        });
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    }
};

// Tarvo: the download's page in the in-app browser, and then, in the same run, a companion
// browser's update link handed over by a second start is claimed and handled.
TEST_F(CompanionProgram, OpenInBrowserShowsTheDownloadsPageAndABrowserUpdateLinkIsClaimedWithNothingInstalled)
{
    if (runCurrentTestInside(session()))
        return;
    TestHttpServer site;
    serve(site);
    const QString brand = QStringLiteral("tarvo");
    QProcess tarvo;
    ASSERT_NO_FATAL_FAILURE(openDownloadPage(tarvo, brand, site));

    QString support;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QFileInfo& app : QDir(home(brand) + QStringLiteral("/.local/share")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(app.filePath() + QStringLiteral("/preferences.json")))
                support = app.filePath();
        return !support.isEmpty();
    }, 30000));
    const QString inbox = support + QStringLiteral("/inbox");
    ASSERT_TRUE(QDir().mkpath(inbox));
    const QString id = QStringLiteral("update-tarvo-0001");
    {
        QFile request(inbox + QLatin1Char('/') + id + QStringLiteral(".json"));
        ASSERT_TRUE(request.open(QIODevice::WriteOnly));
        request.write(QJsonDocument(QJsonObject{{"v", 3}, {"id", id}, {"kind", "browserUpdate"}, {"version", "1.1.0"},
                                                {"releaseSequence", 2}})
                          .toJson(QJsonDocument::Compact));
    }
    QProcess second;
    second.setProcessEnvironment(environmentOf(brand));
    second.start(program(brand), {QStringLiteral("tarvo://browser-update?id=") + id});
    ASSERT_TRUE(second.waitForFinished(60000));

    // Claimed and completed: neither the request nor its claim is left.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !QFileInfo::exists(inbox + QLatin1Char('/') + id + QStringLiteral(".json")) &&
               !QFileInfo::exists(inbox + QLatin1Char('/') + id + QStringLiteral(".claimed"));
    }, 60000)) << QDir(inbox).entryList().join(' ').toStdString();
    QTest::qWait(1500);
    grabSessionScreen(environmentOf(brand), QStringLiteral("browser_companion_program"), QStringLiteral("tarvo-browser-update"));
    // The shipped build offers no release: no install folder appears, nothing failed.
    EXPECT_FALSE(QFileInfo::exists(home(brand) + QStringLiteral("/.local/share/halvern")));
    quit(tarvo, brand);
    QString log;
    for (const QFileInfo& file : QDir(support + QStringLiteral("/logs")).entryInfoList(QDir::Files)) {
        QFile f(file.filePath());
        f.open(QIODevice::ReadOnly);
        log += QString::fromUtf8(f.readAll());
    }
    EXPECT_FALSE(log.contains(QStringLiteral("tarvo://browser-update request failed"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("inbox file missing"))) << log.toStdString();
}

// Each other brand whose screens take a road of their own: the download's page in its browser.
TEST_F(CompanionProgram, OpenInBrowserShowsTheDownloadsPageInTheInAppBrowserOfTheOtherBrands)
{
    if (runCurrentTestInside(session()))
        return;
    TestHttpServer site;
    serve(site);
    for (const QString& brand : programBrandsWithRoadsOfTheirOwnList()) {
        if (brand == QLatin1String("tarvo") || !QFileInfo::exists(program(brand)))
            continue;
        QProcess tarvo;
        openDownloadPage(tarvo, brand, site);
        quit(tarvo, brand);
    }
}

} // namespace
