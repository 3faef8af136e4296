/*
 * Seals files, metadata and the master key itself with ChaCha20-Poly1305. A secret is stretched by
 * Argon2id into a key that wraps the master key, while HKDF turns the master key and a fresh salt
 * into a separate key for each file or metadata blob, so the master key does not seal contents
 * directly. The methods ending in Now do the work on the calling thread; wrapping, unwrapping and
 * file encryption also have coroutines that clone the keys and run the same work on a worker.
 * Unusable stored data and wrong keys surface as VaultCryptoException, failed file calls as
 * FileSystemException.
 */
#include "core/utils/descriptor_writes.h"
#include "features/vault/data/default_vault_crypto_service.h"

#include "core/utils/file_system_exception.h"
#include "core/utils/off_event_loop.h"
#include "features/vault/domain/vault_exceptions.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <argon2.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tarvo {

namespace {

namespace vf = vault_format;

constexpr char kObjectMagic[] = "TVLT";
// Marks a metadata blob and is also authenticated with it. The array ends in a NUL that is neither
// copied nor authenticated: both uses take four bytes.
constexpr char kMetadataMagic[] = "TVMD";
// A wrapped key asking for more memory than this is not one this program could have written; it
// is refused rather than allowed to exhaust the machine.
constexpr qint64 kMaxKdfMemoryKiB = 4 * 1024 * 1024;
// Passes and lanes likewise: a margin above the cost this program writes, so that a keystore
// edited to ask for billions of passes is refused instead of deriving for ever.
constexpr int kKdfCostMargin = 8;
// Both ceilings are worked out from the standard cost at compile time, so raising the standard
// raises them too and freshly written keystores stay within them.
constexpr int kMaxKdfIterations = VaultKdfParams::standard().iterations * kKdfCostMargin;
constexpr int kMaxKdfParallelism = VaultKdfParams::standard().parallelism * kKdfCostMargin;

// One code for whatever is unusable in stored data, whichever field was at fault. A key that does
// not fit has its own code, wrong_key.
[[noreturn]] void badFormat() { throw VaultCryptoException(QStringLiteral("bad_format")); }

// The error number is a parameter because errno may change as soon as another call is made;
// writeAll has its number from a return value and not from errno at all.
[[noreturn]] void fileError(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

// Sole owner of a descriptor, closing it on every way out of a scope, exceptions included. A
// negative number means there is nothing to close. Copying is barred because two owners would
// close the same number twice, and by then it might belong to another file.
class VaultFd {
public:
    explicit VaultFd(int fd) : m_fd(fd) {}
    ~VaultFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    VaultFd(const VaultFd&) = delete;
    VaultFd& operator=(const VaultFd&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor does nothing. It
    // serves a caller that wants to see the result of close.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Fills buffer unless the end of the file comes first; the count read.
size_t readChunk(int fd, uint8_t* buffer, size_t size, const QString& path)
{
    size_t filled = 0;
    // A single read may return less than was asked for. Because the loop goes on until the buffer
    // is full, a short count means the end of the file, and zero means nothing was left, which
    // encryptFileNow relies on to find the last chunk.
    while (filled < size) {
        const ssize_t n = ::read(fd, buffer + filled, size - filled);
        if (n < 0) {
            // A signal interrupted the call before any data came; that is no failure, so it is
            // repeated.
            if (errno == EINTR)
                continue;
            fileError(QStringLiteral("Cannot read the file"), path, errno);
        }
        if (n == 0)
            break;
        filled += size_t(n);
    }
    return filled;
}

void writeAll(int fd, const uint8_t* data, size_t size, const QString& path)
{
    if (const int error = writeAllToDescriptor(fd, reinterpret_cast<const char*>(data), size))
        fileError(QStringLiteral("Cannot write the file"), path, error);
}

// JSON numbers arrive as doubles. 3 passes, while 3.5, 2147483648 and the string "3" give nullopt.
// The range has to be tested before the cast, since converting a double that does not fit into an
// int is undefined.
std::optional<int> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0)
        return std::nullopt;
    return int(d);
}

// Takes padded text only: 16 bytes must come as 24 characters, and the 22 without padding are
// refused. An empty string passes and decodes to nothing, so callers must check the decoded size
// themselves.
QByteArray strictBase64(const QJsonValue& value)
{
    if (!value.isString())
        badFormat();
    const QByteArray text = value.toString().toLatin1();
    if (text.size() % 4 != 0)
        badFormat();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        badFormat();
    return *decoded;
}

// Writes the sealed bytes followed by the 16-byte tag, so out needs room for plainSize plus the
// tag; nothing here checks that. A key must not meet the same nonce twice, which the callers
// ensure with a fresh salt for each key and, within a file, a nonce counted up per chunk.
void sealInto(uint8_t* out, const uint8_t* plain, size_t plainSize, const uint8_t* ad, size_t adSize,
              const QByteArray& nonce, const SecureBytes& key)
{
    unsigned long long sealedSize = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out, &sealedSize, plain, plainSize, ad, adSize, nullptr,
                                              reinterpret_cast<const uint8_t*>(nonce.constData()), key.data());
}

} // namespace

