/*
 * Checks the short texts that describe a download preset: the chip's combined label, the popover's
 * separate format and quality, and the name shown for a save folder. Each table row runs one
 * preset through all three label functions with the same defaults, so chip and popover are
 * compared on equal input.
 */
#include "features/home/domain/header/preset_display.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

FormatPresetExtended video(const QString& container, int maxResolution)
{
    FormatPresetExtended c;
    c.containerFormat = container;
    c.maxResolution = maxResolution;
    return c;
}

FormatPresetExtended audio(AudioQualityIntent intent, int bitrate)
{
    FormatPresetExtended c;
    c.audioOnly = true;
    c.containerFormat = "mp3";
    // The bitrate reaches the text only with an explicit intent: 192 is set in the other two audio
    // cases but shows in neither.
    c.audioQualityIntent = intent;
    c.audioBitrate = bitrate;
    return c;
}

TEST(PresetDisplay, ChipAndPopoverTexts)
{
    const PresetDisplayDefaults initial = PresetDisplayDefaults::fromSettings(SettingsState{});
    // Stops the test if the default settings change, because the rows using them expect MP4 with
    // no cap.
    ASSERT_EQ(initial, (PresetDisplayDefaults{"mp4", 0}));
    const PresetDisplayDefaults capped{"mp4", 720};
    const PresetDisplayDefaults none{"", 0};
    FormatPresetExtended windows = video("mp4", 1080);
    windows.playbackTarget = PlaybackPlatformTarget::windows;
    struct Case {
        const char* name;
        FormatPresetExtended config;
        PresetDisplayDefaults defaults;
        QString chip, format, quality;
    };
    // "A", "B" and "F" stand in for the caller's translated words. Defaults fill in for an "auto"
    // container alone: with a 720 cap, "auto" reads "MP4 · 720p", while mkv with resolution 0
    // under the same cap stays "MKV · B".
    const Case cases[] = {
        {"auto", video("auto", 0), initial, "MP4 · B", "F", "B"},
        {"1080p_mp4", video("mp4", 1080), initial, "MP4 · 1080p", "MP4", "1080p"},
        {"4k_max", video("mp4", 2160), initial, "MP4 · 2160p", "MP4", "2160p"},
        {"archive", video("mkv", 0), capped, "MKV · B", "MKV", "B"},
        {"auto capped", video("auto", 0), capped, "MP4 · 720p", "F", "720p"},
        {"audio 320", audio(AudioQualityIntent::explicitBitrate, 320), initial, "MP3 · 320kbps", "MP3", "320kbps"},
        {"audio automatic", audio(AudioQualityIntent::boundedAutomatic, 192), initial, "MP3 · A", "MP3", "A"},
        {"audio best", audio(AudioQualityIntent::bestAvailable, 192), initial, "MP3 · B", "MP3", "B"},
        {"windows", windows, initial, "Windows · 1080p", "Windows", "1080p"},
        {"no defaults", video("auto", 0), none, "AUTO", "F", "B"},
        {"spaced", video(" MKV ", 0), initial, "MKV · B", "MKV", "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresetDisplay::chipLabel(c.config, "A", "B", c.defaults), c.chip) << c.name;
        EXPECT_EQ(PresetDisplay::popoverFormat(c.config, "F", c.defaults), c.format) << c.name;
        EXPECT_EQ(PresetDisplay::popoverQuality(c.config, "A", "B", c.defaults), c.quality) << c.name;
    }
}

TEST(PresetDisplay, SaveLocationNames)
{
    // The last path part is the name, with either kind of slash and trailing ones ignored. Where
    // no part is left to name, as in a drive root or bare slashes, the path comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\me\\Videos", "Videos"},
        {"C:\\Users\\me\\Videos\\", "Videos"},
        {"C:\\", "C:\\"},
        {"D:", "D:"},
        {"///", "///"},
        {"\\\\server\\share\\clips", "clips"},
        {"/home/me/Downloads/", "Downloads"},
        {"Videos", "Videos"},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(PresetDisplay::popoverSaveLocation(path), name) << path;
}

} // namespace
