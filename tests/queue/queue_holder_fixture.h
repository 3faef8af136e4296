#pragma once

#include "queue/queue_repository_fixture.h"

#include "core/network/network_monitor_service.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/data/services/download_thumbnail_service.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "core/storage/preferences_store.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/presentation/providers/rating_trigger.h"
#include "features/downloads/domain/repositories/sorting_rules_source.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/services/download_notification_coordinator.h"
#include "support/fake_clock.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace tarvo::test {

// The engine start as the queue sees it: records the order of starts, moves the record to
// downloading in the real database (or fails as told), and notes the most running records the
// database held right after any start.
class RecordingLauncher : public QueuedDownloadLauncher {
public:
    RecordingLauncher(DownloadRepository& repository, std::shared_ptr<CircuitBreakerService> breaker)
        : m_repository(repository), m_breaker(std::move(breaker))
    {
    }

    QList<qint64> started;
    QList<QueuedLaunchOptions> options;
    int mostRunning = 0;
    // Thrown by prepare / returned by the start for these ids.
    std::function<void(const DownloadEntity&)> beforePrepare;
    std::function<std::optional<AppException>(qint64)> failStart;

    QCoro::Task<QueuedDownloadLaunch> prepare(DownloadEntity download, QueuedLaunchOptions given) override
    {
        options << given;
        if (beforePrepare)
            beforePrepare(download);
        QueuedDownloadLaunch launch;
        launch.container = QStringLiteral("mp4");
        const qint64 id = download.id;
        const QString platform = videoPlatformName(PlatformDetector::detectPlatform(download.url));
        launch.start = [this, id, platform] { return run(id, platform); };
        co_return launch;
    }

private:
    QCoro::Task<Result<void>> run(qint64 id, QString platform)
    {
        // The engine asks the breaker before it reaches the platform: a half-open circuit's
        // probe is taken here.
        if (!m_breaker->isRequestAllowed(platform))
            co_return Result<void>::failure(AppException::network(QStringLiteral("circuit open for ") + platform));
        if (failStart)
            if (auto failure = failStart(id))
                co_return Result<void>::failure(*failure);
        started << id;
        QCoro::Task<Result<void>> store = m_repository.updateDownloadStatus(id, DownloadStatus::downloading);
        const Result<void> stored = co_await store;
        QCoro::Task<Result<QList<DownloadEntity>>> all = m_repository.getAllDownloads();
        const Result<QList<DownloadEntity>> rows = co_await all;
        int running = 0;
        for (const DownloadEntity& d : *rows.dataOrNull())
            running += occupiesDownloadSlot(d.status) ? 1 : 0;
        mostRunning = std::max(mostRunning, running);
        co_return stored;
    }

    DownloadRepository& m_repository;
    std::shared_ptr<CircuitBreakerService> m_breaker;
};

// The queue holder over the real repository and database file, with a fake clock for its timers,
// the real slot admission, circuit breaker, work gate, dispatch guard and connectivity monitor
// (whose probes the test sets).
class QueueHolderTest : public QueueRepositoryTest {
protected:
    QueueHolderTest()
    {
        SettingsState initial;
        initial.maxConcurrentDownloads = 3;
        settings = std::make_shared<DownloadQueueSettings>(initial);
        network = std::make_shared<NetworkMonitorService>([this] { return std::optional<bool>(online); });
        network->setWifiProbe([this] { return std::optional<bool>(onWifi); });
    }
    ~QueueHolderTest() override
    {
        if (!holder)
            return;
        // The database and the repository go with the fixture: let every operation the holder
        // started end first.
        holder->dispose();
        settle([&] { return holder->pending().operationsRunning == 0; });
    }

