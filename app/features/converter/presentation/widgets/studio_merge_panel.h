#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class StudioWorkspace;
struct StudioState;

// The merge tool: its files in order, each row with its place, kind, name and ending and its own
// move up, move down and remove buttons; files added by dialog, from the downloads or by a drop;
// the crossfade of a video merge and the merge itself.
class StudioMergePanel : public QWidget {
    Q_OBJECT
public:
    StudioMergePanel(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent = nullptr);
    void setValues(const StudioState& state);
    // The rows shown, in list order.
    QList<QWidget*> rows() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeRow(int index, const QString& path, int count);

    StudioWorkspace& m_workspace;
    std::function<void(QCoro::Task<>)> m_run;
    std::optional<QStringList> m_shownFiles;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_add = nullptr;
    StudioPanelKit::ToggleRow* m_crossfade = nullptr;
    QWidget* m_transitionRow = nullptr;
    QLabel* m_transitionValue = nullptr;
    QSlider* m_transition = nullptr;
    QLabel* m_audioCaption = nullptr;
    StudioPanelKit::ProcessButton* m_process = nullptr;
    QLabel* m_needMore = nullptr;
};

} // namespace tarvo
