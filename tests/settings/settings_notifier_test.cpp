#include <gtest/gtest.h>
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "features/settings/data/settings_keys.h"
#include "support/await.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "settings_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <functional>

namespace tarvo::test {
namespace {

namespace K = SettingsKeys;

class SettingsNotifierTest : public SettingsStoreTest {
protected:
    QString defaultFolder() const { return env.path(QStringLiteral("downloads")); }

    std::unique_ptr<SettingsNotifier> makeNotifier(std::shared_ptr<SettingsRepository> repo = nullptr)
    {
        QDir().mkpath(defaultFolder());
        auto notifier = std::make_unique<SettingsNotifier>(repo ? repo : repository,
                                                           [this] { return defaultFolder(); });
        const QDeadlineTimer deadline(10000);
        while (!notifier->isInitialized() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(notifier->isInitialized());
        return notifier;
    }
};

TEST_F(SettingsNotifierTest, FirstLaunchShowsTheDefaultStateWithTheBrandFolder)
{
    auto notifier = makeNotifier();
    SettingsState expected;
    expected.downloadPath = defaultFolder();
    EXPECT_EQ(notifier->state(), expected);
    EXPECT_EQ(preferences->getString(K::downloadPath), defaultFolder());
    EXPECT_EQ(notifier->saveCounter(), 0) << "resolving the folder is not a user save";
}

TEST_F(SettingsNotifierTest, AStoredFolderThatIsGoneIsReplacedAtTheNextStart)
{
    ASSERT_TRUE(preferences->setString(K::downloadPath, env.path(QStringLiteral("removed"))));
    auto notifier = makeNotifier();
    EXPECT_EQ(notifier->state().downloadPath, defaultFolder());

    const QString kept = env.path(QStringLiteral("kept"));
    QDir().mkpath(kept);
    ASSERT_TRUE(preferences->setString(K::downloadPath, kept));
    EXPECT_EQ(makeNotifier()->state().downloadPath, kept);
}

TEST_F(SettingsNotifierTest, ChangesRoundTripThroughTheStoreFileAndResetRemovesOnlySettings)
{
    auto notifier = makeNotifier();
    tarvo::test::awaitTask(notifier->toggleForceRemux());
    tarvo::test::awaitTask(notifier->updateThemeMode(ThemeMode::dark));
    tarvo::test::awaitTask(notifier->updateMaxConcurrentDownloads(5));
    tarvo::test::awaitTask(notifier->updateProxyUrl(QStringLiteral("  http://me:secret@proxy.example:8080 ")));
    tarvo::test::awaitTask(notifier->updateProxyList({QStringLiteral("socks5://a.example:1080"), QStringLiteral(" ")}));
    tarvo::test::awaitTask(notifier->updateQuietHoursStart(-5));
    tarvo::test::awaitTask(notifier->updateQuietHoursBandwidthKbps(200000));
    tarvo::test::awaitTask(notifier->updateGeoBypassCountry(QStringLiteral("DE")));
    tarvo::test::awaitTask(notifier->updateDefaultDownloadSelection(DownloadFileType::video, DownloadQualityIntent::specific,
                                                            videoQualityTarget(720)));
    tarvo::test::awaitTask(notifier->updateVideoCodecPreference(VideoCodecPreference::av1));
    tarvo::test::awaitTask(notifier->updateDownloadsViewMode(QStringLiteral("grid")));
    tarvo::test::awaitTask(notifier->setMinimizeToTray(false));
    tarvo::test::awaitTask(notifier->toggleAutoClipboardDetection());
    const SettingsState changed = notifier->state();
    EXPECT_EQ(changed.proxyUrl, QStringLiteral("http://me:secret@proxy.example:8080"));
    EXPECT_EQ(changed.quietHoursStart, 0);
    EXPECT_EQ(changed.quietHoursBandwidthKbps, 102400);
    EXPECT_FALSE(fileText().contains(QStringLiteral("proxy.example")));
    EXPECT_FALSE(fileText().contains(QStringLiteral("a.example")));

    // The next start reads the same record from the file, except that a stored configuration
    // without an audio codec key loads the automatic codec.
    reopen();
    auto restarted = makeNotifier();
    SettingsState expectedAfterRestart = changed;
    expectedAfterRestart.audioCodecPreference = AudioCodecPreference::auto_;
    EXPECT_EQ(restarted->state(), expectedAfterRestart);

    ASSERT_TRUE(preferences->setBool(QStringLiteral("telemetry_enabled"), false));
    ASSERT_TRUE(preferences->setString(QStringLiteral("format_presets"), QStringLiteral("[]")));
    ASSERT_TRUE(preferences->setInt(K::legacyQuietHoursStart, 3));
    ASSERT_TRUE(preferences->setBool(K::legacySystemPipEnabled, false));

    tarvo::test::awaitTask(restarted->resetToDefaults());
    SettingsState expected;
    expected.downloadPath = defaultFolder();
    EXPECT_EQ(restarted->state(), expected);
    reopen();
    for (const QString& key : K::all) {
        if (key != K::downloadPath) {
            EXPECT_FALSE(preferences->containsKey(key)) << key.toStdString();
        }
    }
    EXPECT_TRUE(credentials->values().empty());
    EXPECT_EQ(preferences->getBool(QStringLiteral("telemetry_enabled")), false);
    EXPECT_EQ(preferences->getString(QStringLiteral("format_presets")), QStringLiteral("[]"));
}

TEST_F(SettingsNotifierTest, ReloadFromDiskPicksUpAnImportedStore)
{
    auto notifier = makeNotifier();
    ASSERT_TRUE(preferences->setInt(K::maxRetries, 7));
    ASSERT_TRUE(preferences->setString(K::themeMode, QStringLiteral("light")));
    QSignalSpy changes(notifier.get(), &SettingsNotifier::stateChanged);
    tarvo::test::awaitTask(notifier->reloadFromDisk());
    EXPECT_EQ(notifier->state().transfer.maxRetries, 7);
    EXPECT_EQ(notifier->state().themeMode, ThemeMode::light);
    EXPECT_GE(changes.count(), 1);
}

struct CounterCase {
    const char* name;
    std::function<QCoro::Task<void>(SettingsNotifier&)> run;
    int raises;
    std::function<bool(const SettingsState&)> check;
};

TEST_F(SettingsNotifierTest, EachCompletedSaveRaisesTheCounterOnceAndIgnoredCallsChangeNothing)
{
    using N = SettingsNotifier&;
    using S = const SettingsState&;
    const std::vector<CounterCase> cases = {
        {"chunk 0", [](N n) { return n.updateHttpChunkSizeMb(0); }, 0, [](S s) { return s.transfer.httpChunkSizeMb == 10; }},
        {"chunk 51", [](N n) { return n.updateHttpChunkSizeMb(51); }, 0, [](S s) { return s.transfer.httpChunkSizeMb == 10; }},
        {"chunk 1", [](N n) { return n.updateHttpChunkSizeMb(1); }, 1, [](S s) { return s.transfer.httpChunkSizeMb == 1; }},
        {"chunk 50", [](N n) { return n.updateHttpChunkSizeMb(50); }, 1, [](S s) { return s.transfer.httpChunkSizeMb == 50; }},
        {"retries 0", [](N n) { return n.updateMaxRetries(0); }, 0, [](S s) { return s.transfer.maxRetries == 3; }},
        {"retries 11", [](N n) { return n.updateMaxRetries(11); }, 0, [](S s) { return s.transfer.maxRetries == 3; }},
        {"retries 10", [](N n) { return n.updateMaxRetries(10); }, 1, [](S s) { return s.transfer.maxRetries == 10; }},
        {"timeout 9", [](N n) { return n.updateSocketTimeout(9); }, 0, [](S s) { return s.transfer.socketTimeout == 30; }},
        {"timeout 121", [](N n) { return n.updateSocketTimeout(121); }, 0, [](S s) { return s.transfer.socketTimeout == 30; }},
        {"timeout 120", [](N n) { return n.updateSocketTimeout(120); }, 1, [](S s) { return s.transfer.socketTimeout == 120; }},
        {"concurrent 0", [](N n) { return n.updateMaxConcurrentDownloads(0); }, 0, [](S s) { return s.maxConcurrentDownloads == 3; }},
        {"concurrent 11", [](N n) { return n.updateMaxConcurrentDownloads(11); }, 0, [](S s) { return s.maxConcurrentDownloads == 3; }},
        {"concurrent 10", [](N n) { return n.updateMaxConcurrentDownloads(10); }, 1, [](S s) { return s.maxConcurrentDownloads == 10; }},
        {"quiet end 1440", [](N n) { return n.updateQuietHoursEnd(1440); }, 1, [](S s) { return s.quietHoursEnd == 1439; }},
        {"quiet kbps 10", [](N n) { return n.updateQuietHoursBandwidthKbps(10); }, 1, [](S s) { return s.quietHoursBandwidthKbps == 64; }},
        {"quiet kbps 0", [](N n) { return n.updateQuietHoursBandwidthKbps(0); }, 1, [](S s) { return s.quietHoursBandwidthKbps == 0; }},
        {"quiet kbps -5", [](N n) { return n.updateQuietHoursBandwidthKbps(-5); }, 1, [](S s) { return s.quietHoursBandwidthKbps == 0; }},
        {"bandwidth 0", [](N n) { return n.updateGlobalBandwidthLimit(0); }, 1, [](S s) { return s.globalBandwidthLimit == 0; }},
        {"clipboard unchanged", [](N n) { return n.updateAutoClipboardDetection(true); }, 0, [](S s) { return s.autoClipboardDetection; }},
        {"clipboard toggled", [](N n) { return n.toggleAutoClipboardDetection(); }, 1, [](S s) { return !s.autoClipboardDetection; }},
        {"proxy invalid", [](N n) { return n.updateProxyUrl(QStringLiteral("proxy.example")); }, 0, [](S s) { return !s.proxyUrl; }},
        {"proxy list invalid", [](N n) { return n.updateProxyList({QStringLiteral("http://a.example:1"), QStringLiteral("http://b.example")}); }, 0,
         [](S s) { return s.proxyList.isEmpty(); }},
        {"selection", [](N n) { return n.updateDefaultDownloadSelection(DownloadFileType::video, DownloadQualityIntent::specific, std::nullopt); }, 3,
         [](S s) { return s.defaultDownloadQualityIntent == DownloadQualityIntent::specific && !s.defaultDownloadQualityTarget; }},
        {"minimize", [](N n) { return n.setMinimizeToTray(false); }, 1, [](S s) { return !s.minimizeToTray; }},
        {"sponsorblock", [](N n) { return n.toggleSponsorBlock(); }, 1, [](S s) { return s.postProcessing.sponsorBlockEnabled; }},
        {"chapters", [](N n) { return n.toggleEmbedChapters(); }, 1, [](S s) { return !s.postProcessing.embedChapters; }},
        {"metadata", [](N n) { return n.toggleEmbedMetadata(); }, 1, [](S s) { return !s.postProcessing.embedMetadata; }},
        {"thumbnail", [](N n) { return n.toggleEmbedThumbnail(); }, 1, [](S s) { return !s.postProcessing.embedThumbnail; }},
        {"subtitles", [](N n) { return n.toggleSubtitles(); }, 1, [](S s) { return s.subtitlesEnabled; }},
        {"resolution", [](N n) { return n.updateMaxResolution(1080); }, 1, [](S s) { return s.maxResolution == 1080; }},
        {"fps", [](N n) { return n.updateFpsPreference(FpsPreference::prefer30); }, 1, [](S s) { return s.fpsPreference == FpsPreference::prefer30; }},
        {"container", [](N n) { return n.updateContainerFormatPreference(ContainerFormatPreference::webm); }, 1,
         [](S s) { return s.containerFormatPreference == ContainerFormatPreference::webm; }},
        {"audio codec", [](N n) { return n.updateAudioCodecPreference(AudioCodecPreference::opus); }, 1,
         [](S s) { return s.audioCodecPreference == AudioCodecPreference::opus; }},
        {"post action", [](N n) { return n.updatePostDownloadAction(PostDownloadAction::none); }, 1,
         [](S s) { return s.postDownloadAction == PostDownloadAction::none; }},
        {"auto start", [](N n) { return n.toggleAutoStartDownloads(); }, 1, [](S s) { return !s.autoStartDownloads; }},
        {"subfolders", [](N n) { return n.toggleUsePlatformSubfolders(); }, 1, [](S s) { return !s.usePlatformSubfolders; }},
        {"notifications", [](N n) { return n.toggleNotifications(); }, 1, [](S s) { return !s.notificationsEnabled; }},
        {"pip", [](N n) { return n.toggleSystemPipEnabled(); }, 1, [](S s) { return !s.systemPipEnabled; }},
        {"background audio", [](N n) { return n.toggleBackgroundAudioEnabled(); }, 1, [](S s) { return !s.backgroundAudioEnabled; }},
        {"geo bypass", [](N n) { return n.toggleGeoBypass(); }, 1, [](S s) { return s.geoBypass; }},
        {"adaptive", [](N n) { return n.updateAdaptiveSegments(false); }, 1, [](S s) { return !s.adaptiveSegments; }},
        {"wifi", [](N n) { return n.updateWifiOnlyMode(true); }, 1, [](S s) { return s.wifiOnlyMode; }},
        {"quiet on", [](N n) { return n.updateQuietHoursEnabled(true); }, 1, [](S s) { return s.quietHoursEnabled; }},
        {"path", [](N n) { return n.updateDownloadPath(QStringLiteral("/media/x")); }, 1, [](S s) { return s.downloadPath == QStringLiteral("/media/x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(preferences->clear());
        auto notifier = makeNotifier();
        const QString before = fileText();
        tarvo::test::awaitTask(c.run(*notifier));
        EXPECT_EQ(notifier->saveCounter(), c.raises);
        EXPECT_TRUE(c.check(notifier->state()));
        if (c.raises == 0) {
            EXPECT_EQ(fileText(), before) << "an ignored call wrote the store";
        }
    }
}

TEST_F(SettingsNotifierTest, ProxyAndCountryEntriesAreRemovedWhenCleared)
{
    auto notifier = makeNotifier();
    tarvo::test::awaitTask(notifier->updateProxyUrl(QStringLiteral("socks5://proxy.example:1080")));
    ASSERT_EQ(credentials->values().count(K::proxyUrl), 1u);
    tarvo::test::awaitTask(notifier->updateProxyUrl(QStringLiteral("   ")));
    EXPECT_FALSE(notifier->state().proxyUrl.has_value());
    EXPECT_EQ(credentials->values().count(K::proxyUrl), 0u);

    tarvo::test::awaitTask(notifier->updateGeoBypassCountry(QStringLiteral("FR")));
    EXPECT_EQ(preferences->getString(K::geoBypassCountry), QStringLiteral("FR"));
    tarvo::test::awaitTask(notifier->updateGeoBypassCountry(QString()));
    EXPECT_FALSE(preferences->containsKey(K::geoBypassCountry));
    EXPECT_EQ(notifier->state().geoBypassCountry, QString()) << "the record keeps the empty text until the next load";
    tarvo::test::awaitTask(notifier->updateGeoBypassCountry(std::nullopt));
    EXPECT_FALSE(notifier->state().geoBypassCountry.has_value());
}

TEST_F(SettingsNotifierTest, AFailedSaveIsNeitherCountedNorLoggedAsSaved)
{
    // The store's folder is a regular file: every write fails, even for root.
    env.writeFile(QStringLiteral("blocked"), "not a folder");
    auto blocked = std::make_shared<PreferencesStore>(env.path(QStringLiteral("blocked/preferences.json")));
    auto repo = std::make_shared<SettingsRepositoryImpl>(std::make_shared<SettingsLocalDatasource>(blocked, credentials));
    auto notifier = makeNotifier(repo);

    tarvo::test::awaitTask(notifier->toggleForceRemux());
    EXPECT_TRUE(notifier->state().postProcessing.forceRemux) << "the change stays visible for this run";
    EXPECT_EQ(notifier->saveCounter(), 0);
    EXPECT_TRUE(recentLogs().contains(QStringLiteral("Could not save \"settings_force_remux\"")));

    tarvo::test::awaitTask(notifier->setMinimizeToTray(false));
    EXPECT_TRUE(notifier->state().minimizeToTray);
    EXPECT_EQ(notifier->saveCounter(), 0);

    tarvo::test::awaitTask(notifier->updateDefaultDownloadSelection(DownloadFileType::audio, DownloadQualityIntent::bestAvailable,
                                                            videoQualityTarget(480)));
    EXPECT_EQ(notifier->saveCounter(), 0);
}

TEST_F(SettingsNotifierTest, AnUnavailableCredentialStoreFailsTheProxySaveAndTheReset)
{
    auto failing = std::make_shared<FailingCredentialStore>();
    auto repo = std::make_shared<SettingsRepositoryImpl>(std::make_shared<SettingsLocalDatasource>(preferences, failing));
    auto notifier = makeNotifier(repo);
    tarvo::test::awaitTask(notifier->updateProxyUrl(QStringLiteral("http://proxy.example:3128")));
    EXPECT_EQ(notifier->saveCounter(), 0);
    EXPECT_FALSE(fileText().contains(QStringLiteral("proxy.example"))) << "no plain-text fallback";

    // A reset that cannot remove every entry says so instead of reporting success.
    tarvo::test::awaitTask(notifier->toggleForceRemux());
    ASSERT_EQ(preferences->getBool(K::forceRemux), true);
    tarvo::test::awaitTask(notifier->resetToDefaults());
    EXPECT_TRUE(recentLogs().contains(QStringLiteral("Could not remove every stored setting")));
    EXPECT_EQ(notifier->state().postProcessing.forceRemux, false) << "plain keys were removed";
    EXPECT_FALSE(preferences->containsKey(K::forceRemux));
}

TEST_F(SettingsNotifierTest, QuickSuccessiveTogglesEachBuildOnTheLastState)
{
    auto notifier = makeNotifier();
    auto first = notifier->toggleEmbedMetadata();
    auto second = notifier->toggleEmbedMetadata();
    tarvo::test::awaitTask(std::move(first));
    tarvo::test::awaitTask(std::move(second));
    EXPECT_TRUE(notifier->state().postProcessing.embedMetadata);
    EXPECT_EQ(preferences->getBool(K::embedMetadata), true);
}

TEST_F(SettingsNotifierTest, ProvidersShareOneStateHolderAndSelectionsFollowIt)
{
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, preferences);
    container.overrideWithValue<SecureCredentialStore>(secureCredentialStoreProvider, credentials);
    auto& notifier = container.read(settingsProvider);
    EXPECT_EQ(&notifier, &container.read(settingsProvider));

    const auto& theme = container.read(themeModeProvider);
    QObject context;
    std::vector<ThemeMode> seen;
    theme.onChanged(&context, [&seen](const ThemeMode& mode) { seen.push_back(mode); });
    tarvo::test::awaitTask(notifier.toggleForceRemux()); // not a theme change
    tarvo::test::awaitTask(notifier.updateThemeMode(ThemeMode::dark));
    EXPECT_EQ(theme.value(), ThemeMode::dark);
    EXPECT_EQ(seen, std::vector<ThemeMode>{ThemeMode::dark});

    auto& section = container.read(settingsInitialSectionProvider);
    section.set(SettingsSection::general);
    EXPECT_EQ(section.take(), SettingsSection::general);
    EXPECT_FALSE(section.value().has_value());
    container.dispose();
}

TEST(SettingsProviders, WithoutOverridesTheDatasourceUsesThePlatformCredentialStore)
{
    TempEnvironment env;
    ProviderContainer container;
    EXPECT_NO_THROW(container.read(settingsLocalDatasourceProvider));
}

} // namespace
} // namespace tarvo::test
