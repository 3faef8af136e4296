/*
 * Checks verifyToolSignature(), which answers nothing when a signature is accepted and
 * kToolSignatureRejected when it is not. Fixed vectors must pass as they are and fail once the
 * signature, the file or the key is changed. A second part signs one file twice with the same
 * fresh key, pre-hashed and plain, so the scheme is the one thing that differs.
 */
#include "core/binaries/tool_signature.h"
#include "support/temp_environment.h"

#include <sodium.h>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class ToolSignatureTest : public test::TempEnvTest {};

// RFC 8032, section 7.1: the plain Ed25519 vectors, which `openssl pkeyutl -sign -rawin` also gives.
TEST_F(ToolSignatureTest, KnownAnswersOfPlainEd25519AreAcceptedAndAnythingElseRejected)
{
    // sodium_init() answers 0 the first time, 1 when the library was already set up and -1 on
    // failure, so a second call in the same process is fine.
    ASSERT_GE(sodium_init(), 0);
    struct Vector {
        const char* name;
        QByteArray publicKey, message, signature;
    };
    const std::vector<Vector> vectors{
        {"test 1 (empty file)",
         QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), QByteArray(),
         QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                             "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
        {"test 2 (one byte)",
         QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"),
         QByteArray::fromHex("72"),
         QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                             "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
    };
    for (const Vector& v : vectors) {
        const QString file = env.writeFile(QStringLiteral("tool"), v.message);
        EXPECT_EQ(verifyToolSignature(file, v.signature, v.publicKey), std::nullopt) << v.name;

        QByteArray flipped = v.signature;
        // Flipping one bit keeps the length at 64 bytes, so the refusal comes from the signature
        // check and not from a wrong size.
        flipped[10] = char(flipped[10] ^ 1);
        EXPECT_EQ(verifyToolSignature(file, flipped, v.publicKey), kToolSignatureRejected) << v.name;
        // For the empty vector this turns a file of 0 bytes into one of 1 byte.
        const QString changed = env.writeFile(QStringLiteral("changed"), v.message + "x");
        EXPECT_EQ(verifyToolSignature(changed, v.signature, v.publicKey), kToolSignatureRejected) << v.name;
        EXPECT_EQ(verifyToolSignature(file, v.signature, QByteArray()), kToolSignatureRejected)
            << v.name << ": no key, no trust";
    }

    // A pre-hashed (Ed25519ph) signature of the same file is another scheme and is refused.
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    // 3 << 20 is 3,145,728 bytes.
    const QByteArray content(3 << 20, 'a');
    const QString file = env.writeFile(QStringLiteral("big"), content);
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(content.constData()),
                       static_cast<unsigned long long>(content.size()));
    QByteArray prehashed(crypto_sign_BYTES, '\0');
    // The multi-part calls sign a hash of the content under Ed25519ph. The null pointer leaves out
    // the length, which is fixed at crypto_sign_BYTES.
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(prehashed.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    EXPECT_EQ(verifyToolSignature(file, prehashed, publicKey), kToolSignatureRejected);
    QByteArray plain(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(plain.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()),
                         static_cast<unsigned long long>(content.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    // The counterpart of the refusal above: key, file and content are the same, so that refusal
    // was due to the scheme.
    EXPECT_EQ(verifyToolSignature(file, plain, publicKey), std::nullopt);
}

} // namespace
