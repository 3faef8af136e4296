// The signature check of downloaded components against a key made for the test, and the placement
// of the floating panel inside its screen's work area.
#include "artifact_signature.h"
#include "floating_capture_panel.h"

#include "core/platform/platform_exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

using namespace tarvo;

// Builds files with detached signatures in a ".sig" file beside them, then compares the verdicts
// of verifyFileSignature and the replies or PlatformExceptions of handleVerifyArtifact. KeyPair
// makes a fresh key and signs with it, and write puts content and signature on disk before the
// check reads them. Both signature tests pass the public key in as an ArtifactSigningKey, so they
// don't depend on a key built into the program. The floating panel test shares none of this: it
// compares computed positions and opens no window.
struct KeyPair {
    // Both arrays get their full size up front, because libsodium writes through the raw pointer
    // and cannot grow a QByteArray.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair()
    {
        // sodium_init returns 0 the first time and 1 when already initialised, so a second KeyPair
        // in the same process passes as well; a negative result means failure.
        EXPECT_EQ(sodium_init() >= 0, true);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& content) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The length output may be null, since a detached signature has the fixed size
        // crypto_sign_BYTES, which the array above already has.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()), quint64(content.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// ASSERT_TRUE leaves this helper alone, not the calling test, which records the failure and runs
// on. The QFile closes on return, so the bytes are readable by the next statement.
void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(ArtifactSignature, VerdictsForEachKindOfFile)
{
    QTemporaryDir dir;
    const KeyPair maker;
    // A valid signature from the wrong key: its length and form are right, so nothing but the key
    // can make the check refuse it.
    const KeyPair stranger;
    const ArtifactSigningKey key{maker.publicKey, QStringLiteral("Brackwell Labs")};
    const QByteArray content = "component bytes";
    const QString signedFile = dir.filePath(QStringLiteral("signed.zip"));
    write(signedFile, content);
    write(signedFile + QStringLiteral(".sig"), maker.sign(content));
    const QString unsignedFile = dir.filePath(QStringLiteral("unsigned.zip"));
    write(unsignedFile, content);
    const QString foreign = dir.filePath(QStringLiteral("foreign.zip"));
    write(foreign, content);
    write(foreign + QStringLiteral(".sig"), stranger.sign(content));
    const QString tampered = dir.filePath(QStringLiteral("tampered.zip"));
    // The signature covers the 15 bytes of "component bytes", while the file holds 16 with the
    // added "!".
    write(tampered, content + "!");
    write(tampered + QStringLiteral(".sig"), maker.sign(content));
    const QString truncatedSig = dir.filePath(QStringLiteral("short.zip"));
    write(truncatedSig, content);
    // One byte less than the 64 of a complete signature.
    write(truncatedSig + QStringLiteral(".sig"), maker.sign(content).left(63));

    struct Case {
        const char* name;
        QString path;
        QString publisher;
        ArtifactSigningKey key;
        SignatureVerdict expected;
    };
    // The publisher is compared without regard to case, but the verdict returns the key's
    // spelling. A mismatch still names the key's publisher, because the signature itself held; the
    // untrusted rows leave it empty. An empty path or expected publisher has its own code, apart
    // from a path whose file is absent.
    const std::vector<Case> cases = {
        {"signed, same publisher", signedFile, "Brackwell Labs", key, {true, "Brackwell Labs", {}}},
        {"publisher differs in case only", signedFile, "brackwell labs", key, {true, "Brackwell Labs", {}}},
        {"other publisher expected", signedFile, "Someone Else", key, {false, "Brackwell Labs", "authenticode_publisher_mismatch"}},
        {"no signature", unsignedFile, "Brackwell Labs", key, {false, {}, "authenticode_untrusted"}},
        {"signed by another key", foreign, "Brackwell Labs", key, {false, {}, "authenticode_untrusted"}},
        {"changed after signing", tampered, "Brackwell Labs", key, {false, {}, "authenticode_untrusted"}},
        {"short signature", truncatedSig, "Brackwell Labs", key, {false, {}, "authenticode_untrusted"}},
        {"missing file", dir.filePath(QStringLiteral("absent.zip")), "Brackwell Labs", key, {false, {}, "authenticode_untrusted"}},
        {"empty path", QString(), "Brackwell Labs", key, {false, {}, "publisher_not_configured"}},
        {"empty publisher", signedFile, QString(), key, {false, {}, "publisher_not_configured"}},
        {"key without a name", signedFile, "Brackwell Labs", {maker.publicKey, {}}, {false, {}, "authenticode_publisher_missing"}},
        {"build without a key", signedFile, "Brackwell Labs", {{}, "Brackwell Labs"}, {false, {}, "authenticode_untrusted"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verifyFileSignature(c.path, c.publisher, c.key), c.expected) << c.name;
}

TEST(ArtifactSignature, ChannelRepliesAndErrors)
{
    QTemporaryDir dir;
    const KeyPair maker;
    const ArtifactSigningKey key{maker.publicKey, QStringLiteral("Brackwell Labs")};
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    write(file, "x");
    write(file + QStringLiteral(".sig"), maker.sign("x"));

    // The reply carries the key's spelling, not the capitals that were asked for. Comparing whole
    // maps also fails on an additional entry.
    const QVariantMap ok = handleVerifyArtifact(QVariantMap{{"path", file}, {"expectedPublisher", "BRACKWELL LABS"}}, key).toMap();
    EXPECT_EQ(ok, (QVariantMap{{"trusted", true}, {"publisher", "Brackwell Labs"}}));

    struct Case {
        const char* name;
        QVariant arguments;
        QString code;
        QString message;
        // An invalid QVariant for malformed arguments, but a QString for a refused artifact, even
        // when empty; the two don't compare equal.
        QVariant details;
    };
    const QString refused = QStringLiteral("Browser artifact is not trusted.");
    // The number 7 could be converted to a string and is still an argument error, so the type
    // itself counts. An empty path is a string, passes that stage and gets the verdict's code
    // instead.
    const std::vector<Case> cases = {
        {"not a map", QStringLiteral("a.zip"), "artifact_arguments_invalid", {}, {}},
        {"no expected publisher", QVariantMap{{"path", file}}, "artifact_arguments_invalid", {}, {}},
        {"number as path", QVariantMap{{"path", 7}, {"expectedPublisher", "x"}}, "artifact_arguments_invalid", {}, {}},
        {"empty path", QVariantMap{{"path", ""}, {"expectedPublisher", "x"}}, "publisher_not_configured", refused, QString()},
        {"mismatch", QVariantMap{{"path", file}, {"expectedPublisher", "Other"}}, "authenticode_publisher_mismatch", refused,
         QStringLiteral("Brackwell Labs")},
    };
    for (const Case& c : cases) {
        try {
            handleVerifyArtifact(c.arguments, key);
            // Reached when the call returns normally, which would mean the bad arguments were
            // accepted.
            ADD_FAILURE() << c.name << " was trusted";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
            EXPECT_EQ(e.platformMessage(), c.message) << c.name;
            EXPECT_EQ(e.details(), c.details) << c.name;
        }
    }
}

TEST(FloatingPanel, ClampsEachAxisToTheWorkAreaWithAScaledMargin)
{
    // The margin is 24 times the scale: 24 * 1.25 = 30 and 24 * 1.5 = 36.
    EXPECT_EQ(panelMargin(1.0), 24);
    EXPECT_EQ(panelMargin(1.25), 30);
    EXPECT_EQ(panelMargin(1.5), 36);
    const QRect area(0, 0, 1920, 1040);
    struct Case {
        const char* name;
        QRect frame;
        double scale;
        QPoint expected;
    };
    // With margins, x may run from 24 to 1920 - 24 - 400 = 1496 for a 400 wide panel, so 1700
    // becomes 1496. A 1900 wide panel exceeds 1920 - 48 = 1872, so the margin is dropped and x
    // ends at 1920 - 1900 = 20. At 2000 it cannot fit at all and starts at 0. The axes are
    // independent: a panel 1100 high goes to y 0 while x still gets its 24.
    const std::vector<Case> cases = {
        {"inside stays", {100, 100, 400, 300}, 1.0, {100, 100}},
        {"over the right edge", {1700, 100, 400, 300}, 1.0, {1920 - 24 - 400, 100}},
        {"over the right edge at 1.25", {1700, 100, 400, 300}, 1.25, {1920 - 30 - 400, 100}},
        {"over the bottom-left at 1.5", {-50, 900, 400, 300}, 1.5, {36, 1040 - 36 - 300}},
        {"wider than area minus margins: flush", {500, 100, 1900, 300}, 1.0, {20, 100}},
        {"wider than the area: start edge", {500, 100, 2000, 300}, 1.0, {0, 100}},
        {"too tall keeps the horizontal margin", {-10, 50, 400, 1100}, 1.0, {24, 0}},
        {"work area not at the origin", {1900, 10, 200, 200}, 1.0, {1920 + 24, 24}},
    };
    for (const Case& c : cases) {
        // The word "origin" in a row's name selects the second work area, so renaming that row
        // changes what it tests. There x 1900 lies left of the area and moves to 1920 + 24 = 1944.
        const QRect work = QString::fromLatin1(c.name).contains(QLatin1String("origin")) ? QRect(1920, 0, 1280, 1000) : area;
        EXPECT_EQ(clampToWorkArea(c.frame, work, c.scale), c.expected) << c.name;
    }
}

} // namespace
