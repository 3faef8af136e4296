#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QPropertyAnimation;
class QToolButton;

namespace tarvo {

class ElidedLabel;

class DownloadProgressSource;

// What the download bar reaches of the queue; the composition root binds them.
struct BrowserDownloadOverlayServices {
    std::function<DownloadList()> downloads;
    // Connects callback to every change of the download list, for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void()> callback)> watchDownloads;
    QPointer<DownloadProgressSource> progress;
    std::function<void(qint64 downloadId)> pause;
    std::function<void(qint64 downloadId)> cancel;
    std::function<void()> onViewAll;
    // The collapse timer's clock; the system clock when none.
    std::shared_ptr<Clock> clock;
    // The failure notice with its view-all action; an error snack bar when unset.
    std::function<void(QWidget* context, QString message, std::function<void()> viewAll)> showFailure;
};

// The bar under the browser's page: how many downloads run and how fast, and, opened, up to five
// of them with progress, pause and cancel, in an order the user may change by dragging. It
// announces a download that failed after running, closes 3 s after it opened, and a downward
// swipe of 60 px puts it away until the downloads have all ended.
class BrowserDownloadOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDismissDragPx = 60;
    static constexpr std::chrono::milliseconds kAutoCollapse{3000};

    explicit BrowserDownloadOverlay(BrowserDownloadOverlayServices services, QWidget* parent = nullptr);
    ~BrowserDownloadOverlay() override;

    bool isExpanded() const { return m_expanded; }
    bool isDismissed() const { return m_dismissed; }
    int activeCount() const { return int(m_active.size()); }
    // The download ids of the rows, top first.
    QList<qint64> rowIds() const;
    void setExpanded(bool expanded);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onDownloadsChanged();
    void refresh();
    void rebuildRows();
    void onRowsMoved();
    void announceFailure(const DownloadList& previous, const DownloadList& next);

    BrowserDownloadOverlayServices m_services;
    std::shared_ptr<Clock> m_clock;
    QWidget* m_bar = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_badge = nullptr;
    ElidedLabel* m_countText = nullptr;
    QLabel* m_speedText = nullptr;
    QLabel* m_arrow = nullptr;
    QWidget* m_expandedPart = nullptr;
    QListWidget* m_rows = nullptr;
    QToolButton* m_viewAll = nullptr;
    QPropertyAnimation* m_heightAnimation = nullptr;

    QList<DownloadEntity> m_active;
    QList<qint64> m_order;
    std::optional<DownloadList> m_lastList;
    bool m_expanded = false;
    bool m_dismissed = false;
    std::unique_ptr<ScheduledCall> m_autoCollapse;
    std::optional<QPoint> m_pressAt;
    int m_lastDragY = 0;
    qreal m_dragDistance = 0;
    bool m_dragging = false;
};

} // namespace tarvo
