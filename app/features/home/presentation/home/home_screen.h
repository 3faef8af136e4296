#pragma once

#include "core/errors/result.h"

#include <QFuture>
#include <QHash>
#include "features/floating_capture/presentation/providers/home_destination_interface.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/playlist_session.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/entities/download_intent_key.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/home/domain/entities/batch_download_plan.h"
#include "features/home/presentation/home/home_batch_controller.h"
#include "features/home/presentation/home/home_capture_controller.h"
#include "features/home/presentation/home/home_clipboard_controller.h"
#include "features/home/presentation/home/home_hero_start_controller.h"
#include "features/home/presentation/home/home_history_handoff.h"
#include "features/home/presentation/home/home_recovery_controller.h"
#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/home/home_road_types.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tarvo {

class DownloadsList;
class DownloadsListModel;
class PlaylistContextStamps;
class GlassmorphismHeader;

// The services the home screen and its roads share, and each road's own. The analysis, the
// start use case and the settings are required; the rest may be left empty.
struct HomeScreenDependencies : HomeRoadServices {
    HomeStartServices start;
    HomeBatchServices batch;
    HomeRecoveryServices recovery;
    HomeClipboardServices clipboard;
    HomeCaptureServices capture;
    HomeHeroStartServices hero;
    // The program's browser (the open coordinator); none: the header's browser button does nothing.
    std::function<void(QString url)> openInBrowser;
};

// Destination 0 of the main window: the link field with its download, paste and batch actions,
// and the list of downloads below it. A link typed, pasted, dropped or handed over by a website
// becomes an analysed, recorded and running download here. The screen holds the widgets and the
// shell's interface; each road (start, batches, recovery and sign-in, clipboard) is a controller
// beside it with services of its own, and a new road is one more controller.
class HomeScreen : public HomeDestination, public HomeRoadView {
    Q_OBJECT
public:
    explicit HomeScreen(HomeScreenDependencies dependencies, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // ---- the shell's interface
    QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request) override;
    bool isStartRoadFree() const override { return !isBusy(); }
    CarryOver carryOver() const override;
    void takeOver(const CarryOver& kept) override;
    bool hasWorkUnderWay() const override { return isBusy() || !m_followingAdmissions.isEmpty(); }
    void resetDownloadManagerNavigation() override;
    void focusUrl() override;
    QCoro::Task<> setUrlAndStart(QString url) override;
    QCoro::Task<> showBatchImport(QString initialText) override;
    void focusSearch() override;
    void setHistoryDrawerHost(bool isOpen, std::function<void()> toggle, std::function<void()> close) override;
    QCoro::Task<> downloadClipboardHistoryItem(VideoInfo info, bool forceOptions = false) override;
    QCoro::Task<> downloadClipboardHistoryItems(QList<VideoInfo> items) override;
    QCoro::Task<> pasteUrlAndStart() override;
    QCoro::Task<bool> handleCaptureDownloadRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route) override;
    void handleCaptureOpenInApp(const QString& url) override;
    QCoro::Task<std::optional<qint64>> admitFollowingDownload(QString url) override;
    QCoro::Task<std::optional<qint64>> admitFollowingDownloadAutomatically(FollowingAdmissionRequest request) override;
    // How long an automatic admission of a followed item may take, and one the user chose.
    static constexpr std::chrono::seconds kFollowingAdmissionLimit{120};
    static constexpr std::chrono::seconds kManualFollowingAdmissionLimit{600};

    // The header's history action: the history is refreshed before the drawer opens.
    QCoro::Task<> toggleHistoryDrawer();
    bool isHistoryDrawerOpen() const { return m_historyDrawerOpen; }
    // The copied links still waiting for a download (the header's badge).
    void setPendingHistoryCount(int count);
    // The header's download action: pastes first when the field is empty, once at a time.
    QCoro::Task<> startDownloadFromHeader();
    // Starts what the field holds; a preset given here decides instead of the active one.
    QCoro::Task<> startDownload(std::optional<HomePresetChoice> presetOverride = std::nullopt);

    // The queue's downloads, in the order of the downloads watch.
    void setDownloads(const DownloadList& downloads);
    // The download manager feeds the list (filtered and sorted): the queue's order stays out of it.
    void setDownloadListFedElsewhere(bool external) { m_listFedElsewhere = external; }

    // ---- the roads beside the screen
    HomeStartController& start() const { return *m_start; }
    HomeBatchController& batches() const { return *m_batches; }
    HomeRecoveryController& recovery() const { return *m_recovery; }
    HomeClipboardController& clipboard() const { return *m_clipboard; }
    HomeCaptureController& capture() const { return *m_capture; }
    HomeHeroStartController& hero() const { return *m_hero; }

    // ---- what the roads work on
    const HomeScreenDependencies& services() const { return m_deps; }
    const std::shared_ptr<ExtractionNotifier>& extractionNotifier() const { return m_extraction; }
    const DownloadList& downloads() const { return m_downloads; }
    HomePresetChoice currentPreset() const;
    SettingsState currentSettings() const;
    const HomeRoadContext& roadContext() const { return *m_context; }

    // ---- the roads' view of the screen
    void setFieldText(const QString& text) override;
    void requestUrlInputAttention() override;
    void refreshBusy() override;
    void pushHeaderInputs() override;
    void showStatus(const QString& text) override;
    void hideStatus() override;
    void closeHistoryDrawer() override;
    void finishStartRoad(bool started) override { Q_EMIT startRoadFinished(started); }

    // ---- for tests and assistive technology
    QLineEdit* urlField() const override { return m_url; }
    DownloadsList* downloadList() const { return m_list; }
    // The column of header, banners and download manager; compositions add their parts to it.
    QBoxLayout* columnLayout() const;
    QWidget* column() const { return m_column; }
    QScrollArea* pageScroll() const { return m_pageScroll; }
    static constexpr int kCompactHeight = 620;
    static constexpr int kWidestColumn = 1440;
    DownloadsListModel* downloadListModel() const;
    GlassmorphismHeader* header() const override { return m_header; }
    bool isBusy() const;
    ExtractionNotifier& extraction() const { return *m_extraction; }
    int urlAttentionRequests() const { return m_urlAttentionRequest; }
    const std::optional<QString>& unavailableUrl() const { return m_unavailableUrl; }

