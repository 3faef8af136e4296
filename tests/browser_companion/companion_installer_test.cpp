/*
 * Takes the companion installer through its life against the local release server: first install,
 * update, fallback, refused rollback, faulty downloads, cancelling and damaged install pointers.
 * The checks it is built from, namely archive extraction, the signed inventory and program
 * signatures, are also called directly with tables of cases. Many cases change one thing in an
 * otherwise good release and compare the resulting error code, so the order of the checks matters:
 * a fault must get past the earlier ones to reach its own. The last test works on environment
 * variables and needs no fixture.
 */
#include "browser_companion/companion_install_fixture.h"

#include "core/errors/general_errors.h"
#include "features/browser/data/companion/tarvo_browser_release_files.h"
#include "features/browser/domain/companion/tarvo_browser_release.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {
namespace {

namespace tb = tarvo_browser;
using test::CompanionReleaseServer;
using Phase = TarvoBrowserInstallPhase;

class CompanionInstaller : public test::CompanionInstallTest {};

// Folds runs of the same phase into one, since a download reports its progress many times:
// checking, downloading, downloading, ready becomes checking, downloading, ready.
QList<Phase> phasesOf(const QList<TarvoBrowserInstallState>& states)
{
    QList<Phase> phases;
    for (const TarvoBrowserInstallState& state : states)
        if (phases.isEmpty() || phases.last() != state.phase)
            phases << state.phase;
    return phases;
}

TEST_F(CompanionInstaller, FirstInstallPublishesItsStepsAndStartsTheProgramWithTheAddressLast)
{
    const test::CompanionReleaseArchive archive = release(QStringLiteral("1.0.0"), 1);
    auto target = installer();
    // Inspecting before the first install must report notInstalled, not an error.
    EXPECT_EQ(test::awaitTask(target->inspect()).phase, Phase::notInstalled);

    QList<TarvoBrowserInstallState> states;
    const TarvoBrowserInstallState final = installAll(*target, &states);
    ASSERT_EQ(final.phase, Phase::ready) << final.errorCode.value_or(QString()).toStdString();
    EXPECT_EQ(phasesOf(states), (QList<Phase>{Phase::checking, Phase::downloading, Phase::installing, Phase::ready}));
    // The final state still carries the byte count of the download, which must equal the size of
    // the archive.
    EXPECT_EQ(final.receivedBytes, archive.sizeBytes);
    EXPECT_EQ(final.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(versionFolders(), QStringList{QStringLiteral("1.0.0-r1")});
    EXPECT_TRUE(downloadLeftovers().isEmpty());
    EXPECT_EQ(pointer().value("directory").toString(), QStringLiteral("1.0.0-r1"));
    // Masking with the two read bits and comparing with no permissions shows that neither group
    // nor others can read the install root.
    EXPECT_EQ(QFileInfo(root()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    const QFileInfo program(*final.executablePath);
    EXPECT_TRUE(program.permissions() & QFile::ExeOther);
    // The extension package is data, so it must not come out executable as the program does.
    EXPECT_FALSE(QFileInfo(root() + "/versions/1.0.0-r1/tarvo_media_tools.crx").permissions() & QFile::ExeOwner);

    const TarvoBrowserInstallState inspected = test::awaitTask(target->inspect());
    EXPECT_EQ(inspected.phase, Phase::ready);
    // The path found again from disk must be the one that the install returned.
    EXPECT_EQ(inspected.executablePath, final.executablePath);

    test::awaitTask(target->open(QStringLiteral("https://example.test/watch?v=1")));
    const QString started = env.path(QStringLiteral("started.txt"));
    // The program runs detached, so the first output is waited for before the file is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(started).size() > 0; }, 20000));
    QFile output(started);
    output.open(QIODevice::ReadOnly);
    // The address has to be the last argument, so it is looked for on the last line of output.
    EXPECT_EQ(QString::fromUtf8(output.readAll()).trimmed().split('\n').last(), QStringLiteral("https://example.test/watch?v=1"));

    // The first has the wrong scheme; the second has the right scheme but no host.
    for (const QString& bad : {QStringLiteral("ftp://example.test/a"), QStringLiteral("https:nohost")}) {
        try {
            test::awaitTask(target->open(bad));
            ADD_FAILURE() << bad.toStdString();
        } catch (const ArgumentError& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Expected an HTTP(S) URL"));
        }
    }
}

TEST_F(CompanionInstaller, AnUpdateKeepsTheOldAndNewReleasesOnlyAndARefreshOffersOnlyANewerSequence)
{
    release(QStringLiteral("1.0.0"), 1);
    auto target = installer();
    ASSERT_EQ(installAll(*target).phase, Phase::ready);
    // A left-over staging folder of a dead process goes with the sweep.
    QDir().mkpath(root() + "/versions/.0.9.0-r9.4242.staging");

    const TarvoBrowserInstallState installed = test::awaitTask(target->inspect());
    // The whole state is compared: an offer of the installed sequence must leave it untouched, not
    // merely keep its phase.
    EXPECT_EQ(test::awaitTask(target->checkForUpdate(installed)), installed) << "same release offered";

    release(QStringLiteral("1.1.0"), 2);
    const TarvoBrowserInstallState offered = test::awaitTask(target->checkForUpdate(installed));
    EXPECT_EQ(offered.phase, Phase::updateAvailable);
    EXPECT_EQ(offered.availableReleaseSequence, 2);
    // An offer adds the available sequence but leaves the version at what is installed, since
    // nothing has been downloaded yet.
    EXPECT_EQ(offered.version, QStringLiteral("1.0.0"));

    ASSERT_EQ(installAll(*target).phase, Phase::ready);
    QStringList folders = versionFolders();
    folders.sort();
    // The exact list also proves the sweep, because versionFolders would show the hidden staging
    // folder.
    EXPECT_EQ(folders, (QStringList{QStringLiteral("1.0.0-r1"), QStringLiteral("1.1.0-r2")}));
    const QJsonObject current = pointer();
    EXPECT_EQ(current.value("directory").toString(), QStringLiteral("1.1.0-r2"));
    // The pointer keeps the way back: the fallback further down depends on the previous directory
    // and sequence recorded here.
    EXPECT_EQ(current.value("previousDirectory").toString(), QStringLiteral("1.0.0-r1"));
    EXPECT_EQ(current.value("previousReleaseSequence").toInt(), 1);

    // An older sequence offered now: no update, and an install refuses the rollback.
    release(QStringLiteral("1.0.5"), 1);
    const TarvoBrowserInstallState now = test::awaitTask(target->inspect());
    // The sequence decides, not the version text: 1.0.5 carries sequence 1, which is below the
    // installed 2.
    EXPECT_EQ(test::awaitTask(target->checkForUpdate(now)), now);
    const TarvoBrowserInstallState rolledBack = installAll(*target);
    EXPECT_EQ(rolledBack.errorCode, QStringLiteral("browser_release_rollback_rejected"));
    // A refused install ends with an error code but still names the release that remains usable.
    EXPECT_EQ(rolledBack.version, QStringLiteral("1.1.0"));

    // A file changed after install: inspect falls back to the prior release and says so on disk.
    QFile changed(root() + "/versions/1.1.0-r2/locales/en-US.pak");
    ASSERT_TRUE(changed.open(QIODevice::Append));
    // One more byte no longer matches the inventory, which is enough to disqualify 1.1.0.
    changed.write("x");
    changed.close();
    const TarvoBrowserInstallState fallen = test::awaitTask(target->inspect());
    EXPECT_EQ(fallen.phase, Phase::ready);
    EXPECT_EQ(fallen.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(pointer().value("directory").toString(), QStringLiteral("1.0.0-r1"));
    // After the fallback 1.0.0 is current and has no predecessor, so the key is gone rather than
    // pointing at the damaged release.
    EXPECT_FALSE(pointer().contains("previousDirectory"));
}

TEST_F(CompanionInstaller, DownloadFaultsEndInTheirCodesAndLeaveNoPartialOrStaging)
{
    // The archive is served but no manifest is published, because each case below publishes one
    // with its own announced size.
    const test::CompanionReleaseArchive archive = release(QStringLiteral("1.0.0"), 1, false);
    const QString url = CompanionReleaseServer::archiveUrl(QStringLiteral("1.0.0.zip"));
    QFile zip(archive.path);
    zip.open(QIODevice::ReadOnly);
    const QByteArray bytes = zip.readAll();
    // Each case pairs the size the manifest announces with what the server really sends. In the
    // first, the server's length header is one byte above the manifest's size, so the mismatch
    // shows before the body counts. The two without a length header can only be caught by counting
    // the bytes received.
    const struct {
        const char* label;
        qint64 announcedSize;
        std::function<test::HttpResponse()> response;
        const char* code;
    } cases[] = {
        {"announced one byte more", archive.sizeBytes - 1, [&] { return test::HttpResponse::text(200, bytes); }, "browser_archive_length_mismatch"},
        {"one byte longer, no length", archive.sizeBytes,
         [&] {
             test::HttpResponse r = test::HttpResponse::text(200, bytes + "x");
             r.omitContentLength = true;
             return r;
         },
         "browser_archive_too_large"},
        {"one byte shorter, no length", archive.sizeBytes,
         [&] {
             test::HttpResponse r = test::HttpResponse::text(200, bytes.chopped(1));
             r.omitContentLength = true;
             return r;
         },
         "browser_archive_incomplete"},
        {"other digest", archive.sizeBytes,
         [&] {
             QByteArray other = bytes;
             // Flips one bit and leaves the length alone, so the size checks pass and the digest
             // has to catch it.
             other[other.size() - 30] = char(other[other.size() - 30] ^ 1);
             return test::HttpResponse::text(200, other);
         },
         "browser_archive_sha256_mismatch"},
        {"redirect", archive.sizeBytes, [&] { return test::HttpResponse::redirect("https://releases.test/x"); }, "browser_install_failed"},
    };
    auto target = installer();
    for (const auto& c : cases) {
        test::CompanionReleaseArchive announced = archive;
        // Changes the announced size but keeps the digest of the real archive.
        announced.sizeBytes = c.announcedSize;
        server.publishManifest(factory.manifestDocument("1.0.0", 1, url, announced));
        const auto response = c.response;
        server.http().route("GET", "/releases/1.0.0.zip", [response](const test::HttpRequest&) { return response(); });
        // The same installer runs through all cases, so a case that left something behind would
        // also disturb the next one.
        const TarvoBrowserInstallState final = installAll(*target);
        EXPECT_EQ(final.phase, Phase::error) << c.label;
        EXPECT_EQ(final.errorCode, QString::fromUtf8(c.code)) << c.label;
        // A failed download must remove its own partial file, unlike a killed one, which gets no
        // chance to.
        EXPECT_TRUE(downloadLeftovers().isEmpty()) << c.label;
        EXPECT_TRUE(versionFolders().isEmpty()) << c.label;
    }
    // The shipped build has no manifest address: nothing is fetched.
    const int before = server.http().requests().size();
    auto shipped = installer(QStringLiteral("http://releases.test/manifest.json"));
    // A plain http address is treated like none at all and refused before a request is made, hence
    // the unchanged request count.
    EXPECT_EQ(installAll(*shipped).errorCode, QStringLiteral("browser_manifest_not_configured"));
    EXPECT_EQ(server.http().requests().size(), before);
}

TEST_F(CompanionInstaller, ManifestBodyIsBoundedWhileStreaming)
{
    const test::CompanionReleaseArchive archive = release(QStringLiteral("1.0.0"), 1);
    QByteArray document = factory.manifestDocument("1.0.0", 1, CompanionReleaseServer::archiveUrl("1.0.0.zip"), archive);
    // Trailing spaces do not change the meaning of JSON, so the document can be padded to exactly
    // the limit. That size must still be read, and one space more must be refused.
    const QByteArray exact = document + QByteArray(tb::kMaxManifestBytes - document.size(), ' ');
    HttpTarvoBrowserArtifactSource source(factory.settings(CompanionReleaseServer::manifestUrl()));
    server.publishManifest(exact);
    EXPECT_EQ(test::awaitTask(source.fetchManifest()).version, QStringLiteral("1.0.0"));
    server.publishManifest(exact + " ");
    try {
        test::awaitTask(source.fetchManifest());
        ADD_FAILURE() << "an oversized manifest was read";
    } catch (const std::exception& failure) {
        EXPECT_TRUE(QString::fromUtf8(failure.what()).contains("browser_manifest_too_large")) << failure.what();
    }
}

TEST_F(CompanionInstaller, CancelDuringTheDownloadKeepsTheInstalledReleaseAndNoLeftovers)
{
    release(QStringLiteral("1.0.0"), 1);
    auto target = installer();
    ASSERT_EQ(installAll(*target).phase, Phase::ready);
    test::BytesRouteOptions slow;
    // 262144 bytes every 20 ms is about 13 MB per second, which leaves time to cancel while the
    // download is running.
    slow.trickleBytes = 262144;
    slow.trickleInterval = std::chrono::milliseconds(20);
    release(QStringLiteral("1.1.0"), 2, true, slow);
    // The callback needs the installer whose install is still running, so it cancels through a
    // plain pointer; target keeps the ownership.
    TarvoBrowserInstaller* raw = target.get();
    bool cancelled = false;
    const TarvoBrowserInstallState final = test::awaitTask(raw->install([&](const TarvoBrowserInstallState& state) {
        // The flag limits cancel to the first downloading report, and proves afterwards that this
        // phase was reached.
        if (state.phase == Phase::downloading && !cancelled) {
            cancelled = true;
            raw->cancel();
        }
        // True even after the cancel, so it is cancel that ends the install and not the callback's
        // answer.
        return true;
    }));
    EXPECT_TRUE(cancelled);
    // With a release installed, cancelling is no error: the state returns to ready with the old
    // version.
    EXPECT_EQ(final.phase, Phase::ready);
    EXPECT_EQ(final.version, QStringLiteral("1.0.0"));
    EXPECT_TRUE(downloadLeftovers().isEmpty());
    EXPECT_EQ(versionFolders(), QStringList{QStringLiteral("1.0.0-r1")});
}

TEST_F(CompanionInstaller, ArchiveEntriesAndReleaseFoldersTable)
{
    const QString tree = factory.buildTree("2.0.0", 3);
    const QString staging = env.path("staging");
    const auto entries = [&](QList<test::CompanionZipEntry> extra) {
        // The literal is split because E is a hex digit: written in one piece, \x7fE would be read
        // as a single escape. The program entry comes first in each list, so a refusal is due to
        // the extra entries.
        QList<test::CompanionZipEntry> list{{"TarvoBrowser", "\x7f" "ELF"}};
        list += extra;
        return list;
    };
    // Case twins would fall together on a file system that ignores case, and aux is a reserved
    // device name on Windows. The others would write outside the staging folder or plant a link
    // that leads out of it.
    const struct {
        const char* label;
        QList<test::CompanionZipEntry> entries;
        const char* code;
    } cases[] = {
        {"plain", entries({{"dir/", {}, test::CompanionZipEntry::Kind::directory}, {"dir/a", "a"}}), "passed"},
        {"case twins", entries({{"Readme", "a"}, {"README", "b"}}), "browser_archive_path_invalid"},
        {"link", entries({{"lib", {}, test::CompanionZipEntry::Kind::symlink, "/etc"}}), "browser_archive_path_invalid"},
        {"climbing", entries({{"../up", "x"}}), "browser_archive_path_invalid"},
        {"absolute", entries({{"/tmp/abs", "x"}}), "browser_archive_path_invalid"},
        {"device", entries({{"aux.txt", "x"}}), "browser_archive_path_invalid"},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty folder, otherwise the check that nothing was written
        // would see the files of an earlier one.
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        const auto archive = test::CompanionReleaseFactory::zipEntries(c.entries, env.path("t.zip"));
        QString code = "passed";
        try {
            tb::extractValidatedZip(archive.path, staging);
        } catch (const std::exception& failure) {
            code = tb::errorCodeOf(failure);
        }
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.label;
        if (code != "passed") {
            EXPECT_TRUE(QDir(staging).isEmpty()) << c.label << ": nothing is written before every entry passed";
        } else {
            // Extraction gives the program its execute bit but leaves a plain file without one.
            EXPECT_TRUE(QFileInfo(staging + "/TarvoBrowser").permissions() & QFile::ExeOwner);
            EXPECT_FALSE(QFileInfo(staging + "/dir/a").permissions() & QFile::ExeOwner);
        }
    }

    // Identical trees match; one differing byte does not.
    QDir().mkpath(env.path("copy"));
    const auto packed = factory.zipTree(tree, env.path("tree.zip"));
    tb::extractValidatedZip(packed.path, env.path("copy"));
    // A tree that was packed and extracted must equal its source, which covers packing and
    // extraction together.
    EXPECT_TRUE(tb::directoriesMatch(tree, env.path("copy")));
    QFile differ(env.path("copy/locales/en-US.pak"));
    differ.open(QIODevice::Append);
    differ.write("!");
    // Closing writes the added byte out before the folders are compared.
    differ.close();
    EXPECT_FALSE(tb::directoriesMatch(tree, env.path("copy")));
}

TEST_F(CompanionInstaller, InventoryChecksTable)
{
    // Holds the public half of the factory's manifest key, so inventories attested by the factory
    // are accepted.
    const Ed25519TarvoBrowserManifestVerifier verifier(factory.keyId, factory.manifestKey.publicKey);
    const auto check = [&](const QString& dir, const QString& version = "3.0.0", std::optional<qint64> sequence = 4) {
        try {
            // The order matters: the attestation is checked first and yields the digest, which
            // ties the inventory read in the second step to the one that was signed.
            const QString digest = tb::authenticateInventory(dir, verifier);
            tb::verifyExtractedInventory(dir, version, sequence, digest);
        } catch (const std::exception& failure) {
            return tb::errorCodeOf(failure);
        }
        return QStringLiteral("passed");
    };
    const QString base = factory.buildTree("3.0.0", 4);
    EXPECT_EQ(check(base), "passed");
    // The tree itself is good; asking for another version or sequence than the inventory states is
    // what fails.
    EXPECT_EQ(check(base, "3.0.1"), "browser_inventory_invalid");
    EXPECT_EQ(check(base, "3.0.0", 5), "browser_inventory_invalid");

    const auto variant = [&](const char* label, const std::function<void(const QString&)>& change) {
        const QString dir = env.path(QStringLiteral("variants/") + label);
        // The target must not exist, as cp would then put the copy inside it; that is why it is
        // removed and just its parent is created.
        QDir(dir).removeRecursively();
        QDir().mkpath(QFileInfo(dir).path());
        QProcess::execute("cp", {"-a", base, dir});
        change(dir);
        return dir;
    };
    const auto inventoryWith = [&](const QString& dir, const std::function<void(QJsonObject&)>& change) {
        // The inventory is taken from the folder as it is now, changed, and attested again. The
        // signature therefore stays valid, and the case reaches the check of the inventory's
        // content.
        QJsonObject inventory = QJsonDocument::fromJson(factory.inventoryOf(dir, "3.0.0", 4)).object();
        change(inventory);
        factory.attest(dir, QJsonDocument(inventory).toJson(QJsonDocument::Compact));
    };
    const auto firstFile = [](QJsonObject& inventory, const char* key, const QJsonValue& value) {
        // Qt's JSON values are copies, so the changed entry has to be written back into the array
        // and the array into the object.
        QJsonArray files = inventory["files"].toArray();
        QJsonObject entry = files[0].toObject();
        entry[key] = value;
        files[0] = entry;
        inventory["files"] = files;
    };
    // Cases that touch files directly keep the old inventory and test it against the tree. Those
    // going through inventoryWith sign a new one and test the rules for its content.
    const struct {
        const char* label;
        std::function<void(const QString&)> change;
        const char* code;
    } cases[] = {
        {"unlisted file", [](const QString& d) { QFile f(d + "/extra.bin"); f.open(QIODevice::WriteOnly); }, "browser_inventory_file_set_mismatch"},
        {"attestation name in a subfolder", [&](const QString& d) {
             QFile f(d + "/locales/" + tb::kAttestationName); f.open(QIODevice::WriteOnly); f.write("{}"); }, "passed"},
        {"changed file", [](const QString& d) { QFile f(d + "/locales/en-US.pak"); f.open(QIODevice::Append); f.write("x"); }, "browser_inventory_file_mismatch"},
        {"link in the tree", [](const QString& d) { QFile::link("/etc/hostname", d + "/locales/link"); }, "browser_inventory_invalid"},
        {"no attestation", [](const QString& d) { QFile::remove(d + "/" + tb::kAttestationName); }, "browser_inventory_attestation_missing"},
        {"inventory changed after signing", [](const QString& d) { QFile f(d + "/" + tb::kInventoryName); f.open(QIODevice::Append); f.write(" "); }, "browser_inventory_attestation_mismatch"},
        {"upper-case digest", [&](const QString& d) { inventoryWith(d, [&](QJsonObject& i) {
             // The digest has the right value and differs in letter case alone, so the refusal is
             // about its form.
             firstFile(i, "sha256", i["files"].toArray()[0].toObject()["sha256"].toString().toUpper()); }); }, "browser_inventory_invalid"},
        {"backslash path", [&](const QString& d) { inventoryWith(d, [&](QJsonObject& i) { firstFile(i, "path", "locales\\en-US.pak"); }); }, "browser_inventory_invalid"},
        {"case twins", [&](const QString& d) { inventoryWith(d, [&](QJsonObject& i) {
             QJsonArray files = i["files"].toArray(); QJsonObject twin = files[0].toObject();
             // The twin differs from the first entry just by the case of its path.
             twin["path"] = twin["path"].toString().toUpper(); files.append(twin); i["files"] = files; }); }, "browser_inventory_invalid"},
        {"no extension package", [&](const QString& d) {
             // The inventory is taken again after the removal, so it agrees with the tree, and the
             // missing required file is the one thing left to object to.
             QFile::remove(d + "/" + tb::kExtensionPackageName); inventoryWith(d, [](QJsonObject&) {}); }, "browser_required_runtime_missing"},
        {"schema 1", [&](const QString& d) { inventoryWith(d, [](QJsonObject& i) { i["schemaVersion"] = 1; }); }, "browser_inventory_invalid"},
        {"fifth member", [&](const QString& d) { inventoryWith(d, [](QJsonObject& i) { i["notes"] = 1; }); }, "browser_inventory_invalid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(variant(c.label, c.change)), QString::fromUtf8(c.code)) << c.label;
}

TEST_F(CompanionInstaller, ProgramFileSignaturesTable)
{
    const QString dir = env.path("programs");
    QDir().mkpath(dir);
    // A folder without programs gives an empty list, not an error.
    EXPECT_TRUE(tb::programFilesOf(dir).isEmpty());
    // The files have no extension and hold nothing but the four ELF bytes, so they are recognized
    // by content. A thousand is the highest number accepted; the next one makes the scan throw.
    for (int i = 0; i < 1000; ++i) {
        QFile f(dir + QStringLiteral("/p%1").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write("\x7f" "ELF");
    }
    EXPECT_EQ(tb::programFilesOf(dir).size(), 1000);
    QFile extra(dir + "/p1000");
    extra.open(QIODevice::WriteOnly);
    extra.write("\x7f" "ELF");
    // Without the close the four bytes could still sit in the buffer, and the scan would not see a
    // program.
    extra.close();
    EXPECT_THROW(tb::programFilesOf(dir), FormatException);

    // A blank publisher never reaches the runner; the runner's own verdicts keep their codes.
    MethodChannel(SignedTarvoBrowserArtifactVerifier::kChannel, ChannelSide::platform).setMethodCallHandler({});
    const auto code = [](const QString& publisher, const QString& path) {
        try {
            test::awaitTask(SignedTarvoBrowserArtifactVerifier(publisher).verify(path));
        } catch (const std::exception& failure) {
            return tb::errorCodeOf(failure);
        }
        return QStringLiteral("passed");
    };
    // No handler is set at this point, so this code can only come from the verifier itself; two
    // spaces count as blank.
    EXPECT_EQ(code("  ", dir + "/p0"), "browser_publisher_not_configured");
    answerArtifactChannel();
    const QString tree = factory.buildTree("4.0.0", 1);
    EXPECT_EQ(code(factory.publisher, tree + "/TarvoBrowser"), "passed");
    // The file is validly signed, but the verifier expects another publisher.
    EXPECT_EQ(code("Someone Else", tree + "/TarvoBrowser"), "authenticode_publisher_mismatch");
    // p0 consists of the four ELF bytes alone and was never signed, so it is untrusted whoever the
    // publisher is.
    EXPECT_EQ(code(factory.publisher, dir + "/p0"), "authenticode_untrusted");
}

TEST_F(CompanionInstaller, APointerOfTheWrongShapeMeansNothingIsInstalled)
{
    release(QStringLiteral("1.0.0"), 1);
    auto target = installer();
    ASSERT_EQ(installAll(*target).phase, Phase::ready);
    const QString path = root() + "/current.json";
    // Reading inside a lambda closes the file before the cases below overwrite it.
    const QByteArray good = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The release folder stays intact throughout, so the pointer's text alone decides the result.
    // The directory must fit the version and sequence: for 1.0.0 with sequence 1 that is 1.0.0-r1,
    // and a bare 1.0.0 is refused.
    const struct {
        const char* label;
        QByteArray text;
        Phase phase;
    } cases[] = {
        {"as written", good, Phase::ready},
        {"directory of another release", QByteArray(good).replace("\"directory\":\"1.0.0-r1\"", "\"directory\":\"1.0.0\""), Phase::notInstalled},
        {"escaping directory", R"({"schemaVersion":2,"version":"1.0.0","releaseSequence":null,"directory":"../../x"})", Phase::notInstalled},
        {"schema 4", QByteArray(good).replace("\"schemaVersion\":3", "\"schemaVersion\":4"), Phase::notInstalled},
        {"not JSON", "{", Phase::notInstalled},
    };
    // The unchanged text goes first and shows that rewriting the file does no harm by itself. A
    // malformed pointer must lead to notInstalled, not to an exception from inspect.
    for (const auto& c : cases) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(c.text);
        f.close();
        EXPECT_EQ(test::awaitTask(target->inspect()).phase, c.phase) << c.label;
    }
}

} // namespace
} // namespace tarvo

// The install root is the per-user data folder's: XDG_DATA_HOME, else its default under HOME.
TEST(CompanionInstallRoot, TheUserDataFolderOrItsDefaultUnderHome)
{
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // qgetenv gives an empty result both for an unset and for an empty variable, so this flag is
    // needed to restore the right one.
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    struct Case {
        const char* data;
        const char* home;
        const char* root;
    };
    // A null data entry means that the variable is unset, and one of blanks must count the same. A
    // null root means that a refusal is expected.
    for (const Case& c : {Case{"/data/user", "/home/u", "/data/user/halvern/Tarvo Browser/Application"},
                          Case{nullptr, "/home/u", "/home/u/.local/share/halvern/Tarvo Browser/Application"},
                          Case{"  ", "/home/u", "/home/u/.local/share/halvern/Tarvo Browser/Application"},
                          Case{nullptr, "", nullptr}}) {
        // A null pointer cannot be turned into trace text, so the unset case gets a name.
        SCOPED_TRACE(c.data ? c.data : "(unset)");
        if (c.data)
            qputenv("XDG_DATA_HOME", c.data);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", c.home);
        if (c.root) {
            EXPECT_EQ(tarvo::TarvoBrowserInstaller::defaultInstallRoot(), QString::fromUtf8(c.root));
        } else {
            // EXPECT_THROW would not check the text, which carries the error code here.
            try {
                tarvo::TarvoBrowserInstaller::defaultInstallRoot();
                ADD_FAILURE() << "no root without a data or home folder";
            } catch (const std::exception& refused) {
                EXPECT_STREQ(refused.what(), "browser_install_root_unavailable");
            }
        }
    }
    // The environment belongs to the whole process, so both variables are put back for the tests
    // that follow.
    if (hadData)
        qputenv("XDG_DATA_HOME", savedData);
    else
        qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", savedHome);
}
