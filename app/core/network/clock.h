#pragma once

#include <QDateTime>

#include <functional>

namespace tarvo {

// What services that only read the time (cooldowns, freshness, leases) take: the current
// instant. Production code uses the wall clock; tests hand in a fake clock's time source and move it.
using TimeSource = std::function<QDateTime()>;

inline TimeSource systemTimeSource()
{
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace tarvo
