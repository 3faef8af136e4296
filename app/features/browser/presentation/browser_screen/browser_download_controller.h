#pragma once

#include "core/network/proxy_configuration.h"
#include "features/browser/domain/entities/browser_download_target.h"
#include "features/browser/presentation/providers/browser_download_providers.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/video_info.h"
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
    QCoro::Task<bool> decideTikTok(VideoInfo info, ProxyRouteSnapshot route);
    // How many of the post's outputs started, inside the post's context.
    QCoro::Task<bool> startTikTokOutputs(VideoInfo info, BrowserTikTokOutputs outputs, ProxyRouteSnapshot route,
                                         DownloadCallContext post);
    void onExtractionChanged(const ExtractionState& state);
    void setShowingDialog(bool showing);
    // The intake event of the flow: "accepted", "selection", "started", "not_started" or
    // "analysis_failed" (with its error code), while the browser is there to be counted.
    void trackIntake(const QString& phase, const QString& url, const std::optional<DownloadErrorCode>& error = std::nullopt);

    BrowserDownloadServices m_services;
    QPointer<QWidget> m_context;
    bool m_showingDialog = false;
    ExtractionState m_lastState;
    // URLs whose failure already offered a sign-in; only grows while the browser lives.
    QSet<QString> m_loginPromptedUrls;
};

} // namespace tarvo
