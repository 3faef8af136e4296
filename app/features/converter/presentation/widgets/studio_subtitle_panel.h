#pragma once

#include "features/converter/presentation/kit/studio_panel_kit.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

namespace tarvo {

class StudioSubtitleLineModel;
class StudioWorkspace;
struct StudioState;

// The subtitle tool: the file's tracks and the ones made here, each renamed, shifted, exported,
// burnt in or opened in the line editor, and all written into a copy of the video.
class StudioSubtitlePanel : public QWidget {
    Q_OBJECT
public:
    StudioSubtitlePanel(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* parent = nullptr);
    void setValues(const StudioState& state);

    QListWidget* tracks() const { return m_tracks; }
    QTableView* lines() const { return m_lines; }
    StudioSubtitleLineModel* lineModel() const { return m_model; }
    QLineEdit* lineText() const { return m_lineText; }
    QComboBox* language() const { return m_language; }
    // Row height of the line editor.
    static constexpr int kLineRowHeight = 34;

private:
    void scrollToSelection(int row);

    StudioWorkspace& m_workspace;
    std::function<void(QCoro::Task<>)> m_run;
    QListWidget* m_tracks = nullptr;
    QString m_tracksKey;
    QLabel* m_loading = nullptr;
    QComboBox* m_language = nullptr;
    QList<QPushButton*> m_trackActions;
    QWidget* m_editor = nullptr;
    QLabel* m_editorTitle = nullptr;
    QTableView* m_lines = nullptr;
    StudioSubtitleLineModel* m_model = nullptr;
    QLineEdit* m_lineText = nullptr;
    QLabel* m_timingError = nullptr;
    StudioPanelKit::ProcessButton* m_apply = nullptr;
    int m_shownSelection = -2;
};

} // namespace tarvo
