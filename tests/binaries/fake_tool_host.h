#pragma once

#include "core/binaries/binary_manager.h"
#include "core/storage/preferences_store.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// A release a fake download host serves: the bytes of the file and the signatures of its executables.
struct FakeRelease {
    QString version;
    QByteArray body;
    QByteArray signature;
    QByteArray ffprobeSignature;
};

// A fixture with a fake download host over TLS on 127.0.0.1, a signing key pair, and a manager
// factory that trusts that key, takes shell scripts for tools (small minimum sizes) and keeps its
// managed folder in the test's temporary folder.
class FakeToolHostTest : public TempEnvTest {
protected:
    FakeToolHostTest();
    ~FakeToolHostTest() override;

    // A shell script that prints the version line and exits with the code, padded to a plausible size.
    static QByteArray toolScript(const QString& versionLine, int exitCode = 0);
    QByteArray sign(const QByteArray& content) const;
    // A direct executable release of the tool (gallery-dl, yt-dlp, Deno).
    FakeRelease scriptRelease(BinaryType type, const QString& version, int exitCode = 0) const;
    // FFmpeg and FFprobe packed in a tar.xz (built with the tar command).
    FakeRelease ffmpegRelease(const QString& version) const;

    // Serves the release at /tools/<version>/<filename> and returns its manifest entry.
    QJsonObject publish(BinaryType type, const FakeRelease& release);
    // Publishes the four entries as the manifest.
    void publishManifest(const QList<QJsonObject>& tools);
    // Publishes a fresh release of every tool (version "1.0") and the manifest naming them.
    void publishAll(const QString& version = QStringLiteral("1.0"));

    std::unique_ptr<BinaryManager> makeManager(std::optional<QStringList> systemPaths = QStringList());
    QString binPath(const QString& name) const { return env.path(QStringLiteral("bin/") + name); }
    QString manifestPath() const { return QStringLiteral("/media-tools/linux-x64/manifest.json"); }

    TestHttpServer server{TestHttpServer::Scheme::https};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<PreferencesStore> prefs;
    QByteArray publicKey;
    QByteArray secretKey;
    QMap<QString, QString> telemetry;  // last properties per event
    QStringList telemetryEvents;
    QMap<BinaryType, QJsonObject> published;
};

QByteArray sha256Hex(const QByteArray& content);
// Minimum sizes that let the fixture's shell scripts count as tools.
ToolMinimumSizes smallToolSizes();
QString readFile(const QString& path);

} // namespace tarvo::test
