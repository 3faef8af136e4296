/*
 * Runs the automatic yt-dlp update against a fake release host and checks what a run prints,
 * publishes and records. The fixture installs version 1.0, then gives one container the test's
 * preferences and clock, so a test can publish a release, move the time forward and start a run
 * with perform() or triggerIfEnabled(). The steps of the first test build on each other: installed
 * version, time of the last check, history and notices carry over, so their order matters.
 */
#include "fake_tool_host.h"
#include "support/await.h"

#include "core/binaries/binary_providers.h"
#include "core/binaries/binary_update_services.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/services/notification_center_service.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "startup/smart_ytdlp_update.h"

#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The entry screen's automatic yt-dlp update against the fake download host: the cooldown, the
// up-to-date answer, a completed and a rolled-back update, and an update whose screen went away.
class SmartYtDlpUpdateTest : public FakeToolHostTest {
protected:
    // Uses EXPECT here because the ASSERT macros return from the function, which a constructor
    // does not allow. The install goes through a manager of its own, before the container is set
    // up, so no progress or history comes from it.
    SmartYtDlpUpdateTest()
    {
        // The localization object is shared by the whole process, so the language is set here and
        // not inherited from a test that ran earlier.
        Localization::instance().load(QStringLiteral("en"));
        publishAll(QStringLiteral("1.0"));
        EXPECT_EQ(awaitTask(makeManager()->downloadAllMissing()).status, BinaryManagerStatus::completed);
        container.overrideWithValue(sharedPreferencesProvider, prefs);
        // Fixture and container share one clock object: clock->advance() in a test is what moves
        // the time the update sees.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock));
        // Built from the same preferences and clock, so the cooldown follows the fake time and its
        // stamp can be looked up in prefs.
        container.overrideWith(updateScheduleServiceProvider,
                               [this](ProviderRef&) { return std::make_shared<UpdateScheduleService>(prefs, clock); });
        // A fresh manager for each read, as each start of the program has.
        container.overrideWith(binaryManagerProvider, [this](ProviderRef&) { return std::shared_ptr<BinaryManager>(makeManager()); });
        // The slot reads the provider again for the new value. A cleared value is stored as -1, so
        // a finished run ends with -1 in the list.
        QObject::connect(&container.read(ytdlpUpdateProgressProvider), &YtDlpUpdateProgressState::changed, [this] {
            const auto& value = container.read(ytdlpUpdateProgressProvider).value();
            progress << (value ? static_cast<int>(value->status) : -1);
        });
    }
    // Members are destroyed in reverse order, so progress would go before container. Disposing in
    // the destructor body happens while the list the slot writes to still exists.
    ~SmartYtDlpUpdateTest() override { container.dispose(); }

    // One run; the console lines it printed.
    QStringList perform(bool mounted = true)
    {
        QStringList lines;
        // Emptied per run, so that a check on progress speaks of the latest run alone.
        progress.clear();
        // Makes the container build a new manager through the override, so nothing a manager
        // object holds carries over from the run before.
        container.invalidate(binaryManagerProvider);
        // Waits for the task to end, so lines is complete when returned and outlives the callback
        // that refers to it. The mounted answer stays the same for the whole run: false means the
        // screen is gone from its start.
        awaitTask(SmartYtDlpUpdate::perform(container, [mounted] { return mounted; }, [&](const QString& line) { lines << line; }));
        return lines;
    }
    void release(const QString& version, int exitCode = 0)
    {
        // A non-zero exitCode gives a release whose program fails when run, which is how the
        // rollback step gets its failure.
        publish(BinaryType::ytDlp, scriptRelease(BinaryType::ytDlp, version, exitCode));
        // The manifest is made after the release is published, from all entries of published, so
        // the other tools stay listed beside the new yt-dlp.
        publishManifest(published.values());
    }
    // The tests rely on the newest record coming first, and on the same order in notices().
    QList<BinaryUpdateRecord> history() { return container.read(binaryUpdateHistoryServiceProvider).getHistory(); }
    QList<AppNotification> notices() { return container.read(notificationCenterServiceProvider).notifications(); }

    ProviderContainer container;
    QList<int> progress; // statuses published, -1 for cleared
};

} // namespace

