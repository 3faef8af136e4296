// The home screen's recovery and sign-in road.
#include "features/home/presentation/home/home_recovery_controller.h"

#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/repositories/failed_analysis_rows.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/header/glassmorphism_header.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDialog>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace tarvo {

namespace {


// The page a download came from: its source link, else its own link.
QString recoveryUrlOf(const DownloadEntity& download)
{
    return download.sourceUrl.trimmed().isEmpty() ? download.url : download.sourceUrl;
}

// The platforms whose finished login shows in their cookies: only there can a new login help.
bool hasAuthCookieMarkers(const QString& url)
{
    static const QSet<QString> platforms{QStringLiteral("youtube"), QStringLiteral("facebook"), QStringLiteral("instagram"),
                                         QStringLiteral("twitter"),  QStringLiteral("x"),        QStringLiteral("tiktok"),
                                         QStringLiteral("reddit"),   QStringLiteral("pinterest"), QStringLiteral("douyin")};
    return platforms.contains(videoPlatformName(PlatformDetector::detectPlatform(url)).toLower());
}

DownloadErrorCode failureCodeOf(const DownloadEntity& download)
{
    if (const std::optional<DownloadErrorCode> stored = DownloadErrorCodeX::fromStoredMessage(download.errorMessage))
        return *stored;
    return DownloadErrorClassifier::classifyMessage(download.errorMessage.value_or(QString()));
}

} // namespace

HomeRecoveryController::HomeRecoveryController(HomeRoadContext& context, HomeRecoveryServices services)
    : m_context(context), m_services(std::move(services))
{
}

HomeRecoveryController::~HomeRecoveryController() = default;

void HomeRecoveryController::backfillFailedDownloadMetadata(const DownloadList& downloads)
{
    if (!m_context.services().linkPreview || !m_context.services().repository)
        return;
    QStringList links;
    for (const DownloadEntity& download : downloads) {
        if (!HomeStartController::isFailedAnalysisRow(download))
            continue;
        const bool hasThumbnail = download.thumbnail && !download.thumbnail->trimmed().isEmpty();
        if (HomeStartController::usableMetadataTitle(download.title, download.browserUrl()) && hasThumbnail)
            continue;
        if (m_metadataBackfillAttemptedIds.contains(download.id))
            continue;
        m_metadataBackfillAttemptedIds.insert(download.id);
        links.append(recoveryUrlOf(download).trimmed());
    }
    if (links.isEmpty())
        return;
    // One link at a time, in the list's order.
    QPointer<HomeRecoveryController> self(this);
    QCoro::connect(
        [](QPointer<HomeRecoveryController> self, QStringList links) -> QCoro::Task<> {
            for (const QString& link : links) {
                if (!self)
                    co_return;
                QCoro::Task<> one = self->fetchAndEnrichFailedDownloadMetadata(link);
                co_await one;
            }
        }(self, links),
        this, [] {});
}

QCoro::Task<> HomeRecoveryController::fetchAndEnrichFailedDownloadMetadata(QString url)
{
    QPointer<HomeRecoveryController> self(this);
    try {
        QFuture<VideoPreview> lookup = m_context.services().linkPreview(url);
        const VideoPreview preview = co_await lookup;
        if (!self || !preview.hasFetchedMetadata)
            co_return;
        QCoro::Task<> enrich = enrichFailedDownloadFromPreview(preview);
        co_await enrich;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Failed to backfill extraction metadata for ") + url + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> HomeRecoveryController::enrichFailedDownloadFromPreview(VideoPreview preview)
{
    if (m_services.enrichFailedExtractionMetadata) {
        QCoro::Task<> enriching =
            m_services.enrichFailedExtractionMetadata(preview.thumbnailUrl, preview.title, preview.uploader, preview.rawUrl);
        co_await enriching;
        co_return;
    }
    const std::shared_ptr<DownloadRecordUpdates> repository = m_context.services().repository;
    if (!repository)
        co_return;
    QCoro::Task<> enriching = failed_analysis_rows::enrich(*repository, m_context.downloads(), preview.rawUrl,
                                                           {preview.thumbnailUrl, preview.title, preview.uploader});
    co_await enriching;
}

void HomeRecoveryController::repairFailedDownloadDependencies(const DownloadList& previous, const DownloadList& next)
{
    QHash<qint64, DownloadStatus> before;
    for (const DownloadEntity& download : previous)
        before.insert(download.id, download.status);
    for (const DownloadEntity& download : next) {
        // Only the step into the failed status counts, not a row loaded already failed.
        if (download.status != DownloadStatus::failed)
            continue;
        const auto was = before.constFind(download.id);
        if (was == before.constEnd() || *was == DownloadStatus::failed)
            continue;
        const QString url = recoveryUrlOf(download).trimmed();
        if (url.isEmpty())
            continue;
        // The queue's own retry comes first.
        if (m_services.hasPendingAutomaticFailureRecovery && m_services.hasPendingAutomaticFailureRecovery(download.id))
            continue;
        const DownloadErrorCode code = failureCodeOf(download);
        const QString message = download.errorMessage.value_or(QString());
        const qint64 id = download.id;
        const auto hint = [this, code] {
            AppSnackBar::error(m_context.surface(), l10n(DownloadErrorCodeX::hintKey(code)), std::nullopt, 6000);
        };
        // Each action runs after this change of the queue, never inside its listener.
        switch (code) {
        case DownloadErrorCode::loginRequired: {
            const bool fresh = DownloadErrorClassifier::isYouTubeSessionExpired(message);
            QTimer::singleShot(0, this, [this, url, id, fresh] { QCoro::connect(handleAutoLogin(url, id, fresh), this, [] {}); });
            break;
        }
        case DownloadErrorCode::accessDenied:
            QTimer::singleShot(0, this, hint);
            break;
        case DownloadErrorCode::jsRuntimeUnavailable: {
            const auto repair = m_services.repairJsRuntime;
            QTimer::singleShot(0, this, [this, repair, hint] {
                if (repair)
                    QCoro::connect(repair(), this, [](bool) {});
                hint();
            });
            break;
        }
        case DownloadErrorCode::cookieDbLocked:
            QTimer::singleShot(0, this, [this, url, id, hint] {
                if (hasAuthCookieMarkers(url) && !m_authAutoRetriedDownloadIds.contains(id))
                    QCoro::connect(handleAutoLogin(url, id), this, [] {});
                else
                    hint();
            });
            break;
        case DownloadErrorCode::unknown:
            if (hasAuthCookieMarkers(url) && DownloadErrorClassifier::isAmbiguousAuthWall(code, message))
                QTimer::singleShot(0, this, [this, url, id] {
                    if (!m_authAutoRetriedDownloadIds.contains(id))
                        QCoro::connect(handleAutoLogin(url, id), this, [] {});
                });
            break;
        default:
            break;
        }
    }
}

QCoro::Task<> HomeRecoveryController::handleAutoLogin(QString url, qint64 downloadId, bool forceFreshSession)
{
    const QString key = QString::number(downloadId) + QLatin1Char('|') + url;
    if (m_autoLoginInFlight.contains(key)) {
        appLogger().debug(QStringLiteral("[Login] Auto-login already in flight for download %1").arg(downloadId));
        co_return;
    }
    // A download is retried by itself once; after that only the user can help.
    if (m_authAutoRetriedDownloadIds.contains(downloadId)) {
        showLoginHint();
        co_return;
    }
    QPointer<HomeRecoveryController> self(this);
    m_autoLoginInFlight.insert(key);
    struct InFlight {
        QPointer<HomeRecoveryController> screen;
        QSet<QString>* keys;
        QString key;
        ~InFlight()
        {
            if (screen)
                keys->remove(key);
        }
    } inFlight{self, &m_autoLoginInFlight, key};
    if (!forceFreshSession && !m_freshCookieRetryKeys.contains(key)) {
        QCoro::Task<std::optional<QString>> read = readFreshCookiesFileForUrl(url);
        const std::optional<QString> cookies = co_await read;
        if (!self)
            co_return;
        if (cookies) {
            m_freshCookieRetryKeys.insert(key);
            retryFailedDownloadsAfterLogin(url, {downloadId});
            co_return;
        }
    }
    QCoro::Task<> login = showLoginAndRetryDownloads(url, downloadId);
    co_await login;
}

QCoro::Task<> HomeRecoveryController::showLoginAndRetryDownloads(QString url, qint64 downloadId)
{
    const VideoPlatform platform = PlatformDetector::detectPlatform(url);
    const std::optional<QString> loginUrl = PlatformDetector::getLoginUrl(platform);
    const auto dialog = m_services.showLoginDialog;
    if (!loginUrl || !dialog) {
        showLoginHint();
        co_return;
    }
    const QString platformKey = videoPlatformName(platform).toLower();
    QList<QPair<QString, QSet<qint64>>>& waiting = m_pendingLoginRetries[platformKey];
    auto entry = std::find_if(waiting.begin(), waiting.end(), [&](const auto& pair) { return pair.first == url; });
    if (entry == waiting.end())
        waiting.append({url, {downloadId}});
    else
        entry->second.insert(downloadId);
    // The dialog already open for the platform retries this download too.
    if (m_loginDialogPlatforms.contains(platformKey))
        co_return;
    QPointer<HomeRecoveryController> self(this);
    m_loginDialogPlatforms.insert(platformKey);
    struct DialogMark {
        QPointer<HomeRecoveryController> screen;
        QString platformKey;
        ~DialogMark()
        {
            if (!screen)
                return;
            screen->m_loginDialogPlatforms.remove(platformKey);
            screen->m_pendingLoginRetries.remove(platformKey);
        }
    } mark{self, platformKey};
    QCoro::Task<bool> shown = dialog(platform, *loginUrl);
    const bool loggedIn = co_await shown;
    if (!loggedIn || !self)
        co_return;
    // Downloads that fail during a pass wait for the next one.
    while (self) {
        const auto pending = m_pendingLoginRetries.find(platformKey);
        if (pending == m_pendingLoginRetries.end() || pending->isEmpty())
            break;
        const QList<QPair<QString, QSet<qint64>>> pass = *pending;
        pending->clear();
        for (const auto& [link, ids] : pass) {
            QCoro::Task<std::optional<QString>> read = readFreshCookiesFileForUrl(link);
            co_await read;
            if (!self)
                co_return;
            retryFailedDownloadsAfterLogin(link, ids);
        }
    }
}

QCoro::Task<std::optional<QString>> HomeRecoveryController::readFreshCookiesFileForUrl(QString url)
{
    const auto fresh = m_services.freshCookiesFileForUrl;
    if (!fresh)
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<QString>> exported = fresh(url);
        co_return co_await exported;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Cookie export failed, retrying without auth: ") + readableMessage(e));
    }
    co_return std::nullopt;
}

void HomeRecoveryController::retryFailedDownloadsAfterLogin(const QString& url, const QSet<qint64>& downloadIds)
{
    const QString wanted = UrlNormalizer::normalize(url);
    for (const DownloadEntity& download : std::as_const(m_context.downloads())) {
        if (download.status != DownloadStatus::failed || !downloadIds.contains(download.id))
            continue;
        const QString own = UrlNormalizer::normalize(download.url);
        const QString source = UrlNormalizer::normalize(download.sourceUrl);
        const bool belongs = !wanted.isEmpty() && ((!own.isEmpty() && own == wanted) || (!source.isEmpty() && source == wanted));
        if (!belongs || m_authAutoRetriedDownloadIds.contains(download.id))
            continue;
        const DownloadErrorCode code = failureCodeOf(download);
        if (code != DownloadErrorCode::loginRequired && code != DownloadErrorCode::cookieDbLocked)
            continue;
        m_authAutoRetriedDownloadIds.insert(download.id);
        appLogger().info(QStringLiteral("🔁 [Auth] Auto-retrying failed download %1 (errorCode=%2) after auth flow captured fresh cookies for %3")
                             .arg(download.id)
                             .arg(name(code), url));
        if (m_services.retryDownload)
            m_services.retryDownload(download.id);
    }
}

void HomeRecoveryController::showLoginHint()
{
    if (!m_context.surface()->isVisible())
        return;
    const QString hint = l10n(DownloadErrorCodeX::hintKey(DownloadErrorCode::loginRequired));
    if (m_context.services().urlFieldError)
        m_context.services().urlFieldError->show(hint);
    else
        AppSnackBar::error(m_context.surface(), hint);
}

} // namespace tarvo
