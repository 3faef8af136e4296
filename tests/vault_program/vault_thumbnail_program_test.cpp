// A finished download waiting in the vault's inbox whose picture the image cache keeps on disk,
// in the real `tarvo`: the user opens the vault (a start into it asks for the passphrase), the
// waiting download moves in, and afterwards no file anywhere under the home folder holds the
// picture, neither the cache's copy nor any other.
#include "core/config/brand_config.h"
#include "core/database/sqlite_connection.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_key_service_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "support/program_session_test.h"
#include "support/await.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace vault_thumbnail_program {

using namespace tarvo;
using namespace tarvo::test;

// Runs the program twice over one home folder and plants the test's state between the runs. The
// first run ends by itself and leaves a database. Then the test process writes the vault's keys,
// the preset, the waiting file, the cached picture and the download's row straight to disk. The
// second run is steered from outside by keystrokes and accessibility queries, and the files are
// searched only after that run has been asked to quit. The order matters, because the row needs
// the first run's database and all of it must be in place before the second start.
const QString kThumbnailVaultPassphrase = QStringLiteral("correct horse battery");
// Names the waiting file's own folder inside the inbox; the database row gives that same folder as
// its save path.
const QString kWaitingReservation = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

class VaultThumbnailProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool")});
    }
    QString home() const { return env.path(QStringLiteral("home")); }
    QString support() const { return home() + QStringLiteral("/.local/share/") + BrandConfig::current().displayName(); }
    QProcessEnvironment programEnvironment() const { return programEnvironmentInside(home()); }
    // Blocks until the tool ends, for at most 60 seconds, and reports nothing back, so a keystroke
    // without effect shows up only in a later wait.
    void tool(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(60000);
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    // Types into whatever holds the focus, so the caller must first make sure the intended field
    // is showing; enterOnHome names its field instead.
    void type(const QString& text)
    {
        tool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
        tool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    // Types the text into home's field and presses Enter.
    bool enterOnHome(const QString& text)
    {
        if (!typeIntoField(programEnvironment(), QStringLiteral("Address"), text))
            return false;
        tool({QStringLiteral("key"), QStringLiteral("Return")});
        return true;
    }
    // Waits up to two minutes for the program to end without any input. A run that overstays is
    // killed and waited for, so that its exit code and output are read from an ended process.
    void runToSettled()
    {
        QProcess process;
        QProcessEnvironment e = programEnvironment();
        e.insert(QStringLiteral("TARVO_SMOKE_QUIT"), QStringLiteral("1"));
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(buildDir() + QStringLiteral("/bin/tarvo"), {});
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
    // Searches by file name instead of assuming a folder, takes the first match and returns an
    // empty string when there is none.
    QString databaseFile()
    {
        QDirIterator files(home(), {BrandConfig::current().brandWord() + QStringLiteral(".db")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }
    // A failed ASSERT leaves only this helper, not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The file is closed, and so flushed, on return.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
};

TEST_F(VaultThumbnailProgram, AVaultedDownloadsPictureLeavesNoCopyUnderHome)
{
    if (runInside())
        return;
    runToSettled();
    const QString database = databaseFile();
    ASSERT_FALSE(database.isEmpty());
    {
        // Setting up the vault here gives the program an existing one with a known passphrase. The
        // block ends the key service and the preferences store before the program starts again.
        auto paths = std::make_shared<VaultPathResolver>(support() + QStringLiteral("/Vault"));
        VaultKeyServiceImpl keys(std::make_shared<DefaultVaultCryptoService>(), paths, nullptr);
        awaitTask(keys.setup(VaultUnlockMode::passphrase, kThumbnailVaultPassphrase));
        PreferencesStore preferences(support() + QStringLiteral("/preferences.json"));
        FormatPresetExtended preset;
        // With the vault as the save location, the link entered later leads to the unlock prompt.
        preset.saveLocation = QStringLiteral("vault://downloads");
        preset.saveToVault = true;
        ASSERT_TRUE(preferences.setString(ActivePresetController::currentConfigKey,
                                          QString::fromUtf8(QJsonDocument(preset.toJson()).toJson(QJsonDocument::Compact))));
    }
    QImage image(120, 68, QImage::Format_RGB32);
    // The masks wrap each channel into 0 to 255: at x = 40, y = 10 red is 280 & 255 = 24, green
    // 110 and blue 40 ^ 10 = 34. The varied pixels make the encoded bytes distinctive enough to
    // search for.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 11) & 0xFF, (x ^ y) & 0xFF));
    QByteArray picture;
    QBuffer buffer(&picture);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));

    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.routeBytes(QStringLiteral("/thumb.png"), picture, "image/png");
    server.routeFile(QStringLiteral("/kept.mp4"), TestMedia::mp4(2), "video/mp4");
    const QString thumbnail = server.url(QStringLiteral("/thumb.png")).toString();

    // A finished download waiting in the inbox for the vault to open, its picture in the image
    // cache as the download list left it.
    const QString inbox = support() + QStringLiteral("/Vault/inbox/") + kWaitingReservation;
    const QString media = inbox + QStringLiteral("/pictured.mp4");
    // Filler bytes are enough, since the test checks only that this file leaves the inbox.
    ASSERT_NO_FATAL_FAILURE(write(media, QByteArray(8192, 'm')));
    // The cache entry is named by the SHA-256 of the thumbnail's address as 64 hex digits, without
    // an extension. The row below stores the same address, which ties the two together.
    const QString cached = support() + QStringLiteral("/image_cache/")
                           + QString::fromLatin1(QCryptographicHash::hash(thumbnail.toUtf8(), QCryptographicHash::Sha256).toHex());
    ASSERT_NO_FATAL_FAILURE(write(cached, picture));
    {
        // The connection closes with this block, before the program opens the database.
        db::SqliteConnection c;
        c.open(database);
        c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, thumbnail, title, created_at, "
                                 "updated_at) VALUES ('https://media.test/pictured', 'pictured.mp4', ?, 'completed', ?, "
                                 "'Pictured', 0, 0)"),
                  {inbox, thumbnail});
    }

    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    const QString unlockLabel = l10n(QStringLiteral("vault.unlock"));
    const QString lockedMessage = l10n(QStringLiteral("vault.lockedMessage"));
    QProcess tarvo;
    tarvo.setProcessEnvironment(programEnvironment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(buildDir() + QStringLiteral("/bin/tarvo"), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0) << tarvo.readAll().toStdString();
    ASSERT_TRUE(enterOnHome(server.url(QStringLiteral("/kept.mp4")).toString())) << shownTexts().toStdString();
    // Up to 12 rounds of 5 seconds, pressing Enter after each one without the prompt. The check
    // comes first, so no further Enter is sent once the prompt shows.
    for (int attempt = 0; attempt < 12; ++attempt) {
        if (drive({QStringLiteral("wait"), unlockLabel, QStringLiteral("5")}) == 0)
            break;
        tool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    // Turns a loop that ran out of rounds into a failure before the passphrase is typed.
    ASSERT_EQ(drive({QStringLiteral("wait"), unlockLabel, QStringLiteral("5")}), 0) << shownTexts().toStdString();
    type(kThumbnailVaultPassphrase);
    // From here to the quit the checks are EXPECTs, so a failure still reaches the code that ends
    // the program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTexts().contains(lockedMessage); }, 30000)) << shownTexts().toStdString();
    // The waiting download and the new one both go into the opened vault.
    const QString objects = support() + QStringLiteral("/Vault/objects");
    // Both conditions are needed: the inbox file must be gone, and two objects must exist, one for
    // the waiting download and one for the new one.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !QFile::exists(media) && QDir(objects).entryList({QStringLiteral("*.vlt")}, QDir::Files).size() == 2;
    }, 90000)) << shownTexts().toStdString();

    const bool quitByKeyboard = quitFromTheKeyboard(programEnvironment(), tarvo);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    if (!quitByKeyboard) {
        tarvo.terminate();
        tarvo.waitForFinished(10000);
    }
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit) << tarvo.readAll().toStdString();

    EXPECT_FALSE(QFile::exists(cached)) << "the picture stayed in the image cache";
    // Hidden and system entries are included, so a copy in a dot file counts too.
    QDirIterator files(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // Entries that cannot be opened for reading, such as a dangling link, are passed over.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Looks for the whole PNG byte for byte, so a copy under another name or inside a larger
        // file is found, but a re-encoded one would not match.
        EXPECT_FALSE(file.readAll().contains(picture)) << file.fileName().toStdString();
    }
}

} // namespace vault_thumbnail_program
