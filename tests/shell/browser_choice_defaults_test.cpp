// A browser download whose config asks to keep its choices as the global defaults writes them
// into the stored settings, and one without overrides changes nothing.
#include "features/downloads/domain/entities/download_config.h"
#include "features/settings/presentation/providers/settings_notifier.h"
#include "settings/settings_test_support.h"
#include "shell/browser_composition.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Drives saveBrowserChoiceAsDefault against a settings notifier built over the fixture's
// repository. It compares the notifier's state after a config with no overrides and after one that
// overrides four values. It then calls reopen() and builds a second notifier, so the last checks
// rest on what was persisted and not on the first notifier's memory.
class BrowserChoiceDefaultsTest : public test::SettingsStoreTest {
protected:
    std::shared_ptr<SettingsNotifier> loadedSettings()
    {
        const QString folder = env.path(QStringLiteral("downloads"));
        auto settings = std::make_shared<SettingsNotifier>(repository, [folder] { return folder; });
        // The notifier finishes loading through the event loop, so events are pumped in slices of
        // up to 20 ms until it reports ready or 10 seconds pass. On a timeout the EXPECT records
        // the failure and the notifier is still returned.
        const QDeadlineTimer deadline(10000);
        while (!settings->isInitialized() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(settings->isInitialized());
        return settings;
    }
};

TEST_F(BrowserChoiceDefaultsTest, ASaveAsDefaultConfigBecomesTheStoredDefaultsAndOneWithoutOverridesChangesNothing)
{
    std::shared_ptr<SettingsNotifier> settings = loadedSettings();
    // A copy by value, so later changes in the notifier cannot alter the baseline.
    const SettingsState before = settings->state();

    DownloadConfig plain;
    plain.saveAsDefault = true; // asks, but overrides nothing
    test::awaitTask(saveBrowserChoiceAsDefault(settings, plain));
    EXPECT_EQ(settings->state(), before);

    DownloadConfig config;
    config.saveAsDefault = true;
    config.fileType = DownloadFileType::audio;
    config.qualityIntent = DownloadQualityIntent::bestAvailable;
    config.containerFormatOverride = ContainerFormatPreference::mkv;
    config.maxResolution = 720;
    test::awaitTask(saveBrowserChoiceAsDefault(settings, config));
    EXPECT_EQ(settings->state().defaultDownloadFileType, DownloadFileType::audio);
    EXPECT_EQ(settings->state().defaultDownloadQualityIntent, DownloadQualityIntent::bestAvailable);
    EXPECT_EQ(settings->state().containerFormatPreference, ContainerFormatPreference::mkv);
    EXPECT_EQ(settings->state().maxResolution, 720);

    // What the next start reads back from the file.
    reopen();
    // Copied by value because the temporary notifier pointer is gone after this statement.
    const SettingsState stored = loadedSettings()->state();
    EXPECT_EQ(stored.defaultDownloadFileType, DownloadFileType::audio);
    EXPECT_EQ(stored.containerFormatPreference, ContainerFormatPreference::mkv);
    EXPECT_EQ(stored.maxResolution, 720);
}

} // namespace
} // namespace tarvo
