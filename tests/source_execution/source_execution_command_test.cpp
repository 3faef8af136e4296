// Committing source executions through the command service on a real database file: a closed
// admission gate writes nothing, the destination preflight refuses a folder under a regular file
// before any write, a re-submission is dispatched again as a replay, and a failing dispatch still
// lets the rest go. Beside it the acceptance factory's refusals and items, and the TikTok options
// read back from an execution.

#include "core/database/app_database.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/file_utils.h"
#include "features/source_execution/data/source_execution_command_service.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/rules/source_execution_acceptance_factory.h"
#include "features/source_execution/domain/rules/source_execution_destination_preflight.h"
#include "features/source_execution/domain/tiktok_execution_options_resolver.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The title is padded with two blanks on each side to make trimming visible: for "a" it is "  Clip
// a  ", and the factory test expects "Clip a" in the built item. The id goes unchecked into key
// and URL, so a blank id can be passed to provoke a refusal.
SourceSelectedEntry secPick(const QString& id)
{
    SourceSelectedEntry pick;
    pick.key = {VideoPlatform::youtube, id};
    pick.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    pick.title = QStringLiteral("  Clip ") + id + QStringLiteral("  ");
    pick.hasStableMediaIdentity = true;
    return pick;
}

// A complete input the factory accepts, which tests then spoil in one place. The submission id
// follows from the execution id, so the same id always yields the same submission ("s1" gives
// "sub-s1"), while the batch id is shared by every input made here. The two default picks are what
// planOf counts on.
SourceExecutionAcceptanceFactory::Input secInput(const QString& id, const QString& destination,
                                                 QList<SourceSelectedEntry> picks = {secPick("a"), secPick("b")})
{
    SourceExecutionAcceptanceFactory::Input input;
    input.source.platform = VideoPlatform::youtube;
    input.source.kind = SourceKind::channel;
    input.source.sourceUrl = QStringLiteral("https://www.youtube.com/@source/videos");
    input.source.title = QStringLiteral("Source");
    input.source.publisher = SourcePublisher{QStringLiteral("The source")};
    // Deliberately unlike the number of picks: the factory test reads 40 back as the reported
    // total of an acceptance with three items.
    input.source.totalCount = 40;
    input.selection = SourceExplicitSelection(picks);
    input.executionId = id;
    input.submissionId = QStringLiteral("sub-") + id;
    input.batchSubmissionId = QStringLiteral("batch-1");
    input.defaultPresetJson = QStringLiteral(R"({"id":"p","maxResolution":720})");
    input.organization.destinationPath = destination;
    input.organization.collectionName = QStringLiteral("Source");
    return input;
}

// Turns a refusal into its code for comparing. An empty result means the call went through; any
// exception of another type escapes and fails the test.
QString secDraftCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SourceExecutionAcceptanceDraftException& e) {
        return e.code();
    }
    return {};
}

class SourceExecutionCommandTest : public TempEnvTest {
protected:
    // Database, repository and gate are real; only dispatch and its failure report are replaced by
    // recorders. The repository is built from the database, so the database member has to stay
    // declared before it.
    SourceExecutionCommandTest()
        : database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          repository(std::make_shared<SourceExecutionRepository>(database)), gate(std::make_shared<ProcessWorkAdmissionGate>())
    {
        library = env.path(QStringLiteral("library"));
        // The folder must exist on disk, because the preflight really asks whether it can be
        // written to.
        QDir().mkpath(library);
    }

