#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tarvo {
class ElidedLabel;
}

namespace tarvo {

// The frames tool: one still at the preview's place, or one every few seconds, as JPG or PNG.
class StudioFramesPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool everyInterval = false;
        int intervalSeconds = 2;
        QString imageFormat = QStringLiteral("jpg");
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(bool)> onModeChanged;
        std::function<void(int)> onIntervalChanged;
        std::function<void(QString)> onFormatChanged;
        std::function<void()> onProcess;
    };
    StudioFramesPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QList<StudioPanelKit::FormatChip*> intervalChips() const { return m_intervals; }
    QList<StudioPanelKit::FormatChip*> formatChips() const { return m_formats; }
    StudioPanelKit::ProcessButton* processButton() const { return m_process; }
    QLabel* caption() const { return m_caption; }

private:
    Callbacks m_callbacks;
    StudioPanelKit::SegmentedOf<bool>* m_mode;
    QLabel* m_caption;
    QWidget* m_intervalBox;
    QList<StudioPanelKit::FormatChip*> m_intervals;
    QList<StudioPanelKit::FormatChip*> m_formats;
    StudioPanelKit::ProcessButton* m_process;
};

// The audio-to-video tool: the sound drawn as a waveform in a chosen colour, or a cover picture.
class StudioAudioVideoPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { waveform, cover };
    struct Values {
        Mode mode = Mode::waveform;
        QString waveColor = QStringLiteral("cyan");
        std::optional<QString> coverPath;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(Mode)> onModeChanged;
        std::function<void(QString)> onWaveColorChanged;
        std::function<void()> onPickCover;
        std::function<void()> onProcess;
    };
    // The swatches' names, in their order, and the colour each is drawn in.
    static const QStringList& waveColorNames();
    static QRgb waveColor(const QString& name);

    StudioAudioVideoPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QList<QPushButton*> swatches() const { return m_swatches; }
    QPushButton* coverTile() const { return m_cover; }
    ElidedLabel* coverName() const { return m_coverName; }
    QLabel* coverThumb() const { return m_coverThumb; }
    StudioPanelKit::ProcessButton* processButton() const { return m_process; }

private:
    Callbacks m_callbacks;
    std::optional<QString> m_shownCover;
    bool m_coverShown = false;
    StudioPanelKit::SegmentedOf<Mode>* m_mode;
    QLabel* m_caption;
    QWidget* m_coverBox;
    QPushButton* m_cover;
    QLabel* m_coverThumb;
    ElidedLabel* m_coverName;
    QLabel* m_coverMark;
    QWidget* m_waveBox;
    QList<QPushButton*> m_swatches;
    StudioPanelKit::ProcessButton* m_process;
};

} // namespace tarvo
