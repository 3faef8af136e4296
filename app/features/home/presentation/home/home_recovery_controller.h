#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "core/utils/video_platform.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class HomeRoadContext;

// What the recovery road repairs failed downloads with; every member may be left empty.
struct HomeRecoveryServices {
    // A fresh cookies file for the link, exported from the signed-in sessions anew; none: no
    // session can be exported.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> freshCookiesFileForUrl;
    // The platform's login dialog on its login page; true when a login was captured. None: no
    // login can be made here, the user is told to sign in.
    std::function<QCoro::Task<bool>(VideoPlatform platform, QString loginUrl)> showLoginDialog;
    // Retries a failed download through the queue (not awaited).
    std::function<void(qint64 id)> retryDownload;
    // Whether the queue retries this failed download by itself.
    std::function<bool(qint64 id)> hasPendingAutomaticFailureRecovery;
    // Repairs the JavaScript runtime the engine needs; joins a repair already running.
    std::function<QCoro::Task<bool>()> repairJsRuntime;
    // The queue's filling of failed analysis rows of a link (picture, title, uploader, link); none:
    // the screen fills them over its own list.
    std::function<QCoro::Task<>(std::optional<QString>, std::optional<QString>, std::optional<QString>, QString)>
        enrichFailedExtractionMetadata;
};

// The recovery and sign-in road of the home screen: downloads that have just failed for a reason
// outside the download itself (a login wall, a locked cookie store, a missing JavaScript runtime)
// are repaired and retried, and failed analysis rows are named from their link's preview.
class HomeRecoveryController : public QObject {
    Q_OBJECT
public:
    HomeRecoveryController(HomeRoadContext& context, HomeRecoveryServices services);
    ~HomeRecoveryController() override;

    // Reacts to downloads that have just failed for a reason outside the download itself: a
    // login wall, a locked cookie store, a missing JavaScript runtime.
    void repairFailedDownloadDependencies(const DownloadList& previous, const DownloadList& next);
    // Signs the link's platform in again and retries the failed download, at most once per
    // download: fresh cookies silently first, else the platform's login dialog.
    QCoro::Task<> handleAutoLogin(QString url, qint64 downloadId, bool forceFreshSession = false);
    // Failed analysis rows without a usable title or picture ask once for their link's preview.
    void backfillFailedDownloadMetadata(const DownloadList& downloads);
    // Fills the title, uploader and picture of the failed analysis rows of the preview's link.
    QCoro::Task<> enrichFailedDownloadFromPreview(VideoPreview preview);

private:
    QCoro::Task<> showLoginAndRetryDownloads(QString url, qint64 downloadId);
    void retryFailedDownloadsAfterLogin(const QString& url, const QSet<qint64>& downloadIds);
    QCoro::Task<std::optional<QString>> readFreshCookiesFileForUrl(QString url);
    void showLoginHint();
    QCoro::Task<> fetchAndEnrichFailedDownloadMetadata(QString url);

    HomeRoadContext& m_context;
    HomeRecoveryServices m_services;
    // Login recovery: the (download, link) pairs being recovered, those already given a silent
    // fresh-cookie retry, and the downloads already retried once.
    QSet<QString> m_autoLoginInFlight;
    QSet<QString> m_freshCookieRetryKeys;
    QSet<qint64> m_authAutoRetriedDownloadIds;
    // Platforms whose login dialog is open, and the downloads (by link, in arrival order) that
    // wait for that login.
    QSet<QString> m_loginDialogPlatforms;
    QMap<QString, QList<QPair<QString, QSet<qint64>>>> m_pendingLoginRetries;
    // Failed analysis rows whose preview was asked for once already.
    QSet<qint64> m_metadataBackfillAttemptedIds;
};

} // namespace tarvo
