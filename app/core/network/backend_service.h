#pragma once

#include "core/errors/result.h"
#include "core/network/backend_client.h"
#include "core/network/backend_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo {

class TelemetryPolicy;

// The typed API of the maker's backend: one operation per endpoint, each answering a Result and
// never throwing. Everything reported is scrubbed first; the telemetry endpoints obey the
// optional-telemetry switch at the moment of the call.
class BackendService {
public:
    BackendService(std::shared_ptr<BackendClient> client, std::shared_ptr<TelemetryPolicy> telemetryPolicy);

    QCoro::Task<Result<void>> trackEvents(QList<QVariantMap> events);
    QCoro::Task<Result<void>> submitDownloadError(QString errorCode, QString errorMessage, QString errorPhase,
                                                  QString metadataJson, QString platformName);
    QCoro::Task<Result<QList<FeatureFlagResponse>>> getFlags();
    QCoro::Task<Result<QList<RemoteConfigResponse>>> getRemoteConfig();
    QCoro::Task<Result<QList<AnnouncementResponse>>> getAnnouncements();
    QCoro::Task<Result<UpdateCheckResponse>> checkUpdate(QString installedVersion);
    QCoro::Task<Result<QList<TicketListResponse>>> listTickets(bool suppressTransportErrorReport = false);
    QCoro::Task<Result<TicketResponse>> getTicket(QString ticketId);
    QCoro::Task<Result<TicketResponse>> createTicket(QString subject, QString category, QString message,
                                                     std::optional<QString> diagnosticLog = std::nullopt);
    QCoro::Task<Result<MessageResponse>> sendTicketMessage(QString ticketId, QString content);
    QCoro::Task<Result<QList<SessionListResponse>>> listAiSessions();
    QCoro::Task<Result<SessionResponse>> createAiSession(QString firstMessage);
    QCoro::Task<Result<SessionResponse>> getAiSession(QString sessionId);
    QCoro::Task<Result<ChatResponse>> sendAiMessage(QString sessionId, QString message);
    QCoro::Task<Result<EscalationResponse>> escalateSession(QString sessionId, QString subject);
    QCoro::Task<Result<CrashResponse>> submitCrash(QString message, std::optional<QString> metadataJson, QString severity,
                                                   QString stackTrace, std::optional<QString> diagnosticLog = std::nullopt);

    // One analytics event as it is uploaded: the map scrubbed, its "event_data" text as scrubbed JSON.
    static QVariantMap scrubAnalyticsEvent(const QVariantMap& event);

    const std::shared_ptr<BackendClient>& client() const { return m_client; }

private:
    bool telemetryEnabled() const;

    std::shared_ptr<BackendClient> m_client;
    std::shared_ptr<TelemetryPolicy> m_telemetryPolicy;
};

// The current application update offer; the update logic writes and reads it.
class AppUpdateOfferHolder : public QObject {
    Q_OBJECT
public:
    const std::optional<UpdateCheckResponse>& offer() const { return m_offer; }
    void setOffer(std::optional<UpdateCheckResponse> offer)
    {
        if (offer == m_offer)
            return;
        m_offer = std::move(offer);
        Q_EMIT offerChanged();
    }

Q_SIGNALS:
    void offerChanged();

private:
    std::optional<UpdateCheckResponse> m_offer;
};

} // namespace tarvo
