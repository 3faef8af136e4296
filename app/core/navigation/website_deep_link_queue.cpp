/*
 * Runs website requests one at a time in arrival order. Both enqueue() and roadChanged() merely
 * schedule a pump on the event loop; pump() starts the front request when nothing runs and the
 * road is free, and its completion schedules the next pump or emits drained(). While a request
 * runs or the road is blocked, the look-ahead gives the first waiting requests to the prepare
 * callback. A blocked road is not polled, so the line moves again only after a later roadChanged()
 * or enqueue().
 */
#include "core/navigation/website_deep_link_queue.h"

#include "core/logging/app_logger.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tarvo {

WebsiteDeepLinkQueue::WebsiteDeepLinkQueue(std::function<bool()> roadFree, Runner run, QObject* parent)
    : QObject(parent), m_roadFree(std::move(roadFree)), m_run(std::move(run))
{
}

void WebsiteDeepLinkQueue::setLookAhead(std::function<int()> count, Prepare prepare)
{
    m_aheadCount = std::move(count);
    m_prepare = std::move(prepare);
}

void WebsiteDeepLinkQueue::enqueue(WebsiteDownloadDeepLinkRequest request)
{
    m_waiting.push_back(Waiting{std::move(request)});
    if (m_running || m_waiting.size() > 1)
        appLogger().info(QStringLiteral("[Website handoff] request queued: waiting=%1").arg(m_waiting.size()));
    if (m_running)
        lookAhead();
    schedulePump();
}

void WebsiteDeepLinkQueue::lookAhead()
{
    if (!m_prepare || !m_aheadCount)
        return;
    // A negative allowance counts as zero and a large one is capped by the line: with 5 waiting
    // and an allowance of 3, indices 0 to 2 are looked at.
    const qsizetype count = std::min<qsizetype>(qsizetype(m_waiting.size()), std::max(0, m_aheadCount()));
    for (qsizetype i = 0; i < count; ++i) {
        Waiting& waiting = m_waiting[size_t(i)];
        if (waiting.prepared)
            continue;
        // Marked before the call, so a request whose preparation throws is not prepared again at
        // the next look.
        waiting.prepared = true;
        try {
            m_prepare(waiting.request);
        } catch (const std::exception& e) {
            // It is analysed in its turn instead.
            appLogger().warning(QStringLiteral("[Website handoff] analysis ahead failed"), QString::fromUtf8(e.what()));
        }
    }
}

void WebsiteDeepLinkQueue::roadChanged()
{
    if (!m_waiting.empty())
        schedulePump();
}

void WebsiteDeepLinkQueue::schedulePump()
{
    // From the event loop: the road's own signals must not start a request in their midst.
    if (m_pumpScheduled)
        return;
    // Several triggers before the event loop comes round share one pump.
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_pumpScheduled = false;
        pump();
    });
}

void WebsiteDeepLinkQueue::pump()
{
    if (m_running || m_waiting.empty())
        return;
    if (m_roadFree && !m_roadFree()) {
        lookAhead();
        return; // roadChanged() brings it back here
    }
    WebsiteDownloadDeepLinkRequest request = std::move(m_waiting.front().request);
    // Taken off the line before the look-ahead, so the allowance covers only the requests behind
    // this one.
    m_waiting.pop_front();
    m_running = true;
    lookAhead();
    QPointer<WebsiteDeepLinkQueue> self(this);
    // runOne() swallows what the runner throws, so this continuation also follows a failed request
    // and m_running does not stay set.
    QCoro::connect(runOne(m_run, std::move(request)), this, [self] {
        if (!self)
            return;
        self->m_running = false;
        if (self->m_waiting.empty())
            Q_EMIT self->drained();
        else
            self->schedulePump();
    });
}

// Runner and request are parameters by value, so they live in the coroutine's frame while it is
// suspended and do not depend on the queue.
QCoro::Task<> WebsiteDeepLinkQueue::runOne(Runner run, WebsiteDownloadDeepLinkRequest request)
{
    try {
        QCoro::Task<> handled = run(std::move(request));
        co_await handled;
    } catch (const std::exception& e) {
        // One failed hand-off does not hold up the ones behind it.
        appLogger().warning(QStringLiteral("[Website handoff] request failed"), QString::fromUtf8(e.what()));
    } catch (...) {
        appLogger().warning(QStringLiteral("[Website handoff] request failed"));
    }
}

} // namespace tarvo
