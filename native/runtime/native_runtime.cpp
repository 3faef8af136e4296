/*
 * Wires the operation families to their shared state and takes them down in order. The handlers
 * hold references to members of the runtime, so those members must outlive the table.
 */
#include "runtime/native_runtime.h"

#include "ytdlp/ytdlp_operations.h"

namespace tarvo::native {

// m_dispatcher is declared last, so the members that buildOperationTable hands out by reference
// are already constructed here, and they are destroyed after it.
NativeRuntime::NativeRuntime() : m_dispatcher(buildOperationTable(), m_telemetry, m_pool) {}

NativeRuntime::~NativeRuntime()
{
    shutdown();
}

OperationTable NativeRuntime::buildOperationTable()
{
    OperationTable table;
    registerTelemetryOperations(table, m_telemetry);
    registerContainedProcessOperations(table, m_containedProcesses);
    registerDirectDownloadOperations(table, m_directDownloads);
    registerDownloadDaemonOperations(table, m_downloadDaemon);
    registerYtDlpOperations(table, m_containedProcesses);
    return table;
}

void NativeRuntime::shutdown()
{
    // The dispatcher comes last because it joins threads, which may be running operations that
    // wait for a contained process to end. The destructor repeats all four calls after an explicit
    // shutdown.
    m_directDownloads.shutdown();
    m_downloadDaemon.shutdown();
    m_containedProcesses.shutdown();
    m_dispatcher.shutdown();
}

void registerTelemetryOperations(OperationTable& table, Telemetry& telemetry)
{
    table.add(native_abi::Operation::initTelemetry, [&telemetry](WireReader& in, WireWriter&) {
        // The leading optional text is reserved (sent present and empty).
        in.option([&] { return in.text(); });
        std::string release = in.text();
        std::string panicDirectory = in.text();
        telemetry.configure(std::move(release), std::move(panicDirectory));
    });
}

} // namespace tarvo::native
