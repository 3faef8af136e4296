// Links of the brand's scheme, from the launch arguments or handed over by a second start: routed
// by host, a "download" link to the companion browser's hand-off or to a website request. A
// website request carries a downloadable address or the invalidUrl error, a resolution the
// quality rules allow, and a fingerprint that tells apart what was asked for; the same link
// twice within the guard's window starts one download.
#include "core/navigation/uri_scheme_handler.h"
#include "core/utils/validators.h"
#include "fuzz_support.h"
#include "support/await.h"

#include <QStringList>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace tarvo;

namespace {

void checkRequest(const WebsiteDownloadDeepLinkRequest& request, const QUrl& uri)
{
    if (request.url.has_value() == request.error.has_value())
        std::abort();
    if (request.url && !Validators::isDownloadableUrl(*request.url))
        std::abort();
    const WebsiteDownloadQuality& quality = request.quality;
    if ((quality.mode == WebsiteDownloadQualityMode::resolution) != quality.height.has_value())
        std::abort();
    if (quality.height && (*quality.height < 144 || *quality.height > 8640))
        std::abort();
    // The fingerprint is a function of the address and quality values alone.
    if (WebsiteDownloadDeepLinkRequest::fromUri(uri).fingerprint != request.fingerprint)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    // One instant for the whole input: a link handled twice falls in the guard's window.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    std::vector<QUrl> legacy;
    std::vector<QUrl> browserUpdates;
    std::vector<WebsiteDownloadDeepLinkRequest> website;
    std::vector<QUrl> websiteLinks;
    auto dispatcher = std::make_shared<DownloadDeepLinkDispatcher>(
        [&legacy](QUrl uri) -> QCoro::Task<> {
            legacy.push_back(uri);
            co_return;
        },
        [&website](WebsiteDownloadDeepLinkRequest request) -> QCoro::Task<> {
            website.push_back(std::move(request));
            co_return;
        },
        [now] { return now; });
    UriSchemeHandler handler(
        QStringLiteral("fuzz/uri"), QStringLiteral("tarvo"),
        [dispatcher, &websiteLinks](QUrl uri) -> QCoro::Task<> {
            websiteLinks.push_back(uri);
            QCoro::Task<> dispatched = dispatcher->dispatch(uri);
            co_await dispatched;
        },
        [&browserUpdates](QUrl uri) -> QCoro::Task<> {
            browserUpdates.push_back(uri);
            co_return;
        });

    const std::optional<QUrl> uri = parseLenientUri(text);
    const bool handled = test::awaitTask(handler.handleUri(uri));
    if (handled != (uri && uri->scheme().toLower() == QLatin1String("tarvo")))
        std::abort();
    const size_t firstRound = website.size();
    // The same link again, as the hand-off of a second start would bring it.
    test::awaitTask(handler.handleLaunchArguments(QStringList{QStringLiteral("--flag"), text}));
    if (website.size() != firstRound)
        std::abort();
    for (const WebsiteDownloadDeepLinkRequest& request : website)
        checkRequest(request, websiteLinks.front());
    for (const QUrl& link : legacy)
        if (!queryHasKey(link, QStringLiteral("id")))
            std::abort();
    for (const QString& line : text.split(QLatin1Char('\n')))
        WebsiteDownloadQuality::parse(line);
    return 0;
}
