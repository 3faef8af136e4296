#pragma once

#include "features/downloads/presentation/providers/extraction_history_drawer_providers.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace tarvo {

// Hosts the extraction history drawer over the main window's content: slides it in from the right
// edge over a dimmed backdrop, closes on a backdrop click or Escape, and gives the keyboard focus
// back to where it was once it has closed. While it closes, clicks reach the content below.
class HistoryDrawerWrapper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDrawerWidth = 520;

    // The drawer is made on the first opening, with the wrapper's close as its close handler.
    using DrawerFactory = std::function<QWidget*(std::function<void()> onClose, QWidget* parent)>;
    HistoryDrawerWrapper(DrawerFactory makeDrawer, std::function<void()> onClose, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // 0 closed .. 1 open.
    double progress() const { return m_progress; }
    QWidget* drawer() const { return m_drawer; }
    QWidget* panel() const { return m_panel; }
    QWidget* backdrop() const { return m_backdrop; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void closeRequested();
    void finished();

    DrawerFactory m_makeDrawer;
    std::function<void()> m_onClose;
    bool m_open = false;
    double m_progress = 0;
    QWidget* m_backdrop = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_drawer = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QPointer<QWidget> m_focusBefore;
};

} // namespace tarvo
