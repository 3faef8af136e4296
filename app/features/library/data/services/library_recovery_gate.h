#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>

namespace tarvo {

// Holds the library's discovery back while the start-up replays the file-operation journal: a
// pass over the disk before the replay takes a moved file for a new one and gives it a second
// item. Open unless held; used on the GUI thread.
class LibraryRecoveryGate {
public:
    // From now until release(), passed() waits.
    void hold()
    {
        if (m_pending)
            return;
        m_pending = std::make_shared<QPromise<void>>();
        m_pending->start();
    }
    void release()
    {
        if (!m_pending)
            return;
        m_pending->finish();
        m_pending.reset();
    }
    // Finished once no replay is pending.
    QFuture<void> passed() const { return m_pending ? m_pending->future() : QtFuture::makeReadyFuture(); }

private:
    std::shared_ptr<QPromise<void>> m_pending;
};

} // namespace tarvo
