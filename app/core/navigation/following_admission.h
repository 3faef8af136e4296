#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

// One followed item to download without asking: its page and the source's stored settings (the
// format preset's JSON, whose save location gives way to the destination).
struct FollowingAdmissionRequest {
    QString sourceUrl;
    QString presetId;
    QJsonObject preset;
    QString destinationPath;
    std::optional<QString> collectionId;
};

// Starts a download for a followed item; the new download's id, or none when nothing was admitted.
using FollowingDownloadAdmission = std::function<QCoro::Task<std::optional<qint64>>(QString sourceUrl)>;
using FollowingAutoDownloadAdmission =
    std::function<QCoro::Task<std::optional<qint64>>(FollowingAdmissionRequest request)>;

// The shell's admission roads into the home screen, registered once the home screen exists; empty
// until then, and automatic downloads wait for them.
struct FollowingAdmissionRoads {
    FollowingDownloadAdmission manual;
    FollowingAutoDownloadAdmission automatic;
};

inline const Provider<FollowingAdmissionRoads> followingAutoAdmissionProvider{
    [](ProviderRef&) { return std::make_shared<FollowingAdmissionRoads>(); }, "followingAutoAdmissionProvider"};

// What the host of the following workspace hands it: its search text and the roads out of it.
struct FollowingWorkspaceHost {
    QString query;
    std::function<void()> onClearQuery;
    std::function<void(QString)> onFindSource;
    std::function<void(QString)> onOpenSource;
    FollowingDownloadAdmission onAdmitFollowingDownload;
};

// Builds the following workspace for a host; bound by the composition root to the followed-channels
// feature, empty in a build without it.
using FollowingWorkspaceFactory = std::function<QWidget*(FollowingWorkspaceHost host, QWidget* parent)>;
inline const Provider<FollowingWorkspaceFactory> followingWorkspaceFactoryProvider{
    [](ProviderRef&) { return std::make_shared<FollowingWorkspaceFactory>(); }, "followingWorkspaceFactoryProvider"};

} // namespace tarvo
