#pragma once

#include "core/services/notification_center_service.h"
#include "core/utils/clock.h"

#include <QCoroTask>

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// One notice about finished downloads, as the in-app centre and the desktop show it.
struct DownloadNotificationMessage {
    // "download:<id>" or "download_group:<group key>".
    QString id;
    AppNotificationType type = AppNotificationType::downloadComplete;
    QString title;
    QString body;
    QMap<QString, QString> metadata;
    std::optional<QString> openFolderPath;
    bool playCompletionSound = false;

    bool operator==(const DownloadNotificationMessage&) const = default;
    // "<type name>|<title>|<body>": the same notice under the same id is not given twice in a row.
    QString fingerprint() const;
};

// Where the notices of finished downloads go and what decides whether they are given.
struct DownloadNotificationDeliveries {
    using Deliver = std::function<QCoro::Task<>(DownloadNotificationMessage)>;
    // The holder's hasPendingAutomaticFailureRecovery.
    std::function<bool(qint64)> hasPendingRecovery;
    Deliver deliverInApp;
    Deliver deliverSystem;
    std::function<QCoro::Task<>(QString)> dismissSystem;
    // Read at each use: false once the holder is gone or notifications are off.
    std::function<bool()> notificationsEnabled;
    // True when a source execution announces the download itself; none: never.
    std::function<QCoro::Task<bool>(qint64)> isGroupedSourceExecutionDownload;
    std::function<QCoro::Task<bool>()> windowFocused;
    std::shared_ptr<Clock> clock;
};

} // namespace tarvo
