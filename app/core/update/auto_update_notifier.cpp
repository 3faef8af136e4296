#include "core/update/auto_update_notifier.h"
#include "core/update/auto_update_internals.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"

#include "core/binaries/reply_waits.h"
#include "core/binaries/tool_signature.h"
#include "core/config/brand_config.h"
#include "core/network/network_errors.h"
#include "core/network/shared_http_client.h"
#include "core/utils/file_system_exception.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace tarvo {

namespace {

using std::chrono::milliseconds;

struct DeleteLater {
    void operator()(QNetworkReply* reply) const
    {
        if (reply) {
            reply->disconnect();
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

// Thrown where an attempt has already set its final state and sent its event.
struct AttemptSettled {};

QNetworkRequest updateRequest(const QUrl& url, milliseconds responseTimeout, milliseconds stallTimeout)
{
    QNetworkRequest request(url);
    // Our own response and stall limits decide; the client's shorter default must not cut first.
    request.setTransferTimeout(int((responseTimeout + stallTimeout).count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// A verified package waiting to be installed.
UpdateState readyToInstall(const QString& version, const QString& path, qint64 length, const QString& source,
                           const QString& checksum)
{
    UpdateState state;
    state.status = UpdateStatus::readyToInstall;
    state.progress = 1.0;
    state.version = version;
    state.filePath = path;
    state.totalBytes = length;
    state.receivedBytes = length;
    state.source = source;
    state.checksum = checksum;
    return state;
}

} // namespace

bool hasCurrentUpdateInstallAuthority(const UpdateState& state, const std::optional<UpdateCheckResponse>& offer)
{
    if (state.status != UpdateStatus::readyToInstall || !offer || !offer->updateAvailable)
        return false;
    if (!offer->latestVersion || !state.version || *offer->latestVersion != *state.version)
        return false;
    const QString a = offer->checksum.value_or(QString()).toLower();
    const QString b = state.checksum.value_or(QString()).toLower();
    return offer->checksum.has_value() == state.checksum.has_value() && a == b;
}

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

void hardKillSelf()
{
    // No teardown: the installer waits for this process, and nothing of it may run or write once
    // the cleanup is done. The log and the preferences are written as they go; only the standard
    // streams may hold something.
    std::fflush(nullptr);
    ::_exit(0);
}

bool isAcceptableUpdateVersion(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    return pattern.match(version).hasMatch();
}

AutoUpdateNotifierConfig AutoUpdateNotifierConfig::forCurrentBrand()
{
    AutoUpdateNotifierConfig config;
    const BrandConfig& brand = BrandConfig::current();
    config.brandWord = brand.brandWord();
    if (brand.retriesInterruptedAppUpdates())
        config.retryDelays = {milliseconds(5000), milliseconds(15000), milliseconds(30000)};
    config.signingPublicKey = toolSigningPublicKey();
    return config;
}

AutoUpdateNotifier::AutoUpdateNotifier(SharedHttpClient& client, AutoUpdateNotifierConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
{
    if (!m_config.clock)
        m_config.clock = systemClock();
    if (!m_config.get)
        m_config.get = [shared = &client](const QNetworkRequest& request) { return shared->get(request); };
    if (m_config.brandWord.isEmpty())
        m_config.brandWord = BrandConfig::current().brandWord();
    if (m_config.executablePath.isEmpty())
        m_config.executablePath = QCoreApplication::applicationFilePath();
    if (!m_config.startDetached)
        m_config.startDetached = [launchError = m_launchError](const QString& program, const QStringList& arguments) {
            // The installer outlives this process and whatever started it: a session of its own
            // and no inherited terminal or pipe, whose closing would end it halfway (SIGHUP, SIGPIPE).
            QProcess installer;
            installer.setProgram(program);
            installer.setArguments(arguments);
            installer.setStandardInputFile(QProcess::nullDevice());
            installer.setStandardOutputFile(QProcess::nullDevice());
            installer.setStandardErrorFile(QProcess::nullDevice());
            installer.setChildProcessModifier([] { ::setsid(); });
            launchError->clear();
            if (installer.startDetached())
                return true;
            *launchError = installer.errorString();
            return false;
        };
    // The real watchdog goes with the real exit: a caller that ends the process its own way
    // (a test) gets none unless it gives one.
    if (!m_config.armExitWatchdog && !m_config.endProcess)
        m_config.armExitWatchdog = [] {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                ::_exit(0);
            }).detach();
        };
    if (!m_config.endProcess)
        m_config.endProcess = [] { hardKillSelf(); };
    if (m_config.updatesFolder.isEmpty())
        m_config.updatesFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                 QLatin1Char('/') + m_config.brandWord + QStringLiteral("/updates");
}

AutoUpdateNotifier::~AutoUpdateNotifier()
{
    *m_alive = false;
    dispose();
}

QString AutoUpdateNotifier::packagePath(const QString& version) const
{
    return m_config.updatesFolder + QLatin1Char('/') + m_config.brandWord + QStringLiteral("_update_") + version +
           QStringLiteral(".tar.xz");
}

void AutoUpdateNotifier::setState(UpdateState state)
{
    if (m_disposed || state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void AutoUpdateNotifier::seedReadyInstallerForSmoke(const QString& path, const QString& checksum, qint64 size,
                                                    const QString& version)
{
    setState(readyToInstall(version, path, size, QStringLiteral("ci_smoke"), checksum));
}

void AutoUpdateNotifier::emitLifecycleEvent(const QString& name, const QString& source,
                                            const std::optional<QString>& version, QVariantMap properties)
{
    if (!m_config.lifecycleEventSink)
        return;
    QVariantMap map;
    if (version)
        map.insert(QStringLiteral("version"), *version);
    map.insert(QStringLiteral("source"), source);
    map.insert(QStringLiteral("platform"), QStringLiteral("linux"));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        map.insert(it.key(), it.value());
    try {
        m_config.lifecycleEventSink(name, map);
    } catch (...) {
    }
}

void AutoUpdateNotifier::keep(QCoro::Task<void> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

bool AutoUpdateNotifier::prepareForOffer(const QString& version)
{
    if (m_state.version == version)
        return true;
    if (m_busy)
        return false;
    if (m_state.status == UpdateStatus::downloading || m_state.status == UpdateStatus::verifying ||
        m_state.status == UpdateStatus::installing)
        return false;
    if (m_state.status != UpdateStatus::idle)
        reset();
    return true;
}

void AutoUpdateNotifier::downloadUpdate(const QString& url, const QString& checksum, const QString& version,
                                        std::optional<qint64> fileSize, const QString& source)
{
    keep(startDownload(url, checksum, version, fileSize, source));
}

QCoro::Task<void> AutoUpdateNotifier::startDownload(QString url, QString checksum, QString version,
                                                    std::optional<qint64> fileSize, QString source)
{
    if (m_disposed || m_busy || m_state.status == UpdateStatus::installing || m_offer)
        co_return;
    if (!isAcceptableUpdateVersion(version)) {
        // The version names the package file: anything but digits and dots is refused before that.
        appLogger().warning(QStringLiteral("Refusing update with an invalid version from ") + source);
        UpdateState failed;
        failed.status = UpdateStatus::failed;
        failed.error = QStringLiteral("Update version is not valid");
        failed.source = source;
        setState(failed);
        emitLifecycleEvent(QStringLiteral("update_download_failed"), source, std::nullopt,
                           {{QStringLiteral("error_code"), QStringLiteral("invalid_version")}});
        co_return;
    }
    m_offer = Offer{url, checksum.trimmed().toLower(), version, fileSize, source};
    m_retryCount = 0;
    const Offer offer = *m_offer;
    QCoro::Task<void> recovery = runDownloadRecovery(offer);
    co_await recovery;
}

void AutoUpdateNotifier::reset()
{
    if (m_busy || m_state.status == UpdateStatus::installing)
        return;
    cancelRecovery();
    setState(UpdateState{});
}

void AutoUpdateNotifier::reconcileDownloadOffer(const std::optional<UpdateCheckResponse>& offer)
{
    if (!m_offer)
        return;
    if (offer && offer->updateAvailable && offer->latestVersion == m_offer->version &&
        offer->checksum.value_or(QString()).trimmed().toLower() == m_offer->checksum)
        return;
    cancelRecovery();
    if (!m_busy && !m_disposed)
        setState(UpdateState{});
}

void AutoUpdateNotifier::wakeDownloadRecovery()
{
    if (!m_disposed && m_state.status == UpdateStatus::waitingToRetry)
        scheduleRecovery(std::nullopt);
}

void AutoUpdateNotifier::dispose()
{
    if (m_disposed)
        return;
    cancelRecovery();
    m_disposed = true;
}

int AutoUpdateNotifier::answeredStatus(QNetworkReply* reply, bool arrived)
{
    if (m_aborted)
        throw auto_update::UpdateRequestAborted();
    if (!arrived) {
        abortRequest();
        throw TimeoutException(QStringLiteral("Update server did not respond within %1 seconds.")
                                   .arg(m_config.responseTimeout.count() / 1000),
                               m_config.responseTimeout);
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        auto_update::throwTransportFailure(reply);
    return statusAttribute.toInt();
}

void AutoUpdateNotifier::abortRequest()
{
    if (m_reply && !m_reply->isFinished()) {
        m_aborted = true;
        m_reply->abort();
    }
}

void AutoUpdateNotifier::cancelRecovery()
{
    ++m_recoveryGeneration;
    abortRequest();
    m_recoveryTimer.reset();
    m_recoveryDue.reset();
    m_offer.reset();
    m_nextRetryAt.reset();
    m_retryCount = 0;
}

QCoro::Task<void> AutoUpdateNotifier::runDownloadRecovery(Offer offer)
{
    const std::weak_ptr<bool> alive = m_alive;
    const quint64 generation = m_recoveryGeneration;
    const QString source = m_retryCount > 0 ? QStringLiteral("automatic_retry") : offer.source;
    QCoro::Task<void> attempt = downloadAttempt(offer.url, offer.checksum, offer.version, offer.expectedSize, source);
    co_await attempt;
    if (alive.expired() || m_disposed)
        co_return;
    if (generation != m_recoveryGeneration) {
        if (!m_offer)
            setState(UpdateState{});
        co_return;
    }
    if (m_state.status == UpdateStatus::failed && m_lastFailureRetryable &&
        m_retryCount < int(m_config.retryDelays.size())) {
        milliseconds delay = m_config.retryDelays.at(m_retryCount);
        if (m_retryAfter && *m_retryAfter > delay)
            delay = *m_retryAfter;
        m_nextRetryAt = m_config.clock->now().addMSecs(delay.count());
        UpdateState waiting = m_state;
        waiting.status = UpdateStatus::waitingToRetry;
        waiting.error.reset();
        setState(waiting);
        emitLifecycleEvent(QStringLiteral("update_download_retry_waiting"), offer.source, offer.version,
                           {{QStringLiteral("retry"), m_retryCount + 1},
                            {QStringLiteral("received_bytes"), m_state.receivedBytes},
                            {QStringLiteral("delay_ms"), qint64(delay.count())}});
        scheduleRecovery(delay);
        co_return;
    }
    cancelRecovery();
}

void AutoUpdateNotifier::scheduleRecovery(std::optional<milliseconds> delay)
{
    if (m_disposed || !m_offer)
        return;
    const QDateTime now = m_config.clock->now();
    milliseconds remaining{0};
    if (m_nextRetryAt)
        remaining = std::max(milliseconds(0), milliseconds(now.msecsTo(*m_nextRetryAt)));
    milliseconds wait = delay.value_or(milliseconds(250));
    if (wait < remaining)
        wait = remaining;
    const QDateTime due = now.addMSecs(wait.count());
    if (m_recoveryTimer && m_recoveryTimer->isActive() && m_recoveryDue && *m_recoveryDue <= due)
        return;
    m_recoveryDue = due;
    m_recoveryTimer = m_config.clock->callAfter(wait, this, [this] {
        // The handle is still held here; drop it from the event loop, not from inside its own call.
        m_recoveryDue.reset();
        QMetaObject::invokeMethod(this, [this] {
            if (m_recoveryTimer && !m_recoveryTimer->isActive())
                m_recoveryTimer.reset();
            keep(retryDownload());
        }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> AutoUpdateNotifier::retryDownload()
{
    const std::weak_ptr<bool> alive = m_alive;
    const quint64 generation = m_recoveryGeneration;
    if (m_disposed || !m_offer || m_busy)
        co_return;
    if ((m_nextRetryAt && *m_nextRetryAt > m_config.clock->now()) || m_probeBusy) {
        scheduleRecovery(std::nullopt);
        co_return;
    }
    m_probeBusy = true;
    bool online = true;
    if (m_config.connectivityProbe) {
        auto probe = m_config.connectivityProbe;
        // A failing probe counts as online; so does one that does not answer within 5 s.
        const std::function<void(QObject&, std::function<void(bool)>)> connectProbe =
            [probe](QObject& guard, std::function<void(bool)> settle) {
                auto safe = [](std::function<QCoro::Task<bool>()> p) -> QCoro::Task<bool> {
                    try {
                        QCoro::Task<bool> inner = p();
                        const bool value = co_await inner;
                        co_return value;
                    } catch (...) {
                        co_return true;
                    }
                };
                QCoro::connect(safe(probe), &guard, [settle](bool up) { settle(!up); });
            };
        QCoro::Task<bool> offlineWait = awaitSettled(connectProbe, milliseconds(5000));
        const bool offline = co_await offlineWait;
        online = !offline;
    }
    if (alive.expired())
        co_return;
    m_probeBusy = false;
    if (m_disposed || generation != m_recoveryGeneration || !m_offer)
        co_return;
    m_recoveryTimer.reset();
    m_recoveryDue.reset();
    if (!online) {
        scheduleRecovery(milliseconds(30000));
        co_return;
    }
    ++m_retryCount;
    const Offer offer = *m_offer;
    QCoro::Task<void> recovery = runDownloadRecovery(offer);
    co_await recovery;
}

QCoro::Task<void> AutoUpdateNotifier::downloadAttempt(QString url, QString checksum, QString version,
                                                      std::optional<qint64> expectedSize, QString source)
{
    if (m_busy || m_state.status == UpdateStatus::downloading || m_state.status == UpdateStatus::installing)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    m_busy = true;
    m_lastFailureRetryable = false;
    m_retryAfter.reset();
    if (m_config.downloadStartTracker) {
        try {
            m_config.downloadStartTracker(version, source);
        } catch (...) {
        }
    }
    const qint64 limit = m_config.maxArtifactBytes;
    const std::optional<qint64> announced =
        expectedSize && *expectedSize >= 1 && *expectedSize <= limit ? expectedSize : std::nullopt;

    std::exception_ptr failure;
    try {
        if (!QDir().mkpath(m_config.updatesFolder))
            throw FileSystemException(QStringLiteral("Cannot create the updates folder"), m_config.updatesFolder);
        QFile::setPermissions(m_config.updatesFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        const QString path = packagePath(version);
        const QString signaturePath = signaturePathFor(path);

        auto ready = [&](qint64 length) { setState(readyToInstall(version, path, length, source, checksum)); };
        auto finalFailure = [&](const QString& error, QVariantMap properties) {
            UpdateState state = m_state;
            state.status = UpdateStatus::failed;
            state.error = error;
            setState(state);
            emitLifecycleEvent(QStringLiteral("update_download_failed"), source, version, std::move(properties));
        };
        // Package and signature leave together: nothing unverified stays to be installed later.
        auto dropPackage = [&] {
            auto_update::removeIfExists(path);
            auto_update::removeIfExists(signaturePath);
        };

        bool alreadyPresent = false;
        qint64 offset = 0;
        if (QFileInfo::exists(path)) {
            const qint64 length = auto_update::fileLength(path);
            if (!checksum.isEmpty() && length >= 1) {
                QCoro::Task<QString> hashing = auto_update::sha256OffThread(path);
                const QString digest = co_await hashing;
                if (alive.expired())
                    co_return;
                alreadyPresent = auto_update::hashEquals(digest, checksum);
            }
            if (!alreadyPresent) {
                if (length < limit) {
                    offset = length;
                } else {
                    auto_update::removeIfExists(path);
                }
                // A signature kept from an older transfer must not vouch for new bytes.
                auto_update::removeIfExists(signaturePath);
            }
        }

        if (!alreadyPresent) {
            UpdateState downloading;
            downloading.status = UpdateStatus::downloading;
            downloading.version = version;
            downloading.receivedBytes = offset;
            downloading.source = source;
            downloading.checksum = checksum;
            setState(downloading);
            QCoro::Task<bool> body = transfer(url, path, version, announced, offset);
            const bool complete = co_await body;
            if (alive.expired())
                co_return;
            if (!complete)
                throw AttemptSettled{}; // the state already says why
            UpdateState verifying = m_state;
            verifying.status = UpdateStatus::verifying;
            setState(verifying);
            if (checksum.isEmpty()) {
                dropPackage();
                appLogger().warning(QStringLiteral("Refusing update %1 from %2 — no integrity checksum.").arg(version, source));
                finalFailure(QStringLiteral("Update cannot be verified (missing checksum)"),
                             {{QStringLiteral("error_code"), QStringLiteral("missing_checksum")}});
                throw AttemptSettled{};
            }
            QCoro::Task<QString> hashing = auto_update::sha256OffThread(path);
            const QString digest = co_await hashing;
            if (alive.expired())
                co_return;
            if (!auto_update::hashEquals(digest, checksum)) {
                const qint64 length = auto_update::fileLength(path);
                if (m_config.breadcrumb)
                    m_config.breadcrumb(QStringLiteral("binary_sha256_mismatch"),
                                        {{QStringLiteral("kind"), QStringLiteral("app_update")},
                                         {QStringLiteral("version"), version},
                                         {QStringLiteral("bytes"), length}});
                dropPackage();
                finalFailure(QStringLiteral("Integrity check failed — file hash does not match"),
                             {{QStringLiteral("error_code"), QStringLiteral("sha256_mismatch")},
                              {QStringLiteral("bytes"), length}});
                throw AttemptSettled{};
            }
        } else {
            UpdateState verifying;
            verifying.status = UpdateStatus::verifying;
            verifying.version = version;
            verifying.source = source;
            verifying.checksum = checksum;
            setState(verifying);
        }

        QCoro::Task<std::optional<QString>> signing = checkSignature(url, path);
        const std::optional<QString> signatureProblem = co_await signing;
        if (alive.expired())
            co_return;
        if (signatureProblem) {
            appLogger().warning(QStringLiteral("Refusing update %1 from %2 — %3").arg(version, source, *signatureProblem));
            dropPackage();
            finalFailure(QStringLiteral("Update signature check failed — ") + *signatureProblem,
                         {{QStringLiteral("error_code"), QStringLiteral("signature_invalid")}});
            throw AttemptSettled{};
        }
        const qint64 length = auto_update::fileLength(path);
        ready(length);
        appLogger().info((alreadyPresent ? QStringLiteral("Update already downloaded and verified: ")
                                          : QStringLiteral("Update downloaded and verified: "))
                         + path);
        emitLifecycleEvent(QStringLiteral("update_download_verified"), source, version,
                           {{QStringLiteral("already_present"), alreadyPresent}, {QStringLiteral("bytes"), length}});
    } catch (const AttemptSettled&) {
        // Settled with its own state and event.
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure && !alive.expired()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            m_lastFailureRetryable = auto_update::isRetryable(e);
            if (auto* retry = dynamic_cast<const auto_update::RetryableUpdateResponse*>(&e))
                m_retryAfter = retry->retryAfter;
            const QString text = auto_update::failureText(e);
            appLogger().error(QStringLiteral("Update download failed"), text);
            if (!m_disposed) {
                UpdateState failed = m_state;
                failed.status = UpdateStatus::failed;
                failed.error = text;
                setState(failed);
                QVariantMap properties{{QStringLiteral("error_code"), QStringLiteral("exception")},
                                       {QStringLiteral("cause"), classifyUpdateDownloadFailure(e)},
                                       {QStringLiteral("error"), text}};
                if (auto* retry = dynamic_cast<const auto_update::RetryableUpdateResponse*>(&e))
                    properties.insert(QStringLiteral("http_status"), retry->status);
                emitLifecycleEvent(QStringLiteral("update_download_failed"), source, version, properties);
            }
        } catch (...) {
        }
    }
    if (alive.expired())
        co_return;
    m_busy = false;
    abortRequest();
    m_reply = nullptr;
    m_aborted = false;
}

QCoro::Task<bool> AutoUpdateNotifier::transfer(QString url, QString path, QString version,
                                               std::optional<qint64> announced, qint64 offset)
{
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 limit = m_config.maxArtifactBytes;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QNetworkRequest request = updateRequest(QUrl(url), m_config.responseTimeout, m_config.stallTimeout);
        if (offset >= 1)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
        m_aborted = false;
        ReplyHandle reply(m_config.get(request));
        m_reply = reply.get();
        QCoro::Task<bool> headWait = awaitReply(reply.get(), ReplyWait::head, m_config.responseTimeout);
        const bool headArrived = co_await headWait;
        if (alive.expired())
            co_return false;
        const int status = answeredStatus(reply.get(), headArrived);

        if (status == 416 && offset >= 1 && attempt == 1) {
            reply.reset();
            auto_update::removeIfExists(path);
            UpdateState state = m_state;
            state.progress = 0.0;
            state.totalBytes = announced.value_or(0);
            state.receivedBytes = 0;
            setState(state);
            offset = 0;
            continue;
        }
        if (status != 200 && status != 206) {
            const QByteArray retryAfterHeader = reply->rawHeader("retry-after");
            reply.reset();
            if (auto_update::isRetryableStatus(status))
                throw auto_update::RetryableUpdateResponse(status, auto_update::parseRetryAfter(retryAfterHeader, m_config.clock->now()));
            UpdateState failed = m_state;
            failed.status = UpdateStatus::failed;
            failed.error = QStringLiteral("Download failed: HTTP %1").arg(status);
            setState(failed);
            emitLifecycleEvent(QStringLiteral("update_download_failed"), m_state.source, version,
                               {{QStringLiteral("error_code"), QStringLiteral("http_%1").arg(status)},
                                {QStringLiteral("http_status"), status}});
            co_return false;
        }

        const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
        const std::optional<qint64> contentLength =
            lengthHeader.isValid() ? std::optional<qint64>(lengthHeader.toLongLong()) : std::nullopt;
        std::optional<UpdateContentRange> range;
        if (status == 206) {
            const QByteArray rangeHeader = reply->rawHeader("content-range");
            range = UpdateContentRange::parse(rangeHeader.isEmpty() ? std::nullopt
                                                                    : std::optional<QString>(QString::fromLatin1(rangeHeader)));
            const bool valid = offset >= 1 && range && range->start == offset && range->end == range->total - 1 &&
                               (!contentLength || *contentLength == range->end - range->start + 1);
            if (!valid) {
                reply.reset();
                if (attempt == 2)
                    throw FormatException(QStringLiteral("Update server returned an invalid partial response."));
                appLogger().warning(QStringLiteral("Invalid Content-Range from update server; restarting from byte 0"));
                UpdateState state = m_state;
                state.progress = 0.0;
                state.totalBytes = 0;
                state.receivedBytes = 0;
                setState(state);
                offset = 0;
                continue;
            }
            if (m_config.breadcrumb)
                m_config.breadcrumb(QStringLiteral("auto_update_resume"),
                                    {{QStringLiteral("resume_bytes"), offset}, {QStringLiteral("version"), version}});
        } else {
            if (offset >= 1) {
                appLogger().info(QStringLiteral("Server did not honour Range header — restarting from byte 0"));
                offset = 0;
            }
            if (contentLength && *contentLength > limit) {
                reply.reset();
                auto_update::removeIfExists(path);
                throw FormatException(QStringLiteral("Update source exceeded the allowed artifact size."));
            }
        }

        const QString encoding = QString::fromLatin1(reply->rawHeader("content-encoding")).trimmed().toLower();
        const bool trusted = (encoding.isEmpty() || encoding == QLatin1String("identity")) &&
                             (status == 206 || (contentLength && *contentLength >= 1));
        const qint64 expectedTotal = status == 206 ? range->total
                                     : contentLength && *contentLength >= 1 ? *contentLength
                                                                            : announced.value_or(0);

        QFile file(path);
        if (!file.open(offset >= 1 ? QIODevice::WriteOnly | QIODevice::Append
                                   : QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileSystemException(QStringLiteral("Cannot write update package"), path, file.errorString());
        qint64 received = offset;
        std::exception_ptr copyFailure;
        try {
            while (true) {
                if (reply->bytesAvailable() > 0) {
                    const QByteArray chunk = reply->readAll();
                    received += chunk.size();
                    if (received > limit)
                        throw FormatException(QStringLiteral("Update source exceeded the allowed artifact size."));
                    if (file.write(chunk) != chunk.size())
                        throw FileSystemException(QStringLiteral("Cannot write update package"), path,
                                                  file.errorString());
                    UpdateState state = m_state;
                    state.totalBytes = expectedTotal;
                    state.receivedBytes = received;
                    state.progress = expectedTotal < 1 ? 0.0 : std::clamp(double(received) / double(expectedTotal), 0.0, 1.0);
                    setState(state);
                    continue;
                }
                if (reply->isFinished())
                    break;
                QCoro::Task<bool> dataWait = awaitReply(reply.get(), ReplyWait::data, m_config.stallTimeout);
                const bool more = co_await dataWait;
                if (alive.expired())
                    co_return false;
                if (!more) {
                    abortRequest();
                    throw TimeoutException(QStringLiteral("Update download stalled for %1 seconds.")
                                               .arg(m_config.stallTimeout.count() / 1000),
                                           m_config.stallTimeout);
                }
            }
            if (m_aborted)
                throw auto_update::UpdateRequestAborted();
            if (reply->error() != QNetworkReply::NoError) {
                if (trusted && received < expectedTotal)
                    throw auto_update::IncompleteUpdateResponse();
                auto_update::throwTransportFailure(reply.get());
            }
        } catch (...) {
            copyFailure = std::current_exception();
        }
        file.close();
        if (received > limit)
            auto_update::removeIfExists(path);
        if (copyFailure)
            std::rethrow_exception(copyFailure);
        if (trusted && received != expectedTotal) {
            if (received > expectedTotal)
                throw FormatException(QStringLiteral("Update response exceeded the declared file size."));
            throw auto_update::IncompleteUpdateResponse();
        }
        co_return true;
    }
    throw FormatException(QStringLiteral("Update server returned an invalid partial response."));
}

QCoro::Task<std::optional<QString>> AutoUpdateNotifier::checkSignature(QString url, QString path)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_config.signingPublicKey.isEmpty())
        co_return QStringLiteral("this build has no signing key");
    const QString signaturePath = signaturePathFor(path);
    if (!QFileInfo::exists(signaturePath)) {
        QUrl signatureUrl(url);
        signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
        ReplyHandle reply(m_config.get(updateRequest(signatureUrl, m_config.responseTimeout, m_config.stallTimeout)));
        m_reply = reply.get();
        QCoro::Task<bool> finished = awaitReply(reply.get(), ReplyWait::finished,
                                                m_config.responseTimeout + m_config.stallTimeout);
        const bool done = co_await finished;
        if (alive.expired())
            co_return QStringLiteral("cancelled");
        const int status = answeredStatus(reply.get(), done);
        if (auto_update::isRetryableStatus(status))
            throw auto_update::RetryableUpdateResponse(status, auto_update::parseRetryAfter(reply->rawHeader("retry-after"), m_config.clock->now()));
        if (status != 200)
            co_return QStringLiteral("no signature (HTTP %1)").arg(status);
        // A detached Ed25519 signature is 64 bytes; anything much larger is not one.
        const QByteArray signature = reply->read(4096);
        QSaveFile out(signaturePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(signature) != signature.size() || !out.commit())
            throw FileSystemException(QStringLiteral("Cannot write update signature"), signaturePath, out.errorString());
    }
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot read update signature"), signaturePath,
                                  signatureFile.errorString());
    const QByteArray signature = signatureFile.read(4096);
    signatureFile.close();
    QCoro::Task<std::optional<QString>> verifying = auto_update::signatureOffThread(path, signature, m_config.signingPublicKey);
    const std::optional<QString> verdict = co_await verifying;
    if (verdict)
        co_return QStringLiteral("the package is not signed by the maker");
    co_return std::nullopt;
}

} // namespace tarvo
