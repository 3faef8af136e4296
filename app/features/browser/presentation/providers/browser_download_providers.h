#pragma once

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "core/utils/video_platform.h"
#include "features/browser/domain/entities/browser_download_target.h"
#include "features/browser/domain/entities/intercepted_media.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/download_referer_memory.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/settings/domain/entities/quality.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

class BrowserDestination;

// How starting one quality went. A silent outcome shows nothing more (the user declined, or
// the screen went away); a failed one carries the text already shown by the start.
struct BrowserStartOutcome {
    bool started = false;
    bool silent = false;
    std::optional<QString> message;
    std::optional<qint64> downloadId;
};

// A TikTok post's outputs as the user's TikTok download profile picks them (asked for in manual
// mode, else the saved profile), with the one set of options every output starts with.
struct BrowserTikTokOutputs {
    // Empty: the profile asks for outputs the post does not offer.
    QList<Quality> qualities;
    DownloadConfig config;
    // Runs the outputs' start inside the post's library filing where this brand keeps a library;
    // unset: the start runs as it is.
    std::function<QCoro::Task<bool>(DownloadCallContext post, std::function<QCoro::Task<bool>(DownloadCallContext)> start)> organize;
};

// What the download flow reaches of the rest of the program; the composition root binds them.
struct BrowserDownloadServices {
    // The application-wide analysis slot.
    QPointer<ExtractionNotifier> extraction;
    // Where the page, its title and thumbnail of a direct media URL are kept for the analysis and
    // the engines.
    std::shared_ptr<DownloadRefererMemory> referers = sharedDownloadRefererMemory();
    // A reusable analysis of a page from the extraction history; none: analyse afresh.
    std::function<QCoro::Task<std::optional<VideoInfo>>(QString url)> cachedAnalysis;
    // Records a finished analysis in the extraction history.
    std::function<void(VideoInfo)> rememberAnalysis;
    // The analysis request for url: a fresh cookie file, browser cookies, engine and proxy.
    std::function<QCoro::Task<ExtractionStartRequest>(QString url)> analysisRequest;
    // The platform's remembered choice resolved against the offered qualities.
    std::function<std::optional<Quality>(const VideoInfo&)> rememberedQuality;
    // The options a remembered choice gives for its quality; none: the settings alone.
    std::function<std::optional<DownloadConfig>(const VideoInfo&, const Quality&)> rememberedConfig;
    // The quick download sheet; none when it was closed.
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget* context, VideoInfo info)> chooseConfig;
    // Starts one quality; shows its own failure.
    std::function<QCoro::Task<BrowserStartOutcome>(VideoInfo, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot)>
        start;
    // Keeps the sheet's "remember" and "save as default" after a start.
    std::function<void(const DownloadConfig&, VideoPlatform, const Quality&)> rememberChoice;
    std::function<DownloadList()> downloads;
    // Connects callback to every change of the download list, for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void()> callback)> watchDownloads;
    // A cookie file made anew from the signed-in sessions for url; none when none could be made.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> freshCookiesFile;
    // The platform's sign-in dialog; true when the user signed in.
    std::function<QCoro::Task<bool>(VideoPlatform platform, QString loginUrl)> showLoginDialog;
    // Switches media detection on (and keeps it on) and opens the media panel.
    std::function<void()> openMediaDetection;
    // Hides the page views while the flow shows a dialog of its own.
    std::function<void(bool showing)> setShowingDialog;
    // The proxy route, captured once for each picked item and used by every later step of it;
    // unset: the analysis request's own proxy and an empty route.
    std::function<ProxyRouteSnapshot()> captureRoute;
    // The settings' subtitles switch and container, standing where a chosen config sets none, for
    // the language and container rules checked before a chosen config starts; unset: not checked.
    std::function<std::pair<bool, ContainerFormatPreference>()> policySettings;
    // Whether FFmpeg is present; a failure counts as not present. Unset: not known.
    std::function<QCoro::Task<bool>()> ffmpegAvailable;
    // Sends an analytics event with its properties; unset: nothing is sent.
    std::function<void(const QString& event, const QVariantMap& properties)> track;
    // A TikTok post's outputs; none when the user closed the post dialog. Unset: TikTok posts take
    // the road of every other media.
    std::function<QCoro::Task<std::optional<BrowserTikTokOutputs>>(QWidget* context, VideoInfo info)> tiktokOutputs;
    // Starts one quality inside a call context (a TikTok post's scope marks its outputs as one
    // post's and files them into the post's collection); unset: start, without the context.
    std::function<QCoro::Task<BrowserStartOutcome>(VideoInfo, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot,
                                                   DownloadCallContext)>
        startInContext;
    // Where a picked address leads once its redirects are followed, each hop judged for its page;
    // unset: the address is judged as it is written and handed on so.
    std::function<QCoro::Task<HeadProbeLanding>(QString url, std::optional<QString> pageUrl)> landing;
};

// Takes one item picked in the browser into its download flow; true when its analysis started.
using BrowserDownloadRoad = std::function<QCoro::Task<bool>(BrowserDownloadTarget target)>;

// The download flow of the browser shown in window, over services, for as long as window lives:
// a picked item is analysed (or its cached page analysis reused), then started at once or after
// the quick download sheet. Its road answers false once the window is gone.
BrowserDownloadRoad makeBrowserDownloadFlow(BrowserDownloadServices services, QWidget* window);

// Puts the download bar under every browser screen the destination shows, over the queue's
// downloads and live progress; its "view all" calls viewAll.
void addBrowserDownloadOverlay(ProviderContainer& container, BrowserDestination& destination, std::function<void()> viewAll);

} // namespace tarvo
