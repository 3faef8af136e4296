#pragma once

#include "contained/contained_process.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarvo::native {

class OperationTable;
class WireReader;

// The contained processes by attempt id, from start until cleanup.
class ContainedProcessRegistry {
public:
    ~ContainedProcessRegistry() { shutdown(); }

    std::shared_ptr<ContainedProcess> find(const std::string& attemptId);
    // Throws OperationError when the id is blank or already in use, or the spawn fails.
    uint32_t start(const ContainedSpawnRequest& request);
    // Forgets the attempt, ending whatever is left of it; false for an unknown id.
    bool cleanup(const std::string& attemptId);
    // Ends every contained process tree; called when the application shuts down.
    void shutdown();

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<ContainedProcess>> m_processes;
};

// The request of containedProcessStart as its handler reads it, without starting anything; WireError
// for bytes that do not decode. The spawn checks the rest.
ContainedSpawnRequest readContainedSpawnRequest(WireReader& in);

// Adds the six contained-process operations to the table.
void registerContainedProcessOperations(OperationTable& table, ContainedProcessRegistry& registry);

} // namespace tarvo::native
