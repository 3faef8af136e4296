/*
 * Connects the support screen's host object to the running program through callbacks that read the
 * download queue, the settings, three command-line tools and the browser's cookies. bindSupport
 * overrides the host provider with a factory, and the callbacks that factory installs read current
 * state each time they are called. The tool checks are the exception: the first request for
 * statuses starts them, and their answers go into a shared map that later requests read. Nothing
 * here announces such an answer, so a caller sees it only by asking again.
 */
#include "shell/support_composition.h"

#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/binaries/binary_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/support/presentation/providers/support_providers.h"
#include "features/support/presentation/support_screen.h"

#include <QPointer>

#include <map>

namespace tarvo {

namespace {

// The tools' report lines: "checking" until each availability check has answered, then kept for the run.
class SupportToolStatuses {
public:
    explicit SupportToolStatuses(ProviderContainer& root) : m_root(root) {}

    std::vector<std::pair<QString, QString>> statuses()
    {
        // The flag is set once and not cleared, so each tool is checked a single time per object.
        // The first call starts the checks without waiting for them; an answer that is already
        // there shows in the same call, the others in a later one.
        if (!m_started) {
            m_started = true;
            for (const auto& [type, name] : tools())
                check(type, name);
        }
        // Lines follow the order of tools(), not the order in which the checks finish, so the
        // report keeps its shape while answers come in.
        std::vector<std::pair<QString, QString>> lines;
        for (const auto& [type, name] : tools())
            lines.emplace_back(name, m_known->count(name) ? m_known->at(name) : QStringLiteral("checking"));
        return lines;
    }

private:
    static std::vector<std::pair<BinaryType, QString>> tools()
    {
        return {{BinaryType::ytDlp, QStringLiteral("yt-dlp")},
                {BinaryType::ffmpeg, QStringLiteral("ffmpeg")},
                {BinaryType::deno, QStringLiteral("deno")}};
    }

    void check(BinaryType type, QString name)
    {
        // Both providers are read here, before the coroutine begins, so a running check holds its
        // own shared pointers and does not go back to the container.
        std::shared_ptr<AsyncValue<bool>> available = m_root.readShared(binaryAvailableProvider(type));
        std::shared_ptr<AsyncValue<std::optional<QString>>> version = m_root.readShared(binaryVersionProvider(type));
        // The coroutine shares ownership of the map, so an answer that arrives after this object
        // is gone still writes to live memory.
        std::shared_ptr<std::map<QString, QString>> known = m_known;
        // The lambda captures nothing and takes everything as parameters. Parameters are copied
        // into the coroutine's frame, while captures would live in this temporary closure, which
        // is destroyed at the end of the statement.
        QCoro::Task<> checking = [](std::shared_ptr<AsyncValue<bool>> available,
                                    std::shared_ptr<AsyncValue<std::optional<QString>>> version,
                                    std::shared_ptr<std::map<QString, QString>> known, QString name) -> QCoro::Task<> {
            try {
                QCoro::Task<bool> asking = available->get();
                const bool present = co_await asking;
                if (!present) {
                    (*known)[name] = QStringLiteral("MISSING");
                    co_return;
                }
                // A version of "7.1\n" is reported as "7.1"; an absent, blank or unreadable one
                // becomes "installed", because availability has already been confirmed.
                std::optional<QString> text;
                try {
                    QCoro::Task<std::optional<QString>> reading = version->get();
                    text = co_await reading;
                } catch (...) {
                    // The tool is there; only its version is unknown.
                    text.reset();
                }
                (*known)[name] = text && !text->trimmed().isEmpty() ? text->trimmed() : QStringLiteral("installed");
            } catch (...) {
                // An availability check that failed without an answer stays "checking".
            }
        }(available, version, known, name);
        // The task is handed over and not awaited, so statuses() returns at once. The empty
        // callback is there because the result already travels through the map.
        QCoro::connect(std::move(checking), qApp, [] {});
    }

    ProviderContainer& m_root;
    bool m_started = false;
    // A name without an entry here is what statuses() reports as "checking".
    std::shared_ptr<std::map<QString, QString>> m_known = std::make_shared<std::map<QString, QString>>();
};

// The container is used only before the first suspension; after that the frame's own shared
// pointers keep the cookie service and the clock alive.
QCoro::Task<QStringList> supportSignedInPlatforms(ProviderContainer* container)
{
    // Read anew on each ask, not the value kept for the run: the list follows a sign-in made since.
    std::shared_ptr<WebViewCookieSnapshots> snapshots = container->readShared(webViewCookieSnapshotServiceProvider);
    std::shared_ptr<Clock> clock = container->readShared(clockProvider);
    QStringList names;
    try {
        // Gives one name per cookie returned, without merging, so two cookies of one platform
        // would list that platform twice.
        QCoro::Task<QList<PlatformCookie>> reading = allPlatformCookies(*snapshots, clock->now());
        for (const PlatformCookie& cookie : co_await reading)
            names << cookie.platform;
    } catch (const std::exception&) {
        // Unknown counts as signed in nowhere.
        names.clear();
    }
    co_return names;
}

} // namespace

void bindSupport(ProviderContainer& root)
{
    // The callbacks below keep this plain pointer, so the container must outlive the host and
    // whatever still calls it.
    ProviderContainer* container = &root;
    root.overrideWith(supportHostProvider, [container](ProviderRef& ref) {
        auto host = std::make_shared<SupportHost>();
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        // The queue callbacks hold the queue weakly, so the host does not prolong its life. Once
        // the queue is gone, the list is empty and a retry does nothing.
        std::weak_ptr<DownloadsNotifier> weakQueue = queue;
        host->downloads = [weakQueue] {
            QList<DownloadEntity> list;
            if (const auto held = weakQueue.lock())
                for (const DownloadEntity& download : held->state().downloads)
                    list << download;
            return list;
        };
        host->retry = [weakQueue](qint64 id) {
            if (const auto held = weakQueue.lock())
                QCoro::connect(held->retries().retryDownload(id), held.get(), [] {});
        };
        // Qt drops this connection when either the queue or the host is destroyed, so it needs no
        // disconnect.
        QObject::connect(queue.get(), &DownloadsNotifier::stateChanged, host.get(), &SupportHost::announceDownloadsChanged);
        // Unlike the queue, the settings are held strongly, so the report can read them as long as
        // the host exists.
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        host->reportSettings = [settings] {
            const SettingsState& state = settings->state();
            // The proxy is passed on only as yes or no: a non-empty address or a non-empty list
            // gives true, while an address that is set but empty, with an empty list, gives false.
            return SupportReportSettings{toDbString(state.downloadEngine),
                                         (state.proxyUrl && !state.proxyUrl->isEmpty()) || !state.proxyList.isEmpty(),
                                         state.maxConcurrentDownloads};
        };
        // One object per host, shared with the callback, so repeated reports reuse the same
        // checks.
        auto tools = std::make_shared<SupportToolStatuses>(*container);
        host->toolStatuses = [tools] { return tools->statuses(); };
        host->signedInPlatforms = [container] { return supportSignedInPlatforms(container); };
        return host;
    });
}

QWidget* makeSupportDestination(ProviderContainer& root, Brand brand, QWidget* parent) { return new SupportScreen(root, brand, parent); }

} // namespace tarvo
