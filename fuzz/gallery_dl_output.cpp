// gallery-dl's --dump-json output as the analysis reads it, for an ordinary address and for an
// Instagram collection page: a result or a clear error, and a result that builds into what the
// user chooses from and the caches keep.
#include "features/downloads/data/datasources/gallery_dl_output_parser.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/downloads/domain/rules/gallery_video_info_builder.h"
#include "fuzz_support.h"

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    if (size < 1)
        return 0;
    // The first byte picks the address the output answers, since some readings depend on its site.
    static const QString addresses[] = {
        QStringLiteral("https://www.instagram.com/p/abc/"),
        QStringLiteral("https://www.tiktok.com/@user/video/123"),
        QStringLiteral("https://www.pinterest.com/pin/1/"),
        QStringLiteral("https://example.test/gallery/1"),
    };
    const QString& url = addresses[data[0] % 4];
    const QString output = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    try {
        const GalleryDlInfo info = gallery_dl_output::parseExtractOutput(url, output);
        const Result<VideoInfo> built = GalleryVideoInfoBuilder::build(url, info);
        if (const VideoInfo* video = built.dataOrNull()) {
            fuzz::checkCachedForm(*video);
            GalleryDefaultQualitySelector::allImagesQuality(*video);
        }
    } catch (const GalleryDlException&) {
    } catch (const GalleryDlQueueRedirect& redirect) {
        if (redirect.url().isEmpty())
            std::abort();
    }
    try {
        gallery_dl_output::parseInstagramProfileOutput(QStringLiteral("https://www.instagram.com/user/posts/"), output);
    } catch (const GalleryDlException&) {
    }
    return 0;
}