// ---- building blocks

QByteArray vault_format::randomBytes(int n)
{
    // The sealing methods draw their salt here before anything else, so the library is set up
    // ahead of their other calls into it.
    ensureCryptoLibrary();
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(n));
    return out;
}

// Turns a secret into the key that wraps the master key. The same secret, salt and cost give the
// same key again, which is what unwrapping depends on.
SecureBytes vault_format::deriveKek(const SecureBytes& secret, const QByteArray& salt, const VaultKdfParams& params)
{
    // The cost may come from a stored document, so it is bounded before any memory or time is
    // spent. Argon2 needs 8 KiB for each lane: with two lanes 15 KiB is refused and 16 KiB
    // accepted. The lane limit stands before the product 8 * parallelism, so a huge lane count is
    // turned down before it is multiplied.
    if (salt.size() != kSaltSize || params.iterations < 1 || params.iterations > kMaxKdfIterations
        || params.parallelism < 1 || params.parallelism > kMaxKdfParallelism || params.memoryKiB < 8 * params.parallelism
        || params.memoryKiB > kMaxKdfMemoryKiB)
        badFormat();
    SecureBytes kek(kKeySize);
    const auto* saltBytes = reinterpret_cast<const uint8_t*>(salt.constData());
    // libsodium is used where it can run the cost; several lanes or values under its minimum go to
    // the Argon2 library. Both compute the same function, so the choice does not change the key.
    // The memory is widened to 64 bits first, as 2097152 KiB * 1024 no longer fits an int.
    const bool sodiumRuns = params.parallelism == 1 && qint64(params.memoryKiB) * 1024 >= crypto_pwhash_argon2id_MEMLIMIT_MIN
                            && quint64(params.iterations) >= crypto_pwhash_argon2id_OPSLIMIT_MIN;
    if (sodiumRuns) {
        // libsodium's Argon2id always runs one lane: the cost this program writes.
        if (crypto_pwhash(kek.data(), kek.size(), reinterpret_cast<const char*>(secret.data()), secret.size(), saltBytes,
                          (unsigned long long)params.iterations, size_t(params.memoryKiB) * 1024,
                          crypto_pwhash_ALG_ARGON2ID13)
            != 0)
            throw std::bad_alloc();
        return kek;
    }
    const int rc = argon2id_hash_raw(uint32_t(params.iterations), uint32_t(params.memoryKiB), uint32_t(params.parallelism),
                                     secret.data(), secret.size(), saltBytes, size_t(salt.size()), kek.data(), kek.size());
    // Lack of memory is kept apart from a bad format: it says nothing against the document, which
    // may well open on another try.
    if (rc == ARGON2_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (rc != ARGON2_OK)
        badFormat();
    return kek;
}

// HKDF with SHA-256. The salt sets one object's key apart from another's, and the label sets uses
// apart: file and metadata keys would differ even under the same salt. The same three inputs must
// be given again to get the key back.
SecureBytes vault_format::deriveKey(const SecureBytes& masterKey, const QByteArray& salt, const char* label)
{
    SecureBytes key(kKeySize);
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context keeps its own reference to the algorithm, so ours can go at once, before the
    // check that may throw. Freeing null does nothing.
    EVP_KDF_free(kdf);
    if (!context)
        throw std::runtime_error("HKDF is not available");
    // A writable array, since the parameter constructor takes a non-const pointer. The size 0
    // given with it lets OpenSSL measure the string.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(masterKey.data()), masterKey.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.constData()), size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(label), std::strlen(label)),
        OSSL_PARAM_construct_end(),
    };
    const int ok = EVP_KDF_derive(context, key.data(), key.size(), params);
    // Freed before the result is looked at, so that the throw does not leak it.
    EVP_KDF_CTX_free(context);
    if (ok != 1)
        throw std::runtime_error("HKDF failed");
    return key;
}

