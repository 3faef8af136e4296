/*
 * Follows sorting rules from the choice of a rule to the filed download. The first tests feed
 * plain entities to the rule service to see which rule wins and what name its template yields; the
 * next store rules as JSON in a preferences file and read them back, damaged text included. Then
 * rules are applied to real files in temporary folders. The last group runs the downloads holder
 * against a database: a download must be seen as queued before it completes, the file is moved
 * first and the record is updated second, and a refused update has to bring the file back.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "core/storage/preferences_store.h"
#include "features/downloads/data/repositories/shared_prefs_sorting_rule_repository.h"
#include "features/downloads/data/repositories/stored_sorting_rules_source.h"
#include "features/downloads/domain/services/sorting_rule_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace tarvo {
// The test framework finds this by argument-dependent lookup, so it has to live in the namespace
// of SortingRule. A failed comparison then shows the rule as JSON.
void PrintTo(const SortingRule& rule, std::ostream* out)
{
    *out << QJsonDocument(rule.toJson()).toJson(QJsonDocument::Compact).toStdString();
}
} // namespace tarvo

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The id doubles as the name. The default destination gives a rule an action, so a case about
// matching need not set one; an empty destination leaves the template as the sole possible action.
SortingRule rule(const QString& id, qint64 order, SortingCondition condition, const QString& dest = QStringLiteral("/sorted"),
                 bool enabled = true, const QString& renameTemplate = {})
{
    SortingRule r;
    r.id = id;
    r.name = id;
    r.condition = std::move(condition);
    r.destFolder = dest;
    r.renameTemplate = renameTemplate;
    r.isEnabled = enabled;
    r.order = order;
    return r;
}

DownloadEntity sampleDownload()
{
    DownloadEntity d;
    d.id = 7;
    d.url = QStringLiteral("https://cdn.example/v/abc.mp4");
    // The page address has blanks around it and shares no host with the media address above, so a
    // match shows which of the two was read.
    d.sourceUrl = QStringLiteral(" https://www.youtube.com/watch?v=abc ");
    d.platform = QStringLiteral("youtube");
    d.filename = QStringLiteral("clip.mp4");
    d.savePath = QStringLiteral("/videos");
    // Gives 20260102 for {download_date}. At 23:00 local time a conversion to UTC would move the
    // day to the 3rd in zones behind UTC.
    d.updatedAt = QDateTime(QDate(2026, 1, 2), QTime(23, 0));
    return d;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed assertion returns from this helper alone; the calling test goes on and fails later
    // at its own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which reads as no
    // bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

TEST(SortingRuleMatchingTest, TheFirstQualifyingRuleByOrderThenPosition)
{
    // A condition with no field set holds for every download, so cases using it depend on order,
    // the enabled flag and the action alone.
    const SortingCondition any;
    const SortingCondition mp4{.platform = {}, .fileExtension = QStringLiteral("MP4"), .urlContains = {}};
    const SortingCondition youtube{.platform = QStringLiteral("YouTube"), .fileExtension = {}, .urlContains = {}};
    const SortingCondition watchPage{.platform = {}, .fileExtension = {}, .urlContains = QStringLiteral("WATCH?V=")};
    // This text occurs in the sample's url but not in its sourceUrl, so a rule using it must find
    // nothing.
    const SortingCondition mediaHost{.platform = {}, .fileExtension = {}, .urlContains = QStringLiteral("cdn.example")};
    const SortingCondition mkv{.platform = {}, .fileExtension = QStringLiteral("mkv"), .urlContains = {}};
    // A rule qualifies when it is enabled, has a destination or a template that is not blank, and
    // every field set in its condition holds. In "every field must hold" the platform fits but mkv
    // does not fit clip.mp4, and the second rule fails on the extension as well, so no rule is
    // found.
    const struct {
        const char* name;
        QList<SortingRule> rules;
        std::optional<QString> expected;
    } cases[] = {
        {"no rules", {}, std::nullopt},
        {"only disabled", {rule("a", 0, any, "/s", false)}, std::nullopt},
        {"no action", {rule("a", 0, any, "  "), rule("b", 0, any, "", true, " ")}, std::nullopt},
        {"lower order wins", {rule("five", 5, any), rule("two", 2, any)}, QStringLiteral("two")},
        {"equal orders: earlier in the list", {rule("first", 3, any), rule("second", 3, any)}, QStringLiteral("first")},
        {"extension compared without case", {rule("ext", 0, mp4)}, QStringLiteral("ext")},
        {"platform compared without case", {rule("yt", 0, youtube)}, QStringLiteral("yt")},
        {"url piece is read from the page url", {rule("page", 0, watchPage)}, QStringLiteral("page")},
        {"the media url is not the page url", {rule("media", 0, mediaHost)}, std::nullopt},
        {"every field must hold", {rule("both", 0, {QStringLiteral("youtube"), QStringLiteral("mkv"), {}}), rule("mkv", 1, mkv)},
         std::nullopt},
        {"a disabled better rule is skipped", {rule("off", 0, any, "/s", false), rule("on", 9, mp4)}, QStringLiteral("on")},
        {"template only is an action", {rule("tpl", 0, any, "", true, "{title}")}, QStringLiteral("tpl")},
    };
    const SortingRuleService service;
    for (const auto& c : cases) {
        const std::optional<SortingRule> found = service.findMatchingRule(sampleDownload(), c.rules);
        // Only the ids are compared, with no match mapped to nullopt, so a failure prints a short
        // id next to the case name.
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST(SortingRuleRenameTest, TemplatesGiveFileNames)
{
    // Each call edits its own fresh copy of the sample, so no case sees another's changes.
    const auto with = [](std::function<void(DownloadEntity&)> edit) {
        DownloadEntity d = sampleDownload();
        edit(d);
        return d;
    };
    const DownloadEntity sample = with([](DownloadEntity& d) {
        d.title = QStringLiteral("Sample Video");
        d.uploader = QStringLiteral("Channel Name");
        d.qualityLabel = QStringLiteral("1080p");
        d.filename = QStringLiteral("Sample Video.mp4");
    });
    const DownloadEntity oddTitle = with([](DownloadEntity& d) {
        // The slash, the colon and the question mark each turn into an underscore while the blank
        // stays: "a/b: c?" becomes "a_b_ c_".
        d.title = QStringLiteral("a/b: c?");
        d.filename = QStringLiteral("x.mp4");
    });
    const DownloadEntity noExtension = with([](DownloadEntity& d) { d.filename = QStringLiteral("noext"); });
    const DownloadEntity spacedTitle = with([](DownloadEntity& d) { d.title = QStringLiteral("  a \t  b  "); });
    const DownloadEntity tokenTitle = with([](DownloadEntity& d) {
        // The title is itself a token. "{title} {date}" first becomes "{platform} 20250102", and
        // the later platform replacement turns that into "youtube 20250102", so the order of the
        // replacements shows in the result.
        d.title = QStringLiteral("{platform}");
        d.uploadDate = QStringLiteral("20250102");
    });
    // A template without {ext} gets the extension of the present file name appended: "{title}"
    // gives "Sample Video" and then ".mp4". When nothing is left after replacement, as with
    // "{uploader}" on a download that has no uploader, the present file name is returned
    // unchanged.
    const struct {
        const char* name;
        QString renameTemplate;
        DownloadEntity download;
        QString expected;
    } cases[] = {
        {"all tokens", "{uploader} - {title} [{quality}].{ext}", sample, "Channel Name - Sample Video [1080p].mp4"},
        {"sanitised title", "{title}", oddTitle, "a_b_ c_.mp4"},
        {"one full stop before the extension", "{title}.", sample, "Sample Video.mp4"},
        {"empty result keeps the name", "{uploader}", sampleDownload(), "clip.mp4"},
        {"empty result keeps a name without extension", "{uploader}", noExtension, "noext"},
        {"blank template keeps the name", "   ", sample, "Sample Video.mp4"},
        {"title falls back to the file name", "{title}", sampleDownload(), "clip.mp4"},
        {"white space runs collapse", "{title}", spacedTitle, "a b.mp4"},
        {"download date from the record", "{download_date}-{platform}", sampleDownload(), "20260102-youtube.mp4"},
        {"a token inside an earlier replacement is replaced too", "{title} {date}", tokenTitle, "youtube 20250102.mp4"},
        {"tokens are case sensitive", "{Title}", sampleDownload(), "{Title}.mp4"},
        {"no extension is appended to a name without one", "{platform}", noExtension, "youtube"},
    };
    const SortingRuleService service;
    for (const auto& c : cases)
        EXPECT_EQ(service.applyRename(c.renameTemplate, c.download), c.expected) << c.name;
}

class SortingRulesStoreTest : public ::testing::Test {
protected:
    // Declared first because the store's path is built from it; being destroyed last, the folder
    // also outlives the store and the repository.
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> store = std::make_shared<PreferencesStore>(dir.filePath("preferences.json"));
    SharedPrefsSortingRuleRepository repository{store};
};

TEST_F(SortingRulesStoreTest, RulesSurviveAReopenedStoreInTheirOrder)
{
    // The first rule has the higher order value, so a save or load that sorted by order would swap
    // the two and fail the comparison below.
    SortingRule first = rule("1767225600000", 2, {QStringLiteral("youtube"), QStringLiteral("mp4"), {}}, "/a");
    first.renameTemplate = QStringLiteral("{title}");
    const SortingRule second = rule("1767225600001", 1, {}, "/b", false);
    awaitTask(repository.saveRules({first, second}));

    // A second store on the same path has to read the file, so the rules cannot come from the
    // first store's memory.
    const auto reopened = std::make_shared<PreferencesStore>(dir.filePath("preferences.json"));
    SharedPrefsSortingRuleRepository again(reopened);
    EXPECT_EQ(awaitTask(again.getAllRules()), (QList<SortingRule>{first, second}));
    const QJsonDocument stored = QJsonDocument::fromJson(reopened->getString("sorting_rules_data")->toUtf8());
    // QJsonObject lists its keys alphabetically, so the whole set can be compared. This rule has
    // an empty template and an empty condition, and both keys are written all the same.
    EXPECT_EQ(stored.array().at(1).toObject().keys(),
              (QStringList{"condition", "destFolder", "id", "isEnabled", "name", "order", "renameTemplate"}));
}

TEST_F(SortingRulesStoreTest, StoredTextIsReadOrRefused)
{
    const struct {
        const char* name;
        // A null string stands for a key that is not stored at all, which loads as an empty list
        // and not as an error.
        QString text;
        // One bad element refuses the whole text. Absent keys and nulls are accepted for optional
        // fields, but id and condition must be present, and a value of the wrong type is refused,
        // not converted: "1" is no order, and neither is 1.5.
        bool loads;
        QList<SortingRule> expected;
    } cases[] = {
        {"missing", {}, true, {}},
        {"defaults for absent keys", R"([{"id":"r","name":"r","condition":{}}])", true, {rule("r", 0, {}, "")}},
        {"nulls read as defaults",
         R"([{"id":"r","name":"r","condition":{"platform":null},"destFolder":null,"renameTemplate":null,"isEnabled":null,"order":null}])",
         true, {rule("r", 0, {}, "")}},
        {"not JSON", "[{", false, {}},
        {"an object, not an array", R"({"id":"r"})", false, {}},
        {"an element that is no object", "[1]", false, {}},
        {"id missing", R"([{"name":"r","condition":{}}])", false, {}},
        {"condition missing", R"([{"id":"r","name":"r"}])", false, {}},
        {"order of another type", R"([{"id":"r","name":"r","condition":{},"order":"1"}])", false, {}},
        {"order with a fraction", R"([{"id":"r","name":"r","condition":{},"order":1.5}])", false, {}},
        {"condition key of another type", R"([{"id":"r","name":"r","condition":{"urlContains":3}}])", false, {}},
        {"isEnabled of another type", R"([{"id":"r","name":"r","condition":{},"isEnabled":"yes"}])", false, {}},
    };
    for (const auto& c : cases) {
        if (c.text.isNull())
            store->remove("sorting_rules_data");
        else
            ASSERT_TRUE(store->setString("sorting_rules_data", c.text));
        // A new source for each case, so that rules loaded by an earlier one cannot answer for a
        // load that failed.
        StoredSortingRulesSource source(std::make_shared<SharedPrefsSortingRuleRepository>(store));
        const Result<void> loaded = awaitTask(source.firstLoad());
        EXPECT_EQ(loaded.isSuccess(), c.loads) << c.name << ": " << loaded.toString().toStdString();
        if (c.loads) {
            EXPECT_EQ(source.rules(), c.expected) << c.name;
        }
    }
}

TEST_F(SortingRulesStoreTest, AFailedWriteIsReportedAndKeepsTheStoredRules)
{
    // This save has to succeed, as it provides the rules that must survive the refused one.
    awaitTask(repository.saveRules({rule("kept", 0, {})}));
    // The store writes a temporary file and renames it over its own: a folder in the file's
    // place refuses the rename.
    ASSERT_TRUE(QFile::remove(dir.filePath("preferences.json")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("preferences.json")));
    try {
        awaitTask(repository.saveRules({rule("lost", 0, {})}));
        // Reached only when the save did not throw; it records a failure without ending the test,
        // so the stored rules are still checked.
        ADD_FAILURE() << "the write was reported as done";
    } catch (const Exception& e) {
        EXPECT_EQ(e.toString(), "Bad state: Failed to persist sorting rules");
    }
    // A folder now stands where the file was, so the answer comes from what the store holds in
    // memory: the refused save must not have left "lost" there.
    EXPECT_EQ(awaitTask(repository.getAllRules()), QList<SortingRule>{rule("kept", 0, {})});
}

class SortingRuleFilingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SortingRuleService service;

    // Describes a finished download without creating its file; each test writes the file itself,
    // or leaves it out on purpose.
    DownloadEntity finished(const QString& folder, const QString& name)
    {
        DownloadEntity d = sampleDownload();
        d.savePath = folder;
        d.filename = name;
        return d;
    }
};

// Three finished clip.mp4 sorted into one folder, whose clip.mp4 was already there: nothing that
// was there is replaced; the arrivals take the next free numbers.
TEST_F(SortingRuleFilingTest, MovedFilesNeverReplaceOnesThatAreThere)
{
    const QString dest = dir.filePath("sorted");
    writeFile(dest + "/clip.mp4", "there before");
    const SortingRule toSorted = rule("r", 0, {}, dest);
    QStringList finals;
    for (int i = 0; i < 3; ++i) {
        const QString folder = dir.filePath(QStringLiteral("in%1").arg(i));
        writeFile(folder + "/clip.mp4", QByteArray::number(i));
        // The first arrival finds clip.mp4 taken and becomes "clip (1).mp4", the second finds that
        // taken too and becomes "clip (2).mp4", and so on. Each call is awaited before the next,
        // which makes the numbers predictable.
        finals << awaitTask(service.applyRule(finished(folder, "clip.mp4"), toSorted));
    }
    EXPECT_EQ(finals, (QStringList{dest + "/clip (1).mp4", dest + "/clip (2).mp4", dest + "/clip (3).mp4"}));
    EXPECT_EQ(readFile(dest + "/clip.mp4"), "there before");
    for (int i = 0; i < 3; ++i) {
        // Each source held its own digit, so this also shows that no arrival was written over
        // another or swapped with it.
        EXPECT_EQ(readFile(finals[i]), QByteArray::number(i));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("in%1/clip.mp4").arg(i))));
    }
}

TEST_F(SortingRuleFilingTest, OutcomesOfOneRule)
{
    const QString in = dir.filePath("in");
    const struct {
        const char* name;
        // An empty destination means the file keeps its folder and is only renamed.
        SortingRule rule;
        bool sourceExists;
        QString expectedRelative; // under dir
        bool destinationCreated;
    } cases[] = {
        {"rename in place", rule("r", 0, {}, "", true, "{platform} {title}"), true, "in/youtube Clip.mp4", false},
        {"move and rename into a new nested folder", rule("r", 0, {}, dir.filePath("a/b"), true, "{title}"), true,
         "a/b/Clip.mp4", true},
        {"same place and name: nothing touched", rule("r", 0, {}, in), true, "in/clip.mp4", false},
        {"source gone: old path, nothing created", rule("r", 0, {}, dir.filePath("gone")), false, "in/clip.mp4", false},
    };
    for (const auto& c : cases) {
        // The first case leaves a renamed file in this folder, so it is emptied before each case;
        // for the missing source it must not exist at all.
        QDir(in).removeRecursively();
        if (c.sourceExists)
            writeFile(in + "/clip.mp4", "bytes");
        DownloadEntity d = finished(in, "clip.mp4");
        // Without a title {title} would fall back to the file name and give "clip", so the capital
        // letter shows that the title was used.
        d.title = QStringLiteral("Clip");
        EXPECT_EQ(awaitTask(service.applyRule(d, c.rule)), dir.filePath(c.expectedRelative)) << c.name;
        if (c.sourceExists) {
            EXPECT_EQ(readFile(dir.filePath(c.expectedRelative)), "bytes") << c.name;
        } else {
            // The destination must not be created before the source is known to exist, or a
            // vanished download would leave an empty folder behind.
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone"))) << c.name;
        }
    }
}

// A folder that cannot be made (a file stands in its place) leaves the file where it was.
TEST_F(SortingRuleFilingTest, AFailedMoveLeavesTheFileInPlace)
{
    writeFile(dir.filePath("in/clip.mp4"), "bytes");
    writeFile(dir.filePath("blocker"), "a file, not a folder");
    // applyRule reports the failure by returning the old path and not by throwing, so the caller
    // can keep using the result as the file's place.
    const QString result =
        awaitTask(service.applyRule(finished(dir.filePath("in"), "clip.mp4"), rule("r", 0, {}, dir.filePath("blocker/sub"))));
    EXPECT_EQ(result, dir.filePath("in/clip.mp4"));
    EXPECT_EQ(readFile(result), "bytes");
}

// Memory-backed /dev/shm and the disk under /tmp are two file systems: the bytes are copied
// across and the source removed.
TEST_F(SortingRuleFilingTest, AMoveCrossesFileSystems)
{
    // The path is particular to Linux and may be read-only or absent, in which case the test is
    // skipped and not failed.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no writable /dev/shm";
    QTemporaryDir shm(QStringLiteral("/dev/shm/tarvo-sorting-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QByteArray bytes(300000, 'x');
    writeFile(shm.filePath("clip.mp4"), bytes);
    const QString moved = awaitTask(service.applyRule(finished(shm.path(), "clip.mp4"), rule("r", 0, {}, dir.filePath("disk"))));
    EXPECT_EQ(moved, dir.filePath("disk/clip.mp4"));
    // All 300000 bytes are compared, so a copy cut short would be noticed even though the source
    // is already gone.
    EXPECT_EQ(readFile(moved), bytes);
    EXPECT_FALSE(QFile::exists(shm.filePath("clip.mp4")));
}

// The real repository, whose location update can be made to fail by a trigger in the database
// and which can put something in the way just before it runs.
class LocationFailingRepository : public ReadFailingRepository {
public:
    using ReadFailingRepository::ReadFailingRepository;
    // Empty unless a test sets it. It runs after the file has been moved and before the record is
    // written, which is the moment a rollback has to cope with.
    std::function<void()> beforeLocationUpdate;

    QCoro::Task<Result<void>> updateLocation(qint64 id, QString filename, QString savePath) override
    {
        if (beforeLocationUpdate)
            beforeLocationUpdate();
        // The qualified name calls the base implementation; an unqualified call would come back to
        // this override without end.
        QCoro::Task<Result<void>> update = ReadFailingRepository::updateLocation(id, filename, savePath);
        co_return co_await update;
    }
};

class QueueSortingTest : public QueueHolderTest {
protected:
    // Puts the repository with the hook in place of the fixture's own. This has to happen before
    // makeHolder, so that the holder works with the replacement.
    QueueSortingTest()
    {
        auto failing = std::make_unique<LocationFailingRepository>(DownloadRepositoryDependencies{
            .localDataSource = local,
            .ytDlp = ytDlp,
            .native = native,
            .galleryDl = gallery,
            .fileIntegrity = integrity,
            .daemon = daemon,
            .workAdmission = nullptr,
            .sleep = {}});
        // Both plain pointers are taken before the move below hands over ownership; they stay
        // valid for as long as repository keeps this object.
        locations = failing.get();
        readControl = failing.get();
        repository = std::move(failing);
        // The launcher is given the repository itself, so it is built anew after the replacement;
        // the earlier one was not made for this object.
        launcher = std::make_shared<RecordingLauncher>(*repository, breaker);
        // Automatic starts are off so that the queued download in completeWithFile stays queued
        // until the test marks it completed.
        setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    }

    // The rules are saved and the source is set before the holder is built, so that it starts with
    // both in place.
    std::shared_ptr<DownloadsNotifier> makeSortingHolder(const QList<SortingRule>& rules)
    {
        awaitTask(rulesRepository->saveRules(rules));
        sortingRules = std::make_shared<StoredSortingRulesSource>(rulesRepository);
        return makeHolder();
    }

    void failLocationUpdates()
    {
        awaitFuture(database->run<qint64>([](db::SqliteConnection& c) {
            // The trigger fires only for updates that name save_path, so the change to completed
            // still succeeds and filing gets as far as the record. ABORT undoes the refused
            // statement, which leaves the old folder in the record.
            return c.execute(QStringLiteral("CREATE TRIGGER refuse_move BEFORE UPDATE OF save_path ON downloads "
                                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
                             {});
        }));
    }

    // A finished download of the holder's list: queued first, so that the holder sees it complete.
    DownloadEntity completeWithFile(const QString& filename)
    {
        const DownloadEntity d = createWithStatus(DownloadStatus::queued, filename);
        // The file has to exist before the status changes, because completion is what sets the
        // filing off and a missing source would not be moved.
        writeFile(QDir(d.savePath).filePath(filename), "media");
        EXPECT_TRUE(idle());
        // The holder must have the download in its list as queued first; otherwise there would be
        // no change to completed for it to notice.
        EXPECT_TRUE(holderSees(d.id, DownloadStatus::queued));
        setStatus(d.id, DownloadStatus::completed);
        return d;
    }

    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(env.path("preferences.json"));
    // Built from preferences, so it must stay declared after it. Tests can change the stored text
    // through preferences behind this repository's back.
    std::shared_ptr<SharedPrefsSortingRuleRepository> rulesRepository =
        std::make_shared<SharedPrefsSortingRuleRepository>(preferences);
    // Not owned; it points at the object held by repository and gives tests access to the hook.
    LocationFailingRepository* locations = nullptr;
};

// A rule files a finished download: the file moves and is renamed, the record follows, and the
// notice names the new place.
TEST_F(QueueSortingTest, ARuleMovesAndRenamesAFinishedFileAndItsRecord)
{
    const QString dest = env.path("sorted");
    makeSortingHolder({rule("r", 0, {{}, QStringLiteral("mp4"), {}}, dest, true, "{platform} - {title}")});
    const DownloadEntity d = completeWithFile("clip.mp4");
    // Filing goes on after the status change has returned, so the test waits for the record, which
    // is updated after the move; by then the file is at its new place.
    ASSERT_TRUE(settle([&] { return read(d.id).savePath == dest; }));
    EXPECT_EQ(read(d.id).filename, "generic - clip.mp4");
    EXPECT_EQ(readFile(dest + "/generic - clip.mp4"), "media");
    EXPECT_FALSE(QFile::exists(QDir(d.savePath).filePath("clip.mp4")));
    ASSERT_TRUE(settle([&] { return inAppNotices.size() == 1; }));
}

TEST_F(QueueSortingTest, AFailedRecordUpdateMovesTheFileBack)
{
    const QString dest = env.path("sorted");
    makeSortingHolder({rule("r", 0, {}, dest)});
    failLocationUpdates();
    const DownloadEntity d = completeWithFile("clip.mp4");
    // The notice comes once filing has ended, so waiting for it keeps the checks below from
    // looking at a file that is still on its way.
    ASSERT_TRUE(settle([&] { return inAppNotices.size() == 1; }));
    EXPECT_EQ(readFile(QDir(d.savePath).filePath("clip.mp4")), "media");
    EXPECT_FALSE(QFile::exists(dest + "/clip.mp4"));
    EXPECT_EQ(read(d.id).savePath, d.savePath);
    // A rollback that succeeds leaves nothing for the user to do, so no error is shown.
    EXPECT_TRUE(holder->state().error.value_or(QString()).isEmpty());
}

// When the old name was taken while the record update failed, the file stays at its new place,
// nothing is replaced, and the user is told to move it again.
TEST_F(QueueSortingTest, ARollbackThatCannotRestoreKeepsBothFilesAndSaysSo)
{
    const QString dest = env.path("sorted");
    makeSortingHolder({rule("r", 0, {}, dest)});
    failLocationUpdates();
    const QString oldPath = env.path("videos/clip.mp4");
    // When this runs the media file has already left the old path, so the write creates a new file
    // there and overwrites nothing. The rollback then finds the name taken.
    locations->beforeLocationUpdate = [&] { writeFile(oldPath, "new arrival"); };
    completeWithFile("clip.mp4");
    ASSERT_TRUE(settle([&] { return inAppNotices.size() == 1; }));
    EXPECT_EQ(readFile(oldPath), "new arrival");
    EXPECT_EQ(readFile(dest + "/clip.mp4"), "media");
    EXPECT_EQ(holder->state().error.value_or(QString()),
              "The file was moved, but Library could not save its new location. Move the file again from Download History.");
}

TEST_F(QueueSortingTest, UnreadableRulesFileNothing)
{
    makeSortingHolder({});
    // The text is broken only after the holder has been built on a valid, empty list. The notice
    // must still arrive, so unreadable rules do not hold up the completion itself.
    ASSERT_TRUE(preferences->setString("sorting_rules_data", "{broken"));
    const DownloadEntity d = completeWithFile("clip.mp4");
    ASSERT_TRUE(settle([&] { return inAppNotices.size() == 1; }));
    EXPECT_EQ(readFile(QDir(d.savePath).filePath("clip.mp4")), "media");
    EXPECT_EQ(read(d.id).savePath, d.savePath);
}

} // namespace
