#pragma once

#include <QList>
#include <QWidget>

namespace tarvo::test {

// The stops in the order Tab reaches them, walking the focus chain from the first: equal to stops
// when Tab walks them in the order given.
inline QList<QWidget*> tabWalk(const QList<QWidget*>& stops)
{
    QList<QWidget*> reached;
    if (stops.isEmpty())
        return reached;
    QWidget* stop = stops.first();
    // Bounded: a chain that never comes back to a stop ends the walk.
    for (qsizetype steps = 0; steps < 100'000 && reached.size() < stops.size(); ++steps, stop = stop->nextInFocusChain())
        if (stops.contains(stop) && !reached.contains(stop))
            reached << stop;
    return reached;
}

} // namespace tarvo::test
