// The folder a companion browser's hand-off lands in, as the program composes the inbox: a
// one-time POST stream goes under the download folder setting even while the active preset names
// a folder of its own.
#include "core/providers/provider_container.h"
#include "core/storage/app_paths.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "startup/browser_handoff_composition.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Stands in for the program's download start, so the test can read the request that the inbox
// handling produces without a download running. The test gives the setting and the active preset
// two different folders, writes a request file into the inbox and hands over the matching link.
// The savePath of the single recorded request then shows which folder won.
class RecordedStarts : public AnalysedDownloadStarts {
public:
    QList<StartDownloadRequest> requests;
    QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) override
    {
        requests.append(request);
        DownloadEntity created;
        created.id = 11;
        co_return Result<DownloadEntity>::success(created);
    }
};

class BrowserHandoffFolder : public test::TempEnvTest {
protected:
    ProviderContainer container;
};

TEST_F(BrowserHandoffFolder, AOneTimePostStreamLandsUnderTheDownloadFolderSettingNotThePresetsFolder)
{
    auto starts = std::make_shared<RecordedStarts>();
    container.overrideWith(startDownloadUseCaseProvider, [starts](ProviderRef&) -> std::shared_ptr<AnalysedDownloadStarts> { return starts; });
    SettingsNotifier& settings = container.read(settingsProvider);
    // The settings load asynchronously; the new folder is written only once they report ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
    const QString setting = env.path(QStringLiteral("setting-folder"));
    const QString presetFolder = env.path(QStringLiteral("preset-folder"));
    test::awaitTask(settings.updateDownloadPath(setting));
    ActivePresetController& preset = container.read(activePresetProvider);
    FormatPresetExtended config = preset.state().config;
    config.saveLocation = presetFolder;
    ASSERT_TRUE(test::awaitTask(preset.updateConfig(config)));
    // Confirms that the preset really holds the competing folder. Without this, the final check
    // against presetFolder could pass for the wrong reason.
    ASSERT_EQ(preset.state().config.saveLocation, presetFolder);

    const QString id = QStringLiteral("handoff-one-shot-01");
    const QString inbox = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(inbox));
    // The file's base name and the link's id parameter come from the same variable, which ties the
    // link to this request.
    QFile request(inbox + QLatin1Char('/') + id + QStringLiteral(".json"));
    ASSERT_TRUE(request.open(QIODevice::WriteOnly));
    request.write(QJsonDocument(QJsonObject{{"url", "http://127.0.0.1:9/live/index.m3u8"},
                                            {"pageUrl", "http://127.0.0.1:9/live/watch"},
                                            {"title", "Posted stream"},
                                            {"kind", "hls"},
                                            {"sensitiveRequest", QJsonObject{{"method", "POST"},
                                                                             {"bodyBase64", QString::fromLatin1(QByteArray("token=once").toBase64())}}}})
                      .toJson(QJsonDocument::Compact));
    request.close();
    test::awaitTask(handleBrowserDownloadInbox(container, QUrl(QStringLiteral("tarvo://download?id=") + id)));

    // Must be fatal, because first() on an empty list is invalid.
    ASSERT_EQ(starts->requests.size(), 1);
    const QString folder = starts->requests.first().savePath;
    // A prefix check leaves room for subfolders below the setting. The two folders are siblings
    // with different names, so neither path can be a prefix of the other.
    EXPECT_TRUE(folder.startsWith(setting)) << folder.toStdString();
    EXPECT_FALSE(folder.startsWith(presetFolder)) << folder.toStdString();
    container.dispose();
}

} // namespace
} // namespace tarvo
