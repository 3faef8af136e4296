#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/engines/file_integrity_service.h"
#include "features/downloads/domain/repositories/gallery_dl_data_source.h"
#include "features/downloads/domain/engines/process_work_admission.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_slot_admission_service.h"
#include "features/downloads/domain/services/extraction_browser_cookie_source_registry.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// One failed download as it is reported to the backend.
struct DownloadFailureReport {
    DownloadEntity download;
    DownloadErrorCode errorCode = DownloadErrorCode::unknown;
    QString errorMessage;
    QString errorPhase;
    QVariantMap metadata;
};

// The collaborators of the start use case and of the monitors it starts. The repository, the
// yt-dlp engine and the file check are required; everything else may be left empty.
struct StartDownloadDependencies {
    std::shared_ptr<DownloadRepository> repository;
    std::shared_ptr<YtDlpDataSource> ytDlp;
    std::shared_ptr<GalleryDlDataSource> galleryDl;
    std::shared_ptr<FileIntegrityService> fileIntegrity;
    // Sent without waiting; never disturbs the download.
    std::function<void(DownloadFailureReport)> onDownloadFailure;
    std::shared_ptr<DownloadDispatchGuard> dispatchGuard;
    QPointer<DownloadProgressRegistry> progressRegistry;
    std::shared_ptr<ExtractionBrowserCookieSourceRegistry> cookieSourceRegistry;
    // Puts a live download whose start was deferred back into its source execution's queue;
    // answers whether it did.
    std::function<QCoro::Task<bool>(qint64 downloadId)> onLiveStartupDeferred;
    // Marks a live download of a source execution as started.
    std::function<QCoro::Task<void>(qint64 downloadId)> onLiveDownloadStarted;
    // The "quality_fallback_enabled" preference (true when absent).
    std::function<bool()> isQualityFallbackEnabled;
    std::shared_ptr<ProcessWorkAdmission> workAdmission;
    std::shared_ptr<DownloadSlotAdmissionService> slotAdmission;
    // The number of concurrent downloads a new one may join (at most 10).
    std::function<int()> concurrencyLimit;
    // Free bytes of the volume holding a path; none when unknown.
    std::function<std::optional<qint64>(QString path)> freeBytesAt;
    // The system temporary folder the engine's workspaces live on.
    QString temporaryFolder;
    std::shared_ptr<Clock> clock;
    // The post-processing budget; the standard one when empty (tests shorten it).
    std::function<std::chrono::seconds(bool extractAudio, std::optional<qint64> fileSize,
                                       std::optional<QString> recodeTarget, std::optional<int> targetHeight,
                                       std::optional<qint64> mediaDurationSeconds)>
        postProcessingTimeout;
    // How long a transfer may receive nothing before its attempt fails; the standard one when
    // empty (tests shorten it).
    std::optional<std::chrono::milliseconds> stallLimit;
};

} // namespace tarvo
