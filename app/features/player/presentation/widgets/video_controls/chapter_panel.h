#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace tarvo {

// One row of the chapter panel: where its chapter starts, and the words it shows.
struct VideoChapterRow {
    qint64 startMs = 0;
    QString startText;
    QString title;
};

// The chapter list at the right edge of the video: the start time, the title on up to two lines,
// the current chapter marked. A click on a row seeks to its chapter's start. The panel keeps its
// clicks: none of them reaches the layer's click and double-click rules.
class VideoChapterPanel : public QFrame {
public:
    static constexpr int kWidth = 280;

    VideoChapterPanel(QList<VideoChapterRow> chapters, std::function<void(qint64)> onSeek, std::function<void()> onClose,
                      QWidget* parent);

    // Marks the row of the chapter at the playhead; none without a current chapter.
    void showCurrent(std::optional<int> index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* buildHeading();
    QScrollArea* buildList();

    QList<VideoChapterRow> m_chapters;
    std::function<void(qint64)> m_onSeek;
    std::function<void()> m_onClose;
    QList<QWidget*> m_rowWidgets;
    std::optional<int> m_shown;
};

} // namespace tarvo
