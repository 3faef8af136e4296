/*
 * Shows a small label above a slider's handle while the handle is held. A helper object listens to
 * the slider's press, move, value and release signals, and creates the label on first use. Each
 * time it is shown, the label is styled from the installed theme, filled with the caller's text,
 * sized and then placed from the handle rectangle the style reports. Label and helper have
 * different parents, so the helper has to hide, replace and delete the label itself.
 */
#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <functional>
#include <utility>

namespace tarvo {

namespace detail {

// Lives as the slider's child, so it goes with the slider; the bubble is a child of the slider's
// window, so that a card or a scroll area around the slider does not cut it off.
class SliderValueBubble : public QObject {
public:
    // The text function must not be empty, since show calls it without a check.
    SliderValueBubble(QSlider* slider, std::function<QString(int)> text)
        : QObject(slider), m_slider(slider), m_text(std::move(text))
    {
        QObject::connect(slider, &QSlider::sliderPressed, this, [this] { show(m_slider->sliderPosition()); });
        QObject::connect(slider, &QSlider::sliderMoved, this, [this](int position) { show(position); });
        // Covers value changes that come without a move signal while the handle is down. Changes
        // made when it is not held, from code or the keyboard, show nothing.
        QObject::connect(slider, &QSlider::valueChanged, this, [this](int value) {
            if (m_slider->isSliderDown())
                show(value);
        });
        QObject::connect(slider, &QSlider::sliderReleased, this, [this] { hide(); });
        slider->installEventFilter(this);
    }
    ~SliderValueBubble() override
    {
        // The window owns the label, so it would outlive the slider. If the window went first, the
        // QPointer is already null.
        if (m_bubble)
            m_bubble->deleteLater();
    }

protected:
    // A slider that is hidden or moved to another parent may send no release, and the label would
    // stay behind in the window. The event itself is passed on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::ParentAboutToChange)
            hide();
        return QObject::eventFilter(watched, event);
    }

private:
    void show(int position)
    {
        QWidget* window = m_slider->window();
        // After the slider has moved to another window, the old label is dropped and a new one is
        // made there.
        if (!m_bubble || m_bubble->parentWidget() != window) {
            if (m_bubble)
                m_bubble->deleteLater();
            m_bubble = new QLabel(window);
            m_bubble->setObjectName(m_slider->objectName() + QStringLiteral("_value_indicator"));
            m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_bubble->setAlignment(Qt::AlignCenter);
        }
        const AppThemeData theme = AppTheme::installed();
        m_bubble->setFont(AppTypography::metadata().font(m_bubble->font()));
        m_bubble->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 2px 8px; }")
                                    .arg(AppColors::css(theme.roles.accent), AppColors::css(theme.roles.onAccent)));
        m_bubble->setText(m_text(position));
        // The size must be settled before the move, which centres by width and height.
        m_bubble->adjustSize();
        QStyleOptionSlider option;
        option.initFrom(m_slider);
        option.orientation = m_slider->orientation();
        option.minimum = m_slider->minimum();
        option.maximum = m_slider->maximum();
        option.sliderPosition = position;
        option.sliderValue = position;
        option.upsideDown = (m_slider->orientation() == Qt::Horizontal)
                                ? (m_slider->invertedAppearance() != (m_slider->layoutDirection() == Qt::RightToLeft))
                                : !m_slider->invertedAppearance();
        option.subControls = QStyle::SC_SliderHandle;
        const QRect handle = m_slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
        const QPoint top = m_slider->mapTo(window, QPoint(handle.center().x(), handle.top()));
        // Centred on the handle with a gap of 4: for a handle centre at x = 100 and top at y = 50,
        // a 30 x 20 label goes to (85, 26).
        m_bubble->move(top.x() - m_bubble->width() / 2, top.y() - m_bubble->height() - 4);
        m_bubble->raise();
        m_bubble->show();
    }
    void hide()
    {
        if (m_bubble)
            m_bubble->hide();
    }

    QSlider* m_slider;
    std::function<QString(int)> m_text;
    QPointer<QLabel> m_bubble;
};

} // namespace detail

// While the slider is held, a small accent bubble above its handle shows `text` of the position
// the handle stands at; it goes when the slider is let go.
inline void showSliderValueIndicator(QSlider* slider, std::function<QString(int)> text)
{
    // The slider owns the helper as its child, so no pointer is kept. Call this once for a slider,
    // as each call adds another label.
    new detail::SliderValueBubble(slider, std::move(text));
}

} // namespace tarvo
