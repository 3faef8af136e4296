#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;

namespace tarvo {

// A gain in decibels from -20 to +20 with six quick levels; 0 dB is reported as none.
class VolumePanel : public QWidget {
    Q_OBJECT
public:
    VolumePanel(std::optional<double> volumeDb, std::function<void(std::optional<double>)> onChanged, QWidget* parent = nullptr);

    double volumeDb() const { return m_volumeDb; }
    QSlider* slider() const { return m_slider; }
    QLabel* badge() const { return m_badge; }
    QLabel* warning() const { return m_warning; }
    // 0 dB, +3.0 dB, -6.5 dB.
    static QString badgeText(double db);

private:
    void setVolume(double db);
    void showValues();

    double m_volumeDb = 0;
    std::function<void(std::optional<double>)> m_onChanged;
    QLabel* m_badge = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_warning = nullptr;
};

} // namespace tarvo
