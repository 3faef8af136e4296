#pragma once

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class NotificationCenterService;
class PreferencesStore;

// The pending-install marker written when the program hands over to the installer, and its
// reading at the next start: was the offered version installed?
class UpdateInstallAckService {
public:
    UpdateInstallAckService() = delete;

    static constexpr const char* kPendingInstallKey = "app_update_pending_install_v1";

    // Writes the marker (target, previous and source, started now); nothing for a blank target.
    static void markHandoffStarted(PreferencesStore& preferences, const QString& previousVersion, const QString& source,
                                   const QString& targetVersion);
    // Reports "update_install_completed" or "update_install_not_applied" for a marker left by the
    // last hand-off; the marker goes only once the report was flushed.
    static QCoro::Task<void> reconcileOnStartup(std::shared_ptr<PreferencesStore> preferences, QString currentVersion,
                                                std::function<QCoro::Task<bool>()> flush,
                                                std::function<void(const QString&, const QVariantMap&)> track);

    // The in-app notice "app-update-not-applied" for a reported install that did not take,
    // naming the version it was to bring; other events post nothing.
    static void postNotAppliedNotice(NotificationCenterService& center, const QString& event,
                                     const QVariantMap& properties);

    // Numeric parts of a version; "1.2.3+45" is [1, 2, 3, 45].
    static QList<qint64> parseVersion(const QString& text);
    // Negative, zero or positive; missing parts count as 0.
    static int compareVersions(const QString& a, const QString& b);
};

// The downloads and source executions the program paused so that a mandatory update could install.
struct UpdateInstallWorkPause {
    QSet<QString> executionIds;
    QSet<qint64> downloadIds;
    bool operator==(const UpdateInstallWorkPause&) const = default;

    // "app_update_install_paused_work_<brand word>_v1".
    static QString prefsKey(const QString& brandWord);
    UpdateInstallWorkPause merge(const std::optional<UpdateInstallWorkPause>& other) const;
    bool isEmpty() const { return executionIds.isEmpty() && downloadIds.isEmpty(); }
    // {"execution_ids": [...], "download_ids": [...]}, both sorted ascending.
    QString encode() const;
    static std::optional<UpdateInstallWorkPause> decode(const QString& text);
};

} // namespace tarvo
