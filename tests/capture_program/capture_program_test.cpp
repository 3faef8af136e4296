// The floating capture as a user meets it: the real `tarvo` in a display of its own, another
// window in front, a media link copied with xclip. The popup comes up over the desktop as a
// utility window kept above, without taking the focus from the window in front; the same link
// copied again within the minute is not offered twice. A Vimeo link shows the title its platform's
// link-preview endpoint (a fake on 127.0.0.1) gives, and "Download now" in the popup saves the
// clip in the background.
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"
#include "features/floating_capture/data/lightweight_preview_service.h"
#include "support/inner_session.h"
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
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

const QString kTarvo = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo");
const QString kPopupTitle = QStringLiteral("Tarvo Floating Capture");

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
        c.open(env.path(QStringLiteral("home/Documents/tarvo.db")));
        return tarvo::db::sqlValueDebugText(c.selectValue(sql));
    }

    QProcess* m_clipboard = nullptr;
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

TEST_F(CaptureProgram, ACopiedVimeoLinkShowsItsTitleAndDownloadsFromThePopup)
{
    if (runCurrentTestInside(session()))
        return;

    // The platform's link-preview endpoint and the clip the link names, both on 127.0.0.1.
    TestHttpServer vimeo;
    ASSERT_TRUE(vimeo.start());
    vimeo.route("GET", QStringLiteral("/api/oembed.json"), [](const HttpRequest&) {
        return HttpResponse::text(200, R"({"title":"A Copied Film","author_name":"Blender"})", "application/json");
    });
    vimeo.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    const QString link = QStringLiteral("https://vimeo.com/76979871");
    {
        QDir().mkpath(env.path(QStringLiteral("home/.local/share/Tarvo")));
        tarvo::PreferencesStore preferences(env.path(QStringLiteral("home/.local/share/Tarvo/preferences.json")));
        tarvo::LinkPreviewHosts hosts;
        hosts.vimeoWeb = vimeo.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash);
        hosts.vimeoThumbnails = hosts.vimeoWeb;
        ASSERT_TRUE(preferences.setString(tarvo::LinkPreviewHosts::settingKey,
                                          QString::fromUtf8(QJsonDocument(hosts.toJson()).toJson(QJsonDocument::Compact))));
    }
    // The yt-dlp first on PATH takes the Vimeo link for the clip on 127.0.0.1 and hands the rest to
    // the real one, as the site itself would answer with the clip.
    const QString tools = env.path(QStringLiteral("tools"));
    QDir().mkpath(tools);
    const QString ytDlp = tools + QStringLiteral("/yt-dlp");
    {
        QFile script(ytDlp);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a in \"$@\"; do\n"
                                    "  shift\n"
                                    "  case \"$a\" in %1*) a=\"%2\" ;; esac\n"
                                    "  set -- \"$@\" \"$a\"\n"
                                    "done\n"
                                    "exec /usr/bin/yt-dlp \"$@\"\n")
                         .arg(link, vimeo.url(QStringLiteral("/clip.mp4")).toString())
                         .toUtf8());
        script.close();
        ASSERT_TRUE(QFile::setPermissions(ytDlp, QFile::permissions(ytDlp) | QFileDevice::ExeOwner | QFileDevice::ExeUser));
    }
    QProcessEnvironment programEnv = environment();
    programEnv.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + programEnv.value(QStringLiteral("PATH")));

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnv);
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(kTarvo, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_TRUE(waitForLog(QStringLiteral("[App] screen: shell"))) << log().toStdString() << tarvo.readAll().toStdString();
    QTest::qWait(1500);

    // With the main window focused, a copied link is the main window's own business.
    const QString mainWindow =
        tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QStringLiteral("^Tarvo$")})
            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(mainWindow.isEmpty());
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow});
    QTest::qWait(1500);
    copy(QStringLiteral("https://vimeo.com/1084537"));
    QTest::qWait(4000);
    EXPECT_TRUE(visiblePopup().isEmpty());

    QWidget other;
    other.setWindowTitle(QStringLiteral("Another application"));
    other.resize(500, 300);
    other.move(40, 40);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::qWait(1500);

    copy(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visiblePopup().isEmpty(); }, 30000)) << log().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("A Copied Film"), QStringLiteral("30")}), 0) << log().toStdString();
    EXPECT_GE(vimeo.requestCount(QStringLiteral("/api/oembed.json")), 1);
    screenshot(QStringLiteral("4-vimeo-title"));

    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download now"), QStringLiteral("30")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download now")}), 0);
    const bool completed = QTest::qWaitFor(
        [&] { return value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed'")) == QStringLiteral("1"); },
        120000);
    ASSERT_TRUE(completed) << log().toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Saved!"), QStringLiteral("30")}), 0);
    screenshot(QStringLiteral("5-saved"));
    const QString saved = value(QStringLiteral("SELECT save_path || '/' || filename FROM downloads"));
    const QJsonObject probe = TestMedia::probe(saved);
    EXPECT_FALSE(probe.value(QStringLiteral("streams")).toArray().isEmpty()) << saved.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT url FROM downloads")), link);

    tarvo.terminate();
    EXPECT_TRUE(tarvo.waitForFinished(30000));
}

} // namespace
