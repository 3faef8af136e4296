#include "features/home/presentation/right_panel/right_panel.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "features/home/presentation/right_panel/right_panel_execution_item_view.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>

namespace tarvo {

RightPanel::RightPanel(RightPanelContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("download_right_panel_surface"));
    setAttribute(Qt::WA_StyledBackground);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(1, 0, 0, 0);
    connect(&context.panel(), &RightPanelNotifier::stateChanged, this, &RightPanel::showState);
    showState(context.panel().state());
}

void RightPanel::setPanelVisible(bool visible)
{
    m_visible = visible;
    if (m_view) {
        m_view->setEnabled(visible);
        if (auto* item = qobject_cast<RightPanelItemView*>(m_view.data()))
            item->setPanelVisible(visible);
    }
}

RightPanelItemView* RightPanel::itemView() const { return qobject_cast<RightPanelItemView*>(m_view.data()); }

RightPanelExecutionItemView* RightPanel::executionView() const { return qobject_cast<RightPanelExecutionItemView*>(m_view.data()); }

void RightPanel::showState(const RightPanelState& state)
{
    QString key;
    if (state.mode == RightPanelMode::detail && state.item)
        key = QStringLiteral("item_") + QString::number(state.item->id);
    else if (state.mode == RightPanelMode::detail && state.executionSession && state.executionActions)
        key = QStringLiteral("execution_") + state.executionSession->id;

    if (key == m_key && m_view) {
        // The same content again: the view and its state stay.
        if (auto* item = itemView())
            item->setItem(*state.item, state.autoPlay, state.autoPlaySequence);
        else if (auto* execution = executionView())
            execution->setExecution(*state.executionSession, *state.executionActions);
        return;
    }
    if (m_view) {
        crossFadeFrom(*m_view);
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
        m_view = nullptr;
    }
    m_key = key;
    if (key.startsWith(QLatin1String("item_"))) {
        auto* view = new RightPanelItemView(*state.item, m_context, this);
        view->setItem(*state.item, state.autoPlay, state.autoPlaySequence);
        view->setPanelVisible(m_visible);
        m_view = view;
    } else if (key.startsWith(QLatin1String("execution_"))) {
        m_view = new RightPanelExecutionItemView(*state.executionSession, *state.executionActions, m_context, this);
    }
    if (m_view) {
        m_stack->addWidget(m_view);
        m_stack->setCurrentWidget(m_view);
        m_view->setEnabled(m_visible);
    }
    if (m_fade)
        m_fade->raise();
}

namespace {

// The picture of the view that goes, laid over the one that comes and fading out: the two blend
// as a cross-fade without the new view (and a video in it) being drawn through an effect.
class RightPanelFadingPicture : public QWidget {
public:
    RightPanelFadingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("right_panel_cross_fade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace

void RightPanel::crossFadeFrom(QWidget& old)
{
    // No blend at all while the desktop asks for no animations.
    const int duration = AppTransitions::durationMs(80);
    if (duration == 0 || !isVisible() || !old.isVisible() || old.size().isEmpty())
        return;
    delete m_fade.data();
    auto* fading = new RightPanelFadingPicture(old.grab(), this);
    fading->setGeometry(old.geometry());
    fading->show();
    fading->raise();
    m_fade = fading;
    auto* change = new QVariantAnimation(fading);
    change->setDuration(duration);
    change->setStartValue(1.0);
    change->setEndValue(0.0);
    connect(change, &QVariantAnimation::valueChanged, fading, [fading](const QVariant& v) { fading->setOpacity(v.toDouble()); });
    connect(change, &QVariantAnimation::finished, fading, &QObject::deleteLater);
    change->start();
}

void RightPanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme = AppColors::colorScheme(dark ? Brightness::dark : Brightness::light, false);
    painter.fillRect(rect().adjusted(1, 0, 0, 0), QColor::fromRgba(scheme.surface));
    painter.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(scheme.outlineVariant));
}

} // namespace tarvo
