#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;

namespace tarvo {

// The background music tool: the chosen track, its level, fades and whether it replaces the sound.
class StudioMusicPanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<QString> musicPath;
        double level = 0.3;
        bool replace = false;
        double fadeSec = 1.5;
        bool fadeVideo = false;
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void()> onPickMusic;
        std::function<void(double)> onLevelChanged;
        std::function<void(bool)> onReplaceChanged;
        std::function<void(double)> onFadeChanged;
        std::function<void(bool)> onFadeVideoChanged;
        std::function<void()> onProcess;
    };
    StudioMusicPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QLabel* fileName() const { return m_file; }

private:
    Callbacks m_callbacks;
    QLabel* m_file;
    QSlider* m_level;
    QLabel* m_levelValue;
    StudioPanelKit::ToggleRow* m_replace;
    QList<StudioPanelKit::FormatChip*> m_fades;
    StudioPanelKit::ToggleRow* m_fadeVideo;
    StudioPanelKit::ProcessButton* m_process;
};

} // namespace tarvo
