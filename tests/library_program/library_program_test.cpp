// The real Pelkin program, started as a user starts it (its own display, session bus, HOME and a
// network namespace with nothing to reach), finds the move journal that a killed run left in its
// Library Root and settles it during its background start.
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"

#include "support/program_environment.h"
#include "support/temp_environment.h"
#include "support/stopping_driver.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>


namespace {

using tarvo::test::TempEnvTest;

class LibraryProgram : public TempEnvTest {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(program()))
            GTEST_SKIP() << "this build has no Pelkin program";
        for (const char* tool : {"xvfb-run", "dbus-run-session", "xauth"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no network namespace can be made here";
    }

    static QString program() { return tarvo::test::buildDir() + QStringLiteral("/bin/tarvo-pelkin"); }
    QString home() const { return env.path(QStringLiteral("home")); }
    QString databaseFile() const { return home() + QStringLiteral("/Documents/pelkin.db"); }
    QString root() const { return home() + QStringLiteral("/Videos/Library"); }

    QString drive(const QStringList& args)
    {
        return tarvo::test::runUntilStopped(tarvo::test::programsDir() + QStringLiteral("/library_crash_driver"),
                                            QStringList{databaseFile(), root()} + args);
    }

    QString value(const QString& sql)
    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile());
        const tarvo::db::SqlValue v = c.selectValue(sql);
        return tarvo::db::sqlValueDebugText(v);
    }

    // A smoke run: the program quits by itself once its background start has finished.
    QString runProgram()
    {
        QProcess process;
        QProcessEnvironment e = tarvo::test::programEnvironment(home());
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rn"), QStringLiteral("--"),
                                                             QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                                                             QStringLiteral("xvfb-run")} +
                                                 tarvo::test::xvfbAnyDisplay() + QStringList{program()});
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        QString log;
        QDirIterator logs(home(), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(file.readAll());
        }
        return log;
    }
};

} // namespace

TEST_F(LibraryProgram, AMoveJournalLeftByAKilledRunIsRecoveredAtTheNextStart)
{
    QDir().mkpath(home() + QStringLiteral("/Documents"));
    ASSERT_EQ(drive({QStringLiteral("prepare")}), QStringLiteral("DONE"));
    // Killed after the first of three files reached its new folder.
    ASSERT_EQ(drive({QStringLiteral("move"), QStringLiteral("2")}), QStringLiteral("STOPPED download_move:moved"));
    ASSERT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")), QStringLiteral("3"));
    {
        tarvo::PreferencesStore preferences(home() + QStringLiteral("/.local/share/Pelkin/preferences.json"));
        preferences.setString(QStringLiteral("settings_download_path"), root());
    }

    // Unconfirmed, the journal stays as it is.
    runProgram();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")), QStringLiteral("3"));

    {
        tarvo::db::SqliteConnection c;
        c.open(databaseFile());
        c.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('pelkin_library_confirmed_root_v1', ?)"),
                  {root()});
    }
    // The start-up line that counts the rows reaches the log file; what the replay did shows in
    // the journal, the rows and the files.
    const QString log = runProgram();
    EXPECT_FALSE(log.contains(QStringLiteral("Library recovery failed"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Library recovery: ")) && log.contains(QStringLiteral(" unresolved")))
        << log.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT save_path || '/' || filename FROM downloads WHERE filename = 'one.mp4'")),
              root() + QStringLiteral("/B/one.mp4"));
    EXPECT_EQ(value(QStringLiteral("SELECT save_path FROM downloads WHERE filename = 'two.mp4'")), root() + QStringLiteral("/A"));
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/B/one.mp4")).isFile());
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/A/two.mp4")).isFile());
}
