#pragma once

#include "core/network/backend_records.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

class BackendService;
class PreferencesStore;

// Watches the user's support tickets and raises an in-app notice when the support team answers:
// polls the ticket list 30 seconds after start and then every 300 seconds, and compares each
// ticket's last-update time with what it saw before (kept in the preferences across launches).
class TicketPollService : public QObject {
    Q_OBJECT
public:
    // Adds an in-app notification of the ticket-reply type.
    using Notify = std::function<void(const QString& title, const QString& body, const QVariantMap& metadata)>;

    TicketPollService(std::shared_ptr<BackendService> backend, Notify notify, std::shared_ptr<PreferencesStore> preferences,
                      std::chrono::milliseconds firstDelay = std::chrono::seconds(30),
                      std::chrono::milliseconds interval = std::chrono::seconds(300), QObject* parent = nullptr);

    // Cancels a running timer and schedules the first poll after the first delay.
    void start();
    // One poll: asks for the ticket list; a failure is logged and the next tick tries again.
    QCoro::Task<void> poll();
    // Compares, notifies and stores. Returns the number of notifications added.
    int checkForNewReplies(const QList<TicketListResponse>& tickets);

    // The stable fingerprint of an "updated_at" text.
    static quint32 fingerprint(const QString& updatedAt);
    static QMap<QString, qint64> parseStored(const QString& text);

    static constexpr const char* kStoreKey = "ticket_poll_last_counts";

Q_SIGNALS:
    // After every finished poll (tests wait on it).
    void polled();

private:
    std::shared_ptr<BackendService> m_backend;
    Notify m_notify;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::chrono::milliseconds m_firstDelay;
    std::chrono::milliseconds m_interval;
    QPointer<QTimer> m_timer;
};

} // namespace tarvo