// Keeps the first 16 of the 32 digest bytes, which gives an id of any length the same fixed room
// in the header.
QByteArray vault_format::objectIdHash(const QString& objectId)
{
    const QByteArray id = objectId.toUtf8();
    QByteArray digest(32, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<uint8_t*>(digest.data()), reinterpret_cast<const uint8_t*>(id.constData()),
                       size_t(id.size()));
    return digest.left(16);
}

// Layout: magic in bytes 0 to 3, two bytes set to 1, bytes 6 and 7 left zero by the fill, the
// chunk size in 8 to 11 with the lowest byte first, the salt in 12 to 27 and the id's hash in 28
// to 43. The whole header is authenticated with each frame, so changing any of it, or putting a
// frame under another object's header, makes the tag fail.
QByteArray vault_format::buildHeader(const QByteArray& salt, const QString& objectId)
{
    QByteArray header(kHeaderSize, '\0');
    std::memcpy(header.data(), kObjectMagic, 4);
    header[4] = 1;
    header[5] = 1;
    const uint32_t chunk = kChunkSize;
    for (int i = 0; i < 4; ++i)
        header[8 + i] = char((chunk >> (8 * i)) & 0xFF);
    std::memcpy(header.data() + 12, salt.constData(), kSaltSize);
    std::memcpy(header.data() + 28, objectIdHash(objectId).constData(), 16);
    return header;
}

// Bytes 0 to 7 hold the index, lowest byte first, byte 8 the last mark, and the rest stay zero:
// index 258 starts 02 01 00. Since position and end are part of the nonce, a frame that was moved,
// or a file cut short and marked as ended, does not open. Counting from zero in each file is fine
// because each file has its own key.
QByteArray vault_format::chunkNonce(uint64_t index, bool last)
{
    QByteArray nonce(kNonceSize, '\0');
    for (int i = 0; i < 8; ++i)
        nonce[i] = char((index >> (8 * i)) & 0xFF);
    nonce[8] = last ? 1 : 0;
    return nonce;
}

// The mark shares the word with the length, so a sealed length must stay below kLastFrameBit.
uint32_t vault_format::frameWord(uint32_t sealedLength, bool last) { return sealedLength | (last ? kLastFrameBit : 0u); }

// ---- VaultKdfParams

QJsonObject VaultKdfParams::toJson() const
{
    return {{QStringLiteral("m"), memoryKiB}, {QStringLiteral("t"), iterations}, {QStringLiteral("p"), parallelism}};
}

// Checks that the three members are whole numbers that fit an int, and nothing more; whether the
// cost is acceptable is decided in deriveKek.
VaultKdfParams VaultKdfParams::fromJson(const QJsonObject& json)
{
    const auto m = jsonInteger(json.value(QStringLiteral("m")));
    const auto t = jsonInteger(json.value(QStringLiteral("t")));
    const auto p = jsonInteger(json.value(QStringLiteral("p")));
    if (!m || !t || !p)
        badFormat();
    return {*m, *t, *p};
}

// ---- the service

SecureBytes DefaultVaultCryptoService::generateMasterKey()
{
    // The random bytes go straight into the SecureBytes, so no copy of the key is left behind in
    // an ordinary QByteArray.
    SecureBytes key(vf::kKeySize);
    randombytes_buf(key.data(), key.size());
    return key;
}

