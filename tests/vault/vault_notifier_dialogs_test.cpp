// The vault's state holder on a fake clock and its dialogs offscreen, over a real key service and
// a real vault folder.
#include "core/l10n/localization.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/repositories/vault_gate.h"
#include "features/vault/presentation/ensure_vault_unlocked.h"
#include "features/vault/presentation/vault_notifier.h"
#include "features/vault/presentation/vault_setup_dialog.h"
#include "features/vault/presentation/vault_unlock_dialog.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "vault/vault_test_secrets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// Drives the vault's state holder and its setup and unlock dialogs against a real key service in a
// temporary folder, with time supplied by a fake clock. The fixture owns the clock, secrets, paths
// and key service; notifier() builds a state holder over them, and makeVault() leaves a locked
// vault on disk for it to find. A holder starts in VaultChecking and settles through the event
// loop, so tests that need its real state wait for settled() first. Widgets are found by object
// name and driven by clicks and keys, and the effect is read back from the holder, the key service
// and the files.
class VaultHolder : public TempEnvTest {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
    // Two tests search the application's top-level widgets, so a dialog left over from an earlier
    // test would mislead them. topLevelWidgets() returns its list by value, so deleting widgets
    // inside the loop does not disturb the iteration.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                delete w;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<VaultMemorySecrets> secrets = std::make_shared<VaultMemorySecrets>();
    std::shared_ptr<VaultPathResolver> paths = std::make_shared<VaultPathResolver>(env.path(QStringLiteral("support/Vault")));
    // Members are initialised in declaration order, and this one uses paths, secrets and clock, so
    // it has to stay below them.
    std::shared_ptr<VaultKeyServiceImpl> keys = std::make_shared<VaultKeyServiceImpl>(
        std::make_shared<DefaultVaultCryptoService>(), paths, secrets, clock->timeSource());
    std::shared_ptr<VaultUnlockSignal> signal = std::make_shared<VaultUnlockSignal>();

    std::unique_ptr<VaultNotifier> notifier(std::function<QCoro::Task<void>()> maintenance = {})
    {
        VaultNotifier::Services services;
        // The lambda reads the member when it is called, not when it is made. A test that replaces
        // keys before it calls notifier() therefore gets a holder over the new service. The
        // captured this also means that no holder may outlive the fixture.
        services.keyService = [this] { return keys; };
        services.paths = [this] { return paths; };
        services.startupMaintenance = std::move(maintenance);
        services.unlockSignal = signal;
        services.clock = clock;
        return std::make_unique<VaultNotifier>(std::move(services));
    }
    // True for any outcome of the start-up check, a failed one included, so callers still have to
    // test which state was reached.
    static bool settled(const VaultNotifier& n) { return !std::holds_alternative<VaultChecking>(n.state()); }
    void makeVault(const QString& passphrase)
    {
        // Setup leaves the service holding an open key. Locking it again makes the next holder
        // start from VaultLocked, as it would with a vault from an earlier run.
        awaitTask(keys->setup(VaultUnlockMode::passphrase, passphrase));
        keys->lock();
    }
    // Stands in for the file chooser: it ignores the parent and both strings and answers with the
    // given path at once, so no chooser window can block the test. The path is captured by value
    // because the dialog calls the function later.
    static VaultSaveFileChooser savingTo(QString path)
    {
        return [path](QWidget*, QString, QString) -> std::optional<QString> { return path; };
    }
    template <class W>
    static W* find(QWidget* dialog, const char* name)
    {
        // A missing widget is recorded by name and the null pointer is still returned, because
        // gtest's ASSERT macros cannot be used in a function that returns a value.
        W* w = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
};

TEST_F(VaultHolder, ItWaitsForMaintenanceAndThenLooksAtTheKeystore)
{
    // Maintenance that ends only when the test says so.
    auto promise = std::make_shared<QPromise<void>>();
    // A started but unfinished promise keeps its future pending, which holds the maintenance
    // coroutine at its co_await until finish() is called.
    promise->start();
    QFuture<void> done = promise->future();
    auto holder = notifier([done]() -> QCoro::Task<void> {
        // Captures live in the lambda object, while locals live in the coroutine's frame. The
        // local copy thus stays with the coroutine while it is suspended.
        QFuture<void> waiting = done;
        co_await waiting;
    });
    // Gives the event loop time to run, so a holder that did not wait for maintenance would have
    // left VaultChecking by now.
    QTest::qWait(50);
    EXPECT_TRUE(std::holds_alternative<VaultChecking>(holder->state()));
    promise->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); }));
    EXPECT_TRUE(std::holds_alternative<VaultSetupRequired>(holder->state()));

    makeVault(QStringLiteral("a long passphrase"));
    auto second = notifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*second); }));
    EXPECT_EQ(second->state(), VaultUiState(VaultLocked{}));

    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception then travels in the task and surfaces where that is awaited, instead of leaving
    // the call itself.
    auto failing = notifier([]() -> QCoro::Task<void> {
        throw std::runtime_error("maintenance failed");
        co_return;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*failing); }));
    // A failed maintenance ends in VaultLocked with an error code, although a good vault exists:
    // the second holder found the same keystore and reported no error.
    EXPECT_EQ(failing->state(), VaultUiState(VaultLocked{QStringLiteral("service_unavailable"), std::nullopt}));
}

