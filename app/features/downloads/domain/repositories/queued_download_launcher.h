#pragma once

#include "core/auth/domain/web_view_cookie_snapshots.h"
#include "core/errors/app_exception.h"
#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The plan saved with a download was written by a version this one cannot read.
class IncompatibleSavedPlanException : public Exception {
public:
    using Exception::Exception;
    QString toString() const override { return QStringLiteral("IncompatibleSavedPlanException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<IncompatibleSavedPlanException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

// A queued record made ready to start: the run itself, handed to the slot admission, and the
// container it will produce for the log.
struct QueuedDownloadLaunch {
    // "default" when the plan names none.
    QString container = QStringLiteral("default");
    // Returns once the engine runs the download; a failure leaves the record as it was.
    std::function<QCoro::Task<Result<void>>()> start;
};

// What a start asks of the run beyond the record itself.
struct QueuedLaunchOptions {
    // The download's share of a bandwidth limit, in bytes per second; none: no cap of its own.
    std::optional<qint64> maxSpeedBytes;
    bool operator==(const QueuedLaunchOptions&) const = default;
};

// How the queue starts the engine run of a record that waited in the queue: by its method, with
// the retry plan built from the current settings.
class QueuedDownloadLauncher {
public:
    virtual ~QueuedDownloadLauncher() = default;

    // Throws IncompatibleSavedPlanException when the saved plan cannot be read and
    // WebViewCookieSnapshotTimeoutException when the sign-in was not refreshed in time; any other
    // exception is a fault of the caller's pass.
    virtual QCoro::Task<QueuedDownloadLaunch> prepare(DownloadEntity download, QueuedLaunchOptions options) = 0;
};

} // namespace tarvo
