/*
 * Declares the panels through which the user sets up the sound tools. State goes in through
 * setValues and user actions come out through the callbacks handed to the constructor, so the
 * owner keeps the real settings and the panels mirror them. Three of the panels take a Values
 * snapshot that can be compared with ==, which lets a caller tell whether anything differs before
 * pushing it; the vocals panel takes a single flag instead. Accessors hand out child widgets as
 * plain pointers, which stay valid no longer than the panel that holds them.
 */
#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;

class QBoxLayout;
class QTimer;

namespace tarvo {

// Forward declarations are enough here because these types appear only as pointers; code that
// calls through such a pointer has to include the full header itself.
class StudioButtonSpinner;
class StudioTimelineBar;

// The sound tools: noise removal with its engine card, volume, silence removal and vocals.
class StudioDenoisePanel : public QWidget {
    Q_OBJECT
public:
    // One enum instead of two flags, so "still looking" and "ready" can't both be set at once.
    enum class Engine { absent, looking, ready };
    struct Values {
        StudioNoiseMethod method = StudioNoiseMethod::balanced;
        StudioNoiseStrength strength = StudioNoiseStrength::medium;
        Engine engine = Engine::absent;
        // Compares member by member, so a field added to Values joins the comparison without
        // further work.
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        // An empty std::function throws when called, so a callback the owner may leave unset needs
        // a test before each call.
        std::function<void(StudioNoiseMethod)> onMethodChanged;
        std::function<void(StudioNoiseStrength)> onStrengthChanged;
        // Looks for an installed engine again.
        std::function<void()> onLookForEngine;
        std::function<void()> onProcess;
    };
    StudioDenoisePanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    QLabel* engineState() const { return m_engineState; }
    QPushButton* lookAgain() const { return m_look; }
    StudioPanelKit::ProcessButton* processButton() const { return m_process; }

private:
    Callbacks m_callbacks;
    // The pointers without an initializer hold no usable value until the constructor assigns them;
    // those set to nullptr can be tested before that.
    StudioPanelKit::SegmentedOf<StudioNoiseMethod>* m_method;
    StudioPanelKit::SegmentedOf<StudioNoiseStrength>* m_strength;
    QWidget* m_card;
    QLabel* m_engineState;
    QLabel* m_methodCaption = nullptr;
    QLabel* m_maxHint = nullptr;
    QPushButton* m_look;
    StudioPanelKit::ProcessButton* m_process;
};

class StudioVolumePanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        StudioVolumeMode mode = StudioVolumeMode::normalize;
        int targetLufs = -16;
        double gainDb = 6;
        // The measured integrated loudness; none until measured.
        std::optional<double> measuredLufs;
        // Kept apart from measuredLufs, so an earlier reading can still be held while a new
        // measurement runs.
        bool analyzing = false;
        // A file known to have no picture has nothing to mute to.
        bool audioOnly = false;
        // The doubles are compared exactly, so a gain of 6.0 differs from 6.01. A missing
        // measurement equals only another missing one, never a measured 0.0.
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(StudioVolumeMode)> onModeChanged;
        std::function<void(int)> onTargetChanged;
        std::function<void(double)> onGainChanged;
        std::function<void()> onAnalyze;
        std::function<void()> onProcess;
    };
    // What reaching the target does to a file measured at a loudness: louder, quieter or already right.
    static QString loudnessChange(double measuredLufs, int targetLufs);
    StudioVolumePanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    // +6.0 dB, -3.5 dB.
    static QString gainText(double db);
    QSlider* gainSlider() const { return m_gain; }
    QLabel* gainValue() const { return m_gainValue; }

private:
    Callbacks m_callbacks;
    StudioPanelKit::SegmentedOf<StudioVolumeMode>* m_mode;
    QWidget* m_targetBox;
    StudioPanelKit::SegmentedOf<int>* m_target = nullptr;
    QLabel* m_normCaption = nullptr;
    QWidget* m_gainBox;
    QSlider* m_gain;
    QLabel* m_gainValue;
    QLabel* m_muteCaption;
    QLabel* m_gainCaption = nullptr;
    StudioPanelKit::ProcessButton* m_process;
    QWidget* m_loudness;
    QLabel* m_loudnessCurrent;
    QLabel* m_loudnessEffect;
    QPushButton* m_analyze;
    QLabel* m_loudnessMark = nullptr;
    QBoxLayout* m_loudnessCard = nullptr;
    StudioButtonSpinner* m_spin = nullptr;
};

class StudioSilencePanel : public QWidget {
    Q_OBJECT
public:
    struct Values {
        StudioSilenceLevel level = StudioSilenceLevel::balanced;
        qint64 durationMs = 0;
        // Three cases: no value means no scan result is held, an empty list means a scan found no
        // silence, and a filled list holds the ranges found. Testing only for an empty list would
        // mix up the first two.
        std::optional<QList<StudioMsRange>> silences;
        bool scanning = false;
        // Compares the silences range by range, so the cost can grow with the length of the list.
        bool operator==(const Values&) const = default;
    };
    struct Callbacks {
        std::function<void(StudioSilenceLevel)> onLevelChanged;
        std::function<void()> onScan;
        std::function<void()> onProcess;
    };
    StudioSilencePanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(const Values& values);
    // "2 silences · 0:02 removed", or that none was found.
    static QString summaryText(const QList<StudioMsRange>& silences);
    StudioTimelineBar* blocks() const { return m_blocks; }
    QLabel* summary() const { return m_summary; }
    // The button that scans before any result is held, and the one that scans again beside it.
    QPushButton* previewCutsButton() const { return m_previewCuts; }
    QPushButton* rescanButton() const { return m_rescan; }
    // The result: the summary line, the bar and its legend.
    QWidget* result() const { return m_result; }
    StudioPanelKit::ProcessButton* processButton() const { return m_process; }

private:
    Callbacks m_callbacks;
    StudioPanelKit::SegmentedOf<StudioSilenceLevel>* m_level;
    QPushButton* m_previewCuts;
    StudioButtonSpinner* m_scanSpin;
    QWidget* m_result;
    StudioTimelineBar* m_blocks;
    QLabel* m_summary;
    QLabel* m_keptDot = nullptr;
    QLabel* m_removedDot = nullptr;
    QPushButton* m_rescan;
    QLabel* m_levelCaption = nullptr;
    StudioPanelKit::ProcessButton* m_process = nullptr;
};

class StudioVocalsPanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(bool)> onKeepBassChanged;
        std::function<void()> onProcess;
    };
    // No callbacks member exists in this class, so whatever must outlive the constructor has to be
    // copied or moved into the child widgets' handlers there.
    StudioVocalsPanel(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(bool keepBass);

private:
    StudioPanelKit::ToggleRow* m_keepBass;
};

} // namespace tarvo
