#pragma once

#include "contained/contained_process_registry.h"
#include "daemon/download_daemon.h"
#include "direct/direct_download_manager.h"
#include "runtime/dispatcher.h"
#include "runtime/telemetry.h"
#include "runtime/worker_pool.h"

namespace tarvo::native {

// Everything the library holds for the process: the operation table with its dispatcher, the
// worker threads and the state of each operation family. Families add themselves in
// buildOperationTable.
class NativeRuntime {
public:
    NativeRuntime();
    ~NativeRuntime();

    Dispatcher& dispatcher() { return m_dispatcher; }
    // Ends contained processes and joins the worker threads.
    void shutdown();

private:
    OperationTable buildOperationTable();

    Telemetry m_telemetry;
    WorkerPool m_pool;
    ContainedProcessRegistry m_containedProcesses;
    DirectDownloadManager m_directDownloads;
    DownloadDaemon m_downloadDaemon;
    Dispatcher m_dispatcher;
};

// Adds the telemetry operation: the release tag and the panic-report folder.
void registerTelemetryOperations(OperationTable& table, Telemetry& telemetry);

} // namespace tarvo::native
