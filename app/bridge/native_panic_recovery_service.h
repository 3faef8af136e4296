#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

// One native panic report read back from its file.
struct NativePanicReport {
    static constexpr const char* kNoBacktraceText = "No native backtrace is available for this panic";
    static constexpr const char* kRuntimeName = "cpp";

    QString message;
    QString backtrace;
    // {"runtime": ..., "recovered_from_disk": true, "panic": <the decoded report>}, in that order.
    QString contextJson;

    bool operator==(const NativePanicReport&) const = default;
    // FormatException when the text is not a JSON object or has no message.
    static NativePanicReport fromJson(const QString& text);
};

// Finds the folder the native library writes its panic reports to and hands each pending report
// to a handler; a report's file is deleted once its handler says it was delivered.
class NativePanicRecoveryService {
public:
    static constexpr const char* kPanicFolderName = "native_panics";
    using Handler = std::function<QCoro::Task<bool>(NativePanicReport)>;

    static const NativePanicRecoveryService& instance();

    // The panic-report folder (not created).
    QCoro::Task<QString> resolvePanicDirectory() const;
    // The number of reports delivered; files that fail stay for a later start.
    QCoro::Task<int> recoverPending(QString directory, Handler handler) const;
};

} // namespace tarvo
