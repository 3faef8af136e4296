/*
 * Holds companion release handling to fixed answers, by running tables of good and bad input
 * through the archive entry check, the manifest parser, the signed envelope verifier, the
 * base64url decoder and the release ordering. Refusals arrive as exceptions, which `failureOf`
 * reduces to one code through `errorCodeOf`, so a row compares a single string. Manifest rows
 * start from the valid `payload()` and change at most one member, which ties the expected code to
 * that change. Signing keys are generated during the run, and the tests share no state.
 */
#include "core/errors/general_errors.h"
#include "core/platform/platform_exception.h"
#include "features/browser/data/companion/tarvo_browser_artifact_source.h"
#include "features/browser/domain/companion/tarvo_browser_release.h"
#include "support/companion_release_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

namespace tb = tarvo_browser;

// "passed" stands for no throw, so a refusal that stops happening shows up as a mismatch. Only
// exceptions derived from `std::exception` are reduced; others escape to the test runner. Codes
// outside the reported set come back as "browser_install_failed", so that answer alone doesn't
// tell which check refused.
QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& failure) {
        return tb::errorCodeOf(failure);
    }
    return QStringLiteral("passed");
}

// Names are judged path part by path part, the way Windows would resolve them. "sub/Lpt1" and
// "aux.txt" are refused because device names count in any folder, in any case and with an
// extension, while "console" and "com0" merely resemble one. "dir./x" is refused because Windows
// drops trailing dots and spaces, so the name on disk would differ from the one checked. An empty
// part is refused in "a//b" but tolerated at the end, as in "a//".
TEST(CompanionReleaseRules, EntryNamesRefuseWhatCouldLandOutsideOrOnADevice)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"TarvoBrowser", true}, {"locales/en-US.pak", true}, {"resources/", true}, {"a\\b", true},
        {"", false}, {"/etc/passwd", false}, {"a//b", false}, {"C:/x", false}, {"c:x", false},
        {"./a", false}, {"a/../b", false}, {"..", false}, {"dir./x", false}, {"dir /x", false},
        {"con", false}, {"aux.txt", false}, {"sub/Lpt1", false}, {"com9.dll", false}, {"com0", true},
        {"console", true}, {"a//", true}, {"/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tb::isSafeWindowsArchiveEntry(QString::fromUtf8(c.name)), c.safe) << c.name;
    // Kept out of the table because its `const char*` names end at the first NUL: the row would be
    // read as plain "a", which is allowed.
    EXPECT_FALSE(tb::isSafeWindowsArchiveEntry(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

// The size sits exactly on the lower limit, 10 * 1024 * 1024 = 10485760, so one byte less already
// fails. The member set is exact too: a sixth member or a lost one is a schema error, not a field
// error.
QJsonObject payload()
{
    return QJsonObject{{"version", "1.2.3"},
                       {"releaseSequence", 7},
                       {"downloadUrl", "https://releases.test/releases/1.2.3.zip"},
                       {"sha256", QString(64, QLatin1Char('a'))},
                       {"sizeBytes", 10485760}};
}

// Three kinds of refusal stay apart: a wrong set of members, a bad value, and a download address
// outside the allowed origins. Both size limits are inclusive, up to 1024^3 = 1073741824. The
// largest sequence is 2^53 - 1, the end of the range in which a double holds every integer
// exactly.
TEST(CompanionReleaseRules, ManifestPayloadTable)
{
    const QStringList hosts{QStringLiteral("releases.test"), QStringLiteral("cdn.test")};
    const QUrl manifestUrl(QStringLiteral("https://releases.test/manifest.json"));
    const struct {
        const char* label;
        std::function<void(QJsonObject&)> change;
        const char* code;
    } cases[] = {
        {"valid", [](QJsonObject&) {}, "passed"},
        {"smallest size", [](QJsonObject& p) { p["sizeBytes"] = 10485760; }, "passed"},
        {"largest size", [](QJsonObject& p) { p["sizeBytes"] = 1073741824; }, "passed"},
        {"size below", [](QJsonObject& p) { p["sizeBytes"] = 10485759; }, "browser_manifest_fields_invalid"},
        {"size above", [](QJsonObject& p) { p["sizeBytes"] = 1073741825; }, "browser_manifest_fields_invalid"},
        {"sequence 0", [](QJsonObject& p) { p["releaseSequence"] = 0; }, "browser_manifest_fields_invalid"},
        {"largest sequence", [](QJsonObject& p) { p["releaseSequence"] = 9007199254740991LL; }, "passed"},
        {"fractional sequence", [](QJsonObject& p) { p["releaseSequence"] = 1.5; }, "browser_manifest_fields_invalid"},
        {"sixth member", [](QJsonObject& p) { p["notes"] = "x"; }, "browser_manifest_schema_invalid"},
        {"missing member", [](QJsonObject& p) { p.remove("sha256"); }, "browser_manifest_schema_invalid"},
        {"bad version", [](QJsonObject& p) { p["version"] = "1.2"; }, "browser_manifest_fields_invalid"},
        {"short digest", [](QJsonObject& p) { p["sha256"] = "abc"; }, "browser_manifest_fields_invalid"},
        {"port 443", [](QJsonObject& p) { p["downloadUrl"] = "https://releases.test:443/a.zip"; }, "passed"},
        {"other allowed host", [](QJsonObject& p) { p["downloadUrl"] = "https://CDN.test/a.zip"; }, "passed"},
        {"port 8443", [](QJsonObject& p) { p["downloadUrl"] = "https://releases.test:8443/a.zip"; }, "browser_download_origin_invalid"},
        {"http", [](QJsonObject& p) { p["downloadUrl"] = "http://releases.test/a.zip"; }, "browser_download_origin_invalid"},
        {"user information", [](QJsonObject& p) { p["downloadUrl"] = "https://u:p@releases.test/a.zip"; }, "browser_download_origin_invalid"},
        {"fragment", [](QJsonObject& p) { p["downloadUrl"] = "https://releases.test/a.zip#x"; }, "browser_download_origin_invalid"},
        {"foreign host", [](QJsonObject& p) { p["downloadUrl"] = "https://elsewhere.test/a.zip"; }, "browser_download_origin_invalid"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so a member removed or added by one change can't reach the
        // next.
        QJsonObject p = payload();
        c.change(p);
        EXPECT_EQ(failureOf([&] { TarvoBrowserArtifactManifest::fromJson(p, hosts, manifestUrl); }), QString::fromUtf8(c.code))
            << c.label;
    }
    // Upper-case hex is accepted but stored in lower case, so code reading `sha256` sees one
    // spelling.
    QJsonObject upper = payload();
    upper["sha256"] = QString(64, QLatin1Char('A'));
    EXPECT_EQ(TarvoBrowserArtifactManifest::fromJson(upper, hosts, manifestUrl).sha256, QString(64, QLatin1Char('a')));
    EXPECT_EQ(failureOf([&] { TarvoBrowserArtifactManifest::fromJson(payload(), hosts, QUrl("http://releases.test/m")); }),
              QStringLiteral("browser_install_failed")); // "browser_manifest_origin_invalid" is not a reported code
}

// The codes also fix the order of checks. The "a+b/" payload keeps a signature that doesn't belong
// to it, yet the payload code is expected, so decoding comes before the signature verdict. "[1]"
// is properly signed, so only its shape can refuse it. A different key id gives the same code as a
// different signer.
TEST(CompanionReleaseRules, EnvelopeChecksTable)
{
    const test::Ed25519Pair key = test::Ed25519Pair::generate();
    const test::Ed25519Pair other = test::Ed25519Pair::generate();
    const QByteArray body = R"({"a":1})";
    const QJsonObject good = test::signedEnvelope(body, QStringLiteral("k1"), key.secretKey);
    const struct {
        const char* label;
        QString keyId;
        // Empty and wrong-length keys are told apart: none means not configured, while 31 of the
        // 32 bytes of an Ed25519 key means invalid.
        QByteArray publicKey;
        QJsonObject envelope;
        const char* code;
    } cases[] = {
        {"valid", "k1", key.publicKey, good, "passed"},
        {"no key id", "", key.publicKey, good, "browser_update_key_not_configured"},
        {"bad key id", "-k", key.publicKey, good, "browser_update_key_not_configured"},
        {"no key", "k1", {}, good, "browser_update_key_not_configured"},
        {"short key", "k1", key.publicKey.left(31), good, "browser_update_key_invalid"},
        {"no signature", "k1", key.publicKey, QJsonObject{{"payload", good["payload"]}, {"keyId", "k1"}}, "browser_manifest_envelope_invalid"},
        {"padded signature", "k1", key.publicKey,
         QJsonObject{{"payload", good["payload"]}, {"keyId", "k1"}, {"signature", good["signature"].toString() + "=="}},
         "browser_manifest_envelope_invalid"},
        {"other signer", "k1", key.publicKey, test::signedEnvelope(body, "k1", other.secretKey), "browser_manifest_signature_invalid"},
        {"other key id", "k1", key.publicKey, test::signedEnvelope(body, "k2", key.secretKey), "browser_manifest_signature_invalid"},
        {"payload not an object", "k1", key.publicKey, test::signedEnvelope("[1]", "k1", key.secretKey), "browser_manifest_payload_invalid"},
        {"payload not base64url", "k1", key.publicKey,
         QJsonObject{{"payload", "a+b/"}, {"keyId", "k1"}, {"signature", good["signature"]}}, "browser_manifest_payload_invalid"},
    };
    for (const auto& c : cases) {
        // Built outside `failureOf`, so the constructor must accept even a bad key id or key; the
        // refusal is expected from `verify`.
        const Ed25519TarvoBrowserManifestVerifier verifier(c.keyId, c.publicKey);
        EXPECT_EQ(failureOf([&] { verifier.verify(c.envelope); }), QString::fromUtf8(c.code)) << c.label;
    }
    EXPECT_EQ(Ed25519TarvoBrowserManifestVerifier("k1", key.publicKey).verify(good), QJsonObject({{"a", 1}}));
}

TEST(CompanionReleaseRules, StrictBase64UrlAndFailureReduction)
{
    // Three characters carry 18 bits, enough for the two bytes of "hi", and no padding is
    // expected.
    EXPECT_EQ(tb::decodeBase64Url(QJsonValue("aGk"), "c"), QByteArray("hi"));
    // The second argument is the code to throw, so each caller names its own failure. A lone "a"
    // is refused because its 6 bits can't fill a byte.
    for (const QJsonValue& bad : {QJsonValue("aGk="), QJsonValue("a+k"), QJsonValue(""), QJsonValue(3), QJsonValue("a")})
        EXPECT_EQ(failureOf([&] { tb::decodeBase64Url(bad, "browser_inventory_attestation_invalid"); }),
                  QStringLiteral("browser_inventory_attestation_invalid"));
    // Asks for 3 bytes where "aGk" yields 2, so well-formed text of the wrong length is refused as
    // well.
    EXPECT_EQ(failureOf([] { tb::decodeBase64Url(QJsonValue("aGk"), "browser_manifest_envelope_invalid", 3); }),
              QStringLiteral("browser_manifest_envelope_invalid"));

    EXPECT_EQ(tb::errorCodeOf(PlatformException("authenticode_publisher_mismatch", "Browser artifact is not trusted.")),
              QStringLiteral("authenticode_publisher_mismatch"));
    EXPECT_EQ(tb::errorCodeOf(StateError("browser_authenticode_untrusted")), QStringLiteral("browser_authenticode_untrusted"));
    EXPECT_EQ(tb::errorCodeOf(StateError("browser_publisher_not_configured")), QStringLiteral("browser_publisher_not_configured"));
    EXPECT_EQ(tb::errorCodeOf(PlatformException("publisher_not_configured")), QStringLiteral("publisher_not_configured"));
    // Neither a "browser_" prefix nor, in the next check, being a `PlatformException` is enough to
    // have a code reported.
    EXPECT_EQ(tb::errorCodeOf(Exception("browser_manifest_http_302")), QStringLiteral("browser_install_failed"));
    EXPECT_EQ(tb::errorCodeOf(PlatformException("artifact_arguments_invalid")), QStringLiteral("browser_install_failed"));
}

// Parts compare as numbers, so 1.2.10 follows 1.2.9, and a pre-release comes before its release.
// The 20-digit major exceeds what 64 bits hold, so a comparison through a fixed-width integer
// would break that row.
TEST(CompanionReleaseRules, ReleaseOrder)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.2.3", "1.2.3-beta", 1}, {"1.2.10", "1.2.9", 1}, {"1.2.3-beta", "1.2.3-alpha", 1},
        {"1.2.3", "1.2.3", 0}, {"2.0.0", "10.0.0", -1}, {"1.2.3-alpha", "1.2.3", -1},
        {"99999999999999999999.0.0", "9.0.0", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tb::compareSemanticVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // A sequence, when the installed release has one, decides over the version text.
    EXPECT_EQ(tb::compareReleases("1.0.0", 5, "2.0.0", 4), 1);
    EXPECT_EQ(tb::compareReleases("3.0.0", 3, "2.0.0", 4), -1);
    // With no sequence on the second release, the 3 is ignored and the version text decides: 3.0.0
    // over 2.0.0.
    EXPECT_EQ(tb::compareReleases("3.0.0", 3, "2.0.0", std::nullopt), 1);
    // The sequence is part of the name, so two releases of one version with different sequences
    // get separate folders.
    EXPECT_EQ(tb::releaseDirectoryName("1.2.3", 7), QStringLiteral("1.2.3-r7"));
    EXPECT_EQ(tb::releaseDirectoryName("1.2.3", std::nullopt), QStringLiteral("1.2.3"));
}

} // namespace
} // namespace tarvo
