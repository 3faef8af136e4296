#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace tarvo {

class PlayerSeekBar;
class SeekPreviewLoader;

// The tip over the seek bar while the pointer rests on it: the frame under the pointer (when the
// preview has one), the chapter there and the time. It stands over the layer it is given, its top a
// fixed 100 px above the bar's. The time alone is not worth a tip: without chapters or a picture
// it stays hidden.
class SeekHoverTip : public QObject {
public:
    static constexpr int kMaxWidth = 200;
    static constexpr int kPictureWidth = 160;
    static constexpr int kPictureHeight = 90;
    static constexpr int kPictureRadius = 4;
    static constexpr int kPictureChapterGap = 4;
    static constexpr int kChapterTimeGap = 2;
    static constexpr int kRise = 100;

    // What the tip reads from the layer: whether the file has chapters, the chapter's title at a
    // time (none outside every chapter), and the duration now.
    struct Sources {
        bool chaptered = false;
        std::function<std::optional<QString>(qint64 ms)> chapterTitleAt;
        std::function<qint64()> durationMs;
    };

    SeekHoverTip(QWidget* layer, PlayerSeekBar* bar, SeekPreviewLoader* preview, Sources sources);

    // The tip's label; none before the pointer first rests on the bar.
    QLabel* label() const { return m_label; }

private:
    void refresh();

    QWidget* m_layer;
    PlayerSeekBar* m_bar;
    SeekPreviewLoader* m_preview;
    Sources m_sources;
    QLabel* m_label = nullptr;
    std::optional<qint64> m_hoverMs;
    QImage m_image;
};

// The seek tip's frame picture: the grabbed frame filling a 160 by 90 box (cropped, not
// letterboxed) with small rounded corners, drawn for the given device pixel ratio.
QImage hoverTipPicture(const QImage& frame, qreal ratio);

} // namespace tarvo
