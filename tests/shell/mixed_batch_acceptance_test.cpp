// The home screen's acceptance of a mixed batch over a real database: every chosen source is
// filed at the batch's destination under its own names, and the user is told what was added, or,
// when the batch cannot be stored, that the links are kept.
#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/desktop/auto_launch.h"
#include "core/navigation/navigation_notifier.h"
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"
#include "features/source_analysis/presentation/providers/source_probe_providers.h"
#include "core/utils/url_classifier_service.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "features/home/domain/header/hero_auto_start.h"
#include "features/home/presentation/home/home_hero_start_controller.h"
#include "features/home/presentation/providers/home_hero_composition.h"
#include "shell/home_execution_composition.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"
#include "shell/home_source_composition.h"
#include "shell/playlist_sheet_composition.h"
#include "shell/mixed_batch_composition.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "support/temp_environment.h"

#include <QCoroFuture>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The same playlist address serves as a source entry's raw input, its browse summary, the pasted
// text of the dialog test and the playlist submission.
const QString kPlaylist = QStringLiteral("https://www.youtube.com/playlist?list=PLsource");

// Makes a selected playlist item without any probe. For "p1" the address ends in watch?v=p1 and
// the title is "Clip p1"; tests that need a live stream overwrite the live fields of the returned
// entry afterwards.
SourceSelectedEntry pick(const QString& id)
{
    SourceBrowseEntry entry;
    entry.platform = VideoPlatform::youtube;
    entry.kind = SourceEntryKind::media;
    entry.id = id;
    entry.url = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    entry.sourceUrl = entry.url;
    entry.title = QStringLiteral("Clip ") + id;
    return SourceSelectedEntry::fromBrowseEntry(entry, SourceInputScope::defaultScope);
}

// A plain link entry. Its kind stays at the default and it has no resolution, so FinishedDraft
// files it as directReady and organisation changes pass it by.
BatchDraftEntry direct(const QString& id, const QString& mediaId)
{
    BatchDraftEntry entry;
    entry.id = id;
    entry.rawInput = QStringLiteral("https://www.youtube.com/watch?v=") + mediaId;
    entry.platform = VideoPlatform::youtube;
    entry.canonicalMediaId = mediaId;
    return entry;
}

// A source entry that is already resolved: the selection, the preset and the organisation are all
// filled in, as if its own picker had been confirmed. Each pick becomes one selected item.
BatchDraftEntry source(const QString& id, const QStringList& picks)
{
    BatchDraftEntry entry;
    entry.id = id;
    entry.kind = BatchDraftEntry::Kind::source;
    entry.rawInput = kPlaylist;
    BatchSourceResolution resolution;
    resolution.browse = {VideoPlatform::youtube, SourceKind::fixedCollection, kPlaylist, QStringLiteral("Playlist"), {}};
    // The loop variable hides the parameter of the same name: in here id is a pick, while the
    // entry's own id was stored above.
    for (const QString& id : picks)
        resolution.selection << pick(id);
    resolution.defaultPresetJson = QStringLiteral(R"({"maxResolution":480})");
    // Where its own picker had filed it.
    resolution.organization.destinationPath = QStringLiteral("/picker/folder");
    // The first test checks that this name survives, while the folder set above has to give way to
    // the batch's destination.
    resolution.organization.playerPlaylistName = QStringLiteral("Evening");
    // The summary is held twice, on the entry and in its resolution, so that both tell of the same
    // playlist.
    entry.browse = resolution.browse;
    entry.resolution = resolution;
    return entry;
}

