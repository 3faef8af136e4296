#pragma once

#include "core/services/notification_center_service.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_notification_deliveries.h"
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

// Turns finished downloads into notices. A download of a group (a batch, a source selection, a
// selection of TikTok post items) is announced with its group, 3 s after the group's last
// change, once every member has ended; others alone. Each notice goes to the in-app centre, and
// to the desktop unless the window has the focus (then a desktop notice of the same id is
// withdrawn instead).
class DownloadNotificationCoordinator : public QObject {
    Q_OBJECT
public:
    using Deliver = DownloadNotificationDeliveries::Deliver;
    using Dependencies = DownloadNotificationDeliveries;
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
