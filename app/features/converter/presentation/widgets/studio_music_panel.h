/*
 * Declares the music card and its file picker. The panel owns no settings: Values go in through
 * setValues, and changes come out through Callbacks for the owner to store and send back. The
 * picker works the same way on a smaller scale, with a path in and two callbacks out.
 */
#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace tarvo {

// The chosen music file as one card: a click chooses a file, the close button removes it.
class StudioMusicPicker : public QFrame {
    Q_OBJECT
public:
    StudioMusicPicker(std::function<void()> onPick, std::function<void()> onClear, QWidget* parent = nullptr);
    void setFile(const std::optional<QString>& musicPath);
    QLabel* nameLabel() const { return m_name; }
    QLabel* detailLabel() const { return m_detail; }
    QToolButton* removeButton() const { return m_remove; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Only the pick callback is kept, since the mouse handler needs it; the clear callback lives
    // in the remove button's connection.
    std::function<void()> m_onPick;
    QLabel* m_icon;
    // Points to an ElidedLabel, which setFile relies on when it casts.
    QLabel* m_name;
    QLabel* m_detail;
    QLabel* m_add;
    QToolButton* m_remove;
};

// The background music tool: the chosen track, its level, fades and whether it replaces the sound.
class StudioMusicPanel : public QWidget {
    Q_OBJECT
public:
    // Value of one slider position, so 1 to 30 stand for 0.05 to 1.5.
    static constexpr double kLevelStep = 0.05;
    static constexpr double kFadeStep = 0.25;

    struct Values {
        std::optional<QString> musicPath;
        // A factor, where 1.0 is shown as 100%.
        double level = 0.3;
        // Has no effect on the texts while sourceHasAudio is false, as the music is then the only
        // sound.
        bool replace = false;
        // Seconds; 0 means no fade and also hides the fadeVideo switch.
        double fadeSec = 1.5;
        bool fadeVideo = false;
        // False only when the probe found no sound in the video.
        bool sourceHasAudio = true;
        bool operator==(const Values&) const = default;
    };
    // Slider callbacks receive converted values, a factor or seconds, not positions.
    struct Callbacks {
        std::function<void()> onPickMusic;
        std::function<void()> onClearMusic;
        std::function<void(double)> onLevelChanged;
        std::function<void(bool)> onReplaceChanged;
        std::function<void(double)> onFadeChanged;
        std::function<void(bool)> onFadeVideoChanged;
        std::function<void()> onProcess;
    };
    StudioMusicPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QLabel* fileName() const { return m_picker->nameLabel(); }
    StudioMusicPicker* picker() const { return m_picker; }
    QSlider* levelSlider() const { return m_level; }
    QSlider* fadeSlider() const { return m_fade; }

private:
    Callbacks m_callbacks;
    StudioMusicPicker* m_picker;
    QLabel* m_noSourceAudio;
    QLabel* m_levelLabel;
    QSlider* m_level;
    QLabel* m_levelValue;
    QLabel* m_levelCaption;
    StudioPanelKit::ToggleRow* m_replace;
    QSlider* m_fade;
    QLabel* m_fadeValue;
    StudioPanelKit::ToggleRow* m_fadeVideo;
    QLabel* m_note;
    StudioPanelKit::ProcessButton* m_process;
};

} // namespace tarvo