// A finished draft as the dialog hands it over; the organisation changes reach its entries.
class FinishedDraft : public BatchDraftSession {
public:
    // Derives a state for each entry from its kind, so a test hands over entries and nothing else.
    // States are keyed by entry id, so ids within one draft must differ or the later state
    // replaces the earlier one.
    explicit FinishedDraft(QList<BatchDraftEntry> entries) : m_entries(std::move(entries))
    {
        // Reads the member, because the parameter has just been moved from.
        for (const BatchDraftEntry& e : m_entries)
            m_states.insert(e.id, {e.isSource() ? BatchDraftEntryStatus::selected : BatchDraftEntryStatus::directReady,
                                   std::nullopt});
    }
    // The inputs are ignored here and in addInputs: the draft's content is fixed at construction,
    // whatever text the dialog was opened with.
    BatchDraftSessionSnapshot open(QStringList) override { return snapshot(); }
    BatchDraftSessionSnapshot addInputs(QStringList) override { return snapshot(); }
    // Finishes without suspending and without calling the progress callback; the returned snapshot
    // is the one report a caller gets.
    QCoro::Task<BatchDraftSessionSnapshot> probeAll(std::function<void(BatchDraftSessionSnapshot)>) override
    {
        co_return snapshot();
    }
    QCoro::Task<BatchDraftSessionSnapshot> probeEntry(QString) override { co_return snapshot(); }
    // An unknown id yields a default entry, not an error.
    QCoro::Task<BatchDraftEntry> loadPlaylistForSelection(QString id) override
    {
        for (const BatchDraftEntry& e : m_entries)
            if (e.id == id)
                co_return e;
        co_return BatchDraftEntry{};
    }
    // Nothing to do, since source entries arrive with their resolution in place.
    QCoro::Task<> resolveSourceSelection(QString, QString, SourceExecutionOrganizationRequest, SourceInputScope,
                                         QList<SourceSelectedEntry>, SourceBrowseSummary) override
    {
        co_return;
    }
    // Replaces the whole organisation, not single fields, so a caller that wants to keep a name
    // must pass it along. An unknown id or an entry without a resolution is left alone.
    QCoro::Task<> updateSourceOrganization(QString entryId, SourceExecutionOrganizationRequest organization) override
    {
        for (BatchDraftEntry& e : m_entries)
            if (e.id == entryId && e.resolution)
                e.resolution->organization = organization;
        co_return;
    }
    bool remove(QString) override { return false; }
    // Built anew from the entries on each call, so an organisation change shows in the next
    // snapshot.
    BatchDraftSessionSnapshot snapshot() const override { return BatchDraftSessionSnapshot::of(m_entries, m_states, 0, false); }
    bool hasOpenDraft() const override { return true; }
    // The capture is a separate draft with its own copy of the entries and freshly derived states.
    // A change made to the copy does not reach this object, which matters to the first test: it
    // looks for the new destination in the original draft.
    std::shared_ptr<BatchDraftSession> captureForAcceptance() const override { return std::make_shared<FinishedDraft>(m_entries); }
    void close() override {}

    // Public so that a test can look at the entries after the acceptance has worked on them.
    QList<BatchDraftEntry> m_entries;
    QHash<QString, BatchDraftEntryState> m_states;
};

// Gives each test a provider container, an active window for the notices to appear over, and a
// count of how often the home field was cleared. It also waits for background work before the
// container goes.
class MixedBatchAcceptance : public TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // The language belongs to a process-wide object, and some tests leave it at Arabic, so
        // each test starts by loading English again.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The notices are reached through static calls, so one left by an earlier test could
        // otherwise be taken for this test's own.
        AppSnackBar::reset();
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        AppSnackBar::reset();
        // The settings are read in the background once anything asked for them: the container
        // goes only after they have been.
        if (container.exists(settingsProvider)) {
            // The surrounding check spares tests that never touched the settings from waiting for
            // them.
            SettingsNotifier& settings = container.read(settingsProvider);
            // An expectation and not an assertion: after a timeout of ten seconds the rest of the
            // teardown, above all the disposal, still has to run.
            EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
        }
        // And the writes the acceptance queued have landed.
        if (container.exists(db::databaseProvider))
            awaitFuture(container.read(db::databaseProvider).run<int>([](db::SqliteConnection&) { return 0; }));
        // Comes last because both waits above read their providers through the container.
        container.dispose();
    }
    // Joins the texts of all labels on the current notice with spaces, or gives an empty string
    // when there is no notice. Button captions are not labels and do not appear. Comparing it for
    // equality therefore demands that the notice says nothing else, while contains() allows
    // further labels.
    QString shown()
    {
        QStringList texts;
        if (QWidget* card = AppSnackBar::currentCard(&window))
            for (QLabel* label : card->findChildren<QLabel*>())
                texts << label->text();
        return texts.join(QLatin1Char(' '));
    }

    // The home field's clearing, counted.
    std::shared_ptr<HomeSourceRoad> clearingRoad()
    {
        // The callback holds a bare pointer to the fixture, so the road and any acceptance built
        // on it must not be called after the test has ended.
        auto road = std::make_shared<HomeSourceRoad>();
        road->clearInput = [this] { ++clearedInputs; };
        return road;
    }

    // Members are destroyed in reverse order, so the window goes before the container.
    ProviderContainer container;
    QWidget window;
    // Starts at 0 for each test, as each gets a fixture of its own, but adds up over several
    // acceptances within one test.
    int clearedInputs = 0;
};

