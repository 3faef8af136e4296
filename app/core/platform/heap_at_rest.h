#pragma once

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tarvo {

// The C library keeps the heap pages a burst of work freed, and gives every thread that allocates
// an arena of its own; a program that rests for hours between downloads holds both for nothing.
// Called first in main, before any thread: the worker threads share the main arena. An arena of
// their own kept the top of its heap (the pad below) whatever the release at rest asked, for a
// megabyte resident at rest; the release trims only the main arena's top.
void limitHeapArenas();

// Hands the free pages of every arena back to the system.
void releaseFreeHeap();

// Releases the free heap once work has ended and the program has been quiet for a moment; each
// further end of work before that moment postpones it, so a queue of downloads pays once.
class HeapReleaseAfterWork : public QObject {
    Q_OBJECT
public:
    // What the program's parts let go of at rest before the heap is released (caches they can fill
    // again); the release follows once it has ended.
    using LetGo = std::function<QFuture<void>()>;

    explicit HeapReleaseAfterWork(std::chrono::milliseconds quiet, LetGo letGo = {}, QObject* parent = nullptr);

    void workEnded();
    int releases() const { return m_releases; }

private:
    void release();

    QTimer m_quiet;
    LetGo m_letGo;
    int m_releases = 0;
};

} // namespace tarvo
