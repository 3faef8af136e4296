#pragma once

// What the program tests of the library share: the Pelkin program in an inner session of its own
// (display, session bus, HOME), its database, a Library Root under the home folder, the AT-SPI
// driver and screenshots of the display.
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"

#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace tarvo::test {

class PelkinProgramTest : public TempEnvTest {
protected:
    // The tools a test needs beside the session's own.
    virtual QStringList tools() const { return {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")}; }
    InnerSession session() const
    {
        InnerSession s;
        s.tools = tools();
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
    // The program started as a user starts it, its output kept for a failure's message.
    void startProgram(QProcess& pelkin)
    {
        pelkin.setProcessEnvironment(programEnvironment());
        pelkin.setProcessChannelMode(QProcess::MergedChannels);
        pelkin.start(program(), {});
        ASSERT_TRUE(pelkin.waitForStarted(30000));
    }
    // A file put in place, its folders made first.
    static void copyInto(const QString& source, const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::copy(source, path)) << path.toStdString();
    }
    QString value(const QString& sql)
    {
        db::SqliteConnection c;
        c.open(databaseFile());
        return db::sqlValueDebugText(c.selectValue(sql));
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
    // The settings' folder is the root; a first run makes the database, in which the root is then
    // confirmed as the confirmation does.
    void confirmRootAfterAFirstRun()
    {
        QDir().mkpath(root());
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        {
            PreferencesStore preferences(home() + QStringLiteral("/.local/share/Pelkin/preferences.json"));
            preferences.setString(QStringLiteral("settings_download_path"), root());
        }
        QProcess first;
        QProcessEnvironment e = programEnvironment();
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        first.setProcessEnvironment(e);
        first.start(program(), {});
        ASSERT_TRUE(first.waitForFinished(120000));
        db::SqliteConnection c;
        c.open(databaseFile());
        c.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('pelkin_library_confirmed_root_v1', ?)"),
                  {root()});
    }
};

} // namespace tarvo::test
