#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvo {

// The verdicts of a tool's signature check, worded for the user.
inline const QString kToolSignatureRejected = QStringLiteral(
    "The downloaded media tool is not signed by the expected publisher with a valid Ed25519 signature.");
QString toolSignatureUnverifiable(const QString& error);
// A build made without the maker's key cannot trust any release, so it installs none; the system's
// own packages are then the only way to the tools.
inline const QString kToolSigningKeyMissing = QStringLiteral(
    "This build carries no signing key, so it cannot install managed tools. Install yt-dlp and FFmpeg from "
    "your system's packages, then retry.");

// The maker's Ed25519 public key for tool signatures (32 bytes), fixed when the program is built.
QByteArray toolSigningPublicKey();
// Whether the bytes can be an Ed25519 public key at all (a build without a key has none).
bool isToolSigningKey(const QByteArray& publicKey);

// Checks a detached Ed25519 signature (RFC 8032, the plain scheme over the whole file, as
// `openssl pkeyutl -sign -rawin` makes it) with the given public key. Nothing when the file is
// accepted, otherwise the verdict text.
std::optional<QString> verifyToolSignature(const QString& path, const QByteArray& signature,
                                           const QByteArray& publicKey);

// The same check over bytes held in memory (a signed document's payload).
std::optional<QString> verifyToolSignatureOfBytes(const QByteArray& bytes, const QByteArray& signature,
                                                  const QByteArray& publicKey);

// Lower-case hexadecimal SHA-256 of a file, streamed; throws FileSystemException when unreadable.
QString sha256OfFile(const QString& path);

} // namespace tarvo
