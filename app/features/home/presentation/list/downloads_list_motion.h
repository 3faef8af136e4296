#pragma once

#include "features/home/presentation/list/download_list_item.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QSet>

#include <optional>
#include <utility>

class QListView;
class QTimer;
class QVariantAnimation;

namespace tarvo {

class DownloadRowDelegate;
class DownloadsListModel;

// What moves on the list as a whole: the rings and shimmer of rows at work, the ease that brings a
// focused row into view, the selection marks, the play mark over a picture, the focused row's
// ring and the state rails' colours. It tells the delegate how far each has come and repaints the
// rows that move.
class DownloadsListMotion : public QObject {
    Q_OBJECT
public:
    DownloadsListMotion(DownloadsListModel* model, QListView* view, DownloadRowDelegate* delegate, QObject* parent);

    QTimer* spinTimer() const { return m_spin; }
    QVariantAnimation* scrollEase() const { return m_scrollEase; }
    QVariantAnimation* selectionEase() const { return m_selectionEase; }
    QVariantAnimation* playMarkFade() const { return m_playFade; }
    QVariantAnimation* focusRingFade() const { return m_focusFade; }
    QVariantAnimation* railEase() const { return m_railEase; }

    // Runs the spin timer while a row that moves is shown.
    void followSpinningRows();
    // Eases the rails whose colour changed since they were last painted.
    void followRails();
    // Fades the play mark in over the picture under the pointer, or out when none is.
    void followPlayMark(const QPoint& at);
    // The least scrolling that shows the whole row, its end at the viewport's end when it lies below.
    void scrollRowIntoView(int row);

private:
    void buildSpin();
    void buildScrollEase();
    void buildSelectionEase();
    void buildPlayFade();
    void buildRailEase();
    void buildFocusFade();
    void repaintRowOfKey(const std::optional<DownloadListRowKey>& key);
    void turnSelectionMarks(const QSet<qint64>& selection);
    // The first and last rows the viewport shows (or would, once laid out).
    std::pair<int, int> shownRowRange() const;

    DownloadsListModel* m_model;
    QListView* m_view;
    DownloadRowDelegate* m_delegate;
    QTimer* m_spin = nullptr;
    QVariantAnimation* m_scrollEase = nullptr;
    QVariantAnimation* m_selectionEase = nullptr;
    QVariantAnimation* m_playFade = nullptr;
    QVariantAnimation* m_focusFade = nullptr;
    QVariantAnimation* m_railEase = nullptr;
    // The rail colours of the shown rows as last painted, and those on their way to a new one.
    QHash<qint64, QColor> m_railShown;
    QHash<qint64, std::pair<QColor, QColor>> m_railTurning;
    std::optional<DownloadListRowKey> m_playRow;
    double m_playShown = 0.0;
    QHash<qint64, bool> m_selectionTurning;
    QSet<qint64> m_shownSelection;
    int m_spinAngle = 90;
    QElapsedTimer m_motionClock;
};

} // namespace tarvo
