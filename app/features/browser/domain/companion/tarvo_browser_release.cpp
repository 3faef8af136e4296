/*
 * Validates and compares the data that describes a companion browser release, and reduces failures
 * to known codes. The functions in tarvo_browser keep no state beyond constant tables and
 * patterns. TarvoBrowserArtifactManifest::fromJson combines them to turn a payload into typed
 * fields, and does not itself check a signature. Refusals travel as a FormatException carrying a
 * code, and errorCodeOf searches the text of an exception for such codes.
 */
#include "features/browser/domain/companion/tarvo_browser_release.h"

#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace tarvo {

namespace tarvo_browser {

// Order matters because codes are found by substring: "browser_authenticode_untrusted" contains
// "authenticode_untrusted", and with the shorter one first the longer could not be reported.
const QStringList& failureCodes()
{
    static const QStringList codes{
        QStringLiteral("browser_manifest_not_configured"),
        QStringLiteral("browser_update_key_not_configured"),
        QStringLiteral("browser_update_key_invalid"),
        QStringLiteral("browser_manifest_envelope_invalid"),
        QStringLiteral("browser_manifest_payload_invalid"),
        QStringLiteral("browser_manifest_signature_invalid"),
        QStringLiteral("browser_manifest_schema_invalid"),
        QStringLiteral("browser_manifest_fields_invalid"),
        QStringLiteral("browser_download_origin_invalid"),
        QStringLiteral("browser_archive_length_mismatch"),
        QStringLiteral("browser_archive_too_large"),
        QStringLiteral("browser_archive_incomplete"),
        QStringLiteral("browser_archive_sha256_mismatch"),
        QStringLiteral("browser_archive_entry_limit"),
        QStringLiteral("browser_archive_expanded_too_large"),
        QStringLiteral("browser_archive_path_invalid"),
        QStringLiteral("browser_inventory_missing"),
        QStringLiteral("browser_inventory_attestation_missing"),
        QStringLiteral("browser_inventory_attestation_invalid"),
        QStringLiteral("browser_inventory_attestation_mismatch"),
        QStringLiteral("browser_inventory_invalid"),
        QStringLiteral("browser_inventory_file_set_mismatch"),
        QStringLiteral("browser_inventory_file_mismatch"),
        QStringLiteral("browser_required_runtime_missing"),
        QStringLiteral("browser_executable_missing"),
        QStringLiteral("browser_publisher_not_configured"),
        QStringLiteral("browser_authenticode_untrusted"),
        QStringLiteral("publisher_not_configured"),
        QStringLiteral("authenticode_untrusted"),
        QStringLiteral("authenticode_publisher_missing"),
        QStringLiteral("authenticode_publisher_mismatch"),
        QStringLiteral("browser_version_directory_conflict"),
        QStringLiteral("browser_release_rollback_rejected"),
        QStringLiteral("browser_pe_inventory_too_large"),
        QStringLiteral("browser_install_root_unavailable"),
    };
    return codes;
}

QString errorCodeOfText(const QString& text)
{
    // A substring test finds the code even when the exception text puts other words around it.
    for (const QString& code : failureCodes())
        if (text.contains(code))
            return code;
    return kInstallFailed;
}

QString errorCodeOf(const std::exception& failure)
{
    // The application's own exceptions supply their text through toString(); for other standard
    // exceptions what() is read as UTF-8.
    if (const auto* known = dynamic_cast<const Exception*>(&failure))
        return errorCodeOfText(known->toString());
    return errorCodeOfText(QString::fromUtf8(failure.what()));
}

// Needs three numeric parts and allows a pre-release suffix: "1.2.3" and "1.2.3-beta.1" pass,
// while "1.2", "v1.2.3" and "1.2.3+5" do not.
bool isSemanticVersion(const QString& version)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+(?:-[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    return pattern.match(version).hasMatch();
}

// JSON numbers arrive as doubles, which represent every whole number exactly only up to this
// limit. Text, 0 and 1.5 are refused, so the later cast to qint64 loses nothing.
bool isReleaseSequence(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::floor(number) == number && number >= 1 && number <= static_cast<double>(kMaxReleaseSequence);
}

namespace {

// With leading zeros gone, the longer number is the larger: "10" beats "9", though plain text
// order would say the opposite. Callers may rely only on the sign of the result.
int compareNumberTexts(const QString& a, const QString& b)
{
    // Digits only (the pattern says so): compare without overflow by length, then by text.
    QString left = a, right = b;
    // The last digit always stays, so "000" becomes "0" rather than an empty text.
    while (left.size() > 1 && left.startsWith(QLatin1Char('0')))
        left.remove(0, 1);
    while (right.size() > 1 && right.startsWith(QLatin1Char('0')))
        right.remove(0, 1);
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return QString::compare(left, right);
}

} // namespace

int compareSemanticVersions(const QString& a, const QString& b)
{
    // The first dash ends the numeric part; further dashes belong to the pre-release suffix.
    const qsizetype dashA = a.indexOf(QLatin1Char('-'));
    const qsizetype dashB = b.indexOf(QLatin1Char('-'));
    const QStringList coreA = (dashA < 0 ? a : a.left(dashA)).split(QLatin1Char('.'));
    const QStringList coreB = (dashB < 0 ? b : b.left(dashB)).split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        // A missing part counts as 0, which keeps the comparison defined for text that
        // isSemanticVersion would refuse.
        const int order = compareNumberTexts(coreA.value(i, QStringLiteral("0")), coreB.value(i, QStringLiteral("0")));
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // With equal numbers, the version without a suffix is newer: "1.0.0" comes after "1.0.0-beta".
    if ((dashA < 0) != (dashB < 0))
        return dashA < 0 ? 1 : -1;
    // Two suffixes on the same numbers are ordered as text, so "1.0.0-alpha" comes before
    // "1.0.0-beta".
    const int order = QString::compare(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareReleases(const QString& candidateVersion, qint64 candidateSequence, const QString& installedVersion,
                    std::optional<qint64> installedSequence)
{
    // Once the installed release has a sequence, the version texts no longer count: a candidate
    // "2.0.0" with sequence 5 is older than an installed "1.0.0" with sequence 7.
    if (installedSequence)
        return candidateSequence < *installedSequence ? -1 : (candidateSequence > *installedSequence ? 1 : 0);
    return compareSemanticVersions(candidateVersion, installedVersion);
}

// Version "1.2.3" with sequence 7 gives "1.2.3-r7", so two releases of the same version get
// different directories.
QString releaseDirectoryName(const QString& version, std::optional<qint64> releaseSequence)
{
    if (!releaseSequence)
        return version;
    return version + QStringLiteral("-r") + QString::number(*releaseSequence);
}

bool isSafeWindowsArchiveEntry(const QString& name)
{
    // A colon would allow a drive letter or an alternate data stream, and a null character would
    // end the name early in C interfaces.
    if (name.isEmpty() || name.contains(QChar(0)) || name.contains(QLatin1Char(':')))
        return false;
    QString normalized = name;
    // Windows accepts both separators, so they are unified before splitting; otherwise "..\x"
    // would pass as a single segment.
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A directory entry may end in a slash, which would otherwise leave an empty last segment. A
    // name made only of slashes becomes empty and is refused.
    while (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    if (normalized.isEmpty())
        return false;
    // Device names are reserved with an extension too: "nul.txt" is refused, while "console.txt"
    // passes.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(?:\\.|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& segment : normalized.split(QLatin1Char('/'))) {
        // A leading slash produces an empty first segment, so this also refuses absolute paths
        // such as "/a", besides "a//b" and "a/../b".
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
        // Windows drops trailing dots and spaces, so "a.txt." would end up on the same file as
        // "a.txt".
        if (segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')))
            return false;
        if (device.match(segment).hasMatch())
            return false;
    }
    return true;
}

// Every refusal throws the caller's code, so the failure names the field being read rather than
// the decoding step. Empty text is refused as well, because the pattern needs at least one
// character.
QByteArray decodeBase64Url(const QJsonValue& value, const QString& failureCode, std::optional<int> expectedLength)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!value.isString())
        throw FormatException(failureCode);
    const QString text = value.toString();
    if (text.contains(QLatin1Char('=')) || !alphabet.match(text).hasMatch())
        throw FormatException(failureCode);
    // A length of 1 modulo 4 cannot come from any byte string.
    if (text.size() % 4 == 1)
        throw FormatException(failureCode);
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw FormatException(failureCode);
    // The expected length counts decoded bytes, not characters: 43 characters give 32 bytes.
    if (expectedLength && decoded.decoded.size() != *expectedLength)
        throw FormatException(failureCode);
    return decoded.decoded;
}

// Leaves out the padding because decodeBase64Url refuses it. Empty input gives empty text, which
// does not decode back.
QString encodeBase64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isPlainHttpsAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasFragment() && (url.port() == -1 || url.port() == 443);
}

} // namespace tarvo_browser

// Checks go from the set of names to the field values to the addresses, and the first failure
// decides the code. The manifest is filled only after all of them pass, so no partly read value
// gets out.
TarvoBrowserArtifactManifest TarvoBrowserArtifactManifest::fromJson(const QJsonObject& payload,
                                                                     const QStringList& allowedHosts,
                                                                     const QUrl& manifestUrl)
{
    static const QSet<QString> names{QStringLiteral("version"), QStringLiteral("releaseSequence"),
                                     QStringLiteral("downloadUrl"), QStringLiteral("sha256"),
                                     QStringLiteral("sizeBytes")};
    const QStringList keys = payload.keys();
    // The names must match exactly; an additional field is refused just like a missing one, so
    // extending the manifest means changing this set and the count.
    if (keys.size() != 5 || QSet<QString>(keys.begin(), keys.end()) != names)
        throw FormatException(QStringLiteral("browser_manifest_schema_invalid"));

    static const QRegularExpression digest(QStringLiteral("^[a-fA-F0-9]{64}$"));
    const QJsonValue version = payload.value(QStringLiteral("version"));
    const QJsonValue sequence = payload.value(QStringLiteral("releaseSequence"));
    const QJsonValue address = payload.value(QStringLiteral("downloadUrl"));
    const QJsonValue sha = payload.value(QStringLiteral("sha256"));
    const QJsonValue size = payload.value(QStringLiteral("sizeBytes"));
    // Both bounds are allowed, and the size must be a whole number, so the cast at the end is
    // exact.
    const bool sizeValid = size.isDouble() && std::floor(size.toDouble()) == size.toDouble() &&
                           size.toDouble() >= tarvo_browser::kMinArchiveBytes &&
                           size.toDouble() <= tarvo_browser::kMaxArchiveBytes;
    if (!version.isString() || !tarvo_browser::isSemanticVersion(version.toString()) ||
        !tarvo_browser::isReleaseSequence(sequence) || !address.isString() || !sha.isString() ||
        !digest.match(sha.toString()).hasMatch() || !sizeValid)
        throw FormatException(QStringLiteral("browser_manifest_fields_invalid"));

    // Strict parsing refuses a malformed address instead of repairing it. The host must equal an
    // entry of allowedHosts, which therefore has to be lower-case; a subdomain needs its own
    // entry.
    const QUrl download(address.toString(), QUrl::StrictMode);
    if (!tarvo_browser::isPlainHttpsAddress(download) ||
        !allowedHosts.contains(download.host().toLower()))
        throw FormatException(QStringLiteral("browser_download_origin_invalid"));
    if (manifestUrl.scheme() != QLatin1String("https"))
        throw FormatException(QStringLiteral("browser_manifest_origin_invalid"));

    TarvoBrowserArtifactManifest manifest;
    manifest.version = version.toString();
    manifest.releaseSequence = static_cast<qint64>(sequence.toDouble());
    manifest.downloadUrl = download;
    // Either case is accepted in the payload, but one form is kept so that digests can be compared
    // as text.
    manifest.sha256 = sha.toString().toLower();
    manifest.sizeBytes = static_cast<qint64>(size.toDouble());
    return manifest;
}

} // namespace tarvo
