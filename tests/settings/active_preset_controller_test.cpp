#include <gtest/gtest.h>
#include "features/settings/data/builtin_presets_seeder.h"
#include "support/await.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "settings_test_support.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace tarvo::test {
namespace {

using C = ActivePresetController;

class ActivePresetTest : public SettingsStoreTest {
protected:
    std::unique_ptr<ActivePresetController> make()
    {
        return std::make_unique<ActivePresetController>(readPresets(), preferences);
    }
    std::vector<FormatPresetExtended> readPresets()
    {
        AvailableExtendedPresets available(preferences);
        return available.presets();
    }
    void seed() { tarvo::test::awaitTask(BuiltinPresetsSeeder(preferences).ensureSeeded()); }
};

TEST_F(ActivePresetTest, AFreshInstallationStartsFromThe1080pPresetAdjustedForThisDesktop)
{
    auto controller = make();
    const auto& s = controller->state();
    EXPECT_EQ(s.presetId, QStringLiteral("1080p_mp4"));
    EXPECT_EQ(s.config.containerFormat, QStringLiteral("mp4"));
    EXPECT_EQ(s.config.videoCodec, QStringLiteral("auto"));
    EXPECT_EQ(s.config.audioCodec, QStringLiteral("auto"));
    EXPECT_EQ(s.config.playbackTarget, PlaybackPlatformTarget::windows);
    EXPECT_EQ(s.initialConfig, s.config);
    EXPECT_FALSE(s.isModified());
    EXPECT_FALSE(s.useManualMode);
}

TEST_F(ActivePresetTest, AStoredIdIsTakenAsIsAndAnUnknownIdFallsBackSilently)
{
    seed();
    ASSERT_TRUE(preferences->setString(C::activePresetIdKey, QStringLiteral("4k_max")));
    auto controller = make();
    EXPECT_EQ(controller->state().config, BuiltinPresetsSeeder::builtin(QStringLiteral("4k_max")));

    ASSERT_TRUE(preferences->setString(C::activePresetIdKey, QStringLiteral("gone")));
    auto fallback = make();
    EXPECT_EQ(fallback->state().presetId, QStringLiteral("1080p_mp4"));
    EXPECT_EQ(fallback->state().config, BuiltinPresetsSeeder::builtin(QStringLiteral("1080p_mp4")));
    EXPECT_EQ(preferences->getString(C::activePresetIdKey), QStringLiteral("gone"));
}

TEST_F(ActivePresetTest, TheWorkingCopySurvivesARestartAndACorruptOneFallsBack)
{
    seed();
    {
        auto controller = make();
        auto edited = controller->state().config;
        edited.maxResolution = 720;
        EXPECT_TRUE(tarvo::test::awaitTask(controller->updateConfig(edited)));
        EXPECT_TRUE(controller->state().isModified());
        EXPECT_TRUE(tarvo::test::awaitTask(controller->setManualMode(true)));
    }
    reopen();
    auto restarted = make();
    EXPECT_EQ(restarted->state().config.maxResolution, 720);
    EXPECT_TRUE(restarted->state().isModified());
    EXPECT_TRUE(restarted->state().useManualMode);

    ASSERT_TRUE(preferences->setString(C::currentConfigKey, QStringLiteral("[]")));
    auto corrupt = make();
    EXPECT_EQ(corrupt->state().config, corrupt->state().initialConfig);
    EXPECT_TRUE(recentLogs().contains(QStringLiteral("ActivePresetController: corrupt current_config JSON")));
    EXPECT_EQ(preferences->getString(C::currentConfigKey), QStringLiteral("[]")) << "left for the next edit to replace";
}

TEST_F(ActivePresetTest, SwitchingMediaTypeKeepsEachModesChoices)
{
    auto controller = make();
    FormatPresetPatch video;
    video.containerFormat = QStringLiteral("mkv");
    video.maxResolution = 1440;
    video.videoCodec = QStringLiteral("vp9");
    video.fpsPreference = QStringLiteral("prefer60");
    video.subtitlesEnabled = std::optional<bool>(true);
    video.autoUseMkvForHighResolution = true;
    tarvo::test::awaitTask(controller->updateConfig(controller->state().config.copyWith(video)));
    const auto before = controller->state().config;

    tarvo::test::awaitTask(controller->setMediaType(true));
    auto audio = controller->state().config;
    EXPECT_TRUE(audio.audioOnly);
    EXPECT_EQ(audio.containerFormat, QStringLiteral("mp3"));
    EXPECT_EQ(audio.audioQualityIntent, AudioQualityIntent::explicitBitrate);
    EXPECT_EQ(audio.audioBitrate, 128);
    EXPECT_FALSE(audio.playbackTarget.has_value());
    EXPECT_EQ(audio.subtitlesEnabled, false);

    tarvo::test::awaitTask(controller->updateConfig(audio.copyWithAudioQuality({AudioQualityIntent::explicitBitrate, 256})));
    tarvo::test::awaitTask(controller->setMediaType(false));
    const auto back = controller->state().config;
    EXPECT_FALSE(back.audioOnly);
    EXPECT_EQ(back.containerFormat, before.containerFormat);
    EXPECT_EQ(back.maxResolution, 1440);
    EXPECT_EQ(back.videoCodec, QStringLiteral("vp9"));
    EXPECT_EQ(back.fpsPreference, QStringLiteral("prefer60"));
    EXPECT_EQ(back.subtitlesEnabled, true);
    EXPECT_TRUE(back.autoUseMkvForHighResolution);
    EXPECT_EQ(back.playbackTarget, before.playbackTarget);
    EXPECT_EQ(back.audioBitrate, 256) << "the audio pair chosen meanwhile stays";

    controller->clearMediaTypeSnapshots();
    FormatPresetPatch m4a;
    m4a.containerFormat = QStringLiteral("M4A");
    tarvo::test::awaitTask(controller->updateConfig(controller->state().config.copyWith(m4a)));
    tarvo::test::awaitTask(controller->setMediaType(true));
    EXPECT_EQ(controller->state().config.containerFormat, QStringLiteral("M4A"));
}

TEST_F(ActivePresetTest, FormatChoicesAndManualModeFollowTheirRules)
{
    auto controller = make();
    tarvo::test::awaitTask(controller->setContainerFormat(QStringLiteral("mkv")));
    EXPECT_FALSE(controller->state().config.playbackTarget.has_value());
    tarvo::test::awaitTask(controller->setMediaType(true));
    tarvo::test::awaitTask(controller->setPlaybackTarget(PlaybackPlatformTarget::ios));
    EXPECT_EQ(controller->state().config.containerFormat, QStringLiteral("m4a"));
    EXPECT_EQ(controller->state().config.playbackTarget, PlaybackPlatformTarget::ios);

    QSignalSpy spy(controller.get(), &ActivePresetController::stateChanged);
    const QString before = fileText();
    tarvo::test::awaitTask(controller->setManualMode(false));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(fileText(), before);

    // Name and scope are not download choices.
    auto renamed = controller->state().initialConfig;
    renamed.name = QStringLiteral("Other");
    renamed.platformScope = QStringLiteral("tiktok");
    ActivePresetState state{QStringLiteral("x"), controller->state().initialConfig, renamed, false};
    EXPECT_FALSE(state.isModified());
    state.config.subtitlesEnabled = false; // none differs from false
    EXPECT_TRUE(state.isModified());
}

TEST_F(ActivePresetTest, ATransientControllerNeverWrites)
{
    auto transient = ActivePresetController::transient(BuiltinPresetsSeeder::builtin(QStringLiteral("archive")), preferences, true);
    const QString before = fileText();
    tarvo::test::awaitTask(transient->setContainerFormat(QStringLiteral("webm")));
    tarvo::test::awaitTask(transient->setManualMode(false));
    tarvo::test::awaitTask(transient->setMediaType(true));
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(transient->state().presetId, QStringLiteral("archive"));
}

TEST_F(ActivePresetTest, DeletingTheActivePresetFallsBackTo1080p)
{
    seed();
    ASSERT_TRUE(preferences->setString(C::activePresetIdKey, QStringLiteral("4k_max")));
    ProviderContainer container;
    container.overrideWithValue(sharedPreferencesProvider, preferences);
    auto& controller = container.read(activePresetProvider);
    tarvo::test::awaitTask(controller.setContainerFormat(QStringLiteral("webm")));
    ASSERT_TRUE(preferences->containsKey(C::currentConfigKey));

    auto presets = readPresets();
    presets.erase(std::remove_if(presets.begin(), presets.end(), [](const auto& p) { return p.id == QLatin1String("4k_max"); }),
                  presets.end());
    QJsonArray list;
    for (const auto& p : presets)
        list.append(p.toJson());
    ASSERT_TRUE(preferences->setString(BuiltinPresetsSeeder::presetsKey, QString::fromUtf8(QJsonDocument(list).toJson())));
    container.read(availableExtendedPresetsProvider).reload();

    EXPECT_EQ(controller.state().presetId, QStringLiteral("1080p_mp4"));
    EXPECT_FALSE(controller.state().isModified());
    EXPECT_EQ(preferences->getString(C::activePresetIdKey), QStringLiteral("1080p_mp4"));
    EXPECT_FALSE(preferences->containsKey(C::currentConfigKey));
    container.dispose();
}

} // namespace
} // namespace tarvo::test
