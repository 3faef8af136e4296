#pragma once

#include <QDialog>

class QLabel;
class QSlider;

namespace tarvo {

class BrandSwitchListTile;
class ProviderContainer;
class SpacedLabel;

// The subtitle look: preview, font size, text colour, background and its opacity, distance from
// the bottom. Every change shows and is stored at once.
class SubtitleAppearanceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr double kOpacities[4] = {0.0, 0.25, 0.5, 0.75};
    static constexpr quint32 kTextColors[6] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FF00u, 0xFF00FFFFu, 0xFFFF8800u, 0xFFFF4444u};
    // The preview's lines stand as far apart as the player's subtitle lines.
    static constexpr double kPreviewLineHeight = 1.4;

    explicit SubtitleAppearanceDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The preview's font size and bottom padding for the stored values.
    static double previewFontSize(double fontSize);
    static double previewBottomPadding(double padding);
    // The opacity chip shown as chosen for a background alpha (0 to 1); none when no chip is near.
    static int selectedOpacityIndex(double alpha);

private:
    void refresh();

    ProviderContainer& m_container;
    QWidget* m_preview = nullptr;
    SpacedLabel* m_previewText = nullptr;
    QSlider* m_fontSize = nullptr;
    QSlider* m_padding = nullptr;
    QWidget* m_swatches = nullptr;
    QWidget* m_opacityRow = nullptr;
    BrandSwitchListTile* m_background = nullptr;
};

// The subtitle delay: the value and steps of -500, -100, +100 and +500 ms within -5000..5000.
class SubtitleDelayDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLimitMs = 5000;
    static constexpr int kSteps[4] = {-500, -100, 100, 500};

    explicit SubtitleDelayDialog(ProviderContainer& container, QWidget* parent = nullptr);
    static int applyDelay(int valueMs);

private:
    void refresh();

    ProviderContainer& m_container;
    QLabel* m_value = nullptr;
};

} // namespace tarvo
