#pragma once

#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_analysis/domain/services/source_browse_session_controller.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace tarvo {

// Whether the caller downloads what is submitted or adds it to a batch draft.
enum class SourcePickerMode { download, batchDraft };

// What a source dialog is opened on and who takes its submission.
struct SourcePickerConfig {
    QString input;
    // True: accepted, the dialog closes; false: it stays open as it was.
    std::function<QCoro::Task<bool>(SourceBrowseDownloadSubmission)> onSubmit;
    SourcePickerSurface surface = SourcePickerSurface::search;
    SourcePickerMode mode = SourcePickerMode::download;
    std::optional<SourceBrowseDownloadSubmission> initialSubmission;
    // An already probed first page (search surface).
    std::optional<SourceBrowseResult> initialResult;
    std::optional<TikTokDownloadOptions> tiktokOptions;
};

// What the dialog reads from the program.
struct SourcePickerServices {
    std::function<QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>>()> factory;
    // Builds the adapters anew (after a sign-in); none: a retry reuses them.
    std::function<void()> invalidateFactory;
    // The active preset's configuration, read once when the dialog starts.
    FormatPresetExtended activePreset;
    // Whether this program keeps a media library (and its player playlists): without one the
    // dialog offers neither a library folder nor a player playlist, and submits both off.
    bool libraryAvailable = true;
    // "Advanced options": the advanced download defaults over the dialog's preset, and at a TikTok
    // author root the TikTok profile dialog for that author; none: not offered there.
    std::function<QCoro::Task<std::optional<FormatPresetExtended>>(QWidget* context, FormatPresetExtended preset)>
        advancedOptions;
    std::function<QCoro::Task<std::optional<TikTokDownloadOptions>>(QWidget* context, QString url,
                                                                    TikTokDownloadOptions initial)>
        tiktokProfile;
    // Sign-in recovery of an author that needs a signed-in browser session: the browsers found on
    // this computer (stored value and display name), the choice of one to read cookies from, and
    // the platform's sign-in here, which runs `retry` after a sign-in (the cookie files kept for
    // the addresses dropped first). None: that road is not offered.
    std::function<QList<std::pair<QString, QString>>()> detectedBrowsers;
    std::function<QCoro::Task<>(QString browser)> selectBrowser;
    std::function<QCoro::Task<>(QWidget* context, QStringList addresses, std::function<QCoro::Task<>()> retry)>
        signInAndRetry;
    // The presets the user may choose for the whole choice (read when the dialog starts); none:
    // no preset menu.
    std::function<std::vector<FormatPresetExtended>()> availablePresets;
};

} // namespace tarvo
