// The real Pelkin program with a confirmed Library Root: a clip from a server on 127.0.0.1,
// pasted on home, is saved in the root and becomes a media item of the library.
#include "library_program/pelkin_program_test.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

class LibraryDownloadProgram : public PelkinProgramTest {
protected:
    // Replaces the base list rather than adding to it, so the two base tools are named again
    // beside xclip. session() passes the list on, and SetUp asks about that session before the
    // test body runs.
    QStringList tools() const override
    {
        return {QStringLiteral("xdotool"), QStringLiteral("xclip"), QStringLiteral("ffmpeg")};
    }
};

TEST_F(LibraryDownloadProgram, APastedClipLandsInTheConfirmedRootAndBecomesAMediaItem)
{
    // On true this process has nothing left to do; the steps below run only where the call returns
    // false.
    if (runCurrentTestInside(session()))
        return;

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/pasted.mp4"), TestMedia::mp4(2), "video/mp4");

    confirmRootAfterAFirstRun();

    QProcess pelkin;
    pelkin.setProcessEnvironment(programEnvironment());
    pelkin.setProcessChannelMode(QProcess::MergedChannels);
    pelkin.start(program(), {});
    ASSERT_TRUE(pelkin.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << pelkin.readAll().toStdString();

    QProcess clipboard;
    clipboard.setProcessEnvironment(programEnvironment());
    // An X11 selection is served by the process that owns it. With -quiet xclip stays in the
    // foreground, so this QProcess holds the address until it is killed below.
    clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(clipboard.waitForStarted());
    clipboard.write(media.url(QStringLiteral("/pasted.mp4")).toString().toUtf8());
    // xclip reads its input to the end before it offers the text, so the channel has to be closed;
    // the pause after it leaves time for that.
    clipboard.closeWriteChannel();
    QTest::qWait(500);
    drive({QStringLiteral("hover"), QStringLiteral("Open browser")});
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Paste and download"), QStringLiteral("20")}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Paste and download")}), 0);
    // The outcome is kept instead of asserted here, so that a timeout still gets its screenshot
    // and both processes are stopped before the output is read for the message.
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
    // The asset's path column is compared with the folder alone; the file's name is read
    // separately below and joined to the root for the check on disk.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM media_items m JOIN physical_assets a ON a.media_item_id = m.id "
                                   "WHERE a.availability = 'available' AND a.path = '") + root() + QStringLiteral("'")),
              QStringLiteral("1"));
    const QString file = value(QStringLiteral("SELECT filename FROM downloads"));
    EXPECT_TRUE(QFileInfo(root() + QLatin1Char('/') + file).isFile()) << file.toStdString();
}

} // namespace