TEST_F(SmartYtDlpUpdateTest, ChecksOnceInTwoHoursAndRecordsWhatTheUpdateDid)
{
    // 1.0 is what the manifest offers: nothing to do, and the cooldown starts.
    EXPECT_EQ(perform(), QStringList{QStringLiteral("\u2705 [App] yt-dlp is up to date (yt-dlp 1.0)")});
    // The stamp is written although nothing was installed, which is why the very next run is
    // skipped.
    EXPECT_TRUE(prefs->containsKey(UpdateScheduleService::kLastCheckKey));
    EXPECT_EQ(perform(), QStringList{QStringLiteral("\u23F3 [App] yt-dlp update check skipped (cooldown active)")});
    // Neither an up-to-date answer nor a skipped check leaves a record.
    EXPECT_TRUE(history().isEmpty());

    // Still cooling down an hour later, even with a newer release out.
    release(QStringLiteral("2.0"));
    clock->advance(1h);
    // value(0) gives an empty string when nothing was printed, so a silent run fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(perform().value(0), QStringLiteral("\u23F3 [App] yt-dlp update check skipped (cooldown active)"));

    // Two hours after the check: the update runs, its steps are published and then cleared.
    clock->advance(1h);
    // The check was at 0 h and this run is at exactly 2 h, so the limit itself already allows a
    // new check. It also shows that the skipped run at 1 h did not renew the stamp, or this one
    // would be skipped too.
    EXPECT_EQ(perform(), (QStringList{QStringLiteral("\U0001F504 [App] yt-dlp update available, starting safe update..."),
                                      QStringLiteral("\u2705 [App] yt-dlp updated to yt-dlp 2.0")}));
    // Two entries are needed for the index from the end below; how many steps come before them is
    // left open.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.at(progress.size() - 2), static_cast<int>(BinaryDownloadStatus::completed));
    EXPECT_EQ(progress.last(), -1);
    EXPECT_EQ(container.read(ytdlpUpdateProgressProvider).value(), std::nullopt);
    ASSERT_EQ(history().size(), 1);
    // Copied, because history() returns a temporary list and a reference into it would dangle.
    const BinaryUpdateRecord done = history().first();
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.oldVersion, QStringLiteral("yt-dlp 1.0"));
    EXPECT_EQ(done.newVersion, QStringLiteral("yt-dlp 2.0"));
    EXPECT_EQ(done.timestamp, clock->now());
    // Text that is no valid UUID parses to a null one, whose version is not Random, so this checks
    // form and kind together.
    EXPECT_EQ(QUuid(done.id).version(), QUuid::Random);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().type, AppNotificationType::ytdlpUpdateCompleted);
    EXPECT_EQ(notices().first().title, AppLocalizations::ytdlpUpdateCompleted());
    EXPECT_EQ(notices().first().body, AppLocalizations::ytdlpUpdateCompletedBody(QStringLiteral("yt-dlp 2.0")));

    // A release that does not run is rolled back; the failure is classified and explained.
    release(QStringLiteral("3.0"), 1);
    clock->advance(2h);
    const QStringList failed = perform();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(failed.at(1).startsWith(QStringLiteral("\u26A0\uFE0F [App] yt-dlp update failed: Update failed, rolled back")))
        << failed.at(1).toStdString();
    ASSERT_EQ(history().size(), 2);
    const BinaryUpdateRecord rolledBack = history().first();
    EXPECT_FALSE(rolledBack.success);
    // The version that was in place before the attempt is 2.0, left by the step above; a failed
    // update names no new version.
    EXPECT_EQ(rolledBack.oldVersion, QStringLiteral("yt-dlp 2.0"));
    EXPECT_EQ(rolledBack.newVersion, std::nullopt);
    ASSERT_TRUE(rolledBack.errorDetail.has_value());
    // The stored text is classified again instead of naming a fixed code, so record, console line
    // and notice must agree with each other whatever the code turns out to be.
    const BinaryUpdateErrorCode code = BinaryUpdateErrorCodeX::classify(*rolledBack.errorDetail);
    EXPECT_EQ(rolledBack.errorCode, code);
    EXPECT_TRUE(failed.at(1).endsWith(QStringLiteral(" (code: ") + BinaryUpdateErrorCodeX::name(code) + QLatin1Char(')')));
    ASSERT_EQ(notices().size(), 2);
    EXPECT_EQ(notices().first().type, AppNotificationType::ytdlpUpdateFailed);
    EXPECT_EQ(notices().first().title, AppLocalizations::ytdlpUpdateFailed());
    EXPECT_EQ(notices().first().body,
              *rolledBack.errorDetail + QLatin1Char('\n') + Localization::instance().tr(BinaryUpdateErrorCodeX::hintKey(code)));
    EXPECT_EQ(container.read(ytdlpUpdateProgressProvider).value(), std::nullopt);

    // The screen went away meanwhile: the tool is still updated, but nothing is published or recorded.
    release(QStringLiteral("3.1"));
    clock->advance(2h);
    EXPECT_EQ(perform(false).value(1), QStringLiteral("\u2705 [App] yt-dlp updated to yt-dlp 3.1"));
    // perform() emptied the list, so this also rules out the -1 of a clearing. The two records and
    // two notices below are those of the earlier steps.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(history().size(), 2);
    EXPECT_EQ(notices().size(), 2);
}

TEST_F(SmartYtDlpUpdateTest, StartsOnlyWhenSwitchedOn)
{
    ASSERT_TRUE(prefs->setBool(QStringLiteral("settings_auto_update_ytdlp"), false));
    // The callback fails the test if a line is printed, and the missing stamp below shows that no
    // check took place. That also leaves no cooldown behind for the second half.
    EXPECT_FALSE(SmartYtDlpUpdate::triggerIfEnabled(container, [] { return true; }, [](const QString&) { ADD_FAILURE(); }));
    EXPECT_FALSE(prefs->containsKey(UpdateScheduleService::kLastCheckKey));

    // On by default.
    ASSERT_TRUE(prefs->remove(QStringLiteral("settings_auto_update_ytdlp")));
    QStringList lines;
    EXPECT_TRUE(SmartYtDlpUpdate::triggerIfEnabled(container, [] { return true; }, [&](const QString& line) { lines << line; }));
    // The answer true tells that a run was started, not that it ended, so the event loop is kept
    // turning for up to 30 seconds until the first line arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 30000));
    EXPECT_EQ(lines.value(0), QStringLiteral("\u2705 [App] yt-dlp is up to date (yt-dlp 1.0)"));
}