// Salt and nonce are drawn anew on each call, so wrapping the same key twice under one secret
// gives two different documents. Both are stored in the document with the cost, as unwrapping
// needs them; digits and base64 need no JSON escaping.
QByteArray DefaultVaultCryptoService::wrapMasterKeyNow(const SecureBytes& masterKey, const SecureBytes& secret,
                                                      const VaultKdfParams& params)
{
    const QByteArray salt = vf::randomBytes(vf::kSaltSize);
    const QByteArray nonce = vf::randomBytes(vf::kNonceSize);
    const SecureBytes kek = vf::deriveKek(secret, salt, params);
    QByteArray sealed(qsizetype(masterKey.size()) + vf::kTagSize, Qt::Uninitialized);
    sealInto(reinterpret_cast<uint8_t*>(sealed.data()), masterKey.data(), masterKey.size(),
             reinterpret_cast<const uint8_t*>(vf::kKeyWrapLabel), std::strlen(vf::kKeyWrapLabel), nonce, kek);
    // Written by hand: the member order is part of the format and QJsonDocument sorts members.
    return QByteArrayLiteral("{\"v\":1,\"kdf\":\"argon2id\",\"m\":") + QByteArray::number(params.memoryKiB)
           + QByteArrayLiteral(",\"t\":") + QByteArray::number(params.iterations) + QByteArrayLiteral(",\"p\":")
           + QByteArray::number(params.parallelism) + QByteArrayLiteral(",\"salt\":\"") + salt.toBase64()
           + QByteArrayLiteral("\",\"nonce\":\"") + nonce.toBase64() + QByteArrayLiteral("\",\"wrapped\":\"")
           + sealed.toBase64() + QByteArrayLiteral("\"}");
}

// Repeats the derivation from the stored salt and cost, then opens the wrapped key. The form of
// the document is checked in full first, so a malformed one is refused without the slow
// derivation.
SecureBytes DefaultVaultCryptoService::unwrapMasterKeyNow(const SecureBytes& secret, const QByteArray& document)
{
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    // A document that is JSON but no object is as unusable as one that is no JSON at all.
    if (error.error != QJsonParseError::NoError || !json.isObject())
        badFormat();
    const QJsonObject object = json.object();
    // A missing or non-integer version gives nullopt, which also compares as different from 1 and
    // is refused.
    if (jsonInteger(object.value(QStringLiteral("v"))) != 1
        || object.value(QStringLiteral("kdf")) != QJsonValue(QStringLiteral("argon2id")))
        badFormat();
    const VaultKdfParams params = VaultKdfParams::fromJson(object);
    const QByteArray salt = strictBase64(object.value(QStringLiteral("salt")));
    const QByteArray nonce = strictBase64(object.value(QStringLiteral("nonce")));
    const QByteArray wrapped = strictBase64(object.value(QStringLiteral("wrapped")));
    // The decryption reads a nonce of fixed length and writes as many bytes as wrapped holds
    // beyond its tag, so these sizes must be right before the buffers are handed over.
    if (salt.size() != vf::kSaltSize || nonce.size() != vf::kNonceSize || wrapped.size() != vf::kKeySize + vf::kTagSize)
        badFormat();
    const SecureBytes kek = vf::deriveKek(secret, salt, params);
    SecureBytes key(vf::kKeySize);
    unsigned long long opened = 0;
    // A failed tag cannot tell a wrong secret from an altered document: a changed salt or cost
    // just derives another key and ends here too.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            key.data(), &opened, nullptr, reinterpret_cast<const uint8_t*>(wrapped.constData()), size_t(wrapped.size()),
            reinterpret_cast<const uint8_t*>(vf::kKeyWrapLabel), std::strlen(vf::kKeyWrapLabel),
            reinterpret_cast<const uint8_t*>(nonce.constData()), kek.data())
        != 0)
        throw VaultCryptoException(QStringLiteral("wrong_key"));
    return key;
}