TEST_F(MixedBatchAcceptance, EverySourceIsFiledAtTheBatchDestinationAndTheUserIsToldWhatWasAdded)
{
    // One direct link and two picks are the 3 items, and the two entries are the 2 groups, of the
    // message expected below.
    auto draft = std::make_shared<FinishedDraft>(
        QList<BatchDraftEntry>{direct(QStringLiteral("e1"), QStringLiteral("aaaaaaaaaaa")),
                               source(QStringLiteral("e2"), {QStringLiteral("p1"), QStringLiteral("p2")})});
    const MixedBatchAccept accept = mixedBatchAcceptance(container, clearingRoad());
    MixedBatchDownloadSubmission submission;
    submission.draftSession = draft;
    // Differs from the folder its picker had set, so finding it in the draft afterwards proves
    // that it was replaced.
    submission.destinationPath = env.path(QStringLiteral("batch"));
    const MixedBatchAcceptanceResult result = awaitTask(accept(submission));
    EXPECT_TRUE(result.accepted);
    // Index 1 is the source entry; the direct link at index 0 has no resolution to look into.
    const SourceExecutionOrganizationRequest& filed = draft->m_entries.at(1).resolution->organization;
    EXPECT_EQ(filed.destinationPath, env.path(QStringLiteral("batch")));
    EXPECT_EQ(filed.playerPlaylistName, QStringLiteral("Evening")) << "its own names stay";
    EXPECT_TRUE(shown().contains(QStringLiteral("Added 3 items in 2 groups to Download history."))) << shown().toStdString();
    EXPECT_EQ(clearedInputs, 1) << "the home field is free for the next links";
}

