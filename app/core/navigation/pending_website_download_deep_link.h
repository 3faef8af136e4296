#pragma once

#include "core/navigation/website_download_deep_link.h"
#include "core/providers/provider_container.h"

#include <QObject>

#include <deque>
#include <optional>

namespace tarvo {

// The website download requests that wait for the shell to take them: the shell brings the window
// forward and hands each to the home screen. Requests handed over before the shell takes them
// (several second starts within a moment, or while the shell is still being built) all wait, in
// the order they arrived; none replaces another.
class PendingWebsiteDownloadDeepLink : public QObject {
    Q_OBJECT
public:
    // The newest request still waiting; none when all were taken.
    std::optional<WebsiteDownloadDeepLinkRequest> request() const
    {
        if (m_requests.empty())
            return std::nullopt;
        return m_requests.back();
    }
    void publish(WebsiteDownloadDeepLinkRequest request)
    {
        m_requests.push_back(std::move(request));
        ++m_published;
        const WebsiteDownloadDeepLinkRequest published = m_requests.back();
        Q_EMIT this->published(published);
    }
    // The shell's take: the oldest waiting request, removed from the waiting ones.
    std::optional<WebsiteDownloadDeepLinkRequest> take()
    {
        if (m_requests.empty())
            return std::nullopt;
        WebsiteDownloadDeepLinkRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        return request;
    }
    qsizetype waiting() const { return qsizetype(m_requests.size()); }
    int publishedCount() const { return m_published; }

Q_SIGNALS:
    void published(const WebsiteDownloadDeepLinkRequest& request);

private:
    std::deque<WebsiteDownloadDeepLinkRequest> m_requests;
    int m_published = 0;
};

inline const Provider<PendingWebsiteDownloadDeepLink> pendingWebsiteDownloadDeepLinkProvider{
    [](ProviderRef&) { return std::make_shared<PendingWebsiteDownloadDeepLink>(); },
    "pendingWebsiteDownloadDeepLinkProvider"};

} // namespace tarvo
