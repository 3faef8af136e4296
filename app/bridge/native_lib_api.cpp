#include "bridge/native_lib_api.h"

namespace tarvo {

using native_abi::Operation;

namespace native_requests {

void containedProcessStart(NativeWireWriter& out, const QString& attemptId, const QString& executable,
                           const QStringList& arguments, const std::optional<QString>& reserved,
                           const QList<ContainedProcessEnvironmentDto>& environment)
{
    out.text(attemptId);
    out.text(executable);
    out.list(arguments, [&](const QString& argument) { out.text(argument); });
    out.option(reserved, [&](const QString& value) { out.text(value); });
    out.list(environment, [&](const ContainedProcessEnvironmentDto& entry) { entry.encode(out); });
}

void containedProcessPoll(NativeWireWriter& out, const QString& attemptId, uint32_t maxLines)
{
    out.text(attemptId);
    out.u32(maxLines);
}

void attemptOnly(NativeWireWriter& out, const QString& attemptId)
{
    out.text(attemptId);
}

void initTelemetry(NativeWireWriter& out, const std::optional<QString>& reserved, const QString& release,
                   const QString& panicDir)
{
    out.option(reserved, [&](const QString& value) { out.text(value); });
    out.text(release);
    out.text(panicDir);
}

} // namespace native_requests

namespace {
bool decodeBool(NativeWireReader& in)
{
    return in.boolean();
}
} // namespace

QCoro::Task<bool> NativeLibApiImpl::attemptBool(Operation operation, QString attemptId)
{
    return m_handler->execute(NativeCall<bool>{
        operation, [attemptId](NativeWireWriter& out) { native_requests::attemptOnly(out, attemptId); }, decodeBool});
}

QCoro::Task<bool> NativeLibApiImpl::containedProcessCancel(QString attemptId)
{
    return attemptBool(Operation::containedProcessCancel, std::move(attemptId));
}

QCoro::Task<bool> NativeLibApiImpl::containedProcessCleanup(QString attemptId)
{
    return attemptBool(Operation::containedProcessCleanup, std::move(attemptId));
}

QCoro::Task<bool> NativeLibApiImpl::containedProcessPause(QString attemptId)
{
    return attemptBool(Operation::containedProcessPause, std::move(attemptId));
}

QCoro::Task<bool> NativeLibApiImpl::containedProcessResume(QString attemptId)
{
    return attemptBool(Operation::containedProcessResume, std::move(attemptId));
}

QCoro::Task<ContainedProcessPollDto> NativeLibApiImpl::containedProcessPoll(QString attemptId, uint32_t maxLines)
{
    return m_handler->execute(NativeCall<ContainedProcessPollDto>{
        Operation::containedProcessPoll,
        [attemptId, maxLines](NativeWireWriter& out) { native_requests::containedProcessPoll(out, attemptId, maxLines); },
        [](NativeWireReader& in) { return ContainedProcessPollDto::decode(in); }});
}

QCoro::Task<ContainedProcessStartDto> NativeLibApiImpl::containedProcessStart(
    QString attemptId, QString executable, QStringList arguments, std::optional<QString> reserved,
    QList<ContainedProcessEnvironmentDto> environment)
{
    return m_handler->execute(NativeCall<ContainedProcessStartDto>{
        Operation::containedProcessStart,
        [=](NativeWireWriter& out) {
            native_requests::containedProcessStart(out, attemptId, executable, arguments, reserved, environment);
        },
        [](NativeWireReader& in) { return ContainedProcessStartDto::decode(in); }});
}

QCoro::Task<> NativeLibApiImpl::initTelemetry(std::optional<QString> reserved, QString release, QString panicDir)
{
    return m_handler->execute(
        NativeCall<void>{Operation::initTelemetry,
                         [=](NativeWireWriter& out) { native_requests::initTelemetry(out, reserved, release, panicDir); },
                         {}},
        kNativeStartupCallTimeLimit);
}

} // namespace tarvo