// A batch that waits for a scheduled live stream while the program does not start at login asks
// for the start-up settings instead of telling the success; the prompt opens them at general.
TEST_F(MixedBatchAcceptance, AWatchedLiveStreamWithoutStartAtLoginPromptsForTheStartUpSettings)
{
    // Built once and used for all three looks, so the counter is expected to climb from 1 to 3.
    const MixedBatchAccept accept = mixedBatchAcceptance(container, clearingRoad());
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    // English with the light theme comes last on purpose: the layout direction, theme and language
    // are application-wide, and the button lookup after the loop works on the notice and the
    // language of the last round.
    const Look looks[] = {{"arabic", false, "ar"}, {"dark", true, "en"}, {"light", false, "en"}};
    int accepted = 0;
    for (const Look& look : looks) {
        const bool rtl = QString::fromLatin1(look.language) == QLatin1String("ar");
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        AppSnackBar::reset();
        // Each look accepts a batch of its own: the same picks again would only be replayed.
        BatchDraftEntry live = source(QStringLiteral("e1"), {QStringLiteral("p1")});
        // Gives the item the identity live-arabic, live-dark or live-light, while its address
        // still ends in p1 in every round.
        live.resolution->selection.first().key.mediaId = QStringLiteral("live-") + QString::fromLatin1(look.name);
        // Upcoming together with a stable identity is what makes the batch acceptable as a watch;
        // the refusal test below sets the same status with the identity flag off.
        live.resolution->selection.first().liveStatus = QStringLiteral("is_upcoming");
        live.resolution->selection.first().hasStableMediaIdentity = true;
        MixedBatchDownloadSubmission submission;
        submission.draftSession = std::make_shared<FinishedDraft>(QList<BatchDraftEntry>{live});
        submission.destinationPath = env.path(QStringLiteral("batch"));
        const MixedBatchAcceptanceResult result = awaitTask(accept(submission));
        EXPECT_TRUE(result.accepted) << look.name;
        // The expected count is raised before comparing, so each accepted batch must clear the
        // field exactly once.
        EXPECT_EQ(clearedInputs, ++accepted) << look.name;
        // A precondition of the prompt: if start at login were on here, the text check below would
        // fail for a misleading reason.
        ASSERT_EQ(container.read(autoLaunchControllerProvider).state().status, AutoLaunchStatus::disabled)
            << "no start-at-login entry in the test's home";
        // The expected text is looked up in the language just loaded, so the same line serves
        // Arabic and English.
        EXPECT_TRUE(shown().contains(l10n(QStringLiteral("floatingCapture.liveWatchNeedsRunning"),
                                          {{QStringLiteral("appName"), BrandConfig::current().displayName()}})))
            << look.name << ": " << shown().toStdString();
        // Saving does not create folders, so the screenshots folder has to exist in the build
        // directory or this expectation fails.
        EXPECT_TRUE(window.grab().save(tarvo::test::buildDir() +
                                       QStringLiteral("/screenshots/live_watch_startup_prompt_%1.png").arg(look.name)));
    }
    QWidget* card = AppSnackBar::currentCard(&window);
    ASSERT_TRUE(card);
    QPushButton* open = nullptr;
    // The button is recognised by its caption in the current language, so this lookup must come
    // before any further language change.
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == Localization::instance().tr(QStringLiteral("floatingCapture.openSettings")))
            open = button;
    ASSERT_TRUE(open);
    // The click is delivered before the call returns, and both states are read straight after it
    // without waiting.
    open->click();
    EXPECT_EQ(container.read(navigationProvider).state(), destination::settings);
    EXPECT_EQ(container.read(settingsInitialSectionProvider).value(), SettingsSection::general);
}

// Start in the batch dialog itself: the dialog closes at once, and what was added is told over
// the window that stays, not over the dialog that goes.
TEST_F(MixedBatchAcceptance, TheBatchDialogsStartTellsWhatWasAddedOverTheWindowBeneathIt)
{
    const QList<BatchDraftEntry> entries{direct(QStringLiteral("e1"), QStringLiteral("bbbbbbbbbbb")),
                                         source(QStringLiteral("e2"), {QStringLiteral("q1"), QStringLiteral("q2")})};
    MixedBatchServices services;
    // The captured entries live in the lambda object, not in the coroutine's frame, so the lambda
    // has to stay alive until the coroutine has read them. Each call hands out a new draft.
    services.createDraftSession = [entries]() -> QCoro::Task<std::shared_ptr<BatchDraftSession>> {
        co_return std::make_shared<FinishedDraft>(entries);
    };
    services.activeConfig = [] { return FormatPresetExtended{}; };
    services.libraryRoot = [this] { return env.path(QStringLiteral("library")); };
    // The task is kept and not awaited yet: it ends with the dialog, and the dialog still needs a
    // click. The pasted text names the same two links as the entries, though the fake draft does
    // not read it.
    QCoro::Task<> opened = showMixedBatchImportDialog(&window, QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb\n") + kPlaylist,
                                                     mixedBatchAcceptance(container, clearingRoad()), [](QString) {}, services);
    // Looked up by object name without waiting, so the dialog must already be a child of the
    // window when the call above first returns. The guarded pointer becomes null once the dialog
    // is destroyed, which the closing check relies on.
    QPointer<QDialog> dialog = window.findChild<QDialog*>(QStringLiteral("mixed-batch-dialog"));
    ASSERT_TRUE(dialog);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QPushButton* start = nullptr;
    // The button is looked up afresh on each poll and must be visible and enabled, since clicking
    // a disabled button does nothing. A dialog that vanished meanwhile gives null and not a
    // dangling pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        start = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("mixed-batch-start")) : nullptr;
        return start && start->isVisible() && start->isEnabled();
    }, 10000));
    start->click();
    awaitTask(std::move(opened));
    QCoreApplication::processEvents();
    // Waits for the dialog object to be destroyed, which is more than being hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 5000)) << "the dialog closed";
    // The lookup asks for the notice of the main window, so one shown over the dialog would not
    // satisfy it.
    EXPECT_TRUE(shown().contains(QStringLiteral("Added 3 items in 2 groups to Download history."))) << shown().toStdString();
    EXPECT_TRUE(window.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/mixed_batch_added_notice.png")));
}

