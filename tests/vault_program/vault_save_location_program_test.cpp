// The way into the vault as a user finds it on a fresh install of the real `tarvo`: the advanced
// download defaults offer "Vault (encrypted)" as a save location although no vault exists yet;
// choosing it opens the vault's setup, and a cancelled setup leaves the location as it was. Once
// set up to the end (passphrase twice, the recovery file saved through the file dialog, the tick,
// OK) the vault is the save location, kept after the quit. Pictured in light, after a live switch
// to dark and after a live switch to Arabic, in which the setup is finished.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "shell/left_nav_rail.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/test_paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo::test;

struct Marks {
    QString address, advanced, location, vault, setupIntro, setupTitle, recoveryTitle, saveRecovery, recoveryDone, ok, done, dark,
        light;
};

Marks marksIn(const QString& language)
{
    tarvo::Localization& l10n = tarvo::Localization::instance();
    EXPECT_TRUE(l10n.load(language));
    const auto t = [&](const char* key) { return l10n.tr(QString::fromLatin1(key)); };
    Marks m{t("home.urlLabel"),          t("home.advancedDefaults.advancedShort"), t("home.preset.saveLocation"),
            t("vault.saveLocation"),     t("vault.setupIntro"),                    t("vault.setupTitle"),
            t("vault.recoveryTitle"),    t("vault.saveRecoveryFile"),              t("vault.recoveryDone"),
            t("common.ok"),              t("home.advancedDefaults.done"),          t("settings.themeDark"),
            t("settings.themeLight")};
    l10n.load(QStringLiteral("en"));
    return m;
}

class VaultSaveLocationProgram : public ProgramSessionTest {
protected:
    QString home() const { return env.path(QStringLiteral("home")); }
    QString support() const { return home() + QStringLiteral("/.local/share/Tarvo"); }
    QProcessEnvironment environment() const { return programEnvironmentInside(home()); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    bool shows(const QString& name, const char* seconds = "30") { return drive({QStringLiteral("wait"), name, QString::fromLatin1(seconds)}) == 0; }
    bool gone(const QString& name)
    {
        return QTest::qWaitFor([&] { return drive({QStringLiteral("wait"), name, QStringLiteral("0.3")}) != 0; }, 20000);
    }
    QString texts() { return runAtspiDriver({QStringLiteral("texts")}, environment()).output; }
    void xdotool(const QStringList& arguments) { runSessionTool(environment(), QStringLiteral("xdotool"), arguments); }
    void key(const QString& name) { xdotool({QStringLiteral("key"), name}); }
    // Clicks the widget and waits for the window it opens (a drop-down's list, a file dialog).
    bool clickOpeningAWindow(qint64 processId, const QString& name)
    {
        const qsizetype before = shownWindowsOf(environment(), processId);
        if (drive({QStringLiteral("click"), name}) != 0)
            return false;
        return QTest::qWaitFor([&] { return shownWindowsOf(environment(), processId) > before; }, 20000);
    }
    // The advanced defaults, then the vault in their save-location list.
    bool chooseTheVault(qint64 processId, const Marks& marks)
    {
        if (drive({QStringLiteral("click"), marks.advanced}) != 0 || !shows(marks.location)) {
            ADD_FAILURE() << "no advanced defaults";
            return false;
        }
        // The drop-down stands under its label, which carries the same name.
        const QStringList at =
            runAtspiDriver({QStringLiteral("extents"), marks.location}, environment()).output.simplified().split(QLatin1Char(' '));
        if (at.size() != 4) {
            ADD_FAILURE() << "no save location";
            return false;
        }
        const qsizetype before = shownWindowsOf(environment(), processId);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at[0].toInt() + at[2].toInt() / 2),
                 QString::number(at[1].toInt() + at[3].toInt() + 24), QStringLiteral("click"), QStringLiteral("1")});
        if (!QTest::qWaitFor([&] { return shownWindowsOf(environment(), processId) > before; }, 20000)) {
            grabSessionScreen(environment(), QStringLiteral("vault_program"), QStringLiteral("save-location-0-no-list"));
            ADD_FAILURE() << "the list did not open";
            return false;
        }
        return drive({QStringLiteral("click"), marks.vault}) == 0;
    }
    // Escape ends the setup, and then the advanced defaults.
    bool cancelBoth(const Marks& marks)
    {
        key(QStringLiteral("Escape"));
        if (!gone(marks.setupIntro))
            return false;
        key(QStringLiteral("Escape"));
        return gone(marks.location);
    }
    std::optional<QJsonObject> storedPreset()
    {
        tarvo::PreferencesStore preferences(support() + QStringLiteral("/preferences.json"));
        const std::optional<QString> stored = preferences.getString(tarvo::ActivePresetController::currentConfigKey);
        if (!stored)
            return std::nullopt;
        return QJsonDocument::fromJson(stored->toUtf8()).object();
    }
};

