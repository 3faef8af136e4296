#pragma once

#include "core/conversion/output_format.h"
#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_media_preview.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace tarvo {

// The part of the file an animated image covers: a preview, the start with its nudges and the
// playhead, the length with its quick chips, smoothness, size and the rough size.
class StudioGifRangePicker : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString inputPath;
        qint64 durationMs = 0;
        qint64 startMs = 0;
        qint64 lengthMs = 5000;
        qint64 maxLengthMs = 15000;
        int fps = 12;
        int width = 480;
        int seekToken = 0;
        qint64 seekMs = 0;
        QString sizeEstimate;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(qint64)> onStartChanged;
        std::function<void(qint64)> onLengthChanged;
        std::function<void(int)> onFpsChanged;
        std::function<void(int)> onWidthChanged;
    };
    StudioGifRangePicker(Callbacks callbacks, StudioPlayback playback, QWidget* parent = nullptr);
    void setValues(const Values& values);

    // "0:00 → 0:05   ·   5.0s".
    static QString coverText(qint64 startMs, qint64 lengthMs);
    QLabel* cover() const { return m_cover; }
    QSlider* startSlider() const { return m_start; }
    QSlider* lengthSlider() const { return m_length; }
    QList<StudioPanelKit::FormatChip*> lengthChips() const { return m_lengthChips; }
    QList<QPushButton*> nudges() const { return m_nudges; }
    QPushButton* playheadButton() const { return m_playhead; }
    StudioMediaPreview* preview() const { return m_preview; }
    QLabel* roughSize() const { return m_rough; }

private:
    Callbacks m_callbacks;
    StudioPlayback m_playback;
    Values m_values;
    bool m_shown = false;
    QLabel* m_reading;
    QWidget* m_body;
    QVBoxLayout* m_previewSlot;
    QPointer<StudioMediaPreview> m_preview;
    QLabel* m_cover;
    QLabel* m_startClock;
    QSlider* m_start;
    QLabel* m_durationClock;
    QList<QPushButton*> m_nudges;
    QPushButton* m_playhead;
    QLabel* m_lengthValue;
    QList<StudioPanelKit::FormatChip*> m_lengthChips;
    QSlider* m_length;
    QLabel* m_lengthHint;
    StudioPanelKit::SegmentedOf<int>* m_fps;
    StudioPanelKit::SegmentedOf<int>* m_width;
    QLabel* m_rough;
};

// The convert tool: the offered formats by group, what the chosen one makes, its quality or bit
// rate, and the animated-image range for GIF and WebP.
class StudioConvertPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QList<OutputFormat> targets;
        OutputFormat format = OutputFormat::mp4;
        StudioQuality quality = StudioQuality::balanced;
        int audioKbps = 192;
        StudioGifRangePicker::Values gif;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(OutputFormat)> onFormatChanged;
        std::function<void(StudioQuality)> onQualityChanged;
        std::function<void(int)> onAudioKbpsChanged;
        StudioGifRangePicker::Callbacks gif;
        std::function<void()> onProcess;
    };
    // The rough size of an animated image of this length, rate and width.
    static qint64 gifEstimateBytes(qint64 lengthMs, int fps, int width);

    StudioConvertPanel(Callbacks callbacks, StudioPlayback playback = StudioPlayback::standard(), QWidget* parent = nullptr);
    void setValues(const Values& values);

    QList<StudioPanelKit::FormatChip*> formatChips() const { return m_formatChips; }
    QList<QLabel*> groupHeadings() const { return m_headings; }
    QLabel* caption() const { return m_caption; }
    StudioGifRangePicker* gifPicker() const { return m_gif; }
    QList<StudioPanelKit::FormatChip*> bitrateChips() const { return m_bitrates; }

private:
    void buildFormats(const QList<OutputFormat>& targets);

    Callbacks m_callbacks;
    QList<OutputFormat> m_targets;
    bool m_built = false;
    QWidget* m_formats;
    QVBoxLayout* m_formatColumn;
    QList<StudioPanelKit::FormatChip*> m_formatChips;
    QList<QLabel*> m_headings;
    QLabel* m_caption;
    StudioGifRangePicker* m_gif;
    StudioPanelKit::ConfigRow* m_qualityRow;
    StudioPanelKit::SegmentedOf<StudioQuality>* m_quality;
    QLabel* m_lossless;
    QWidget* m_bitrateBox;
    QList<StudioPanelKit::FormatChip*> m_bitrates;
};

} // namespace tarvo
