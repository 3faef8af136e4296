#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tarvo {

// The download manager around a hand-off: brought back to the downloads before a request is handed
// over, so that its new row is in sight, and brought in line with the hand-off once the request
// became a download (or a failed row), so that no search, tab or filter hides that row. The
// header's one-click start, the start road and the decision of an analysed link finish alike.
// Unset parts do nothing.
struct HomeHistoryHandoff {
    std::function<void(QWidget* screen)> reveal;
    std::function<QCoro::Task<>(QWidget* screen)> synchronize;
    // Home shown anew: the manager back at the downloads, as it is when home first opens.
    std::function<void(QWidget* screen)> resetNavigation;

    void revealForRequest(QWidget* screen) const
    {
        if (reveal && screen)
            reveal(screen);
    }
    // A failure is logged as a warning with `failure` before its message, never raised: the
    // download it follows has started all the same.
    QCoro::Task<> synchronizeForHandoff(QPointer<QWidget> screen, QString failure) const;
    // The same, not awaited.
    void startSynchronizingForHandoff(QPointer<QWidget> screen, QString failure) const;
};

} // namespace tarvo
