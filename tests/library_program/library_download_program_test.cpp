// The real Pelkin program with a confirmed Library Root: a clip from a server on 127.0.0.1,
// pasted on home, is saved in the root and becomes a media item of the library.
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"

#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class LibraryDownloadProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("xclip"), QStringLiteral("ffmpeg")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (!QFileInfo::exists(program()))
            GTEST_SKIP() << "this build has no Pelkin program";
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    static QString program() { return buildDir() + QStringLiteral("/bin/tarvo-pelkin"); }
    QString home() const { return env.path(QStringLiteral("home")); }
    QString root() const { return home() + QStringLiteral("/Videos/Library"); }
    QString databaseFile() const { return home() + QStringLiteral("/Documents/pelkin.db"); }
    QProcessEnvironment programEnvironment() const { return programEnvironmentInside(home()); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QString value(const QString& sql)
    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile());
        return tarvo::db::sqlValueDebugText(c.selectValue(sql));
    }
    void screenshot(const QString& step)
    {
        const QString folder = buildDir() + QStringLiteral("/screenshots/library_program");
        QDir().mkpath(folder);
        QProcess grab;
        grab.setProcessEnvironment(programEnvironment());
        grab.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                              qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"),
                                              QStringLiteral("1"), folder + QLatin1Char('/') + step + QStringLiteral(".png")});
        grab.waitForFinished(30000);
    }
};

TEST_F(LibraryDownloadProgram, APastedClipLandsInTheConfirmedRootAndBecomesAMediaItem)
{
    if (runCurrentTestInside(session()))
        return;

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/pasted.mp4"), TestMedia::mp4(2), "video/mp4");

    QDir().mkpath(root());
    QDir().mkpath(home() + QStringLiteral("/Documents"));
    {
        tarvo::PreferencesStore preferences(home() + QStringLiteral("/.local/share/Pelkin/preferences.json"));
        preferences.setString(QStringLiteral("settings_download_path"), root());
    }
    // A first run makes the database; the root is then confirmed in it as the confirmation does.
    {
        QProcess first;
        QProcessEnvironment e = programEnvironment();
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        first.setProcessEnvironment(e);
        first.start(program(), {});
        ASSERT_TRUE(first.waitForFinished(120000));
        tarvo::db::SqliteConnection c;
        c.open(databaseFile());
        c.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('pelkin_library_confirmed_root_v1', ?)"),
                  {root()});
    }

    QProcess pelkin;
    pelkin.setProcessEnvironment(programEnvironment());
    pelkin.setProcessChannelMode(QProcess::MergedChannels);
    pelkin.start(program(), {});
    ASSERT_TRUE(pelkin.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << pelkin.readAll().toStdString();

    QProcess clipboard;
    clipboard.setProcessEnvironment(programEnvironment());
    clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(clipboard.waitForStarted());
    clipboard.write(media.url(QStringLiteral("/pasted.mp4")).toString().toUtf8());
    clipboard.closeWriteChannel();
    QTest::qWait(500);
    drive({QStringLiteral("hover"), QStringLiteral("Open browser")});
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Paste and download"), QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Paste and download")}), 0);
    const bool completed = QTest::qWaitFor(
        [&] { return value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed'")) == QStringLiteral("1"); },
        120000);
    screenshot(QStringLiteral("pasted-completed"));
    clipboard.kill();
    clipboard.waitForFinished();
    pelkin.kill();
    pelkin.waitForFinished();
    ASSERT_TRUE(completed) << pelkin.readAll().toStdString();

    EXPECT_EQ(value(QStringLiteral("SELECT save_path FROM downloads")), root());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM media_items m JOIN physical_assets a ON a.media_item_id = m.id "
                                   "WHERE a.availability = 'available' AND a.path = '") + root() + QStringLiteral("'")),
              QStringLiteral("1"));
    const QString file = value(QStringLiteral("SELECT filename FROM downloads"));
    EXPECT_TRUE(QFileInfo(root() + QLatin1Char('/') + file).isFile()) << file.toStdString();
}

} // namespace
