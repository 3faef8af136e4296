// The vault as a user meets it in the real `tarvo`, in a display and session bus of its own (no
// Secret Service there): a vault exists and the save location is the vault; a link typed into the
// home field asks for the vault first, once start-up maintenance has let the vault's state settle.
// A wrong passphrase keeps the dialog with its message, the right one opens the vault and the
// download goes on. The dialogs are grabbed from the screen; the keystore is read after the quit.
#include "core/config/brand_config.h"
#include "core/database/sql_value.h"
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "support/program_session_test.h"
#include "support/program_brands.h"
#include "support/await.h"
#include "shell/left_nav_rail.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/refusing_servers.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const QString kTarvoProgram = (tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"));
const QString kPassphrase = QStringLiteral("correct horse battery");

class VaultProgram : public ProgramSessionTest {
protected:
    QString home() const { return env.path(QStringLiteral("home")); }
    QString support() const { return home() + QStringLiteral("/.local/share/") + brand->displayName(); }
    // The backend is a port on this machine that refuses at once: the maker's host, which the
    // session cannot reach, now and then held the background start (and with it the vault's
    // start-up maintenance) for half a minute until its registration timed out.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment e = programEnvironmentInside(home());
        e.insert(QStringLiteral("TARVO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:%1").arg(refusingBackendPort));
        return e;
    }
    const quint16 refusingBackendPort = closedLocalPort();
    QString tool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.start(program, arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    void type(const QString& text)
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    // Types the text into the field of that name and presses Enter.
    bool enterIntoField(const QString& text, const QString& field = QStringLiteral("Address"))
    {
        if (!typeIntoField(programEnvironment(), field, text))
            return false;
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        return true;
    }
    void screenshot(const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/vault_program");
        QDir().mkpath(folder);
        tool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                        qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                        folder + QLatin1Char('/') + step + QStringLiteral(".png")});
    }
    // A smoke run: the program quits by itself once its background start (the vault's start-up
    // maintenance included) has finished.
    void runToSettled()
    {
        QProcess process;
        QProcessEnvironment e = programEnvironment();
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
    QString databaseFile()
    {
        QDirIterator files(home(), {brand->brandWord() + QStringLiteral(".db")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }
    const BrandConfig* brand = &BrandConfig::current();
    QString program = kTarvoProgram;

    QStringList entries(const QString& dir)
    {
        return QDir(support() + QStringLiteral("/Vault/") + dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // An existing passphrase vault, and the vault as the save location of the working preset.
    void makeVaultTheSaveLocation()
    {
        auto paths = std::make_shared<VaultPathResolver>(support() + QStringLiteral("/Vault"));
        VaultKeyServiceImpl keys(std::make_shared<DefaultVaultCryptoService>(), paths, nullptr);
        awaitTask(keys.setup(VaultUnlockMode::passphrase, kPassphrase));
        keys.lock();
        PreferencesStore preferences(support() + QStringLiteral("/preferences.json"));
        FormatPresetExtended preset;
        preset.saveLocation = QStringLiteral("vault://downloads");
        preset.saveToVault = true;
        ASSERT_TRUE(preferences.setString(ActivePresetController::currentConfigKey,
                                          QString::fromUtf8(QJsonDocument(preset.toJson()).toJson(QJsonDocument::Compact))));
    }
    // A move stopped after its first object was sealed, in the database and the vault's folders:
    // the plain file and its row are as before. Answers the plain file.
    QString seedInterruptedMove(const QString& database)
    {
        const QString media = home() + QStringLiteral("/Videos/clip.mp4");
        QDir().mkpath(QFileInfo(media).path());
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            file.write(bytes);
        };
        write(media, QByteArray(4096, 'p'));
        write(support() + QStringLiteral("/Vault/objects/obj-a.vlt"), "sealed");
        write(support() + QStringLiteral("/Vault/tmp/obj-b.vlt.tmp"), "half");
        db::SqliteConnection c;
        c.open(database);
        c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, created_at, updated_at) "
                                 "VALUES ('https://media.test/clip', 'clip.mp4', ?, 'completed', 0, 0)"),
                  {QFileInfo(media).path()});
        c.execute(QStringLiteral("INSERT INTO vault_operations (id, vault_item_id, kind, phase, detail_json, created_at, "
                                 "updated_at) VALUES ('op-1', 'item-1', 'moveToVault', 'objectsVerified', "
                                 "'{\"objects\":[\"obj-a\",\"obj-b\"]}', 0, 0)"));
        return media;
    }
    // What the start-up repair leaves of that move: the plain file and its row, no object, an
    // empty tmp and the entry failed.
    void expectTheMoveUndone(const QString& database, const QString& media)
    {
        EXPECT_TRUE(entries(QStringLiteral("objects")).isEmpty());
        EXPECT_TRUE(entries(QStringLiteral("tmp")).isEmpty());
        EXPECT_TRUE(QFile::exists(media));
        db::SqliteConnection c;
        c.open(database);
        EXPECT_EQ(db::sqlValueDebugText(c.selectValue(QStringLiteral("SELECT phase FROM vault_operations WHERE id = 'op-1'"))),
                  QStringLiteral("failedBeforeCommit"));
        EXPECT_EQ(db::sqlValueDebugText(c.selectValue(QStringLiteral("SELECT filename FROM downloads"))), QStringLiteral("clip.mp4"));
    }
    void markResetPending()
    {
        QFile marker(support() + QStringLiteral("/Vault/.reset_pending"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("v1");
    }
    QJsonObject keystore()
    {
        QFile file(support() + QStringLiteral("/Vault/keystore.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(VaultProgram, AStartIntoTheVaultAsksForItsPassphraseAndGoesOnOnceItOpens)
{
    if (runInside())
        return;

    ASSERT_NO_FATAL_FAILURE(makeVaultTheSaveLocation());
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    const QString unlockLabel = l10n(QStringLiteral("vault.unlock"));
    const QString wrongSecret = l10n(QStringLiteral("vault.wrongSecret"));
    const QString lockedMessage = l10n(QStringLiteral("vault.lockedMessage"));

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    media.routeFile(QStringLiteral("/kept.mp4"), TestMedia::mp4(2), "video/mp4");

    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(kTarvoProgram, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << tarvo.readAll().toStdString();

    ASSERT_TRUE(enterIntoField(media.url(QStringLiteral("/kept.mp4")).toString())) << shownTexts().toStdString();
    // Until its start-up maintenance has settled the vault's state, a start into it does nothing
    // (no dialog can tell yet which one is needed): on a loaded machine the user presses again.
    for (int attempt = 0; attempt < 12; ++attempt) {
        if (drive({QStringLiteral("wait"), unlockLabel, QStringLiteral("5")}) == 0)
            break;
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    ASSERT_EQ(drive({QStringLiteral("wait"), unlockLabel, QStringLiteral("5")}), 0) << shownTexts().toStdString();
    EXPECT_TRUE(shownTexts().contains(lockedMessage));
    screenshot(QStringLiteral("1-unlock"));

    type(QStringLiteral("not the passphrase"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTexts().contains(wrongSecret); }, 30000)) << shownTexts().toStdString();
    screenshot(QStringLiteral("2-wrong-secret"));
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 1);

    type(kPassphrase);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTexts().contains(lockedMessage); }, 30000)) << shownTexts().toStdString();
    // The finished download goes into the open vault: one sealed object, an empty inbox, and no
    // row left in the list.
    const QString vault = support() + QStringLiteral("/Vault/");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return QDir(vault + QStringLiteral("objects")).entryList({QStringLiteral("*.vlt")}, QDir::Files).size() == 1
            && QDir(vault + QStringLiteral("inbox")).isEmpty();
    }, 90000)) << shownTexts().toStdString();
    EXPECT_FALSE(runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, programEnvironment())
                     .output.contains(QStringLiteral("kept")));
    screenshot(QStringLiteral("3-opened"));

    EXPECT_TRUE(quitFromTheKeyboard(programEnvironment(), tarvo)) << "Ctrl+Q ends the program";
    if (tarvo.state() != QProcess::NotRunning) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    if (tarvo.exitStatus() != QProcess::NormalExit)
        std::cerr << tarvo.readAll().toStdString();
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit);
    // The right passphrase reset the count of wrong ones.
    EXPECT_EQ(keystore().value(QStringLiteral("failedAttempts")).toInt(), 0);
    EXPECT_TRUE(keystore().value(QStringLiteral("lastFailedAtMs")).isNull());
    for (const QString& dir : {QStringLiteral("objects"), QStringLiteral("tmp"), QStringLiteral("inbox")})
        EXPECT_TRUE(QFileInfo(support() + QStringLiteral("/Vault/") + dir).isDir()) << dir.toStdString();
}

} // namespace

