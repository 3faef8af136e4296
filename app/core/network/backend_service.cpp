/*
 * Turns each backend operation into one HTTP request and its answer into a typed record. The
 * methods share one path: build a query or JSON body, await the client, read the returned data
 * through fromJson or listFromJson, and wrap the outcome in a Result. Exceptions from the request
 * and from reading the answer meet in the same catch block and become failures. Analytics,
 * download errors and crashes first ask the telemetry policy and send nothing when it says no. The
 * service keeps no state between calls beyond its two shared pointers.
 */
#include "core/network/backend_service.h"

#include "core/config/brand_config.h"
#include "core/network/hardware_fingerprint_service.h"
#include "core/utils/pii_scrubber.h"
#include "core/network/telemetry_policy.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo {

namespace {

// Options for calls whose failure the client is asked not to report: the analytics and
// download-error uploads and the update check. The caller still receives the failure in the
// Result.
BackendRequestOptions suppressed()
{
    BackendRequestOptions options;
    options.suppressBackendErrorReport = true;
    return options;
}

// One GET whose "data" is a list of records.
template <class T>
QCoro::Task<Result<QList<T>>> getList(std::shared_ptr<BackendClient> client, QString path)
{
    // The conversion sits inside the try as well, so a FormatException from a malformed list comes
    // back as a failure just like a network error.
    try {
        const QJsonValue data = co_await client->getData(path);
        co_return Result<QList<T>>::success(listFromJson<T>(data));
    } catch (...) {
        // Takes no argument, so it has to be called inside the handler, while the exception is
        // still the current one.
        co_return Result<QList<T>>::failure(currentExceptionValue());
    }
}

} // namespace

// The client must not be null, since every request dereferences it. The policy may be null, which
// counts as telemetry switched off.
BackendService::BackendService(std::shared_ptr<BackendClient> client, std::shared_ptr<TelemetryPolicy> telemetryPolicy)
    : m_client(std::move(client)), m_telemetryPolicy(std::move(telemetryPolicy))
{
}

// Asks the policy anew on each call instead of remembering the answer, so a changed setting takes
// effect with the next upload.
bool BackendService::telemetryEnabled() const { return m_telemetryPolicy && m_telemetryPolicy->optionalTelemetryEnabled(); }

QVariantMap BackendService::scrubAnalyticsEvent(const QVariantMap& event)
{
    // Works on a scrubbed copy; the caller's map stays as it was.
    QVariantMap copy = scrubStructuredMap(event);
    // Read from the original event, not from the copy, so the JSON scrubber gets the text as it
    // was recorded and its result replaces what the map scrubber left under this key.
    const QVariant data = event.value(QStringLiteral("event_data"));
    // Other types, such as a nested map, keep the result of scrubStructuredMap. An event without
    // this key does not gain one.
    if (data.typeId() == QMetaType::QString && !data.toString().isEmpty())
        copy.insert(QStringLiteral("event_data"), scrubStructuredJson(data.toString()));
    return copy;
}

