#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace tarvo {

class StudioWorkspace;
struct StudioState;

// The merge tool: its files in order with move up, move down and remove, files added by dialog,
// from the downloads or by a drop, the crossfade and the merge itself.
class StudioMergePanel : public QWidget {
    Q_OBJECT
public:
    StudioMergePanel(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent = nullptr);
    void setValues(const StudioState& state);
    QListWidget* rows() const { return m_rows; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    StudioWorkspace& m_workspace;
    std::function<void(QCoro::Task<>)> m_run;
    QStringList m_shownFiles;
    QListWidget* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_remove = nullptr;
    StudioPanelKit::ToggleRow* m_crossfade = nullptr;
    QList<StudioPanelKit::FormatChip*> m_transitions;
    StudioPanelKit::ProcessButton* m_process = nullptr;
};

} // namespace tarvo
