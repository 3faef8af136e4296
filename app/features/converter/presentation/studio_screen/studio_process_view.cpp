/*
 * Builds the process page once, as a single centred column, and wires its buttons to the
 * workspace, the job queue and the callbacks in the options. After that showState pushes the
 * workspace's current state through the header, the steps and the output row, as often as the
 * owner asks. The recent results stay outside that path: they read jobs and dismissed ids through
 * two getters and are refreshed by the owner through outputSection.
 */
#include "features/converter/presentation/studio_screen/studio_process_view.h"

#include "core/config/brand_look.h"
#include "core/conversion/conversion_job.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/studio_screen/studio_file_step.h"
#include "features/converter/presentation/studio_screen/studio_looks.h"
#include "features/converter/presentation/studio_screen/studio_output_row.h"
#include "features/converter/presentation/studio_screen/studio_output_section.h"
#include "features/converter/presentation/studio_screen/studio_preset_bar.h"
#include "features/converter/presentation/studio_screen/studio_tool_step.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvo {

StudioProcessView::StudioProcessView(StudioWorkspace& workspace, Options options, QWidget* parent)
    : QScrollArea(parent), m_workspace(workspace), m_options(std::move(options))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget(this);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(32, 16, 32, 16);
    auto* content = new QWidget(outer);
    content->setMaximumWidth(currentBrandLook().screens.studioColumnMaxWidth);
    // The stretches 1, 100 and 1 give the content nearly the whole width until it reaches its
    // maximum. Past that the leftover is shared equally by the two sides, which keeps the column
    // centred.
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);

    m_toolHeader = new StudioPanelKit::ToolHeader(m_workspace.state().tool(), content);
    column->addWidget(m_toolHeader);
    column->addSpacing(16);

    m_files = new StudioFileStep(m_workspace, m_options.run, content, column);

    column->addSpacing(16);
    m_stepConfig = new StudioPanelKit::StepLabel(QStringLiteral("2"), QString(), content);
    column->addWidget(m_stepConfig);
    m_presetBar = new StudioPresetBar(m_workspace, m_options.presets, m_options.run, content);
    column->addWidget(m_presetBar);
    // A layout of its own holds the tool step's place in the column, so what is added to it later
    // still lands between the presets and the recent results.
    auto* toolStep = new QVBoxLayout();
    column->addLayout(toolStep);
    // Made before the tool step, which takes it in its constructor.
    m_outputRow = new StudioOutputRow(m_options.outputName, [this] { m_options.run(m_workspace.changeOutputDir()); }, content);
    m_toolStep = new StudioToolStep(m_workspace, m_options.playback, m_options.run, m_outputRow, this, toolStep);

    column->addSpacing(16);
    m_recentTitle = new StudioPanelKit::StepLabel(QStringLiteral("3"), StudioPanelKit::studioText(QStringLiteral("step.recent")), content);
    column->addWidget(m_recentTitle);
    StudioOutputSection::Actions actions;
    actions.open = [this](const ConversionJob& job) { m_options.open(job); };
    // Reveal, cancel and retry use the queue without a check: with no queue the getter below
    // returns an empty list, so there is no job to act on.
    actions.reveal = [this](const QString& id) { m_options.queue->revealOutputFile(id); };
    actions.cancel = [this](const QString& id) { m_options.run(m_options.queue->cancelJob(id)); };
    actions.retry = [this](const QString& id) { m_options.run(m_options.queue->retryJob(id)); };
    actions.log = [this](const ConversionJob& job) { m_options.showLog(job); };
    actions.seeAll = [this] { m_workspace.setMode(StudioMode::library); };
    actions.dismiss = [this](const QString& id) {
        if (!m_options.recentHidden)
            return;
        // The holder's set is copied, extended and set back as a whole, because StudioScreen
        // refreshes the tiles on the holder's changed signal. Inserting an id that is already
        // there leaves the set as it was.
        QSet<QString> hidden = m_options.recentHidden->value();
        hidden.insert(id);
        m_options.recentHidden->set(hidden);
    };
    // Both getters capture their shared pointer and not the view, and read the current value at
    // each call, so the section never works from a list frozen at construction.
    m_output = new StudioOutputSection([queue = m_options.queue] { return queue ? queue->jobs() : QList<ConversionJob>(); },
                                       std::move(actions), content, [hidden = m_options.recentHidden] {
                                           return hidden ? hidden->value() : QSet<QString>();
                                       });
    column->addWidget(m_output);
    column->addSpacing(32);
    column->addStretch(1);
    // Comes after the layout is filled: QScrollArea wants the widget's layout in place before it
    // is set. The scroll area owns the widget from here on.
    setWidget(outer);
    studioSeeThrough(this);
}

StudioPlaybackView* StudioProcessView::toolPreview() const
{
    return m_toolStep->preview();
}

// StudioScreen maps this widget's rectangle into its own coordinates to tell whether a drag is
// over it.
QWidget* StudioProcessView::fileZone() const
{
    return m_files->fileZone();
}

// Leaves the recent results alone, so a change of tool or file does not make them read the jobs
// again. The folder comes as an argument and is only passed on to the output row.
void StudioProcessView::showState(const std::optional<QString>& outputDir)
{
    const StudioState& s = m_workspace.state();
    const StudioTool& tool = studioToolNamed(s.toolId);
    m_toolHeader->setTool(tool.id);
    m_files->showState();
    // The merge tool's panel takes its files itself: it is step 1, and the recent results step 2.
    const bool merge = s.tool() == StudioToolId::merge;
    // Both branches write the number and the title each time, since a switch of tool has to undo
    // the other branch: leaving merge turns steps 1 and 2 back into 2 and 3. Without a file the
    // step carries a general title, with one the tool's own.
    if (merge)
        m_stepConfig->setValues(QStringLiteral("1"), StudioPanelKit::studioText(QStringLiteral("merge.stepFiles")));
    else
        m_stepConfig->setValues(QStringLiteral("2"), s.filePath ? StudioPanelKit::toolConfigTitle(tool.id) : StudioPanelKit::studioText(QStringLiteral("configure")));
    m_recentTitle->setValues(merge ? QStringLiteral("2") : QStringLiteral("3"), StudioPanelKit::studioText(QStringLiteral("step.recent")));
    m_outputRow->showFolder(outputDir);
    m_presetBar->showState();
    m_toolStep->showState();
}

} // namespace tarvo
