#pragma once

#include "core/providers/value_holder.h"
#include "features/converter/presentation/kit/studio_media_preview.h"

#include <QCoroTask>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ConversionQueueNotifier;
class StudioFileStep;
class StudioOutputRow;
class StudioOutputSection;
class StudioPresetBar;
class StudioPresetsNotifier;
class StudioToolStep;
class StudioWorkspace;
struct ConversionJob;
namespace StudioPanelKit {
class StepLabel;
class ToolHeader;
} // namespace StudioPanelKit

// The process mode's page, one centred column that scrolls: the tool's header, step 1 (the file or
// the batch), step 2 (the presets, the tool's step and the output row) and step 3 (the recent
// results). It hands what the user does to the workspace, and a result to open or a log to show
// to the callbacks it is given.
class StudioProcessView : public QScrollArea {
public:
    struct Options {
        std::shared_ptr<ConversionQueueNotifier> queue;
        std::shared_ptr<StudioPresetsNotifier> presets;
        std::shared_ptr<ValueHolder<QString>> outputName;
        // The jobs dismissed from the recent results while the program runs.
        std::shared_ptr<ValueHolder<QSet<QString>>> recentHidden;
        std::optional<StudioPlayback> playback;
        std::function<void(const ConversionJob&)> open;
        std::function<void(const ConversionJob&)> showLog;
        // Runs a task of the workspace's to its end.
        std::function<void(QCoro::Task<>)> run;
    };

    StudioProcessView(StudioWorkspace& workspace, Options options, QWidget* parent);

    // Shows the workspace's state and the folder results go to.
    void showState(const std::optional<QString>& outputDir);
    StudioOutputSection* outputSection() const { return m_output; }
    // The selected file's preview or stage above the tool's panel; none for the other tools.
    StudioPlaybackView* toolPreview() const;
    // The zone that lights up under dragged files.
    QWidget* fileZone() const;

private:
    StudioWorkspace& m_workspace;
    Options m_options;
    StudioPanelKit::ToolHeader* m_toolHeader = nullptr;
    StudioFileStep* m_files = nullptr;
    StudioPanelKit::StepLabel* m_stepConfig = nullptr;
    StudioPresetBar* m_presetBar = nullptr;
    StudioToolStep* m_toolStep = nullptr;
    StudioOutputRow* m_outputRow = nullptr;
    StudioPanelKit::StepLabel* m_recentTitle = nullptr;
    StudioOutputSection* m_output = nullptr;
};

} // namespace tarvo
