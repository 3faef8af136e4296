// Pictures of the vault's dialogs per brand, light and dark, in English and then in Arabic after a
// live switch of the language, under the build folder (screenshots/vault) for a person to look at.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/elided_label.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/presentation/vault_notifier.h"
#include "features/vault/presentation/vault_setup_dialog.h"
#include "features/vault/presentation/vault_unlock_dialog.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"
#include "vault/vault_test_secrets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class VaultPictures : public TempEnvTest {
protected:
    // Brand, theme, language and style sheet belong to the whole process, so a test that left them
    // changed would alter the ones that run after it.
    void TearDown() override
    {
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
        Localization::instance().load(QStringLiteral("en"));
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }
    static QString folder()
    {
        const QString path = buildDir() + QStringLiteral("/screenshots/vault");
        QDir().mkpath(path);
        return path;
    }
    // Each call builds a fresh set with its own in-memory secrets, under the test's own folder.
    // The path resolver is shared by the key service and the notifier, so both look at the same
    // vault.
    VaultNotifier::Services services()
    {
        auto paths = std::make_shared<VaultPathResolver>(env.path(QStringLiteral("support/Vault")));
        auto keys = std::make_shared<VaultKeyServiceImpl>(std::make_shared<DefaultVaultCryptoService>(), paths,
                                                          std::make_shared<VaultMemorySecrets>(), clock->timeSource());
        VaultNotifier::Services services;
        // The notifier asks for its services through functions. They answer the one instance
        // captured here, not a new one at each call.
        services.keyService = [keys] { return keys; };
        services.paths = [paths] { return paths; };
        services.clock = clock;
        return services;
    }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// The dialogs' wrapping texts keep their text style's line height, not the font's own spacing.
TEST_F(VaultPictures, TheWrappingTextsKeepTheirStylesLineHeight)
{
    VaultNotifier notifier(services());
    // The notifier begins in the checking state and leaves it through the event loop, so the
    // dialogs are built only once it knows whether a vault exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::holds_alternative<VaultChecking>(notifier.state()); }));
    VaultSetupDialog setup(notifier, {});
    VaultUnlockDialog unlock(notifier);
    const AppTextTheme& text = AppTypography::textTheme();
    // The texts are found by object name, so those of the recovery step and the error texts can be
    // checked without showing a dialog or reaching that step.
    const struct {
        QWidget* dialog;
        const char* name;
        AppTextStyle style;
    } cases[] = {{&setup, "vault-setup-title", text.titleLarge},
                 {&setup, "vault-recovery-title", text.titleLarge},
                 {&setup, "vault-setup-intro", text.bodyMedium},
                 {&setup, "vault-pin-unavailable", text.bodySmall},
                 {&setup, "vault-setup-error", text.bodyMedium},
                 {&setup, "vault-recovery-intro", text.bodyMedium},
                 {&unlock, "vault-unlock-message", text.bodyMedium},
                 {&unlock, "vault-unlock-error", text.bodyMedium}};
    for (const auto& c : cases) {
        auto* label = c.dialog->findChild<QLabel*>(QString::fromLatin1(c.name));
        ASSERT_TRUE(label) << c.name;
        EXPECT_TRUE(label->wordWrap()) << c.name;
        // A plain QLabel would pass the checks above; only a SpacedLabel carries a line height
        // that can be compared with the style.
        auto* spaced = dynamic_cast<SpacedLabel*>(label);
        ASSERT_TRUE(spaced) << c.name << " is drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), c.style.lineHeight) << c.name;
    }
}

TEST_F(VaultPictures, TheDialogsInEveryBrandAndThemeAndAfterALanguageSwitch)
{
    // One notifier serves all the dialogs of this test. It is declared first and so outlives them.
    VaultNotifier notifier(services());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::holds_alternative<VaultChecking>(notifier.state()); }));

    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // The brand is set in two places, the configuration and the theme's colours, and both must
        // change before the theme is installed.
        BrandConfig::setCurrentOverride(brand);
        setThemeBrandOverride(brand);
        for (const bool dark : {false, true}) {
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            // The stem ends in the brightness, so a full name is the brand followed by, for
            // example, -dark-setup-en.png. A later run overwrites the same pictures.
            const QString stem = folder() + QStringLiteral("/%1-%2-").arg(brandName(brand), dark ? QStringLiteral("dark")
                                                                                                  : QStringLiteral("light"));
            // The pass before this one ended in Arabic; each pair of dialogs has to be built in
            // English so that the switch is made on open dialogs.
            ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
            VaultSetupDialog setup(notifier, {});
            VaultUnlockDialog unlock(notifier);
            setup.show();
            unlock.show();
            // The setup dialog finds out in the background what this machine offers. Filling it in
            // before that could picture a passing state.
            ASSERT_TRUE(QTest::qWaitFor([&] { return setup.availabilityResolved(); }));
            // The picture is meant to show the dialog after a press with two digits. This press
            // must not create the vault, since the same notifier still has to accept the setup
            // with 2580 at the end.
            setup.findChild<QLineEdit*>(QStringLiteral("vault-secret"))->setText(QStringLiteral("12"));
            setup.findChild<QLineEdit*>(QStringLiteral("vault-confirm"))->setText(QStringLiteral("12"));
            setup.findChild<QPushButton*>(QStringLiteral("vault-setup-create"))->click();
            for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
                // Switched while the dialogs are open: they take the new language at once.
                ASSERT_TRUE(Localization::instance().setLanguage(language, nullptr));
                QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
                // Gives the event loop time to deliver the language and layout events, so that the
                // pictures show the result of the switch.
                QTest::qWait(20);
                // The expected text is looked up after the switch, so a dialog that kept its
                // English text would fail in the Arabic pass.
                EXPECT_EQ(setup.findChild<QLabel*>(QStringLiteral("vault-setup-title"))->text(), l10n(QStringLiteral("vault.setupTitle")));
                EXPECT_EQ(unlock.findChild<QPushButton*>(QStringLiteral("vault-unlock-button"))->text(), l10n(QStringLiteral("vault.unlock")));
                ASSERT_TRUE(setup.grab().save(stem + QStringLiteral("setup-") + language + QStringLiteral(".png")));
                ASSERT_TRUE(unlock.grab().save(stem + QStringLiteral("unlock-") + language + QStringLiteral(".png")));
            }
            // TearDown does not touch the layout direction, so it is turned back here, before the
            // next dialogs are built in English.
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
    }
    // The recovery step once, with a real code.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // The brand overrides of the loop's last pass still hold, so this picture is in that brand's
    // light theme.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    VaultSetupDialog setup(notifier, {});
    setup.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return setup.availabilityResolved(); }));
    setup.findChild<QLineEdit*>(QStringLiteral("vault-secret"))->setText(QStringLiteral("2580"));
    setup.findChild<QLineEdit*>(QStringLiteral("vault-confirm"))->setText(QStringLiteral("2580"));
    setup.findChild<QPushButton*>(QStringLiteral("vault-setup-create"))->click();
    // Creating the vault derives keys and runs as a task; the click returns before the recovery
    // code is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return setup.inRecoveryStep(); }));
    ASSERT_TRUE(setup.grab().save(folder() + QStringLiteral("/recovery-step.png")));
}

} // namespace
