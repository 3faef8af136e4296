// The popup's TikTok photo preview asks the catalogue through the route of the moment: the next
// proxy of the user's rotation, else the single proxy setting.
#include "startup/link_preview_composition.h"

#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(TikTokPhotoPreview, EachPreviewGoesThroughTheNextProxyOfTheRotationElseTheSingleOne)
{
    // The two rotation entries and the single setting differ only in port, so the port found in a
    // recorded route tells which setting it came from.
    ProxySettings settings{{QStringLiteral("http://127.0.0.1:8001"), QStringLiteral("http://127.0.0.1:8002")},
                           QStringLiteral("http://127.0.0.1:8009")};
    // Settings are captured by reference, so clearing the list later in the test reaches this same
    // resolver on its next call.
    auto rotation = std::make_shared<ProxySnapshotResolver>([&settings] { return settings; });
    QList<std::optional<QString>> asked;
    LightweightPreviewService::TikTokPhotoPreview preview = tiktokPhotoPreview(
        [&asked](QString, std::optional<QString> proxy) -> QCoro::Task<TikTokPostCatalog> {
            asked << proxy;
            TikTokPostCatalog post;
            post.postId = QStringLiteral("7300000000000000001");
            post.title = QStringLiteral("Photos");
            co_return post;
        },
        [rotation] { return (*rotation)(); });
    const QString link = QStringLiteral("https://www.tiktok.com/@someone/photo/7300000000000000001");
    // Three previews over a list of two show the wrap-around: 8001, 8002, then 8001 again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(awaitTask(preview(link)).title, QStringLiteral("Photos"));
    settings.proxyList.clear();
    awaitTask(preview(link));
    ASSERT_EQ(asked.size(), 4);
    // The checks below dereference these optionals, and two empty ones would also compare equal,
    // so each must hold a route first.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(asked[i].has_value()) << i;
    EXPECT_TRUE(asked[0]->contains(QStringLiteral(":8001")));
    EXPECT_TRUE(asked[1]->contains(QStringLiteral(":8002")));
    EXPECT_EQ(asked[2], asked[0]);
    EXPECT_TRUE(asked[3]->contains(QStringLiteral(":8009")));
}
