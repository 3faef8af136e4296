#pragma once

// Builds one download from a validated envelope: checks what the browser side requires of us,
// derives title, quality and source from the recipe, merges the captured headers and cookies and
// hands the program's one start what the recipe gives of its own, so that the record carries the
// envelope's intent id.

#include "core/errors/app_exception.h"
#include "core/errors/result.h"
#include "features/browser/domain/entities/browser_download_envelope.h"
#include "features/browser/domain/entities/browser_preset_download_defaults.h"
#include "features/browser/domain/handoff/browser_handoff_destination.h"
#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_start_choices.h"
#include "features/settings/domain/entities/media_type.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "features/downloads/domain/repositories/download_referer_memory.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

struct BrowserDownloadMaterializationPlan {
    QString title;
    MediaType mediaType = MediaType::video;
    QString qualityKey;
    QString qualityLabel;
    QString sourceUrl;
    std::optional<QString> resolvedInfoJson;
    std::optional<QString> retryFormatSelector;
    std::optional<std::chrono::milliseconds> trimStart;
    std::optional<std::chrono::milliseconds> trimEnd;
    bool exactTrim = false;
};

struct BrowserDownloadMaterializerDependencies {
    // The program's one start, handed the recipe's media, the library's folder, the route and what
    // the recipe sets of its own; the settings, the folder rule and the rest are the start's.
    std::function<QCoro::Task<Result<DownloadEntity>>(DownloadStartChoices)> start;
    // The shared rotation: one route is taken from it when a hand-off begins, and its subtitle
    // analysis and its start both go that way. Unset: the start takes its own.
    ProxyResolver proxy;
    // Keeps the captured page and headers of a direct source for the engines that fetch it.
    std::shared_ptr<DownloadRefererMemory> referers = sharedDownloadRefererMemory();
    // The media library's folder and filing, which replace saveFolder's when it has one.
    BrowserHandoffLibrary library;
    // The active preset's options with the settings, for the media once it is analysed (none
    // before); unset: the start request's own defaults.
    std::function<BrowserPresetDownloadDefaults(const std::optional<VideoInfo>& media, bool mediaAllowsSubtitles,
                                                bool resolveSubtitlesInSingleYtDlpPass)>
        presetDefaults;
    // Analyses the page for the subtitle tracks the preset's choice depends on (with the path of a
    // cookie file when the browser gave cookies, stopping where a sign-in is required), by the
    // hand-off's route.
    std::function<QCoro::Task<Result<VideoInfo>>(QString url, std::optional<QString> cookieFile, DownloadCallContext context,
                                                 ProxyRouteSnapshot route)>
        analyse;
};

class BrowserDownloadIntentMaterializer {
public:
    explicit BrowserDownloadIntentMaterializer(BrowserDownloadMaterializerDependencies dependencies);

    // Throws UnsupportedOperation-style StateErrors whose message is the code
    // ("runtime_incompatible:<token>", "recipe_capabilities_incomplete", "transcode_not_supported",
    // "target_codec_not_supported", "trim_capability_missing", "container_mode_mismatch").
    static BrowserDownloadMaterializationPlan planFor(const BrowserDownloadEnvelope& envelope);
    // The code a failed materialisation is reported with.
    static QString rejectionCodeFor(const Exception* error);
    static const QStringList& knownCapabilities();
    // Throws FormatException("browser_cookie_snapshot_invalid") unless the text is a Netscape
    // cookie file of 1 to 131,072 bytes without NUL.
    static void checkCookieSnapshot(const QString& cookies);

    QCoro::Task<Result<DownloadEntity>> materialize(BrowserDownloadEnvelope envelope, std::optional<QString> cookies,
                                                    BrowserHeaderScopes requestHeaderScopes,
                                                    BrowserHeaderEntries sensitiveHeaders = {},
                                                    std::optional<QString> youtubeGvsPoToken = std::nullopt);

private:
    BrowserDownloadMaterializerDependencies m_deps;
};

} // namespace tarvo
