#include "support/playlist_program_fixture.h"
#include "support/pelkin_library_root.h"

#include "core/database/sqlite_connection.h"
#include "support/program_session_steps.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace tarvo::test {

InnerSession PlaylistProgramTest::session()
{
    InnerSession s;
    s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg"), QStringLiteral("/usr/bin/yt-dlp")};
    return s;
}

void PlaylistProgramTest::SetUp()
{
    TempEnvTest::SetUp();
    // The requirements are checked outside the inner session only; a test that is already inside
    // goes straight on to its body.
    if (insideInnerSession())
        return;
    const QString unavailable = innerSessionUnavailable(session());
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
}

bool PlaylistProgramTest::serveClips(TestHttpServer& media, const QString& clip, const QStringList& videoIds,
                                     BytesRouteOptions options)
{
    if (!media.start())
        return false;
    for (const QString& id : videoIds)
        media.routeFile(QStringLiteral("/%1.mp4").arg(id), clip, "video/mp4", options);
    m_mediaBase = media.url(QStringLiteral("")).toString();
    // Without its final slash the base can be joined with a route such as /abc.mp4 and not end up
    // with two.
    if (m_mediaBase.endsWith(QLatin1Char('/')))
        m_mediaBase.chop(1);
    return writePlaylistStandInYtDlp(env.path(QStringLiteral("bin")));
}

QProcessEnvironment PlaylistProgramTest::programEnvironment() const
{
    QProcessEnvironment environment = programEnvironmentInside(env.path(QStringLiteral("home")));
    environment.insert(QStringLiteral("PATH"), env.path(QStringLiteral("bin")) + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("PLAYLIST_MEDIA_BASE"), m_mediaBase);
    environment.insert(QStringLiteral("PLAYLIST_YTDLP_LOG"), env.path(QStringLiteral("yt-dlp.jsonl")));
    environment.insert(QStringLiteral("PLAYLIST_LISTINGS"), listingsFile());
    environment.insert(QStringLiteral("PLAYLIST_LIVE"), liveAnswersFile());
    environment.insert(QStringLiteral("PLAYLIST_HOLD"), holdFile());
    return environment;
}

void PlaylistProgramTest::startProgram(QProcess& tarvo)
{
    // Pelkin files into its library, whose root its user confirmed at the first start.
    const QString program = buildDir() + QStringLiteral("/bin/") + QString::fromLatin1(GetParam());
    // Done only while there is no database. When a test starts the program again on the same home,
    // the root is already confirmed and this is skipped.
    if (QString::fromLatin1(GetParam()) == QLatin1String("tarvo-pelkin") && database().isEmpty()) {
        // A failed ASSERT in the helper returns from the helper alone; this wrapper makes
        // startProgram stop too.
        ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(env.path(QStringLiteral("home")), program,
                                                         env.path(QStringLiteral("home/Pelkin Library"))));
    }
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(buildDir() + QStringLiteral("/bin/") + QString::fromLatin1(GetParam()), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    // A started process may not have its window yet, so the driver waits for "Address" before the
    // test goes on. Output and errors are merged, so the message holds both.
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();
}

void PlaylistProgramTest::quitProgram(QProcess& tarvo)
{
    // The keyboard comes first so that the program takes its ordinary way out; terminate is the
    // fallback, with 10 s to finish.
    if (!quitFromTheKeyboard(programEnvironment(), tarvo)) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
}

QString PlaylistProgramTest::database() const
{
    // Empty before the program's first run, when the folder or the file does not exist. Of several
    // files the first by name is taken.
    const QStringList files = QDir(env.path(QStringLiteral("home/Documents"))).entryList({QStringLiteral("*.db")});
    return files.isEmpty() ? QString() : env.path(QStringLiteral("home/Documents/") + files.first());
}

int PlaylistProgramTest::checkedMediaFiles() const
{
    int files = 0;
    for (QDirIterator it(env.path(QStringLiteral("home")), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        // Files below a dot folder are not counted, nor are files whose own name starts with a
        // dot.
        if (file.contains(QStringLiteral("/.")))
            continue;
        ++files;
        // Both checks are EXPECTs, so one bad file does not stop the count: a file must hold at
        // least one stream, and a "(1)" in its name would mean that a second copy was made.
        EXPECT_FALSE(TestMedia::probe(file).value(QStringLiteral("streams")).toArray().isEmpty()) << file.toStdString();
        EXPECT_FALSE(QFileInfo(file).fileName().contains(QStringLiteral("(1)"))) << file.toStdString();
    }
    return files;
}

// Gathers the log tails and the playlist and download rows into one text for a failure message.
std::string PlaylistProgramTest::executionState() const
{
    QString out;
    // Hidden entries are included here, unlike in the media count, so logs under dot folders are
    // found.
    for (QDirIterator it(env.path(QStringLiteral("home")), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile log(it.next());
        if (log.open(QIODevice::ReadOnly))
            out += QString::fromUtf8(log.readAll().right(6000));
    }
    tarvo::db::SqliteConnection c;
    c.open(database());
    // In SQLite, joining text with NULL gives NULL, and group_concat leaves NULL out. IFNULL keeps
    // a row visible when it has no error, live status or download.
    out += QStringLiteral("\nsessions: ") +
           tarvo::db::sqlValueDebugText(c.selectValue(QStringLiteral(
               "SELECT group_concat(state || ' ' || organization_state || ' ' || IFNULL(error_summary, ''), '; ') "
               "FROM playlist_execution_sessions")));
    out += QStringLiteral("\nitems: ") +
           tarvo::db::sqlValueDebugText(c.selectValue(QStringLiteral(
               "SELECT group_concat(video_id || ' ' || state || ' ' || trigger_kind || ' ' || IFNULL(live_status, '-') "
               "|| ' ' || IFNULL(download_id, '-') || ' ' || IFNULL(error_message, ''), '; ') FROM playlist_execution_items")));
    out += QStringLiteral("\ndownloads: ") +
           tarvo::db::sqlValueDebugText(c.selectValue(QStringLiteral(
               "SELECT group_concat(id || ' ' || status || ' ' || downloaded_bytes || ' ' || IFNULL(error_message, ''), '; ') "
               "FROM downloads")));
    return out.toStdString();
}

QString PlaylistProgramTest::tool(const QString& program, const QStringList& arguments)
{
    return runProgramTool(programEnvironment(), program, arguments);
}

int PlaylistProgramTest::drive(const QStringList& arguments)
{
    // Only the exit code is passed on, and 0 means the step succeeded; shownTexts is the call that
    // returns output.
    return runAtspiDriver(arguments, programEnvironment()).exitCode;
}

QString PlaylistProgramTest::shownTexts()
{
    return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output;
}

void PlaylistProgramTest::screenshot(const QString& suite, const QString& step)
{
    screenshotDisplay(programEnvironment(),
                      buildDir() + QStringLiteral("/screenshots/") + suite + QLatin1Char('/') + QString::fromLatin1(GetParam()),
                      step);
}

// Test names may not contain a hyphen, so the part up to the first one is dropped: "tarvo-pelkin"
// gives "pelkin", and "tarvo" stays whole.
std::string playlistProgramBrandName(const ::testing::TestParamInfo<const char*>& info)
{
    const std::string name(info.param);
    return name.find('-') == std::string::npos ? name : name.substr(name.find('-') + 1);
}

} // namespace tarvo::test
