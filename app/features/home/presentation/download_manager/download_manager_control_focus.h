#pragma once

#include "core/config/brand_config.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace tarvo {

// The height of the manager's toolbar controls by brand.
int toolbarControlHeight(Brand brand);

// A control's tooltip on a wait of its own instead of the style's: shown below the control once
// the pointer has rested on it that long, and not after a press or once the pointer has left.
class ControlTooltipWait : public QObject {
public:
    ControlTooltipWait(QWidget* control, std::chrono::milliseconds wait);
    bool isPending() const { return m_wait.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_control;
    QTimer m_wait;
};

// Whether a control shows its focus border: only while the keyboard brought the focus to it (a
// press gives focus without one). The control repaints when that changes.
class KeyboardFocusMark : public QObject {
public:
    explicit KeyboardFocusMark(QWidget* control);
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_control;
    bool m_shown = false;
};

} // namespace tarvo
