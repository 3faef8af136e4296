#include "core/platform/heap_at_rest.h"

#include <malloc.h>

namespace tarvo {

void limitHeapArenas()
{
    mallopt(M_ARENA_MAX, 2);
}

void releaseFreeHeap()
{
    malloc_trim(0);
}

HeapReleaseAfterWork::HeapReleaseAfterWork(std::chrono::milliseconds quiet, QObject* parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quiet);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        releaseFreeHeap();
        ++m_releases;
    });
}

void HeapReleaseAfterWork::workEnded()
{
    m_quiet.start();
}

} // namespace tarvo
