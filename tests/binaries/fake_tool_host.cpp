/*
 * Builds signed tool releases, serves them with their manifest from a local HTTPS server, and
 * makes managers that accept them. A release starts as a shell script or a tar.xz of two scripts,
 * is signed with a key pair made for the test, and goes through publish, which routes its bytes
 * and returns the manifest entry. publishManifest then serves the entries at the address that
 * makeManager hands to the manager. A test can change an entry or the public key between these
 * steps to provoke a failure.
 */
#include <gtest/gtest.h>
#include "fake_tool_host.h"

#include "core/binaries/tool_signature.h"
#include "support/test_certificate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <sodium.h>

namespace tarvo::test {

// Gives 64 lower-case hex digits, the form the manifest uses for its digests.
QByteArray sha256Hex(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

FakeToolHostTest::FakeToolHostTest()
{
    trustTestCertificateInProcess();
    // Must run before other libsodium calls. It returns 0 the first time and 1 when the library is
    // already set up, as happens from the second test in a process on, so both pass.
    EXPECT_GE(sodium_init(), 0);
    // libsodium writes through raw pointers without knowing the buffer's length, so both arrays
    // get their full size first.
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    prefs = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
    // The sink is static and shared by all managers, while the lambda holds this fixture.
    // Properties are kept under "event.property", and a later event of the same name overwrites
    // the values.
    BinaryManager::telemetrySink = [this](const QString& event, const QMap<QString, QString>& properties) {
        telemetryEvents << event;
        for (auto it = properties.begin(); it != properties.end(); ++it)
            telemetry[event + QLatin1Char('.') + it.key()] = it.value();
    };
    EXPECT_TRUE(server.start());
}

FakeToolHostTest::~FakeToolHostTest()
{
    // Without this, a later event would call into a destroyed fixture.
    BinaryManager::telemetrySink = nullptr;
}

QByteArray FakeToolHostTest::toolScript(const QString& versionLine, int exitCode)
{
    // The version line stands in single quotes, so it must not contain one itself. The padding
    // follows the exit line as a comment; its 300 bytes alone lift the script over the 200 that
    // smallToolSizes asks for.
    QByteArray script = "#!/bin/sh\necho '" + versionLine.toUtf8() + "'\nexit " + QByteArray::number(exitCode) + "\n";
    script += "# " + QByteArray(300, 'x') + "\n";
    return script;
}

QByteArray FakeToolHostTest::sign(const QByteArray& content) const
{
    // A detached signature always has crypto_sign_BYTES bytes, so the buffer is sized up front and
    // the length output is passed as null.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()),
                         static_cast<unsigned long long>(content.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

FakeRelease FakeToolHostTest::scriptRelease(BinaryType type, const QString& version, int exitCode) const
{
    // For yt-dlp and "1.0" the script prints "yt-dlp 1.0". The body is the executable itself, so
    // its signature covers the very bytes served, and the FFprobe signature stays empty.
    const QByteArray body = toolScript(binaryTypeId(type) + QLatin1Char(' ') + version, exitCode);
    return {version, body, sign(body), {}};
}

FakeRelease FakeToolHostTest::ffmpegRelease(const QString& version) const
{
    // The folder is deleted on return, so the archive is read into memory before that.
    QTemporaryDir dir;
    const QByteArray ffmpeg = toolScript(QStringLiteral("ffmpeg version %1-https://example.invalid/build").arg(version));
    const QByteArray ffprobe = toolScript(QStringLiteral("ffprobe version %1").arg(version));
    QDir(dir.path()).mkpath(QStringLiteral("pkg/bin"));
    for (const auto& [name, content] : {std::pair{QStringLiteral("ffmpeg"), ffmpeg}, {QStringLiteral("ffprobe"), ffprobe}}) {
        // The file object ends with each turn of the loop, which closes it and writes out its
        // content before tar reads it.
        QFile file(dir.filePath(QStringLiteral("pkg/bin/") + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString archive = dir.filePath(QStringLiteral("out.tar.xz"));
    EXPECT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-C"), dir.path(), QStringLiteral("-cJf"), archive,
                                                        QStringLiteral("pkg/bin/ffmpeg"), QStringLiteral("pkg/bin/ffprobe")}),
              0);
    QFile file(archive);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The signatures belong to the two scripts inside the archive, not to the archive; publish
    // takes the digest of the archive.
    return {version, file.readAll(), sign(ffmpeg), sign(ffprobe)};
}

QJsonObject FakeToolHostTest::publish(BinaryType type, const FakeRelease& release)
{
    const QString path = QStringLiteral("/tools/%1/%2").arg(release.version, binaryManifestFileName(type));
    server.routeBytes(path, release.body);
    QJsonObject entry{{QStringLiteral("id"), binaryTypeId(type)},
                      {QStringLiteral("version"), release.version},
                      {QStringLiteral("url"), server.url(path).toString()},
                      {QStringLiteral("filename"), binaryManifestFileName(type)},
                      {QStringLiteral("size"), release.body.size()},
                      {QStringLiteral("sha256_after_signing"), QString::fromLatin1(sha256Hex(release.body))},
                      {QStringLiteral("signature"), QString::fromLatin1(release.signature.toBase64())}};
    if (type == BinaryType::ffmpeg)
        entry.insert(QStringLiteral("ffprobe_signature"), QString::fromLatin1(release.ffprobeSignature.toBase64()));
    // Kept per type, so publishing a tool again replaces its entry. The manifest already served
    // does not change until publishManifest is called.
    published[type] = entry;
    return entry;
}

void FakeToolHostTest::publishManifest(const QList<QJsonObject>& tools)
{
    QJsonArray array;
    for (const auto& tool : tools)
        array.append(tool);
    const QJsonObject manifest{{QStringLiteral("schema_version"), 1},
                               {QStringLiteral("platform"), QStringLiteral("linux-x64")},
                               {QStringLiteral("tools"), array}};
    server.routeBytes(manifestPath(), QJsonDocument(manifest).toJson(), "application/json");
}

void FakeToolHostTest::publishAll(const QString& version)
{
    QList<QJsonObject> tools;
    for (BinaryType type : kAllBinaryTypes)
        tools << publish(type, type == BinaryType::ffmpeg ? ffmpegRelease(version) : scriptRelease(type, version));
    publishManifest(tools);
}

std::unique_ptr<BinaryManager> FakeToolHostTest::makeManager(std::optional<QStringList> systemPaths)
{
    BinaryManagerOptions options;
    options.binDir = env.path(QStringLiteral("bin"));
    options.manifestUrl = server.url(manifestPath());
    options.legacyToolsDir = env.path(QStringLiteral("legacy"));
    // The default argument is an empty list and not nullopt, so the tools installed on the machine
    // running the tests do not influence the result.
    options.systemSearchPaths = std::move(systemPaths);
    options.preferences = prefs;
    options.clock = clock;
    options.toolSigningPublicKey = publicKey;
    options.minimumSizes = smallToolSizes();
    return std::make_unique<BinaryManager>(options);
}

ToolMinimumSizes smallToolSizes()
{
    ToolMinimumSizes sizes;
    for (BinaryType type : kAllBinaryTypes)
        sizes.tools[type] = 200;
    sizes.ffprobe = 200;
    return sizes;
}

// An unreadable file and an empty one both give an empty string.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace tarvo::test
