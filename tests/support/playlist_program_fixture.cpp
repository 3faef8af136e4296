#include "support/playlist_program_fixture.h"

#include "support/test_paths.h"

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
    return environment;
}

QString PlaylistProgramTest::tool(const QString& program, const QStringList& arguments)
{
    return runProgramTool(programEnvironment(), program, arguments);
}

int PlaylistProgramTest::drive(const QStringList& arguments)
{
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

std::string playlistProgramBrandName(const ::testing::TestParamInfo<const char*>& info)
{
    const std::string name(info.param);
    return name.find('-') == std::string::npos ? name : name.substr(name.find('-') + 1);
}

} // namespace tarvo::test
