/*
 * Gives the companion tests a complete release world inside a temporary folder: a factory that
 * builds and signs releases, a server that hands them out, and a platform channel that answers
 * signature checks. A test calls release to build and publish, takes an installer bound to the
 * same keys and folder, and runs installAll. The helpers at the end read the install folder
 * directly, so that results are checked on disk and not just in the returned state.
 */
#pragma once

#include "artifact_signature.h"
#include "core/platform/platform_channels.h"
#include "features/browser/data/companion/tarvo_browser_installer.h"
#include "support/await.h"
#include "support/companion_release_fixture.h"
#include "support/companion_release_server.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// The release host, the maker's keys and the runner's signature channel, over a fresh folder.
class CompanionInstallTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        answerArtifactChannel();
    }
    void answerArtifactChannel()
    {
        // The handler keeps its own copy of the key and publisher, the same ones the factory signs
        // with, so trees from the factory pass the check.
        const ArtifactSigningKey key{factory.artifactKey.publicKey, factory.publisher};
        MethodChannel(SignedTarvoBrowserArtifactVerifier::kChannel, ChannelSide::platform)
            .setMethodCallHandler([key](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
                if (method != QLatin1String("verifyAuthenticode"))
                    co_return MethodChannel::notImplemented();
                co_return handleVerifyArtifact(arguments, key);
            });
    }
    void TearDown() override
    {
        // The handler belongs to the channel name and outlasts the object that set it, so it has
        // to be taken away explicitly.
        MethodChannel(SignedTarvoBrowserArtifactVerifier::kChannel, ChannelSide::platform).setMethodCallHandler({});
    }

    QString root() const { return env.path(QStringLiteral("share/halvern/Tarvo Browser/Application")); }

    std::unique_ptr<TarvoBrowserInstaller> installer(const QString& manifestUrl = CompanionReleaseServer::manifestUrl())
    {
        auto made = std::make_unique<TarvoBrowserInstaller>(factory.settings(manifestUrl));
        const QString installRoot = root();
        // The root is passed by value, which keeps the installer independent of the fixture and
        // away from the real user's data folder.
        made->setInstallRootResolver([installRoot] { return installRoot; });
        const QString output = env.path(QStringLiteral("started.txt"));
        // The started program writes its output to started.txt, where a test can read which
        // arguments it got. It runs detached, so the local QProcess may go away at once.
        made->setProcessStarter([output](const QString& program, const QStringList& arguments, const QString& folder) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            process.setWorkingDirectory(folder);
            process.setStandardOutputFile(output);
            if (!process.startDetached())
                throw std::runtime_error("the release did not start");
        });
        return made;
    }

    // Builds, packs and serves a release; publishes its manifest when asked.
    CompanionReleaseArchive release(const QString& version, qint64 sequence, bool publish = true, BytesRouteOptions options = {})
    {
        // The zip stays under zips/ after serving, so a test can serve the same archive again with
        // other options. With publish false the archive is reachable, but the manifest is left to
        // the caller.
        const QString tree = factory.buildTree(version, sequence);
        const QString name = version + QStringLiteral(".zip");
        const CompanionReleaseArchive archive = factory.zipTree(tree, env.path(QStringLiteral("zips/") + name));
        server.serveArchive(name, archive.path, options);
        if (publish)
            server.publishManifest(factory.manifestDocument(version, sequence, CompanionReleaseServer::archiveUrl(name), archive));
        return archive;
    }

    TarvoBrowserInstallState installAll(TarvoBrowserInstaller& target, QList<TarvoBrowserInstallState>* states = nullptr)
    {
        // Returning true lets the install go on; without a list just the final state is reported.
        return awaitTask(target.install([states](const TarvoBrowserInstallState& state) {
                             if (states)
                                 states->append(state);
                             return true;
                         }),
                         std::chrono::seconds(120));
    }

    QStringList versionFolders() const
    {
        // Hidden entries count too, because staging folders start with a dot and would otherwise
        // go unnoticed.
        return QDir(root() + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList downloadLeftovers() const
    {
        return QDir(root() + QStringLiteral("/downloads")).entryList(QDir::Files | QDir::Hidden);
    }
    QJsonObject pointer() const
    {
        QFile file(root() + QStringLiteral("/current.json"));
        file.open(QIODevice::ReadOnly);
        // A missing or unreadable file gives an empty object, so lookups in it yield empty values
        // instead of failing.
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Built from env, which the base class has already set up by the time this member is
    // initialized.
    CompanionReleaseFactory factory{env.path(QStringLiteral("maker"))};
    CompanionReleaseServer server;
};

} // namespace tarvo::test