TEST_F(VaultProgram, AStartFinishesAnInterruptedMoveAndAPendingReset)
{
    if (runInside())
        return;
    // The first start lays the database and the vault's folders out.
    runToSettled();
    const QString database = databaseFile();
    ASSERT_FALSE(database.isEmpty());
    {
        auto paths = std::make_shared<VaultPathResolver>(support() + QStringLiteral("/Vault"));
        VaultKeyServiceImpl keys(std::make_shared<DefaultVaultCryptoService>(), paths, nullptr);
        awaitTask(keys.setup(VaultUnlockMode::passphrase, kPassphrase));
    }
    const QString media = seedInterruptedMove(database);
    runToSettled();
    expectTheMoveUndone(database, media);

    // A reset that was under way when the program stopped runs again and ends with no vault.
    markResetPending();
    ASSERT_TRUE(QFile::exists(support() + QStringLiteral("/Vault/keystore.json")));
    runToSettled();
    EXPECT_FALSE(QFile::exists(support() + QStringLiteral("/Vault/.reset_pending")));
    EXPECT_FALSE(QFile::exists(support() + QStringLiteral("/Vault/keystore.json")));
    {
        db::SqliteConnection c;
        c.open(database);
        EXPECT_EQ(std::get<qint64>(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM vault_operations"))), 0);
        // Downloads that never belonged to the vault stay.
        EXPECT_EQ(db::sqlValueDebugText(c.selectValue(QStringLiteral("SELECT filename FROM downloads"))), QStringLiteral("clip.mp4"));
    }
    EXPECT_TRUE(QFile::exists(media));
}

namespace {

Brand brandOfProgram(const QString& program)
{
    if (program.endsWith(QLatin1String("-corvanta")))
        return Brand::corvanta;
    if (program.endsWith(QLatin1String("-norpeqx")))
        return Brand::norpeqx;
    if (program.endsWith(QLatin1String("-pelkin")))
        return Brand::pelkin;
    return Brand::tarvo;
}

// The text of a key in a language.
QString vaultText(const char* language, const char* key)
{
    Localization& l10n = Localization::instance();
    EXPECT_TRUE(l10n.load(QString::fromUtf8(language)));
    const QString text = l10n.tr(QString::fromUtf8(key));
    l10n.load(QStringLiteral("en"));
    return text;
}

// Each brand's program started on what a stopped run left: an interrupted move, or a reset under
// way. Once it has settled, the vault is reached as a user reaches it, by a start into it from the
// home field: the unlock dialog over the vault the repair kept, or the setup dialog after the
// reset. The dialog is pictured in light and dark and after a live switch to Arabic.
class VaultSettlingProgram : public VaultProgram, public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {
protected:
    void SetUp() override
    {
        program = tarvo::test::buildDir() + QStringLiteral("/bin/") + QString::fromUtf8(std::get<0>(GetParam()));
        brand = &BrandConfig::forBrand(brandOfProgram(program));
        VaultProgram::SetUp();
    }
    QString shot() const
    {
        return QString::fromUtf8(std::get<0>(GetParam())) + QLatin1Char('-') + QString::fromUtf8(std::get<1>(GetParam()));
    }
    // A link typed into the home field until the vault's dialog shows `expected`: until its
    // start-up maintenance has settled the vault's state, a start into it does nothing, and the
    // user presses again.
    bool askForTheVault(const QString& link, const QString& expected, const QString& field = QStringLiteral("Address"))
    {
        if (!enterIntoField(link, field))
            return false;
        for (int attempt = 0; attempt < 12; ++attempt) {
            if (drive({QStringLiteral("wait"), expected, QStringLiteral("5")}) == 0)
                return true;
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        }
        return false;
    }
    // Escape closes the dialog; the start it belonged to ends there.
    bool dismiss(const QString& shown)
    {
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        return QTest::qWaitFor([&] { return !shownTexts().contains(shown); }, 30000);
    }
    // The dialog saying `english` (`arabic` once switched), in light, in dark and in Arabic.
    void pictureTheDialog(QProcess& tarvo, const QString& link, const QString& english, const QString& arabic)
    {
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
            << tarvo.readAll().toStdString();
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        const QString dark = l10n(QStringLiteral("settings.themeDark"));
        const QString light = l10n(QStringLiteral("settings.themeLight"));
        ASSERT_TRUE(askForTheVault(link, english)) << shownTexts().toStdString();
        QTest::qWait(300);
        screenshot(shot() + QStringLiteral("-1-light"));
        ASSERT_TRUE(dismiss(english));

        ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0) << shownTexts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0);
        ASSERT_TRUE(askForTheVault(link, english)) << shownTexts().toStdString();
        QTest::qWait(300);
        screenshot(shot() + QStringLiteral("-2-dark"));
        ASSERT_TRUE(dismiss(english));

        const qsizetype index = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
        ASSERT_GE(index, 0);
        ASSERT_TRUE(chooseRailLanguage(programEnvironment(), tarvo.processId(), QStringLiteral("English"), index));
        ASSERT_TRUE(askForTheVault(link, arabic, vaultText("ar", "home.urlLabel"))) << shownTexts().toStdString();
        QTest::qWait(300);
        screenshot(shot() + QStringLiteral("-3-arabic-dark"));
        ASSERT_TRUE(dismiss(arabic));
    }
    void quit(QProcess& tarvo)
    {
        EXPECT_TRUE(quitFromTheKeyboard(programEnvironment(), tarvo)) << "Ctrl+Q ends the program";
        if (tarvo.state() != QProcess::NotRunning) {
            tarvo.terminate();
            tarvo.waitForFinished(10000);
        }
        EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit) << tarvo.readAll().toStdString();
    }
};

