// The key service on a real vault folder: setup, unlock with its growing wait (on a fake clock,
// across a new instance as after a restart), the device secret of a PIN vault, recovery codes.
#include "core/errors/general_errors.h"
#include "core/storage/secure_credential_backends.h"
#include "core/utils/file_system_exception.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_exceptions.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "vault/vault_test_secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

using MemorySecrets = VaultMemorySecrets;

// Builds key services over one temporary vault folder and drives them through setup, unlock, lock
// and reset, reading keystore.json directly to see what each step left behind. The folder, the
// fake clock and the in-memory secret store belong to the fixture, while the service is made anew
// on demand, so whatever a second instance knows must have come from the file or the store.
// Failures come back from the helpers as strings, so one comparison covers both the kind of error
// and its code. Several tests rewrite the keystore between a lock and an unlock; the lock comes
// first so that the next unlock has to read the altered file.
class VaultKeys : public TempEnvTest {
protected:
    // The services read this clock live: tests advance it after an instance was built and expect
    // that instance to notice.
    FakeClock clock;
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::shared_ptr<VaultPathResolver> paths = std::make_shared<VaultPathResolver>(env.path(QStringLiteral("support/Vault")));

    // A null backend is allowed and stands for a machine without a secret store. Each call gives
    // an independent instance over the same folder and clock, which is how the tests imitate a
    // restart.
    std::unique_ptr<VaultKeyServiceImpl> service(std::shared_ptr<SecretBackend> backend)
    {
        return std::make_unique<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(), paths, std::move(backend),
                                                     clock.timeSource());
    }
    std::unique_ptr<VaultKeyServiceImpl> service() { return service(secrets); }

    // The open check does not stop the helper, because a fatal assertion cannot be used in a
    // function that returns a value. With a missing file the object is then empty and
    // failedAttempts would read as 0, but the test is already marked as failed.
    QJsonObject keystore()
    {
        QFile file(paths->keystoreFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Raw bytes, for checks that a parsed object cannot make: the order of the keys, and that a
    // refused call rewrote nothing.
    QByteArray keystoreBytes()
    {
        QFile file(paths->keystoreFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    template <class E>
    QString failureOf(QCoro::Task<VaultKey> task)
    {
        // Only E is caught, so another exception type escapes and fails the test instead of
        // passing as the expected one. The marker text returned on success can never equal an
        // error code.
        try {
            awaitTask(std::move(task));
        } catch (const E& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }
    QString setupFailure(VaultKeyServiceImpl& keys, VaultUnlockMode mode, const QString& secret)
    {
        // Setup errors are compared by code() where failureOf uses message(). The setup result,
        // recovery code included, is dropped, so tests that need it call setup themselves.
        try {
            awaitTask(keys.setup(mode, secret));
        } catch (const VaultSetupException& e) {
            return e.code();
        }
        return QStringLiteral("(no failure)");
    }
};

TEST_F(VaultKeys, SecretsBelowTheMinimumAreRefusedAndTheMinimumIsAccepted)
{
    struct Case {
        VaultUnlockMode mode;
        QString secret;
        bool accepted;
    };
    // Each mode is tried on both sides of its limit: three and four characters for a PIN, seven
    // and eight for a passphrase.
    const QList<Case> cases = {{VaultUnlockMode::pin, QStringLiteral("123"), false},
                               {VaultUnlockMode::pin, QStringLiteral("1234"), true},
                               {VaultUnlockMode::passphrase, QStringLiteral("seven77"), false},
                               {VaultUnlockMode::passphrase, QStringLiteral("eight888"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secret.toStdString());
        auto keys = service();
        // The accepted PIN of the second case leaves a keystore behind, and the third would then
        // fail with already_configured instead of secret_too_short. The first pass also shows that
        // a reset works on a folder with no vault in it.
        awaitTask(keys->reset());
        EXPECT_EQ(setupFailure(*keys, c.mode, c.secret), c.accepted ? QStringLiteral("(no failure)") : QStringLiteral("secret_too_short"));
        // A refused secret must leave neither a keystore nor a key in memory; an accepted one
        // leaves both, so setup ends with the vault unlocked.
        EXPECT_EQ(QFileInfo::exists(paths->keystoreFile()), c.accepted);
        EXPECT_EQ(keys->masterKey() != nullptr, c.accepted);
    }
}

TEST_F(VaultKeys, SetupWritesAPrivateKeystoreAndASecondSetupIsRefused)
{
    auto keys = service();
    const VaultSetupResult result = awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("a long passphrase")));
    ASSERT_TRUE(keys->masterKey());
    const QByteArray bytes = keystoreBytes();
    // Checked as text because QJsonObject returns its keys sorted and would hide the order in
    // which they were written.
    EXPECT_TRUE(bytes.startsWith("{\"v\":1,\"mode\":\"passphrase\",\"wrapped\":\"")) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith(",\"failedAttempts\":0,\"lastFailedAtMs\":null}")) << bytes.toStdString();
    // The key must be present with a null value. The text check above covers its presence, since
    // isNull alone would not tell how the file spells it.
    EXPECT_TRUE(keystore().value(QStringLiteral("lastFailedAtMs")).isNull());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(paths->keystoreFile()).constData(), &info), 0);
    // The mask drops the file type bits that stat returns in the same field, leaving only the
    // permissions: read and write for the owner here, and the search bit as well for the folder
    // below.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(paths->root()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const QString& dir : {paths->objectsDir(), paths->tmpDir(), paths->inboxDir()})
        EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(secrets->values.empty()) << "a passphrase vault keeps no device secret";

    // The PIN is long enough and the mode differs from the first, so the refusal can only come
    // from the existing keystore. The unchanged bytes then show that the first passphrase was not
    // replaced.
    EXPECT_EQ(setupFailure(*keys, VaultUnlockMode::pin, QStringLiteral("1234")), QStringLiteral("already_configured"));
    EXPECT_EQ(keystoreBytes(), bytes);
    EXPECT_FALSE(result.recoveryCode.isEmpty());
}

