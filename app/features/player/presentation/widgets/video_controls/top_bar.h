#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace tarvo {

// What the top bar's buttons do; an unset mini player or picture-in-picture leaves its button out.
struct VideoTopBarActions {
    std::function<void()> close;
    std::function<void()> toggleChapters;
    std::function<void()> screenshot;
    std::function<void()> openMiniPlayer;
    std::function<void()> openPiP;
    std::function<void()> showSettings;
    std::function<void()> showMore;
};

// The band over the top of the video: close, the title and size, and the chapters (for a chaptered
// file), screenshot, mini player, picture-in-picture, settings and more buttons.
class VideoTopBar : public QWidget {
public:
    // The file's name and size head the bar; a chaptered file gets the chapters button.
    VideoTopBar(const QString& filename, qint64 totalBytes, bool chaptered, VideoTopBarActions actions, const QString& bandStyle,
                QWidget* parent);

    // The chapters button's look while its panel is open or closed.
    void showChaptersOpen(bool open);

private:
    QWidget* buildActions(bool chaptered);

    VideoTopBarActions m_actions;
    QToolButton* m_chaptersButton = nullptr;
};

} // namespace tarvo
