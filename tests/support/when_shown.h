#pragma once

// Acting on a window that code under test opens in a loop of its own (a modal dialog's exec()):
// the test cannot reach it after the call, so it looks for it while the opener waits.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tarvo::test {

// Runs `act` once, on the first shown top-level window of type T.
template <class T>
void whenShown(std::function<void(T*)> act)
{
    auto* look = new QTimer(qApp);
    look->setInterval(5);
    QObject::connect(look, &QTimer::timeout, [look, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
                look->stop();
                look->deleteLater();
                act(window);
                return;
            }
    });
    look->start();
}

} // namespace tarvo::test
