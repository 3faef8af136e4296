// The active preset's audio-language rule reaches a download started from the home field: the real
// screen over a real database and Debian's yt-dlp, fetching an ffmpeg-made MP4 (one audio track,
// no language to choose) from 127.0.0.1.
#include "home/home_start_screen_test.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using HomePresetRules = HomeStartScreenTest;

// Starts the same link under two presets that ask for French audio, which the clip cannot offer.
// With block the record count must stay as it was and the notice must show; with any one record
// must be added, complete, and show no such notice.
TEST_F(HomePresetRules, AMissingPreferredAudioLanguageBlocksOrFallsBackAsThePresetSays)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    const QString unavailable =
        Localization::instance().tr(QStringLiteral("home.advancedDefaults.preferredAudioUnavailable"));
    const struct {
        const char* name;
        AudioTrackFallback fallback;
        bool started;
    } cases[] = {
        {"block", AudioTrackFallback::block, false},
        {"any track", AudioTrackFallback::any, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomePresetChoice preset;
        preset.config.audioLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
        preset.config.preferredAudioLanguage = QStringLiteral("fr");
        // The one value that differs between the cases. The language rule above is the same in
        // both, so the fallback alone decides whether the download starts.
        preset.config.audioTrackFallback = c.fallback;
        HomeScreenDependencies deps;
        deps.analyse = [this](QString url) { return analysis->call(url); };
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.repository = repository;
        deps.settings = [this] {
            SettingsState settings;
            settings.downloadPath = save;
            settings.usePlatformSubfolders = false;
            return settings;
        };
        deps.activePreset = [preset] { return preset; };
        // The preset hook captured this case's preset by value, so each case needs a screen of its
        // own.
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();

        // Records of an earlier case stay in the database, so the checks compare with this count
        // and not with zero.
        const qsizetype before = records().size();
        screen->urlField()->setText(link);
        awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(120));
        const QList<DownloadEntity> rows = records();
        if (!c.started) {
            EXPECT_EQ(rows.size(), before) << "nothing is made";
            EXPECT_TRUE(shownSnack().contains(unavailable)) << shownSnack().toStdString();
            continue;
        }
        ASSERT_EQ(rows.size(), before + 1);
        qint64 id = 0; // the newest record
        for (const DownloadEntity& row : rows)
            id = std::max(id, row.id);
        ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
            // A failed record ends the wait as well, so a failure is reported with its message
            // instead of running into the time limit.
            return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
        }));
        EXPECT_EQ(read(id).status, DownloadStatus::completed) << read(id).errorMessage.value_or("").toStdString();
        EXPECT_FALSE(shownSnack().contains(unavailable));
    }
}

} // namespace
} // namespace tarvo::test
