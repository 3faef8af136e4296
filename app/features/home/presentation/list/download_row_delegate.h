#pragma once

#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/home/presentation/list/download_list_item.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tarvo {

class DownloadsListModel;
class DownloadThumbnailStore;

// Whether rows on this palette's ground are drawn for a dark or a light theme.
Brightness downloadRowBrightness(const QPalette& palette);

// What moves on the painted rows, by key: a progress bar going to its new value (200 ms), a focus
// ring or a tile's border and more button coming and going. A value seen for the first time stands
// at once, and so does every change while the desktop asks for no animations; a change moves from
// where the value stands to the new one with an ease-out curve.
class DownloadRowMotion : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;
    using QObject::QObject;
    // The value to draw now for the key, whose own value is target (clamped to 0..1).
    double drawn(const QString& key, double target, int durationMs = kDurationMs);
    bool moving() const;

Q_SIGNALS:
    // A bar moved: the rows repaint.
    void frame();

private:
    struct Motion {
        double value = 0;
        double target = 0;
        QPointer<QVariantAnimation> animation;
    };
    QHash<QString, Motion> m_rows;
};

// Paints every row from the row layout; no widget per row.
class DownloadRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DownloadRowDelegate(DownloadsListModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    DownloadRowState stateFor(const QStyleOptionViewItem& option, int row) const;
    void setCompact(bool compact) { m_compact = compact; }
    void setExecutionHandlers(bool actions, bool retry)
    {
        m_executionActions = actions;
        m_executionRetry = retry;
    }
    // Whether a finished download's row offers the studio button; none offers it nowhere.
    void setStudioOffer(std::function<bool(const DownloadEntity&)> offer) { m_studioOffer = std::move(offer); }
    // The YouTube address refreshes under way, which the table brand's rows tell; none tells none.
    void setRecovery(const DownloadRecoveryAttempts* recovery) { m_recovery = recovery; }
    // Grid tiles of the given cell size instead of rows; none for rows.
    void setGridCell(const std::optional<QSize>& cell) { m_gridCell = cell; }
    void setSpinAngle(int degrees) { m_spinAngle = degrees; }
    // Where the shimmer of pictures still to come stands; none keeps it still.
    void setShimmerPhase(std::optional<double> phase) { m_shimmerPhase = phase; }
    // The selection marks on their way to their new look (id: whether it is now selected) and how
    // far they have come; none at rest.
    // The picture whose darkening and play mark are fading in or out, and how far they show.
    void setPlayMark(const std::optional<DownloadListRowKey>& row, double shown)
    {
        m_playRow = row;
        m_playShown = shown;
    }
    // How far the focused row's ring has faded in.
    void setFocusRing(double shown) { m_focusRing = shown; }
    // The state rails on their way from one status's colour to another's, and how far they are.
    void setRailTurn(const QHash<qint64, std::pair<QColor, QColor>>* turning, double progress)
    {
        m_railTurning = turning;
        m_railTurn = progress;
    }
    void setSelectionTurn(const QHash<qint64, bool>* turning, double progress)
    {
        m_selectionTurning = turning;
        m_selectionTurn = progress;
    }
    // Where the pointer is over the view, for what answers it within a row (none once it left).
    void setPointer(const std::optional<QPointF>& point) { m_pointer = point; }
    bool isGrid() const { return m_gridCell.has_value(); }
    DownloadThumbnailStore* thumbnails() const { return m_thumbnails; }
    DownloadRowMotion* rowMotion() const { return m_motion; }
    DownloadRowLayout layoutFor(const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state) const;
    // What a painted control says: its tooltip and the name assistive technology reads.
    QString partLabel(const DownloadListItem& item, const DownloadRowLayout& layout, DownloadRowPart part) const;

Q_SIGNALS:
    // A click on a painted part of a row; globalPos for menus.
    void partClicked(int row, tarvo::DownloadRowPart part, const QPoint& globalPos);
    void contextMenuRequested(int row, const QPoint& globalPos);
    // A picture arrived: the rows showing it repaint.
    void thumbnailReady();

private:
    DownloadsListModel* m_model;
    DownloadThumbnailStore* m_thumbnails = nullptr;
    DownloadRowMotion* m_motion = nullptr;
    bool m_compact = false;
    std::optional<QSize> m_gridCell;
    bool m_executionActions = false;
    bool m_executionRetry = false;
    std::function<bool(const DownloadEntity&)> m_studioOffer;
    QPointer<const DownloadRecoveryAttempts> m_recovery;
    int m_spinAngle = 90;
    std::optional<double> m_shimmerPhase;
    std::optional<DownloadListRowKey> m_playRow;
    double m_playShown = 0.0;
    double m_focusRing = 1.0;
    const QHash<qint64, std::pair<QColor, QColor>>* m_railTurning = nullptr;
    double m_railTurn = 1.0;
    const QHash<qint64, bool>* m_selectionTurning = nullptr;
    double m_selectionTurn = 1.0;
    std::optional<QPointF> m_pointer;
};

} // namespace tarvo
