// The vault as a save location of the advanced download defaults on a machine that has none yet:
// it is offered, choosing it opens the real setup dialog once the vault's state has settled, a
// cancelled setup leaves the earlier location, and a finished one makes the vault the location.
// Real key service, vault folder and preferences file; offscreen.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/home/presentation/header/advanced_defaults_controls.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/repositories/vault_gate.h"
#include "features/vault/presentation/ensure_vault_unlocked.h"
#include "features/vault/presentation/vault_notifier.h"
#include "features/vault/presentation/vault_setup_dialog.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Looks a text up in the language loaded by SetUp, so the test compares against the same
// translation the widgets show and not against fixed English words.
QString tr(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }

class VaultSaveLocationChoice : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Has to come before any widget is built or any text is looked up, because the entries of
        // the location box are found by their translated names.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        QDir().mkpath(downloads);
        window.resize(1100, 820);
        window.show();
    }
    void TearDown() override
    {
        // Deletes a setup dialog that a failed assertion left open, so that shownSetup() in a
        // later test cannot find it. The list returned by topLevelWidgets() is a copy, which
        // allows deleting while walking through it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<VaultSetupDialog*>(w))
                delete w;
    }

    // A holder whose start-up maintenance ends when the test says so.
    std::unique_ptr<VaultNotifier> notifierAfter(QFuture<void> maintenance)
    {
        VaultNotifier::Services services;
        services.keyService = [this] { return keys; };
        services.paths = [this] { return paths; };
        // The notifier stays in VaultChecking for as long as this task waits, which lets the test
        // choose the vault during the check.
        services.startupMaintenance = [maintenance]() -> QCoro::Task<void> {
            // Copied into a local variable because a coroutine keeps its locals across a
            // suspension but not the captures of its lambda, which live in the closure and go with
            // it.
            QFuture<void> waiting = maintenance;
            co_await waiting;
        };
        services.unlockSignal = std::make_shared<VaultUnlockSignal>();
        services.clock = std::make_shared<FakeClock>();
        // The services above capture the fixture, so the notifier must not outlive it; the test
        // holds it in a local variable.
        return std::make_unique<VaultNotifier>(std::move(services));
    }
    AdvancedDefaultsServices services(VaultNotifier& vault)
    {
        AdvancedDefaultsServices s;
        auto app = std::make_shared<ControllerPresetAccess>(controller);
        // Ignores the preset it is asked for and always returns the access to the fixture's
        // controller, so what the dialog changes can be read from controller->state().
        s.presetFor = [app](std::optional<FormatPresetExtended>) -> std::shared_ptr<ActivePresetAccess> { return app; };
        s.settings = [this] {
            SettingsState settings;
            settings.downloadPath = downloads;
            return settings;
        };
        s.ffmpegAvailable = [] { return std::optional<bool>(true); };
        s.desktopPath = [] { return std::optional<QString>(); };
        // A locked vault counts as configured, since it exists and needs no setup. VaultChecking
        // and VaultSetupRequired both count as not configured, so a choice made during the check
        // goes through setUpVault.
        s.vaultConfigured = [&vault] {
            return std::holds_alternative<VaultLocked>(vault.state()) || std::holds_alternative<VaultUnlocked>(vault.state());
        };
        const QString recovery = env.path(QStringLiteral("recovery.json"));
        s.setUpVault = [&vault, recovery](QWidget* context) {
            // The last argument stands where a file picker would ask for a place to save the
            // recovery file. It answers at once with a fixed path, so no native dialog blocks the
            // offscreen run.
            return ensureVaultSetUp(context, vault, [recovery](QWidget*, QString, QString) { return std::optional<QString>(recovery); });
        };
        return s;
    }
    static VaultSetupDialog* shownSetup()
    {
        // Only a visible dialog counts, so one that has been closed but not yet deleted is treated
        // as gone. The waits for a cancelled setup depend on this.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<VaultSetupDialog*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    static QComboBox* locationOf(AdvancedDownloadDefaultsDialog& dialog)
    {
        // Gives null until the dialog has built its controls, which is why the test waits for a
        // result before using the box.
        return dialog.findChild<QComboBox*>(QStringLiteral("advanced-defaults-location"));
    }
    static void chooseVault(AdvancedDownloadDefaultsDialog& dialog)
    {
        QComboBox* box = locationOf(dialog);
        ASSERT_NE(box, nullptr);
        // findText gives -1 when there is no such entry, so the check for 0 or more is the check
        // that the vault is offered.
        const int index = box->findText(tr("vault.saveLocation"));
        ASSERT_GE(index, 0) << "the vault is offered before one exists";
        // Chooses through the surrounding DirectSelect and not by setting the combo box index. The
        // cast is unchecked and relies on the box being a direct child of that widget.
        static_cast<DirectSelect*>(box->parentWidget())->choose(index);
    }

    QWidget window;
    QString downloads = env.path(QStringLiteral("downloads"));
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/preferences.json")));
    // Members are initialised in the order they are declared, so preferences has to stand above
    // the controller that takes it, just as paths has to stand above keys.
    std::shared_ptr<ActivePresetController> controller =
        std::make_shared<ActivePresetController>(std::vector<FormatPresetExtended>{}, preferences);
    std::shared_ptr<VaultPathResolver> paths = std::make_shared<VaultPathResolver>(env.path(QStringLiteral("support/Vault")));
    // The last argument is null: this key service works without a secret store, and the test sets
    // the vault up with a passphrase only.
    std::shared_ptr<VaultKeyServiceImpl> keys =
        std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(), paths, nullptr);
};