TEST_F(VaultHolder, ThreeHundredSecondsWithoutTouchLockAndZeroTheKey)
{
    makeVault(QStringLiteral("a long passphrase"));
    auto holder = notifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); }));

    // A refused secret must leave no trace of an open vault: no idle timer, not even after a
    // touch, and no step of the unlock signal.
    awaitTask(holder->unlock(QStringLiteral("wrong one!")));
    EXPECT_EQ(holder->state(), VaultUiState(VaultLocked{QStringLiteral("wrong_secret"), std::nullopt}));
    EXPECT_FALSE(holder->idleTimerArmed());
    holder->touch();
    EXPECT_FALSE(holder->idleTimerArmed());
    EXPECT_EQ(signal->value(), 0);

    awaitTask(holder->unlock(QStringLiteral("a long passphrase")));
    const auto* open = std::get_if<VaultUnlocked>(&holder->state());
    ASSERT_TRUE(open);
    // Taken as a copy because open points into the state that locking replaces. This handle keeps
    // the key's buffer reachable, so the test can see below that the bytes themselves were zeroed
    // and not merely dropped.
    const VaultKey key = open->masterKey;
    EXPECT_EQ(key, keys->masterKey());
    EXPECT_EQ(signal->value(), 1);
    // A stray file in the temporary folder, which the idle lock is expected to clear away along
    // with the key.
    QFile leftover(paths->tmpDir() + QStringLiteral("/obj.vlt.tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    // The touch at 200 s restarts the count. After 299 s more the vault has been open for 499 s
    // but untouched for 299 s, so it is still open; one further second makes 300 and locks it.
    // Without the touch it would have locked 100 s into the second advance.
    clock->advance(200s);
    holder->touch();
    clock->advance(299s);
    EXPECT_TRUE(std::holds_alternative<VaultUnlocked>(holder->state()));
    EXPECT_FALSE(key->isZero());
    clock->advance(1s);
    // Advancing the clock fires the timer, but the lock may finish in the event loop, so the state
    // is awaited before the key and the file are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<VaultLocked>(holder->state()); }));
    EXPECT_EQ(holder->state(), VaultUiState(VaultLocked{}));
    EXPECT_TRUE(key->isZero());
    EXPECT_FALSE(keys->masterKey());
    EXPECT_FALSE(QFileInfo::exists(leftover.fileName()));
}

TEST_F(VaultHolder, ThrottledAndBrokenUnlocksEndLocked)
{
    makeVault(QStringLiteral("a long passphrase"));
    auto holder = notifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); }));
    // Three wrong attempts bring the throttle into play, so the fourth is refused although its
    // passphrase is right. The state then carries the number 3 and no error code. Nothing moves
    // the fake clock here, so that number does not depend on how fast the test runs.
    for (int i = 0; i < 3; ++i)
        awaitTask(holder->unlock(QStringLiteral("wrong one!")));
    awaitTask(holder->unlock(QStringLiteral("a long passphrase")));
    EXPECT_EQ(holder->state(), VaultUiState(VaultLocked{std::nullopt, 3}));
    // With the keystore gone the unlock fails for another reason, and the new state replaces the
    // throttle's number with an error code instead of keeping both.
    QFile::remove(paths->keystoreFile());
    awaitTask(holder->unlock(QStringLiteral("a long passphrase")));
    EXPECT_EQ(holder->state(), VaultUiState(VaultLocked{QStringLiteral("service_unavailable"), std::nullopt}));
}

