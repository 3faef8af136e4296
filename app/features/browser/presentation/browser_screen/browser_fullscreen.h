#pragma once

#include <QObject>
#include <QTimer>

class QPropertyAnimation;
class QShortcut;
class QToolButton;
class QWidget;

namespace tarvo {

// The browser's full-screen mode: the tabs and the toolbar (the chrome) slide away, and come back
// while the pointer is on the thin strip at the top edge or over them. F11 and the button toggle
// it, Escape leaves it.
class BrowserFullscreen : public QObject {
public:
    BrowserFullscreen(QWidget* host, QWidget* chrome, QToolButton* button);

    void toggle();
    bool isFullscreen() const { return m_fullscreen; }
    bool isChromeShown() const { return !m_fullscreen || m_revealed; }
    QWidget* revealStrip() const { return m_revealStrip; }
    // The button's icon and name for the mode, in the host's ink.
    void refreshButton();
    // The strip follows the host's width.
    void placeRevealStrip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reveal();
    void slide(bool shown);

    QWidget* m_host;
    QWidget* m_chrome;
    QToolButton* m_button;
    QWidget* m_revealStrip = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QShortcut* m_exitKey = nullptr;
    QTimer m_hide;
    bool m_fullscreen = false;
    bool m_revealed = false;
};

} // namespace tarvo
