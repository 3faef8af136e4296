#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo {

class ProviderContainer;
namespace db {
class AppDatabase;
}

struct UpdateSmokeRequest {
    QString installerPath;
    QString version;
    bool strandedProfile = false;
    bool operator==(const UpdateSmokeRequest&) const = default;
};

// An unattended check of the installer hand-off for automated runs: a local, signed package is
// presented as the verified download of an offered version and installed. Exit codes: 0 when the
// hand-off ends the process, 3 when the install returned, 4 when the package does not exist.
class UpdateSmokeHandoff {
public:
    UpdateSmokeHandoff() = delete;

    // "TARVO_UPDATE_SMOKE"=1 with "--update-smoke-install=<path>" and "--update-smoke-version=<x.y.z>".
    static std::optional<UpdateSmokeRequest> parse(const QStringList& arguments, const QProcessEnvironment& environment);
    // Ends the process through exitWith (the event loop's exit by default) unless the hand-off did.
    static QCoro::Task<void> run(ProviderContainer& container, UpdateSmokeRequest request,
                                 std::function<void(int)> exitWith = {});
    // A source execution left "active" whose two queued items point at a completed and a cancelled
    // download: such leftovers must not hold an update back. Answers the number of items.
    static QFuture<int> seedStrandedExecution(db::AppDatabase& database);
};

} // namespace tarvo