    // Each call makes a new service over the same repository and gate. The callbacks write into
    // the fixture through `this`, so a service must not outlive the test that made it.
    SourceExecutionCommandService service()
    {
        SourceExecutionCommandService::Dependencies deps;
        deps.repository = repository;
        deps.gate = gate;
        deps.dispatch = [this](QString id) {
            // Recorded before the throw, so a failing execution shows up in `dispatched` as well
            // as in `dispatchFailures`.
            dispatched << id;
            if (id == failingDispatch)
                throw std::runtime_error("the runtime is gone");
        };
        auto preflight = std::make_shared<SourceExecutionDestinationPreflightService>([this](QString folder) -> QCoro::Task<bool> {
            // Noted before the check, so `probed` also lists refused folders, and an empty list
            // proves the preflight never got as far as the disk.
            probed << folder;
            co_return FileUtils::canWriteToDirectory(folder);
        });
        // The lambda holds the shared pointer by value, which keeps the preflight alive while its
        // task runs, after this function has returned.
        deps.preflight = [preflight](QList<SourceExecutionAcceptance> acceptances) {
            return preflight->validate(std::move(acceptances));
        };
        deps.dispatchFailed = [this](QString id, std::exception_ptr) { dispatchFailures << id; };
        return SourceExecutionCommandService(std::move(deps));
    }
    qint64 sessions()
    {
        const db::SqlValue v = awaitFuture(database->run<db::SqlValue>([](db::SqliteConnection& c) {
            return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions"));
        }));
        return std::get<qint64>(v);
    }
    // Runs the task to its end and gives the text of an application exception, in the form
    // "domain:code" for the refusals below. Empty means success; exceptions of other types are not
    // caught here.
    template <class T> QString failureOf(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const Exception& e) {
            return e.toString();
        }
        return {};
    }
    BatchAcceptancePlan planOf(const QStringList& ids, const QString& destination)
    {
        BatchAcceptancePlan plan;
        for (const QString& id : ids) {
            plan.executions << SourceExecutionAcceptanceFactory::build(secInput(id, destination));
            // Two matches the default picks of secInput; a plan built from other picks would need
            // its own count.
            plan.acceptedItemCountByEntry.insert(id, 2);
        }
        return plan;
    }

    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<SourceExecutionRepository> repository;
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    QString library;
    QStringList dispatched;
    QStringList dispatchFailures;
    QStringList probed;
    QString failingDispatch;
};

