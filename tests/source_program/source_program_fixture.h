#pragma once
// The real program under its own display and session bus, for the source roads: a home of its own
// with a save folder, the AT-SPI reader, the database read back, screens grabbed and the files
// that landed.

#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {

class SourceProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("xclip"), QStringLiteral("ffmpeg"),
                   QStringLiteral("yt-dlp"), QStringLiteral("xwininfo")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (!QFileInfo::exists(program()))
            GTEST_SKIP() << "this build has no tarvo program";
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    // The brand's name, which names its folder of application data: "" is the default brand.
    static QString appNameOf(const QString& brand)
    {
        static const QHash<QString, QString> names{{QString(), QStringLiteral("Tarvo")},
                                                   {QStringLiteral("corvanta"), QStringLiteral("Corvanta")},
                                                   {QStringLiteral("norpeqx"), QStringLiteral("NORPE")},
                                                   {QStringLiteral("pelkin"), QStringLiteral("Pelkin")}};
        return names.value(brand);
    }
    static QString program(const QString& brand = {})
    {
        return buildDir() + QStringLiteral("/bin/tarvo") + (brand.isEmpty() ? QString() : QLatin1Char('-') + brand);
    }
    QString home() const { return env.path(QStringLiteral("home")); }
    QString saveFolder() const { return home() + QStringLiteral("/Saved"); }
    // The program trusts the test certificate through the variable OpenSSL's tools read.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = programEnvironmentInside(home());
        e.insert(QStringLiteral("SSL_CERT_FILE"), testCertificate().pemFilePath);
        return e;
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, environment()).output; }
    QString tool(const QString& name, const QStringList& arguments) { return runSessionTool(environment(), name, arguments); }
    // Preferences as the program reads them at start, with the save folder set.
    // appName: the brand's name, which names its folder of application data.
    void prepareHome(const QList<QPair<QString, QString>>& texts = {}, const QList<QPair<QString, bool>>& flags = {},
                     const QString& appName = QStringLiteral("Tarvo"))
    {
        QDir().mkpath(saveFolder());
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        PreferencesStore preferences(home() + QStringLiteral("/.local/share/") + appName + QStringLiteral("/preferences.json"));
        preferences.setString(QStringLiteral("settings_download_path"), saveFolder());
        for (const auto& [key, value] : texts)
            preferences.setString(key, value);
        for (const auto& [key, value] : flags)
            preferences.setBool(key, value);
    }
    // A value the program's database holds (each brand names its own file).
    QString value(const QString& sql)
    {
        const QStringList files = QDir(home() + QStringLiteral("/Documents")).entryList({QStringLiteral("*.db")}, QDir::Files);
        if (files.isEmpty())
            return {};
        const QString file = home() + QStringLiteral("/Documents/") + files.first();
        db::SqliteConnection c;
        c.open(file);
        return db::sqlValueDebugText(c.selectValue(sql));
    }
    QString completedCount() { return value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed'")); }
    QString downloadStates()
    {
        return value(QStringLiteral("SELECT group_concat(status || ':' || ifnull(error_message, ''), ' | ') FROM downloads"));
    }
    // The end of the program's own log, for reading a failure.
    QString programLog() const
    {
        QString out;
        QDirIterator logs(home() + QStringLiteral("/.local/share"), {QStringLiteral("*.log")}, QDir::Files,
                          QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                out += QString::fromUtf8(file.readAll().right(8000));
        }
        return out;
    }
    void screenshot(const QString& step) { grabSessionScreen(environment(), QStringLiteral("source_program"), step); }
    void start(QProcess& tarvo, const QString& brand = {})
    {
        tarvo.setProcessEnvironment(environment());
        tarvo.setProcessChannelMode(QProcess::MergedChannels);
        tarvo.start(program(brand), {});
    }
    // Types a link into home's address field (named so in the language shown) and sends it.
    void typeOnHome(const QString& link, const QString& field = QStringLiteral("Address"))
    {
        ASSERT_TRUE(typeIntoField(environment(), field, link, 10)) << shownTexts().toStdString();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    // Gives the keyboard to the screen's root, so that the program's window is no longer the active
    // one (there is no window manager to do it) and its notices go to the desktop.
    void leaveTheWindow()
    {
        const QString root = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
        const qsizetype at = root.indexOf(QStringLiteral("Window id: "));
        if (at < 0)
            return;
        const QString id = root.mid(at + 11).section(QLatin1Char(' '), 0, 0).trimmed();
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), id});
    }
    // Every file under the save folder.
    QStringList landed() const
    {
        QStringList out;
        QDirIterator files(saveFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            out << files.next();
        out.sort();
        return out;
    }
    static bool ffprobeReads(const QString& file)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), file});
        return probe.waitForFinished(30000) && probe.exitCode() == 0;
    }
    static void stop(QProcess& tarvo)
    {
        tarvo.kill();
        tarvo.waitForFinished(30000);
    }
};

// The brands a look test runs in turn ("" the default) and the name each run gets.
inline auto sourceProgramBrands() { return ::testing::Values("", "corvanta", "norpeqx", "pelkin"); }
inline std::string sourceProgramBrandName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(*info.param ? info.param : "tarvo");
}

} // namespace tarvo::test
