#pragma once

#include "core/network/proxy_configuration.h"
#include "core/utils/video_platform.h"
#include "features/browser/domain/browser_download_target.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/download_referer_memory.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// How starting one quality went. A silent outcome shows nothing more (the user declined, or
// the screen went away); a failed one carries the text already shown by the start.
struct BrowserStartOutcome {
    bool started = false;
    bool silent = false;
    std::optional<QString> message;
    std::optional<qint64> downloadId;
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
};

// Turns an item picked in the browser (a sniff panel entry, the page's own request) into
// downloads: takes the analysis slot, analyses it (or reuses a cached page analysis), then
// starts at once or asks with the quick download sheet. Lives as long as the browser screen.
class BrowserDownloadController : public QObject {
    Q_OBJECT
public:
    BrowserDownloadController(BrowserDownloadServices services, QWidget* context);

    // True when the analysis started; false, with the "browser.downloading" notice, while a
    // dialog is open or another analysis holds the slot.
    QCoro::Task<bool> onBrowserDownloadTarget(BrowserDownloadTarget target);
    // True when at least one download started.
    QCoro::Task<bool> handleDownloadDecision(VideoInfo info, ProxyRouteSnapshot route);
    // A failed analysis of url: a sign-in offer the first time it can help, then (Facebook) media
    // detection, else the sign-in hint. True when handled by the offer or a sign-in message.
    QCoro::Task<bool> handleBrowserExtractionError(QString message, std::optional<QString> url, ProxyRouteSnapshot route);
    bool isShowingDialog() const { return m_showingDialog; }

private:
    QCoro::Task<> analyseTarget(BrowserDownloadTarget target, quint64 generation);
    QCoro::Task<bool> decide(VideoInfo info, ProxyRouteSnapshot route);
    QCoro::Task<bool> startOne(const VideoInfo& info, Quality quality, std::optional<DownloadConfig> config,
                               const ProxyRouteSnapshot& route);
    void onExtractionChanged(const ExtractionState& state);
    void setShowingDialog(bool showing);

    BrowserDownloadServices m_services;
    QPointer<QWidget> m_context;
    bool m_showingDialog = false;
    ExtractionState m_lastState;
    // URLs whose failure already offered a sign-in; only grows while the browser lives.
    QSet<QString> m_loginPromptedUrls;
    // Media files (not manifests) picked as themselves, whose one file starts without the sheet.
    QSet<QString> m_directFiles;
};

} // namespace tarvo
