// The vault's formats to the byte, read back with the tests' own reader.
#include "core/utils/file_system_exception.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/domain/vault_exceptions.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/vault_format_reader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <argon2.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace tarvo;
using namespace tarvo::test;
namespace vf = vault_format;

// The plaintext size of a full chunk. The header states it at offset 8, and a full frame takes 4 +
// 1048576 + 16 = 1048596 bytes of the file.
constexpr qint64 kMiB = 1'048'576;

// The values are cut to eight bits and repeat every 256 bytes: 7, 38, 69 and so on, with index 256
// back at 7. A mebibyte is a multiple of 256, so the full chunks of one pattern hold equal
// plaintext.
QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xFF);
    return bytes;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

SecureBytes secretOf(const char* text) { return SecureBytes(text, std::strlen(text)); }

// Reads four bytes, the lowest first: 11 00 00 80 in hex gives 0x80000011, a last frame with 17
// bytes after its word. The cast to uint8_t comes first because a signed char of 0x80 would
// otherwise spread ones over the upper bits. The caller keeps offset + 3 inside the file.
uint32_t wordAt(const QByteArray& file, qint64 offset)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(uint8_t(file[offset + i])) << (8 * i);
    return word;
}

class VaultCrypto : public TempEnvTest {
protected:
    DefaultVaultCryptoService crypto;
    // Made by the member above it, so crypto has to stay declared first. Each test gets a key of
    // its own.
    SecureBytes masterKey = crypto.generateMasterKey();

