#pragma once

#include "features/downloads/domain/entities/cookie_file_lease.h"

#include "core/network/proxy_configuration.h"
#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/home/presentation/home/home_history_handoff.h"
#include "features/home/presentation/home/home_road_types.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLineEdit;
class QWidget;

namespace tarvo {

class ClipboardRadarNotifier;
class GlassmorphismHeader;
class HomeBatchController;
class HomeCaptureController;
class HomeClipboardController;
class HomeHeroStartController;
class HomeRecoveryController;
class HomeStartController;
class UrlFieldErrorNotifier;

// The services every road of the home screen shares. The analysis and the settings are required;
// the rest may be left empty.
struct HomeRoadServices {
    std::function<QFuture<Result<VideoInfo>>(QString url)> analyse;
    // The one interactive analysis request, shared with the browser; none: the screen keeps one
    // of its own over `analyse`.
    std::shared_ptr<ExtractionNotifier> extraction;
    // Remembered analyses: a link analysed before is decided at once. Empty: every link is analysed.
    HomeExtractionHistory extractionHistory;
    // The browser cookies the analysis may use; none: no browser is read.
    std::function<ExtractionCookieSources()> cookieSources;
    // The sign-in of a link's site as the in-app pages hold it, written as a cookies file that
    // stays while the lease is held; none: no such file is written.
    std::function<QCoro::Task<std::shared_ptr<const CookieFileLease>>(QString url)> cookiesFileForUrl;
    // The route of one operation, taken from the window's shared proxy rotation when it begins;
    // none: every operation goes through the single proxy setting.
    std::function<ProxyRouteSnapshot()> proxyRoute;
    std::function<SettingsState()> settings;
    // The active preset and manual mode; without it every start uses the built-in preset.
    std::function<HomePresetChoice()> activePreset;
    // Where a failed analysis is recorded as a failed row; none: it is only shown.
    std::shared_ptr<DownloadRepository> repository;
    // The message under the link field; none: such messages become notices.
    std::shared_ptr<UrlFieldErrorNotifier> urlFieldError;
    // The clipboard watcher's view: copied texts are checked for auto-paste and a copied link's
    // preview stands in the header. None: the screen reads the clipboard only when it looks.
    std::shared_ptr<ClipboardRadarNotifier> clipboardRadar;
    // A light preview of a link (its page's title and picture), for the analysis row of a link
    // being analysed and failed analysis rows; none: they keep the names they have.
    std::function<QFuture<VideoPreview>(QString url)> linkPreview;
    // The YouTube playlist sheet over a playlist link; completes when it closed, with the one video
    // the user chose to download alone and its preset, if any. None: such links are analysed as
    // single links.
    std::function<QCoro::Task<std::optional<std::pair<QString, FormatPresetExtended>>>(QWidget* context, QString url,
                                                                                     bool deferPrimaryAnalysis)>
        showPlaylistSheet;
    // The download manager around every start's hand-off, whichever road it took.
    HomeHistoryHandoff history;
};

// What a road does to the screen it runs on: the link field, the header, the busy state and the
// status line.
class HomeRoadView {
public:
    virtual ~HomeRoadView() = default;

    virtual QLineEdit* urlField() const = 0;
    // None before the header is mounted.
    virtual GlassmorphismHeader* header() const = 0;
    virtual void setFieldText(const QString& text) = 0;
    virtual void focusUrl() = 0;
    virtual void requestUrlInputAttention() = 0;
    // The header follows the busy state and the attention requests.
    virtual void refreshBusy() = 0;
    virtual void pushHeaderInputs() = 0;
    // The line under the header that says an analysis runs.
    virtual void showStatus(const QString& text) = 0;
    virtual void hideStatus() = 0;
    virtual void closeHistoryDrawer() = 0;
    // Puts a link into the field and starts it as the user would.
    virtual QCoro::Task<> setUrlAndStart(QString url) = 0;
    // A start ended (started or not), for whoever waits for the road.
    virtual void finishStartRoad(bool started) = 0;
};

// The roads beside one another; each reaches the others through here.
struct HomeRoads {
    HomeStartController* start = nullptr;
    HomeBatchController* batches = nullptr;
    HomeRecoveryController* recovery = nullptr;
    HomeClipboardController* clipboard = nullptr;
    HomeCaptureController* capture = nullptr;
    HomeHeroStartController* hero = nullptr;
};

// What the home screen's roads share, built once by the screen before them: the widget their
// notices and dialogs stand on, the screen's view, the shared services, the one analysis
// request, the queue's downloads as the screen last had them, and the roads themselves.
class HomeRoadContext {
public:
    HomeRoadContext(QWidget& surface, HomeRoadView& view, const HomeRoadServices& services,
                    std::shared_ptr<ExtractionNotifier> extraction, const DownloadList& downloads)
        : m_surface(surface), m_view(view), m_services(services), m_extraction(std::move(extraction)),
          m_downloads(downloads)
    {
    }

    QWidget* surface() const { return &m_surface; }
    HomeRoadView& view() const { return m_view; }
    const HomeRoadServices& services() const { return m_services; }
    const std::shared_ptr<ExtractionNotifier>& extraction() const { return m_extraction; }
    const DownloadList& downloads() const { return m_downloads; }
    HomePresetChoice currentPreset() const
    {
        return m_services.activePreset ? m_services.activePreset() : HomePresetChoice{};
    }
    SettingsState currentSettings() const { return m_services.settings ? m_services.settings() : SettingsState{}; }

    HomeStartController& start() const { return *m_roads.start; }
    HomeBatchController& batches() const { return *m_roads.batches; }
    HomeRecoveryController& recovery() const { return *m_roads.recovery; }
    HomeClipboardController& clipboard() const { return *m_roads.clipboard; }
    HomeHeroStartController& hero() const { return *m_roads.hero; }
    // The screen hands the roads over once they all stand.
    void setRoads(HomeRoads roads) { m_roads = roads; }

private:
    QWidget& m_surface;
    HomeRoadView& m_view;
    const HomeRoadServices& m_services;
    std::shared_ptr<ExtractionNotifier> m_extraction;
    const DownloadList& m_downloads;
    HomeRoads m_roads;
};

} // namespace tarvo
