#include "features/vault/data/vault_key_service_impl.h"

#include "core/errors/general_errors.h"
#include "core/storage/secure_credential_backends.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_private_files.h"
#include "features/vault/domain/vault_exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

constexpr char kCrockfordAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

SecureBytes utf8Secret(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return SecureBytes::takeFrom(bytes);
}

std::optional<QByteArray> decodeKeystoreBase64(const QString& text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0)
        return std::nullopt;
    return *decoded;
}

} // namespace

VaultKeyServiceImpl::VaultKeyServiceImpl(std::shared_ptr<VaultCryptoService> crypto, std::shared_ptr<VaultPathResolver> paths,
                                         std::shared_ptr<SecretBackend> secrets, TimeSource now)
    : m_crypto(std::move(crypto)), m_paths(std::move(paths)), m_secrets(std::move(secrets)), m_now(std::move(now))
{
}

VaultKeyServiceImpl::~VaultKeyServiceImpl() { lock(); }

QCoro::Task<bool> VaultKeyServiceImpl::isConfigured() { co_return QFileInfo::exists(m_paths->keystoreFile()); }

QCoro::Task<bool> VaultKeyServiceImpl::isPinModeAvailable()
{
    if (m_pinAvailable)
        co_return *m_pinAvailable;
    bool available = false;
    if (m_secrets) {
        const QString key = QString::fromLatin1(kProbeKey);
        try {
            QCoro::Task<void> writing = m_secrets->write(key, QStringLiteral("ok"));
            co_await writing;
            QCoro::Task<std::optional<QString>> reading = m_secrets->read(key);
            const std::optional<QString> value = co_await reading;
            QCoro::Task<void> removing = m_secrets->remove(key);
            co_await removing;
            available = value == QStringLiteral("ok");
        } catch (...) {
            available = false;
        }
    }
    m_pinAvailable = available;
    co_return available;
}

QCoro::Task<SecureBytes> VaultKeyServiceImpl::secretBytes(VaultUnlockMode mode, QString secret, bool creating)
{
    SecureBytes typed = utf8Secret(secret);
    if (mode == VaultUnlockMode::passphrase)
        co_return typed;
    const QString key = QString::fromLatin1(kDeviceSecretKey);
    if (creating) {
        QCoro::Task<bool> probing = isPinModeAvailable();
        if (!co_await probing || !m_secrets)
            throw VaultSetupException(QStringLiteral("secure_storage_unavailable"));
        SecureBytes device(32);
        randombytes_buf(device.data(), device.size());
        const QString encoded =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(device.data()), int(device.size())).toBase64());
        QCoro::Task<void> writing = m_secrets->write(key, encoded);
        co_await writing;
        QCoro::Task<std::optional<QString>> reading = m_secrets->read(key);
        const std::optional<QString> back = co_await reading;
        if (back != encoded)
            throw VaultSetupException(QStringLiteral("secure_storage_unavailable"));
        co_return typed.concat(device);
    }
    std::optional<QString> stored;
    bool readFailed = !m_secrets;
    if (m_secrets) {
        try {
            QCoro::Task<std::optional<QString>> reading = m_secrets->read(key);
            stored = co_await reading;
        } catch (...) {
            readFailed = true;
        }
    }
    std::optional<QByteArray> device = stored ? decodeKeystoreBase64(*stored) : std::nullopt;
    if (readFailed || !device || device->isEmpty())
        throw VaultAuthException(QStringLiteral("device_secret_missing"));
    co_return typed.concat(SecureBytes::takeFrom(*device));
}

QCoro::Task<VaultSetupResult> VaultKeyServiceImpl::setup(VaultUnlockMode mode, QString secret)
{
    QCoro::Task<bool> checking = isConfigured();
    if (co_await checking)
        throw VaultSetupException(QStringLiteral("already_configured"));
    const int minimum = mode == VaultUnlockMode::pin ? kPinMinLength : kPassphraseMinLength;
    if (secret.size() < minimum)
        throw VaultSetupException(QStringLiteral("secret_too_short"));

    auto masterKey = std::make_shared<SecureBytes>(m_crypto->generateMasterKey());
    QCoro::Task<SecureBytes> deriving = secretBytes(mode, secret, true);
    const SecureBytes bytes = co_await deriving;
    QCoro::Task<QByteArray> wrapping = m_crypto->wrapMasterKey(*masterKey, bytes);
    const QByteArray wrapped = co_await wrapping;

    const QString recoveryCode = generateRecoveryCode();
    const SecureBytes recoveryBytes = utf8Secret(normalizeRecoveryCode(recoveryCode));
    QCoro::Task<QByteArray> wrappingRecovery = m_crypto->wrapMasterKey(*masterKey, recoveryBytes);
    const QByteArray recoveryWrapped = co_await wrappingRecovery;
    const QByteArray recoveryFile = QByteArrayLiteral("{\"type\":\"tarvo.vault.recovery\",\"v\":1,\"wrapped\":\"")
                                    + recoveryWrapped.toBase64() + QByteArrayLiteral("\"}");

    m_paths->ensureLayout();
    writeKeystore(Keystore{name(mode), QString::fromLatin1(wrapped.toBase64()), 0, std::nullopt});
    lock();
    m_masterKey = masterKey;
    co_return VaultSetupResult{recoveryFile, recoveryCode};
}

