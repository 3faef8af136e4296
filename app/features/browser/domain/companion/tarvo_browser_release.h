#pragma once

// What the companion browser's releases are made of and how their failures are named. Nothing of
// a release is trusted on arrival: the manifest is signed, the archive pinned by size and digest,
// every unpacked file pinned by a signed inventory and every program file signed by the maker.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

namespace tarvo {

namespace tarvo_browser {

inline constexpr qint64 kMaxReleaseSequence = 9007199254740991LL; // 2^53 - 1
inline constexpr qint64 kMinArchiveBytes = 10485760;
inline constexpr qint64 kMaxArchiveBytes = 1073741824;
inline constexpr qint64 kMaxManifestBytes = 65536;
inline constexpr qint64 kMaxInventoryBytes = 8388608;
inline constexpr qint64 kMaxAttestationBytes = 16777216;
inline constexpr int kMaxInventoryEntries = 50000;
inline constexpr int kMaxSignedPrograms = 1000;
inline constexpr qint64 kMaxExpandedBytes = 4294967296LL;
inline constexpr qint64 kMinExecutableBytes = 1048576;

// The program the release must hold ("TarvoBrowser.exe" on Windows) and its media extension.
inline const QString kExecutableName = QStringLiteral("TarvoBrowser");
inline const QString kExtensionPackageName = QStringLiteral("tarvo_media_tools.crx");
inline const QString kInventoryName = QStringLiteral("tarvo-browser-inventory.json");
inline const QString kAttestationName = QStringLiteral("tarvo-browser-inventory.attestation.json");

// The failure codes, in the order the reduction tests them: a longer code that contains a shorter
// one comes first.
const QStringList& failureCodes();
inline const QString kInstallFailed = QStringLiteral("browser_install_failed");

// The first code that occurs in the failure's text, else "browser_install_failed".
QString errorCodeOfText(const QString& text);
QString errorCodeOf(const std::exception& failure);

bool isSemanticVersion(const QString& version);
bool isReleaseSequence(const QJsonValue& value);
// < 0, 0, > 0 as a is older, equal or newer than b.
int compareSemanticVersions(const QString& a, const QString& b);
// The candidate against the installed release: by sequence when the installed one has one.
int compareReleases(const QString& candidateVersion, qint64 candidateSequence, const QString& installedVersion,
                    std::optional<qint64> installedSequence);
QString releaseDirectoryName(const QString& version, std::optional<qint64> releaseSequence);

// A relative archive or inventory name that can be written on any file system of the maker's
// platforms: no drive, no absolute path, no empty, "." or ".." segment, no device name.
bool isSafeWindowsArchiveEntry(const QString& name);

// Strict unpadded base64url; FormatException with the code given when it is not.
QByteArray decodeBase64Url(const QJsonValue& value, const QString& failureCode,
                           std::optional<int> expectedLength = std::nullopt);
QString encodeBase64Url(const QByteArray& bytes);

// An https address with a host, no user information, no fragment and no port but 443.
bool isPlainHttpsAddress(const QUrl& url);

} // namespace tarvo_browser

struct TarvoBrowserArtifactManifest {
    QString version;
    qint64 releaseSequence = 0;
    QUrl downloadUrl;
    QString sha256;
    qint64 sizeBytes = 0;
    bool operator==(const TarvoBrowserArtifactManifest&) const = default;

    // Throws FormatException with "browser_manifest_schema_invalid", "browser_manifest_fields_invalid",
    // "browser_download_origin_invalid" or "browser_manifest_origin_invalid".
    static TarvoBrowserArtifactManifest fromJson(const QJsonObject& payload, const QStringList& allowedHosts,
                                                 const QUrl& manifestUrl);
};

} // namespace tarvo
