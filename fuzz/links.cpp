// Link texts typed, pasted or handed over: classification, normalisation, platform detection and
// proxy addresses. Every text answers, and a normalised link normalises to itself.
#include "core/network/proxy_configuration.h"
#include "core/utils/platform_detector.h"
#include "core/utils/proxy_arguments.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/url_parsing.h"
#include "core/utils/validators.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));

    Validators::isValidUrl(text);
    Validators::isLikelyMediaUrl(text);
    Validators::isValidPath(text);
    if (Validators::isDownloadableUrl(text)) {
        if (!Validators::isValidUrl(text))
            std::abort();
    }
    Validators::normalizeDownloadableInput(text);
    for (const QString& found : Validators::extractDownloadableUrls(text)) {
        if (!Validators::isDownloadableUrl(found))
            std::abort();
    }

    // Links compared for duplicates come trimmed and in one piece: for those, a normalised link
    // normalises to itself.
    const QString normalized = UrlNormalizer::normalize(text);
    const bool onePiece = std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
    if (onePiece && UrlNormalizer::normalize(normalized) != normalized)
        std::abort();

    if (const auto url = url::parse(text)) {
        url::normalizedHost(*url);
        url::queryItems(*url);
        url::pathSegments(*url);
        url::hostMatchesDomain(url::normalizedHost(*url), QStringLiteral("youtube.com"));
    }

    PlatformDetector::detectPlatform(text);
    PlatformDetector::extractYouTubeVideoId(text);
    PlatformDetector::isTikTokPhotoUrl(text);
    PlatformDetector::isHlsStream(text);
    PlatformDetector::isDirectUrl(text);
    PlatformDetector::detectFacebookMediaType(text);

    if (const auto proxy = normalizeProxyUrl(text)) {
        ytdlpProxyArgs(proxy);
        try {
            httpClientProxySettings(*proxy);
        } catch (const std::exception&) {
            // A scheme the HTTP client cannot use is refused with its own error.
        }
    }
    return 0;
}
