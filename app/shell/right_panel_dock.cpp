#include "shell/right_panel_dock.h"

#include "core/l10n/localization.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/home/presentation/right_panel/right_panel.h"

#include <QMouseEvent>
#include <QStyle>
#include <QResizeEvent>

namespace tarvo {

namespace {

// Covers the page while the pane lies over it; a click closes the pane.
class PanelScrim : public QWidget {
public:
    PanelScrim(RightPanelNotifier& notifier, QWidget* parent) : QWidget(parent), m_notifier(notifier)
    {
        setObjectName(QStringLiteral("right_panel_scrim"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#right_panel_scrim { background: rgba(0, 0, 0, 38); }"));
        setAccessibleName(l10n(QStringLiteral("common.close")));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_notifier.showQuickStart();
    }

private:
    RightPanelNotifier& m_notifier;
};

} // namespace

RightPanelDock::RightPanelDock(QWidget* page, RightPanel* panel, RightPanelNotifier& notifier, QWidget* parent)
    : QWidget(parent), m_page(page), m_panel(panel), m_notifier(notifier)
{
    setObjectName(QStringLiteral("right_panel_dock"));
    m_page->setParent(this);
    m_scrim = new PanelScrim(notifier, this);
    m_panel->setParent(this);
    connect(&notifier, &RightPanelNotifier::stateChanged, this, &RightPanelDock::relayout);
    relayout();
}

void RightPanelDock::setEligibleDestination(bool eligible)
{
    m_eligible = eligible;
    relayout();
}

void RightPanelDock::setBatchSelectionActive(bool active)
{
    m_batchSelection = active;
    relayout();
}

void RightPanelDock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void RightPanelDock::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void RightPanelDock::relayout()
{
    const bool content = m_notifier.state().mode == RightPanelMode::detail;
    m_layout = shell_layout::rightPanelLayout(width(), m_eligible, content && !m_batchSelection);
    const int w = width();
    const int h = height();
    // Over the page the pane hides the side it lies on: at the end of the lines a row keeps its
    // thumbnail and title, which stand at their start.
    const QRect page(0, 0, w - m_layout.rightInset, h);
    const QRect pane(w - m_layout.panelWidth, 0, m_layout.panelWidth, h);
    m_page->setGeometry(QStyle::visualRect(layoutDirection(), rect(), page));
    m_panel->setGeometry(QStyle::visualRect(layoutDirection(), rect(), pane));
    m_panel->setVisible(m_layout.visible);
    m_panel->setPanelVisible(m_layout.visible);
    m_scrim->setGeometry(0, 0, w, h);
    m_scrim->setVisible(m_layout.overlay);
    // Behind the scrim the page takes no keyboard focus.
    m_page->setEnabled(!m_layout.overlay);
    if (m_layout.overlay) {
        m_scrim->raise();
        m_panel->raise();
    }
}

} // namespace tarvo
