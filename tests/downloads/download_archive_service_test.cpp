#include "features/downloads/domain/rules/download_archive_service.h"

#include <gtest/gtest.h>

using namespace tarvo;

// The same media item behind its address forms, and the addresses that name none.
TEST(DownloadArchiveServiceTest, ReadsEachPlatformsOwnIdFromItsAddressForms)
{
    struct Case {
        const char* url;
        std::optional<const char*> id;
    };
    const Case cases[] = {
        {"https://youtu.be/dQw4w9WgXcQ?t=42", "dQw4w9WgXcQ"},
        {"https://youtu.be/", std::nullopt},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1", "dQw4w9WgXcQ"},
        {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://m.youtube.com/shorts/abcdefghijk?v=dQw4w9WgXcQ", "abcdefghijk"},
        {"https://www.youtube.com/@channel/videos", std::nullopt},
        {"  https://www.tiktok.com/@someone/video/7301234567890123456?lang=en ", "7301234567890123456"},
        {"https://www.tiktok.com/@someone", std::nullopt},
        {"https://vimeo.com/channels/staffpicks/123456789", "123456789"},
        {"https://vimeo.com/123456789/abcdef", std::nullopt},
        {"https://www.instagram.com/reel/Cx1/p/Cy2/", "Cy2"},
        {"https://www.instagram.com/reel/Cx1/", "Cx1"},
        {"https://www.instagram.com/tv/Cz3", "Cz3"},
        {"https://twitter.com/user/status/1700000000000000000", "1700000000000000000"},
        {"https://x.com/user/status/1700000000000000001", "1700000000000000001"},
        {"https://netflix.com/title/status/77", "77"},
        {"https://www.facebook.com/page/videos/998877/", "998877"},
        {"https://fb.watch/videos/abc", "abc"},
        {"https://www.bilibili.com/video/BV1xx411c7mD", "BV1xx411c7mD"},
        {"https://www.dailymotion.com/video/x8abcd", "x8abcd"},
        {"https://www.dailymotion.com/Video/x8abcd", std::nullopt},
        {"https://example.com/video/123", std::nullopt},
        {"", std::nullopt},
        {"not a url at all", std::nullopt},
        {"https://exa mple.com/watch?v=1", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> id = DownloadArchiveService::extractVideoId(QString::fromUtf8(c.url));
        if (c.id)
            EXPECT_EQ(id.value_or(QStringLiteral("<none>")), QString::fromUtf8(*c.id)) << c.url;
        else
            EXPECT_FALSE(id.has_value()) << c.url << " gave " << id->toStdString();
    }
}
