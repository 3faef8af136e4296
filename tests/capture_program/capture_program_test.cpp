// The floating capture as a user meets it: the real `tarvo` in a display of its own, another
// window in front, a media link copied with xclip. The popup comes up over the desktop as a
// utility window kept above, without taking the focus from the window in front; the same link
// copied again within the minute is not offered twice. A Vimeo link shows the title its platform's
// link-preview endpoint (a fake on 127.0.0.1) gives, and "Download now" in the popup saves the
// clip in the background, per brand, from the tray, in light and dark and in Arabic.
#include "core/config/brand_config.h"
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/floating_capture/data/lightweight_preview_service.h"
#include "features/floating_capture/presentation/popup_strings.h"
#include "shell/left_nav_rail.h"
#include "support/program_brands.h"
#include "support/inner_session.h"
#include "support/program_database.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "support/pelkin_library_root.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

const QString kTarvo = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo");
// Each brand names its popup "<brand> Floating Capture".
const QString kPopupTitle = QStringLiteral(" Floating Capture$");

class CaptureProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("xclip"), QStringLiteral("xprop"), QStringLiteral("ffmpeg")};
        // The window in front is a real window of this display.
        s.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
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
    QProcessEnvironment environment() const { return programEnvironmentInside(env.path(QStringLiteral("home"))); }

    QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    QString log() const
    {
        QString text;
        QDirIterator logs(env.path(QStringLiteral("home")), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    bool waitForLog(const QString& needle, int limitMs = 90000)
    {
        return QTest::qWaitFor([&] { return log().contains(needle); }, limitMs);
    }
    // The popup's X window while it is mapped; empty otherwise.
    QString visiblePopup()
    {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), kPopupTitle})
            .section(QLatin1Char('\n'), 0, 0);
    }
    // Owns the clipboard with the text until the next copy.
    void copy(const QString& text)
    {
        if (m_clipboard) {
            m_clipboard->kill();
            m_clipboard->waitForFinished();
            delete m_clipboard;
        }
        m_clipboard = new QProcess;
        m_clipboard->setProcessEnvironment(environment());
        m_clipboard->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(m_clipboard->waitForStarted());
        m_clipboard->write(text.toUtf8());
        m_clipboard->closeWriteChannel();
    }
    void screenshot(const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/capture_program");
        QDir().mkpath(folder);
        tool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                        qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                        folder + QLatin1Char('/') + step + QStringLiteral(".png")});
    }
    void TearDown() override
    {
        if (m_clipboard) {
            m_clipboard->kill();
            m_clipboard->waitForFinished();
            delete m_clipboard;
        }
    }

    // An AT-SPI reader run: its exit code.
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    QString value(const QString& sql)
    {
        tarvo::db::SqliteConnection c;
        c.open(database.isEmpty() ? env.path(QStringLiteral("home/Documents/tarvo.db")) : database);
        return tarvo::db::sqlValueDebugText(c.selectValue(sql));
    }

    QProcess* m_clipboard = nullptr;
    // The program's database when it is not the default brand's.
    QString database;
};

TEST_F(CaptureProgram, ACopiedLinkOpensThePopupOverTheDesktopWithoutTakingTheFocus)
{
    if (runCurrentTestInside(session()))
        return;

    QProcess tarvo;
    tarvo.setProcessEnvironment(environment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(kTarvo, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString() << tarvo.readAll().toStdString();
    // The capture starts right after the first frame.
    QTest::qWait(1500);

    // Another application's window in front: the main window is not the one the user looks at.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another application"));
    other.resize(500, 300);
    other.move(40, 40);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const QString focusBefore = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    ASSERT_EQ(focusBefore, QString::number(other.winId()));
    // The program hears a moment later that its window lost the focus, as after a real switch.
    QTest::qWait(1500);

    const QString link = QStringLiteral("https://vimeo.com/76979871");
    copy(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visiblePopup().isEmpty(); }, 30000)) << log().toStdString();
    const QString popup = visiblePopup();
    screenshot(QStringLiteral("1-popup-over-another-window"));

    // A utility window kept above the others, which left the focus where it was.
    const QString properties =
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), popup, QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_STATE")});
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY"))) << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << properties.toStdString();
    EXPECT_EQ(tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}), focusBefore);
    EXPECT_NE(focusBefore, popup);
    EXPECT_TRUE(other.isActiveWindow());
    const QString geometry = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), popup});
    EXPECT_TRUE(geometry.contains(QStringLiteral("300x420"))) << geometry.toStdString();

    // Dismissed, the same link copied again within the minute is not offered again.
    // The close button at the right end of the popup's header, clicked as a user does.
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), popup, QStringLiteral("279"),
                                     QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePopup().isEmpty(); }, 20000));
    copy(QStringLiteral("just words"));
    QTest::qWait(1000);
    copy(link);
    QTest::qWait(4000);
    EXPECT_TRUE(visiblePopup().isEmpty());
    screenshot(QStringLiteral("2-not-offered-twice"));

    // A new link comes up again.
    copy(QStringLiteral("https://vimeo.com/1084537"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visiblePopup().isEmpty(); }, 30000));
    screenshot(QStringLiteral("3-next-link"));

    tarvo.terminate();
    EXPECT_TRUE(tarvo.waitForFinished(30000));
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit) << tarvo.readAll().toStdString();
}

