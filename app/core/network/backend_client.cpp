/*
 * Sends JSON requests to the backend and turns its enveloped answers into data or exceptions.
 * getData() and its siblings build a Call and pass it to unwrap(), which reads the envelope of
 * what dispatch() brings back. dispatch() adds the stored API key, runs transport() and, on a
 * failure, lets the auth stage register the device anew and repeat the request. Concurrent callers
 * share one running registration, and two gates admit one coroutine at a time to the key look-up
 * and to the failure repair. The client must be owned by a shared_ptr, since its coroutines call
 * shared_from_this().
 */
#include "core/network/backend_client.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/network/network_errors.h"
#include "core/network/network_monitor_service.h"
#include "core/errors/error_reporter.h"
#include "core/network/hardware_fingerprint_service.h"
#include "core/errors/instrumentation.h"
#include "core/utils/pii_scrubber.h"
#include "core/storage/secure_credential_store.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#ifndef TARVO_BACKEND_BASE_URL
#define TARVO_BACKEND_BASE_URL ""
#endif

namespace tarvo {

namespace {

const QString kApiKey = QStringLiteral("backend_api_key");
const QString kDeviceId = QStringLiteral("device_id");
// A marker for authRequestStage(), which removes it and leaves out the stored key; the header
// itself is not sent.
const QByteArray kSkipAuthHeader = QByteArrayLiteral("X-Skip-Auth");
const QByteArray kApiKeyHeader = QByteArrayLiteral("X-API-Key");

void logDebug(const QString& line) { appLogger().debug(QStringLiteral("[Backend] ") + line); }

} // namespace

// Accepts an http or https address without user info whose host is "localhost" or a loopback
// literal. Host names are not resolved, so another name is refused even if it points to this
// machine.
std::optional<QUrl> BackendClientConfig::localOverride(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || !url.userInfo().isEmpty())
        return std::nullopt;
    const QHostAddress host(url.host());
    if (url.host() != QLatin1String("localhost") && !host.isLoopback())
        return std::nullopt;
    return url;
}

// The order of choice is the environment's local address, the address set at build time, then one
// derived from the brand. A refused override falls through to the other two instead of failing.
BackendClientConfig BackendClientConfig::forCurrentBrand()
{
    BackendClientConfig config;
    // A server on this machine (a developer's, a test's) may stand in for the backend; an address
    // elsewhere is refused, so that the environment cannot send the device's key and its tickets
    // to another host.
    if (const QString local = qEnvironmentVariable("TARVO_BACKEND_URL"); !local.isEmpty()) {
        if (const std::optional<QUrl> url = localOverride(local)) {
            config.baseUrl = *url;
            return config;
        }
        logDebug(QStringLiteral("TARVO_BACKEND_URL ignored: not an address on this machine"));
    }
    const QString configured = QStringLiteral(TARVO_BACKEND_BASE_URL);
    if (!configured.isEmpty()) {
        config.baseUrl = QUrl(configured);
    } else {
        // The brand's API host beside its web site.
        const QUrl site(BrandConfig::current().websiteOrigin());
        // Only the host of the site is used: example.org becomes api.example.org with the path
        // /api/v1, and a port or path of the site is left out.
        config.baseUrl = QUrl(QStringLiteral("https://api.") + site.host() + QStringLiteral("/api/v1"));
    }
    return config;
}

// Each source is a function, so its value is worked out when it is asked for and not when the
// client is built. The install id is a new UUID at each call.
DeviceRegistrationSources DeviceRegistrationSources::defaults()
{
    DeviceRegistrationSources s;
    s.strongFingerprint = [] { return HardwareFingerprintService::generateFingerprint(); };
    s.legacyFingerprint = [] { return HardwareFingerprintService::generateLegacyFingerprint(); };
    s.platformOsName = [] { return DeviceIdentity::platformOsName(); };
    s.osVersion = [] { return DeviceIdentity::osVersion(); };
    s.deviceName = [] { return DeviceIdentity::deviceName(); };
    s.brandName = [] { return DeviceIdentity::brandName(); };
    s.installId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    return s;
}

// These are the codes for which a new registration can supply a working key. A 401 with any other
// code goes back to the caller without a repair.
bool isRecoverableApiKeyErrorCode(const QString& code)
{
    return code == QLatin1String("INVALID_API_KEY") || code == QLatin1String("MISSING_API_KEY")
        || code == QLatin1String("REVOKED_API_KEY") || code == QLatin1String("EXPIRED_API_KEY");
}

