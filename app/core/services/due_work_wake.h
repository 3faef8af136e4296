#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

namespace tarvo {

// A nudge for the due-work scheduler from places that cannot reach it: the machine waking from
// sleep and the program becoming active again can both mean a scheduled time passed unnoticed.
class DueWorkWake : public QObject {
    Q_OBJECT
public:
    void wake() { Q_EMIT wakeRequested(); }

Q_SIGNALS:
    void wakeRequested();
};

inline const Provider<DueWorkWake> dueWorkWakeProvider{[](ProviderRef&) { return std::make_shared<DueWorkWake>(); },
                                                       "dueWorkWakeProvider"};

} // namespace tarvo
