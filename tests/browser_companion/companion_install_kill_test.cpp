/*
 * Kills a real installer process in the middle of a download and checks that the installed release
 * survives. The update runs in a separate driver program, because SIGKILL would otherwise end the
 * test itself. The test follows the driver's printed states to choose the moment, then inspects
 * the same install folder with its own installer and lets that one finish the update.
 */
#include "browser_companion/companion_install_fixture.h"

#include "support/test_certificate.h"
#include "support/test_paths.h"

#include <QFileInfo>

#include <csignal>

namespace tarvo {
namespace {

class CompanionInstallKill : public test::CompanionInstallTest {};

TEST_F(CompanionInstallKill, KilledInTheMiddleOfAnUpdateTheOldReleaseStaysCurrent)
{
    release(QStringLiteral("1.0.0"), 1);
    auto target = installer();
    ASSERT_EQ(installAll(*target).phase, TarvoBrowserInstallPhase::ready);

    test::BytesRouteOptions slow;
    // 65536 bytes every 20 ms is about 3.2 MB per second, slow enough to catch the download half
    // done.
    slow.trickleBytes = 65536;
    slow.trickleInterval = std::chrono::milliseconds(20);
    release(QStringLiteral("1.1.0"), 2, true, slow);

    QProcess driver;
    driver.setProgram(QDir(test::programsDir()).filePath(QStringLiteral("companion_install_driver")));
    // The driver shares no memory with this process, so folder, addresses, keys, publisher and
    // certificate are handed over as arguments.
    driver.setArguments({root(), test::CompanionReleaseServer::manifestUrl(), factory.keyId,
                         QString::fromLatin1(factory.manifestKey.publicKey.toHex()),
                         QString::fromLatin1(factory.artifactKey.publicKey.toHex()), factory.publisher,
                         server.forwarderAddress(), test::testCertificate().pemFilePath});
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start();
    ASSERT_TRUE(driver.waitForStarted());
    QByteArray output;
    const QByteArray downloading = "STATE " + QByteArray::number(int(TarvoBrowserInstallPhase::downloading));
    // A few chunks in: the partial archive is on disk and nothing of 1.1.0 is in place.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += driver.readAllStandardOutput();
        // Also stops waiting when the driver has ended, so an early exit is reported at once with
        // its output instead of after the full minute.
        return output.count(downloading) >= 3 || driver.state() == QProcess::NotRunning;
    }, 60000)) << output.toStdString();
    // Still running here means that the kill really interrupts the install and does not come after
    // it.
    ASSERT_EQ(driver.state(), QProcess::Running) << output.toStdString();
    ::kill(pid_t(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(10000));

    // The pointer names the current release, so an unchanged pointer means the update had not
    // taken effect.
    EXPECT_EQ(pointer().value("directory").toString(), QStringLiteral("1.0.0-r1"));
    EXPECT_EQ(QDir(root() + "/downloads").entryList(QDir::Files), QStringList{QStringLiteral("1.1.0.zip.partial")});
    const TarvoBrowserInstallState after = test::awaitTask(target->inspect());
    EXPECT_EQ(after.phase, TarvoBrowserInstallPhase::ready);
    EXPECT_EQ(after.version, QStringLiteral("1.0.0"));

    // The next run starts the download over and completes it.
    server.serveArchive(QStringLiteral("1.1.0.zip"), env.path(QStringLiteral("zips/1.1.0.zip")));
    // The 1.1.0 manifest is still published; the archive was just routed again without the slow
    // options, so this run is quick.
    const TarvoBrowserInstallState updated = installAll(*target);
    EXPECT_EQ(updated.phase, TarvoBrowserInstallPhase::ready);
    EXPECT_EQ(updated.version, QStringLiteral("1.1.0"));
    EXPECT_TRUE(downloadLeftovers().isEmpty());
}

} // namespace
} // namespace tarvo
