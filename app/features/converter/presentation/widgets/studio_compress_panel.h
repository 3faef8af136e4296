/*
 * Defines what goes into the compress panel and what comes out of it. A caller passes a full set
 * of Values to setValues and hears of choices through Callbacks; the panel keeps the last Values
 * and the slider scale derived from them. The scale and the number format are static, so they can
 * be worked out without a widget.
 */
#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;

namespace tarvo {

// The compress tool: by quality (level, resolution, H.265) or by a target size.
class StudioCompressPanel : public QWidget {
    Q_OBJECT
public:
    // Replaces everything shown at once: a field left at its default overwrites the earlier value.
    // The defaults are also what a new panel shows.
    struct Values {
        bool audioOnly = false;
        StudioCompressLevel level = StudioCompressLevel::balanced;
        ResolutionOption resolution = ResolutionOption::original;
        bool useH265 = false;
        StudioCompressMode mode = StudioCompressMode::quality;
        // While false, the mode switch is hidden and targetSize is shown as quality.
        bool canTargetSize = false;
        double targetMb = 20;
        // MiB of the input, 0 when unknown.
        double sourceMb = 0;
        // Empty hides the estimate strip altogether.
        std::optional<qint64> estimatedBytes;
        bool operator==(const Values&) const = default;
    };
    // Any of these may stay empty; the panel tests each before calling it.
    struct Callbacks {
        std::function<void(StudioCompressMode)> onModeChanged;
        std::function<void(double)> onTargetMbChanged;
        std::function<void(StudioCompressLevel)> onLevelChanged;
        std::function<void(ResolutionOption)> onResolutionChanged;
        std::function<void(bool)> onH265Changed;
        std::function<void()> onProcess;
    };
    // The target slider's scale for a source of this many MiB.
    struct TargetRange {
        double min = 0;
        double max = 0;
        // The intended spacing, from which divisions is rounded; it also sets how near a target
        // must be to select a chip.
        double step = 0;
        // The slider runs from 0 to this number, so it has one position more than divisions.
        int divisions = 0;
        bool operator==(const TargetRange&) const = default;
    };
    static TargetRange targetRange(double sourceMb);
    // 20 → "20", 4 → "4.0", 14.3 → "14".
    static QString mbText(double mb);

    StudioCompressPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);

    QSlider* targetSlider() const { return m_slider; }
    StudioPanelKit::ConfigRow* levelRow() const { return m_levelRow; }
    QLabel* targetValue() const { return m_targetValue; }
    // Ordered as 75%, 50% and 25% of the scale's upper end.
    QList<StudioPanelKit::FormatChip*> targetChips() const { return m_chips; }
    QLabel* estimate() const { return m_estimate; }

private:
    Callbacks m_callbacks;
    Values m_values;
    // Rewritten by each setValues and read later by the slider's and chips' handlers, so it must
    // match the range the slider holds.
    TargetRange m_range;
    StudioPanelKit::ConfigRow* m_modeRow = nullptr;
    StudioPanelKit::SegmentedOf<StudioCompressMode>* m_mode = nullptr;
    QWidget* m_levelBox = nullptr;
    StudioPanelKit::ConfigRow* m_levelRow = nullptr;
    StudioPanelKit::SegmentedOf<StudioCompressLevel>* m_level = nullptr;
    QLabel* m_levelCaption = nullptr;
    QWidget* m_targetBox = nullptr;
    QLabel* m_targetValue = nullptr;
    QSlider* m_slider = nullptr;
    QList<StudioPanelKit::FormatChip*> m_chips;
    QLabel* m_targetHint = nullptr;
    StudioPanelKit::ConfigRow* m_resolutionRow = nullptr;
    StudioPanelKit::SegmentedOf<ResolutionOption>* m_resolution = nullptr;
    StudioPanelKit::ToggleRow* m_h265 = nullptr;
    QWidget* m_estimateStrip = nullptr;
    QLabel* m_estimateLabel = nullptr;
    QLabel* m_estimate = nullptr;
};

} // namespace tarvo
