#pragma once

#include "core/errors/result.h"
#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_start_result.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/settings/domain/entities/quality.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Where a start saves and what its record is filed under, when the library decides it.
struct DownloadStartDestination {
    QString folder;
    DownloadCallContext context;
};

// The library's filing of a start, from the settings' folder and the folder asked for (if any); a
// failure stops the start with its message, none leaves the folder to the start.
using DownloadStartDestinationRoad = std::function<QCoro::Task<Result<std::optional<DownloadStartDestination>>>(
    QString downloadPath, std::optional<QString> requestedFolder, DownloadCallContext context)>;

// One analysed link and what the user (or the road for them) chose of it. Every road starts with
// the same rules; the fields below the first group are the few things a road's start differs in.
struct DownloadStartChoices {
    VideoInfo info;
    Quality quality;
    std::optional<DownloadConfig> config;
    // The settings the start was submitted with.
    SettingsState settings;
    // The operation's route, taken when it began; none: the start takes the next proxy of the
    // shared rotation.
    std::optional<ProxyRouteSnapshot> route;
    // The folder to save under when the configuration names none; the vault marker saves into the
    // vault.
    std::optional<QString> basePathOverride;
    // The classified link, the post, group or playlist the record belongs to.
    DownloadCallContext context;
    bool forceStartPaused = false;
    // Started now whatever the automatic start setting says (a click that promised a download now).
    bool forceStartNow = false;
    // Asked before each step that commits to the start; false withdraws it.
    std::function<bool()> canContinue;
    // Opens the vault's setup or unlock dialog for a start into the vault; true when the vault is
    // open afterwards. None: the vault marker names no destination and the start saves as without it.
    std::function<QCoro::Task<bool>()> unlockVault;
    // The library's filing for this road instead of the program's (a road without the user's eyes
    // files only into the confirmed root).
    DownloadStartDestinationRoad destination;
    // A file of this size needs room for itself and the reserve in the save folder; the text
    // refuses a start that lacks it.
    std::optional<qint64> expectedSizeBytes;
    QString insufficientSpaceText;
    // A folder the road's own filing already chose: saved into as it is (made when missing).
    std::optional<QString> exactFolder;
    // Whether the signed-in sessions' cookies file and the browser cookies are used; a road that
    // carries its own cookies says no.
    bool useProgramCookies = true;
    // What the road's own request adds (cookie text, a browser's subtitle choices, a one-time request).
    std::function<void(StartDownloadRequest&)> adjustRequest;
    // The road a created download is counted under in the usage event "download_entry" ("home",
    // "browser"); none: no event.
    std::optional<QString> entryPoint;
    // The home road counts the quality the user chose in the usage event "quality_selected".
    bool announceQualityChoice = false;
};

// What one start was, and what the user is told of it by the road that shows it.
struct DownloadStartOutcome {
    enum class Notice { none, info, warning, error };
    DownloadStartResult result;
    std::optional<DownloadEntity> download;
    // The failure as the start met it; none unless it failed.
    std::shared_ptr<const Exception> failure;
    Notice notice = Notice::none;
    QString noticeText;
};

} // namespace tarvo
