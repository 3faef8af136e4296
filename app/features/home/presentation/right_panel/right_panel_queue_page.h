#pragma once

#include "features/player/presentation/providers/playback_host.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QToolButton;

namespace tarvo {

class RightPanelQueueRow;
class RightPanelQueueToggle;

// The tabs' playlist page: the shuffle and repeat toggles, the item count and one row per queue
// item in queue order. The row of the panel's own download is the current one (not the queue's
// index) and has no action; choosing another asks for its place in the queue.
class RightPanelQueuePage : public QWidget {
    Q_OBJECT
public:
    // The time a row or a toggle takes to change between its looks.
    static constexpr int kLookChangeMs = 300;

    RightPanelQueuePage(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId, QWidget* parent = nullptr);

    // Takes a new state of the same queue (the same items in the same order) in place, so that the
    // rows and toggles ease into their new looks; false, and nothing changed, for another queue.
    bool follow(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId);
    // How far a row's look has come from the plain one (0) to the current one (1); the same of a
    // toggle between inactive and active.
    double rowLook(int index) const;
    double toggleLook(bool repeat) const;

    QListWidget* rows() const { return m_rows; }
    QToolButton* shuffleButton() const;
    QToolButton* repeatButton() const;

Q_SIGNALS:
    void shuffleToggled();
    void repeatCycled();
    void itemChosen(int index, const tarvo::DownloadEntity& download);

private:
    void showQueue(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId, bool animate);

    QList<DownloadEntity> m_items;
    QListWidget* m_rows = nullptr;
    QList<RightPanelQueueRow*> m_rowWidgets;
    RightPanelQueueToggle* m_shuffle = nullptr;
    RightPanelQueueToggle* m_repeat = nullptr;
    QLabel* m_count = nullptr;
};

// A queue row's title: the download's title, else its file name without the extension.
QString rightPanelQueueTitle(const DownloadEntity& item);

} // namespace tarvo