QCoro::Task<VaultKey> VaultKeyServiceImpl::unlock(QString secret)
{
    Keystore keystore = readKeystore();
    const int failed = keystore.failedAttempts;
    const qint64 now = m_now().toMSecsSinceEpoch();
    if (const int wait = throttleSeconds(failed); wait > 0 && keystore.lastFailedAtMs) {
        if (*keystore.lastFailedAtMs > now) {
            // The last wrong secret is dated in the future: the clock was set back since. The wait
            // runs from now, and the keystore keeps that start, or every attempt until the clock
            // caught up would be told to come back in a few seconds and refused again then.
            keystore.lastFailedAtMs = now;
            writeKeystore(keystore);
        }
        const qint64 until = *keystore.lastFailedAtMs + qint64(wait) * 1000;
        if (now < until)
            throw VaultThrottledException(int((until - now) / 1000) + 1);
    }
    const std::optional<VaultUnlockMode> mode = vaultUnlockModeFromName(keystore.mode);
    if (!mode)
        throw FormatException(QStringLiteral("vault_unknown_mode"));
    QCoro::Task<SecureBytes> deriving = secretBytes(*mode, secret, false);
    const SecureBytes bytes = co_await deriving;
    const std::optional<QByteArray> wrapped = decodeKeystoreBase64(keystore.wrapped);
    if (!wrapped)
        throw VaultCryptoException(QStringLiteral("bad_format"));

    std::optional<SecureBytes> opened;
    bool wrongKey = false;
    try {
        QCoro::Task<SecureBytes> unwrapping = m_crypto->unwrapMasterKey(bytes, *wrapped);
        opened = co_await unwrapping;
    } catch (const VaultCryptoException& e) {
        if (e.code() != QStringLiteral("wrong_key"))
            throw;
        wrongKey = true;
    }
    if (wrongKey) {
        keystore.failedAttempts = failed + 1;
        keystore.lastFailedAtMs = m_now().toMSecsSinceEpoch();
        writeKeystore(keystore);
        throw VaultAuthException(QStringLiteral("wrong_secret"));
    }
    keystore.failedAttempts = 0;
    keystore.lastFailedAtMs.reset();
    writeKeystore(keystore);
    lock();
    m_masterKey = std::make_shared<SecureBytes>(std::move(*opened));
    // Copied on purpose: co_return of a member would move the held key out of the service.
    VaultKey held = m_masterKey;
    co_return held;
}

void VaultKeyServiceImpl::lock()
{
    if (m_masterKey) {
        m_masterKey->wipe();
        m_masterKey.reset();
    }
}

QCoro::Task<void> VaultKeyServiceImpl::reset()
{
    lock();
    if (QFileInfo::exists(m_paths->keystoreFile()))
        QFile::remove(m_paths->keystoreFile());
    if (m_secrets) {
        try {
            QCoro::Task<void> removing = m_secrets->remove(QString::fromLatin1(kDeviceSecretKey));
            co_await removing;
        } catch (...) {
            // A device secret left behind opens nothing without its keystore.
        }
    }
}

QString VaultKeyServiceImpl::generateRecoveryCode()
{
    ensureCryptoLibrary();
    QString code;
    for (int group = 0; group < 4; ++group) {
        if (group > 0)
            code += QLatin1Char('-');
        for (int i = 0; i < 5; ++i)
            code += QLatin1Char(kCrockfordAlphabet[randombytes_uniform(32)]);
    }
    return code;
}

QString VaultKeyServiceImpl::normalizeRecoveryCode(const QString& code)
{
    QString out = code;
    out.remove(QLatin1Char('-'));
    out.remove(QLatin1Char(' '));
    return out.toUpper();
}

int VaultKeyServiceImpl::throttleSeconds(int failedAttempts)
{
    if (failedAttempts < 3)
        return 0;
    // 2^(n-2) passes 30 from n = 7 on.
    return failedAttempts >= 7 ? 30 : 1 << (failedAttempts - 2);
}

VaultKeyServiceImpl::Keystore VaultKeyServiceImpl::readKeystore() const
{
    const QString path = m_paths->keystoreFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot read the keystore"), path, file.errorString(),
                                  file.exists() ? EACCES : ENOENT);
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject object = json.object();
    if (error.error != QJsonParseError::NoError || !json.isObject() || !object.value(QStringLiteral("mode")).isString()
        || !object.value(QStringLiteral("wrapped")).isString())
        throw FormatException(QStringLiteral("vault_keystore_unreadable"));
    Keystore keystore;
    keystore.mode = object.value(QStringLiteral("mode")).toString();
    keystore.wrapped = object.value(QStringLiteral("wrapped")).toString();
    const QJsonValue failed = object.value(QStringLiteral("failedAttempts"));
    keystore.failedAttempts = failed.isDouble() ? std::max(0, failed.toInt()) : 0;
    const QJsonValue last = object.value(QStringLiteral("lastFailedAtMs"));
    if (last.isDouble())
        keystore.lastFailedAtMs = qint64(last.toDouble());
    return keystore;
}

void VaultKeyServiceImpl::writeKeystore(const Keystore& keystore) const
{
    // Written by hand: the member order is part of the format and QJsonDocument sorts members.
    const QByteArray bytes = QByteArrayLiteral("{\"v\":1,\"mode\":\"") + keystore.mode.toUtf8()
                             + QByteArrayLiteral("\",\"wrapped\":\"") + keystore.wrapped.toLatin1()
                             + QByteArrayLiteral("\",\"failedAttempts\":") + QByteArray::number(keystore.failedAttempts)
                             + QByteArrayLiteral(",\"lastFailedAtMs\":")
                             + (keystore.lastFailedAtMs ? QByteArray::number(*keystore.lastFailedAtMs)
                                                        : QByteArrayLiteral("null"))
                             + '}';
    writeVaultFileAtomically(m_paths->keystoreFile(), bytes);
}

} // namespace tarvo