TEST_F(SourceExecutionCommandTest, RefusalsComeBeforeAnyWrite)
{
    SourceExecutionCommandService commands = service();
    // A folder below a regular file can never be made.
    QFile blocker(env.path(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString underFile = blocker.fileName() + QStringLiteral("/Source");

    // The first execution could be written and only the second is swapped for one with a bad
    // folder, so the refusal has to cover the plan as a whole.
    BatchAcceptancePlan mixed = planOf({QStringLiteral("e1"), QStringLiteral("e2")}, library);
    mixed.executions[1] = SourceExecutionAcceptanceFactory::build(secInput(QStringLiteral("e2"), underFile));
    EXPECT_EQ(failureOf(commands.acceptBatch(mixed)), QStringLiteral("source_execution_destination:destination_not_writable"));
    // Both folders are probed, in plan order, before the plan is refused.
    EXPECT_EQ(probed, (QStringList{library, underFile}));

    // A destination of blanks counts as missing, which gives a different code from a folder that
    // exists in name but cannot be written to.
    SourceExecutionAcceptance missing = SourceExecutionAcceptanceFactory::build(secInput(QStringLiteral("e3"), QStringLiteral("  ")));
    EXPECT_EQ(failureOf(commands.accept(missing)), QStringLiteral("source_execution_destination:missing_destination"));
    // Without a library folder nothing is checked.
    missing.organization.collectionName = QStringLiteral("   ");
    probed.clear();
    EXPECT_TRUE(failureOf(commands.accept(missing)).isEmpty());
    EXPECT_TRUE(probed.isEmpty());
    // The one session is e3, accepted just above. Had the refused batch written its good half, e1
    // would be counted here too.
    EXPECT_EQ(sessions(), 1);

    EXPECT_EQ(failureOf(commands.acceptBatch(BatchAcceptancePlan{})),
              QStringLiteral("source_execution_acceptance_draft:batch_plan_has_no_accepted_execution"));

    // While an update installs, no command is admitted and nothing is probed or written.
    ProcessWorkAdmissionGate::Lease install = gate->tryAcquireInstall();
    ASSERT_TRUE(install);
    probed.clear();
    EXPECT_FALSE(failureOf(commands.acceptBatch(planOf({QStringLiteral("e4")}, library))).isEmpty());
    EXPECT_TRUE(probed.isEmpty());
    install->release();
    EXPECT_EQ(sessions(), 1);
    // Refused executions are not dispatched either: e3 is the only one that was committed.
    EXPECT_EQ(dispatched, QStringList{QStringLiteral("e3")});
}

TEST_F(SourceExecutionCommandTest, CommittedExecutionsAreDispatchedEvenPastAFailingOne)
{
    SourceExecutionCommandService commands = service();
    // The failing one sits in the middle, so b3 shows that the loop goes on after the exception.
    failingDispatch = QStringLiteral("b2");
    const QList<SourceExecutionAcceptanceResult> results =
        awaitTask(commands.acceptBatch(planOf({QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}, library)));
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(dispatched, (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}));
    EXPECT_EQ(dispatchFailures, QStringList{QStringLiteral("b2")});
    EXPECT_EQ(sessions(), 3) << "a failed hand-over undoes nothing";
    EXPECT_EQ(probed, QStringList{library}) << "one destination is probed once";

    // The same acceptance again is a replay, dispatched once more.
    dispatched.clear();
    // The same acceptance is committed twice. It also carries "batch-1" like the three before it,
    // yet its first commit is no replay: sharing a batch id does not make one.
    const SourceExecutionAcceptance again = SourceExecutionAcceptanceFactory::build(secInput(QStringLiteral("s1"), library));
    EXPECT_FALSE(awaitTask(commands.accept(again)).replayed);
    const SourceExecutionAcceptanceResult replay = awaitTask(commands.accept(again));
    EXPECT_TRUE(replay.replayed);
    EXPECT_EQ(dispatched, (QStringList{QStringLiteral("s1"), QStringLiteral("s1")}));
    // Each command has returned its work lease, including the one with the failed dispatch and the
    // replay.
    EXPECT_EQ(gate->workLeaseCount(), 0);
}

TEST(SourceExecutionAcceptanceFactory, RefusalsAndTheItemsItBuilds)
{
    // Every case starts from a fresh valid input, so the code it gets can only come from its own
    // change.
    const auto spoiled = [](std::function<void(SourceExecutionAcceptanceFactory::Input&)> spoil) {
        SourceExecutionAcceptanceFactory::Input input = secInput(QStringLiteral("x"), QStringLiteral("/l"));
        spoil(input);
        return secDraftCode([&] { SourceExecutionAcceptanceFactory::build(input); });
    };
    SourceSelectedEntry upcoming = secPick("live");
    upcoming.liveStatus = QStringLiteral("  IS_Upcoming ");
    // Differs from `upcoming` in the stable identity alone. That one flag decides between an
    // accepted live watch and a refusal.
    SourceSelectedEntry unstable = upcoming;
    unstable.hasStableMediaIdentity = false;
    SourceSelectedEntry hidden = secPick("h");
    // Blanks and capitals are there on purpose: the availability text must be recognised in spite
    // of both.
    hidden.availabilityText = QStringLiteral(" Premium_Only ");
    SourceSelectedEntry blank = secPick("  ");
    const struct {
        const char* code;
        std::function<void(SourceExecutionAcceptanceFactory::Input&)> spoil;
    } cases[] = {
        {"empty_selection", [](auto& i) { i.selection = SourceExplicitSelection(); }},
        {"unknown_source_kind", [](auto& i) { i.source.kind = SourceKind::unknown; }},
        {"invalid_selected_media_identity", [&](auto& i) { i.selection = SourceExplicitSelection({blank}); }},
        {"selected_media_unavailable", [&](auto& i) { i.selection = SourceExplicitSelection({hidden}); }},
        {"live_watch_requires_stable_media_identity", [&](auto& i) { i.selection = SourceExplicitSelection({unstable}); }},
        {"", [&](auto& i) { i.selection = SourceExplicitSelection({upcoming}); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spoiled(c.spoil), QString::fromLatin1(c.code)) << c.code;

    // A stream that has already ended is an ordinary download. Its item is expected to be
    // immediate, next to the upcoming one that has to be watched.
    SourceSelectedEntry wasLive = secPick("w");
    wasLive.liveStatus = QStringLiteral("was_live");
    SourceExecutionAcceptanceFactory::Input input =
        secInput(QStringLiteral("x"), QStringLiteral("/l"), {secPick("a"), upcoming, wasLive});
    // The override is keyed by the item's identity. Only that item carries a preset of its own;
    // the others stay at nullopt rather than receiving a copy of the default.
    input.requestedPresetByItem.insert(wasLive.key, QStringLiteral(R"({"maxResolution":360})"));
    const SourceExecutionAcceptance built = SourceExecutionAcceptanceFactory::build(input);
    ASSERT_EQ(built.items.size(), 3);
    // One upcoming pick among three is enough to make the whole execution a live watch, while the
    // trigger is still chosen item by item.
    EXPECT_EQ(built.requestedAction, SourceExecutionRequestedAction::watchLive);
    EXPECT_EQ(built.items[0].position, 0);
    EXPECT_EQ(built.items[0].title, QStringLiteral("Clip a"));
    EXPECT_EQ(built.items[1].triggerKind, SourceExecutionTriggerKind::liveWatch);
    EXPECT_EQ(built.items[1].liveStatus, QStringLiteral("is_upcoming"));
    EXPECT_EQ(built.items[2].triggerKind, SourceExecutionTriggerKind::immediate);
    EXPECT_EQ(built.items[2].requestedPresetJson, QStringLiteral(R"({"maxResolution":360})"));
    EXPECT_EQ(built.items[0].requestedPresetJson, std::nullopt);
    EXPECT_EQ(built.uploader, QStringLiteral("The source"));
    EXPECT_EQ(built.reportedTotal, 40);
    EXPECT_EQ(built.batchSubmissionId, QStringLiteral("batch-1"));
}

TEST(TikTokExecutionOptionsResolver, WhatAnExecutionsOptionsReadBackAs)
{
    TikTokDownloadOptions mp3;
    mp3.mp3Audio = true;
    const QString profile = QString::fromUtf8(mp3.toJsonText());
    const std::optional<TikTokExecutionOptionsResolution> plain = TikTokExecutionOptionsResolver::tryResolve(profile);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->options, mp3);
    EXPECT_EQ(plain->advancedPreset, std::nullopt);

    // The preset is embedded in the TikTok options text and must come back separately from them,
    // as `advancedPreset`.
    const QString withPreset = QString::fromUtf8(mp3.toJsonText(QJsonObject{{"maxResolution", 480}}));
    const std::optional<TikTokExecutionOptionsResolution> preset = TikTokExecutionOptionsResolver::tryResolve(withPreset);
    ASSERT_TRUE(preset && preset->advancedPreset);
    EXPECT_EQ(preset->advancedPreset->maxResolution, 480);

    // A bare format preset without any TikTok part is accepted too: the options fall back to their
    // defaults and the whole object is read as the preset.
    const std::optional<TikTokExecutionOptionsResolution> formatOnly =
        TikTokExecutionOptionsResolver::tryResolve(QStringLiteral(R"({"id":"p","maxResolution":720})"));
    ASSERT_TRUE(formatOnly && formatOnly->advancedPreset);
    EXPECT_EQ(formatOnly->options, TikTokDownloadOptions{});
    EXPECT_EQ(formatOnly->advancedPreset->maxResolution, 720);

    // An array, broken JSON, an object with an id but no format setting, and TikTok options with
    // text where the neighbouring flags are booleans all give no resolution instead of a half-read
    // one.
    for (const char* bad : {"[]", "{not json", R"({"id":"p"})", R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":false,"createLibraryFolder":"yes"})"})
        EXPECT_EQ(TikTokExecutionOptionsResolver::tryResolve(QString::fromUtf8(bad)), std::nullopt) << bad;
}

} // namespace