// Each brand's program as a user meets the capture: its card under Settings > General, a copied
// link left alone while the main window has the focus, and then the window closed into the tray
// of a desktop (a StatusNotifier host on the session bus) while links are copied.
class CaptureBrandProgram : public CaptureProgram, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        CaptureProgram::SetUp();
        if (IsSkipped())
            return;
        brand = QString::fromLatin1(GetParam());
        program = tarvo::test::buildDir() + QStringLiteral("/bin/") + brand;
        if (!QFileInfo::exists(program))
            GTEST_SKIP() << "no " << brand.toStdString() << " in this build";
        const tarvo::Brand brands[] = {tarvo::Brand::tarvo, tarvo::Brand::corvanta, tarvo::Brand::norpeqx, tarvo::Brand::pelkin};
        for (tarvo::Brand b : brands) {
            if (brand == QStringLiteral("tarvo") + (b == tarvo::Brand::tarvo ? QString() : QLatin1Char('-') + tarvo::brandName(b)))
                displayName = tarvo::BrandConfig::forBrand(b).displayName();
        }
        if (insideInnerSession())
            tarvo::Localization::instance().load(QStringLiteral("en"));
    }
    void TearDown() override
    {
        if (m_host && m_host->state() != QProcess::NotRunning) {
            // The tray's Quit ends the program; the host then ends too.
            QFile gate(m_gate.filePath(QStringLiteral("click-0")));
            if (gate.open(QIODevice::WriteOnly))
                gate.close();
            if (!m_host->waitForFinished(60000)) {
                m_host->kill();
                m_host->waitForFinished(10000);
            }
        }
        delete m_host;
        m_host = nullptr;
        CaptureProgram::TearDown();
    }
    static QString text(const char* key) { return tarvo::Localization::instance().tr(QString::fromLatin1(key)); }

    // The fake link-preview endpoint and clip, the program's first run, its preview hosts set to
    // the fake and a yt-dlp first on PATH that answers the Vimeo link with the clip.
    void prepare(const QString& savedLanguage = QString())
    {
        ASSERT_TRUE(vimeo.start());
        vimeo.route("GET", QStringLiteral("/api/oembed.json"), [](const HttpRequest&) {
            return HttpResponse::text(200, R"({"title":"A Copied Film","author_name":"Blender"})", "application/json");
        });
        vimeo.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
        const QString home = env.path(QStringLiteral("home"));
        if (isLibraryBrand()) {
            // The library brand downloads only into a confirmed Library Root.
            ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(home, program, libraryRoot()));
            const QStringList files = QDir(home + QStringLiteral("/Documents")).entryList({QStringLiteral("*.db")}, QDir::Files);
            ASSERT_EQ(files.size(), 1);
            database = home + QStringLiteral("/Documents/") + files.first();
        } else {
            database = firstRunDatabase(home, program);
        }
        ASSERT_FALSE(database.isEmpty());
        tarvo::PreferencesStore preferences(env.path(QStringLiteral("home/.local/share/")) + displayName +
                                            QStringLiteral("/preferences.json"));
        // The download archive is on, so that popup downloads are seen to reach it.
        ASSERT_TRUE(preferences.setBool(QStringLiteral("settings_archive_enabled"), true));
        tarvo::LinkPreviewHosts hosts;
        hosts.vimeoWeb = vimeo.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash);
        hosts.vimeoThumbnails = hosts.vimeoWeb;
        ASSERT_TRUE(preferences.setString(tarvo::LinkPreviewHosts::settingKey,
                                          QString::fromUtf8(QJsonDocument(hosts.toJson()).toJson(QJsonDocument::Compact))));
        if (!savedLanguage.isEmpty()) {
            ASSERT_TRUE(preferences.setString(QStringLiteral("locale"), savedLanguage));
        }
        const QString tools = env.path(QStringLiteral("tools"));
        QDir().mkpath(tools);
        const QString ytDlp = tools + QStringLiteral("/yt-dlp");
        QFile script(ytDlp);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a in \"$@\"; do\n"
                                    "  shift\n"
                                    "  case \"$a\" in %1*|%3*) a=\"%2\" ;; esac\n"
                                    "  set -- \"$@\" \"$a\"\n"
                                    "done\n"
                                    "exec /usr/bin/yt-dlp \"$@\"\n")
                         .arg(kLink, vimeo.url(QStringLiteral("/clip.mp4")).toString(), kOtherLink)
                         .toUtf8());
        script.close();
        ASSERT_TRUE(QFile::setPermissions(ytDlp, QFile::permissions(ytDlp) | QFileDevice::ExeOwner | QFileDevice::ExeUser));
        programEnvironment = environment();
        programEnvironment.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + programEnvironment.value(QStringLiteral("PATH")));
    }
    // The program under the desktop's tray, once its item is in the tray.
    void startUnderTray()
    {
        ASSERT_TRUE(m_gate.isValid());
        m_host = new QProcess;
        m_host->setProcessEnvironment(programEnvironment);
        m_host->setProcessChannelMode(QProcess::MergedChannels);
        m_host->start(QStringLiteral("/usr/bin/python3"),
                      {tarvo::test::fixturesDir() + QStringLiteral("/startup_program/status_notifier_host.py"), QStringLiteral("--click"),
                       QStringLiteral("Quit ") + displayName, QStringLiteral("--gate"), m_gate.path(), QStringLiteral("--timeout"),
                       QStringLiteral("60"), QStringLiteral("--"), program});
        ASSERT_TRUE(m_host->waitForStarted(30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (m_hostOutput += m_host->readAll()).contains("\"menu\""); }, 90000))
            << m_hostOutput.toStdString() << log().toStdString();
        // The first run's log already holds the shell's line: the rail's own item says this run is up.
        ASSERT_EQ(drive({QStringLiteral("wait"), text("navigation.settings"), QStringLiteral("90")}), 0) << log().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow().isEmpty(); }, 30000));
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment).exitCode; }
    bool isLibraryBrand() const { return brand == QStringLiteral("tarvo-pelkin"); }
    QString libraryRoot() const { return env.path(QStringLiteral("home/Pelkin Library")); }
    QString mainWindow()
    {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                QLatin1Char('^') + displayName + QLatin1Char('$')})
            .section(QLatin1Char('\n'), 0, 0);
    }
    void brandScreenshot(const QString& step) { screenshot(brand + QLatin1Char('-') + step); }
    // Settings > General, scrolled down to the floating capture's card.
    void showCaptureCard()
    {
        const QString first = text("settings.enableNotificationsSubtitle");
        // Only the rail's item when the page is not shown: clicks go to the first match of a name.
        if (drive({QStringLiteral("wait"), first, QStringLiteral("1")}) != 0) {
            ASSERT_EQ(drive({QStringLiteral("click"), text("navigation.settings")}), 0);
        }
        ASSERT_EQ(drive({QStringLiteral("wait"), first, QStringLiteral("30")}), 0);
        const QString card = text("floatingCapture.settingsSubtitle");
        for (int page = 0; page < 12 && drive({QStringLiteral("wait"), card, QStringLiteral("1")}) != 0; ++page) {
            drive({QStringLiteral("hover"), first});
            for (int notch = 0; notch < 5; ++notch)
                tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
            QTest::qWait(300);
        }
        ASSERT_EQ(drive({QStringLiteral("wait"), card, QStringLiteral("10")}), 0);
    }
    // The card's switch is on and its status says the clipboard is watched.
    void expectWatching() { EXPECT_EQ(drive({QStringLiteral("wait"), text("floatingCapture.statusActive"), QStringLiteral("10")}), 0); }
    // The strip's close button hides the window into the tray.
    void closeIntoTray()
    {
        ASSERT_EQ(drive({QStringLiteral("click"), text("keyboardShortcuts.item.closeWindow")}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow().isEmpty(); }, 30000)) << log().toStdString();
        // The program hears a moment later that its window lost the focus.
        QTest::qWait(1500);
    }
    void showCopiedFilm(const QString& step, const QString& link)
    {
        copy(link);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !visiblePopup().isEmpty(); }, 30000)) << log().toStdString();
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("A Copied Film"), QStringLiteral("30")}), 0) << log().toStdString();
        EXPECT_GE(vimeo.requestCount(QStringLiteral("/api/oembed.json")), 1);
        brandScreenshot(step);
    }

    const QString kLink = QStringLiteral("https://vimeo.com/76979871");
    // A second film the stand-in yt-dlp answers, for a popup that must not spend the first.
    const QString kOtherLink = QStringLiteral("https://vimeo.com/90509568");
    QString brand;
    QString program;
    QString displayName;
    TestHttpServer vimeo;
    QProcessEnvironment programEnvironment;
    QTemporaryDir m_gate;
    QProcess* m_host = nullptr;
    QByteArray m_hostOutput;
};

