#pragma once

#include "features/browser/domain/entities/intercepted_media.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <optional>

namespace tarvo {

class SharedHttpClient;

// HEAD requests that tell an intercepted item's type, size and range support. At most four run at
// once; each gives up after five seconds. A page cannot make the program probe the user's own
// network: loopback and private addresses are probed only for a page that is itself on one, and
// link-local, unspecified and multicast addresses never.
class MediaHeadProbeService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConcurrentProbes = 4;
    static constexpr int kProbeTimeoutMs = 5000;

    // client: the HTTP client the probes go out through.
    explicit MediaHeadProbeService(SharedHttpClient& client, QObject* parent = nullptr);

    QCoro::Task<std::optional<HeadProbeResult>> probe(QString url, QMap<QString, QString> headers, std::optional<QString> pageUrl);
    // Where a download of url for pageUrl leads: its redirects followed with the page as referer,
    // every hop judged as the probe judges it. Addresses the probe skips land where they are.
    QCoro::Task<HeadProbeLanding> land(QString url, std::optional<QString> pageUrl);
    // The item refined by a probe of its address with its page's Referer and Origin; the item
    // itself when the probe gave nothing.
    QCoro::Task<InterceptedMedia> enrich(InterceptedMedia media);

    // The host ends with one of the CDNs that refuse or throttle HEAD requests.
    static bool isSkippedCdnHost(const QString& host);
    // The check before any lookup, on the address as written: http(s) only, never a link-local,
    // unspecified or multicast address, a loopback or private one only from a page that may be on
    // one. The probe itself judges every address it connects to, at every redirect.
    static bool mayProbe(const QString& url, const std::optional<QString>& pageUrl);

    int running() const { return m_running; }

private:
    // Waits for one of the probe slots; resumed from the event loop when one frees up.
    struct SlotAwaiter {
        MediaHeadProbeService* service;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { service->m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    void releaseSlot();
    QCoro::Task<HeadProbeLanding> walk(QString url, QMap<QString, QString> headers, std::optional<QString> pageUrl);

    SharedHttpClient& m_client;
    int m_running = 0;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace tarvo
