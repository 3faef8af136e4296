#pragma once

#include "features/player/presentation/providers/playback_host.h"

#include <QWidget>

class QListWidget;
class QToolButton;

namespace tarvo {

// The tabs' playlist page: the shuffle and repeat toggles, the item count and one row per queue
// item in queue order. The row of the panel's own download is the current one (not the queue's
// index) and has no action; choosing another asks for its place in the queue.
class RightPanelQueuePage : public QWidget {
    Q_OBJECT
public:
    RightPanelQueuePage(const PlaybackQueueSnapshot& queue, qint64 panelDownloadId, QWidget* parent = nullptr);

    QListWidget* rows() const { return m_rows; }
    QToolButton* shuffleButton() const { return m_shuffle; }
    QToolButton* repeatButton() const { return m_repeat; }

Q_SIGNALS:
    void shuffleToggled();
    void repeatCycled();
    void itemChosen(int index, const tarvo::DownloadEntity& download);

private:
    QListWidget* m_rows = nullptr;
    QToolButton* m_shuffle = nullptr;
    QToolButton* m_repeat = nullptr;
};

// A queue row's title: the download's title, else its file name without the extension.
QString rightPanelQueueTitle(const DownloadEntity& item);

} // namespace tarvo
