#include "core/network/backend_service.h"

#include "core/config/brand_config.h"
#include "core/services/hardware_fingerprint_service.h"
#include "core/services/pii_scrubber.h"
#include "core/services/telemetry_policy.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

namespace {

template <class T>
QCoro::Task<Result<T>> catching(std::function<QCoro::Task<T>()> action)
{
    co_return co_await runCatching<T>(std::move(action));
}

BackendRequestOptions suppressed()
{
    BackendRequestOptions options;
    options.suppressBackendErrorReport = true;
    return options;
}

} // namespace

BackendService::BackendService(std::shared_ptr<BackendClient> client, std::shared_ptr<TelemetryPolicy> telemetryPolicy)
    : m_client(std::move(client)), m_telemetryPolicy(std::move(telemetryPolicy))
{
}

bool BackendService::telemetryEnabled() const { return m_telemetryPolicy && m_telemetryPolicy->optionalTelemetryEnabled(); }

QVariantMap BackendService::scrubAnalyticsEvent(const QVariantMap& event)
{
    QVariantMap copy = scrubStructuredMap(event);
    const QVariant data = event.value(QStringLiteral("event_data"));
    if (data.typeId() == QMetaType::QString && !data.toString().isEmpty())
        copy.insert(QStringLiteral("event_data"), scrubStructuredJson(data.toString()));
    return copy;
}

QCoro::Task<Result<void>> BackendService::trackEvents(QList<QVariantMap> events)
{
    if (!telemetryEnabled())
        co_return Result<void>::success();
    auto client = m_client;
    co_return co_await catching<void>([client, events]() -> QCoro::Task<void> {
        QJsonArray list;
        for (const QVariantMap& event : events)
            list.append(QJsonObject::fromVariantMap(scrubAnalyticsEvent(event)));
        QJsonObject body{{QStringLiteral("events"), list}};
        co_await client->postData(QStringLiteral("/analytics/events"), body, suppressed());
    });
}

QCoro::Task<Result<void>> BackendService::submitDownloadError(QString errorCode, QString errorMessage, QString errorPhase,
                                                             QString metadataJson, QString platformName)
{
    if (!telemetryEnabled())
        co_return Result<void>::success();
    auto client = m_client;
    co_return co_await catching<void>([=]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("url"), QString()); // the download's address never leaves the machine
        body.insert(QStringLiteral("platform"), platformName);
        body.insert(QStringLiteral("error_code"), errorCode);
        body.insert(QStringLiteral("error_phase"), errorPhase);
        body.insert(QStringLiteral("error_message"), scrubString(errorMessage));
        if (!metadataJson.isEmpty())
            body.insert(QStringLiteral("metadata"), scrubStructuredJson(metadataJson));
        co_await client->postData(QStringLiteral("/analytics/download-errors"), body, suppressed());
    });
}

QCoro::Task<Result<QList<FeatureFlagResponse>>> BackendService::getFlags()
{
    auto client = m_client;
    co_return co_await catching<QList<FeatureFlagResponse>>([client]() -> QCoro::Task<QList<FeatureFlagResponse>> {
        co_return listFromJson<FeatureFlagResponse>(co_await client->getData(QStringLiteral("/config/flags")));
    });
}

QCoro::Task<Result<QList<RemoteConfigResponse>>> BackendService::getRemoteConfig()
{
    auto client = m_client;
    co_return co_await catching<QList<RemoteConfigResponse>>([client]() -> QCoro::Task<QList<RemoteConfigResponse>> {
        co_return listFromJson<RemoteConfigResponse>(co_await client->getData(QStringLiteral("/config/remote")));
    });
}

QCoro::Task<Result<QList<AnnouncementResponse>>> BackendService::getAnnouncements()
{
    auto client = m_client;
    co_return co_await catching<QList<AnnouncementResponse>>([client]() -> QCoro::Task<QList<AnnouncementResponse>> {
        co_return listFromJson<AnnouncementResponse>(co_await client->getData(QStringLiteral("/announcements")));
    });
}

QCoro::Task<Result<UpdateCheckResponse>> BackendService::checkUpdate(QString installedVersion)
{
    auto client = m_client;
    co_return co_await catching<UpdateCheckResponse>([client, installedVersion]() -> QCoro::Task<UpdateCheckResponse> {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("platform"), DeviceIdentity::platformOsName());
        query.addQueryItem(QStringLiteral("version"), installedVersion);
        query.addQueryItem(QStringLiteral("channel"), QStringLiteral("stable"));
        query.addQueryItem(QStringLiteral("brand"), DeviceIdentity::brandName());
        co_return UpdateCheckResponse::fromJson(co_await client->getData(QStringLiteral("/updates/check"), query, suppressed()));
    });
}

QCoro::Task<Result<QList<TicketListResponse>>> BackendService::listTickets(bool suppressTransportErrorReport)
{
    auto client = m_client;
    co_return co_await catching<QList<TicketListResponse>>([=]() -> QCoro::Task<QList<TicketListResponse>> {
        BackendRequestOptions options;
        options.suppressBackendErrorReport = suppressTransportErrorReport;
        co_return listFromJson<TicketListResponse>(co_await client->getData(QStringLiteral("/tickets"), {}, options));
    });
}

