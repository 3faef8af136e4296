// The browser screen's reads of the page: the scan for the videos it links to, and a YouTube video
// page's player data for the snapshot store.
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/services/app_web_view_controller.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/browser/data/browser_data_providers.h"
#include "features/browser/domain/youtube_page_snapshot.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace tarvo {

void BrowserScreen::scanPageForVideos(AppWebViewController* controller)
{
    const quint64 generation = ++m_scanGeneration;
    QPointer<BrowserScreen> self(this);
    // The scan only reads the document: it runs where the page's scripts cannot answer for it.
    controller->runIsolatedJavaScriptReturningResult(m_scanner.generateScanScript(), [self, generation](QVariant answer) {
        if (!self || generation != self->m_scanGeneration)
            return;
        self->m_detectedVideos = self->m_scanner.parseResults(answer.toString());
        self->m_container.read(browserDetectedVideosProvider).set(self->m_detectedVideos);
        Q_EMIT self->detectedVideosChanged();
    });
}

void BrowserScreen::captureYouTubeSnapshot(const QString& tabId, bool refresh)
{
    if (m_snapshotCaptures.contains(tabId))
        return;
    AppWebViewController* controller = controllerFor(tabId);
    if (!controller)
        return;
    const QString url = controller->currentUrl().value_or(QString());
    if (!YouTubeWebViewSnapshotService::videoIdOf(url))
        return;
    YouTubeWebViewSnapshotService& snapshots = m_container.read(youTubeWebViewSnapshotServiceProvider);
    if (refresh ? snapshots.capturedWithin(url) : snapshots.hasFreshForUrl(url))
        return;
    m_snapshotCaptures.insert(tabId);
    QPointer<BrowserScreen> self(this);
    auto ended = std::make_shared<bool>(false);
    // Whichever comes first ends the capture: the page's answer or 3 s.
    const auto end = [self, tabId, ended] {
        if (*ended)
            return false;
        *ended = true;
        if (self) {
            self->m_snapshotCaptures.remove(tabId);
            Q_EMIT self->snapshotCaptureEnded(tabId);
        }
        return true;
    };
    QTimer::singleShot(3000, this, end);
    controller->runJavaScriptReturningResult(youTubePageSnapshotScript(), [self, end](QVariant answer) {
        if (!end() || !self)
            return;
        self->m_container.read(youTubeWebViewSnapshotServiceProvider).recordJavaScriptResult(answer);
    });
}

} // namespace tarvo