TEST_F(VaultKeys, TheRecoveryFileUnwrapsUnderTheCodeHoweverItIsTyped)
{
    auto keys = service();
    const VaultSetupResult result = awaitTask(keys->setup(VaultUnlockMode::pin, QStringLiteral("4711")));
    // Four groups of five characters joined by hyphens. The alphabet leaves out I, L, O and U,
    // which gives 32 symbols.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{5}(-[0-9A-HJKMNP-TV-Z]{5}){3}$"))
                    .match(result.recoveryCode)
                    .hasMatch())
        << result.recoveryCode.toStdString();
    const QJsonObject file = QJsonDocument::fromJson(result.recoveryFileBytes).object();
    EXPECT_TRUE(result.recoveryFileBytes.startsWith("{\"type\":\"tarvo.vault.recovery\",\"v\":1,\"wrapped\":\""));
    const QByteArray wrapped = QByteArray::fromBase64(file.value(QStringLiteral("wrapped")).toString().toLatin1());

    // Imitates a user who types the code in lower case with spaces for the hyphens. Normalizing
    // must bring this and the printed form to the same 20 characters, four groups of five without
    // separators.
    QString typed = result.recoveryCode.toLower();
    typed.replace(QLatin1Char('-'), QLatin1Char(' '));
    const QString normalized = VaultKeyServiceImpl::normalizeRecoveryCode(typed);
    EXPECT_EQ(normalized, VaultKeyServiceImpl::normalizeRecoveryCode(result.recoveryCode));
    EXPECT_EQ(normalized.size(), 20);
    const QByteArray code = normalized.toUtf8();
    DefaultVaultCryptoService crypto;
    // A separate crypto service opens the file with nothing but the normalized code, although this
    // is a PIN vault. Recovery therefore depends on neither the PIN nor the device secret.
    EXPECT_EQ(crypto.unwrapMasterKeyNow(SecureBytes(code.constData(), size_t(code.size())), wrapped), *keys->masterKey());
}

