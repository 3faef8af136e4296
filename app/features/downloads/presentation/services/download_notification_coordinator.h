#pragma once

#include "core/services/notification_center_service.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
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

// Turns finished downloads into notices. A download of a group (a batch, a source selection, a
// selection of TikTok post items) is announced with its group, 3 s after the group's last
// change, once every member has ended; others alone. Each notice goes to the in-app centre, and
// to the desktop unless the window has the focus (then a desktop notice of the same id is
// withdrawn instead).
class DownloadNotificationCoordinator : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<QCoro::Task<>(DownloadNotificationMessage)>;
    struct Dependencies {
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
    static constexpr std::chrono::seconds kGroupDelay{3};
    static constexpr int kFingerprintMemory = 256;

    explicit DownloadNotificationCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~DownloadNotificationCoordinator() override;

    // Every new download list, before any of its downloads is handed over.
    void updateSnapshot(const DownloadList& downloads);
    // A download that ended: announced alone, or its group is (re)armed.
    QCoro::Task<> handleTerminal(DownloadEntity download);
    void dispose();

    // "playlist:<id>" for a batch or source-selection group, "source:tiktok_post:<selection>" for
    // TikTok post items; none: announced alone.
    static std::optional<QString> logicalGroupKey(const DownloadEntity& download);
    int pendingGroups() const { return int(m_groupTimers.size()); }

private:
    void scheduleGroup(const QString& key);
    QString signatureOf(const QString& key) const;
    QCoro::Task<> deliverGroup(QString key);
    QCoro::Task<> deliverSingle(DownloadEntity download);
    QCoro::Task<> deliver(DownloadNotificationMessage message);
    bool enabled() const;

    Dependencies m_deps;
    DownloadList m_snapshot;
    QHash<QString, std::shared_ptr<ScheduledCall>> m_groupTimers;
    QHash<QString, QString> m_groupSignatures;
    // Notification id to the last fingerprint delivered under it, oldest first.
    QList<QString> m_fingerprintOrder;
    QHash<QString, QString> m_fingerprints;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