QCoro::Task<Result<TicketResponse>> BackendService::getTicket(QString ticketId)
{
    auto client = m_client;
    co_return co_await catching<TicketResponse>([=]() -> QCoro::Task<TicketResponse> {
        co_return TicketResponse::fromJson(co_await client->getData(QStringLiteral("/tickets/") + ticketId));
    });
}

QCoro::Task<Result<TicketResponse>> BackendService::createTicket(QString subject, QString category, QString message,
                                                                 std::optional<QString> diagnosticLog)
{
    auto client = m_client;
    co_return co_await catching<TicketResponse>([=]() -> QCoro::Task<TicketResponse> {
        QJsonObject body{{QStringLiteral("subject"), subject},
                         {QStringLiteral("category"), category},
                         {QStringLiteral("message"), message}};
        if (diagnosticLog && !diagnosticLog->isEmpty())
            body.insert(QStringLiteral("diagnostic_log"), scrubDiagnosticLog(*diagnosticLog));
        co_return TicketResponse::fromJson(co_await client->postData(QStringLiteral("/tickets"), body));
    });
}

QCoro::Task<Result<MessageResponse>> BackendService::sendTicketMessage(QString ticketId, QString content)
{
    auto client = m_client;
    co_return co_await catching<MessageResponse>([=]() -> QCoro::Task<MessageResponse> {
        const QJsonObject body{{QStringLiteral("content"), content}};
        co_return MessageResponse::fromJson(
            co_await client->postData(QStringLiteral("/tickets/") + ticketId + QStringLiteral("/messages"), body));
    });
}

QCoro::Task<Result<QList<SessionListResponse>>> BackendService::listAiSessions()
{
    auto client = m_client;
    co_return co_await catching<QList<SessionListResponse>>([client]() -> QCoro::Task<QList<SessionListResponse>> {
        co_return listFromJson<SessionListResponse>(co_await client->getData(QStringLiteral("/assistant/sessions")));
    });
}

QCoro::Task<Result<SessionResponse>> BackendService::createAiSession(QString firstMessage)
{
    auto client = m_client;
    co_return co_await catching<SessionResponse>([=]() -> QCoro::Task<SessionResponse> {
        const QJsonObject body{{QStringLiteral("message"), firstMessage}};
        co_return SessionResponse::fromJson(co_await client->postData(QStringLiteral("/assistant/sessions"), body));
    });
}

QCoro::Task<Result<SessionResponse>> BackendService::getAiSession(QString sessionId)
{
    auto client = m_client;
    co_return co_await catching<SessionResponse>([=]() -> QCoro::Task<SessionResponse> {
        co_return SessionResponse::fromJson(co_await client->getData(QStringLiteral("/assistant/sessions/") + sessionId));
    });
}

QCoro::Task<Result<ChatResponse>> BackendService::sendAiMessage(QString sessionId, QString message)
{
    auto client = m_client;
    co_return co_await catching<ChatResponse>([=]() -> QCoro::Task<ChatResponse> {
        const QJsonObject body{{QStringLiteral("message"), message}};
        co_return ChatResponse::fromJson(co_await client->postData(
            QStringLiteral("/assistant/sessions/") + sessionId + QStringLiteral("/messages"), body));
    });
}

QCoro::Task<Result<EscalationResponse>> BackendService::escalateSession(QString sessionId, QString subject)
{
    auto client = m_client;
    co_return co_await catching<EscalationResponse>([=]() -> QCoro::Task<EscalationResponse> {
        const QJsonObject body{{QStringLiteral("subject"), subject}};
        co_return EscalationResponse::fromJson(co_await client->postData(
            QStringLiteral("/assistant/sessions/") + sessionId + QStringLiteral("/escalate"), body));
    });
}

QCoro::Task<Result<CrashResponse>> BackendService::submitCrash(QString message, std::optional<QString> metadataJson,
                                                               QString severity, QString stackTrace,
                                                               std::optional<QString> diagnosticLog)
{
    if (!telemetryEnabled())
        co_return Result<CrashResponse>::failure(Exception(QStringLiteral("Diagnostic telemetry is disabled")));
    auto client = m_client;
    co_return co_await catching<CrashResponse>([=]() -> QCoro::Task<CrashResponse> {
        QJsonObject body;
        body.insert(QStringLiteral("stack_trace"), scrubString(stackTrace));
        body.insert(QStringLiteral("error_message"), scrubString(message));
        body.insert(QStringLiteral("app_version"), AppConstants::appVersion());
        body.insert(QStringLiteral("os"), DeviceIdentity::platformOsName());
        body.insert(QStringLiteral("os_version"), DeviceIdentity::osVersion());
        body.insert(QStringLiteral("severity"), severity);
        if (metadataJson && !metadataJson->isEmpty())
            body.insert(QStringLiteral("metadata"), scrubStructuredJson(*metadataJson));
        if (diagnosticLog && !diagnosticLog->isEmpty())
            body.insert(QStringLiteral("diagnostic_log"), scrubDiagnosticLog(*diagnosticLog));
        BackendRequestOptions options;
        options.reporterInternal = true;
        co_return CrashResponse::fromJson(co_await client->postData(QStringLiteral("/crashes"), body, options));
    });
}

} // namespace tarvo
