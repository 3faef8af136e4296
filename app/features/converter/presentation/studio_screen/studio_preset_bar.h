#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace tarvo {

class StudioPresetsNotifier;
class StudioWorkspace;

// Step 2's bar of the tool's saved presets: a chip each, applied by a tap and removed by a long
// press, in one row that scrolls sideways under the wheel, and the button that saves the tool's
// settings as a new one. Shown once a file is read, for a tool that keeps presets.
class StudioPresetBar : public QWidget {
public:
    StudioPresetBar(StudioWorkspace& workspace, std::shared_ptr<StudioPresetsNotifier> presets,
                    std::function<void(QCoro::Task<>)> run, QWidget* parent);

    // Shows the workspace's tool's presets; the chips are made again only when they change.
    void showState();

private:
    StudioWorkspace& m_workspace;
    std::shared_ptr<StudioPresetsNotifier> m_presets;
    std::function<void(QCoro::Task<>)> m_run;
    QHBoxLayout* m_presetChips = nullptr;
    QScrollArea* m_presetScroll = nullptr;
    QLabel* m_presetNone = nullptr;
    // What the chips were made for: the tool and its presets' names.
    QString m_presetKey;
};

} // namespace tarvo
