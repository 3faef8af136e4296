#pragma once

#include <QWidget>

#include <functional>

namespace tarvo {

// The sheet of speeds rising over the whole video layer: one chip per speed, the current one
// chosen. Its half-dark backdrop takes every click meant for what lies below. A chip hands its
// speed on; a press on the backdrop, outside the panel, or Escape dismisses the sheet without a
// choice.
class VideoSpeedSheet : public QWidget {
public:
    VideoSpeedSheet(double current, std::function<void(double)> onChosen, std::function<void()> onDismissed, QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    std::function<void(double)> m_onChosen;
    std::function<void()> m_onDismissed;
};

} // namespace tarvo
