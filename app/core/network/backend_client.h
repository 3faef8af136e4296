#pragma once

#include "core/errors/app_exception.h"
#include "core/providers/provider_container.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarvo {

class SecureCredentialStore;
class ErrorReporter;
class NetworkMonitorService;

// Where the backend lives and how long the client waits. The base address is a build setting of
// the brand (the compile definition TARVO_BACKEND_BASE_URL overrides it); tests hand the client a
// config for their server on 127.0.0.1, or the running program one through TARVO_BACKEND_URL.
struct BackendClientConfig {
    QUrl baseUrl;
    int connectTimeoutMs = 30'000;
    int sendTimeoutMs = 30'000;
    int receiveTimeoutMs = 60'000;

    // The brand's backend, or the server on this machine that TARVO_BACKEND_URL names.
    static BackendClientConfig forCurrentBrand();
    // The address when it is an http(s) one on this machine (loopback or "localhost") without
    // user information.
    static std::optional<QUrl> localOverride(const QString& address);
};

// The values a device registration sends; the defaults describe this machine and build.
struct DeviceRegistrationSources {
    std::function<std::optional<QString>()> strongFingerprint;
    std::function<QString()> legacyFingerprint;
    std::function<QString()> platformOsName;
    std::function<QString()> osVersion;
    std::function<QString()> deviceName;
    std::function<QString()> brandName;
    std::function<QString()> installId;

    static DeviceRegistrationSources defaults();
};

// Marks that travel with a request inside the client and are never sent.
struct BackendRequestOptions {
    // The request reports a crash itself: no reports about it, no re-registration on a 401.
    bool reporterInternal = false;
    // A transport failure leaves only a breadcrumb, no error report.
    bool suppressBackendErrorReport = false;
    QMap<QByteArray, QByteArray> headers;
};

// True for the 401 codes that a re-registration can repair.
bool isRecoverableApiKeyErrorCode(const QString& code);

// The one HTTP client of the maker's backend: base address, common headers and time-outs, the
// installation's API key on every request, the envelope {"success","data","error"} unwrapped, every
// failure turned into a NetworkException, and a stale key repaired by one re-registration and one
// repetition of the request. Breadcrumbs and error reports about requests go to the error reporter.
class BackendClient : public QObject, public std::enable_shared_from_this<BackendClient> {
    Q_OBJECT
public:
    template <class T> using Parser = std::function<T(const QJsonValue& data)>;

    BackendClient(std::shared_ptr<SecureCredentialStore> credentials, std::shared_ptr<ErrorReporter> reporter,
                  std::shared_ptr<NetworkMonitorService> networkMonitor, BackendClientConfig config = BackendClientConfig::forCurrentBrand(),
                  DeviceRegistrationSources registration = DeviceRegistrationSources::defaults());
    ~BackendClient() override;

    // Each returns the envelope's "data" as given to the parser, or throws a NetworkException
    // (transport failure, unsuccessful envelope) or a format error (answer not a JSON object).
    template <class T>
    QCoro::Task<T> get(QString path, Parser<T> parser, QUrlQuery query = {}, BackendRequestOptions options = {})
    {
        const QJsonValue data = co_await getData(std::move(path), std::move(query), std::move(options));
        co_return parser(data);
    }
    template <class T>
    QCoro::Task<T> post(QString path, QJsonObject body, Parser<T> parser, BackendRequestOptions options = {})
    {
        const QJsonValue data = co_await postData(std::move(path), std::move(body), std::move(options), false);
        co_return parser(data);
    }
    // Sent without an API key.
    template <class T>
    QCoro::Task<T> postNoAuth(QString path, QJsonObject body, Parser<T> parser, BackendRequestOptions options = {})
    {
        const QJsonValue data = co_await postData(std::move(path), std::move(body), std::move(options), true);
        co_return parser(data);
    }

    QCoro::Task<QJsonValue> getData(QString path, QUrlQuery query = {}, BackendRequestOptions options = {});
    QCoro::Task<QJsonValue> postData(QString path, QJsonObject body, BackendRequestOptions options = {}, bool noAuth = false);
    QCoro::Task<void> postVoid(QString path, QJsonObject body, BackendRequestOptions options = {});
    QCoro::Task<void> deleteVoid(QString path);

    // Stops following the network monitor.
    void dispose();

    // "true", "false" or "unknown".
    QString onlineStateText() const;
    const BackendClientConfig& config() const { return m_config; }

private:
    struct Call;
    struct Answer;
    struct Failure;
    struct Outcome;
    class SerialGate;

    QCoro::Task<Outcome> dispatch(std::shared_ptr<Call> call);
    QCoro::Task<Outcome> transport(std::shared_ptr<Call> call);
    QCoro::Task<void> authRequestStage(std::shared_ptr<Call> call);
    QCoro::Task<std::optional<Answer>> authFailureStage(std::shared_ptr<Call> call, const Failure& failure);
    void reportingAnswerStage(const Call& call, const Answer& answer);
    void reportingFailureStage(const Call& call, const Failure& failure);
    void reportEnvelopeError(const Call& call, int status, const QJsonObject& body);
    QCoro::Task<QString> sharedReRegistration();
    QCoro::Task<QString> performReRegistration();
    QCoro::Task<QJsonValue> unwrap(std::shared_ptr<Call> call, bool voidResult);
    std::shared_ptr<Call> makeCall(const QByteArray& method, const QString& path, BackendRequestOptions options);

    std::shared_ptr<SecureCredentialStore> m_credentials;
    std::shared_ptr<ErrorReporter> m_reporter;
    std::shared_ptr<NetworkMonitorService> m_networkMonitor;
    BackendClientConfig m_config;
    DeviceRegistrationSources m_registration;
    QNetworkAccessManager* m_network;
    std::optional<bool> m_online;
    QMetaObject::Connection m_onlineConnection;
    std::unique_ptr<SerialGate> m_requestGate;
    std::unique_ptr<SerialGate> m_failureGate;
    bool m_refreshRunning = false;
    QFuture<QString> m_refreshFuture;
    QString m_appVersion;
};

// Builds a NetworkException the way the client reports failures.
NetworkException backendNetworkException(const QString& message, std::optional<int> statusCode = std::nullopt,
                                         const QVariant& code = {});

} // namespace tarvo