    // Writes the plaintext as name.plain, encrypts it to name.vlt and answers that path. The
    // object id is fixed to obj-1, so a reader must be given the same id to open the file. The
    // sizes and the hash come back only when the caller passes a result.
    QString encrypt(const QByteArray& plain, const QString& name, VaultEncryptResult* result = nullptr)
    {
        const QString source = env.writeFile(name + QStringLiteral(".plain"), plain);
        const QString destination = env.path(name + QStringLiteral(".vlt"));
        const VaultEncryptResult r =
            awaitTask(DefaultVaultCryptoService::encryptFileInIsolate(source, destination, masterKey, QStringLiteral("obj-1")));
        if (result)
            *result = r;
        return destination;
    }
    QByteArray readAll(const QString& path)
    {
        QFile file(path);
        // EXPECT and not ASSERT, because an ASSERT cannot leave a function that returns a value. A
        // file that does not open is recorded as a failure and reads as empty.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // Truncating matters where one path is written again and again: a shorter file would
        // otherwise keep the tail of the longer one before it. The QFile closes at the end of the
        // function, so the bytes are on their way to disk before a reader opens the path.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(VaultCrypto, ObjectFilesHaveTheirFramesAndReadBackToThePlaintext)
{
    struct Case {
        qint64 size;
        qint64 fileSize;
        QList<uint32_t> words;
    };
    // A file is 48 header bytes and then its frames, each a 4-byte word, the ciphertext and 16
    // more bytes. Empty plaintext still gets one last frame, so 48 + 4 + 16 = 68. Exactly one
    // mebibyte stays a single frame with no empty one after it, and one byte more opens a second.
    // For 2 MiB + 5 the sum is 48 + 2 * 1048596 + 25 = 2097265.
    const QList<Case> cases = {
        {0, 68, {vf::kLastFrameBit | 16}},
        {1, 48 + 4 + 17, {vf::kLastFrameBit | 17}},
        {kMiB, 48 + 4 + kMiB + 16, {vf::kLastFrameBit | uint32_t(kMiB + 16)}},
        {kMiB + 1, 48 + 4 + kMiB + 16 + 4 + 17, {uint32_t(kMiB + 16), vf::kLastFrameBit | 17}},
        {2 * kMiB + 5, 48 + 2 * (4 + kMiB + 16) + 4 + 21, {uint32_t(kMiB + 16), uint32_t(kMiB + 16), vf::kLastFrameBit | 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray plain = patternBytes(c.size);
        VaultEncryptResult result;
        const QString path = encrypt(plain, QStringLiteral("f%1").arg(c.size), &result);
        const QByteArray file = readAll(path);
        EXPECT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(result.cipherSizeBytes, c.fileSize);
        EXPECT_EQ(result.plainSizeBytes, c.size);
        EXPECT_EQ(result.sha256Hex, sha256Hex(plain));
        EXPECT_EQ(file.left(4), QByteArray("TVLT"));
        EXPECT_EQ(wordAt(file, 8), uint32_t(kMiB));
        // The walk starts behind the header and goes from word to word. With kMiB + 1 bytes the
        // second word is at 48 + 4 + 1048592 = 1048644.
        qint64 offset = 48;
        for (uint32_t expected : c.words) {
            EXPECT_EQ(wordAt(file, offset), expected);
            // The last-frame bit shares the word with the length and has to be masked off before
            // the length can move the offset.
            offset += 4 + (expected & ~vf::kLastFrameBit);
        }
        const VaultObjectContent content = readVaultObjectFile(path, masterKey, QStringLiteral("obj-1"));
        EXPECT_EQ(content.sha256Hex, sha256Hex(plain));
        EXPECT_EQ(content.frames, c.words.size());
    }
}

// Bytes 12 to 27 of the header are new for each encryption, while bytes 28 to 43 depend on the
// object id alone: they are the first 16 bytes of its SHA-256. Equal plaintext under one key and
// one id must therefore still give two different files.
TEST_F(VaultCrypto, TwoEncryptionsDifferButShareTheObjectIdHash)
{
    const QByteArray plain = patternBytes(1000);
    const QByteArray first = readAll(encrypt(plain, QStringLiteral("a")));
    const QByteArray second = readAll(encrypt(plain, QStringLiteral("b")));
    EXPECT_NE(first, second);
    EXPECT_NE(first.mid(12, 16), second.mid(12, 16));
    EXPECT_EQ(first.mid(28, 16), second.mid(28, 16));
    EXPECT_EQ(first.mid(28, 16), QCryptographicHash::hash("obj-1", QCryptographicHash::Sha256).left(16));
    // The nonce is made from the chunk's number and the last-frame flag only, so chunks at the
    // same place in two files share it. It cannot be what tells the two files apart.
    EXPECT_EQ(vf::chunkNonce(0, false), QByteArray(12, '\0'));
}

TEST_F(VaultCrypto, TamperedObjectFilesAreRefused)
{
    // Gives two full frames and a last one of 116 bytes after its word, the fewest that allow two
    // full frames to change places while the last stays where it is.
    const QByteArray plain = patternBytes(2 * kMiB + 100);
    const QByteArray good = readAll(encrypt(plain, QStringLiteral("t")));
    const qint64 frame = 4 + kMiB + 16;
    // Each change takes the file by value, so good stays whole for the next one. The swapped
    // frames hold equal plaintext, so a hash of the result could not reveal the swap; the frames'
    // places must be part of what is checked. With the last frame dropped, the two left are intact
    // and only the missing end mark shows the loss. Bit 31 is in the fourth byte of a word, hence
    // the + 3.
    const QList<std::pair<const char*, std::function<QByteArray(QByteArray)>>> tamperings = {
        {"a changed chunk byte", [](QByteArray f) { f[48 + 4 + 10] = char(f[48 + 4 + 10] ^ 1); return f; }},
        {"a changed header byte", [](QByteArray f) { f[13] = char(f[13] ^ 1); return f; }},
        {"a changed reserved header byte", [](QByteArray f) { f[45] = 1; return f; }},
        {"two frames swapped",
         [frame](QByteArray f) { return f.left(48) + f.mid(48 + frame, frame) + f.mid(48, frame) + f.mid(48 + 2 * frame); }},
        {"a cut last frame", [](QByteArray f) { return f.left(f.size() - 5); }},
        {"the last frame dropped", [frame](QByteArray f) { return f.left(48 + 2 * frame); }},
        {"bit 31 cleared", [frame](QByteArray f) { f[48 + 2 * frame + 3] = char(f[48 + 2 * frame + 3] & 0x7F); return f; }},
        {"bit 31 set early", [](QByteArray f) { f[48 + 3] = char(f[48 + 3] | 0x80); return f; }},
    };
    // The unchanged file has to open first; otherwise a reader that refuses everything would pass
    // the loop below.
    EXPECT_NO_THROW(readVaultObjectFile(env.path(QStringLiteral("t.vlt")), masterKey, QStringLiteral("obj-1")));
    for (const auto& [what, tamper] : tamperings) {
        SCOPED_TRACE(what);
        const QString path = env.path(QStringLiteral("tampered.vlt"));
        writeAll(path, tamper(good));
        EXPECT_THROW(readVaultObjectFile(path, masterKey, QStringLiteral("obj-1")), std::runtime_error);
    }
    // Here the file is untouched and the reader's side is wrong: first the object id, then the
    // key. A file moved under another object's id must not open.
    EXPECT_THROW(readVaultObjectFile(env.path(QStringLiteral("t.vlt")), masterKey, QStringLiteral("obj-2")), std::runtime_error);
    EXPECT_THROW(readVaultObjectFile(env.path(QStringLiteral("t.vlt")), crypto.generateMasterKey(), QStringLiteral("obj-1")),
                 std::runtime_error);
}

TEST_F(VaultCrypto, AMissingSourceFailsAsAFileError)
{
    // The error is thrown inside the task and has to come out of awaitTask with its own type, not
    // as a vault exception.
    EXPECT_THROW(awaitTask(crypto.encryptFile(env.path(QStringLiteral("none")), env.path(QStringLiteral("out.vlt")), masterKey,
                                              QStringLiteral("x"))),
                 FileSystemException);
}

TEST_F(VaultCrypto, MetadataBlobsAreFortyNineBytesLongerThanTheirPlaintext)
{
    // The 49 extra bytes do not depend on the content: empty plaintext gives 49 bytes, the 23
    // bytes of JSON give 72 and 5000 give 5049.
    for (const QByteArray& plain : {QByteArray(), QByteArray("{\"displayName\":\"a.mp4\"}"), patternBytes(5000)}) {
        const QByteArray blob = awaitTask(crypto.encryptMetadata(masterKey, plain));
        EXPECT_EQ(blob.size(), 49 + plain.size());
        EXPECT_EQ(blob.left(5), QByteArray("TVMD\x01", 5));
        EXPECT_EQ(readVaultMetadataBlob(blob, masterKey), plain);
        QByteArray changed = blob;
        // Turns the blob's opening TVMD into TVXD and leaves the rest alone, so the refusal can
        // only come from the prefix.
        changed[2] = 'X';
        EXPECT_THROW(readVaultMetadataBlob(changed, masterKey), std::runtime_error);
    }
}

TEST_F(VaultCrypto, WrappedKeysOpenUnderTheirSecretOnly)
{
    const QByteArray document = awaitTask(crypto.wrapMasterKey(masterKey, secretOf("correct horse")));
    const QJsonObject json = QJsonDocument::fromJson(document).object();
    // Compared as text because the order of the fields is part of the format; the parsed object
    // would no longer show it.
    EXPECT_TRUE(document.startsWith("{\"v\":1,\"kdf\":\"argon2id\",\"m\":19456,\"t\":2,\"p\":1,\"salt\":\""));
    // Base64 writes three bytes as four characters: 16 bytes of salt take 24 with the padding, a
    // nonce of 12 bytes takes 16, and 64 characters hold up to 48 bytes.
    EXPECT_EQ(json.value(QStringLiteral("salt")).toString().size(), 24);
    EXPECT_EQ(json.value(QStringLiteral("nonce")).toString().size(), 16);
    EXPECT_EQ(json.value(QStringLiteral("wrapped")).toString().size(), 64);

    EXPECT_EQ(awaitTask(crypto.unwrapMasterKey(secretOf("correct horse"), document)), masterKey);
    // Caught by hand because the code matters as well as the type: a wrong secret is wrong_key,
    // while a damaged document is bad_format.
    try {
        awaitTask(crypto.unwrapMasterKey(secretOf("wrong horse"), document));
        ADD_FAILURE() << "a wrong secret opened the key";
    } catch (const VaultCryptoException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("wrong_key"));
    }
}

TEST_F(VaultCrypto, MalformedWrappedKeysAreBadFormat)
{
    const QByteArray good = crypto.wrapMasterKeyNow(masterKey, secretOf("secret"));
    // Starts from the good document each time, so a case differs in one field only. An undefined
    // value takes the field out. QJsonObject sorts its keys, so these documents also have another
    // field order than the written one.
    auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject json = QJsonDocument::fromJson(good).object();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        return QJsonDocument(json).toJson(QJsonDocument::Compact);
    };
    // The short nonce is valid base64, but AAAA decodes to three bytes, so the length has to be
    // checked after decoding. The text 19456 and the number 2.5 must be refused and not converted.
    const QList<std::pair<const char*, QByteArray>> documents = {
        {"v 2", with(QStringLiteral("v"), 2)},
        {"another kdf", with(QStringLiteral("kdf"), QStringLiteral("scrypt"))},
        {"a text m", with(QStringLiteral("m"), QStringLiteral("19456"))},
        {"a fractional t", with(QStringLiteral("t"), 2.5)},
        {"no p", with(QStringLiteral("p"), QJsonValue(QJsonValue::Undefined))},
        {"bad base64", with(QStringLiteral("salt"), QStringLiteral("!!!!"))},
        {"a short nonce", with(QStringLiteral("nonce"), QStringLiteral("AAAA"))},
        {"no JSON", QByteArray("not json")},
        {"a JSON list", QByteArray("[1,2]")},
        {"invalid UTF-8", QByteArray("{\"v\":\"\xff\"}")},
    };
    for (const auto& [what, document] : documents) {
        SCOPED_TRACE(what);
        try {
            // The secret is the right one, so a refusal can only be about the document.
            crypto.unwrapMasterKeyNow(secretOf("secret"), document);
            ADD_FAILURE() << "opened";
        } catch (const VaultCryptoException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("bad_format"));
        }
    }
}

// The costs are memory in KiB, passes and lanes, in that order. Argon2 needs at least 8 KiB for
// each lane, so 64 is the least memory that eight lanes can have.
TEST_F(VaultCrypto, WrappedKeysWithAnotherCostOpenWithTheirOwn)
{
    // The last: the most passes and lanes a wrapped key may ask for.
    for (const VaultKdfParams params : {VaultKdfParams{8192, 1, 1}, VaultKdfParams{16384, 3, 2}, VaultKdfParams{8192, 1, 4},
                                        VaultKdfParams{64, 16, 8}}) {
        SCOPED_TRACE(params.parallelism);
        const QByteArray document = crypto.wrapMasterKeyNow(masterKey, secretOf("pin1234"), params);
        EXPECT_EQ(VaultKdfParams::fromJson(QJsonDocument::fromJson(document).object()), params);
        // No costs are passed in: they have to come from the document, or the derived key would
        // not match.
        EXPECT_EQ(crypto.unwrapMasterKeyNow(secretOf("pin1234"), document), masterKey);
    }
}

TEST_F(VaultCrypto, CostsFarAboveWhatThisProgramWritesAreRefusedWithoutDeriving)
{
    // An edited keystore must not keep an unlock deriving for ever (2^31 passes), nor for minutes.
    const QByteArray good = crypto.wrapMasterKeyNow(masterKey, secretOf("secret"), VaultKdfParams{64, 2, 1});
    auto with = [&](int m, int t, int p) {
        QJsonObject json = QJsonDocument::fromJson(good).object();
        json.insert(QStringLiteral("m"), m);
        json.insert(QStringLiteral("t"), t);
        json.insert(QStringLiteral("p"), p);
        return QJsonDocument(json).toJson(QJsonDocument::Compact);
    };
    // Each case breaks a limit while the secret stays right. Nine lanes come with 72 KiB, the 8 *
    // 9 that Argon2 asks for, so the lane limit is what refuses them.
    const QList<std::pair<const char*, QByteArray>> documents = {
        {"the largest t", with(64, 2147483647, 1)},
        {"one pass too many", with(64, 17, 1)},
        {"one lane too many", with(72, 2, 9)},
        {"the largest p", with(2147483647, 2, 2147483647)},
    };
    for (const auto& [what, document] : documents) {
        SCOPED_TRACE(what);
        try {
            crypto.unwrapMasterKeyNow(secretOf("secret"), document);
            ADD_FAILURE() << "opened";
        } catch (const VaultCryptoException& e) {
            // Deriving with 17 passes in place of 2 would give another key and end as wrong_key.
            // The code bad_format shows that the limit was applied first.
            EXPECT_EQ(e.code(), QStringLiteral("bad_format"));
        }
    }
}

TEST(VaultArgon2, BothLibrariesAgreeOnOneLane)
{
    // sodium_init answers 1 when the library was already set up, for instance by an earlier test,
    // so zero or more is success.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray password("password");
    const QByteArray salt("somesaltsomesalt");
    unsigned char fromSodium[32];
    unsigned char fromArgon2[32];
    // Libsodium takes the memory in bytes, 19456 * 1024, and the Argon2 library takes it in KiB.
    // Libsodium has no argument for lanes and uses one, so the two can only be compared there.
    ASSERT_EQ(crypto_pwhash(fromSodium, 32, password.constData(), size_t(password.size()),
                            reinterpret_cast<const unsigned char*>(salt.constData()), 2, 19456 * 1024,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    ASSERT_EQ(argon2id_hash_raw(2, 19456, 1, password.constData(), size_t(password.size()), salt.constData(),
                                size_t(salt.size()), fromArgon2, 32),
              ARGON2_OK);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(fromSodium), 32), QByteArray(reinterpret_cast<char*>(fromArgon2), 32));
    // And the service derives the same key.
    const SecureBytes kek = vf::deriveKek(SecureBytes(password.constData(), size_t(password.size())), salt, VaultKdfParams{});
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(kek.data()), 32), QByteArray(reinterpret_cast<char*>(fromSodium), 32));
}

} // namespace
