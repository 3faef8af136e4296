#include "shell/history_drawer_wrapper.h"

#include "core/l10n/localization.h"
#include "core/theme/app_typography.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// Black at up to 24 % over the content; a press closes the drawer.
class DrawerBackdrop : public QWidget {
public:
    DrawerBackdrop(std::function<double()> progress, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_progress(std::move(progress)), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("clipboard_radar_drawer_backdrop"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.24 * m_progress())));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<double()> m_progress;
    std::function<void()> m_onTap;
};

} // namespace

HistoryDrawerWrapper::HistoryDrawerWrapper(DrawerFactory makeDrawer, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_makeDrawer(std::move(makeDrawer)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("clipboard_radar_drawer_host"));
    setAccessibleName(l10n(QStringLiteral("home.clipboardRadar")));
    m_backdrop = new DrawerBackdrop([this] { return m_progress; }, [this] { closeRequested(); }, this);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("clipboard_radar_drawer"));
    m_panel->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        place();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &HistoryDrawerWrapper::finished);
    // Escape, repeats included, closes it while the focus is inside.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    escape->setAutoRepeat(true);
    connect(escape, &QShortcut::activated, this, &HistoryDrawerWrapper::closeRequested);
    hide();
}

void HistoryDrawerWrapper::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    // Each change of direction runs from where the slide is now, with its own curve.
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(open ? 1.0 : 0.0);
    m_animation->setDuration(AppTransitions::durationMs(open ? 280 : 220));
    m_animation->setEasingCurve(open ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    for (QWidget* w : {static_cast<QWidget*>(this), m_backdrop, m_panel})
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    if (open) {
        m_focusBefore = QApplication::focusWidget();
        if (!m_drawer && m_makeDrawer) {
            m_drawer = m_makeDrawer([this] { closeRequested(); }, m_panel);
            m_panel->layout()->addWidget(m_drawer);
        }
        show();
        raise();
        place();
        if (m_drawer)
            m_drawer->setFocus(Qt::OtherFocusReason);
    }
    m_animation->start();
}

void HistoryDrawerWrapper::closeRequested()
{
    if (m_open && m_onClose)
        m_onClose();
}

void HistoryDrawerWrapper::finished()
{
    if (m_open)
        return;
    hide();
    // The focus goes back where it was, when that widget is still there to take it.
    QPointer<QWidget> before = m_focusBefore;
    m_focusBefore.clear();
    if (before && before->isVisible() && before->isEnabled() && before->focusPolicy() != Qt::NoFocus)
        before->setFocus(Qt::OtherFocusReason);
}

void HistoryDrawerWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void HistoryDrawerWrapper::place()
{
    m_backdrop->setGeometry(rect());
    m_backdrop->update();
    const int w = std::min(kDrawerWidth, width());
    const int x = width() - w + int((1.0 - m_progress) * 1.04 * w);
    m_panel->setGeometry(x, 0, w, height());
    // The drawer fades from 96 % while it slides; at rest it carries no effect to paint through.
    if (m_progress > 0 && m_progress < 1) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_panel->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_panel);
            m_panel->setGraphicsEffect(fade);
        }
        fade->setOpacity(0.96 + 0.04 * m_progress);
    } else if (m_panel->graphicsEffect()) {
        m_panel->setGraphicsEffect(nullptr);
    }
}

} // namespace tarvo