TEST_F(VaultKeys, WrongSecretsWaitLongerAndLongerAcrossARestart)
{
    {
        auto keys = service();
        awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("the right one")));
        keys->lock();
    }
    // The waits after the 3rd, 4th, 5th, 6th, 7th and 8th wrong secret.
    const QList<int> waits = {2, 4, 8, 16, 30, 30};
    // The index into the waits is failed - 3, so the third failure gives 2 s and the sixth 16 s.
    // The seventh gives 30 s where doubling would give 32, and the eighth stays there.
    for (int failed = 1; failed <= 8; ++failed) {
        SCOPED_TRACE(failed);
        // A new instance each time, as after a restart: the count lives in keystore.json.
        auto keys = service();
        EXPECT_EQ(failureOf<VaultAuthException>(keys->unlock(QStringLiteral("wrong"))), QStringLiteral("wrong_secret"));
        EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), failed);
        // JSON numbers are read as doubles. Milliseconds since 1970 lie far below 2^53, so the
        // conversion back to an integer loses nothing.
        EXPECT_EQ(qint64(keystore().value(QStringLiteral("lastFailedAtMs")).toDouble()), clock.now().toMSecsSinceEpoch());
        // The first two failures start no wait: 100 ms later the next attempt must be judged again
        // and not throttled.
        if (failed < 3) {
            clock.advance(100ms);
            continue;
        }
        const int wait = waits[failed - 3];
        const QByteArray before = keystoreBytes();
        clock.advance(500ms);
        try {
            // The right secret is used on purpose: during the wait even that is refused, so the
            // throttle is checked before the secret is.
            awaitTask(keys->unlock(QStringLiteral("the right one")));
            ADD_FAILURE() << "not throttled";
        } catch (const VaultThrottledException& e) {
            // The whole seconds left (wait - 0.5 s, fraction dropped) plus one.
            EXPECT_EQ(e.retryAfterSeconds(), wait - 1 + 1);
        }
        EXPECT_EQ(keystoreBytes(), before) << "a refused attempt writes nothing";
        // Together with the 500 ms above this is exactly the wait, for example 500 + 1500 = 2000
        // ms after the third failure. The next round expects wrong_secret, so an attempt at the
        // very end of the wait is already allowed.
        clock.advance(std::chrono::milliseconds(wait * 1000 - 500));
    }
    auto keys = service();
    EXPECT_TRUE(awaitTask(keys->unlock(QStringLiteral("the right one"))));
    // Success clears both the count and the time. The wrong secret that follows must therefore
    // count as 1 and not as 9.
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 0);
    EXPECT_TRUE(keystore().value(QStringLiteral("lastFailedAtMs")).isNull());
    keys->lock();
    EXPECT_EQ(failureOf<VaultAuthException>(keys->unlock(QStringLiteral("wrong"))), QStringLiteral("wrong_secret"));
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 1);
}

TEST_F(VaultKeys, AfterTheClockIsSetBackTheWaitAnnouncedIsTheWaitEnforced)
{
    {
        auto keys = service();
        awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("the right one")));
        keys->lock();
    }
    // Three wrong secrets while the clock runs a day ahead; then the clock is corrected.
    const QDateTime corrected = clock.now();
    // The recorded failure time will lie a day in the future once the clock is set back. Taken
    // literally it would keep the vault shut for a day and two seconds.
    clock.setNow(corrected.addDays(1));
    for (int failed = 1; failed <= 3; ++failed)
        EXPECT_EQ(failureOf<VaultAuthException>(service()->unlock(QStringLiteral("wrong"))), QStringLiteral("wrong_secret"));
    clock.setNow(corrected);

    auto expectWait = [&](int seconds) {
        try {
            // The temporary service lives until the whole expression ends, so it outlasts the task
            // that runs on it.
            awaitTask(service()->unlock(QStringLiteral("the right one")));
            ADD_FAILURE() << "not throttled";
        } catch (const VaultThrottledException& e) {
            EXPECT_EQ(e.retryAfterSeconds(), seconds);
        }
    };
    // The 2 s wait after a third wrong secret runs from the first attempt after the correction,
    // across a restart too (a new instance each time).
    expectWait(3);
    // The first refusal had the full 2 s ahead, reported as 2 + 1 = 3. After 1.5 s half a second
    // is left, whose whole part is 0, so 1 is reported. Another 1.5 s makes 3 s in all, past the
    // wait.
    clock.advance(1500ms);
    expectWait(1);
    // The refused attempts were not added to the count, which stays at the three wrong secrets.
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 3);
    clock.advance(1500ms);
    EXPECT_TRUE(awaitTask(service()->unlock(QStringLiteral("the right one"))));
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 0);
}

