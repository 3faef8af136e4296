// The smoke hand-off: which launches ask for it, and its exit codes against a real notifier with a
// fixture signing key (0 after a hand-off from an install root, 3 when the install returned, 4
// without a package).

#include "core/config/brand_config.h"
#include "core/network/shared_http_client.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/update/auto_update_providers.h"
#include "core/update/update_smoke_handoff.h"
#include "update/release_fixture.h"

#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The environment is built empty rather than copied from the system, so a variable set in the
// shell that runs the tests cannot change a result.
QProcessEnvironment smokeEnvironment(const QString& value = QStringLiteral("1"))
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TARVO_UPDATE_SMOKE"), value);
    return environment;
}

TEST(UpdateSmokeParseTest, OnlyAPlainVersionAndAPathUnderTheVariableMakeARequest)
{
    // The spaces around the path are deliberate: the first expectation below wants `/tmp/p.tar.xz`
    // without them.
    const QString install = QStringLiteral("--update-smoke-install= /tmp/p.tar.xz ");
    const auto parse = [](const QStringList& arguments, const QString& variable = QStringLiteral("1")) {
        return UpdateSmokeHandoff::parse(arguments, smokeEnvironment(variable));
    };
    EXPECT_EQ(parse({install, QStringLiteral("--update-smoke-version=0.0.1")}),
              (UpdateSmokeRequest{QStringLiteral("/tmp/p.tar.xz"), QStringLiteral("0.0.1"), false}));
    // The variable has to hold an accepted value, not merely be set: `true` is refused here, and
    // an environment without it is refused next.
    EXPECT_EQ(parse({install, QStringLiteral("--update-smoke-version=1.2.3")}, QStringLiteral("true")), std::nullopt);
    EXPECT_EQ(UpdateSmokeHandoff::parse({install, QStringLiteral("--update-smoke-version=1.2.3")}, QProcessEnvironment()),
              std::nullopt);
    // Each entry breaks the three-number form in one way: a leading zero, a part too few, a
    // prefix, a part too many, nothing at all.
    for (const char* version : {"1.02.3", "1.2", "v1.2.3", "1.2.3.4", ""})
        EXPECT_EQ(parse({install, QStringLiteral("--update-smoke-version=") + QLatin1String(version)}), std::nullopt) << version;
    EXPECT_EQ(parse({QStringLiteral("--update-smoke-version=1.2.3")}), std::nullopt) << "no path";
    // With the install argument given twice the later one wins, so `/b.tar.xz` replaces the padded
    // path.
    const auto last = parse({install, QStringLiteral("--update-smoke-install=/b.tar.xz"), QStringLiteral("--update-smoke-version=1.0.0"),
                             QStringLiteral("--update-smoke-stranded-profile")});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->installerPath, QStringLiteral("/b.tar.xz"));
    EXPECT_TRUE(last->strandedProfile);
}

class UpdateSmokeRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A signed package beside its signature; a notifier running from `executable`.
    QString package()
    {
        return writeSignedPackage(folder.filePath(QStringLiteral("tarvo_update_1.0.1.tar.xz")), maker);
    }

    // Runs the hand-off to its end and returns the last exit code reported. Both the notifier's
    // `endProcess` and the callback given to the hand-off write `exitCode`; if neither is called
    // it stays at -1.
    int run(const QString& path, const QString& executable)
    {
        AutoUpdateNotifierConfig config;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        config.signingPublicKey = maker.publicKey;
        config.executablePath = executable;
        // Nothing is launched: the program is only noted and success reported, so an empty
        // `started` means that no launch was attempted.
        config.startDetached = [this](const QString& program, const QStringList&) {
            started = program;
            return true;
        };
        config.endProcess = [this] { exitCode = 0; };
        ProviderContainer container;
        // The override has to be in place before the hand-off runs, since the container is all it
        // gets to find the notifier by.
        container.overrideWithValue(autoUpdateProvider, std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config));
        awaitTask(UpdateSmokeHandoff::run(container, {path, QStringLiteral("1.0.1"), false}, [this](int code) { exitCode = code; }));
        // The offer lives in this local container, so its address is copied out before the
        // container goes. Without an offer `offeredUrl` stays empty.
        if (const auto& offer = container.read(appUpdateProvider).offer())
            offeredUrl = offer->downloadUrl.value_or(QString());
        return exitCode;
    }

    QTemporaryDir folder;
    // One pair serves both sides: `package()` signs with it and `run()` hands its public key to
    // the notifier, so the signature matches.
    KeyPair maker = KeyPair::make();
    QString started;
    QString offeredUrl;
    int exitCode = -1;
};

TEST_F(UpdateSmokeRunTest, HandsOverFromAnInstallRootAndEnds)
{
    const QString bin = folder.filePath(QStringLiteral("root/versions/1.0.0/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // Empty files are enough, because the fake launch never executes them; they only have to exist
    // and be executable.
    for (const char* name : {"tarvo", "tarvo-update-installer"}) {
        QFile file(bin + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(run(package(), bin + QStringLiteral("/tarvo")), 0);
    // The installer is expected from the same folder as the running executable.
    EXPECT_EQ(started, bin + QStringLiteral("/tarvo-update-installer"));
    // The offer it publishes names the package on a host that never resolves.
    EXPECT_TRUE(offeredUrl.endsWith(QStringLiteral(".invalid/tarvo_update_1.0.1.tar.xz"))) << offeredUrl.toStdString();
}

TEST_F(UpdateSmokeRunTest, FromTheBuildFolderTheInstallReturnsWithThree)
{
    // The package is valid here, so the location of the executable is what differs from the test
    // above.
    EXPECT_EQ(run(package(), (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"))), 3);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateSmokeRunTest, AMissingPackageEndsWithFour)
{
    // Same executable as in the previous test, so 4 instead of 3 comes from the absent package
    // alone.
    EXPECT_EQ(run(folder.filePath(QStringLiteral("absent.tar.xz")), (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"))), 4);
    EXPECT_TRUE(offeredUrl.isEmpty());
}

} // namespace
