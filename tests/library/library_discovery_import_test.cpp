#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_import_service.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <dirent.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;
using tarvo::test::LibraryTest;
using tarvo::test::awaitTask;

namespace {

class LibraryDiscoveryImportTest : public LibraryTest {
protected:
    LibraryDiscoveryService discovery{datasource};
    LibraryImportService importer{repository};

    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(root);
    }
    LibraryDiscoveryReport reconcile() { return awaitTask(discovery.reconcile(root)); }
    QString at(const QString& relative) { return QDir(root).filePath(relative); }
    QString availabilityOf(const QString& filename)
    {
        return textValue(QStringLiteral("SELECT availability FROM physical_assets WHERE filename = ?"), {filename});
    }
    qint64 assets() { return count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")); }
    QString collectionOf(const QString& filename)
    {
        return textValue(QStringLiteral("SELECT c.name FROM physical_assets a JOIN library_collection_assignments s "
                                        "ON s.media_item_id = a.media_item_id JOIN library_collections c ON c.id = "
                                        "s.collection_id WHERE a.filename = ?"),
                         {filename});
    }
    QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

} // namespace

TEST_F(LibraryDiscoveryImportTest, DiscoveryRegistersFoldersAndMediaAndMarksWhatVanished)
{
    writeFile(at(QStringLiteral("top.mp4")));
    writeFile(at(QStringLiteral("Photos 2024/Trip/beach.JPG")));
    writeFile(at(QStringLiteral("Photos 2024/notes.txt")));
    writeFile(at(QStringLiteral("Photos 2024/clip.m4v")));
    writeFile(at(QStringLiteral(".pelkin-trash-1/hidden.mp4")));
    writeFile(at(QStringLiteral("1/2/3/4/5/6/7/8/deep8.mp3")));
    writeFile(at(QStringLiteral("1/2/3/4/5/6/7/8/9/deep9.mp3")));
    QFile::link(at(QStringLiteral("top.mp4")), at(QStringLiteral("link.mp4")));

    const qint64 cacheAtRest = count(QStringLiteral("PRAGMA cache_size"));
    const LibraryDiscoveryReport first = reconcile();
    // Photos 2024, Trip and eight numbered folders; five media files (the link and the ninth level stay out).
    EXPECT_EQ(first, (LibraryDiscoveryReport{10, 3, false}));
    EXPECT_EQ(count(QStringLiteral("PRAGMA cache_size")), cacheAtRest) << "the pass's wider page cache is its own";
    EXPECT_EQ(collectionOf(QStringLiteral("beach.JPG")), QStringLiteral("Trip"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments")), 2);

    // Unchanged: nothing is written again.
    const qint64 changes = count(QStringLiteral("SELECT total_changes()"));
    EXPECT_EQ(reconcile(), (LibraryDiscoveryReport{0, 0, false}));
    EXPECT_EQ(count(QStringLiteral("SELECT total_changes()")), changes);

    // A file moved to another folder is a new item and the old one is missing; a case-only rename
    // is another file on this file system; a grown file is available with its new size.
    QDir().rename(at(QStringLiteral("top.mp4")), at(QStringLiteral("Photos 2024/top.mp4")));
    QDir().rename(at(QStringLiteral("Photos 2024/Trip/beach.JPG")), at(QStringLiteral("Photos 2024/Trip/Beach.jpg")));
    writeFile(at(QStringLiteral("1/2/3/4/5/6/7/8/deep8.mp3")), QByteArrayLiteral("longer content"));
    EXPECT_EQ(reconcile(), (LibraryDiscoveryReport{0, 2, false}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE filename = 'top.mp4' AND "
                                   "availability = 'missing'")),
              1);
    EXPECT_EQ(availabilityOf(QStringLiteral("beach.JPG")), QStringLiteral("missing"));
    EXPECT_EQ(availabilityOf(QStringLiteral("Beach.jpg")), QStringLiteral("available"));
    EXPECT_EQ(count(QStringLiteral("SELECT size_bytes FROM physical_assets WHERE filename = 'deep8.mp3'")), 14);

    // Pending and outside rows are never touched; a file that came back is available again.
    execute(QStringLiteral("UPDATE physical_assets SET availability = 'pending' WHERE filename = 'deep8.mp3'"));
    QFile::remove(at(QStringLiteral("1/2/3/4/5/6/7/8/deep8.mp3")));
    QDir().rename(at(QStringLiteral("Photos 2024/Trip/Beach.jpg")), at(QStringLiteral("Photos 2024/Trip/beach.JPG")));
    reconcile();
    EXPECT_EQ(availabilityOf(QStringLiteral("deep8.mp3")), QStringLiteral("pending"));
    EXPECT_EQ(availabilityOf(QStringLiteral("beach.JPG")), QStringLiteral("available"));
    EXPECT_EQ(availabilityOf(QStringLiteral("Beach.jpg")), QStringLiteral("missing"));
}

TEST_F(LibraryDiscoveryImportTest, DiscoveryOfAMissingRootChangesNothingAndBrokenTreesFail)
{
    writeFile(at(QStringLiteral("a.mp4")));
    reconcile();
    QDir(root).removeRecursively();
    EXPECT_EQ(reconcile(), (LibraryDiscoveryReport{0, 0, true}));
    EXPECT_EQ(availabilityOf(QStringLiteral("a.mp4")), QStringLiteral("available"));

    QDir().mkpath(root);
    execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    execute(QStringLiteral("INSERT INTO library_collections (id, parent_id, name, name_key) VALUES ('col_x', 'col_gone', "
                           "'X', 'x')"));
    try {
        reconcile();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Collection missing: col_gone")));
    }
}

TEST_F(LibraryDiscoveryImportTest, SiblingFoldersThatDifferOnlyInCaseBothBringTheirFiles)
{
    // One collection name for two folders: the folder listed second cannot be a collection, and
    // its files, and those below it, show in the parent's collection on every pass.
    writeFile(at(QStringLiteral("Albums/Music/a.mp3")));
    writeFile(at(QStringLiteral("Albums/music/b.mp3")));
    writeFile(at(QStringLiteral("Albums/music/Live/c.mp3")));
    EXPECT_EQ(reconcile(), (LibraryDiscoveryReport{2, 3, false}));
    EXPECT_EQ(availabilityOf(QStringLiteral("b.mp3")), QStringLiteral("available"));
    EXPECT_EQ(availabilityOf(QStringLiteral("c.mp3")), QStringLiteral("available"));
    const QString registered = textValue(
        QStringLiteral("SELECT name FROM library_collections WHERE name_key = 'music'"), {});
    ASSERT_TRUE(registered == QStringLiteral("Music") || registered == QStringLiteral("music")) << registered.toStdString();
    const bool upperFirst = registered == QStringLiteral("Music");
    EXPECT_EQ(collectionOf(QStringLiteral("a.mp3")), upperFirst ? registered : QStringLiteral("Albums"));
    EXPECT_EQ(collectionOf(QStringLiteral("b.mp3")), upperFirst ? QStringLiteral("Albums") : registered);
    EXPECT_EQ(collectionOf(QStringLiteral("c.mp3")), QStringLiteral("Albums"));

    const qint64 changes = count(QStringLiteral("SELECT total_changes()"));
    EXPECT_EQ(reconcile(), (LibraryDiscoveryReport{0, 0, false}));
    EXPECT_EQ(count(QStringLiteral("SELECT total_changes()")), changes);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE availability = 'available'")), 3);
}

TEST_F(LibraryDiscoveryImportTest, ImportedFilesTakeTheNextFreeNameAndAMoveRemovesTheSource)
{
    const QString outside = env.path(QStringLiteral("outside"));
    writeFile(QDir(outside).filePath(QStringLiteral("clip.mp4")), QByteArrayLiteral("clip"));
    writeFile(at(QStringLiteral("clip.mp4")), QByteArrayLiteral("old"));
    const QString clip = QDir(outside).filePath(QStringLiteral("clip.mp4"));
    const LibraryCollection box = create(QStringLiteral("Box"));

    EXPECT_EQ(ok(importer.importFiles(std::nullopt, root, LibraryImportMode::copy,
                                      {clip, clip, QDir(outside).filePath(QStringLiteral("none.mp4")), outside})),
              LibraryImportReport{1});
    EXPECT_EQ(ok(importer.importFiles(std::nullopt, root, LibraryImportMode::copy, {clip})), LibraryImportReport{1});
    EXPECT_EQ(readFile(at(QStringLiteral("clip (2).mp4"))), QByteArrayLiteral("clip"));
    EXPECT_EQ(ok(importer.importFiles(box.id, root, LibraryImportMode::move, {clip})), LibraryImportReport{1});
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_EQ(entries(folder(box.id)), QStringList{QStringLiteral("clip.mp4")});
    EXPECT_EQ(entries(root), (QStringList{QStringLiteral("Box"), QStringLiteral("clip (1).mp4"),
                                          QStringLiteral("clip (2).mp4"), QStringLiteral("clip.mp4")}));

    // A move whose source cannot be removed keeps the copy and fails.
    writeFile(QDir(outside).filePath(QStringLiteral("locked/song.mp3")));
    ::chmod(QFile::encodeName(QDir(outside).filePath(QStringLiteral("locked"))).constData(), 0555);
    // Root may delete anyway: the refusal is only seen as another user.
    if (::geteuid() != 0) {
        EXPECT_FALSE(failure(importer.importFiles(box.id, root, LibraryImportMode::move,
                                                  {QDir(outside).filePath(QStringLiteral("locked/song.mp3"))}))
                         .isEmpty());
        EXPECT_TRUE(QFileInfo::exists(QDir(folder(box.id)).filePath(QStringLiteral("song.mp3"))));
    }
    ::chmod(QFile::encodeName(QDir(outside).filePath(QStringLiteral("locked"))).constData(), 0755);
    for (const QString& name : entries(folder(box.id)))
        EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();

    // A collection whose folder went fails as its folder lookup does; a root that went, by the import's own check.
    QDir(folder(box.id)).removeRecursively();
    EXPECT_EQ(failure(importer.importFiles(box.id, root, LibraryImportMode::copy, {})),
              QStringLiteral("Collection directory is unavailable"));
    EXPECT_EQ(failure(importer.importFiles(std::nullopt, env.path(QStringLiteral("gone")), LibraryImportMode::copy, {})),
              QStringLiteral("The destination folder is unavailable"));
}

// The import does not ask what is already in the library: a file picked from the destination
// itself comes again under the next free name, and a move of it leaves only that new name.
TEST_F(LibraryDiscoveryImportTest, AFileAlreadyInTheDestinationComesAgainUnderTheNextFreeName)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    const QString inBox = QDir(folder(box.id)).filePath(QStringLiteral("clip.mp4"));
    writeFile(inBox, QByteArrayLiteral("clip"));
    writeFile(at(QStringLiteral("song.mp3")), QByteArrayLiteral("song"));

    struct Case {
        std::optional<QString> collection;
        LibraryImportMode mode;
        QString picked;
        QString folder;
        QStringList after;
    };
    const Case cases[] = {
        {box.id, LibraryImportMode::copy, inBox, folder(box.id), {QStringLiteral("clip (1).mp4"), QStringLiteral("clip.mp4")}},
        {box.id, LibraryImportMode::copy, inBox, folder(box.id),
         {QStringLiteral("clip (1).mp4"), QStringLiteral("clip (2).mp4"), QStringLiteral("clip.mp4")}},
        {std::nullopt, LibraryImportMode::move, at(QStringLiteral("song.mp3")), root,
         {QStringLiteral("Box"), QStringLiteral("song (1).mp3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        EXPECT_EQ(ok(importer.importFiles(c.collection, root, c.mode, {c.picked})), LibraryImportReport{1});
        EXPECT_EQ(entries(c.folder), c.after);
    }
    EXPECT_EQ(readFile(QDir(folder(box.id)).filePath(QStringLiteral("clip (2).mp4"))), QByteArrayLiteral("clip"));
    EXPECT_EQ(readFile(at(QStringLiteral("song (1).mp3"))), QByteArrayLiteral("song"));
}

namespace {

// A file or folder named by raw bytes, as another program may have written it.
void writeRawFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

bool rawExists(const QByteArray& path) { return ::access(path.constData(), F_OK) == 0; }

} // namespace

// Names at the limit, names that are not text and a file that cannot come: the rest of the folder
// still comes, and what stayed behind is in the report with its reason.
TEST_F(LibraryDiscoveryImportTest, AFolderImportBringsWhatItCanAndListsWhatStayedWithItsReason)
{
    const QString mixed = env.path(QStringLiteral("outside/Mixed"));
    const QByteArray raw = QFile::encodeName(mixed);
    const QString longName = QString(224, QLatin1Char('n')) + QStringLiteral(".mp4"); // 228 bytes
    const QString longest = QString(251, QLatin1Char('m')) + QStringLiteral(".mp3");  // 255 bytes
    writeFile(QDir(mixed).filePath(QStringLiteral("a.mp3")), QByteArrayLiteral("a"));
    writeFile(QDir(mixed).filePath(longName), QByteArrayLiteral("long"));
    writeFile(QDir(mixed).filePath(longest), QByteArrayLiteral("longest"));
    writeFile(QDir(mixed).filePath(QStringLiteral("Sub/z.mp3")), QByteArrayLiteral("z"));
    writeRawFile(raw + "/caf\xe9.mp3", "latin");
    ASSERT_EQ(::mkdir(QByteArray(raw + "/b\xf6se").constData(), 0755), 0);
    writeRawFile(raw + "/b\xf6se/inner.mp3", "inner");

    // One file whose transfer fails: unreadable to a user; for root, too big for a small Library Root.
    QString failing;
    QString failingText;
    bool mounted = false;
    if (::geteuid() != 0) {
        failing = QStringLiteral("locked.mp3");
        writeFile(QDir(mixed).filePath(failing), QByteArrayLiteral("locked"));
        ::chmod(QFile::encodeName(QDir(mixed).filePath(failing)).constData(), 0);
        failingText = QStringLiteral("Cannot open file");
    } else if (::mount("tmpfs", QFile::encodeName(root).constData(), "tmpfs", 0, "size=1m") == 0) {
        mounted = true;
        failing = QStringLiteral("big.mp4");
        writeFile(QDir(mixed).filePath(failing), QByteArray(2 << 20, 'b'));
        failingText = QStringLiteral("Cannot copy file");
    }

    const LibraryImportReport report = ok(importer.importFolder(std::nullopt, root, LibraryImportMode::move, mixed));
    EXPECT_EQ(report.importedCount, 4);
    for (const QString& name : {QStringLiteral("a.mp3"), longName, longest, QStringLiteral("Sub/z.mp3")}) {
        EXPECT_TRUE(QFileInfo::exists(QDir(at(QStringLiteral("Mixed"))).filePath(name))) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(mixed).filePath(name))) << name.toStdString();
    }
    EXPECT_EQ(readFile(QDir(at(QStringLiteral("Mixed"))).filePath(longName)), QByteArrayLiteral("long"));
    for (const QString& name : entries(at(QStringLiteral("Mixed"))))
        EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();

    QList<LibraryImportSkip> skipped = report.notImported;
    std::sort(skipped.begin(), skipped.end(),
              [](const LibraryImportSkip& a, const LibraryImportSkip& b) { return a.path < b.path; });
    QList<LibraryImportSkip> expected{
        {QStringLiteral("b") + QChar(0xFFFD) + QStringLiteral("se"), LibraryImportSkip::Reason::nameNotText, {}},
        {QStringLiteral("caf") + QChar(0xFFFD) + QStringLiteral(".mp3"), LibraryImportSkip::Reason::nameNotText, {}}};
    if (!failing.isEmpty()) {
        const auto failed = std::find_if(skipped.begin(), skipped.end(),
                                         [&](const LibraryImportSkip& s) { return s.path == failing; });
        ASSERT_NE(failed, skipped.end());
        EXPECT_EQ(failed->reason, LibraryImportSkip::Reason::transferFailed);
        EXPECT_TRUE(failed->detail.contains(failingText)) << failed->detail.toStdString();
        skipped.erase(failed);
        EXPECT_TRUE(QFileInfo::exists(QDir(mixed).filePath(failing)));
    }
    EXPECT_EQ(skipped, expected);
    // What stayed is where it was, under its own bytes, and so are the folders that hold it.
    EXPECT_TRUE(rawExists(raw + "/caf\xe9.mp3"));
    EXPECT_TRUE(rawExists(raw + "/b\xf6se/inner.mp3"));
    EXPECT_FALSE(QFileInfo::exists(QDir(mixed).filePath(QStringLiteral("Sub"))));

    // Files imported one by one take names at the limit as well.
    const QString single = env.path(QStringLiteral("outside/one"));
    writeFile(QDir(single).filePath(longest), QByteArrayLiteral("again"));
    if (mounted)
        ::umount2(QFile::encodeName(root).constData(), MNT_DETACH);
    EXPECT_EQ(ok(importer.importFiles(std::nullopt, root, LibraryImportMode::copy, {QDir(single).filePath(longest)})),
              LibraryImportReport{1});
    EXPECT_EQ(readFile(at(longest)), QByteArrayLiteral("again"));
}

TEST_F(LibraryDiscoveryImportTest, ImportedFoldersKeepTheirTreeToEightLevels)
{
    const QString clips = env.path(QStringLiteral("outside/Clips"));
    writeFile(QDir(clips).filePath(QStringLiteral("a.mp4")));
    writeFile(QDir(clips).filePath(QStringLiteral("1/2/3/4/5/6/7/eight.mp4")));
    writeFile(QDir(clips).filePath(QStringLiteral("1/2/3/4/5/6/7/8/nine.mp4")));
    QDir().mkpath(at(QStringLiteral("Clips")));

    EXPECT_EQ(ok(importer.importFolder(std::nullopt, root, LibraryImportMode::move, clips)),
              (LibraryImportReport{2, {{QStringLiteral("1/2/3/4/5/6/7/8/nine.mp4"), LibraryImportSkip::Reason::tooDeep, {}}}}));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("Clips (2)/a.mp4"))));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("Clips (2)/1/2/3/4/5/6/7/eight.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("Clips (2)/1/2/3/4/5/6/7/8/nine.mp4"))));
    // The skipped file stays in the source, and so do the folders that hold it.
    EXPECT_TRUE(QFileInfo::exists(QDir(clips).filePath(QStringLiteral("1/2/3/4/5/6/7/8/nine.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(clips).filePath(QStringLiteral("a.mp4"))));

    const QString before = entries(root).join(QLatin1Char(','));
    for (const QString& refused : {root, env.path(QString())})
        EXPECT_EQ(failure(importer.importFolder(std::nullopt, root, LibraryImportMode::copy, refused)),
                  QStringLiteral("The selected folder contains the Library destination"));
    EXPECT_EQ(failure(importer.importFolder(std::nullopt, root, LibraryImportMode::copy, env.path(QStringLiteral("no")))),
              QStringLiteral("The selected folder is unavailable"));
    EXPECT_EQ(entries(root).join(QLatin1Char(',')), before);

    // What was imported becomes rows at the next pass.
    EXPECT_EQ(awaitTask(discovery.reconcile(root)).mediaAdded, 2);
}

namespace {

// Every entry under folder that is not a folder, by its path relative to folder as the report
// names it (bytes that are not text as U+FFFD).
QStringList filesLeftIn(const QByteArray& folder, const QString& relative = {})
{
    QStringList left;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return left;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString shown = (relative.isEmpty() ? QString() : relative + QLatin1Char('/')) + QFile::decodeName(name);
        struct stat st {};
        if (::lstat(QByteArray(folder + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            left << filesLeftIn(folder + '/' + name, shown);
        else
            left << shown;
    }
    ::closedir(dir);
    return left;
}

} // namespace

// A move import leaves nothing behind without a word: each file of the tree is in the library or
// named in the report with its reason, whatever its name's bytes, its depth or its kind. What stays
// keeps its own bytes, and the report shows it with the bytes that are not text replaced.
TEST_F(LibraryDiscoveryImportTest, AMoveImportBringsEveryFileOrNamesWhyItStayed)
{
    const QString tree = env.path(QStringLiteral("outside/Archive"));
    const QByteArray raw = QFile::encodeName(tree);
    const QByteArray latin = "caf\xe9 latin-1.mp3";
    writeFile(QDir(tree).filePath(QStringLiteral("song.mp3")), QByteArrayLiteral("song"));
    writeFile(QDir(tree).filePath(QStringLiteral("Album/track.mp3")), QByteArrayLiteral("track"));
    writeFile(QDir(tree).filePath(QStringLiteral("1/2/3/4/5/6/7/8/deep.mp3")), QByteArrayLiteral("deep"));
    writeRawFile(raw + '/' + latin, "latin");
    writeRawFile(raw + "/Album/" + latin, "latin too");
    ASSERT_EQ(::symlink("song.mp3", QByteArray(raw + "/link.mp3").constData()), 0);
    ASSERT_EQ(::mkfifo(QByteArray(raw + "/Album/pipe.mp3").constData(), 0644), 0);

    const LibraryImportReport report = ok(importer.importFolder(std::nullopt, root, LibraryImportMode::move, tree));
    EXPECT_EQ(report.importedCount, 2);
    EXPECT_EQ(readFile(at(QStringLiteral("Archive/Album/track.mp3"))), QByteArrayLiteral("track"));
    const QString shown = QStringLiteral("caf") + QChar::ReplacementCharacter + QStringLiteral(" latin-1.mp3");
    struct Stayed {
        QString path;
        LibraryImportSkip::Reason reason;
    };
    const QList<Stayed> stayed{{shown, LibraryImportSkip::Reason::nameNotText},
                               {QStringLiteral("Album/") + shown, LibraryImportSkip::Reason::nameNotText},
                               {QStringLiteral("1/2/3/4/5/6/7/8/deep.mp3"), LibraryImportSkip::Reason::tooDeep},
                               {QStringLiteral("link.mp3"), LibraryImportSkip::Reason::notAFile},
                               {QStringLiteral("Album/pipe.mp3"), LibraryImportSkip::Reason::notAFile}};
    QStringList left = filesLeftIn(raw);
    left.sort();
    QStringList named;
    for (const LibraryImportSkip& skip : report.notImported)
        named << skip.path;
    named.sort();
    EXPECT_EQ(left, named);
    for (const Stayed& s : stayed) {
        const auto it = std::find_if(report.notImported.cbegin(), report.notImported.cend(),
                                     [&](const LibraryImportSkip& skip) { return skip.path == s.path; });
        ASSERT_NE(it, report.notImported.cend()) << s.path.toStdString();
        EXPECT_EQ(it->reason, s.reason) << s.path.toStdString();
    }
    EXPECT_EQ(report.notImported.size(), stayed.size());
    EXPECT_TRUE(rawExists(raw + '/' + latin));
    EXPECT_TRUE(rawExists(raw + "/Album/" + latin));

    // Picked one by one, the same name reaches the import as a dialog hands it over: as text, its
    // bytes replaced, naming no file. It is named, not passed over.
    const QString picked = QFile::decodeName(raw + '/' + latin);
    const LibraryImportReport single =
        ok(importer.importFiles(std::nullopt, root, LibraryImportMode::move, {picked}));
    EXPECT_EQ(single, (LibraryImportReport{0, {{picked, LibraryImportSkip::Reason::nameNotText, {}}}}));
    EXPECT_TRUE(rawExists(raw + '/' + latin));
}