TEST_F(VaultKeys, AKeystoreAskingForEndlessKeyDerivationIsABadFormatNotAWrongSecret)
{
    auto keys = service();
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("the right one")));
    keys->lock();
    QJsonObject json = keystore();
    // The wrapped value is itself a JSON object in Base64, so it has to be decoded, changed and
    // encoded again before it goes back into the keystore.
    QJsonObject wrapped =
        QJsonDocument::fromJson(QByteArray::fromBase64(json.value(QStringLiteral("wrapped")).toString().toLatin1())).object();
    // The largest signed 32-bit integer. The other fields stay valid and the right passphrase is
    // used below, so this number alone must cause the refusal.
    wrapped.insert(QStringLiteral("t"), 2147483647);
    json.insert(QStringLiteral("wrapped"),
                QString::fromLatin1(QJsonDocument(wrapped).toJson(QJsonDocument::Compact).toBase64()));
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QFile file(paths->keystoreFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    EXPECT_EQ(failureOf<VaultCryptoException>(keys->unlock(QStringLiteral("the right one"))), QStringLiteral("bad_format"));
    // Any rewrite of the file, even one that only raised the counter, would change these bytes.
    EXPECT_EQ(keystoreBytes(), bytes) << "not counted as a wrong secret";
}

TEST_F(VaultKeys, AKeystoreWithoutAFailureTimeIsNeverThrottled)
{
    auto keys = service();
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("the right one")));
    keys->lock();
    QJsonObject json = keystore();
    // The setup left lastFailedAtMs null, so there is no moment from which a wait could run, and
    // even 50 failures must not delay the unlock. The file is written back indented, which the
    // reader has to accept as well.
    json.insert(QStringLiteral("failedAttempts"), 50);
    QFile file(paths->keystoreFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(json).toJson());
    file.close();
    EXPECT_TRUE(awaitTask(keys->unlock(QStringLiteral("the right one"))));
}

TEST_F(VaultKeys, LockZeroesTheKeyEveryHolderSees)
{
    auto keys = service();
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("the right one")));
    // Locking after the setup makes sure the key examined below is the one the unlock delivered.
    keys->lock();
    const VaultKey key = awaitTask(keys->unlock(QStringLiteral("the right one")));
    ASSERT_EQ(key->size(), 32u);
    // Without this check the later isZero test would also pass for a key that had been zero from
    // the start.
    EXPECT_FALSE(key->isZero());
    keys->lock();
    // The caller still holds its pointer, so lock must overwrite the shared bytes in place; merely
    // dropping the service's own reference would leave this copy readable.
    EXPECT_TRUE(key->isZero());
    EXPECT_FALSE(keys->masterKey());
}

