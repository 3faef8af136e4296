#include "core/widgets/fade_slide.h"

#include "core/theme/app_typography.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

namespace tarvo {

QAbstractAnimation* fadeSlideTransition(QWidget* child, int durationMs)
{
    if (!child)
        return nullptr;
    auto* effect = new QGraphicsOpacityEffect(child);
    effect->setOpacity(0.0);
    child->setGraphicsEffect(effect);
    const QPoint rest = child->pos();
    const QPoint start = rest + QPoint(0, qRound(child->height() * 0.03));
    auto* group = new QParallelAnimationGroup(child);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(durationMs);
    auto* slide = new QPropertyAnimation(child, "pos", group);
    slide->setStartValue(start);
    slide->setEndValue(rest);
    slide->setDuration(durationMs);
    group->addAnimation(fade);
    group->addAnimation(slide);
    QPointer<QWidget> guard(child);
    QObject::connect(group, &QAbstractAnimation::finished, child, [guard] {
        // A finished transition leaves no effect behind: plain painting is cheaper.
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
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
    return fadeSlideTransition(page, reverse ? AppTransitions::pageReverseMs : AppTransitions::pageForwardMs);
}

} // namespace tarvo