TEST_F(VaultHolder, SetupInBothModesEndsOnASavedRecoveryFile)
{
    for (const bool pinAvailable : {true, false}) {
        SCOPED_TRACE(pinAvailable);
        // The second pass would otherwise find the vault made by the first and never reach setup.
        // The reset runs on the old service, before it is replaced.
        awaitTask(keys->reset());
        // Without a secrets store the service cannot offer PIN mode, which is how the second pass
        // gets its passphrase-only dialog. The replacement must come before notifier().
        keys = std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(), paths,
                                                     pinAvailable ? secrets : nullptr, clock->timeSource());
        auto holder = notifier();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); }));
        const QString recoveryPath = env.path(pinAvailable ? QStringLiteral("pin-recovery.json") : QStringLiteral("recovery.json"));
        VaultSetupDialog dialog(*holder, savingTo(recoveryPath));
        dialog.show();
        // PIN availability arrives asynchronously; until then the mode and the enabled state of
        // the PIN button are not final. The dialog has to be shown first too, because isVisible()
        // is false for a label in a hidden window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.availabilityResolved(); }));
        auto* pinSegment = find<QPushButton>(&dialog, "vault-mode-pin");
        auto* secret = find<QLineEdit>(&dialog, "vault-secret");
        auto* confirm = find<QLineEdit>(&dialog, "vault-confirm");
        auto* create = find<QPushButton>(&dialog, "vault-setup-create");
        auto* error = find<QLabel>(&dialog, "vault-setup-error");
        EXPECT_EQ(pinSegment->isEnabled(), pinAvailable);
        EXPECT_EQ(find<QLabel>(&dialog, "vault-pin-unavailable")->isVisible(), !pinAvailable);
        EXPECT_EQ(dialog.mode(), pinAvailable ? VaultUnlockMode::pin : VaultUnlockMode::passphrase);

        // The secrets sit on either side of the minimum length: 4 digits against 3 for a PIN, 8
        // characters against 7 for a passphrase.
        const QString good = pinAvailable ? QStringLiteral("2468") : QStringLiteral("eight888");
        const QString tooShort = pinAvailable ? QStringLiteral("246") : QStringLiteral("seven77");
        if (pinAvailable) {
            // Only digits get into a PIN field.
            QTest::keyClicks(secret, QStringLiteral("2a4b"));
            EXPECT_EQ(secret->text(), QStringLiteral("24"));
            secret->clear();
        }
        // Both fields get the same short text, so a mismatch cannot be the cause of the error.
        secret->setText(tooShort);
        confirm->setText(tooShort);
        create->click();
        EXPECT_EQ(error->text(), l10n(QStringLiteral("vault.tooShort"), {{QStringLiteral("min"), pinAvailable ? QStringLiteral("4") : QStringLiteral("8")}}));
        secret->setText(good);
        // Long enough but different, 2468 against 24680 in PIN mode, so the length check passes
        // and the comparison is what refuses it.
        confirm->setText(good + QStringLiteral("0"));
        create->click();
        EXPECT_EQ(error->text(), l10n(QStringLiteral("vault.mismatch")));
        // Neither refused attempt may have written a keystore.
        EXPECT_FALSE(QFileInfo::exists(paths->keystoreFile()));

        confirm->setText(good);
        // Return in the confirm field submits like the create button, so the successful path
        // covers the keyboard while the refusals covered the click.
        QTest::keyClick(confirm, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.inRecoveryStep(); }));
        EXPECT_TRUE(std::holds_alternative<VaultUnlocked>(holder->state()));
        EXPECT_EQ(QJsonDocument::fromJson([&] {
                      QFile f(paths->keystoreFile());
                      f.open(QIODevice::ReadOnly);
                      return f.readAll();
                  }()).object().value(QStringLiteral("mode")).toString(),
                  pinAvailable ? QStringLiteral("pin") : QStringLiteral("passphrase"));

        // The recovery step leaves only through OK, and OK waits for the saved file and the tick.
        auto* ok = find<QPushButton>(&dialog, "vault-recovery-ok");
        auto* done = find<QCheckBox>(&dialog, "vault-recovery-done");
        EXPECT_EQ(find<QLabel>(&dialog, "vault-recovery-code")->text(), dialog.recoveryCode());
        // Escape arrives at a QDialog as reject(), so the dialog has to ignore it here or the
        // recovery code could be lost unsaved.
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(ok->isEnabled());
        // The two conditions are tried one at a time: ticked but unsaved, saved but unticked, then
        // both. Just the last enables OK.
        done->setChecked(true);
        EXPECT_FALSE(ok->isEnabled());
        done->setChecked(false);
        find<QPushButton>(&dialog, "vault-recovery-save")->click();
        EXPECT_TRUE(dialog.recoverySaved());
        EXPECT_FALSE(ok->isEnabled());
        done->setChecked(true);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);

        // The saved file unwraps under the code.
        QFile saved(recoveryPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray wrapped =
            QByteArray::fromBase64(QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("wrapped")).toString().toLatin1());
        // The code is shown in a form for reading, so it is normalised before it serves as the
        // unwrapping secret. The vault is still open at this point, which the comparison needs
        // because it dereferences the service's master key.
        const QByteArray code = VaultKeyServiceImpl::normalizeRecoveryCode(dialog.recoveryCode()).toUtf8();
        EXPECT_EQ(DefaultVaultCryptoService().unwrapMasterKeyNow(SecureBytes(code.constData(), size_t(code.size())), wrapped),
                  *keys->masterKey());
    }
}