// Writes the header, then one frame per chunk: a four-byte word, the sealed bytes and their tag.
// The object id enters only as a hash in the header, but through it each frame is bound to that
// object.
VaultEncryptResult DefaultVaultCryptoService::encryptFileNow(const QString& sourcePath, const QString& destinationPath,
                                                             const SecureBytes& masterKey, const QString& objectId)
{
    const QByteArray salt = vf::randomBytes(vf::kSaltSize);
    const QByteArray header = vf::buildHeader(salt, objectId);
    // The salt also stands in the header, so the same key can be derived again from the file and
    // the master key.
    const SecureBytes objectKey = vf::deriveKey(masterKey, salt, vf::kObjectKeyLabel);

    // Never through a link: what is sealed is then deleted by the same name.
    VaultFd source(::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        fileError(QStringLiteral("Cannot open the file"), sourcePath, errno);
    // O_TRUNC empties a file that is already there, so the destination must not be the source
    // under another name. A newly created file is open to its owner alone.
    VaultFd destination(::open(QFile::encodeName(destinationPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (destination.get() < 0)
        fileError(QStringLiteral("Cannot create the file"), destinationPath, errno);

    // The deleter frees the context on the throwing paths below as well.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");

    // Points into header, which therefore has to stay alive and unchanged until the last frame is
    // sealed.
    const auto* ad = reinterpret_cast<const uint8_t*>(header.constData());
    writeAll(destination.get(), ad, size_t(header.size()), destinationPath);
    qint64 written = vf::kHeaderSize;
    qint64 read = 0;
    uint64_t index = 0;

    std::vector<uint8_t> current(vf::kChunkSize);
    std::vector<uint8_t> ahead(vf::kChunkSize);
    // Room for the largest possible frame, reused for each chunk.
    std::vector<uint8_t> frame(4 + vf::kChunkSize + vf::kTagSize);
    // The first chunk is read before the loop, so an empty file also passes through once: it gets
    // a single frame, marked last, that holds just a tag.
    size_t currentSize = readChunk(source.get(), current.data(), current.size(), sourcePath);
    for (;;) {
        // Reading ahead tells whether this chunk is the last without knowing the size up front,
        // and a size that is a multiple of the chunk gets no empty frame after it.
        const size_t aheadSize = readChunk(source.get(), ahead.data(), ahead.size(), sourcePath);
        // With two and a half chunks, the reads ahead find a full chunk, then half a chunk, then
        // nothing, so the frame with index 2 is the one marked last.
        const bool last = aheadSize == 0;
        // The digest covers the plain contents, not the sealed ones, so it can be compared with
        // the source.
        EVP_DigestUpdate(hash.get(), current.data(), currentSize);
        const uint32_t sealedLength = uint32_t(currentSize + vf::kTagSize);
        const uint32_t word = vf::frameWord(sealedLength, last);
        // Lowest byte first, like the chunk size in the header, whatever the machine's own byte
        // order.
        for (int i = 0; i < 4; ++i)
            frame[size_t(i)] = uint8_t((word >> (8 * i)) & 0xFF);
        sealInto(frame.data() + 4, current.data(), currentSize, ad, size_t(header.size()), vf::chunkNonce(index, last),
                 objectKey);
        writeAll(destination.get(), frame.data(), 4 + sealedLength, destinationPath);
        written += 4 + sealedLength;
        read += qint64(currentSize);
        ++index;
        if (last)
            break;
        // Swaps the buffers without copying their bytes; the next read ahead overwrites the chunk
        // just sealed.
        std::swap(current, ahead);
        currentSize = aheadSize;
    }
    // Both buffers held plain contents. sodium_memzero is not optimised away as an ordinary memset
    // before the end of a buffer's life may be. The frame buffer held sealed bytes and needs no
    // wiping.
    sodium_memzero(current.data(), current.size());
    sodium_memzero(ahead.data(), ahead.size());

    // Success is reported only after the data was flushed to storage, which matters because the
    // source may be deleted on the strength of it.
    if (::fsync(destination.get()) != 0)
        fileError(QStringLiteral("Cannot write the file"), destinationPath, errno);
    // Closed by hand, because some file systems report a failed write only here and the destructor
    // would drop that result. release keeps the destructor from closing it again.
    if (::close(destination.release()) != 0)
        fileError(QStringLiteral("Cannot write the file"), destinationPath, errno);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    EVP_DigestFinal_ex(hash.get(), digest, &digestSize);
    // For a source of 10 bytes the first number is 10 and the second is kHeaderSize + 4 + 10 +
    // kTagSize. The digest is given in lower-case hex.
    return {read, written, QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(digestSize)).toHex())};
}

// Builds one self-contained blob: magic, a byte set to 1, salt, nonce, then the sealed text with
// its tag. Empty text is valid and leaves just the tag at the end.
QByteArray DefaultVaultCryptoService::encryptMetadataNow(const SecureBytes& masterKey, const QByteArray& plaintext)
{
    const QByteArray salt = vf::randomBytes(vf::kSaltSize);
    const QByteArray nonce = vf::randomBytes(vf::kNonceSize);
    const SecureBytes key = vf::deriveKey(masterKey, salt, vf::kMetadataKeyLabel);
    QByteArray blob(5 + vf::kSaltSize + vf::kNonceSize + plaintext.size() + vf::kTagSize, Qt::Uninitialized);
    std::memcpy(blob.data(), kMetadataMagic, 4);
    blob[4] = 1;
    std::memcpy(blob.data() + 5, salt.constData(), vf::kSaltSize);
    std::memcpy(blob.data() + 5 + vf::kSaltSize, nonce.constData(), vf::kNonceSize);
    // Salt and nonce are not listed as authenticated data, yet changing either makes the tag fail,
    // since opening would then use another key or nonce.
    sealInto(reinterpret_cast<uint8_t*>(blob.data()) + 5 + vf::kSaltSize + vf::kNonceSize,
             reinterpret_cast<const uint8_t*>(plaintext.constData()), size_t(plaintext.size()),
             reinterpret_cast<const uint8_t*>(kMetadataMagic), 4, nonce, key);
    return blob;
}

QCoro::Task<QByteArray> DefaultVaultCryptoService::wrapMasterKey(const SecureBytes& masterKey, const SecureBytes& secret)
{
    // Argon2id takes a noticeable moment: it runs on a worker with copies of its own.
    auto key = std::make_shared<SecureBytes>(masterKey.clone());
    auto secretCopy = std::make_shared<SecureBytes>(secret.clone());
    // The lambda shares the clones by pointer, so copying it makes no further copies of key bytes,
    // and they live until the worker is done with them.
    QCoro::Task<QByteArray> work = runOffEventLoop<QByteArray>([key, secretCopy] {
        // A service of the worker's own, so the job does not touch this object, which might be
        // gone before it ends.
        DefaultVaultCryptoService service;
        return service.wrapMasterKeyNow(*key, *secretCopy);
    });
    co_return co_await work;
}

// The secret comes by reference and is cloned before the first suspension, so the caller need not
// keep it alive while the derivation runs.
QCoro::Task<SecureBytes> DefaultVaultCryptoService::unwrapMasterKey(const SecureBytes& secret, QByteArray document)
{
    auto secretCopy = std::make_shared<SecureBytes>(secret.clone());
    QCoro::Task<SecureBytes> work = runOffEventLoop<SecureBytes>([secretCopy, document] {
        DefaultVaultCryptoService service;
        return service.unwrapMasterKeyNow(*secretCopy, document);
    });
    co_return co_await work;
}

QCoro::Task<VaultEncryptResult> DefaultVaultCryptoService::encryptFile(QString sourcePath, QString destinationPath,
                                                                       const SecureBytes& masterKey, QString objectId)
{
    // Passing the reference on is enough: the callee clones the key before it first suspends.
    QCoro::Task<VaultEncryptResult> work = encryptFileInIsolate(sourcePath, destinationPath, masterKey, objectId);
    co_return co_await work;
}

QCoro::Task<VaultEncryptResult> DefaultVaultCryptoService::encryptFileInIsolate(QString sourcePath, QString destinationPath,
                                                                                const SecureBytes& masterKey, QString objectId)
{
    auto key = std::make_shared<SecureBytes>(masterKey.clone());
    // Copies the paths, the id and the pointer to the cloned key. The encryption is called on the
    // local service, so this is not captured.
    QCoro::Task<VaultEncryptResult> work = runOffEventLoop<VaultEncryptResult>([=] {
        QThread::currentThread()->setObjectName(QStringLiteral("vault-encrypt"));
        DefaultVaultCryptoService service;
        return service.encryptFileNow(sourcePath, destinationPath, *key, objectId);
    });
    co_return co_await work;
}

QCoro::Task<QByteArray> DefaultVaultCryptoService::encryptMetadata(const SecureBytes& masterKey, QByteArray plaintext)
{
    // Runs at once on the calling thread, without suspending: there is no Argon2id here, just one
    // HKDF derivation and one seal, so the time grows with the text alone.
    co_return encryptMetadataNow(masterKey, plaintext);
}

} // namespace tarvo
