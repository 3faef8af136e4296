#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

#include <optional>

namespace tarvo {

// A nudge for the due-work scheduler from places that cannot reach it: the machine waking from
// sleep and the program becoming active again can both mean a scheduled time passed unnoticed.
//
// Due work is also the main window's own: a program that shows one runs nothing due before its
// shell stands (while the tools are still being set up, say) nor after the shell is gone. A
// program that never says it will show one (a test of the queue alone) runs due work throughout.
class DueWorkWake : public QObject {
    Q_OBJECT
public:
    void wake() { Q_EMIT wakeRequested(); }

    void expectShell()
    {
        if (!m_shellStanding)
            m_shellStanding = false;
    }
    // The shell's arrival runs what fell due meanwhile at once.
    void setShellStanding(bool standing)
    {
        m_shellStanding = standing;
        if (standing)
            wake();
    }
    bool dueWorkMayRun() const { return m_shellStanding.value_or(true); }

Q_SIGNALS:
    void wakeRequested();

private:
    std::optional<bool> m_shellStanding;
};

inline const Provider<DueWorkWake> dueWorkWakeProvider{[](ProviderRef&) { return std::make_shared<DueWorkWake>(); },
                                                       "dueWorkWakeProvider"};

} // namespace tarvo
