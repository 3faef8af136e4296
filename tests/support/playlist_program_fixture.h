#pragma once
// The shared ground of the playlist roads' program tests: the real `tarvo` of each brand in an
// inner session, the stand-in yt-dlp first on PATH, and clips served from 127.0.0.1.

#include "support/inner_session.h"
#include "support/playlist_stand_in.h"
#include "support/program_tools.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace tarvo::test {

class PlaylistProgramTest : public TempEnvTest, public ::testing::WithParamInterface<const char*> {
protected:
    static InnerSession session();
    void SetUp() override;
    bool runInside() { return runCurrentTestInside(session()); }

    // Serves the clip as "/<id>.mp4" for each id and writes the stand-in yt-dlp; false on failure.
    bool serveClips(TestHttpServer& media, const QString& clip, const QStringList& videoIds,
                    BytesRouteOptions options = {});
    QString listingsFile() const { return env.path(QStringLiteral("listings.json")); }
    // The stand-in's answers for watched streams, and the file that holds their downloads.
    QString liveAnswersFile() const { return env.path(QStringLiteral("live.json")); }
    QString holdFile() const { return env.path(QStringLiteral("hold")); }

    // Starts the brand's program and waits for home's link field; a fatal failure when it does not
    // come up.
    void startProgram(QProcess& tarvo);
    // Quits as a user does (Ctrl+Q), else terminates it.
    void quitProgram(QProcess& tarvo);
    // The brand's database file under home's Documents; empty before the first run made it.
    QString database() const;
    int count(const char* sql) const { return countDatabaseRows(database(), sql); }
    // How many video files the program left under home (work folders and caches aside); each must
    // be one ffprobe reads and none a second copy ("(1)").
    int checkedMediaFiles() const;
    // The tail of what the program logged and what the execution tables say, for a failure's message.
    std::string executionState() const;

    QProcessEnvironment programEnvironment() const;
    QString tool(const QString& program, const QStringList& arguments);
    int drive(const QStringList& arguments);
    QString shownTexts();
    // A PNG of the display under screenshots/<suite>/<brand>/<step>.png.
    void screenshot(const QString& suite, const QString& step);

    QString m_mediaBase;
};

// "tarvo", else the brand's own part of the program name ("tarvo-pelkin": "pelkin").
std::string playlistProgramBrandName(const ::testing::TestParamInfo<const char*>& info);

} // namespace tarvo::test