TEST_F(VaultKeys, APinVaultNeedsItsDeviceSecret)
{
    auto keys = service();
    awaitTask(keys->setup(VaultUnlockMode::pin, QStringLiteral("0815")));
    ASSERT_EQ(secrets->values.count(QStringLiteral("vault_device_secret_v1")), 1u);
    // 44 characters are 32 bytes in Base64: eleven groups of four. The replacement secret used
    // later in this test has the same length.
    EXPECT_EQ(secrets->values[QStringLiteral("vault_device_secret_v1")].size(), 44);
    // The availability check behind a PIN setup must not leave its test entry in the store.
    EXPECT_EQ(secrets->values.count(QStringLiteral("_drux_vault_probe")), 0u);
    keys->lock();
    EXPECT_EQ(failureOf<VaultAuthException>(keys->unlock(QStringLiteral("0816"))), QStringLiteral("wrong_secret"));
    // This success sets the count back to 0 after the wrong PIN, so the later check for 0 speaks
    // only of the attempts made without a device secret.
    EXPECT_TRUE(awaitTask(keys->unlock(QStringLiteral("0815"))));
    keys->lock();

    // Without its device secret (gone, or its store failing) the PIN opens nothing, and the
    // attempt is not counted against the user.
    const QString stored = secrets->values[QStringLiteral("vault_device_secret_v1")];
    secrets->values.clear();
    EXPECT_EQ(failureOf<VaultAuthException>(keys->unlock(QStringLiteral("0815"))), QStringLiteral("device_secret_missing"));
    // The value is put back before the store is made to fail, so this case tests a failing read
    // and not a missing entry. The null backend after it is the third way to lack the secret, and
    // all three give the same code.
    secrets->values[QStringLiteral("vault_device_secret_v1")] = stored;
    secrets->failing = true;
    EXPECT_EQ(failureOf<VaultAuthException>(keys->unlock(QStringLiteral("0815"))), QStringLiteral("device_secret_missing"));
    EXPECT_EQ(failureOf<VaultAuthException>(service(nullptr)->unlock(QStringLiteral("0815"))),
              QStringLiteral("device_secret_missing"));
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 0);

    // A different device secret is just a wrong secret.
    secrets->failing = false;
    // Well formed and of the right length, so it passes as a device secret and the failure appears
    // only when the key is unwrapped.
    secrets->values[QStringLiteral("vault_device_secret_v1")] = QString::fromLatin1(QByteArray(32, 'x').toBase64());
    EXPECT_EQ(failureOf<VaultAuthException>(keys->unlock(QStringLiteral("0815"))), QStringLiteral("wrong_secret"));

    awaitTask(keys->reset());
    EXPECT_FALSE(QFileInfo::exists(paths->keystoreFile()));
    // A reset must remove the device secret along with the keystore, or it would outlive the vault
    // it belongs to.
    EXPECT_TRUE(secrets->values.empty());
}

TEST_F(VaultKeys, WithoutASecretServicePinIsOffAndAPassphraseVaultStillOpens)
{
    // The desktop's real Secret Service client on a bus that does not answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vault-test-bus");
    auto keys = service(std::make_shared<KeychainSecretBackend>(QStringLiteral("com.tarvo.vault-test")));
    EXPECT_FALSE(awaitTask(keys->isPinModeAvailable()));
    EXPECT_EQ(setupFailure(*keys, VaultUnlockMode::pin, QStringLiteral("1234")), QStringLiteral("secure_storage_unavailable"));
    EXPECT_FALSE(QFileInfo::exists(paths->keystoreFile()));
    // With no keyring the backend must not fall back to a credentials file on disk.
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("support/credentials.json"))));

    EXPECT_FALSE(awaitTask(service(nullptr)->isPinModeAvailable()));
    // The same instance that refused the PIN is used again: neither the failed probe nor the
    // failed setup may block a passphrase vault.
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("no keyring needed")));
    keys->lock();
    EXPECT_TRUE(awaitTask(keys->unlock(QStringLiteral("no keyring needed"))));
}

TEST_F(VaultKeys, TheProbeRunsOnce)
{
    auto keys = service();
    EXPECT_TRUE(awaitTask(keys->isPinModeAvailable()));
    EXPECT_TRUE(awaitTask(keys->isPinModeAvailable()));
    // One write and one read for two questions: the instance remembers the answer and leaves the
    // store alone the second time.
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_EQ(secrets->reads, 1);
}

TEST_F(VaultKeys, AnUnknownModeFailsWithoutCountingAnAttempt)
{
    auto keys = service();
    awaitTask(keys->setup(VaultUnlockMode::passphrase, QStringLiteral("the right one")));
    keys->lock();
    QByteArray bytes = keystoreBytes();
    // Replacing the text with its quotes changes only the mode value and keeps the remaining bytes
    // as the service wrote them, so the comparison after the unlock is exact.
    bytes.replace("\"passphrase\"", "\"pattern\"");
    QFile file(paths->keystoreFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    EXPECT_EQ(failureOf<FormatException>(keys->unlock(QStringLiteral("the right one"))), QStringLiteral("vault_unknown_mode"));
    EXPECT_EQ(keystoreBytes(), bytes);
    QFile::remove(paths->keystoreFile());
    // A missing keystore is reported as a file error, so a caller can tell it from a wrong secret.
    EXPECT_THROW(awaitTask(keys->unlock(QStringLiteral("the right one"))), FileSystemException);
}

} // namespace
