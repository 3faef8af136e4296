#pragma once

#include <QWidget>

#include <functional>

namespace tarvo {

enum class StudioMode;
class StudioModeTab;

// The bar above the workspace: the process tab and the library tab with its number of jobs; a
// tap on a tab chooses its mode.
class StudioModeBar : public QWidget {
public:
    StudioModeBar(std::function<void(StudioMode)> choose, QWidget* parent);
    void setValues(StudioMode mode, int jobCount);

private:
    StudioModeTab* m_processTab = nullptr;
    StudioModeTab* m_libraryTab = nullptr;
};

} // namespace tarvo
