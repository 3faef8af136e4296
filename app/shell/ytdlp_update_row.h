#pragma once

#include <QWidget>

namespace tarvo {

class YtDlpUpdateProgressState;

// The row above the destinations while yt-dlp updates: a small spinner and the update's label,
// read out as one live region. It takes no space while no update runs.
class YtDlpUpdateRow : public QWidget {
    Q_OBJECT
public:
    explicit YtDlpUpdateRow(YtDlpUpdateProgressState& progress, QWidget* parent = nullptr);

private:
    void follow();

    YtDlpUpdateProgressState& m_progress;
};

} // namespace tarvo
