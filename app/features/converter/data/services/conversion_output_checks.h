#pragma once

#include "core/binaries/binary_type.h"
#include "core/conversion/conversion_job.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo {

enum class ConversionOutputProbeResult { valid, invalid, unavailable };

// What the output of a job proves: completed with a size, or failed with a reason.
struct ConversionOutputVerdict {
    std::optional<qint64> completedSize;
    std::optional<QString> failure;
    // The output is to be deleted (a file of 0 bytes, one ffprobe rejected, an empty split folder).
    bool deleteOutput = false;
    bool operator==(const ConversionOutputVerdict&) const = default;
};

// The checks between an operation's "completed" and the job's: the output exists, is not
// empty and, for sound and picture, reads in ffprobe; and the same checks after a restart for a
// job that an earlier run left running.
class ConversionOutputChecks {
public:
    using ToolPath = std::function<QCoro::Task<std::optional<QString>>(BinaryType)>;

    static constexpr std::chrono::seconds kProbeTimeLimit{15};

    explicit ConversionOutputChecks(ToolPath toolPath) : m_toolPath(std::move(toolPath)) {}

    QCoro::Task<ConversionOutputProbeResult> quickProbe(QString output);
    // The length ffprobe reads from a file: its container's, else its longest stream's; none when
    // the file tells none (a streamable container cut before its end) or cannot be read.
    QCoro::Task<std::optional<std::chrono::milliseconds>> probedDuration(QString path);
    // A completion event's output, with the size the event reported when it did.
    QCoro::Task<ConversionOutputVerdict> verify(ConversionJob job, std::optional<qint64> reportedSize);
    // A job stored as probing or converting when the program ended. An output that reads is
    // completed only when it is as long as the job asked for: a streamable container cut by the
    // end of the program still reads.
    QCoro::Task<ConversionOutputVerdict> reconcileInterrupted(ConversionJob job);

    // How long a whole output of the settings is, from the length of the input (or, for a
    // concatenation, of each input); none where the settings leave it open.
    static std::optional<std::chrono::milliseconds> expectedOutputDuration(const ConversionConfig& config,
                                                                           const QList<std::chrono::milliseconds>& inputs);
    // How much shorter than expected a whole output may read (rounding of frames and packets).
    static std::chrono::milliseconds durationTolerance(std::chrono::milliseconds expected);

    // The discard message when a compression did not make the file smaller; none when it did,
    // or when the job is not a compression (its preset name is one of compressNames, any case).
    static std::optional<QString> pointlessCompression(const ConversionJob& job, qint64 outputSize,
                                                       const QStringList& compressNames);

private:
    ToolPath m_toolPath;
};

} // namespace tarvo
