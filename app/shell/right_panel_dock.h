#pragma once

#include "shell/shell_layout.h"

#include <QPointer>
#include <QWidget>

namespace tarvo {

class RightPanel;
class RightPanelNotifier;

// The destination area with the detail pane: docked at the edge where lines end (the right in a
// left-to-right language, the left in a right-to-left one) when the area keeps room for the page
// beside it, else laid over the page there behind a scrim that closes it. The pane stays mounted
// while hidden.
class RightPanelDock : public QWidget {
    Q_OBJECT
public:
    RightPanelDock(QWidget* page, RightPanel* panel, RightPanelNotifier& notifier, QWidget* parent = nullptr);

    // Whether the current destination shows the pane.
    void setEligibleDestination(bool eligible);
    // A batch selection hides the pane.
    void setBatchSelectionActive(bool active);
    shell_layout::RightPanelLayout currentLayout() const { return m_layout; }
    RightPanel* panel() const { return m_panel; }
    QWidget* scrim() const { return m_scrim; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QWidget* m_page;
    RightPanel* m_panel;
    RightPanelNotifier& m_notifier;
    QWidget* m_scrim = nullptr;
    bool m_eligible = true;
    bool m_batchSelection = false;
    shell_layout::RightPanelLayout m_layout;
};

} // namespace tarvo