// What was added is told in the user's language, in light, dark and after a switch to Arabic.
TEST_F(MixedBatchAcceptance, TheAddedNoticeSpeaksTheUsersLanguage)
{
    // The first part accepts one batch per look and compares the notice with fixed wording; the
    // second part stays in the last language and checks a refusal.
    const MixedBatchAccept accept = mixedBatchAcceptance(container, clearingRoad());
    // The wording is written out instead of being looked up, so a missing or wrong translation
    // fails. Arabic stands last because the refusal after the loop expects it to be loaded still.
    const struct {
        const char* name;
        bool dark;
        const char* language;
        const char* expected;
    } looks[] = {
        {"light", false, "en", "Added 3 items in 2 groups to Download history."},
        {"dark", true, "en", "Added 3 items in 2 groups to Download history."},
        {"arabic", false, "ar", "أضيف إلى سجل التنزيلات 3 من العناصر في 2 من المجموعات."},
    };
    for (const auto& look : looks) {
        const bool rtl = QString::fromLatin1(look.language) == QLatin1String("ar");
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        AppSnackBar::reset();
        // Each look accepts a batch of its own: the same picks again would only be replayed.
        const QString tag = QString::fromLatin1(look.name);
        MixedBatchDownloadSubmission submission;
        // Pads the look's name to the eleven characters of a YouTube video id: "light" gives
        // lightxxxxxx and "arabic" gives arabicxxxxx. The picks become light-1 and light-2, so no
        // item is shared between looks, and each batch again counts 3 items in 2 groups.
        submission.draftSession = std::make_shared<FinishedDraft>(
            QList<BatchDraftEntry>{direct(QStringLiteral("e1"), tag.leftJustified(11, QLatin1Char('x'))),
                                   source(QStringLiteral("e2"), {tag + QStringLiteral("-1"), tag + QStringLiteral("-2")})});
        submission.destinationPath = env.path(QStringLiteral("batch"));
        EXPECT_TRUE(awaitTask(accept(submission)).accepted) << look.name;
        EXPECT_TRUE(shown().contains(QString::fromUtf8(look.expected))) << look.name << ": " << shown().toStdString();
        EXPECT_TRUE(window.grab().save(tarvo::test::buildDir() +
                                       QStringLiteral("/screenshots/mixed_batch_added_%1.png").arg(tag)));
    }

    // Still in Arabic: a source filed in a library folder while the batch saves to a computer
    // folder is refused in the same language.
    const QString root = container.read(settingsProvider).state().downloadPath;
    ASSERT_FALSE(root.isEmpty());
    // Also succeeds when the folder is already there. The root is created and confirmed before the
    // batch is sent, so that the refusal can be about the destination lying outside it.
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(awaitTask(container.read(libraryRootServiceProvider).confirm(root)).isSuccess());
    // Removes the last success notice, so the text read below can come from the refusal alone.
    AppSnackBar::reset();
    BatchDraftEntry filed = source(QStringLiteral("e3"), {QStringLiteral("outside-1")});
    // Naming a collection is what makes this source filed in the library; together with the
    // computer folder set below it forms the contradiction that is refused.
    filed.resolution->organization.collectionName = QStringLiteral("Evening");
    MixedBatchDownloadSubmission outside;
    outside.draftSession = std::make_shared<FinishedDraft>(QList<BatchDraftEntry>{filed});
    outside.destinationPath = env.path(QStringLiteral("elsewhere"));
    outside.usesComputerFolder = true;
    EXPECT_FALSE(awaitTask(accept(outside)).accepted);
    EXPECT_EQ(shown(), QStringLiteral("يجب أن تستخدم مجلدات المكتبة وجهةً داخل جذر المكتبة."));
    // Direction and theme would otherwise carry over into the next test, since SetUp reloads the
    // language but neither of these.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

TEST_F(MixedBatchAcceptance, ABatchThatCannotBeStoredKeepsTheLinksAndSaysSo)
{
    // A scheduled live stream without a stable id cannot be watched for: the batch is refused whole.
    BatchDraftEntry live = source(QStringLiteral("e1"), {QStringLiteral("p1")});
    live.resolution->selection.first().liveStatus = QStringLiteral("is_upcoming");
    // The single difference that matters from the accepted live batch above, where the same status
    // comes with a stable identity.
    live.resolution->selection.first().hasStableMediaIdentity = false;
    auto draft = std::make_shared<FinishedDraft>(QList<BatchDraftEntry>{live});
    const MixedBatchAccept accept = mixedBatchAcceptance(container, clearingRoad());
    MixedBatchDownloadSubmission submission;
    submission.draftSession = draft;
    submission.destinationPath = env.path(QStringLiteral("batch"));
    const MixedBatchAcceptanceResult result = awaitTask(accept(submission));
    EXPECT_FALSE(result.accepted);
    // Compared as a whole, so no success text may stand beside the refusal.
    EXPECT_EQ(shown(), Localization::instance().tr(QStringLiteral("mixedBatch.startFailedDraftPreserved")));
    EXPECT_EQ(clearedInputs, 0) << "the links stay in the field";
}

// A one-click link that waits for a scheduled live stream asks for the start-up settings as a
// batch does, instead of telling the success.
TEST_F(MixedBatchAcceptance, AOneClickLiveStreamWithoutStartAtLoginPromptsForTheStartUpSettings)
{
    // Builds that ask before each start have no such path to test, so the test is skipped there
    // and does not count as failed.
    if (BrandConfig::current().asksBeforeEachStart())
        GTEST_SKIP() << "this build has no one-click start";
    const HomeHeroStartServices hero = homeHeroStartServicesOf(container, [](QString) {});
    // Checks that the callback is set, since calling an empty function object throws.
    ASSERT_TRUE(hero.accept);
    std::optional<SourceBrowseDownloadSubmission> submission = heroAutoStartSubmission(
        env.path(QStringLiteral("save")), QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb"), FormatPresetExtended{}, false);
    ASSERT_TRUE(submission);
    // The submission is made from the link and a default preset without a probe, so the live
    // status has to be written in by hand. The result is optional, hence the assertion before this
    // access.
    submission->selection.first().liveStatus = QStringLiteral("is_upcoming");
    EXPECT_TRUE(awaitTask(hero.accept(&window, *submission)));
    EXPECT_TRUE(shown().contains(l10n(QStringLiteral("floatingCapture.liveWatchNeedsRunning"),
                                      {{QStringLiteral("appName"), BrandConfig::current().displayName()}})))
        << shown().toStdString();
}

// A one-click execution whose preset matched nothing asks in the quick download sheet for the
// platform of the execution's own link, proposing that preset.
TEST_F(MixedBatchAcceptance, AOneClickExecutionsSheetProposesItsPresetForItsLinksPlatform)
{
    const HomeExecutionHooks hooks = homeExecutionHooksOf(container);
    ASSERT_TRUE(hooks.chooseHeroOptions);
    VideoInfo info;
    // The analysed address lies on a different host from the link below, so the YouTube platform
    // expected in the sheet can come from the link alone.
    info.url = QStringLiteral("https://media.example.org/resolved/clip.mp4");
    info.title = QStringLiteral("Evening talk");
    FormatPresetExtended preset;
    preset.id = QStringLiteral("evening");
    preset.name = QStringLiteral("Evening");
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa");
    // Left running, because it finishes when the sheet is answered. The arguments are locals of
    // the test and outlive the task, which is awaited at the end.
    QCoro::Task<std::optional<DownloadConfig>> asking = hooks.chooseHeroOptions(&window, info, link, preset);
    QuickDownloadSheet* sheet = nullptr;
    // Polls for a visible sheet, since it need not be open yet when the call returns.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QuickDownloadSheet* open : window.findChildren<QuickDownloadSheet*>())
            if (open->isVisible())
                sheet = open;
        return sheet != nullptr;
    }, 10000));
    EXPECT_EQ(sheet->state().inputs().platform, VideoPlatform::youtube) << "the execution's link, not the analysed media";
    ASSERT_TRUE(sheet->state().inputs().presetOverride);
    // The id suffices to show that the sheet proposes the preset handed in and not another one.
    EXPECT_EQ(sheet->state().inputs().presetOverride->id, preset.id);
    EXPECT_EQ(sheet->state().inputs().sourceUrl, link);
    // Closing the sheet without a choice must end the pending task with no configuration, which
    // the next line checks.
    sheet->reject();
    EXPECT_FALSE(awaitTask(std::move(asking)));
}

