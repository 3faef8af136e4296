/*
 * Makes what an update test needs to act as the publisher: an Ed25519 key pair, a fixed byte
 * sequence as package content, its SHA-256 in hex, and a package file with its detached signature.
 * The content is recomputed identically on each call, so the file, the signature and a hash or
 * size a test takes separately agree without being passed around.
 */
#pragma once

// The maker's side of a release in tests: a fixture signing key and a small package.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sodium.h>

namespace tarvo::test {

struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
    static KeyPair make()
    {
        // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so
        // making several pairs in one process passes.
        EXPECT_GE(sodium_init(), 0);
        KeyPair pair;
        pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                            reinterpret_cast<unsigned char*>(pair.secretKey.data()));
        return pair;
    }
    QByteArray sign(const QByteArray& content) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()), content.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

inline QByteArray packageContent()
{
    QByteArray content;
    // Starts 7, 138, 18 (269 % 251) and repeats after 251 bytes; nothing is random, so separate
    // calls compare equal.
    for (int i = 0; i < 5000; ++i)
        content.append(char((i * 131 + 7) % 251));
    return content;
}

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// packageContent() at path with the maker's detached signature beside it ("<path>.sig").
inline QString writeSignedPackage(const QString& path, const KeyPair& maker)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(packageContent());
    file.close();
    QFile signature(path + QStringLiteral(".sig"));
    EXPECT_TRUE(signature.open(QIODevice::WriteOnly));
    signature.write(maker.sign(packageContent()));
    return path;
}

} // namespace tarvo::test
