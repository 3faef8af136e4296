#pragma once

#include "features/converter/domain/entities/studio_tool.h"

#include <QCoroTask>

#include <functional>

class QWidget;

namespace tarvo {

class StudioWorkspace;

// The panel of a tool over the workspace, shown anew on each of its changes; none for a tool
// whose settings the screen shows itself. Jobs the panel starts go through run.
QWidget* createStudioToolPanel(StudioToolId tool, StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run,
                               QWidget* parent);

} // namespace tarvo
