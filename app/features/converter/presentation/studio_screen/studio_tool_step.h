#pragma once

#include "features/converter/domain/entities/studio_tool.h"
#include "features/converter/presentation/kit/studio_media_preview.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace tarvo {

class StudioOutputRow;
class StudioToolPanel;
class StudioWorkspace;

// The tool's step below step 2's title: the box that waits for a file, the reading notice, the
// notice of a tool not made for the file's kind, or the file's preview or stage above the tool's
// panel, with the output row placed above the panel's process button. It fills the column it is
// handed, made again only when what it shows changes.
class StudioToolStep : public QObject {
public:
    StudioToolStep(StudioWorkspace& workspace, std::optional<StudioPlayback> playback, std::function<void(QCoro::Task<>)> run,
                   StudioOutputRow* outputRow, QWidget* park, QVBoxLayout* step);

    // Shows the workspace's state; typing and focus survive while the step stays.
    void showState();
    // The selected file's preview or stage above the tool's panel; none for the other tools.
    StudioPlaybackView* preview() const { return m_preview; }

private:
    StudioToolPanel* makeToolPanel(StudioToolId tool, QWidget* parent);

    StudioWorkspace& m_workspace;
    std::optional<StudioPlayback> m_playback;
    std::function<void(QCoro::Task<>)> m_run;
    StudioOutputRow* m_outputRow = nullptr;
    // Where the step's widgets wait before they are placed, and the output row while no panel is shown.
    QWidget* m_park = nullptr;
    QVBoxLayout* m_toolStep = nullptr;
    QWidget* m_toolStepContent = nullptr;
    QString m_toolStepKey;
    StudioToolPanel* m_toolPanel = nullptr;
    StudioPlaybackView* m_preview = nullptr;
};

} // namespace tarvo
