// TikWM's answer body as the TikTok analysis reads it: a result whose every variant is an https
// address with a host, or a clear TikWM error; a result builds into the choice the user sees and
// into the post's catalogue.
#include "core/network/shared_http_client.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"
#include "features/downloads/domain/rules/gallery_video_info_builder.h"
#include "fuzz_support.h"

#include <QUrl>

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    static const TikwmDataSource source(SharedHttpClient::instance(), {});
    const QString url = QStringLiteral("https://www.tiktok.com/@user/video/7300000000000000000");
    GalleryDlInfo info;
    try {
        info = source.infoFromBody(url, fuzz::bytes(data, size));
    } catch (const TikwmException&) {
        return 0;
    }
    for (const GalleryDlItem& item : info.items) {
        const QUrl address(item.url);
        if (address.scheme() != QLatin1String("https") || address.host().isEmpty())
            std::abort();
    }
    try {
        TikwmDataSource::toResolvedPost(info);
    } catch (const TikwmException&) {
    } catch (const TikTokCatalogException&) {
    }
    const Result<VideoInfo> built = GalleryVideoInfoBuilder::build(url, info);
    if (const VideoInfo* video = built.dataOrNull())
        fuzz::checkCachedForm(*video);
    return 0;
}