QCoro::Task<Result<void>> BackendService::trackEvents(QList<QVariantMap> events)
{
    // With telemetry off the events are dropped and the answer is still success, so success here
    // does not prove that anything was uploaded.
    if (!telemetryEnabled())
        co_return Result<void>::success();
    // The coroutine's own shared pointer keeps the client alive across the co_await, even if this
    // service is destroyed while the request is under way. The other methods that await the client
    // directly do the same.
    auto client = m_client;
    try {
        QJsonArray list;
        // Events go out in the order given, all in a single request. An empty list is not filtered
        // out: it posts an empty "events" array.
        for (const QVariantMap& event : events)
            list.append(QJsonObject::fromVariantMap(scrubAnalyticsEvent(event)));
        QJsonObject body{{QStringLiteral("events"), list}};
        const BackendRequestOptions options = suppressed();
        // The answer's data is not read; a post that returns without throwing counts as success.
        co_await client->postData(QStringLiteral("/analytics/events"), body, options);
        co_return Result<void>::success();
    } catch (...) {
        co_return Result<void>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<void>> BackendService::submitDownloadError(QString errorCode, QString errorMessage, QString errorPhase,
                                                             QString metadataJson, QString platformName)
{
    // As in trackEvents, a report skipped because telemetry is off answers success.
    if (!telemetryEnabled())
        co_return Result<void>::success();
    auto client = m_client;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("url"), QString()); // the download's address never leaves the machine
        body.insert(QStringLiteral("platform"), platformName);
        body.insert(QStringLiteral("error_code"), errorCode);
        body.insert(QStringLiteral("error_phase"), errorPhase);
        // The message is free text and passes the scrubber, while the code, phase and platform go
        // out as the caller gave them.
        body.insert(QStringLiteral("error_message"), scrubString(errorMessage));
        // Without metadata the key is left out of the body altogether.
        if (!metadataJson.isEmpty())
            body.insert(QStringLiteral("metadata"), scrubStructuredJson(metadataJson));
        const BackendRequestOptions options = suppressed();
        co_await client->postData(QStringLiteral("/analytics/download-errors"), body, options);
        co_return Result<void>::success();
    } catch (...) {
        co_return Result<void>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<QList<FeatureFlagResponse>>> BackendService::getFlags()
{
    const QString path = QStringLiteral("/config/flags");
    // No try is needed here, because getList already turns exceptions into a failure. It takes the
    // client and path by value, so both live in its own frame while the request runs. It passes no
    // options, which leaves the client's defaults in force.
    co_return co_await getList<FeatureFlagResponse>(m_client, path);
}

QCoro::Task<Result<QList<RemoteConfigResponse>>> BackendService::getRemoteConfig()
{
    const QString path = QStringLiteral("/config/remote");
    co_return co_await getList<RemoteConfigResponse>(m_client, path);
}

QCoro::Task<Result<QList<AnnouncementResponse>>> BackendService::getAnnouncements()
{
    const QString path = QStringLiteral("/announcements");
    co_return co_await getList<AnnouncementResponse>(m_client, path);
}

QCoro::Task<Result<UpdateCheckResponse>> BackendService::checkUpdate(QString installedVersion)
{
    auto client = m_client;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("platform"), DeviceIdentity::platformOsName());
        query.addQueryItem(QStringLiteral("version"), installedVersion);
        // The channel is fixed: each check asks for the stable one. Only the version comes from
        // the caller; platform and brand come from DeviceIdentity.
        query.addQueryItem(QStringLiteral("channel"), QStringLiteral("stable"));
        query.addQueryItem(QStringLiteral("brand"), DeviceIdentity::brandName());
        const BackendRequestOptions options = suppressed();
        const QJsonValue data = co_await client->getData(QStringLiteral("/updates/check"), query, options);
        co_return Result<UpdateCheckResponse>::success(UpdateCheckResponse::fromJson(data));
    } catch (...) {
        co_return Result<UpdateCheckResponse>::failure(currentExceptionValue());
    }
}

