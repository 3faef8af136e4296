/*
 * Drives the platform credential store against a fake secret service, a private credentials file
 * and a plain preferences file, then looks into them to see where a value landed. A store probes
 * the secret service by writing an entry and reading it back; when that fails, values go to the
 * private file and a time kept in the preferences holds off the next probe. Stores built in one
 * test share preferences, file and clock, so what one leaves behind steers the next. The last
 * tests need no such store: they cover a keychain read whose backend goes away, and the machine
 * fingerprint.
 */
#include "network_test_support.h"

#include "core/logging/app_logger.h"
#include "core/network/hardware_fingerprint_service.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_backends.h"
#include "core/storage/secure_credential_store_impl.h"
#include "support/temp_environment.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Stands in for the desktop's secret service; each failure mode is switched on by the test.
class FakeSecretBackend : public SecretBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        if (failReads)
            throw Exception(QStringLiteral("locked"));
        // Only the probe's entry comes back wrong, and its write still succeeds, so this failure
        // shows up solely to a store that compares what it reads with what it wrote.
        if (key == QLatin1String(PlatformSecureCredentialStore::kProbeKey) && garbleProbe)
            co_return QStringLiteral("nope");
        auto it = values.find(key);
        // A missing key gives nullopt and not an empty string, so a stored empty value stays
        // distinct from no value.
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Counted before the refusal below, so a refused write adds to the count as well.
        ++writes;
        // failWrites refuses every key, the probe's included, while failKeys refuses just the
        // named ones and lets the probe pass.
        if (failWrites || failKeys.contains(key))
            throw Exception(QStringLiteral("write refused"));
        values[key] = value;
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        values.erase(key);
        co_return;
    }

    std::map<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool garbleProbe = false;
    QSet<QString> failKeys;
    int reads = 0;
    int writes = 0;
};

// GoogleTest builds a new fixture for each test, so files, fake and clock start afresh. The
// initialisers below use env, which the base class has already constructed by then.
class SecureStoreTest : public TempEnvTest {
protected:
    // Each call gives a new store over the same preferences, file, reporter and clock, much as a
    // restart of the program would. A null backend stands for a desktop without a secret service.
    std::shared_ptr<PlatformSecureCredentialStore> makeStore(std::shared_ptr<SecretBackend> secure)
    {
        return std::make_shared<PlatformSecureCredentialStore>(preferences, std::move(secure), file, reporter, clock.timeSource());
    }

    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path("prefs.json"));
    std::shared_ptr<PrivateFileSecretBackend> file = std::make_shared<PrivateFileSecretBackend>(env.path("support/credentials.json"));
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<FakeSecretBackend> secret = std::make_shared<FakeSecretBackend>();
    test::FakeClock clock;
};

} // namespace

TEST_F(SecureStoreTest, WorkingSecretServiceHoldsTheValueAndLeftoversDisappear)
{
    // Put into the file directly, past the store, to play the part of a value left from an earlier
    // fallback.
    file->writeNow(QStringLiteral("backend_api_key"), QStringLiteral("old"));
    auto store = makeStore(secret);
    // A value only in the private file is still found while the secret service has none.
    EXPECT_EQ(awaitTask(store->read(QStringLiteral("backend_api_key"))), QStringLiteral("old"));
    awaitTask(store->write(QStringLiteral("backend_api_key"), QStringLiteral("new")));
    EXPECT_EQ(secret->values.at(QStringLiteral("backend_api_key")), QStringLiteral("new"));
    // A successful write to the secret service also clears the file's copy, or the outdated "old"
    // would stay on disk.
    EXPECT_FALSE(file->contains(QStringLiteral("backend_api_key")));
    EXPECT_EQ(awaitTask(store->read(QStringLiteral("backend_api_key"))), QStringLiteral("new"));
    // The probe cleans up after itself and leaves no entry of its own in the user's keyring.
    EXPECT_FALSE(secret->values.count(QString::fromLatin1(PlatformSecureCredentialStore::kProbeKey)));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("backend_api_key")));
}

