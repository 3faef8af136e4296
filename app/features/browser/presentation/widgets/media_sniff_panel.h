#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/keyed_rows.h"
#include "features/browser/domain/entities/browser_download_target.h"
#include "features/browser/domain/entities/unified_media_list.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace tarvo {

class DownloadProgressSource;
class ExtractionNotifier;

// What the panel reaches of the downloads: the composition root binds these to the queue, the
// analysis slot and the download list's own actions.
struct MediaSniffPanelServices {
    // The download flow for a picked entry; answers whether it started.
    std::function<QCoro::Task<bool>(BrowserDownloadTarget)> onDownloadTarget;
    // The application-wide analysis slot; none: never preparing, "Download all" never waits.
    QPointer<ExtractionNotifier> extraction;
    std::function<DownloadList()> downloads;
    // Connects callback to every change of the download list, for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void()> callback)> watchDownloads;
    QPointer<DownloadProgressSource> progress;
    std::function<void(QWidget*, DownloadEntity)> openPlayer;
    std::function<void(QWidget*, DownloadEntity)> openFolder;
    std::function<void(qint64)> retry;
};

// The column beside the page listing what can be downloaded from it, one card per entry.
class MediaSniffPanel : public QWidget {
    Q_OBJECT
public:
    enum class View { hidden, drm, waiting, list };

    MediaSniffPanel(ProviderContainer& container, MediaSniffPanelServices services, QWidget* parent = nullptr);

    View view() const { return m_view; }
    // 280 in a window narrower than 980, else 320.
    static int widthFor(int windowWidth);
    // The target an entry hands to the download flow; none when it has none. shownPage: the
    // page the panel lists, the referer of a media file whose entry names no page.
    static std::optional<BrowserDownloadTarget> appDownloadTarget(const UnifiedMediaItem& entry,
                                                                  const std::optional<QString>& shownPage = std::nullopt);
    // The newest download made from the entry, with its live counters.
    static std::optional<DownloadEntity> matchingDownload(const UnifiedMediaItem& entry, const DownloadList& downloads,
                                                          const DownloadProgressSource* progress);
    // The type label of an entry's card.
    static QString typeLabel(const UnifiedMediaItem& entry);
    // The footer's summary line.
    static QString summaryText(const QList<UnifiedMediaItem>& shown);

    void downloadItem(const UnifiedMediaItem& entry);
    // Hands the shown entries over one at a time, waiting out each analysis; a second run while
    // one is under way is ignored (it would hand the same entries over twice).
    QCoro::Task<> downloadAll();
    bool isDownloadingAll() const { return m_downloadingAll; }

    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What a card shows: a card whose content is unchanged is kept as it is.
    struct Card {
        UnifiedMediaItem entry;
        std::optional<DownloadEntity> download;
        bool preparing = false;
        int panelWidth = 0;
        qint64 palette = 0;
        bool operator==(const Card& other) const;
    };

    QWidget* buildCard(const UnifiedMediaItem& entry, const std::optional<DownloadEntity>& download);
    QWidget* buildActions(const UnifiedMediaItem& entry, const std::optional<DownloadEntity>& download, QWidget* parent);
    bool isPreparing(const UnifiedMediaItem& entry) const;
    void syncWidth();

    ProviderContainer& m_container;
    MediaSniffPanelServices m_services;
    View m_view = View::hidden;
    bool m_downloadingAll = false;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_drmView = nullptr;
    QWidget* m_waitingView = nullptr;
    QWidget* m_listView = nullptr;
    QLabel* m_countBadge = nullptr;
    std::optional<KeyedRows<Card>> m_cards;
    QPushButton* m_downloadAll = nullptr;
    QLabel* m_summary = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace tarvo