// The card and the popup over the tray in the dark look, after a live switch of the theme, whose
// More options bring the main window back; then, in the light look again, the card, a copied link
// left alone while the main window has the focus, and a link copied while the window is in the
// tray downloaded from the popup.
TEST_P(CaptureBrandProgram, TheCardAndThePopupInBothLooksAndALinkCopiedWhileTheWindowIsInTheTrayDownloadsFromThePopup)
{
    if (runCurrentTestInside(session()))
        return;
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(startUnderTray());
    ASSERT_EQ(drive({QStringLiteral("click"), text("navigation.settings")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("settings.themeDark"), QStringLiteral("30")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), text("settings.themeDark")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("settings.themeLight"), QStringLiteral("30")}), 0);
    ASSERT_NO_FATAL_FAILURE(showCaptureCard());
    brandScreenshot(QStringLiteral("4-settings-card-dark"));
    expectWatching();
    ASSERT_NO_FATAL_FAILURE(closeIntoTray());
    ASSERT_NO_FATAL_FAILURE(showCopiedFilm(QStringLiteral("5-popup-dark"), kOtherLink));

    // More options bring the main window back with the link's download options.
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("More options\u2026")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow().isEmpty(); }, 30000)) << log().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), text("configDialog.videoFormat"), QStringLiteral("60")}), 0)
        << runAtspiDriver({QStringLiteral("texts")}, programEnvironment).output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visiblePopup().isEmpty(); }, 20000));
    brandScreenshot(QStringLiteral("6-more-options-dark"));

    // The options the popup opened are closed, and the light look is back.
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return drive({QStringLiteral("wait"), text("configDialog.videoFormat"), QStringLiteral("0.3")}) != 0; }, 20000));
    ASSERT_EQ(drive({QStringLiteral("click"), text("navigation.settings")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("settings.themeLight"), QStringLiteral("30")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), text("settings.themeLight")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), text("settings.themeDark"), QStringLiteral("30")}), 0);

    ASSERT_NO_FATAL_FAILURE(showCaptureCard());
    brandScreenshot(QStringLiteral("1-settings-card-light"));
    expectWatching();

    // With the main window focused, a copied link is the main window's own business.
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTest::qWait(1500);
    copy(QStringLiteral("https://vimeo.com/1084537"));
    QTest::qWait(4000);
    EXPECT_TRUE(visiblePopup().isEmpty());

    ASSERT_NO_FATAL_FAILURE(closeIntoTray());
    ASSERT_NO_FATAL_FAILURE(showCopiedFilm(QStringLiteral("2-popup-from-the-tray"), kLink));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download now"), QStringLiteral("30")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download now")}), 0);
    const bool completed = QTest::qWaitFor(
        [&] { return value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed'")) == QStringLiteral("1"); },
        120000);
    ASSERT_TRUE(completed) << log().toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Saved!"), QStringLiteral("30")}), 0);
    brandScreenshot(QStringLiteral("3-saved"));
    const QString saved = value(QStringLiteral("SELECT save_path || '/' || filename FROM downloads"));
    const QJsonObject probe = TestMedia::probe(saved);
    EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty()) << saved.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT url FROM downloads")), kLink);
    EXPECT_TRUE(mainWindow().isEmpty()) << "the download ran in the background";
    // The archive heard of it, beside the file.
    const QString savePath = value(QStringLiteral("SELECT save_path FROM downloads"));
    const QStringList archives =
        QDir(savePath).entryList({QStringLiteral(".*_archive*.txt")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(archives.size(), 1) << savePath.toStdString();
    QFile archive(savePath + QLatin1Char('/') + archives.first());
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_FALSE(archive.readAll().trimmed().isEmpty());
    if (isLibraryBrand()) {
        // Filed in the Library Root as the library keeps it: no platform subfolder, and a library item.
        EXPECT_EQ(QDir::cleanPath(savePath), QDir::cleanPath(libraryRoot()));
        EXPECT_NE(value(QStringLiteral("SELECT COUNT(*) FROM media_items")), QStringLiteral("0"));
    }

    // The same link copied again within the minute is not offered again. The pointer leaves the
    // popup first: a hovered popup holds its countdown.
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePopup().isEmpty(); }, 40000));
    copy(QStringLiteral("just words"));
    QTest::qWait(1000);
    copy(kLink);
    QTest::qWait(4000);
    EXPECT_TRUE(visiblePopup().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Brands, CaptureBrandProgram, tarvo::test::programBrandsWithRoadsOfTheirOwn());