TEST_F(VaultHolder, AFailedRecoveryWriteLeavesTheFileUnsaved)
{
    auto holder = notifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); }));
    // The chooser returns a path in a folder that does not exist, so the write fails after a file
    // was chosen. The dialog is declared after the holder it refers to and is therefore destroyed
    // first.
    VaultSetupDialog dialog(*holder, savingTo(env.path(QStringLiteral("no/such/folder/recovery.json"))));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.availabilityResolved(); }));
    // The fixture has a secrets store, so the dialog starts in PIN mode and four digits are
    // enough.
    find<QLineEdit>(&dialog, "vault-secret")->setText(QStringLiteral("1357"));
    find<QLineEdit>(&dialog, "vault-confirm")->setText(QStringLiteral("1357"));
    find<QPushButton>(&dialog, "vault-setup-create")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.inRecoveryStep(); }));
    find<QPushButton>(&dialog, "vault-recovery-save")->click();
    EXPECT_FALSE(dialog.recoverySaved());
}

TEST_F(VaultHolder, AWrongSecretKeepsTheUnlockDialogWithAnEmptyField)
{
    makeVault(QStringLiteral("a long passphrase"));
    auto holder = notifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); }));
    VaultUnlockDialog dialog(*holder);
    dialog.show();
    auto* field = find<QLineEdit>(&dialog, "vault-unlock-secret");
    auto* error = find<QLabel>(&dialog, "vault-unlock-error");
    auto* unlock = find<QPushButton>(&dialog, "vault-unlock-button");

    unlock->click();
    // Time for an attempt to run, had the click started one.
    QTest::qWait(20);
    EXPECT_TRUE(std::holds_alternative<VaultLocked>(holder->state())) << "an empty field does nothing";

    QTest::keyClicks(field, QStringLiteral("not it at all"));
    QTest::keyClick(field, Qt::Key_Return);
    // The field is emptied on submission, before the outcome is awaited, so the secret does not
    // stay on screen during the attempt.
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<VaultLocked>(holder->state()); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(error->text(), l10n(QStringLiteral("vault.wrongSecret")));
    EXPECT_TRUE(field->text().isEmpty());

    // Typed without clearing the field first: any text left from the failed attempt would spoil
    // the passphrase.
    QTest::keyClicks(field, QStringLiteral("a long passphrase"));
    unlock->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(std::holds_alternative<VaultUnlocked>(holder->state()));
}

