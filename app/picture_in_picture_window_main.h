#pragma once

#include "core/platform/secondary_windows.h"

#include <QCoroTask>
#include <QJsonObject>

namespace tarvo {

// The picture-in-picture window's entry: builds its window hidden from the launch JSON's playback,
// hands it over and starts it on a player of its own. Completes once the window runs; it shows
// itself when its first frame is there.
QCoro::Task<> runPictureInPictureWindow(QJsonObject arguments, SecondaryWindowContext context);

} // namespace tarvo
