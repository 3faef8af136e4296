#pragma once

#include "bridge/contained_process_dto.h"
#include "bridge/native_call_handler.h"

#include <QCoroTask>
#include <QStringList>

namespace tarvo {

// A native call that the start-up awaits must not hold it forever: these calls fail with a
// TimeoutException after this long.
inline constexpr std::chrono::milliseconds kNativeStartupCallTimeLimit{10000};

// One method per native operation; arguments in encoding order.
class NativeLibApi {
public:
    virtual ~NativeLibApi() = default;

    virtual QCoro::Task<bool> containedProcessCancel(QString attemptId) = 0;
    virtual QCoro::Task<bool> containedProcessCleanup(QString attemptId) = 0;
    virtual QCoro::Task<bool> containedProcessPause(QString attemptId) = 0;
    virtual QCoro::Task<ContainedProcessPollDto> containedProcessPoll(QString attemptId, uint32_t maxLines) = 0;
    virtual QCoro::Task<bool> containedProcessResume(QString attemptId) = 0;
    virtual QCoro::Task<ContainedProcessStartDto> containedProcessStart(
        QString attemptId, QString executable, QStringList arguments, std::optional<QString> reserved,
        QList<ContainedProcessEnvironmentDto> environment) = 0;
    virtual QCoro::Task<> initTelemetry(std::optional<QString> reserved, QString release, QString panicDir) = 0;
};

class NativeLibApiImpl : public NativeLibApi {
public:
    NativeLibApiImpl(std::shared_ptr<NativeCallHandler> handler, std::shared_ptr<NativeBinding> binding)
        : m_handler(std::move(handler)), m_binding(std::move(binding)) {}

    QCoro::Task<bool> containedProcessCancel(QString attemptId) override;
    QCoro::Task<bool> containedProcessCleanup(QString attemptId) override;
    QCoro::Task<bool> containedProcessPause(QString attemptId) override;
    QCoro::Task<ContainedProcessPollDto> containedProcessPoll(QString attemptId, uint32_t maxLines) override;
    QCoro::Task<bool> containedProcessResume(QString attemptId) override;
    QCoro::Task<ContainedProcessStartDto> containedProcessStart(
        QString attemptId, QString executable, QStringList arguments, std::optional<QString> reserved,
        QList<ContainedProcessEnvironmentDto> environment) override;
    QCoro::Task<> initTelemetry(std::optional<QString> reserved, QString release, QString panicDir) override;

private:
    QCoro::Task<bool> attemptBool(native_abi::Operation operation, QString attemptId);

    std::shared_ptr<NativeCallHandler> m_handler;
    std::shared_ptr<NativeBinding> m_binding;
};

// Request encoders, shared by the operations and the codec tests.
namespace native_requests {
void containedProcessStart(NativeWireWriter& out, const QString& attemptId, const QString& executable,
                           const QStringList& arguments, const std::optional<QString>& reserved,
                           const QList<ContainedProcessEnvironmentDto>& environment);
void containedProcessPoll(NativeWireWriter& out, const QString& attemptId, uint32_t maxLines);
void attemptOnly(NativeWireWriter& out, const QString& attemptId);
void initTelemetry(NativeWireWriter& out, const std::optional<QString>& reserved, const QString& release,
                   const QString& panicDir);
} // namespace native_requests

} // namespace tarvo
