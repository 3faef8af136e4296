/*
 * Builds the JSON that a popup launch carries and reads its avoid rectangles back. Writer and
 * reader share the member names "left", "top", "width" and "height", so a rename has to be made on
 * both sides.
 */
#include "features/floating_capture/domain/floating_capture_launch.h"

#include "core/errors/general_errors.h"

#include <QJsonArray>

namespace tarvo {

QJsonObject floatingCapturePlacementArguments(const std::optional<QRectF>& avoid)
{
    if (!avoid)
        return {};
    const QJsonObject rect{{QStringLiteral("left"), avoid->left()},
                           {QStringLiteral("top"), avoid->top()},
                           {QStringLiteral("width"), avoid->width()},
                           {QStringLiteral("height"), avoid->height()}};
    return {{QStringLiteral("avoidRects"), QJsonArray{rect}}};
}

QJsonObject floatingCaptureLaunchArguments(const VideoPreview& preview, const QString& localeCode,
                                           const std::optional<QRectF>& avoid)
{
    QJsonObject json{{QStringLiteral("windowType"), kFloatingCaptureWindowType},
                     {QStringLiteral("initialPreview"), preview.toJson()},
                     {QStringLiteral("localeCode"), localeCode}};
    const QJsonObject placement = floatingCapturePlacementArguments(avoid);
    // Without a rectangle the placement object is empty and the loop adds nothing, so "avoidRects"
    // is absent rather than null.
    for (auto it = placement.begin(); it != placement.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

std::vector<QRectF> parseAvoidRects(const QJsonValue& value)
{
    std::vector<QRectF> rects;
    if (!value.isArray())
        return rects;
    static const QString keys[] = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                                   QStringLiteral("height")};
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        double numbers[4] = {};
        bool complete = true;
        for (int i = 0; i < 4; ++i) {
            const QJsonValue member = object.value(keys[i]);
            // A missing or null member only marks the rectangle incomplete; the loop goes on so
            // that a later member of the wrong type still throws. With "left" null and "top" a
            // string, the result is an exception, not a skipped element.
            if (member.isUndefined() || member.isNull()) {
                complete = false;
                continue;
            }
            if (!member.isDouble())
                throw FormatException(QStringLiteral("avoid rectangle \"") + keys[i] + QStringLiteral("\" is not a number"));
            numbers[i] = member.toDouble();
        }
        // Only the size has to be positive. A left of -1920 with a width of 800 is kept, while a
        // width of 0 drops the rectangle.
        if (!complete || numbers[2] <= 0 || numbers[3] <= 0)
            continue;
        rects.emplace_back(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    return rects;
}

} // namespace tarvo
