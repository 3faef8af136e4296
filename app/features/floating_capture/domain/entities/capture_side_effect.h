#pragma once

#include "features/downloads/domain/entities/video_preview.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace tarvo {

// The active preset as it was when a request was queued: a later change of the active preset
// leaves a queued request alone.
struct CapturePresetSnapshot {
    FormatPresetExtended preset;
    bool manualMode = false;
    bool operator==(const CapturePresetSnapshot&) const = default;
};

// A download the popup asked for.
struct CaptureDownloadRequest {
    std::optional<QString> operationId;
    VideoPreview preview;
    std::optional<QString> presetKey;
    QDateTime requestedAt;
    bool directDownload = true;
    std::optional<CapturePresetSnapshot> presetSnapshot;
    bool operator==(const CaptureDownloadRequest&) const = default;

    // A snapshot already present stays.
    CaptureDownloadRequest withPresetSnapshot(CapturePresetSnapshot snapshot) const
    {
        CaptureDownloadRequest copy = *this;
        if (!copy.presetSnapshot)
            copy.presetSnapshot = std::move(snapshot);
        return copy;
    }
};

// What the capture engine asks the main window to do.
struct StartDownloadRequested {
    CaptureDownloadRequest request;
    bool operator==(const StartDownloadRequested&) const = default;
};
struct ClipboardPreviewCaptured {
    VideoPreview preview;
    bool operator==(const ClipboardPreviewCaptured&) const = default;
};
struct NotifyUrlDeduplicated {
    QString url;
    bool operator==(const NotifyUrlDeduplicated&) const = default;
};
struct OpenInAppUrl {
    QString url;
    bool operator==(const OpenInAppUrl&) const = default;
};
struct OpenExternalUrl {
    QString url;
    bool operator==(const OpenExternalUrl&) const = default;
};
struct OpenSavedFolder {
    QString path;
    bool operator==(const OpenSavedFolder&) const = default;
};
struct PlaySavedFile {
    QString path;
    bool operator==(const PlaySavedFile&) const = default;
};
struct ShowSnoozeToast {
    bool operator==(const ShowSnoozeToast&) const = default;
};
struct OpenCaptureSettings {
    bool operator==(const OpenCaptureSettings&) const = default;
};
struct OpenMainAppWindow {
    bool operator==(const OpenMainAppWindow&) const = default;
};

using CaptureSideEffect =
    std::variant<StartDownloadRequested, ClipboardPreviewCaptured, NotifyUrlDeduplicated, OpenInAppUrl, OpenExternalUrl,
                 OpenSavedFolder, PlaySavedFile, ShowSnoozeToast, OpenCaptureSettings, OpenMainAppWindow>;

} // namespace tarvo
