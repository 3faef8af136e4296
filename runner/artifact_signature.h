#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tarvo {

// The key that signs downloaded components, and the publisher name it stands for.
struct ArtifactSigningKey {
    QByteArray publicKey; // Ed25519, 32 bytes
    QString publisher;
};

// The maker's pinned key (the managed tools' signing key) and its name, fixed at build time.
ArtifactSigningKey pinnedArtifactSigningKey();

struct SignatureVerdict {
    bool trusted = false;
    QString publisher;
    QString errorCode;
    bool operator==(const SignatureVerdict&) const = default;
};

// Checks the detached signature "<path>.sig" (64 raw bytes, Ed25519 over the whole file) with the
// key, and that the key's publisher is the expected one (letter case ignored).
SignatureVerdict verifyFileSignature(const QString& path, const QString& expectedPublisher, const ArtifactSigningKey& key);

// "verifyAuthenticode" of the browser-artifact channel: {"trusted": true, "publisher": name}, or a
// PlatformException with the verdict's code.
QVariant handleVerifyArtifact(const QVariant& arguments, const ArtifactSigningKey& key);

} // namespace tarvo
