#include "startup/heap_at_rest_startup.h"

#include "core/database/app_database.h"
#include "core/platform/heap_at_rest.h"
#include "core/services/process_work_admission_gate.h"
#include "startup/application_startup.h"

namespace tarvo {

namespace {
// Long enough that a queue's next download starts first, short enough to beat the user's look.
constexpr std::chrono::milliseconds kQuietBeforeRelease{3000};
} // namespace

void releaseHeapAtRest(ApplicationStartup& startup)
{
    QObject::connect(&startup, &ApplicationStartup::backgroundStartFinished, &startup, [&startup] {
        const std::weak_ptr<db::AppDatabase> database = startup.container().readShared(db::databaseProvider);
        auto* release = new HeapReleaseAfterWork(
            kQuietBeforeRelease,
            [database] {
                const std::shared_ptr<db::AppDatabase> open = database.lock();
                return open ? open->rest() : QtFuture::makeReadyFuture();
            },
            &startup);
        const std::shared_ptr<ProcessWorkAdmissionGate> gate =
            startup.container().readShared(processWorkAdmissionGateProvider);
        // A lease may be released on any thread; the release waits on this one.
        QObject::connect(gate.get(), &ProcessWorkAdmissionGate::workEnded, release,
                         &HeapReleaseAfterWork::workEnded, Qt::QueuedConnection);
        release->workEnded();
    }, Qt::SingleShotConnection);
}

} // namespace tarvo
