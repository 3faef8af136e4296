// The inventory check of an unpacked companion-browser release: the signed attestation, then the
// size and SHA-256 of every listed file, over a 200 MB tree of 200 files. The tree is left in
// TARVO_BENCH_COMPANION_DIR (a temporary folder otherwise) so that bench_companion_verify.sh can
// run sha256sum over the same files.
#include "core/binaries/tool_signature.h"
#include "features/browser/data/companion/tarvo_browser_artifact_source.h"
#include "features/browser/data/companion/tarvo_browser_release_files.h"
#include "features/browser/domain/companion/tarvo_browser_release.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <memory>

namespace {

using namespace tarvo;

// The finished release folder and the public half of the key that signed its attestation. The
// secret half stays local to the function that builds the tree.
struct CompanionTree {
    QString directory;
    QByteArray publicKey;
};

// Creates missing parent folders first, since names such as resources/part-002.pak lie below the
// release folder. An existing file is overwritten.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

const CompanionTree& tree()
{
    // Built once, on the first call, and shared afterwards. The temporary folder is held by a
    // static of its own: as a local it would delete the files as soon as this lambda returned.
    static const CompanionTree made = [] {
        static std::unique_ptr<QTemporaryDir> temporary;
        QString root = qEnvironmentVariable("TARVO_BENCH_COMPANION_DIR");
        if (root.isEmpty()) {
            temporary = std::make_unique<QTemporaryDir>();
            root = temporary->path();
        }
        const QString directory = root + QStringLiteral("/release");
        // A folder kept from an earlier run is emptied, so the tree holds just the files listed in
        // the new inventory.
        QDir(directory).removeRecursively();
        QRandomGenerator generator(11);
        QByteArray block(1048576, Qt::Uninitialized);
        QJsonArray files;
        for (int i = 0; i < 200; ++i) {
            // The block is 1 MiB, filled as 262,144 words of 32 bits. It is refilled for each
            // file, so the contents and hashes differ, while the fixed seed repeats the same bytes
            // in each run.
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            const QString name = i == 0 ? tarvo_browser::kExecutableName
                                        : (i == 1 ? tarvo_browser::kExtensionPackageName
                                                  : QStringLiteral("resources/part-%1.pak").arg(i, 3, 10, QLatin1Char('0')));
            writeFile(directory + QLatin1Char('/') + name, block);
            files.append(QJsonObject{{"path", name}, {"sizeBytes", block.size()},
                                     {"sha256", QString::fromLatin1(QCryptographicHash::hash(block, QCryptographicHash::Sha256).toHex())}});
        }
        // These exact bytes are written, signed and embedded in the attestation. Serialising again
        // for one of the three could break the match between signature and payload.
        const QByteArray inventory = QJsonDocument(QJsonObject{{"schemaVersion", 2}, {"version", "1.0.0"},
                                                               {"releaseSequence", 1}, {"files", files}})
                                         .toJson(QJsonDocument::Compact);
        writeFile(directory + QLatin1Char('/') + tarvo_browser::kInventoryName, inventory);
        QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
        QByteArray secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(inventory.constData()), inventory.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        // The key id has to equal the one given to the verifier in the benchmark.
        const QJsonObject attestation{{"payload", tarvo_browser::encodeBase64Url(inventory)},
                                      {"keyId", "bench"},
                                      {"signature", tarvo_browser::encodeBase64Url(signature)}};
        writeFile(directory + QLatin1Char('/') + tarvo_browser::kAttestationName, QJsonDocument(attestation).toJson(QJsonDocument::Compact));
        return CompanionTree{directory, publicKey};
    }();
    return made;
}

void InventoryCheck200MB(benchmark::State& state)
{
    // Taken before the loop, so making the 200 files is not timed.
    const CompanionTree& release = tree();
    const Ed25519TarvoBrowserManifestVerifier verifier(QStringLiteral("bench"), release.publicKey);
    for (auto _ : state) {
        // The digest from the signed inventory is handed to the file check, which ties the second
        // step to what the first one authenticated. The version and sequence repeat the values
        // written in tree().
        const QString digest = tarvo_browser::authenticateInventory(release.directory, verifier);
        tarvo_browser::verifyExtractedInventory(release.directory, QStringLiteral("1.0.0"), 1, digest);
    }
    // Each pass counts 200 files of 1,048,576 bytes, 209,715,200 in all; the inventory and the
    // attestation are left out.
    state.SetBytesProcessed(state.iterations() * 200LL * 1048576);
}
BENCHMARK(InventoryCheck200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must run before tree() makes its keys. Only a negative result is a failure; 1 means the
    // library was already initialised.
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
