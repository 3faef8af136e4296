#pragma once

#include "features/floating_capture/domain/entities/popup_action_result.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvo {

// Hands a result to the popup through `send` (nothing without it). A failed delivery is logged
// with the given line and never passed on: the download's own road does not depend on the popup.
QCoro::Task<> deliverPopupResult(std::function<QCoro::Task<>(PopupActionResult)> send, PopupActionResult result,
                                 QString failureLine);
// Lets the capture offer a link again through `release` (nothing without it); a failure is logged.
void releaseCaptureRetry(const std::function<void(QString)>& release, const QString& url);

} // namespace tarvo