NetworkException backendNetworkException(const QString& message, std::optional<int> statusCode, const QVariant& code)
{
    return NetworkException(AppException::network(message, statusCode, code));
}

// Lets one coroutine at a time through, in arrival order.
class BackendClient::SerialGate {
public:
    // Holding the pass keeps the next coroutine out: the destructor finishes the promise that one
    // awaits, on a normal return and on an exception alike. A moved-from pass holds no promise and
    // finishes nothing.
    class Pass {
    public:
        explicit Pass(std::shared_ptr<QPromise<void>> promise) : m_promise(std::move(promise)) {}
        Pass(Pass&&) = default;
        ~Pass()
        {
            if (m_promise)
                m_promise->finish();
        }

    private:
        std::shared_ptr<QPromise<void>> m_promise;
    };

    QCoro::Task<Pass> enter()
    {
        // Each entrant takes the tail as its predecessor and puts its own future there before it
        // can suspend, so arrivals form a chain: while A holds the gate, B waits for A and C waits
        // for B.
        QFuture<void> previous = m_tail;
        auto mine = std::make_shared<QPromise<void>>();
        mine->start();
        m_tail = mine->future();
        // The first entrant has no predecessor and a finished one needs no waiting; both cases go
        // on without suspending.
        if (m_hasTail && !previous.isFinished())
            co_await previous;
        m_hasTail = true;
        co_return Pass(mine);
    }

private:
    QFuture<void> m_tail;
    bool m_hasTail = false;
};

// The state of one request, shared by its stages: the auth stages change headers and flags,
// transport() sends what is there, and the reporting stages read the flags to choose what to
// record. A retry works on a copy.
struct BackendClient::Call {
    QByteArray method;
    QString path;
    QUrlQuery query;
    std::optional<QByteArray> body;
    QMap<QByteArray, QByteArray> headers;
    // Leaves out breadcrumbs, error reports and the auth repair, so a request sent on behalf of
    // the reporter cannot set off further reports.
    bool reporterInternal = false;
    // Concerns transport failures: reportingFailureStage() then leaves a breadcrumb without
    // capturing an exception. Envelope errors in a 2xx answer do not look at this flag.
    bool suppressBackendErrorReport = false;
    std::optional<qint64> reporterStartMs;
    bool authRefreshAttempted = false;
    bool authRefreshFailed = false;
    bool isRetry = false;
    // Registration and repetition failures go straight back to the step that sent them.
    bool bypassAuthFailureStage = false;
    QUrl url;
};

struct BackendClient::Answer {
    int status = 0;
    QByteArray body;
    QJsonValue json; // the decoded body when it is JSON, else undefined
    QUrl url;
};

// The kind decides the caller's message in mapTransportError() and the error type in the report.
// The three time-outs come from the timer phases of transport(), badResponse from an HTTP status,
// and the others from the reply's own error.
enum class FailureKind { connectionTimeout, sendTimeout, receiveTimeout, badResponse, connectionError, cancel, badCertificate, unknown };

