#include "core/platform/heap_at_rest.h"

#include <malloc.h>

namespace tarvo {

void limitHeapArenas()
{
    mallopt(M_ARENA_MAX, 1);
    // A megabyte stays above an arena's top when it shrinks: the rows a database job reads are
    // freed when it ends, and without it their pages went back at each job's end and were faulted
    // in again by the next (thirty times the page faults of a history page). The release at rest
    // gives it back.
    mallopt(M_TOP_PAD, 1024 * 1024);
}

void releaseFreeHeap()
{
    malloc_trim(0);
}

HeapReleaseAfterWork::HeapReleaseAfterWork(std::chrono::milliseconds quiet, LetGo letGo, QObject* parent)
    : QObject(parent), m_letGo(std::move(letGo))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quiet);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        if (!m_letGo) {
            release();
            return;
        }
        // What the parts let go of is freed first: released before that, their pages would stay.
        m_letGo().then(this, [this] { release(); }).onFailed(this, [this] { release(); });
    });
}

void HeapReleaseAfterWork::release()
{
    releaseFreeHeap();
    ++m_releases;
}

void HeapReleaseAfterWork::workEnded()
{
    m_quiet.start();
}

} // namespace tarvo
