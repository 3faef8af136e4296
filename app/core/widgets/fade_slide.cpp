/*
 * Moves widgets in and out with a joint fade and slide, and eases hover looks and colours from one
 * state to the next. The page, content and responsive transitions all end in one helper that
 * animates an opacity effect and the position side by side. A page that is to leave with its
 * transition gets an event filter that refuses the close, runs the transition backwards and closes
 * the page again at its end. The hover and colour helpers start each change from the value now
 * shown, so a change of direction midway does not jump.
 */
#include "core/widgets/fade_slide.h"

#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"

#include <QEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The fade-and-slide, forward (fading in, rising into place) or backwards (fading out, sinking
// from its place).
QAbstractAnimation* runFadeSlide(QWidget* child, int durationMs, bool backwards)
{
    if (!child)
        return nullptr;
    auto* effect = new QGraphicsOpacityEffect(child);
    effect->setOpacity(backwards ? 1.0 : 0.0);
    // The widget owns the effect from here on and deletes the one it had before.
    child->setGraphicsEffect(effect);
    // The place read here is where a forward run ends and a backward run starts, so the child must
    // be laid out before the call. A child 600 px high starts 18 px lower.
    const QPoint rest = child->pos();
    const QPoint below = rest + QPoint(0, qRound(child->height() * 0.03));
    auto* group = new QParallelAnimationGroup(child);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(backwards ? 1.0 : 0.0);
    fade->setEndValue(backwards ? 0.0 : 1.0);
    fade->setDuration(durationMs);
    auto* slide = new QPropertyAnimation(child, "pos", group);
    slide->setStartValue(backwards ? rest : below);
    slide->setEndValue(backwards ? below : rest);
    slide->setDuration(durationMs);
    group->addAnimation(fade);
    group->addAnimation(slide);
    // Only the way in drops its effect at the end. After the way out the effect must stay at
    // opacity 0, or the page would show again in full before it is closed.
    if (!backwards) {
        QPointer<QWidget> guard(child);
        QObject::connect(group, &QAbstractAnimation::finished, child, [guard] {
            // A finished transition leaves no effect behind: plain painting is cheaper.
            if (guard)
                guard->setGraphicsEffect(nullptr);
        });
    }
    // The group deletes itself when it stops, so a caller may connect to the returned pointer at
    // once but must not use it after the end.
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}

// Holds a closing page back for the transition back, then lets the close through.
class PageRouteLeave : public QObject {
public:
    explicit PageRouteLeave(QWidget* page) : QObject(page), m_page(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // In the last stage the close passes untouched; without that test the close() made below
        // would be held back again, and the page would never go.
        if (watched != m_page || event->type() != QEvent::Close || m_stage == Stage::gone)
            return false;
        // The property is read at the moment of closing, so it can be set to false at any time
        // before that. It no longer counts once the way out has begun.
        if (m_stage == Stage::shown && !m_page->property("pageRouteLeaves").value<bool>())
            return false;
        // Closed again while on its way out: it goes once the way out ends.
        event->ignore();
        if (m_stage == Stage::leaving)
            return true;
        m_stage = Stage::leaving;
        QAbstractAnimation* back = pageRouteTransition(m_page, true);
        QObject::connect(back, &QAbstractAnimation::finished, this, [this] {
            // The stage must change before close(), which sends its event through this same
            // filter.
            m_stage = Stage::gone;
            m_page->close();
        });
        // Returning true keeps the event from the page itself, whose own close handling therefore
        // runs only for the final close.
        return true;
    }

private:
    enum class Stage { shown, leaving, gone };
    QWidget* m_page;
    Stage m_stage = Stage::shown;
};

} // namespace

QAbstractAnimation* fadeSlideTransition(QWidget* child, int durationMs)
{
    return runFadeSlide(child, durationMs, false);
}

void leaveWithPageRoute(QWidget* page)
{
    if (!page)
        return;
    page->setProperty("pageRouteLeaves", true);
    new PageRouteLeave(page);
}

QAbstractAnimation* responsiveFadeSlideTransition(QWidget* child)
{
    const int duration = AppTransitions::durationMs();
    if (duration == 0)
        return nullptr;
    return fadeSlideTransition(child, duration);
}

QAbstractAnimation* pageRouteTransition(QWidget* page, bool reverse)
{
    return runFadeSlide(page, reverse ? AppTransitions::pageReverseMs : AppTransitions::pageForwardMs, reverse);
}

