#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

namespace tarvo {

enum class AppUpdateStatus { idle, downloading, verifying, installing, waitingToRetry, readyToInstall, failed };

// What the update checks need of the application updater (download, verification and install of
// a new version of the program): its state, whether it takes an offer, and the start of a download.
class AppUpdater {
public:
    virtual ~AppUpdater() = default;
    virtual AppUpdateStatus status() const = 0;
    // False while another version is being downloaded, verified or installed.
    virtual bool prepareForOffer(const QString& version) = 0;
    virtual void downloadUpdate(const QString& url, const QString& checksum, const QString& version,
                                std::optional<qint64> fileSize, const QString& source) = 0;
    virtual void reset() = 0;
};

// The self-updater of the process (defined beside the notifier that implements it).
extern const Provider<AppUpdater> appUpdaterProvider;

} // namespace tarvo
