// The vault reset as the program binds it: the browser hand-off's stored request details of a
// vaulted download and the session cookies of its browser intent go with the vault, through the
// program's own two browser vaults over one credential store; another download's stay.
#include "core/database/app_database.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/browser_vault_providers.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_reset_coordinator.h"
#include "features/vault/presentation/vault_providers.h"
#include "startup/program_startup_subsystems.h"
#include "startup/subsystem_bindings.h"
#include "support/await.h"
#include "vault/vault_test_secrets.h"

#include "database_library_queries/library_queries_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Both downloads share this address, so the assertions at the end can tell them apart only by
// download id and intent id, never by URL.
const QString kUrl = QStringLiteral("https://media.test/clip.mp4");
const QString kJar = QStringLiteral("# Netscape HTTP Cookie File\nmedia.test\tFALSE\t/\tTRUE\t0\tsid\tsecret-cookie\n");

// Pads the number to 24 hexadecimal digits, so intentNo(1) is "intent_" followed by 23 zeros and a
// 1. The fixed width also keeps one test id from being a substring of the other, which the key and
// value scan below depends on.
QString intentNo(int n) { return QStringLiteral("intent_%1").arg(n, 24, 16, QLatin1Char('0')); }

class VaultResetBrowserSecrets : public LibraryQueriesTest {};

TEST_F(VaultResetBrowserSecrets, TheProgramsResetDeletesAVaultedDownloadsRequestDetailsAndIntentCookies)
{
    ProviderContainer container;
    bindSubsystems(container, std::make_shared<ProgramStartupSubsystems>());
    // The fixture owns the database, so the shared pointer gets a deleter that does nothing; an
    // ordinary one would delete the fixture's member when the last reference goes.
    container.overrideWithValue(db::databaseProvider, std::shared_ptr<db::AppDatabase>(&database, [](db::AppDatabase*) {}));
    // Kept in a local variable as well as in the container, because the test looks at the raw
    // entries after the reset.
    auto store = std::make_shared<InMemorySecureCredentialStore>();
    container.overrideWithValue(secureCredentialStoreProvider, std::shared_ptr<SecureCredentialStore>(store));
    auto keyring = std::make_shared<VaultMemorySecrets>();
    container.overrideWith(vaultKeyServiceProvider, [keyring](ProviderRef& ref) -> std::shared_ptr<VaultKeyService> {
        return std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(),
                                                     ref.readShared(vaultPathsProvider), keyring);
    });

    // The stub of a vault item that a browser handed over, and a download outside the vault.
    const qint64 vaulted = insertDownload({.url = kUrl, .filename = QStringLiteral("clip.mp4"),
                                           .status = QStringLiteral("completed"), .browserIntentId = intentNo(1),
                                           .isVaulted = true});
    const qint64 outside = insertDownload({.url = kUrl, .filename = QStringLiteral("other.mp4"),
                                           .status = QStringLiteral("completed"), .browserIntentId = intentNo(2)});
    // Both references are taken before the reset and used again after it, so what is written,
    // deleted and read back goes through the same two objects.
    BrowserDirectRequestVault& requests = container.read(browserDirectRequestVaultProvider);
    BrowserSessionCookieVault& cookies = container.read(browserSessionCookieVaultProvider);
    for (const auto& [id, intent] : {std::pair{vaulted, intentNo(1)}, std::pair{outside, intentNo(2)}}) {
        BrowserDirectRequestWrite write;
        write.downloadId = id;
        write.url = kUrl;
        write.headers = {{QStringLiteral("Referer"), QStringLiteral("https://media.test/")}};
        write.cookiesString = QStringLiteral("sid=secret-cookie");
        ASSERT_TRUE(awaitTask(requests.write(write)));
        ASSERT_TRUE(awaitTask(cookies.write(intent, kJar, {})));
    }
    // Shows that the entries can be read before the reset; without this the EXPECT_FALSE checks
    // below would also pass if nothing had ever been stored.
    ASSERT_TRUE(awaitTask(requests.read(vaulted, kUrl)));
    ASSERT_TRUE(awaitTask(cookies.readCredentials(intentNo(1))));

    awaitTask(container.read(vaultResetProvider).reset());

    EXPECT_FALSE(awaitTask(requests.read(vaulted, kUrl)));
    EXPECT_FALSE(awaitTask(cookies.readCredentials(intentNo(1))));
    // Looks at the names as well as the contents of what is left, so an index or list that still
    // mentions the vaulted download's intent fails the test even when the cookies themselves are
    // gone.
    for (const auto& [key, value] : store->values())
        EXPECT_FALSE(key.contains(intentNo(1)) || value.contains(intentNo(1))) << key.toStdString();
    EXPECT_TRUE(awaitTask(requests.read(outside, kUrl)));
    EXPECT_TRUE(awaitTask(cookies.readCredentials(intentNo(2))));
    // Two rows went in and one is left: the reset deletes the row of the vaulted download, not
    // just its secrets.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads")), 1);
    container.dispose();
}

} // namespace
