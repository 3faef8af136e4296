// A link typed on home whose download the real `tarvo` is killed in (SIGKILL) three times, at about
// a fifth, half and four fifths of a throttled 20 MB file, and started again on the same home each
// time. The server logs every range it serves and what each carried: over the kills the bytes
// fetched more than once stay within a mebibyte, and the file that lands carries the served media
// byte for byte.
#include "core/database/sqlite_connection.h"
#include "support/program_session_test.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_media.h"
#include "support/test_paths.h"
#include "support/throttled_range_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace tarvo::test;

// The payload of an MP4 file's top-level media data box: every byte of every stream, apart from
// the header box that tagging rewrites. Empty when the file has none.
QByteArray mediaData(const QByteArray& mp4)
{
    qint64 at = 0;
    while (at + 8 <= mp4.size()) {
        const auto byte = [&](qint64 i) { return quint64(quint8(mp4.at(i))); };
        quint64 size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        qint64 header = 8;
        if (size == 1 && at + 16 <= mp4.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = size << 8 | byte(at + 8 + i);
            header = 16;
        } else if (size == 0) {
            size = quint64(mp4.size() - at);
        }
        if (size < quint64(header) || at + qint64(size) > mp4.size())
            return {};
        if (mp4.mid(at + 4, 4) == "mdat")
            return mp4.mid(at + header, qint64(size) - header);
        at += qint64(size);
    }
    return {};
}

class KilledDownloadProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool"), QStringLiteral("ffmpeg"), QStringLiteral("yt-dlp")});
    }

    QString home() const { return env.path(QStringLiteral("home")); }
    QProcessEnvironment environment() const { return programEnvironmentInside(home()); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    void start(QProcess& tarvo)
    {
        tarvo.setProcessEnvironment(environment());
        tarvo.setProcessChannelMode(QProcess::MergedChannels);
        tarvo.start(buildDir() + QStringLiteral("/bin/tarvo"), {});
    }
    void xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(60000);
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
    // The value the program's database holds, read while it runs.
    QString value(const QString& sql)
    {
        const QString file = home() + QStringLiteral("/Documents/tarvo.db");
        if (!QFileInfo::exists(file))
            return {};
        tarvo::db::SqliteConnection c;
        c.open(file);
        return tarvo::db::sqlValueDebugText(c.selectValue(sql));
    }
};

TEST_F(KilledDownloadProgram, ThreeKillsOfAThrottledDownloadFetchAtMostAMebibyteTwiceAndLandTheServedMedia)
{
    if (runInside())
        return;
    // Noise keeps the encoder at its rate: about 20 MB of real media, which the program checks.
    const QString clip = TestMedia::make(
        QStringLiteral("killed-download-20mb.mp4"),
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=10,noise=alls=60:allf=t", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "19M", "-minrate", "19M",
         "-maxrate", "19M", "-bufsize", "4M", "-c:a", "aac", "-shortest", "-movflags", "+faststart"});
    ASSERT_FALSE(clip.isEmpty());
    QFile source(clip);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray body = source.readAll();
    ASSERT_GT(body.size(), 18 * 1000 * 1000);
    constexpr qint64 kMiB = 1024 * 1024;
    // Fast enough that a read block grown to a second of data would hold several MiB at a kill.
    ThrottledRangeServer media(body, 4 * kMiB);
    ASSERT_TRUE(media.listen());

    QProcess tarvo;
    start(tarvo);
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();
    ASSERT_TRUE(typeIntoField(environment(), QStringLiteral("Address"), media.url())) << programLog().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    for (const int percent : {20, 50, 80}) {
        SCOPED_TRACE(percent);
        const qint64 mark = body.size() * percent / 100;
        const bool passed = QTest::qWaitFor(
            [&] { return media.reached() >= mark || tarvo.state() == QProcess::NotRunning; }, 120000);
        const QString states = value(QStringLiteral("SELECT group_concat(status, ',') FROM downloads"));
        ASSERT_TRUE(passed && tarvo.state() == QProcess::Running)
            << "reached " << media.reached() << ", downloads: " << states.toStdString() << "\n"
            << media.describe().toStdString() << "\n" << tarvo.readAll().right(6000).toStdString();
        ::kill(pid_t(tarvo.processId()), SIGKILL);
        ASSERT_TRUE(tarvo.waitForFinished(30000));
        // The server sees every connection go once nothing of the killed run is left to read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return media.open() == 0; }, 30000))
            << "a download of the killed program is still reading\n" << media.describe().toStdString();
        tarvo.readAll();
        start(tarvo);
        ASSERT_TRUE(tarvo.waitForStarted(30000));
    }

    const auto status = [&] { return value(QStringLiteral("SELECT status FROM downloads")); };
    const bool ended = QTest::qWaitFor(
        [&] { return status() == QStringLiteral("completed") || status() == QStringLiteral("failed"); }, 180000);
    const QString record = value(QStringLiteral("SELECT group_concat(status || '|' || ifnull(error_message, '') || '|' || "
                                                "save_path || '|' || filename, ' ; ') FROM downloads"));
    const QString saved = value(QStringLiteral("SELECT save_path || '/' || filename FROM downloads"));
    if (!quitFromTheKeyboard(environment(), tarvo)) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << record.toStdString() << "\n" << media.describe().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM downloads")), QStringLiteral("1"));
    EXPECT_EQ(status(), QStringLiteral("completed")) << record.toStdString() << "\n" << programLog().toStdString();

    // Each restart went on from the bytes on disk: what the network carried twice is the little
    // a kill catches in flight, not a block or a chunk fetched again.
    EXPECT_LE(media.servedMoreThanOnce(), kMiB) << media.describe().toStdString();

    QFile landed(saved);
    ASSERT_TRUE(landed.open(QIODevice::ReadOnly)) << saved.toStdString();
    // The program writes its tags into the file's header box afterwards; the media it carries is
    // the served media, byte for byte, whatever the three resumes stitched together.
    const QByteArray served = mediaData(body);
    ASSERT_GT(served.size(), body.size() * 9 / 10);
    const QByteArray kept = mediaData(landed.readAll());
    EXPECT_EQ(kept.size(), served.size());
    EXPECT_TRUE(kept == served) << "the media that landed is not the media served";
}

} // namespace