TEST_F(VaultSaveLocationProgram, AFreshInstallOffersTheVaultAndSetsItUpWhenChosen)
{
    if (runInside())
        return;
    const Marks english = marksIn(QStringLiteral("en"));
    const Marks arabic = marksIn(QStringLiteral("ar"));
    const QString recovery = home() + QStringLiteral("/vault-recovery.json");

    QProcess program;
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(buildDir() + QStringLiteral("/bin/tarvo"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(shows(english.address, "60")) << program.readAll().toStdString();

    // Light: the vault is offered, its setup opens, and a cancelled setup keeps the location.
    ASSERT_TRUE(chooseTheVault(program.processId(), english)) << texts().toStdString();
    const bool setupShown = shows(english.setupIntro, "60");
    if (!setupShown)
        grabSessionScreen(environment(), QStringLiteral("vault_program"), QStringLiteral("save-location-0-no-setup"));
    ASSERT_TRUE(setupShown) << texts().toStdString();
    grabSessionScreen(environment(), QStringLiteral("vault_program"), QStringLiteral("save-location-1-light"));
    ASSERT_TRUE(cancelBoth(english));
    EXPECT_FALSE(texts().contains(english.vault));
    EXPECT_FALSE(QFileInfo::exists(support() + QStringLiteral("/Vault/keystore.json")));

    // Dark, switched with the program running.
    ASSERT_EQ(drive({QStringLiteral("click"), english.dark}), 0);
    ASSERT_TRUE(shows(english.light));
    ASSERT_TRUE(chooseTheVault(program.processId(), english)) << texts().toStdString();
    ASSERT_TRUE(shows(english.setupIntro)) << texts().toStdString();
    grabSessionScreen(environment(), QStringLiteral("vault_program"), QStringLiteral("save-location-2-dark"));
    ASSERT_TRUE(cancelBoth(english));

    // Arabic, switched with the program running; this time the setup goes to its end.
    const qsizetype index = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(chooseRailLanguage(environment(), program.processId(), QStringLiteral("English"), index));
    ASSERT_TRUE(shows(arabic.advanced)) << texts().toStdString();
    ASSERT_TRUE(chooseTheVault(program.processId(), arabic)) << texts().toStdString();
    ASSERT_TRUE(shows(arabic.setupIntro)) << texts().toStdString();
    grabSessionScreen(environment(), QStringLiteral("vault_program"), QStringLiteral("save-location-3-arabic-dark"));
    // The secret field has the focus; Enter in the confirmation creates the vault.
    const QString passphrase = QStringLiteral("correct horse battery");
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), passphrase});
    key(QStringLiteral("Tab"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), passphrase});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(arabic.recoveryTitle, "60")) << texts().toStdString();
    ASSERT_TRUE(clickOpeningAWindow(program.processId(), arabic.saveRecovery)) << texts().toStdString();
    key(QStringLiteral("ctrl+a"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), recovery});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(recovery).size() > 0; }, 30000)) << texts().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), arabic.recoveryDone}), 0);
    ASSERT_EQ(drive({QStringLiteral("click-within"), arabic.setupTitle, arabic.ok}), 0) << texts().toStdString();
    ASSERT_TRUE(gone(arabic.recoveryTitle)) << texts().toStdString();
    // The vault is the location now: the defaults say so, and Done keeps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts().contains(arabic.vault); }, 30000)) << texts().toStdString();
    grabSessionScreen(environment(), QStringLiteral("vault_program"), QStringLiteral("save-location-4-arabic-vault"));
    ASSERT_EQ(drive({QStringLiteral("click"), arabic.done}), 0);
    ASSERT_TRUE(gone(arabic.location));

    const bool quitByKeyboard = quitFromTheKeyboard(environment(), program);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    if (!quitByKeyboard) {
        program.terminate();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    EXPECT_TRUE(QFileInfo::exists(support() + QStringLiteral("/Vault/keystore.json")));
    const std::optional<QJsonObject> preset = storedPreset();
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->value(QStringLiteral("saveLocation")).toString(), QStringLiteral("vault://downloads"));
    EXPECT_TRUE(preset->value(QStringLiteral("saveToVault")).toBool());
}

} // namespace
