// An article page's markup as the analysis reads it: its structured videos (JSON-LD), meta tags,
// title and video thumbnails. The reading keeps at most 32 videos, each at an absolute http(s)
// address with a host; a reference it cannot resolve is its one error.
#include "features/downloads/data/datasources/article_reader.h"
#include "fuzz_support.h"

#include <QUrl>

#include <cstdlib>
#include <exception>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QString page = QString::fromUtf8(fuzz::bytes(data, size));
    static const QUrl pageUrl(QStringLiteral("https://news.example.test/world/story.html?id=1"));
    ArticleVisualMetadata metadata;
    try {
        metadata = parseArticleVisualMetadata(page, pageUrl);
    } catch (const std::exception&) {
        return 0;
    }
    if (metadata.structuredMedia.size() > 32)
        std::abort();
    for (const StructuredArticleMediaCandidate& candidate : metadata.structuredMedia) {
        const QUrl address(candidate.url);
        const QString scheme = address.scheme();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
            std::abort();
        if (candidate.duration && candidate.duration->count() <= 0)
            std::abort();
    }
    // Durations come as ISO 8601 texts from the page itself.
    if (const auto duration = parseIso8601Duration(page); duration && duration->count() <= 0)
        std::abort();
    return 0;
}
