// A link that names a video but whose server answers with a small web page: yt-dlp finds nothing,
// gallery-dl saves what it was given, and the program must not pass that page off as the media.
// The real `tarvo` in its own display; the link typed into the field, the row read through
// AT-SPI, the record and the save folder read after a normal quit.
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/program_sql.h"
#include "support/served_media.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class WebPageLinkProgram : public ProgramSessionTest {
protected:
    QProcessEnvironment environment() const { return programEnvironmentInside(env.path(QStringLiteral("home"))); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    QStringList listRows()
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment())
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(WebPageLinkProgram, APageServedForAMediaLinkEndsFailedAndLeavesNoFile)
{
    if (runInside())
        return;

    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray page = "<!DOCTYPE html>\n<html><head><title>Broken</title></head><body><p>This clip is not here any "
                            "more.</p><p>Go back to the start page and try another one.</p></body></html>\n";
    server.route("*", QStringLiteral("/media/clip_broken.mp4"),
                 [page](const HttpRequest&) { return HttpResponse::text(200, page, "text/html; charset=utf-8"); });
    const QString link = server.url(QStringLiteral("/media/clip_broken.mp4")).toString();

    QProcess tarvo;
    tarvo.setProcessEnvironment(environment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(buildDir() + QStringLiteral("/bin/tarvo"), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();

    ASSERT_TRUE(typeIntoField(environment(), QStringLiteral("Address"), link)) << listRows().join(QLatin1Char('\n')).toStdString();
    runSessionTool(environment(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList rows = listRows();
            return !rows.filter(QStringLiteral("Failed")).isEmpty() || !rows.filter(QStringLiteral("Completed")).isEmpty();
        },
        180000))
        << listRows().join(QLatin1Char('\n')).toStdString();
    const QStringList shown = listRows();
    grabSessionScreen(environment(), QStringLiteral("home_program"), QStringLiteral("web-page-link-failed"));
    EXPECT_TRUE(shown.filter(QStringLiteral("Completed")).isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown.filter(QStringLiteral("Failed")).size(), 1) << shown.join(QLatin1Char('\n')).toStdString();

    const bool quitByKeyboard = quitFromTheKeyboard(environment(), tarvo);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    if (!quitByKeyboard) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit) << tarvo.readAll().toStdString();

    const QString database = programDatabaseIn(env.path(QStringLiteral("home")));
    ASSERT_FALSE(database.isEmpty());
    const QStringList statuses = programSql(database, QStringLiteral("SELECT status FROM downloads"));
    EXPECT_FALSE(statuses.isEmpty());
    EXPECT_FALSE(statuses.contains(QStringLiteral("completed"))) << statuses.join(u' ').toStdString();
    const QStringList failures =
        programSql(database, QStringLiteral("SELECT error_message FROM downloads WHERE status = 'failed'"));
    ASSERT_EQ(failures.size(), 1) << statuses.join(u' ').toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("web page"))) << failures.first().toStdString();
    // Nothing the user would take for the clip is left anywhere in the home folder.
    const QStringList left = landedMediaFiles(env.path(QStringLiteral("home")), {QStringLiteral("*broken*")});
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

} // namespace
