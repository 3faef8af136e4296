// The home screen's data providers as the program builds them, over the real settings holder,
// list filter and preferences file of the test's folder: the clipboard radar follows the stored
// clipboard setting, the history query follows the list filter, and the suggestions ask only for
// search words.
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/settings/data/settings_keys.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/home/presentation/providers/home_data_providers.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/download_history_query_provider.h"
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "startup/startup_subsystems.h"
#include "support/temp_environment.h"
#include "support/test_clipboard_source.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The shared watcher, recorded; it fails to start when told.
class RecordingMonitor : public ClipboardMonitor {
public:
    explicit RecordingMonitor(bool failAcquire) : m_failAcquire(failAcquire) {}
    QFuture<void> acquire(ClipboardMonitorConsumer) override
    {
        // The call is noted before the outcome is chosen, so an acquire that fails still shows in
        // calls. The failing radar case relies on this: it expects {"acquire"} from a watcher that
        // never started.
        calls << QStringLiteral("acquire");
        // The failure travels inside the returned future and is not thrown from the call itself.
        // Both futures are already finished when handed back.
        return m_failAcquire ? QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("no clipboard")))
                             : QtFuture::makeReadyFuture();
    }
    QFuture<void> release(ClipboardMonitorConsumer) override
    {
        calls << QStringLiteral("release");
        return QtFuture::makeReadyFuture();
    }
    std::optional<QString> normalizeEligibleMediaUrl(const QString&) const override { return std::nullopt; }
    void allowRetry(const QString&) override {}
    void resetDedup() override {}

    // Keeps the calls in order, without their consumer. Where tests compare the whole list, a
    // repeated or extra call fails them just as an absent one does.
    QStringList calls;

private:
    bool m_failAcquire;
};

class HomeDataProviders : public TempEnvTest {
protected:
    // The settings holder once it has read the preferences file.
    SettingsNotifier& settingsOf(ProviderContainer& container)
    {
        // Loading may end after the holder is built, hence the wait, which keeps the event loop
        // running for up to five seconds. EXPECT is used because gtest's ASSERT macros need a
        // function that returns void.
        SettingsNotifier& settings = container.read(settingsProvider);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 5000));
        return settings;
    }
};

TEST_F(HomeDataProviders, TheRadarFollowsTheStoredClipboardSetting)
{
    // calls is the complete list of watcher calls, and storedAfter is compared with both the
    // holder's state and the stored preference. In the failing row stored is true and storedAfter
    // false, so a failed start must turn the setting off in both places.
    struct Case {
        const char* name;
        bool stored;
        bool watcherFails;
        ClipboardRadarState expected;
        QStringList calls;
        bool storedAfter;
    };
    const Case cases[] = {
        {"on: the watcher is held", true, false, ClipboardRadarState::enabled(), {"acquire"}, true},
        {"off: the watcher is left alone", false, false, ClipboardRadarState::disabled(), {}, false},
        {"on, the watcher cannot start: the setting is switched off", true, true, ClipboardRadarState::startFailed(),
         {"acquire"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProviderContainer container;
        // Written before settingsOf first reads the holder, which would otherwise load an earlier
        // value. Each row writes its own: the failing row needs true, while the row before it ends
        // with false.
        container.read(sharedPreferencesProvider).setBool(SettingsKeys::autoClipboardDetection, c.stored);
        auto monitor = std::make_shared<RecordingMonitor>(c.watcherFails);
        container.overrideWithValue<ClipboardMonitor>(clipboardMonitorServiceProvider, monitor);
        SettingsNotifier& settings = settingsOf(container);

        // Start-up builds it after the first frame.
        StartupSubsystems().kickClipboardRadar(container);
        // exists looks without building. The read on the next line would build the radar itself
        // and hide a start-up step that had not done so.
        ASSERT_TRUE(container.exists(clipboardRadarProvider));
        ClipboardRadarNotifier& radar = container.read(clipboardRadarProvider);
        EXPECT_TRUE(QTest::qWaitFor([&] { return radar.state() == c.expected && monitor->calls == c.calls; }, 5000))
            << monitor->calls.join(',').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.state().autoClipboardDetection == c.storedAfter; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return container.read(sharedPreferencesProvider).getBool(SettingsKeys::autoClipboardDetection) == c.storedAfter; },
            5000));
    }
}

TEST_F(HomeDataProviders, TurningTheSettingOffAndOnReleasesAndTakesTheWatcherAgain)
{
    ProviderContainer container;
    auto monitor = std::make_shared<RecordingMonitor>(false);
    container.overrideWithValue<ClipboardMonitor>(clipboardMonitorServiceProvider, monitor);
    SettingsNotifier& settings = settingsOf(container);
    ClipboardRadarNotifier& radar = container.read(clipboardRadarProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar.state().isEnabled; }, 5000));

    QCoro::connect(settings.updateAutoClipboardDetection(false), &settings, [] {});
    // Off has to be seen before on is asked for. With both changes made back to back the radar
    // might never act on the first, and the release expected below would not be certain.
    EXPECT_TRUE(QTest::qWaitFor([&] { return radar.state() == ClipboardRadarState::disabled(); }, 5000));
    // A change of another setting leaves the radar alone.
    QCoro::connect(settings.toggleSponsorBlock(), &settings, [] {});
    QCoro::connect(settings.updateAutoClipboardDetection(true), &settings, [] {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return radar.state().isEnabled; }, 5000));
    // The other setting is toggled while the radar is off, so a reaction to it that touched the
    // watcher would show here as an extra entry.
    EXPECT_EQ(monitor->calls, (QStringList{"acquire", "release", "acquire"}));

    // Disposing the container stops the radar and lets go of the watcher.
    container.dispose();
    // There is no wait here: the release has to be asked for before dispose() returns. The test's
    // own shared pointer keeps the recorder readable afterwards.
    EXPECT_EQ(monitor->calls.last(), QStringLiteral("release"));
}

