#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "core/utils/clock_waits.h"
#include "features/floating_capture/domain/entities/capture_operation_tracker.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"
#include "features/floating_capture/domain/entities/popup_action_result.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Runs one task after every task queued before it has finished; a failing task never blocks the
// tasks after it.
class CaptureRequestQueue {
public:
    template <class T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task)
    {
        std::shared_ptr<Signal> previous = m_tail;
        auto mine = std::make_shared<Signal>();
        m_tail = mine;
        if (previous)
            co_await previous->wait();
        struct Release {
            CaptureRequestQueue* queue;
            std::shared_ptr<Signal> mine;
            ~Release()
            {
                if (queue->m_tail == mine)
                    queue->m_tail.reset();
                mine->complete(true);
            }
        } release{this, mine};
        co_return co_await task();
    }
    bool isIdle() const { return !m_tail; }

private:
    std::shared_ptr<Signal> m_tail;
};

// The quality and options chosen for a popup download; no config: the settings' defaults apply.
struct CaptureSelection {
    Quality quality;
    std::optional<DownloadConfig> config;
    std::optional<QString> saveLocation;
    bool operator==(const CaptureSelection&) const = default;
};

// What starting a chosen download gave: the created record or the failure, and the notice that
// the output container changes (the last one the start reported).
struct CaptureStartOutcome {
    Result<DownloadEntity> result;
    std::optional<QString> containerNotice;
};

// What the coordinator reaches of the rest of the program; the composition root binds them.
struct CaptureDownloadServices {
    // The analysis of a link (a cached one when there is one), through the request's proxy.
    std::function<QCoro::Task<Result<VideoInfo>>(QString url, std::optional<QString> proxyUrl)> analyse;
    // The active preset and the manual-mode switch now.
    std::function<CapturePresetSnapshot()> activePreset;
    // The options a preset gives for one of its qualities.
    std::function<DownloadConfig(const FormatPresetExtended&, const Quality&)> configFromPreset;
    // The choice saved for the media's platform, resolved against its qualities; none: no usable one.
    std::function<std::optional<CaptureSelection>(const VideoInfo&)> savedChoice;
    // Starts the chosen download in the background, never paused.
    std::function<QCoro::Task<CaptureStartOutcome>(VideoInfo, CaptureSelection, std::optional<QString> proxyUrl)>
        start;
    // Hands a result to the popup.
    std::function<QCoro::Task<>(PopupActionResult)> sendToPopup;
    // Lets the capture engine offer a link again after its download failed.
    std::function<void(QString url)> releaseRetry;
    // Whether the download queue will retry a failed download by itself.
    std::function<bool(qint64)> pendingRecovery;
};

// Starts the popup's "Download now" in the background through the same start road as the home
// screen, without showing the main window, and tells the popup how it went: started, then once
// completed or failed. A request it cannot decide without the user is left to the home screen.
class CaptureDownloadCoordinator : public QObject {
public:
    explicit CaptureDownloadCoordinator(CaptureDownloadServices services);

    // True when the request is dealt with (started, or the popup has been told why not); false
    // when the home screen's flow must take it.
    QCoro::Task<bool> tryStartDirectDownload(CaptureDownloadRequest request, std::optional<QString> proxyUrl);
    // Feeds the tracker with a change of the download list and sends what it gives; returns at once.
    void handleDownloadsStateChange(const std::optional<DownloadList>& previous, const DownloadList& next);

    // None when the user must choose.
    std::optional<CaptureSelection> selectDownload(const VideoInfo& info,
                                                   const std::optional<CapturePresetSnapshot>& snapshot) const;
    // The config with its audio language settled by the policy; none when only the user can choose.
    static std::optional<CaptureSelection> applyAudioLanguagePolicy(const VideoInfo& info, CaptureSelection selection);

    CaptureOperationTracker& tracker() { return m_tracker; }

private:
    QCoro::Task<bool> runDirectDownload(CaptureDownloadRequest request, std::optional<QString> proxyUrl);
    QCoro::Task<> sendResult(PopupActionResult result);
    QCoro::Task<> sendFailure(const CaptureDownloadRequest& request, const QString& url, const Exception* error);

    CaptureDownloadServices m_services;
    CaptureOperationTracker m_tracker;
    CaptureRequestQueue m_queue;
};

} // namespace tarvo
