#pragma once

#include <QWidget>

namespace tarvo {

struct StudioState;

// A tool's panel in the studio's configuration step. The studio makes it when the tool or the
// file changes and shows it anew on every other change of its state: the panel sets values on
// the widgets it has and builds nothing again, so focus and typing survive.
class StudioToolPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void showState(const StudioState& state) = 0;
};

} // namespace tarvo
