// The real Pelkin program with a confirmed Library Root: the rail's folders entry opens the
// library, which lists what lies in the root, and a file copied into the root while the library is
// open shows there too, in the light and the dark theme.
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"

#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class LibraryScreenProgram : public TempEnvTest {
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
    static void copyInto(const QString& source, const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::copy(source, path)) << path.toStdString();
    }
};

TEST_F(LibraryScreenProgram, TheFoldersEntryOpensTheLibraryAndAFileCopiedIntoTheRootShows)
{
    if (runCurrentTestInside(session()))
        return;
    tarvo::Localization& l10n = tarvo::Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString folders = l10n.tr(QStringLiteral("navigation.folders"));
    const QString settings = l10n.tr(QStringLiteral("navigation.settings"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

    const QString clip = TestMedia::mp4(1);
    copyInto(clip, root() + QStringLiteral("/Holiday/first.mp4"));
    copyInto(clip, root() + QStringLiteral("/top.mp4"));
    QDir().mkpath(home() + QStringLiteral("/Documents"));
    {
        tarvo::PreferencesStore preferences(home() + QStringLiteral("/.local/share/Pelkin/preferences.json"));
        preferences.setString(QStringLiteral("settings_download_path"), root());
    }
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
    ASSERT_EQ(drive({QStringLiteral("wait"), folders, QStringLiteral("60")}), 0) << pelkin.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), folders}), 0);
    // The root's own file, and its folder in the tree.
    const bool listed = drive({QStringLiteral("wait"), QStringLiteral("top"), QStringLiteral("30")}) == 0;
    screenshot(QStringLiteral("pelkin-library-1-opened"));
    ASSERT_TRUE(listed) << runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output.toStdString();
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Holiday"), QStringLiteral("10")}), 0);

    // Copied in while the library is open: the watch brings it in.
    copyInto(clip, root() + QStringLiteral("/copied.mp4"));
    const bool copiedShows = drive({QStringLiteral("wait"), QStringLiteral("copied"), QStringLiteral("30")}) == 0;
    QTest::qWait(300);
    const bool startsDark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("1")}) == 0;
    screenshot(QStringLiteral("pelkin-library-2-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
    EXPECT_TRUE(copiedShows);

    // The other theme, switched live in the settings, then back to the library.
    ASSERT_EQ(drive({QStringLiteral("click"), settings}), 0);
    const QString other = drive({QStringLiteral("wait"), darkTheme, QStringLiteral("20")}) == 0 ? darkTheme : lightTheme;
    ASSERT_EQ(drive({QStringLiteral("click"), other}), 0);
    QTest::qWait(800);
    ASSERT_EQ(drive({QStringLiteral("wait"), folders, QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), folders}), 0);
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("copied"), QStringLiteral("30")}), 0);
    QTest::qWait(300);
    screenshot(QStringLiteral("pelkin-library-3-") + (other == darkTheme ? QStringLiteral("dark") : QStringLiteral("light")));

    pelkin.kill();
    pelkin.waitForFinished();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE availability = 'available'")),
              QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("SELECT c.name FROM library_collections c JOIN library_collection_assignments s ON "
                                   "s.collection_id = c.id JOIN physical_assets a ON a.media_item_id = s.media_item_id "
                                   "WHERE a.filename = 'first.mp4'")),
              QStringLiteral("Holiday"));
}

} // namespace
