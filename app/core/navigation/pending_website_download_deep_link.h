#pragma once

#include "core/navigation/website_download_deep_link.h"
#include "core/providers/provider_container.h"

#include <QObject>

#include <optional>

namespace tarvo {

// The website download request that waits for the shell to take it: the shell brings the window
// forward and hands the request to the home screen, then clears it.
class PendingWebsiteDownloadDeepLink : public QObject {
    Q_OBJECT
public:
    const std::optional<WebsiteDownloadDeepLinkRequest>& request() const { return m_request; }
    void publish(WebsiteDownloadDeepLinkRequest request)
    {
        m_request = std::move(request);
        ++m_published;
        Q_EMIT published(*m_request);
    }
    // The shell's take: answers the request and clears it.
    std::optional<WebsiteDownloadDeepLinkRequest> take()
    {
        auto request = std::move(m_request);
        m_request.reset();
        return request;
    }
    int publishedCount() const { return m_published; }

Q_SIGNALS:
    void published(const WebsiteDownloadDeepLinkRequest& request);

private:
    std::optional<WebsiteDownloadDeepLinkRequest> m_request;
    int m_published = 0;
};

inline const Provider<PendingWebsiteDownloadDeepLink> pendingWebsiteDownloadDeepLinkProvider{
    [](ProviderRef&) { return std::make_shared<PendingWebsiteDownloadDeepLink>(); },
    "pendingWebsiteDownloadDeepLinkProvider"};

} // namespace tarvo
