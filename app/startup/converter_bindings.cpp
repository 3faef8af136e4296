/*
 * Plugs the converter into the rest of the program without exposing its notifiers: an adapter
 * forwards queue and settings calls to the two shared notifiers and relays their change signals. A
 * second adapter presents the studio's output folder as a settings row. The launch entries work
 * differently: they store a request in the container and then switch tab, so the download rows
 * never touch a converter object. The adapters hold shared pointers, whereas the launch callbacks
 * hold only the container's address.
 */
#include "startup/converter_bindings.h"

#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "core/widgets/player_edit_panels.h"
#include "features/settings/presentation/providers/settings_hooks.h"

#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "features/converter/presentation/providers/converter_providers.h"
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/navigation/studio_launch_request.h"
#include "features/converter/domain/entities/studio_tool.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <QFileInfo>

namespace tarvo {

namespace {

// Keeps no conversion state of its own. Each read goes to the notifiers, so two adapters over the
// same pair answer alike.
class QueueConversionAccess : public ConversionAccess {
public:
    QueueConversionAccess(std::shared_ptr<ConversionQueueNotifier> queue,
                          std::shared_ptr<ConversionConfigNotifier> settings)
        : m_queue(std::move(queue)), m_settings(std::move(settings))
    {
        // The receiver here is a signal of the base class, so listeners need to know only
        // ConversionAccess and not which notifier changed.
        connect(m_queue.get(), &ConversionQueueNotifier::changed, this, &ConversionAccess::jobsChanged);
        connect(m_settings.get(), &ValueHolderBase::changed, this, &ConversionAccess::configChanged);
    }

    ConversionConfig config() const override { return m_settings->value(); }
    void setConfig(ConversionConfig config) override { m_settings->set(std::move(config)); }
    QCoro::Task<ConversionJob> addToQueue(ConversionConfig config, QString inputPath, QueueOptions options) override
    {
        ConversionQueueNotifier::AddOptions add;
        add.customName = options.customName;
        add.outputDir = options.outputDir;
        add.suffix = options.suffix;
        // The local copy lives in the coroutine frame and keeps the queue alive while the task is
        // awaited, even if this adapter is destroyed meanwhile. Nothing after the await may use a
        // member.
        std::shared_ptr<ConversionQueueNotifier> queue = m_queue;
        QCoro::Task<ConversionJob> adding =
            queue->addToQueue(std::move(config), std::move(inputPath), options.presetName, std::move(add));
        co_return co_await adding;
    }
    QList<ConversionJob> jobs() const override { return m_queue->jobs(); }

private:
    std::shared_ptr<ConversionQueueNotifier> m_queue;
    std::shared_ptr<ConversionConfigNotifier> m_settings;
};

class StudioOutputSetting : public SettingsFolderBinding {
public:
    explicit StudioOutputSetting(std::shared_ptr<StudioOutputDirNotifier> dir) : m_dir(std::move(dir)) {}
    // A state without a value reads as an empty string, so the caller gets no separate sign for
    // it.
    QString folder() const override { return m_dir->state().value_or(QString()); }
    QCoro::Task<void> setFolder(QString folder) override
    {
        // There is no suspension point here, so the task is already finished when the caller
        // receives it.
        m_dir->setDir(folder);
        co_return;
    }

private:
    std::shared_ptr<StudioOutputDirNotifier> m_dir;
};

} // namespace

std::shared_ptr<SettingsFolderBinding> studioOutputSetting(ProviderRef& ref)
{
    return std::make_shared<StudioOutputSetting>(ref.readShared(studioOutputDirProvider));
}

void bindConversionAccess(ProviderContainer& container)
{
    // The player's quick edit shows the studio's shared panels.
    container.overrideWith(playerEditPanelsProvider, [](ProviderRef&) { return makeSharedPlayerEditPanels(); });
    container.overrideWith(conversionAccessProvider, [](ProviderRef& ref) -> std::shared_ptr<ConversionAccess> {
        return std::make_shared<QueueConversionAccess>(ref.readShared(conversionQueueProvider),
                                                       ref.readShared(conversionConfigProvider));
    });
}

void bindStudioLaunchEntries(ProviderContainer& root, DownloadItemMenuServices& entries)
{
    entries.studioTools = [](QString fileName) {
        QList<DownloadStudioTool> tools;
        for (const StudioToolOption& option : compatibleStudioToolsForPath(fileName))
            tools << DownloadStudioTool{studioToolName(option.tool), l10n(QStringLiteral("converter.") + studioTool(option.tool).nameKey()),
                                        option.icon};
        return tools;
    };
    // The callbacks outlive this call, so they capture a pointer by value. The container must
    // outlive the entries.
    ProviderContainer* container = &root;
    // The request first, then the destination, which takes it when it opens.
    entries.launchStudioTool = [container](QString path, QString tool) {
        // The file may have gone since its row was drawn. A missing path or a folder leaves both
        // the request and the current tab as they were.
        if (!QFileInfo(path).isFile())
            return;
        container->read(studioLaunchRequestProvider).set(StudioLaunchRequest{path, tool});
        container->read(navigationProvider).navigateToTab(destination::converter);
    };
    // Copies the callback as it is now, so this must come after the assignment above; an empty
    // function would be copied otherwise, and calling it throws.
    entries.convert = [launch = entries.launchStudioTool](QString path) { launch(path, QStringLiteral("convert")); };
}

} // namespace tarvo
