#include "contained/contained_process_registry.h"

#include "runtime/dispatcher.h"

#include <vector>

#include <csignal>

namespace tarvo::native {

using native_abi::Operation;

std::shared_ptr<ContainedProcess> ContainedProcessRegistry::find(const std::string& attemptId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_processes.find(attemptId);
    if (it == m_processes.end())
        throw OperationError("contained_process_not_found: " + attemptId);
    return it->second;
}

uint32_t ContainedProcessRegistry::start(const ContainedSpawnRequest& request)
{
    if (request.attemptId.find_first_not_of(" \t\r\n") == std::string::npos)
        throw OperationError("contained process attempt id must not be blank");
    std::lock_guard lock(m_mutex);
    if (m_processes.count(request.attemptId))
        throw OperationError("contained_process_attempt_exists: " + request.attemptId);
    auto process = ContainedProcess::spawn(request);
    m_processes.emplace(request.attemptId, process);
    return static_cast<uint32_t>(process->pid());
}

bool ContainedProcessRegistry::cleanup(const std::string& attemptId)
{
    std::shared_ptr<ContainedProcess> process;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_processes.find(attemptId);
        if (it == m_processes.end())
            return false;
        process = std::move(it->second);
        m_processes.erase(it);
    }
    process->terminateAndJoin();
    return true;
}

void ContainedProcessRegistry::shutdown()
{
    std::map<std::string, std::shared_ptr<ContainedProcess>> processes;
    {
        std::lock_guard lock(m_mutex);
        processes.swap(m_processes);
    }
    for (auto& [id, process] : processes)
        ::kill(-process->pid(), SIGKILL);
    for (auto& [id, process] : processes)
        process->terminateAndJoin();
}

ContainedSpawnRequest readContainedSpawnRequest(WireReader& in)
{
    ContainedSpawnRequest request;
    request.attemptId = in.text();
    request.executable = in.text();
    const size_t argumentCount = in.listCount();
    for (size_t i = 0; i < argumentCount; ++i)
        request.arguments.push_back(in.text());
    // The optional argument is the child's working directory; absent means ours.
    request.workingDirectory = in.option([&] { return in.text(); });
    const size_t environmentCount = in.listCount();
    for (size_t i = 0; i < environmentCount; ++i) {
        std::string name = in.text();
        std::string value = in.text();
        request.environment.emplace_back(std::move(name), std::move(value));
    }
    return request;
}

void registerContainedProcessOperations(OperationTable& table, ContainedProcessRegistry& registry)
{
    table.add(Operation::containedProcessStart, [&registry](WireReader& in, WireWriter& out) {
        const ContainedSpawnRequest request = readContainedSpawnRequest(in);
        out.u32(registry.start(request));
    });
    table.add(Operation::containedProcessPoll, [&registry](WireReader& in, WireWriter& out) {
        const std::string attemptId = in.text();
        const uint32_t maxLines = in.u32();
        const ContainedPollResult poll = registry.find(attemptId)->poll(maxLines);
        out.listCount(poll.lines.size());
        for (const auto& line : poll.lines) {
            out.text(line.stream);
            out.text(line.text);
        }
        out.boolean(poll.finished);
        out.boolean(poll.paused);
        out.option(poll.exitCode, [&](int32_t code) { out.i32(code); });
        out.u64(poll.droppedLineCount);
    });
    table.add(Operation::containedProcessPause, [&registry](WireReader& in, WireWriter& out) {
        out.boolean(registry.find(in.text())->pause());
    });
    table.add(Operation::containedProcessResume, [&registry](WireReader& in, WireWriter& out) {
        out.boolean(registry.find(in.text())->resume());
    });
    table.add(Operation::containedProcessCancel, [&registry](WireReader& in, WireWriter& out) {
        out.boolean(registry.find(in.text())->cancel());
    });
    table.add(Operation::containedProcessCleanup, [&registry](WireReader& in, WireWriter& out) {
        out.boolean(registry.cleanup(in.text()));
    });
}

} // namespace tarvo::native