// Does the work of getList by hand because that helper has no way to pass options. The flag
// affects only the client's own reporting; a failure reaches the caller either way.
QCoro::Task<Result<QList<TicketListResponse>>> BackendService::listTickets(bool suppressTransportErrorReport)
{
    auto client = m_client;
    try {
        BackendRequestOptions options;
        options.suppressBackendErrorReport = suppressTransportErrorReport;
        const QJsonValue data = co_await client->getData(QStringLiteral("/tickets"), QUrlQuery(), options);
        co_return Result<QList<TicketListResponse>>::success(listFromJson<TicketListResponse>(data));
    } catch (...) {
        co_return Result<QList<TicketListResponse>>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<TicketResponse>> BackendService::getTicket(QString ticketId)
{
    auto client = m_client;
    try {
        // The id goes into the path as it stands: 42 asks for /tickets/42.
        const QString path = QStringLiteral("/tickets/") + ticketId;
        const QJsonValue data = co_await client->getData(path);
        co_return Result<TicketResponse>::success(TicketResponse::fromJson(data));
    } catch (...) {
        co_return Result<TicketResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<TicketResponse>> BackendService::createTicket(QString subject, QString category, QString message,
                                                                 std::optional<QString> diagnosticLog)
{
    auto client = m_client;
    try {
        QJsonObject body{{QStringLiteral("subject"), subject},
                         {QStringLiteral("category"), category},
                         {QStringLiteral("message"), message}};
        // A missing log and an empty one are treated alike: the key is left out. A log that is
        // present passes the log scrubber before it joins the body.
        if (diagnosticLog && !diagnosticLog->isEmpty())
            body.insert(QStringLiteral("diagnostic_log"), scrubDiagnosticLog(*diagnosticLog));
        // This does not depend on the telemetry switch, so a ticket and the log handed in with it
        // are sent even when telemetry is off.
        const QJsonValue data = co_await client->postData(QStringLiteral("/tickets"), body);
        co_return Result<TicketResponse>::success(TicketResponse::fromJson(data));
    } catch (...) {
        co_return Result<TicketResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<MessageResponse>> BackendService::sendTicketMessage(QString ticketId, QString content)
{
    auto client = m_client;
    try {
        const QJsonObject body{{QStringLiteral("content"), content}};
        // For ticket 42 this gives /tickets/42/messages. The answer is the single new message, not
        // the whole ticket.
        const QString path = QStringLiteral("/tickets/") + ticketId + QStringLiteral("/messages");
        const QJsonValue data = co_await client->postData(path, body);
        co_return Result<MessageResponse>::success(MessageResponse::fromJson(data));
    } catch (...) {
        co_return Result<MessageResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<QList<SessionListResponse>>> BackendService::listAiSessions()
{
    const QString path = QStringLiteral("/assistant/sessions");
    co_return co_await getList<SessionListResponse>(m_client, path);
}

QCoro::Task<Result<SessionResponse>> BackendService::createAiSession(QString firstMessage)
{
    auto client = m_client;
    try {
        // A session is opened by its first message, so one request does both and no separate
        // sendAiMessage is needed for that text.
        const QJsonObject body{{QStringLiteral("message"), firstMessage}};
        const QJsonValue data = co_await client->postData(QStringLiteral("/assistant/sessions"), body);
        co_return Result<SessionResponse>::success(SessionResponse::fromJson(data));
    } catch (...) {
        co_return Result<SessionResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<SessionResponse>> BackendService::getAiSession(QString sessionId)
{
    auto client = m_client;
    try {
        const QString path = QStringLiteral("/assistant/sessions/") + sessionId;
        const QJsonValue data = co_await client->getData(path);
        co_return Result<SessionResponse>::success(SessionResponse::fromJson(data));
    } catch (...) {
        co_return Result<SessionResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<ChatResponse>> BackendService::sendAiMessage(QString sessionId, QString message)
{
    auto client = m_client;
    try {
        const QJsonObject body{{QStringLiteral("message"), message}};
        const QString path = QStringLiteral("/assistant/sessions/") + sessionId + QStringLiteral("/messages");
        const QJsonValue data = co_await client->postData(path, body);
        // One post answers with both the user's message and the assistant's, so the caller can
        // show the exchange without fetching the session again.
        co_return Result<ChatResponse>::success(ChatResponse::fromJson(data));
    } catch (...) {
        co_return Result<ChatResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<EscalationResponse>> BackendService::escalateSession(QString sessionId, QString subject)
{
    auto client = m_client;
    try {
        const QJsonObject body{{QStringLiteral("subject"), subject}};
        const QString path = QStringLiteral("/assistant/sessions/") + sessionId + QStringLiteral("/escalate");
        const QJsonValue data = co_await client->postData(path, body);
        // The result carries the session as the backend now describes it; a copy fetched earlier
        // may be out of date after this call.
        co_return Result<EscalationResponse>::success(EscalationResponse::fromJson(data));
    } catch (...) {
        co_return Result<EscalationResponse>::failure(currentExceptionValue());
    }
}

QCoro::Task<Result<CrashResponse>> BackendService::submitCrash(QString message, std::optional<QString> metadataJson,
                                                               QString severity, QString stackTrace,
                                                               std::optional<QString> diagnosticLog)
{
    // Unlike the other telemetry calls this one fails when telemetry is off, since success would
    // need a CrashResponse to hand back. Callers should not take this failure for a network fault.
    if (!telemetryEnabled())
        co_return Result<CrashResponse>::failure(Exception(QStringLiteral("Diagnostic telemetry is disabled")));
    auto client = m_client;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("stack_trace"), scrubString(stackTrace));
        body.insert(QStringLiteral("error_message"), scrubString(message));
        // Version and system details are read here, when the report is sent, and so describe the
        // running program; they are not part of what the caller passes in.
        body.insert(QStringLiteral("app_version"), AppConstants::appVersion());
        body.insert(QStringLiteral("os"), DeviceIdentity::platformOsName());
        body.insert(QStringLiteral("os_version"), DeviceIdentity::osVersion());
        body.insert(QStringLiteral("severity"), severity);
        // Tests for presence first, because the optional may only be dereferenced when it holds a
        // value.
        if (metadataJson && !metadataJson->isEmpty())
            body.insert(QStringLiteral("metadata"), scrubStructuredJson(*metadataJson));
        if (diagnosticLog && !diagnosticLog->isEmpty())
            body.insert(QStringLiteral("diagnostic_log"), scrubDiagnosticLog(*diagnosticLog));
        BackendRequestOptions options;
        // Sets a different flag from suppressed(): the request is marked as the reporter's own,
        // and suppressBackendErrorReport keeps its default.
        options.reporterInternal = true;
        const QJsonValue data = co_await client->postData(QStringLiteral("/crashes"), body, options);
        co_return Result<CrashResponse>::success(CrashResponse::fromJson(data));
    } catch (...) {
        co_return Result<CrashResponse>::failure(currentExceptionValue());
    }
}

} // namespace tarvo