namespace {
QString failureKindText(FailureKind kind)
{
    switch (kind) {
    case FailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case FailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case FailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case FailureKind::badResponse: return QStringLiteral("badResponse");
    case FailureKind::connectionError: return QStringLiteral("connectionError");
    case FailureKind::cancel: return QStringLiteral("cancel");
    case FailureKind::badCertificate: return QStringLiteral("badCertificate");
    case FailureKind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}
} // namespace

// An answer is present only for a status outside 200 to 299. Time-outs and connection errors carry
// just a kind and a message, so readers have to check before they use the status or the body.
struct BackendClient::Failure {
    FailureKind kind = FailureKind::unknown;
    QString message;
    std::optional<Answer> answer;
};

// transport() sets exactly one of the two, and dispatch() keeps it so. That is why the failure may
// be dereferenced once the answer is known to be empty, and the other way round.
struct BackendClient::Outcome {
    std::optional<Answer> answer;
    std::optional<Failure> failure;
};

BackendClient::BackendClient(std::shared_ptr<SecureCredentialStore> credentials,
                             std::shared_ptr<ErrorReporter> reporter,
                             std::shared_ptr<NetworkMonitorService> networkMonitor, BackendClientConfig config,
                             DeviceRegistrationSources registration)
    : m_credentials(std::move(credentials)),
      m_reporter(std::move(reporter)),
      m_networkMonitor(std::move(networkMonitor)),
      m_config(std::move(config)),
      m_registration(std::move(registration)),
      m_network(new QNetworkAccessManager(this)),
      m_requestGate(std::make_unique<SerialGate>()),
      m_failureGate(std::make_unique<SerialGate>()),
      m_appVersion(AppConstants::appVersion())
{
    if (m_networkMonitor) {
        // The monitor is asked once for the starting state; the signal keeps it current
        // afterwards. The coroutine takes both arguments by value because it can outlast this
        // block: the monitor lives until it has answered, and the guarded pointer is null once the
        // client is gone.
        QPointer<BackendClient> guard(this);
        auto ask = [](std::shared_ptr<NetworkMonitorService> monitor, QPointer<BackendClient> client) -> QCoro::Task<void> {
            const bool online = co_await monitor->isOnline();
            if (client)
                client->m_online = online;
        };
        ask(m_networkMonitor, guard);
        m_onlineConnection = connect(m_networkMonitor.get(), &NetworkMonitorService::onlineChanged, this,
                                     [this](bool online) { m_online = online; });
    }
}

BackendClient::~BackendClient() = default;

// Only stops following the monitor's signal. Requests still work afterwards, and their reports go
// on using the last known online state.
void BackendClient::dispose() { disconnect(m_onlineConnection); }

// There are three states: the text is "unknown" until the monitor has answered, and stays so when
// the client has no monitor.
QString BackendClient::onlineStateText() const
{
    if (!m_online)
        return QStringLiteral("unknown");
    return *m_online ? QStringLiteral("true") : QStringLiteral("false");
}

std::shared_ptr<BackendClient::Call> BackendClient::makeCall(const QByteArray& method, const QString& path,
                                                             BackendRequestOptions options)
{
    auto call = std::make_shared<Call>();
    call->method = method;
    call->path = path;
    call->headers = std::move(options.headers);
    call->reporterInternal = options.reporterInternal;
    call->suppressBackendErrorReport = options.suppressBackendErrorReport;
    return call;
}

QCoro::Task<QJsonValue> BackendClient::getData(QString path, QUrlQuery query, BackendRequestOptions options)
{
    auto call = makeCall("GET", path, std::move(options));
    call->query = std::move(query);
    co_return co_await unwrap(call, false);
}

QCoro::Task<QJsonValue> BackendClient::postData(QString path, QJsonObject body, BackendRequestOptions options, bool noAuth)
{
    if (noAuth)
        options.headers.insert(kSkipAuthHeader, "true");
    auto call = makeCall("POST", path, std::move(options));
    call->body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await unwrap(call, false);
}

QCoro::Task<void> BackendClient::postVoid(QString path, QJsonObject body, BackendRequestOptions options)
{
    auto call = makeCall("POST", path, std::move(options));
    call->body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_await unwrap(call, true);
}

QCoro::Task<void> BackendClient::deleteVoid(QString path)
{
    auto call = makeCall("DELETE", path, {});
    co_await unwrap(call, true);
}

namespace {

// The caller's view of a failure of the HTTP client.
NetworkException mapTransportError(FailureKind kind, const QString& message, const std::optional<int>& status,
                                   const QJsonValue& body)
{
    switch (kind) {
    case FailureKind::connectionTimeout:
    case FailureKind::sendTimeout:
    case FailureKind::receiveTimeout: return backendNetworkException(QStringLiteral("Connection timed out"));
    case FailureKind::badResponse: {
        const int code = status.value_or(0);
        // Two body shapes are understood. An "error" object supplies message and code; failing
        // that, a string "reason" inside "data" becomes the code, so status 409 with the reason
        // "limit" gives "Server error (409)" with the code "limit". Anything else gives the status
        // alone.
        if (body.isObject()) {
            const QJsonObject object = body.toObject();
            if (object.value(QStringLiteral("error")).isObject()) {
                const QJsonObject error = object.value(QStringLiteral("error")).toObject();
                const QJsonValue msg = error.value(QStringLiteral("message"));
                const QJsonValue errorCode = error.value(QStringLiteral("code"));
                return backendNetworkException(msg.isString() ? msg.toString() : QStringLiteral("Server error"), code,
                                               errorCode.isUndefined() || errorCode.isNull() ? QVariant() : errorCode.toVariant());
            }
            const QJsonValue data = object.value(QStringLiteral("data"));
            if (data.isObject() && data.toObject().value(QStringLiteral("reason")).isString())
                return backendNetworkException(QStringLiteral("Server error (%1)").arg(code), code,
                                               data.toObject().value(QStringLiteral("reason")).toString());
        }
        return backendNetworkException(QStringLiteral("Server error (%1)").arg(code), code);
    }
    case FailureKind::connectionError: return backendNetworkException(QStringLiteral("Cannot connect to server"));
    // Cancelled, certificate and unknown failures keep the reply's own error text, with a general
    // phrase when that is empty.
    default: return backendNetworkException(message.isEmpty() ? QStringLiteral("Network error") : message);
    }
}

QString bodyExcerpt(const QJsonValue& json, const QByteArray& raw)
{
    QString text;
    if (json.isObject())
        text = QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    else if (json.isArray())
        text = QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    else if (json.isString())
        text = json.toString();
    else
        text = QString::fromUtf8(raw);
    // Scrubbed before it is cut: a cut first could leave a fragment at the end that the scrubbing
    // no longer recognises.
    return scrubString(text).left(512);
}

} // namespace

QCoro::Task<QJsonValue> BackendClient::unwrap(std::shared_ptr<Call> call, bool voidResult)
{
    // Keeps the client alive while the request is suspended, even when the caller drops its last
    // reference meanwhile.
    auto self = shared_from_this();
    const Outcome outcome = co_await dispatch(call);
    if (outcome.failure) {
        const Failure& f = *outcome.failure;
        const std::optional<int> status = f.answer ? std::optional<int>(f.answer->status) : std::nullopt;
        throw mapTransportError(f.kind, f.message, status, f.answer ? f.answer->json : QJsonValue());
    }
    const Answer& answer = *outcome.answer;
    // A 2xx answer without a JSON object, such as an empty 204, is an error here, and this holds
    // for the void calls as well.
    if (!answer.json.isObject())
        throw FormatException(QStringLiteral("The backend answer is not a JSON object"));
    const QJsonObject body = answer.json.toObject();
    const QJsonValue success = body.value(QStringLiteral("success"));
    // Only the boolean true counts as success; the text "true" or the number 1 does not. The data
    // is returned as it stands and is undefined when the envelope has none.
    if (success.isBool() && success.toBool())
        co_return body.value(QStringLiteral("data"));
    reportEnvelopeError(*call, answer.status, body);
    const QJsonObject error = body.value(QStringLiteral("error")).toObject();
    const QJsonValue message = error.value(QStringLiteral("message"));
    // The void calls get the message and status without the envelope's code. The other calls carry
    // the code too, provided it is a string.
    if (voidResult)
        throw backendNetworkException(message.isString() ? message.toString() : QStringLiteral("Request failed"),
                                      answer.status);
    const QJsonValue code = error.value(QStringLiteral("code"));
    throw backendNetworkException(message.isString() ? message.toString() : QStringLiteral("Unknown error"), answer.status,
                                  code.isString() ? QVariant(code.toString()) : QVariant());
}

// An envelope that reports an error inside a 2xx answer passes dispatch() as a success, so
// reportingFailureStage() does not see it and it is reported from here.
void BackendClient::reportEnvelopeError(const Call& call, int status, const QJsonObject& body)
{
    if (call.reporterInternal)
        return;
    // Whatever goes wrong while the report is built is swallowed, so that the caller gets the
    // backend's error and not one from the reporting.
    try {
        const QJsonObject error = body.value(QStringLiteral("error")).toObject();
        const QJsonValue code = error.value(QStringLiteral("code"));
        const QJsonValue message = error.value(QStringLiteral("message"));
        QVariantMap attributes;
        attributes.insert(QStringLiteral("http.method"), QString::fromLatin1(call.method));
        attributes.insert(QStringLiteral("http.url"), scrubHttpUrl(call.url));
        attributes.insert(QStringLiteral("http.status_code"), status);
        attributes.insert(QStringLiteral("http.envelope_error_code"), code.toVariant());
        attributes.insert(QStringLiteral("http.envelope_error_message"), message.toVariant());
        attributes.insert(QStringLiteral("network.online"), onlineStateText());
        auto exception = std::make_shared<NetworkException>(backendNetworkException(
            message.isString() ? message.toString() : QStringLiteral("Envelope error"), status, code.toVariant()));
        QVariantMap metadata = attributes;
        metadata.insert(QStringLiteral("op"), QStringLiteral("http.envelope_error"));
        safeCaptureException(m_reporter, exception, {}, ReportScope::forOperation(QStringLiteral("http.envelope_error"), attributes),
                             metadata);
    } catch (...) {
    }
}

QCoro::Task<BackendClient::Outcome> BackendClient::dispatch(std::shared_ptr<Call> call)
{
    auto self = shared_from_this();
    // Request stages: authentication, reporting, logging.
    co_await authRequestStage(call);
    // Taken after the auth stage, so the wait for the gate and the credential store does not count
    // towards the reported duration.
    call->reporterStartMs = QDateTime::currentMSecsSinceEpoch();
    QUrl url = m_config.baseUrl;
    // The path is appended to the base path as text: "/api/v1" and "/devices/register" give
    // "/api/v1/devices/register". A call's path therefore has to begin with a slash.
    url.setPath(url.path() + call->path);
    if (!call->query.isEmpty())
        url.setQuery(call->query);
    call->url = url;
    logDebug(QStringLiteral("*** Request ***"));
    logDebug(QStringLiteral("uri: ") + url.toString());
    logDebug(QString());

    Outcome outcome = co_await transport(call);
    if (outcome.answer) {
        reportingAnswerStage(*call, *outcome.answer);
        logDebug(QStringLiteral("*** Response ***"));
        logDebug(QStringLiteral("uri: ") + outcome.answer->url.toString());
        logDebug(QString());
        co_return outcome;
    }

    const Failure failure = *outcome.failure;
    // The registration and the repeated request are dispatched while the pass below is still held.
    // Were they to enter this gate too, they would wait for a pass that is released only after
    // they return.
    if (!call->bypassAuthFailureStage) {
        // Failures of every kind queue here, so one that needs no repair still waits for a repair
        // in progress. The pass ends with this block, before the failure is reported.
        auto pass = co_await m_failureGate->enter();
        std::optional<Answer> repaired = co_await authFailureStage(call, failure);
        if (repaired) {
            // A repaired call returns the retry's answer and leaves out the failure report; the
            // retry has gone through its own reporting in the nested dispatch().
            Outcome ok;
            ok.answer = std::move(repaired);
            co_return ok;
        }
    }
    reportingFailureStage(*call, failure);
    logDebug(QStringLiteral("*** Request failed ***"));
    logDebug(QStringLiteral("uri: ") + call->url.toString());
    logDebug(failure.message);
    if (failure.answer)
        logDebug(QStringLiteral("uri: ") + failure.answer->url.toString());
    logDebug(QString());
    co_return outcome;
}

QCoro::Task<void> BackendClient::authRequestStage(std::shared_ptr<Call> call)
{
    // The pass ends when this stage returns, so only the key look-ups go one after another, while
    // the requests themselves run side by side.
    auto pass = co_await m_requestGate->enter();
    if (call->headers.contains(kSkipAuthHeader)) {
        call->headers.remove(kSkipAuthHeader);
        co_return;
    }
    if (!m_credentials)
        co_return;
    // Read for each call and not kept in the client, so the first request after a new registration
    // already finds the new key. Without a key the request goes out all the same, and a 401 with
    // MISSING_API_KEY can then start a registration.
    const std::optional<QString> key = co_await m_credentials->read(kApiKey);
    if (key && !key->isEmpty())
        call->headers.insert(kApiKeyHeader, key->toUtf8());
}

QCoro::Task<std::optional<BackendClient::Answer>> BackendClient::authFailureStage(std::shared_ptr<Call> call,
                                                                                 const Failure& failure)
{
    // None means that the original failure stands. A repair is tried only for a 401 whose body is
    // an object with a recoverable code under "error"; a time-out, which has no answer, leaves
    // here as well.
    if (!failure.answer || failure.answer->status != 401 || call->reporterInternal || !failure.answer->json.isObject())
        co_return std::nullopt;
    const QJsonValue code =
        failure.answer->json.toObject().value(QStringLiteral("error")).toObject().value(QStringLiteral("code"));
    if (!code.isString() || !isRecoverableApiKeyErrorCode(code.toString()))
        co_return std::nullopt;

    call->authRefreshAttempted = true;
    QString problem;
    try {
        const QString key = co_await sharedReRegistration();
        if (key.isEmpty()) {
            appLogger().warning(QStringLiteral("[Backend] Re-registration failed, returning original error"));
            call->authRefreshFailed = true;
            co_return std::nullopt;
        }
        // A copy, so that the retry's flags, start time and URL leave the original call as it was
        // for its own failure report. Method, query and body are the same, so the request is sent
        // a second time in full.
        auto retry = std::make_shared<Call>(*call);
        // dispatch() reads the store again and puts the stored key over this one; the registration
        // has written the same key there beforehand.
        retry->headers.insert(kApiKeyHeader, key.toUtf8());
        retry->isRetry = true;
        retry->bypassAuthFailureStage = true;
        const Outcome repeated = co_await dispatch(retry);
        if (repeated.answer)
            co_return repeated.answer;
        problem = repeated.failure->message;
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    // The retry's problem is only logged here. The caller gets the first failure with its 401,
    // because none is returned.
    appLogger().warning(QStringLiteral("[Backend] Error in auth refresh flow: ") + problem);
    call->authRefreshFailed = true;
    co_return std::nullopt;
}

QCoro::Task<QString> BackendClient::sharedReRegistration()
{
    auto self = shared_from_this();
    if (!m_refreshRunning) {
        appLogger().info(QStringLiteral("[Backend] Stale API key detected, starting re-registration..."));
        // Nothing suspends between the check of the flag and this line, so a second caller on the
        // same thread finds it set and joins the run instead of starting another.
        m_refreshRunning = true;
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        m_refreshFuture = promise->future();
        // The run is a coroutine of its own with client and promise as parameters. They live in
        // its frame, so it can finish after this block, and the lambda with it, has ended.
        auto work = [](std::shared_ptr<BackendClient> client, std::shared_ptr<QPromise<QString>> promise) -> QCoro::Task<void> {
            QString key;
            try {
                key = co_await client->performReRegistration();
            } catch (const std::exception& e) {
                appLogger().warning(QStringLiteral("[Backend] Re-registration error: ") + QString::fromUtf8(e.what()));
                // An exception ends as an empty key, the same sign as a refused registration, so
                // the waiting callers have one kind of failure to check.
                key.clear();
            }
            // Cleared before the promise finishes: a caller that resumes and meets another stale
            // key then starts a new run instead of joining the one that has ended.
            client->m_refreshRunning = false;
            promise->addResult(key);
            promise->finish();
        };
        work(self, promise);
    } else {
        logDebug(QStringLiteral("Re-registration already in progress, waiting..."));
    }
    // A local copy, since a later run may replace the member while this caller is suspended.
    QFuture<QString> future = m_refreshFuture;
    if (!future.isFinished())
        co_await future;
    co_return future.resultCount() > 0 ? future.result() : QString();
}

QCoro::Task<QString> BackendClient::performReRegistration()
{
    auto self = shared_from_this();
    if (m_credentials) {
        // The old key and device id go first, so a registration that fails leaves neither behind,
        // and later requests go out without a key until one succeeds.
        co_await m_credentials->remove(kApiKey);
        co_await m_credentials->remove(kDeviceId);
    }
    const QString legacy = m_registration.legacyFingerprint();
    const std::optional<QString> strong = m_registration.strongFingerprint();
    QJsonObject body;
    // The strong fingerprint is preferred, and the legacy one then goes along in a field of its
    // own. Without a strong one, the legacy fingerprint is the hardware id and the extra field is
    // left out.
    body.insert(QStringLiteral("hardware_id"), strong ? *strong : legacy);
    body.insert(QStringLiteral("os"), m_registration.platformOsName());
    body.insert(QStringLiteral("os_version"), m_registration.osVersion());
    body.insert(QStringLiteral("app_version"), m_appVersion);
    body.insert(QStringLiteral("device_name"), m_registration.deviceName());
    body.insert(QStringLiteral("brand"), m_registration.brandName());
    if (strong)
        body.insert(QStringLiteral("legacy_hardware_id"), legacy);

    auto call = makeCall("POST", QStringLiteral("/devices/register"), {});
    call->headers.insert(kSkipAuthHeader, "true");
    call->body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // A 401 in answer to the registration must not lead to another registration.
    call->bypassAuthFailureStage = true;
    const Outcome outcome = co_await dispatch(call);
    if (outcome.failure) {
        const Failure& f = *outcome.failure;
        appLogger().warning(QStringLiteral("[Backend] Re-registration request failed (status %1): %2")
                                .arg(f.answer ? QString::number(f.answer->status) : QStringLiteral("none"), f.message));
        co_return QString();
    }
    const QJsonObject answer = outcome.answer->json.toObject();
    if (answer.value(QStringLiteral("success")).toBool(false) && answer.value(QStringLiteral("success")).isBool()) {
        const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
        const QString key = data.value(QStringLiteral("api_key")).toString();
        const QJsonValue deviceId = data.value(QStringLiteral("device_id"));
        // Both values and a store are required. A key that cannot be stored counts as a failure,
        // because the next request reads its key from the store and would go without it.
        if (!key.isEmpty() && deviceId.isString() && m_credentials) {
            co_await m_credentials->write(kApiKey, key);
            const QString device = deviceId.toString();
            co_await m_credentials->write(kDeviceId, device);
            appLogger().info(QStringLiteral("[Backend] Re-registered device successfully (%1)").arg(deviceId.toString()));
            co_return key;
        }
        appLogger().warning(QStringLiteral("[Backend] Re-registration response missing api_key or device_id"));
        co_return QString();
    }
    appLogger().warning(QStringLiteral("[Backend] Re-registration response not successful: ")
                        + answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
    co_return QString();
}

// Runs for a 2xx answer before its envelope is read, so one with "success" set to false leaves
// this breadcrumb too and is reported as an envelope error by unwrap() afterwards.
void BackendClient::reportingAnswerStage(const Call& call, const Answer& answer)
{
    if (call.reporterInternal)
        return;
    QVariantMap data;
    data.insert(QStringLiteral("method"), QString::fromLatin1(call.method));
    data.insert(QStringLiteral("url"), scrubHttpUrl(call.url));
    data.insert(QStringLiteral("status"), answer.status);
    if (call.reporterStartMs)
        data.insert(QStringLiteral("duration_ms"), QDateTime::currentMSecsSinceEpoch() - *call.reporterStartMs);
    if (call.isRetry)
        data.insert(QStringLiteral("retry"), true);
    safeBreadcrumb(m_reporter.get(), call.isRetry ? QStringLiteral("http.retry_succeeded") : QStringLiteral("http"), data);
}

void BackendClient::reportingFailureStage(const Call& call, const Failure& failure)
{
    if (call.reporterInternal)
        return;
    try {
        const std::optional<int> status = failure.answer ? std::optional<int>(failure.answer->status) : std::nullopt;
        const std::optional<qint64> duration = call.reporterStartMs
            ? std::optional<qint64>(QDateTime::currentMSecsSinceEpoch() - *call.reporterStartMs)
            : std::nullopt;
        QString name = QStringLiteral("http.error");
        if (status == 401 && !call.isRetry && call.authRefreshAttempted && !call.authRefreshFailed)
            name = QStringLiteral("http.auth_refresh");
        else if (call.suppressBackendErrorReport)
            name = QStringLiteral("http.suppressed_error");
        QVariantMap data;
        data.insert(QStringLiteral("method"), QString::fromLatin1(call.method));
        data.insert(QStringLiteral("url"), scrubHttpUrl(call.url));
        if (status)
            data.insert(QStringLiteral("status"), *status);
        if (duration)
            data.insert(QStringLiteral("duration_ms"), *duration);
        if (call.isRetry)
            data.insert(QStringLiteral("retry"), true);
        // When the retry was sent and failed, it has already left a breadcrumb of its own marked
        // "retry". This one belongs to the original call and records that its repair did not work.
        if (call.authRefreshFailed)
            data.insert(QStringLiteral("auth_refresh_failed"), true);
        safeBreadcrumb(m_reporter.get(), name, data);
        // Only the plain error goes on to a captured exception; under the other names the
        // breadcrumb is all that remains.
        if (name != QLatin1String("http.error"))
            return;

        QVariantMap attributes;
        attributes.insert(QStringLiteral("http.method"), QString::fromLatin1(call.method));
        attributes.insert(QStringLiteral("http.url"), scrubHttpUrl(call.url));
        // The key is set even without a value: after a time-out the status is an empty variant and
        // not a missing entry.
        attributes.insert(QStringLiteral("http.status_code"), status ? QVariant(*status) : QVariant());
        attributes.insert(QStringLiteral("http.error_type"), failureKindText(failure.kind));
        attributes.insert(QStringLiteral("http.duration_ms"), duration ? QVariant(*duration) : QVariant());
        attributes.insert(QStringLiteral("http.retry"), call.isRetry);
        attributes.insert(QStringLiteral("network.online"), onlineStateText());
        if (failure.answer && !failure.answer->body.isEmpty())
            attributes.insert(QStringLiteral("http.response_body_excerpt"),
                              bodyExcerpt(failure.answer->json, failure.answer->body));
        QVariantMap metadata = attributes;
        metadata.insert(QStringLiteral("op"), QStringLiteral("http.transport_error"));
        // The same mapping as in unwrap(), so the captured exception has the message and code that
        // this failure would give a caller.
        const NetworkException exception =
            mapTransportError(failure.kind, failure.message, status, failure.answer ? failure.answer->json : QJsonValue());
        safeCaptureException(m_reporter, std::make_shared<NetworkException>(exception), {},
                             ReportScope::forOperation(QStringLiteral("http.transport_error"), attributes), metadata);
    } catch (...) {
    }
}

QCoro::Task<BackendClient::Outcome> BackendClient::transport(std::shared_ptr<Call> call)
{
    QNetworkRequest request(call->url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-App-Version", m_appVersion.toUtf8());
    // The call's headers come last, so one with the same name replaces a default set above.
    for (auto it = call->headers.constBegin(); it != call->headers.constEnd(); ++it)
        request.setRawHeader(it.key(), it.value());

    QNetworkReply* reply = nullptr;
    // GET and DELETE send no body, even if the call has one. Other methods go out under their own
    // name, with an empty body when none is set.
    if (call->method == "GET")
        reply = m_network->get(request);
    else if (call->method == "DELETE")
        reply = m_network->deleteResource(request);
    else
        reply = m_network->sendCustomRequest(request, call->method, call->body.value_or(QByteArray()));

    // Connecting and sending each have their own limit; afterwards the answer may be silent for
    // at most the receive time-out between two pieces of data.
    std::optional<FailureKind> timedOut;
    // The slots refer to this timer and to locals of this frame. Each connection has the timer as
    // sender or as context, so they end together with the frame.
    QTimer timer;
    timer.setSingleShot(true);
    FailureKind phase = FailureKind::connectionTimeout;
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, &phase, reply] {
        // The phase has to be kept before the abort, which ends the reply as a cancelled
        // operation; without this value a time-out would be reported as "cancel".
        timedOut = phase;
        reply->abort();
    });
    timer.start(m_config.connectTimeoutMs);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &timer, [&timer, &phase, this](qint64, qint64) {
        // Only the first progress report leaves the connecting phase. Later ones do not restart
        // the timer, so the sending limit covers the whole upload and not the gap between two
        // pieces.
        if (phase != FailureKind::connectionTimeout)
            return;
        phase = FailureKind::sendTimeout;
        timer.start(m_config.sendTimeoutMs);
    });
    // A request that reports no upload progress goes from connecting straight to receiving here.
    QObject::connect(reply, &QNetworkReply::requestSent, &timer, [&timer, &phase, this] {
        phase = FailureKind::receiveTimeout;
        timer.start(m_config.receiveTimeoutMs);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, [&timer, &phase, this](qint64, qint64) {
        phase = FailureKind::receiveTimeout;
        timer.start(m_config.receiveTimeoutMs);
    });

    co_await qCoro(reply).waitForFinished();
    timer.stop();
    // Released through the event loop and not deleted at once, because this coroutine may have
    // been resumed from within one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });

    Outcome outcome;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A time-out outranks a status: the headers may have come before the silence, and a partial
    // body must not pass for an answer. Otherwise the status is looked at before the reply's
    // error, since Qt sets an error for a 404 too although the server did answer.
    if (!timedOut && statusAttr.isValid()) {
        Answer answer;
        answer.status = statusAttr.toInt();
        answer.body = reply->readAll();
        answer.url = reply->url();
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
        // The test finds "json" anywhere in the type, so "application/problem+json; charset=utf-8"
        // is decoded as well as "application/json".
        if (contentType.contains(QLatin1String("json")) && !answer.body.isEmpty()) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
            if (error.error == QJsonParseError::NoError)
                answer.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        }
        if (answer.json.isUndefined() && !answer.body.isEmpty())
            answer.json = QString::fromUtf8(answer.body);
        if (answer.status >= 200 && answer.status <= 299) {
            outcome.answer = std::move(answer);
        } else {
            Failure failure;
            failure.kind = FailureKind::badResponse;
            failure.message = QStringLiteral("The request failed with status code %1").arg(answer.status);
            // The answer travels with the failure, because the auth stage and mapTransportError()
            // take their codes from its body.
            failure.answer = std::move(answer);
            outcome.failure = std::move(failure);
        }
        co_return outcome;
    }

    Failure failure;
    failure.message = reply->errorString();
    if (timedOut) {
        failure.kind = *timedOut;
        failure.message = QStringLiteral("The request timed out");
    } else {
        // The grouping shows in the caller's message: the connection errors become "Cannot connect
        // to server", while the other kinds keep the text from errorString().
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError: failure.kind = FailureKind::connectionError; break;
        case QNetworkReply::SslHandshakeFailedError: failure.kind = FailureKind::badCertificate; break;
        case QNetworkReply::OperationCanceledError: failure.kind = FailureKind::cancel; break;
        default: failure.kind = FailureKind::unknown; break;
        }
    }
    outcome.failure = std::move(failure);
    co_return outcome;
}

} // namespace tarvo
