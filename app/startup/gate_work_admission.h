#pragma once

#include "core/services/process_work_admission_gate.h"
#include "features/downloads/domain/engines/process_work_admission.h"

#include <memory>

namespace tarvo {

// The downloads' view of the process work gate: a lease per download, refused while the gate is
// closed for an update install.
class GateWorkAdmission : public ProcessWorkAdmission {
public:
    explicit GateWorkAdmission(std::shared_ptr<ProcessWorkAdmissionGate> gate) : m_gate(std::move(gate)) {}

    std::shared_ptr<void> tryAcquireForDownload(qint64 downloadId) override { return m_gate->tryAcquireWork(downloadId); }
    std::shared_ptr<void> tryAcquireForNewDownload() override { return m_gate->tryAcquireWork(); }

private:
    std::shared_ptr<ProcessWorkAdmissionGate> m_gate;
};

} // namespace tarvo