// In Arabic: the program switched to it live from the rail shows the card right to left, and the
// popup, which spoke the program's English before on a system set to Arabic, speaks Arabic after
// the switch although its window was made before it.
class CaptureArabicProgram : public CaptureBrandProgram {};

TEST_P(CaptureArabicProgram, TheCardAfterALiveSwitchAndThePopupOfAnArabicSystem)
{
    if (runCurrentTestInside(session()))
        return;
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("en")));
    programEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("ar_EG.UTF-8"));
    programEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ar_EG.UTF-8"));
    ASSERT_NO_FATAL_FAILURE(startUnderTray());
    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);
    const qint64 processId = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), mainWindow()}).toLongLong();
    ASSERT_GT(processId, 0);
    // The popup first opens in the program's language, whatever the system's.
    ASSERT_NO_FATAL_FAILURE(closeIntoTray());
    copy(QStringLiteral("https://vimeo.com/1084537"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visiblePopup().isEmpty(); }, 30000)) << log().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("More options\u2026"), QStringLiteral("30")}), 0)
        << runAtspiDriver({QStringLiteral("texts")}, programEnvironment).output.toStdString();
    brandScreenshot(QStringLiteral("7-popup-english"));
    // Its More options bring the main window back, where the language is switched.
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("More options\u2026")}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow().isEmpty(); }, 30000)) << log().toStdString();
    // A link whose options could be read opens them over the window: closed again.
    if (drive({QStringLiteral("wait"), text("configDialog.videoFormat"), QStringLiteral("15")}) == 0) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return drive({QStringLiteral("wait"), text("configDialog.videoFormat"), QStringLiteral("0.3")}) != 0; }, 20000));
    }
    ASSERT_TRUE(chooseRailLanguage(programEnvironment, processId, QStringLiteral("English"), arabic));
    ASSERT_TRUE(tarvo::Localization::instance().load(QStringLiteral("ar")));
    ASSERT_EQ(drive({QStringLiteral("wait"), text("navigation.settings"), QStringLiteral("30")}), 0);
    ASSERT_NO_FATAL_FAILURE(showCaptureCard());
    brandScreenshot(QStringLiteral("7-settings-card-arabic"));
    expectWatching();
    ASSERT_NO_FATAL_FAILURE(closeIntoTray());
    copy(kLink);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visiblePopup().isEmpty(); }, 30000)) << log().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("A Copied Film"), QStringLiteral("30")}), 0) << log().toStdString();
    brandScreenshot(QStringLiteral("8-popup-arabic"));
    const QString arabicMore = tarvo::PopupStrings(QStringLiteral("ar")).lookup(QStringLiteral("actionMoreOptions"));
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicMore, QStringLiteral("20")}), 0)
        << runAtspiDriver({QStringLiteral("texts")}, programEnvironment).output.toStdString();
    EXPECT_NE(drive({QStringLiteral("wait"), QStringLiteral("More options\u2026"), QStringLiteral("1")}), 0);
}

INSTANTIATE_TEST_SUITE_P(Brand, CaptureArabicProgram, ::testing::Values("tarvo"));

} // namespace
