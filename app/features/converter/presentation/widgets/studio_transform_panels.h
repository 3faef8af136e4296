/*
 * Declares three panels that share one pattern: a Values struct goes in through setValues and the
 * choices of the user come out through a Callbacks struct. The panels hold the callbacks but no
 * Values, so the owner keeps the settings and passes a complete set each time. The accessors hand
 * out child widgets that still belong to the panel.
 */
#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/widgets/studio_resize_preview.h"

#include <QWidget>

#include <functional>
#include <optional>

// A forward declaration is enough, since the members are plain QLabel pointers even where the
// constructor makes a FieldLabel, TabularLabel or CaptionText.
class QLabel;

namespace tarvo {

// The edit tools that change the frame or the running order: rotate and crop, resize, loop.
class StudioTransformPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        // Steps of 90 degrees, with 0 for an unturned picture; the panel multiplies by 90 for its
        // label.
        int quarterTurns = 0;
        bool flipH = false;
        bool flipV = false;
        bool cropActive = false;
        bool operator==(const Values&) const = default;
    };
    // Any of these may stay empty, and its control then does nothing when used.
    struct Callbacks {
        std::function<void()> onRotateLeft;
        std::function<void()> onRotateRight;
        std::function<void()> onFlipH;
        std::function<void()> onFlipV;
        // Back to no turn, no mirror and the whole frame.
        std::function<void()> onReset;
        // None is the whole frame.
        std::function<void(std::optional<double>)> onCropRatio;
        std::function<void()> onProcess;
    };
    StudioTransformPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    // Returns a copy of the list, but the chips in it are the live ones. The first is the whole
    // frame.
    QList<StudioPanelKit::FormatChip*> ratioChips() const { return m_ratios; }

private:
    // The buttons hold pointers to the functions in here, so this member must stay in place as
    // long as they do.
    Callbacks m_callbacks;
    QLabel* m_turned;
    QPushButton* m_reset;
    QPushButton* m_flipH;
    QPushButton* m_flipV;
    QList<StudioPanelKit::FormatChip*> m_ratios;
};

class StudioResizePanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        StudioSocialTarget target = StudioSocialTarget::vertical;
        StudioResizeFill fill = StudioResizeFill::blur;
        // Must fit the target; the default of 1080 by 1920 is the 9:16 of vertical.
        int targetWidth = 1080;
        int targetHeight = 1920;
        QString filePath;
        // Width over height, used by the preview alone.
        double aspectRatio = 16.0 / 9.0;
        // 0 when the probe gave none.
        int sourceWidth = 0;
        int sourceHeight = 0;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(StudioSocialTarget)> onTarget;
        std::function<void(StudioResizeFill)> onFill;
        std::function<void()> onProcess;
    };
    // The preview draws from the still the lookup gives; none leaves it black.
    StudioResizePanel(Callbacks callbacks, StudioResizePreview::StillLookup still = {}, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QLabel* sizeLine() const { return m_size; }
    StudioResizePreview* preview() const { return m_preview; }
    // The target chips, in the order of the formats.
    const QList<StudioPanelKit::FormatChip*>& targetChips() const { return m_targets; }

private:
    Callbacks m_callbacks;
    StudioResizePreview* m_preview;
    // Each chip carries its format as an int in the "target" property, which setValues compares.
    QList<StudioPanelKit::FormatChip*> m_targets;
    QLabel* m_size;
    QLabel* m_targetCaption;
    StudioPanelKit::SegmentedOf<StudioResizeFill>* m_fill;
    QLabel* m_fillCaption;
};

class StudioLoopPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        StudioLoopMode mode = StudioLoopMode::loop;
        int repeatCount = 2;
        // In milliseconds; anything below 1 counts as unknown and leaves the total length out of
        // the caption.
        qint64 durationMs = 0;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(StudioLoopMode)> onMode;
        std::function<void(int)> onRepeatCount;
        std::function<void()> onProcess;
    };
    StudioLoopPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QLabel* caption() const { return m_caption; }

private:
    Callbacks m_callbacks;
    StudioPanelKit::SegmentedOf<StudioLoopMode>* m_mode;
    // Parent of the repeat heading and the count chips, hidden as a whole in reverse mode.
    QWidget* m_countBox;
    QList<StudioPanelKit::FormatChip*> m_counts;
    QLabel* m_caption;
    StudioPanelKit::ProcessButton* m_process;
};

} // namespace tarvo
