// The vault's folder layout and its inbox path tests on a real folder with real links.
#include "core/errors/general_errors.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/vault_path_resolver.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const QString kReservation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

class VaultPaths : public TempEnvTest {
protected:
    VaultPathResolver paths{env.path(QStringLiteral("support/Vault"))};
    void SetUp() override { paths.ensureLayout(); }
    void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(VaultPaths, IdentifiersFollowTheirRules)
{
    const QList<std::pair<QString, bool>> objects = {
        {QStringLiteral("a"), true},
        {QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), true},
        {QStringLiteral("A_b-9"), true},
        {QString(128, QLatin1Char('x')), true},
        {QString(129, QLatin1Char('x')), false},
        {QStringLiteral("_leading"), false},
        {QStringLiteral("-leading"), false},
        {QStringLiteral("../escape"), false},
        {QStringLiteral("dot.ted"), false},
        {QString(), false},
    };
    for (const auto& [id, valid] : objects) {
        SCOPED_TRACE(id.toStdString());
        if (valid) {
            EXPECT_EQ(paths.objectFile(id), paths.objectsDir() + QLatin1Char('/') + id + QStringLiteral(".vlt"));
            EXPECT_EQ(paths.objectTmpFile(id), paths.tmpDir() + QLatin1Char('/') + id + QStringLiteral(".vlt.tmp"));
        } else {
            try {
                paths.objectFile(id);
                ADD_FAILURE() << "accepted";
            } catch (const FormatException& e) {
                EXPECT_EQ(e.message(), QStringLiteral("invalid_vault_object_id"));
            }
        }
    }
    // Upper-case hexadecimal digits are accepted and kept as written.
    const QString upper = kReservation.toUpper();
    EXPECT_EQ(paths.reservationInboxDir(upper), paths.inboxDir() + QLatin1Char('/') + upper);
    for (const QString& bad : {QStringLiteral("0f8fad5b-d9cb-069f-a165-70867728950e"), QStringLiteral("0f8fad5b-d9cb-469f-c165-70867728950e"),
                               QStringLiteral("../../etc"), QStringLiteral("")}) {
        EXPECT_THROW(paths.reservationInboxDir(bad), FormatException) << bad.toStdString();
        EXPECT_FALSE(paths.isReservationInboxPath(paths.inboxDir() + QStringLiteral("/x"), bad));
    }
}

TEST_F(VaultPaths, TheLayoutIsTheOwnersOnly)
{
    for (const QString& dir : {paths.root(), paths.objectsDir(), paths.tmpDir(), paths.inboxDir()}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &info), 0) << dir.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir.toStdString();
    }
}

TEST_F(VaultPaths, InboxPathsLexicallyAndThroughLinks)
{
    const QString reservation = paths.reservationInboxDir(kReservation);
    EXPECT_TRUE(paths.isReservationInboxPath(reservation, kReservation));
    EXPECT_TRUE(paths.isReservationInboxPath(reservation + QStringLiteral("/sub/file.mp4"), kReservation));
    EXPECT_TRUE(paths.isReservationInboxPath(reservation + QStringLiteral("/a/../file.mp4"), kReservation));
    EXPECT_FALSE(paths.isReservationInboxPath(reservation + QStringLiteral("/../other"), kReservation));
    EXPECT_FALSE(paths.isReservationInboxPath(reservation + QStringLiteral("x/file"), kReservation));
    EXPECT_FALSE(paths.isReservationInboxPath(paths.inboxDir(), kReservation));

    // Folders that do not exist yet: the nearest existing one decides.
    EXPECT_TRUE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/not/yet/there.mp4"), kReservation));

    // A link inside the reservation that leads out of the inbox fails the secure test only.
    QDir().mkpath(reservation);
    const QString outside = env.path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, reservation + QStringLiteral("/escape")));
    const QString through = reservation + QStringLiteral("/escape/file.mp4");
    EXPECT_TRUE(paths.isReservationInboxPath(through, kReservation));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(through, kReservation));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/escape"), kReservation));
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("nowhere")), reservation + QStringLiteral("/dangling")));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/dangling"), kReservation));
    EXPECT_TRUE(paths.isSecureReservationInboxPath(reservation + QStringLiteral("/plain.mp4"), kReservation));

    // The reservation folder itself a link out of the inbox.
    const QString other = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    ASSERT_TRUE(QFile::link(outside, paths.inboxDir() + QLatin1Char('/') + other));
    EXPECT_FALSE(paths.isSecureReservationInboxPath(paths.reservationInboxDir(other) + QStringLiteral("/f.mp4"), other));
}

TEST_F(VaultPaths, SweepsAndResetsRemoveWhatTheyCanAndSaySo)
{
    EXPECT_EQ(VaultPathResolver(env.path(QStringLiteral("none"))).sweepTmp(), 0);
    touch(paths.tmpDir() + QStringLiteral("/a.vlt.tmp"));
    touch(paths.tmpDir() + QStringLiteral("/b.vlt.tmp"));
    touch(paths.tmpDir() + QStringLiteral("/locked/c.vlt.tmp"));
    // A folder whose contents cannot be removed (no write permission on it).
    ::chmod(QFile::encodeName(paths.tmpDir() + QStringLiteral("/locked")).constData(), 0500);
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(paths.sweepTmp(), root ? 3 : 2);
    ::chmod(QFile::encodeName(paths.tmpDir() + QStringLiteral("/locked")).constData(), 0700);
    paths.sweepTmp();

    const QString reservation = paths.reservationInboxDir(kReservation);
    touch(reservation + QStringLiteral("/part.mp4"));
    EXPECT_TRUE(paths.deleteReservationInbox(kReservation));
    EXPECT_FALSE(QFileInfo::exists(reservation));
    EXPECT_TRUE(paths.deleteReservationInbox(kReservation));

    touch(paths.keystoreFile());
    touch(paths.objectsDir() + QStringLiteral("/o.vlt"));
    touch(paths.inboxDir() + QLatin1Char('/') + kReservation + QStringLiteral("/x.mp4"));
    paths.markResetPending();
    EXPECT_TRUE(paths.isResetPending());
    QFile marker(paths.resetPendingMarker());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("v1"));
    paths.deletePayloadForReset();
    for (const QString& dir : {paths.objectsDir(), paths.tmpDir(), paths.inboxDir()}) {
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_TRUE(QDir(dir).isEmpty()) << dir.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(paths.keystoreFile()));
    EXPECT_TRUE(paths.isResetPending());
    paths.clearResetPending();
    EXPECT_FALSE(paths.isResetPending());
}

} // namespace