// The blend is a child of its target and goes with it. `apply` runs once before the constructor
// returns, so whatever it uses must be ready by then.
HoverBlend::HoverBlend(QWidget* target, int durationMs, std::function<void(double)> apply)
    : QObject(target), m_apply(std::move(apply)), m_change(new QVariantAnimation(this)), m_duration(durationMs)
{
    // Without this attribute Qt sends the widget no hover events, and the filter would have
    // nothing to react to.
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    m_change->setDuration(durationMs);
    // Progress is kept at each step, so that a turn midway and reapply() both start from what is
    // on screen.
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        if (m_apply)
            m_apply(m_progress);
    });
    if (m_apply)
        m_apply(0.0);
}

void HoverBlend::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    const double target = hovered ? 1.0 : 0.0;
    m_change->stop();
    // The running change is already stopped here, so no late step can overwrite the end value set
    // at once.
    if (DesktopAppearance::instance().animationsDisabled()) {
        m_progress = target;
        reapply();
        return;
    }
    // Turned back midway, the way back is as long as the way come.
    m_change->setStartValue(m_progress);
    m_change->setEndValue(target);
    // The time is in proportion to the distance left: with 200 ms and a progress of 0.3, leaving
    // takes 60 ms and entering 140 ms. The floor of 1 ms covers a turn back before the first step,
    // where the distance is 0.
    m_change->setDuration(std::max(1, int(std::lround(m_duration * std::abs(target - m_progress)))));
    m_change->start();
}

void HoverBlend::reapply()
{
    if (m_apply)
        m_apply(m_progress);
}

QColor HoverBlend::mix(const QColor& from, const QColor& to, double t)
{
    // A `t` outside 0 to 1 gives the nearer end colour. A channel going from 100 to 200 is 125 at
    // 0.25.
    const double k = std::clamp(t, 0.0, 1.0);
    auto channel = [k](int a, int b) { return qRound(a + (b - a) * k); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

bool HoverBlend::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding counts as leaving, so the hovered state ends even if no leave event comes. The filter
    // only listens: it returns false and the target still gets its events.
    if (watched == parent()) {
        if (event->type() == QEvent::HoverEnter)
            setHovered(true);
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Hide)
            setHovered(false);
    }
    return false;
}

void turnFade(QVariantAnimation* change, double from, double to, int durationMs, double fullRange)
{
    if (change->state() == QAbstractAnimation::Running && change->endValue().toDouble() == to)
        return;
    // Stopped before the comparison, so a fade heading elsewhere halts even when `from` is already
    // `to` and nothing new starts.
    change->stop();
    if (from == to)
        return;
    change->setStartValue(from);
    change->setEndValue(to);
    // With 200 ms for a range of 1.0, going from 0.4 to 0 takes 80 ms. `fullRange` must be in the
    // unit of `from` and `to`, and not 0.
    change->setDuration(std::max(1, int(std::round(durationMs * std::abs(to - from) / fullRange))));
    change->start();
    // Without animations the change lands on its end at once, through the same listeners.
    if (DesktopAppearance::instance().animationsDisabled())
        change->setCurrentTime(change->duration());
}

void easeColour(QVariantAnimation*& change, QObject* owner, QColor& colour, const QColor& target, int durationMs,
                const std::function<void()>& apply)
{
    // The first colour is set without calling `apply`; the caller paints it itself.
    if (!colour.isValid()) {
        colour = target;
        return;
    }
    if (target == colour)
        return;
    if (DesktopAppearance::instance().animationsDisabled()) {
        if (change)
            change->stop();
        colour = target;
        apply();
        return;
    }
    if (!change) {
        change = new QVariantAnimation(owner);
        change->setDuration(durationMs);
        // The listener writes through this pointer at each step, so `colour` must stay at its
        // address as long as the animation can run; a member of `owner` does.
        QColor* shown = &colour;
        QObject::connect(change, &QVariantAnimation::valueChanged, owner, [shown, apply](const QVariant& value) {
            *shown = value.value<QColor>();
            apply();
        });
    }
    // Without this test, repeated calls with the same target would each start the full duration
    // again and put off the end.
    if (change->state() == QAbstractAnimation::Running && change->endValue().value<QColor>() == target)
        return;
    change->stop();
    change->setStartValue(colour);
    change->setEndValue(target);
    change->start();
}

} // namespace tarvo