TEST_P(VaultSettlingProgram, StartsOnWhatAStoppedRunLeftAndSettlesItBeforeTheVaultIsReached)
{
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "no " << program.toStdString();
    if (runInside())
        return;
    const bool reset = std::string(std::get<1>(GetParam())) == "reset";
    // The first start lays the database and the vault's folders out.
    runToSettled();
    const QString database = databaseFile();
    ASSERT_FALSE(database.isEmpty());
    ASSERT_NO_FATAL_FAILURE(makeVaultTheSaveLocation());
    QString media;
    if (reset)
        ASSERT_NO_FATAL_FAILURE(markResetPending());
    else
        media = seedInterruptedMove(database);

    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.routeFile(QStringLiteral("/kept.mp4"), TestMedia::mp4(2), "video/mp4");
    const char* key = reset ? "vault.setupIntro" : "vault.lockedMessage";
    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program, {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    pictureTheDialog(tarvo, server.url(QStringLiteral("/kept.mp4")).toString(), vaultText("en", key), vaultText("ar", key));
    quit(tarvo);

    if (reset) {
        EXPECT_FALSE(QFile::exists(support() + QStringLiteral("/Vault/.reset_pending")));
        EXPECT_FALSE(QFile::exists(support() + QStringLiteral("/Vault/keystore.json")));
    } else {
        expectTheMoveUndone(database, media);
        EXPECT_TRUE(QFile::exists(support() + QStringLiteral("/Vault/keystore.json")));
    }
}

INSTANTIATE_TEST_SUITE_P(BrandsAndLeftovers, VaultSettlingProgram,
                         ::testing::Combine(tarvo::test::programBrandsWithRoadsOfTheirOwn(), ::testing::Values("move", "reset")),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
                             std::string name = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
