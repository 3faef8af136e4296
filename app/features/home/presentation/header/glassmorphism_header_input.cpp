// What the user's acts on the header become: the download button and Enter turned into the home
// screen's calls, the attention shake, the auto-paste flash, and a drag of text over the field.
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/header/command_bar_parts.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

void GlassmorphismHeader::triggerInputAttention()
{
    if (m_disposed || !m_url)
        return;
    m_url->setFocus(Qt::OtherFocusReason);
    ++m_shakes;
    m_shake->stop();
    // Without animations the shake jumps to its end, where the field stands in its place.
    m_shake->setDuration(AppTransitions::durationMs(240));
    m_shake->start();
}

void GlassmorphismHeader::startAutoPasteFlash()
{
    if (DesktopAppearance::instance().animationsDisabled()) {
        // No flash: the paste is over at once, told from the event loop as a finished flash is.
        m_autoPaste->stop();
        m_field->flash = 0;
        m_field->update();
        QTimer::singleShot(0, this, [this] {
            if (!m_disposed && m_callbacks.onAutoPasteAnimationDone)
                m_callbacks.onAutoPasteAnimationDone();
        });
        return;
    }
    m_autoPaste->stop();
    m_autoPaste->setDirection(QAbstractAnimation::Forward);
    m_autoPaste->start();
}

void GlassmorphismHeader::onDownloadPressed()
{
    if (m_inputs.isLoading)
        return;
    QPointer<GlassmorphismHeader> self(this);
    if (m_callbacks.onRefreshClipboard)
        m_callbacks.onRefreshClipboard();
    if (!self)
        return;
    const HeaderCta cta = currentCta();
    if (cta.mode == HeaderCtaMode::browser) {
        if (m_callbacks.onOpenInBrowser)
            m_callbacks.onOpenInBrowser();
        return;
    }
    if (m_callbacks.onDownload)
        m_callbacks.onDownload();
}

void GlassmorphismHeader::submitFromField()
{
    if (m_inputs.isLoading)
        return;
    if (m_callbacks.onDownload)
        m_callbacks.onDownload();
}


bool GlassmorphismHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_url) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_field->setStates(m_inputs.isLoading, m_dragHovering, m_url->hasFocus());
            break;
        case QEvent::DragEnter: {
            // The field only shows that text hovers over it: the drop itself is the window's, which
            // starts a dropped link, so the field turns the drag down (it would type the text into
            // itself) and the toolkit offers it to the ancestors in turn. Its later moves, its
            // leaving and its drop go to the ancestor that took it, where they are watched.
            auto* enter = static_cast<QDragEnterEvent*>(event);
            QWidget* taker = m_url->parentWidget();
            while (taker && !taker->acceptDrops())
                taker = taker->isWindow() ? nullptr : taker->parentWidget();
            if (enter->mimeData()->hasText() && taker) {
                for (QWidget* up = m_url->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
                    if (up->acceptDrops() && !m_dropWatched.contains(up)) {
                        up->installEventFilter(this);
                        m_dropWatched.append(up);
                    }
                m_dragHovering = true;
                refresh();
            }
            enter->ignore();
            return true;
        }
        default: break;
        }
    } else if (m_dragHovering && (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop) &&
               m_dropWatched.contains(qobject_cast<QWidget*>(watched))) {
        for (const QPointer<QWidget>& up : std::as_const(m_dropWatched))
            if (up)
                up->removeEventFilter(this);
        m_dropWatched.clear();
        m_dragHovering = false;
        refresh();
    } else if (watched == m_titleRow && event->type() == QEvent::Resize) {
        arrangeTitleRow();
    } else if (watched == m_download && event->type() == QEvent::Resize) {
        if (m_downloadRing && m_downloadRing->isVisible())
            placeDownloadRing();
        if (m_downloadHighlight)
            m_downloadHighlight->setGeometry(12, 0, std::max(0, m_download->width() - 24), 1);
    } else if (watched == m_download && event->type() == QEvent::Enter) {
        if (m_callbacks.onRefreshClipboard)
            m_callbacks.onRefreshClipboard();
    } else if (watched == m_pastePill && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_pastePill->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo
