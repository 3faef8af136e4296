#pragma once

#include "core/platform/secondary_windows.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// The floating capture popup's entry: builds its window hidden, hands it over, sets it up (tool
// panel on top, placed at its remembered or default spot) and starts the popup with the launch
// JSON's first preview and language. Completes once the popup runs.
QCoro::Task<> runFloatingWindow(QJsonObject arguments, SecondaryWindowContext context);

} // namespace tarvo
