#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;

enum class AppNotificationType {
    downloadStarted,
    downloadComplete,
    downloadFailed,
    ytdlpUpdateCompleted,
    ytdlpUpdateFailed,
    ffmpegUpdateCompleted,
    ffmpegUpdateFailed,
    qualityFallbackApplied,
    ticketReply,
    youtubeNewVideo,
    followingNewUpload,
    appUpdateNotApplied,
};

QString appNotificationTypeName(AppNotificationType type);
// downloadComplete for any other text.
AppNotificationType appNotificationTypeFromName(const QString& name);

struct AppNotification {
    QString id;
    AppNotificationType type = AppNotificationType::downloadComplete;
    QString title;
    QString body;
    QDateTime timestamp;
    bool isRead = false;
    std::optional<QMap<QString, QString>> metadata;

    bool operator==(const AppNotification&) const = default;
    // The stored object, its keys in the order readers of the stored list expect them.
    OrderedJson toJson() const;
    // std::invalid_argument when a required key is missing or the time cannot be read.
    static AppNotification fromJson(const QJsonObject& json);
};

// The in-app notification centre: the 50 newest notices, newest first, kept in the preferences
// ("notification_center_data"); every change is announced with the whole list.
class NotificationCenterService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 50;
    static constexpr const char* kPreferenceKey = "notification_center_data";

    explicit NotificationCenterService(std::shared_ptr<PreferencesStore> preferences, QObject* parent = nullptr);

    QList<AppNotification> notifications() const { return m_list; }
    // A given id replaces the earlier notices with that id.
    void add(AppNotificationType type, const QString& title, const QString& body,
             const std::optional<QString>& id = std::nullopt,
             const std::optional<QMap<QString, QString>>& metadata = std::nullopt);

Q_SIGNALS:
    void changed(const QList<tarvo::AppNotification>& notifications);

private:
    void load();
    void save();

    std::shared_ptr<PreferencesStore> m_preferences;
    QList<AppNotification> m_list;
};

extern const Provider<NotificationCenterService> notificationCenterServiceProvider;

} // namespace tarvo