TEST_F(SecureStoreTest, FailedProbeFallsBackToThePrivateFileFor24Hours)
{
    secret->garbleProbe = true;
    auto store = makeStore(secret);
    awaitTask(store->write(QStringLiteral("device_id"), QStringLiteral("dev-1")));
    EXPECT_TRUE(secret->values.empty() || !secret->values.count(QStringLiteral("device_id")));
    EXPECT_EQ(file->readNow(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The marker is an end time in milliseconds since the epoch: 24 * 60 * 60 * 1000 = 86'400'000
    // past now. It can be compared exactly because store and test read the same fake clock.
    EXPECT_EQ(preferences->getInt(QStringLiteral("secure_storage_unavailable_until")),
              clock.now().toMSecsSinceEpoch() + 86'400'000);
    EXPECT_EQ(reporter->breadcrumbNames(), QStringList{QStringLiteral("secure_credential_fallback")});
    // Never the plain preferences file.
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("device_id")));

    // The file is readable by the user alone.
    const QFileInfo info(file->filePath());
    // The mask keeps the group and other bits alone, so the owner's permissions play no part in
    // the comparison.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // A second store within the 24 hours does not probe.
    const int writesBefore = secret->writes;
    // A probe has to write, so an unchanged write count proves that this store took the marker's
    // word and went straight to the file.
    auto second = makeStore(secret);
    EXPECT_EQ(awaitTask(second->read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
    EXPECT_EQ(secret->writes, writesBefore);

    // After the 24 hours the marker goes and the secret service is probed again.
    clock.advance(std::chrono::seconds(86'401));
    // The clock now stands 86'401 seconds on, one past the 86'400 of the marker. The fake must
    // answer properly before the third store probes, or the marker would be set anew.
    secret->garbleProbe = false;
    auto third = makeStore(secret);
    awaitTask(third->write(QStringLiteral("device_id"), QStringLiteral("dev-2")));
    EXPECT_EQ(secret->values.at(QStringLiteral("device_id")), QStringLiteral("dev-2"));
    EXPECT_FALSE(file->contains(QStringLiteral("device_id")));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("secure_storage_unavailable_until")));
}

TEST_F(SecureStoreTest, ContainsKeyAndVerifiedOperations)
{
    auto store = makeStore(nullptr); // no secret service at all
    // Presence is judged by the key and not by its content: an empty value still counts as
    // contained.
    file->writeNow(QStringLiteral("empty"), QString());
    EXPECT_TRUE(awaitTask(store->containsKey(QStringLiteral("empty"))));
    EXPECT_FALSE(awaitTask(store->containsKey(QStringLiteral("missing"))));

    auto secure = makeStore(secret);
    secret->failWrites = false;
    awaitTask(secure->writeVerified(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(secret->values.at(QStringLiteral("k")), QStringLiteral("v"));
    // Switched on after the first verified write has gone through, so the refusal meets a store
    // that was working a moment ago.
    secret->failWrites = true;
    // A verified write must reach the secret service or throw; the caller is never left to believe
    // that a fallback was the real thing.
    EXPECT_THROW(awaitTask(secure->writeVerified(QStringLiteral("k"), QStringLiteral("w"))), Exception);
    // The ordinary write falls back instead of throwing.
    EXPECT_NO_THROW(awaitTask(secure->write(QStringLiteral("k"), QStringLiteral("w"))));
    EXPECT_EQ(file->readNow(QStringLiteral("k")), QStringLiteral("w"));
    // By now "k" has been written to both places, the file holding "w", so the removal has to
    // clear both or a later read could find the leftover.
    awaitTask(secure->removeVerified(QStringLiteral("k")));
    EXPECT_FALSE(file->contains(QStringLiteral("k")));
    EXPECT_FALSE(secret->values.count(QStringLiteral("k")));
}

TEST_F(SecureStoreTest, MigrationMovesPlainCredentialsOutAndRetriesOnlyWhatFailed)
{
    preferences->setString(QStringLiteral("backend_api_key"), QStringLiteral("key-1"));
    preferences->setString(QStringLiteral("device_id"), QStringLiteral("dev-1"));
    // Refusing one key leaves the probe and the other credential to succeed, which gives a
    // migration that is half done.
    secret->failKeys = {QStringLiteral("device_id")};
    auto store = makeStore(secret);
    awaitTask(store->migrateIfNeeded());
    EXPECT_EQ(secret->values.at(QStringLiteral("backend_api_key")), QStringLiteral("key-1"));
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("backend_api_key")));
    // The plain copy goes only once its value has been stored elsewhere, so a refused write loses
    // nothing.
    EXPECT_TRUE(preferences->containsKey(QStringLiteral("device_id")));
    // The flag stays absent, not false, until every value has moved; that is what makes the next
    // run try again.
    EXPECT_FALSE(preferences->getBool(QStringLiteral("secure_storage_migrated")).has_value());

    secret->failKeys.clear();
    const int writesBefore = secret->writes;
    // The temporary store lives to the end of the full expression, and so through the awaited
    // task.
    awaitTask(makeStore(secret)->migrateIfNeeded());
    // Moving backend_api_key a second time would make this 3.
    EXPECT_EQ(secret->writes - writesBefore, 2); // the probe and device_id only
    EXPECT_EQ(secret->values.at(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    EXPECT_EQ(preferences->getBool(QStringLiteral("secure_storage_migrated")), true);
}

TEST_F(SecureStoreTest, MigrationWithoutSecretServiceUsesThePrivateFile)
{
    preferences->setString(QStringLiteral("backend_api_key"), QStringLiteral("key-1"));
    auto store = makeStore(nullptr);
    awaitTask(store->migrateIfNeeded());
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("backend_api_key")));
    EXPECT_EQ(file->readNow(QStringLiteral("backend_api_key")), QStringLiteral("key-1"));
    // The raw bytes on disk are searched, since a key dropped from memory alone would still leave
    // the credential readable in the file.
    QFile prefs(preferences->filePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains("key-1"));
}

TEST_F(SecureStoreTest, TheRootStoreUsesTheDesktopKeyringWhateverTheEnvironmentSays)
{
    // Without the variable set, the test could not show that the store ignores it.
    ASSERT_EQ(qgetenv("TARVO_TEST"), QByteArray("true")) << "the harness marks its runs";
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, preferences);
    container.overrideWithValue(desktopKeyringProvider, std::make_shared<DesktopKeyring>(DesktopKeyring{secret}));
    awaitTask(container.read(secureCredentialStoreProvider).write(QStringLiteral("backend_api_key"), QStringLiteral("s")));
    // The subscript yields an empty string for a missing key, so a value that went elsewhere fails
    // the comparison instead of throwing.
    EXPECT_EQ(secret->values[QStringLiteral("backend_api_key")], QStringLiteral("s"));
    // This calls the real factory, not the override above, and checks only that a backend exists;
    // nothing is read from or written to it.
    EXPECT_FALSE(makeDesktopKeyring()->backend == nullptr) << "a shipped build always asks the keyring";
}

TEST(KeychainSecretBackend, AnAnswerAfterTheBackendHasGoneWakesNoOne)
{
    // Whatever this machine's secret service says (an answer or a refusal), it says it later;
    // a backend that stays shows when it has come.
    auto kept = std::make_shared<KeychainSecretBackend>(QStringLiteral("com.tarvo.test"));
    auto gone = std::make_shared<KeychainSecretBackend>(QStringLiteral("com.tarvo.test"));
    auto woke = std::make_shared<bool>(false);
    // The coroutine captures nothing and takes both pointers by value, so its frame owns all it
    // touches. The flag is shared for the same reason: a late wake-up would still write to live
    // memory.
    auto ask = [](std::shared_ptr<KeychainSecretBackend> backend, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        // The reference is taken first and the frame's own share then dropped, so that the waiting
        // coroutine does not itself keep the backend alive.
        SecretBackend& raw = *backend;
        backend.reset();
        try {
            QCoro::Task<std::optional<QString>> reading = raw.read(QStringLiteral("probe"));
            co_await reading;
        } catch (...) {
        }
        *flag = true;
    };
    // A QCoro task starts at once and runs to its first suspension, so the read is under way when
    // this returns, while gone still holds the backend.
    ask(gone, woke);
    // This drops the last share, and the backend is destroyed with its read unanswered.
    gone.reset();
    try {
        // Asked after the other read, so once this one is answered or refused, the other has had
        // its time too.
        awaitTask(kept->read(QStringLiteral("probe")));
    } catch (const std::exception&) {
    }
    // Runs the event loop a little longer, so that a wrong wake-up still queued would be seen.
    QTest::qWait(50);
    EXPECT_FALSE(*woke) << "the asker's owner has gone with the backend";
}

TEST(HardwareFingerprint, StrongAndLegacyForms)
{
    TempEnvironment env;
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const auto strong = HardwareFingerprintService::generateFingerprint([&] { return std::optional<QString>(id); });
    ASSERT_TRUE(strong);
    // The prefix "desktop_v2_" takes 11 characters, which leaves 16 for the part derived from the
    // id.
    EXPECT_EQ(strong->size(), 27);
    EXPECT_TRUE(strong->startsWith(QStringLiteral("desktop_v2_")));
    EXPECT_EQ(HardwareFingerprintService::generateFingerprint([&] { return std::optional<QString>(id); }), strong);
    EXPECT_EQ(HardwareFingerprintService::salt().size(), QStringLiteral("tarvo").size() + 11);

    EXPECT_FALSE(HardwareFingerprintService::generateFingerprint([] { return std::optional<QString>(); }));
    // A missing id is not an error to the caller, who gets nullopt; the log is where the reason
    // can be found.
    EXPECT_TRUE(appLogger().getRecentLogs(50).contains(QStringLiteral("Platform UUID extraction returned empty")));

    // h = h * 31 + c over "H-linux-V", lower-case hex padded to 8 digits.
    quint32 h = 0;
    // Unsigned arithmetic wraps modulo 2^32, which the form relies on. The first steps give 98 for
    // "b", 98 * 31 + 111 = 3149 for "bo" and 3149 * 31 + 120 = 97739 for "box".
    for (QChar c : QStringLiteral("box-linux-12"))
        h = h * 31u + c.unicode();
    EXPECT_EQ(HardwareFingerprintService::legacyFingerprintFor(QStringLiteral("box"), QStringLiteral("linux"), QStringLiteral("12")),
              QStringLiteral("desktop_%1_box").arg(h, 8, 16, QLatin1Char('0')));
    const QString machineId = env.writeFile(QStringLiteral("machine-id"), "abc123\n");
    // The line break that ends the file is not part of the id; kept, it would change whatever is
    // derived from it.
    EXPECT_EQ(HardwareFingerprintService::readMachineId(machineId), QStringLiteral("abc123"));
    EXPECT_FALSE(HardwareFingerprintService::readMachineId(env.path("none")));
}