TEST_F(HomeDataProviders, WithoutTheFloatingCaptureTheRadarStaysOnAndPreviewsWithoutPageInformation)
{
    ProviderContainer container;
    // The program's watcher over a clipboard of the test's own (the runner's monitor is not here).
    container.overrideWithValue<ClipboardMonitor>(
        clipboardMonitorServiceProvider, std::make_shared<ClipboardMonitorService>(std::make_shared<TestClipboardSource>()));
    SettingsNotifier& settings = settingsOf(container);
    ClipboardRadarNotifier& radar = container.read(clipboardRadarProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return radar.state().isEnabled; }, 5000));
    radar.previewUrl(QStringLiteral("https://vimeo.com/1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !radar.state().isLoading; }, 5000));
    EXPECT_TRUE(radar.state().previewUnavailable);
    EXPECT_EQ(radar.state().platformLabel, QStringLiteral("Vimeo"));
    // A failed preview must not count as a failed watcher, which would switch the setting off as
    // in the failing row of the first radar test.
    EXPECT_FALSE(radar.state().monitorUnavailable);
    EXPECT_TRUE(settings.state().autoClipboardDetection);
}

TEST_F(HomeDataProviders, TheHistoryQueryIsRebuiltOnlyWhenTheFilterChangesIt)
{
    ProviderContainer container;
    FilterNotifier& filter = container.read(filterProvider);
    DownloadHistoryQuerySource& source = container.read(downloadHistoryQueryProvider);
    EXPECT_EQ(source.query().sort, QStringLiteral("dateNewest"));
    QSignalSpy changes(&source, &DownloadHistoryQuerySource::queryChanged);

    // The steps run in order on one filter, each starting from what the last one left. The
    // repeated sort expects 0 because nameAZ is already set, and the audio tab expects 1 because
    // the playlist tab before it left the query listing all kinds. Moving a row can change its
    // count.
    const struct {
        const char* what;
        std::function<void()> change;
        int announcements;
    } steps[] = {
        {"sort by name", [&] { filter.updateSort(SortOption::nameAZ); }, 1},
        {"the same sort again", [&] { filter.updateSort(SortOption::nameAZ); }, 0},
        // The playlist tab lists all kinds, as the all tab does.
        {"playlist tab", [&] { filter.selectTab(FilterTab::playlist); }, 0},
        {"audio tab", [&] { filter.selectTab(FilterTab::audio); }, 1},
        {"typed search", [&] { filter.updateSearchQuery(QStringLiteral("live")); }, 1},
    };
    for (const auto& step : steps) {
        changes.clear();
        step.change();
        // Counted right after the change with no wait, so the signal has to be emitted before the
        // filter call returns.
        EXPECT_EQ(changes.size(), step.announcements) << step.what;
    }
    EXPECT_EQ(source.query().sort, QStringLiteral("nameAZ"));
    EXPECT_EQ(source.query().scope, QStringLiteral("audio"));
    EXPECT_EQ(source.query().search, QStringLiteral("live"));
}

TEST_F(HomeDataProviders, SuggestionsAreAskedOnlyForSearchWords)
{
    ProviderContainer container;
    QStringList asked;
    container.overrideWith(homeSearchSuggestionLookupProvider, [&asked](ProviderRef&) {
        return std::make_shared<HomeSearchSuggestionsNotifier::Lookup>([&asked](const QString& query) {
            asked << query;
            // The answers run from the query with 0 added to the query with 11 added. There must
            // be at least kMaxSuggestions of them, or the size check below could not be met.
            QStringList twelve;
            for (int i = 0; i < 12; ++i)
                twelve << query + QString::number(i);
            return QtFuture::makeReadyFuture(twelve);
        });
    });
    HomeSearchSuggestionsNotifier& suggestions = container.read(homeSearchSuggestionsProvider);
    const struct {
        QString text;
        bool online;
    } cases[] = {
        {QStringLiteral("cat videos"), true},
        {QStringLiteral("https://www.youtube.com/watch?v=1"), false},
        {QStringLiteral("c"), false},
        {QStringLiteral("my clip on vimeo.com"), false},
    };
    for (const auto& c : cases) {
        asked.clear();
        suggestions.updateQuery(c.text);
        // Checked straight after updateQuery: whether the text is a search is decided within the
        // call, and only the answer is waited for.
        EXPECT_EQ(suggestions.state().isOnlineQuery, c.online) << c.text.toStdString();
        if (c.online) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !suggestions.state().isLoading; }, 5000));
            EXPECT_EQ(asked, QStringList{c.text});
            EXPECT_EQ(suggestions.state().suggestions.size(), HomeSearchSuggestionsNotifier::kMaxSuggestions);
        }
    }
    // The list was last cleared for the final row, so this covers "my clip on vimeo.com". A row
    // that asks online must not be put last.
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace tarvo::test
