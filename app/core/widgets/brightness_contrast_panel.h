#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;

namespace tarvo {

// The picture filters' values; none stands for the neutral setting.
struct PictureAdjustments {
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> saturation;
    std::optional<double> gamma;
    bool operator==(const PictureAdjustments&) const = default;
};

// Brightness, contrast, saturation and gamma; each value at its neutral setting is reported as none.
class BrightnessContrastPanel : public QWidget {
    Q_OBJECT
public:
    using Values = PictureAdjustments;

    BrightnessContrastPanel(Values initial, std::function<void(Values)> onChanged, QWidget* parent = nullptr);

    QSlider* slider(int row) const { return m_rows[row].slider; }
    QLabel* valueLabel(int row) const { return m_rows[row].value; }
    double value(int row) const { return m_values[row]; }
    // Moves a row's slider to a value as a drag would.
    void dragTo(int row, double value);
    void reset();

private:
    struct Row {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    void showRow(int row);
    void emitValues();

    double m_values[4] = {0, 1, 1, 1};
    Row m_rows[4];
    std::function<void(Values)> m_onChanged;
};

} // namespace tarvo
