/*
 * Hides and shows the chrome by animating its maximum height between zero and its natural height.
 * Two flags hold the state: toggle flips the mode and ends any reveal, while reveal and the hide
 * timer change only the reveal within the mode. The event filter on the chrome and the strip turns
 * pointer movement into those reveals, and slide also decides whether the strip is shown.
 */
#include "features/browser/presentation/browser_screen/browser_fullscreen.h"

#include "core/l10n/l10n.h"
#include "core/widgets/app_icon.h"
#include "features/browser/presentation/browser_screen/browser_tool_button.h"

#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace tarvo {

BrowserFullscreen::BrowserFullscreen(QWidget* host, QWidget* chrome, QToolButton* button)
    : QObject(host), m_host(host), m_chrome(chrome), m_button(button)
{
    m_chrome->installEventFilter(this);
    m_slide = new QPropertyAnimation(m_chrome, "maximumHeight", this);
    m_slide->setDuration(200);
    m_revealStrip = new QWidget(m_host);
    m_revealStrip->setObjectName(QStringLiteral("browser_reveal_strip"));
    m_revealStrip->setMouseTracking(true);
    m_revealStrip->installEventFilter(this);
    m_revealStrip->hide();
    m_hide.setSingleShot(true);
    // Leaving the chrome starts a 400 ms wait; coming back within it stops the timer in reveal, so
    // a brief slip off the edge hides nothing.
    m_hide.setInterval(400);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        if (m_fullscreen) {
            m_revealed = false;
            slide(false);
        }
    });
    auto* enterKey = new QShortcut(QKeySequence(Qt::Key_F11), m_host);
    enterKey->setContext(Qt::WindowShortcut);
    connect(enterKey, &QShortcut::activated, this, [this] { toggle(); });
    m_exitKey = new QShortcut(QKeySequence(Qt::Key_Escape), m_host);
    m_exitKey->setContext(Qt::WindowShortcut);
    // Enabled only in full-screen mode, so Escape stays free for other uses in the window the rest
    // of the time.
    m_exitKey->setEnabled(false);
    connect(m_exitKey, &QShortcut::activated, this, [this] {
        if (m_fullscreen)
            toggle();
    });
}

void BrowserFullscreen::toggle()
{
    m_fullscreen = !m_fullscreen;
    m_revealed = false;
    m_exitKey->setEnabled(m_fullscreen);
    refreshButton();
    if (!m_fullscreen)
        m_hide.stop();
    slide(!m_fullscreen);
}

void BrowserFullscreen::refreshButton()
{
    const QString icon = m_fullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen");
    m_button->setIcon(AppIcon::icon(icon, m_host->palette().color(QPalette::WindowText), 20));
    m_button->setProperty(kBrowserInkIconProperty, icon);
    m_button->setToolTip(l10n(m_fullscreen ? QStringLiteral("browser.fullscreenExit") : QStringLiteral("browser.fullscreenEnter")));
    m_button->setAccessibleName(m_button->toolTip());
}

void BrowserFullscreen::reveal()
{
    m_hide.stop();
    if (m_revealed)
        return;
    m_revealed = true;
    slide(true);
}

void BrowserFullscreen::slide(bool shown)
{
    const int full = m_chrome->sizeHint().height();
    m_slide->stop();
    // The maximum is normally QWIDGETSIZE_MAX, so the slide starts from the real height instead. A
    // 90 px chrome turned round at 40 px goes on from 40 without a jump.
    m_slide->setStartValue(std::min(m_chrome->height(), full));
    m_slide->setEndValue(shown ? full : 0);
    if (shown) {
        // Back to its natural height once in, so a later change of its contents still fits.
        QPointer<QWidget> chrome(m_chrome);
        connect(m_slide, &QPropertyAnimation::finished, this, [this, chrome] {
            // A slide in that is cut short by a slide out leaves this connection waiting, and it
            // then runs when the slide out ends; the mode check keeps the chrome hidden in that
            // case.
            if (chrome && (!m_fullscreen || m_revealed))
                chrome->setMaximumHeight(QWIDGETSIZE_MAX);
        }, Qt::SingleShotConnection);
    }
    m_slide->start();
    m_revealStrip->setVisible(m_fullscreen && !shown);
    if (m_revealStrip->isVisible()) {
        m_revealStrip->setGeometry(0, 0, m_host->width(), 8);
        m_revealStrip->raise();
    }
}

void BrowserFullscreen::placeRevealStrip()
{
    if (m_revealStrip && m_revealStrip->isVisible())
        m_revealStrip->setGeometry(0, 0, m_host->width(), 8);
}

bool BrowserFullscreen::eventFilter(QObject* watched, QEvent* event)
{
    if (m_fullscreen && event->type() == QEvent::Enter && (watched == m_revealStrip || watched == m_chrome))
        reveal();
    else if (m_fullscreen && event->type() == QEvent::Leave && watched == m_chrome)
        m_hide.start();
    // The filter only watches: the event still goes on to the chrome or the strip.
    return QObject::eventFilter(watched, event);
}

} // namespace tarvo
