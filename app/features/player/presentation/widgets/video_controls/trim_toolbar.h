#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tarvo {

// What the trim toolbar's chips and buttons do.
struct VideoTrimToolbarActions {
    std::function<void()> markIn;
    std::function<void()> markOut;
    std::function<void()> preview;
    std::function<void()> reset;
    std::function<void()> exportCut;
};

// The row under the seek bar in trim mode: the in and out chips (each marks the playhead), the
// length between them, preview, reset and the export of the cut.
class VideoTrimToolbar : public QWidget {
public:
    using Marks = std::optional<std::chrono::milliseconds>;

    VideoTrimToolbar(VideoTrimToolbarActions actions, QWidget* parent);

    // The chips' times, the length and the buttons that apply to these marks.
    void showMarks(const Marks& in, const Marks& out, const Marks& length, bool canExport);

private:
    QPushButton* chip(const QString& name, const QString& colour);

    VideoTrimToolbarActions m_actions;
    QPushButton* m_in = nullptr;
    QPushButton* m_out = nullptr;
    QLabel* m_length = nullptr;
    QToolButton* m_preview = nullptr;
    QToolButton* m_reset = nullptr;
    QPushButton* m_export = nullptr;
};

} // namespace tarvo