// A playlist accepted from home without a folder of its own files into the collection the
// destination popover chose.
TEST_F(MixedBatchAcceptance, APlaylistWithoutAFolderOfItsOwnFilesIntoTheChosenCollection)
{
    // Stands for the choice made in the popover and is set before the services are built, so the
    // acceptance finds it whenever it reads it.
    container.read(downloadCollectionDestinationProvider).setCollectionId(QStringLiteral("col_evening"));
    PlaylistExecutionAcceptanceServices services = playlistExecutionAcceptanceServicesOf(container, &window);
    // A fixed id lets the stored session be fetched by name afterwards.
    services.newId = [] { return QStringLiteral("exec-chosen"); };
    PlaylistExecutionSubmission submission;
    submission.sourcePlaylistId = QStringLiteral("yt_PLsource");
    submission.sourceUrl = kPlaylist;
    submission.title = QStringLiteral("Trip");
    submission.selectionMode = PlaylistExecutionSelectionMode::explicitIds;
    submission.selectedVideoIds = {QStringLiteral("a")};
    // With neither a folder nor a player playlist of its own, the submission names no place, and
    // the chosen collection has to supply it.
    submission.createFolder = false;
    submission.createPlayerPlaylist = false;
    ASSERT_TRUE(awaitTask(acceptPlaylistExecution(services, submission)));
    // Read back from the repository, so the check covers what was stored and not just the
    // acceptance's return value.
    const std::optional<PlaylistExecutionSession> stored =
        awaitFuture(container.read(playlistExecutionRepositoryProvider).getSession(QStringLiteral("exec-chosen")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->resolvedCollectionId, QStringLiteral("col_evening"));
    // The place is recorded as a collection alone; no path is stored beside it.
    EXPECT_EQ(stored->destinationPath, std::nullopt);
}

// A page of an unknown site whose probe the test answers when it likes: one probe held open while
// another link comes.
class HeldPageAdapter : public SourceBrowseAdapter {
public:
    // Takes the inputs that the classifier does not recognise, such as the pages.example.org
    // addresses used below.
    bool supports(const SourceInputHint& hint) const override { return hint.inputKind == SourceInputKind::unsupported; }
    // Notes the address, queues a promise and suspends on its future, so the caller's probe stays
    // open until the test calls answer().
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override
    {
        probed << request.hint.input;
        // Shared because a promise cannot be copied into a list. Keeping it in the list also keeps
        // it alive, as a promise destroyed before it is finished cancels its future.
        auto answer = std::make_shared<QPromise<Result<SourceBrowseResult>>>();
        answer->start();
        pending << answer;
        QFuture<Result<SourceBrowseResult>> future = answer->future();
        co_return co_await future;
    }
    // Answers the oldest held probe and takes it off the list; at least one must be pending. The
    // result is added before finishing, because a finished future accepts no more results.
    void answer(Result<SourceBrowseResult> result)
    {
        const std::shared_ptr<QPromise<Result<SourceBrowseResult>>> promise = pending.takeFirst();
        promise->addResult(std::move(result));
        promise->finish();
    }
    // Keeps every probed address, even after its answer, so a test can prove that a link never
    // reached the adapter.
    QStringList probed;
    QList<std::shared_ptr<QPromise<Result<SourceBrowseResult>>>> pending;
};

// Runs the home screen's source browsing with the real classifier but with the held adapter as the
// one source of answers, so no page is fetched.
class HomeGenericPageProbe : public MixedBatchAcceptance {
protected:
    void SetUp() override
    {
        MixedBatchAcceptance::SetUp();
        adapter = std::make_shared<HeldPageAdapter>();
        auto factory = std::make_shared<SourceProbeCoordinatorFactory>(
            [](const QString& input) { return UrlClassifierService::classifySource(input); },
            QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
        // The override is placed in SetUp, before a test first reads the provider. The coroutine
        // returns the ready factory at once, so the one thing left to wait for is the adapter.
        container.overrideWith(sourceProbeCoordinatorFactoryProvider, [factory](ProviderRef&) {
            return std::make_shared<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>>(
                [factory]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> { co_return factory; });
        });
    }
    // Shared between the factory and the test, so the test answers the very probe that the home
    // screen waits on.
    std::shared_ptr<HeldPageAdapter> adapter;
};

TEST_F(HomeGenericPageProbe, ASecondPageWhileOneIsProbedIsRefusedAndAPageWithoutSeveralMediaIsAnalysedAsOneLink)
{
    // The returned task tells whether the link was dealt with here: true means taken, false means
    // that the caller should go on with it as a single link.
    const auto browse = homeSourceBrowsing(container, std::make_shared<HomeSourceRoad>());
    const QString first = QStringLiteral("https://pages.example.org/gallery/first");
    QCoro::Task<bool> probingFirst = browse(&window, first);
    // Makes sure the first probe is really held open before the second link arrives; otherwise the
    // refusal would depend on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->pending.size() == 1; }, 10000));

    EXPECT_TRUE(awaitTask(browse(&window, QStringLiteral("https://pages.example.org/gallery/second"))))
        << "the second page is taken, not analysed beside the first";
    EXPECT_EQ(shown(), Localization::instance().tr(QStringLiteral("home.extractionInProgress")));
    // Just the first address was probed, so the second was turned away before it reached the
    // adapter.
    EXPECT_EQ(adapter->probed, QStringList{first});

    SourceBrowseResult one;
    one.kind = SourceKind::fixedCollection;
    one.sourceUrl = first;
    // A page with one item is no collection to choose from, so the result below is false although
    // the probe succeeded.
    one.totalCount = 1;
    adapter->answer(Result<SourceBrowseResult>::success(one));
    EXPECT_FALSE(awaitTask(std::move(probingFirst))) << "one media is analysed as a single link";

    // The probe is free again, and a failing one also falls back to the single link.
    const QString third = QStringLiteral("https://pages.example.org/gallery/third");
    QCoro::Task<bool> probingThird = browse(&window, third);
    // The count is 1 again because answering removed the first promise. Had the first probe not
    // released its hold, the third page would be refused like the second and this wait would time
    // out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->pending.size() == 1; }, 10000));
    adapter->answer(Result<SourceBrowseResult>::failure(std::make_shared<Exception>(QStringLiteral("page gone"))));
    EXPECT_FALSE(awaitTask(std::move(probingThird)));
    // The second address is missing from the whole record. The extra parentheses keep the macro
    // from splitting the list at its comma.
    EXPECT_EQ(adapter->probed, (QStringList{first, third}));
}

} // namespace
} // namespace tarvo::test
