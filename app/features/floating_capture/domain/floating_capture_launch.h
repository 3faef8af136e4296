#pragma once

#include "features/downloads/domain/entities/video_preview.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tarvo {

inline const QString kFloatingCaptureWindowType = QStringLiteral("floating_capture");
inline const QString kFloatingCaptureChannel = QStringLiteral("tarvo.floating_capture");
inline const QString kFloatingCaptureNativeChannel = QStringLiteral("tarvo.floating_capture.native");

// {"avoidRects": [rectangle]} when a rectangle is known, else empty: the placement arguments of
// the launch JSON and of "applyPlacement". A rectangle goes as "left", "top", "width", "height".
QJsonObject floatingCapturePlacementArguments(const std::optional<QRectF>& avoid);

// The popup's launch JSON: "windowType", "initialPreview", "localeCode" and the placement arguments.
QJsonObject floatingCaptureLaunchArguments(const VideoPreview& preview, const QString& localeCode,
                                           const std::optional<QRectF>& avoid);

// The rectangles of an "avoidRects" value: a value that is no list gives none; elements that are
// no objects, lack a member or have no positive width and height are skipped. A member present
// but not a number throws FormatException (the whole call is at fault).
std::vector<QRectF> parseAvoidRects(const QJsonValue& value);

} // namespace tarvo
