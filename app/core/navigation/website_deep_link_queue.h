#pragma once

#include "core/navigation/website_download_deep_link.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <functional>

namespace tarvo {

// Website download requests wait here for their turn: a user who clicks download on every video
// of a page hands over many within a second, and the home screen starts one link at a time. Each
// request runs once the one before it has returned and the start road is free, in the order they
// arrived, so none is dropped on a busy road.
class WebsiteDeepLinkQueue : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<QCoro::Task<>(WebsiteDownloadDeepLinkRequest)>;

    // `roadFree` answers whether a request handed over now would be started; `run` hands one over
    // and completes when its start has returned.
    WebsiteDeepLinkQueue(std::function<bool()> roadFree, Runner run, QObject* parent = nullptr);

    // Starts the analysis of a waiting request ahead of its turn, so that many handed over at
    // once are analysed side by side rather than one after another; `count` answers how many
    // of those at the front of the line may be analysed so. Each is prepared once.
    using Prepare = std::function<void(const WebsiteDownloadDeepLinkRequest&)>;
    void setLookAhead(std::function<int()> count, Prepare prepare);

    void enqueue(WebsiteDownloadDeepLinkRequest request);
    // Looks again at the road: called whenever it may have become free.
    void roadChanged();

    qsizetype waiting() const { return qsizetype(m_waiting.size()); }
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // Nothing waits and nothing runs any more.
    void drained();

private:
    void schedulePump();
    void pump();
    void lookAhead();
    static QCoro::Task<> runOne(Runner run, WebsiteDownloadDeepLinkRequest request);

    std::function<bool()> m_roadFree;
    Runner m_run;
    struct Waiting {
        WebsiteDownloadDeepLinkRequest request;
        bool prepared = false;
    };
    std::function<int()> m_aheadCount;
    Prepare m_prepare;
    std::deque<Waiting> m_waiting;
    bool m_running = false;
    bool m_pumpScheduled = false;
};

} // namespace tarvo