    std::shared_ptr<DownloadsNotifier> makeHolder()
    {
        DownloadsNotifierDependencies deps;
        deps.repository = sharedRepository();
        deps.settings = settings;
        deps.progressRegistry = registry;
        deps.slotAdmission = std::make_shared<DownloadSlotAdmissionService>(sharedRepository());
        deps.launcher = launcher;
        deps.clock = clock;
        auto s = settings;
        auto n = network;
        deps.dispatchGuard = std::make_shared<DownloadDispatchGuard>([s] { return s->current().wifiOnlyMode; },
                                                                     [n] { return n->isWifi(); });
        deps.circuitBreaker = breaker;
        deps.workGate = gate;
        deps.connectivity = network;
        deps.track = [this](const QString& event, const QVariantMap& data) { events << qMakePair(event, data); };
        DownloadNotificationCoordinator::Dependencies notices;
        notices.deliverInApp = [this](DownloadNotificationMessage m) -> QCoro::Task<> {
            inAppNotices << m;
            co_return;
        };
        notices.deliverSystem = [this](DownloadNotificationMessage m) -> QCoro::Task<> {
            desktopNotices << m;
            co_return;
        };
        notices.windowFocused = [this]() -> QCoro::Task<bool> { co_return windowFocused; };
        deps.notifications = notices;
        deps.retryJitterMs = [] { return 0; };
        deps.sortingRules = sortingRules;
        deps.thumbnails = thumbnails;
        deps.database = std::shared_ptr<db::AppDatabase>(database.get(), [](db::AppDatabase*) {});
        deps.preferences = preferences;
        deps.ratingTrigger = ratingTrigger;
        deps.vault = vault;
        holder = std::make_shared<DownloadsNotifier>(std::move(deps));
        return holder;
    }

    DownloadEntity queued(const QString& filename, int priority = 0, const QString& url = {})
    {
        DownloadEntity d = createWithStatus(DownloadStatus::queued, filename);
        if (priority != 0)
            setColumn(d.id, QStringLiteral("priority"), priority);
        if (!url.isEmpty())
            setColumn(d.id, QStringLiteral("url"), url);
        return read(d.id);
    }

    // Runs the event loop until the condition holds. Fake time moves only to fire the timers
    // that fall due within horizon (the holder's short kicks), never past a longer hold.
    bool settle(const std::function<bool()>& condition, std::chrono::milliseconds horizon = std::chrono::milliseconds(100))
    {
        QDeadlineTimer deadline(20000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto due = clock->nextDue();
            if (due && clock->now().msecsTo(*due) <= horizon.count())
                clock->advance(std::chrono::milliseconds(std::max<qint64>(0, clock->now().msecsTo(*due))));
        }
        return condition();
    }
    // Until the holder has its first list and, for a while, no pass has run or been about to:
    // by then it has caught up with what the test wrote.
    bool idle()
    {
        QElapsedTimer quietFor;
        return settle([&] {
            const DownloadsNotifier::Pending p = holder->pending();
            if (!p.listSeen || p.passRunning || p.queueKickArmed || p.operationsRunning > 0) {
                quietFor.invalidate();
                return false;
            }
            if (!quietFor.isValid())
                quietFor.start();
            return quietFor.elapsed() >= 150;
        });
    }
    bool holderSees(qint64 id, DownloadStatus status)
    {
        for (const DownloadEntity& d : holder->state().downloads)
            if (d.id == id)
                return d.status == status;
        return false;
    }
    int runningInState() const
    {
        int n = 0;
        for (const DownloadEntity& d : holder->state().downloads)
            n += occupiesDownloadSlot(d.status) ? 1 : 0;
        return n;
    }
    void setSettings(const std::function<void(SettingsState&)>& edit)
    {
        SettingsState next = settings->current();
        edit(next);
        settings->update(next);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<DownloadQueueSettings> settings;
    std::shared_ptr<DownloadProgressRegistry> registry = std::make_shared<DownloadProgressRegistry>();
    std::shared_ptr<CircuitBreakerService> breaker = std::make_shared<CircuitBreakerService>(clock->timeSource());
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>(*repository, breaker);
    // None unless a test sets it before makeHolder: downloads then never meet a vault.
    std::shared_ptr<VaultGate> vault;
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();
    bool online = true;
    bool onWifi = true;
    std::shared_ptr<NetworkMonitorService> network;
    QList<QPair<QString, QVariantMap>> events;
    // The notices that reached the in-app centre and the desktop.
    QList<DownloadNotificationMessage> inAppNotices;
    QList<DownloadNotificationMessage> desktopNotices;
    bool windowFocused = false;
    // The rules that file finished downloads; none unless a test sets them.
    std::shared_ptr<SortingRulesSource> sortingRules;
    // Set before makeHolder to count completions towards the rating flag.
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<RatingTrigger> ratingTrigger;
    // Thumbnails of finished downloads; none unless a test sets them.
    std::shared_ptr<DownloadThumbnailService> thumbnails;
    std::shared_ptr<DownloadsNotifier> holder;
};

} // namespace tarvo::test