Q_SIGNALS:
    // A start ended (started or not), for whoever waits for the road.
    void startRoadFinished(bool started);

private:
    // A followed item's admission: a link that already has a download gives it and starts nothing,
    // and admissions of one link share the first one's answer.
    QCoro::Task<std::optional<qint64>> admitFollowing(QString url, std::optional<HomePresetChoice> preset,
                                                      std::chrono::seconds limit);
    QCoro::Task<std::optional<qint64>> existingFollowedDownload(QString url, int attempts);
    using FollowingAnswer = QPromise<std::optional<qint64>>;
    // The road of one followed link; it answers through the admission's promise.
    QCoro::Task<> runFollowingAdmission(QString link, std::optional<HomePresetChoice> preset, std::chrono::seconds limit,
                                        QString key, quint64 generation, std::shared_ptr<FollowingAnswer> promise);
    struct FollowingAdmission {
        quint64 generation = 0;
        QFuture<std::optional<qint64>> answer;
        std::shared_ptr<QPromise<std::optional<qint64>>> promise;
    };
    QHash<QString, FollowingAdmission> m_followingAdmissions;
    quint64 m_followingGeneration = 0;
    void onExtractionStateChanged(const ExtractionState& state);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    GlassmorphismHeader* mountHeader();
    void openFieldLinkInBrowser();

    HomeScreenDependencies m_deps;
    QLineEdit* m_url = nullptr;
    GlassmorphismHeader* m_header = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_pageScroll = nullptr;
    QWidget* m_column = nullptr;
    DownloadsList* m_list = nullptr;
    DownloadList m_downloads;
    bool m_listFedElsewhere = false;
    std::shared_ptr<ExtractionNotifier> m_extraction;
    int m_urlAttentionRequest = 0;
    // The link in the field whose analysis found its media missing or unavailable: the header
    // offers the browser for it until the field holds another link.
    std::optional<QString> m_unavailableUrl;
    bool m_historyDrawerOpen = false;
    std::function<void()> m_toggleHistoryDrawer;
    std::function<void()> m_closeHistoryDrawer;
    bool m_hasQueueState = false;
    // Outlives the roads that hold it.
    std::unique_ptr<HomeRoadContext> m_context;
    // Last, so that they go first: a road never outlives the widgets it works on.
    std::unique_ptr<HomeStartController> m_start;
    std::unique_ptr<HomeBatchController> m_batches;
    std::unique_ptr<HomeRecoveryController> m_recovery;
    std::unique_ptr<HomeClipboardController> m_clipboard;
    std::unique_ptr<HomeCaptureController> m_capture;
    std::unique_ptr<HomeHeroStartController> m_hero;
};

} // namespace tarvo
