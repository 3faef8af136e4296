#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// The remembered top-left corner of the floating capture popup, in logical desktop pixels.
struct WindowPosition {
    double x = 0;
    double y = 0;
    bool operator==(const WindowPosition&) const = default;

    QJsonObject toJson() const { return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}}; }
    // Both members numbers (integers are converted), else none.
    static std::optional<WindowPosition> fromJson(const QJsonObject& json)
    {
        const QJsonValue x = json.value(QStringLiteral("x"));
        const QJsonValue y = json.value(QStringLiteral("y"));
        if (!x.isDouble() || !y.isDouble())
            return std::nullopt;
        return WindowPosition{x.toDouble(), y.toDouble()};
    }
    QString toString() const
    {
        return QStringLiteral("WindowPosition(x: ") + QString::number(x) + QStringLiteral(", y: ") + QString::number(y)
             + QStringLiteral(")");
    }
};

// Where the popup keeps its position between runs.
class WindowPositionStore {
public:
    virtual ~WindowPositionStore() = default;
    virtual QCoro::Task<std::optional<WindowPosition>> read() = 0;
    virtual QCoro::Task<> write(WindowPosition position) = 0;
};

} // namespace tarvo