TEST_F(VaultSaveLocationChoice, ChoosingTheVaultSetsOneUpFirstAndACancelledSetupKeepsTheLocation)
{
    auto maintenance = std::make_shared<QPromise<void>>();
    // The promise is started but not finished, so the future handed to the notifier stays pending
    // until the test calls finish().
    maintenance->start();
    std::unique_ptr<VaultNotifier> vault = notifierAfter(maintenance->future());
    ASSERT_TRUE(std::holds_alternative<VaultChecking>(vault->state()));

    // The task is kept and not awaited here, because it completes only when the dialog is closed
    // with its Done button at the end.
    QCoro::Task<std::optional<FormatPresetExtended>> shown = showAdvancedDownloadDefaults(&window, services(*vault));
    // A QPointer becomes null if the dialog is deleted, so the waits below can check it before
    // each use.
    QPointer<AdvancedDownloadDefaultsDialog> dialog = window.findChild<AdvancedDownloadDefaultsDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locationOf(*dialog) != nullptr; }));

    // Chosen while the vault is still being checked: the setup waits for the answer.
    chooseVault(*dialog);
    // Gives a setup dialog that opened too early the chance to appear, so that the next
    // expectation means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownSetup(), nullptr);
    maintenance->finish();
    ASSERT_TRUE(QTest::qWaitFor([] { return shownSetup() != nullptr; }));
    shownSetup()->findChild<QPushButton*>(QStringLiteral("vault-setup-cancel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return shownSetup() == nullptr; }));
    // The box is expected to fall back to the Downloads entry after the cancel. Waiting for its
    // text makes sure the cancelled choice has been fully handled before the stored settings are
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && locationOf(*dialog)->currentText() == tr("home.advancedDefaults.folderDownloads"); }));
    // Neither the location nor the vault flag was written along the way, and no key file was
    // created, so a cancelled setup leaves nothing behind.
    EXPECT_EQ(controller->state().config.saveLocation, std::nullopt);
    EXPECT_FALSE(controller->state().config.saveToVault);
    EXPECT_FALSE(QFileInfo::exists(paths->keystoreFile()));

    // Chosen again and set up to the end: the vault exists and is the location.
    chooseVault(*dialog);
    // Being visible is not enough: the dialog first has to find out which ways of unlocking are
    // available, and the fields are filled in only after that.
    ASSERT_TRUE(QTest::qWaitFor([] { return shownSetup() != nullptr && shownSetup()->availabilityResolved(); }));
    VaultSetupDialog* setup = shownSetup();
    setup->findChild<QLineEdit*>(QStringLiteral("vault-secret"))->setText(QStringLiteral("a long passphrase"));
    setup->findChild<QLineEdit*>(QStringLiteral("vault-confirm"))->setText(QStringLiteral("a long passphrase"));
    setup->findChild<QPushButton*>(QStringLiteral("vault-setup-create"))->click();
    // Creating the vault gets up to 30 seconds in place of the five that qWaitFor allows by
    // default.
    ASSERT_TRUE(QTest::qWaitFor([&] { return setup->inRecoveryStep(); }, 30000));
    // Saving writes to the path given by the picker in services(), which is why recovery.json is
    // expected below.
    setup->findChild<QPushButton*>(QStringLiteral("vault-recovery-save"))->click();
    setup->findChild<QCheckBox*>(QStringLiteral("vault-recovery-done"))->setChecked(true);
    setup->findChild<QPushButton*>(QStringLiteral("vault-recovery-ok"))->click();
    // The location is written only after the recovery step has been confirmed, so this wait covers
    // the whole way from the setup dialog back to the preset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.saveLocation == QStringLiteral("vault://downloads"); }));
    EXPECT_TRUE(controller->state().config.saveToVault);
    EXPECT_TRUE(QFileInfo::exists(paths->keystoreFile()));
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("recovery.json"))));

    // With a vault there, choosing it again asks nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && locationOf(*dialog)->currentText() == tr("vault.saveLocation"); }));
    // Goes back to Downloads first, so that choosing the vault again is a real change and not a
    // second choice of the current entry.
    static_cast<DirectSelect*>(locationOf(*dialog)->parentWidget())
        ->choose(locationOf(*dialog)->findText(tr("home.advancedDefaults.folderDownloads")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->state().config.saveToVault; }));
    // The stored setting and the text of the box are waited for separately, because one may be
    // updated before the other and chooseVault needs both settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && locationOf(*dialog)->currentText() == tr("home.advancedDefaults.folderDownloads"); }));
    chooseVault(*dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state().config.saveToVault; }));
    // vaultConfigured now answers true, so the location changes without setUpVault opening a
    // dialog.
    EXPECT_EQ(shownSetup(), nullptr);

    dialog->findChild<QPushButton*>(QStringLiteral("advanced-defaults-done"))->click();
    // Closing the dialog completes the task from the start of the test. Its result carries the
    // same vault location as the controller, so the caller and the stored preset agree.
    EXPECT_EQ(awaitTask(std::move(shown))->saveLocation, QStringLiteral("vault://downloads"));
}

} // namespace