TEST_F(VaultHolder, EnsureUnlockedOpensWhatTheStateNeeds)
{
    // Still checking: nothing, and no dialog.
    auto pending = std::make_shared<QPromise<void>>();
    // Started and never finished, so this holder stays in VaultChecking for the whole test.
    pending->start();
    QFuture<void> never = pending->future();
    auto holder = notifier([never]() -> QCoro::Task<void> {
        QFuture<void> waiting = never;
        co_await waiting;
    });
    QWidget caller;
    EXPECT_FALSE(awaitTask(ensureVaultUnlocked(&caller, *holder)));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog*>(w));

    auto ready = notifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*ready); }));
    // Cancelled setup: nothing.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<VaultSetupDialog*>(w))
                d->findChild<QPushButton*>(QStringLiteral("vault-setup-cancel"))->click();
    });
    // The call does not return until its dialog ends, so the click on cancel has to be queued
    // beforehand and runs from the event loop while the call waits.
    EXPECT_FALSE(awaitTask(ensureVaultUnlocked(&caller, *ready, savingTo(env.path(QStringLiteral("r.json"))))));
    EXPECT_TRUE(std::holds_alternative<VaultSetupRequired>(ready->state()));

    // Completed setup: open, without an unlock dialog.
    bool unlockDialogShown = false;
    QTimer poll;
    // A repeating timer works the dialog from inside the event loop, one step per tick: fill in
    // and create, then save, tick and confirm. It also watches for an unlock dialog, which must
    // not follow a completed setup.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<VaultUnlockDialog*>(w) && w->isVisible())
                unlockDialogShown = true;
            auto* d = qobject_cast<VaultSetupDialog*>(w);
            // Skips ticks on which the dialog cannot take input: hidden, still finding out about
            // PINs, or busy creating the vault.
            if (!d || !d->isVisible() || !d->availabilityResolved() || d->busy())
                continue;
            if (!d->inRecoveryStep()) {
                d->findChild<QLineEdit*>(QStringLiteral("vault-secret"))->setText(QStringLiteral("9753"));
                d->findChild<QLineEdit*>(QStringLiteral("vault-confirm"))->setText(QStringLiteral("9753"));
                d->findChild<QPushButton*>(QStringLiteral("vault-setup-create"))->click();
            } else if (!d->recoverySaved()) {
                // OK comes last because it is disabled until the file is saved and the box ticked,
                // and click() on a disabled button does nothing.
                d->findChild<QPushButton*>(QStringLiteral("vault-recovery-save"))->click();
                d->findChild<QCheckBox*>(QStringLiteral("vault-recovery-done"))->setChecked(true);
                d->findChild<QPushButton*>(QStringLiteral("vault-recovery-ok"))->click();
            }
        }
    });
    poll.start();
    const std::optional<VaultUnlocked> open = awaitTask(ensureVaultUnlocked(&caller, *ready, savingTo(env.path(QStringLiteral("r.json")))));
    poll.stop();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->masterKey, keys->masterKey());
    EXPECT_FALSE(unlockDialogShown);
    // A vault opened through setup gets the idle timer just as one opened by a secret does.
    EXPECT_TRUE(ready->idleTimerArmed());
}

// A click on the window behind, through the window system as a user's is.
TEST_F(VaultHolder, AClickOutsideClosesTheUnlockDialogButNotTheSetupDialog)
{
    QWidget caller;
    caller.setGeometry(40, 40, 900, 640);
    caller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caller));
    struct Case {
        const char* name;
        bool vaultExists;
        bool closes;
    };
    // The order matters: both cases share the fixture's folder, and the setup case needs it to
    // have no vault yet.
    const Case cases[] = {
        {"setup", false, false},
        {"unlock", true, true},
    };
    for (const Case& c : cases) {
        if (c.vaultExists)
            makeVault(QStringLiteral("a long passphrase"));
        auto holder = notifier();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*holder); })) << c.name;
        // Becomes null if the dialog is deleted on closing, which is why a null pointer counts as
        // closed below.
        QPointer<QDialog> shown;
        bool closedByTheClick = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    shown = d;
            if (!shown || !QTest::qWaitForWindowExposed(shown))
                return;
            QTest::mouseClick(caller.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
            // For the setup dialog this wait is expected to run out its full timeout and return
            // false.
            closedByTheClick = QTest::qWaitFor([&] { return !shown || !shown->isVisible(); });
            // A dialog that survived the click is dismissed here, or ensureVaultUnlocked would
            // wait for it without end.
            if (shown && shown->isVisible())
                shown->reject();
        });
        EXPECT_FALSE(awaitTask(ensureVaultUnlocked(&caller, *holder, savingTo(env.path(QStringLiteral("r.json")))))) << c.name;
        EXPECT_EQ(closedByTheClick, c.closes) << c.name;
        // Compares two truth values: the holder is locked exactly when the case had a vault, so
        // the setup case must end in some other state.
        EXPECT_TRUE(std::holds_alternative<VaultLocked>(holder->state()) == c.vaultExists) << c.name;
    }
}

} // namespace
