// Encrypting one large file into the vault's object format, beside two plain baselines on the
// same file in the same run: `openssl enc -chacha20` (a bare stream cipher, no authentication, no
// framing) and a bare libsodium ChaCha20-Poly1305 (IETF) loop over 1 MiB chunks read and written
// the same way. The file is 1 GiB (TARVO_BENCH_VAULT_MIB sets another size in MiB); the figures
// are bytes of plaintext per second of wall time (openssl runs as a child process).
#include "features/vault/data/default_vault_crypto_service.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarvo;

struct BenchVaultFiles {
    QTemporaryDir dir;
    QString source;
    qint64 size = 0;
    BenchVaultFiles()
    {
        const qint64 mib = qEnvironmentVariableIsSet("TARVO_BENCH_VAULT_MIB") ? qEnvironmentVariableIntValue("TARVO_BENCH_VAULT_MIB") : 1024;
        if (sodium_init() < 0)
            return;
        size = mib * 1'048'576;
        source = dir.filePath(QStringLiteral("plain.bin"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Pseudo-random bytes: nothing on the way can shortcut a pattern.
        QByteArray chunk(1'048'576, Qt::Uninitialized);
        randombytes_buf(chunk.data(), size_t(chunk.size()));
        for (qint64 i = 0; i < mib; ++i) {
            chunk[0] = char(i);
            file.write(chunk);
        }
    }
    QString out(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

BenchVaultFiles& files()
{
    static BenchVaultFiles f;
    return f;
}

void BM_VaultObjectFormat(benchmark::State& state)
{
    DefaultVaultCryptoService crypto;
    const SecureBytes key = crypto.generateMasterKey();
    for (auto _ : state) {
        const VaultEncryptResult result =
            crypto.encryptFileNow(files().source, files().out("object.vlt"), key, QStringLiteral("bench-object"));
        benchmark::DoNotOptimize(result.cipherSizeBytes);
    }
    state.SetBytesProcessed(state.iterations() * files().size);
}

void BM_OpenSslEncChaCha20(benchmark::State& state)
{
    const QString key = QString(64, QLatin1Char('1'));
    const QString iv = QString(32, QLatin1Char('2'));
    for (auto _ : state) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-chacha20"), QStringLiteral("-K"), key,
                                                  QStringLiteral("-iv"), iv, QStringLiteral("-in"), files().source,
                                                  QStringLiteral("-out"), files().out("openssl.bin")});
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0) {
            state.SkipWithError("openssl enc failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * files().size);
}

void BM_SodiumChunkLoop(benchmark::State& state)
{
    unsigned char key[crypto_aead_chacha20poly1305_ietf_KEYBYTES];
    randombytes_buf(key, sizeof key);
    std::vector<unsigned char> plain(1'048'576);
    std::vector<unsigned char> sealed(plain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
    for (auto _ : state) {
        std::FILE* in = std::fopen(QFile::encodeName(files().source).constData(), "rb");
        std::FILE* out = std::fopen(QFile::encodeName(files().out("sodium.bin")).constData(), "wb");
        unsigned char nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
        uint64_t index = 0;
        for (size_t n; (n = std::fread(plain.data(), 1, plain.size(), in)) > 0; ++index) {
            std::memcpy(nonce, &index, sizeof index);
            unsigned long long length = 0;
            crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &length, plain.data(), n, nullptr, 0, nullptr, nonce, key);
            std::fwrite(sealed.data(), 1, size_t(length), out);
        }
        std::fflush(out);
        ::fsync(fileno(out));
        std::fclose(out);
        std::fclose(in);
    }
    state.SetBytesProcessed(state.iterations() * files().size);
}

BENCHMARK(BM_VaultObjectFormat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenSslEncChaCha20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SodiumChunkLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
