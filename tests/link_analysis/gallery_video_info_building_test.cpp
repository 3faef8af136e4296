/*
 * Checks how gallery-dl items become the qualities offered to the user. Small helpers make the
 * items, GalleryVideoInfoBuilder::build turns them into a result, and galleryEntries flattens each
 * quality to label, size and download token, so that one comparison covers content and order. The
 * cases go from a single image through a gallery, TikTok variants and a mixed post to a post with
 * nothing usable.
 */
#include "features/downloads/domain/rules/gallery_video_info_builder.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Zero for width or height leaves the field unset, which is how a case asks for a label without
// dimensions.
GalleryDlItem item(int index, const char* ext, std::optional<qint64> size = std::nullopt, int w = 0, int h = 0)
{
    GalleryDlItem i;
    i.index = index;
    i.url = QStringLiteral("https://img.test/%1.%2").arg(index).arg(ext);
    i.extension = ext;
    i.filesize = size;
    if (w)
        i.width = w;
    if (h)
        i.height = h;
    return i;
}

// Adds the variant identity from which the builder makes the token; the index then no longer shows
// in it.
GalleryDlItem tiktok(int index, TikTokMediaSelector selector, const char* ext, const char* label)
{
    GalleryDlItem i = item(index, ext);
    i.tiktokVariant = TikTokVariantIdentity{selector, "play"};
    i.label = QString(label);
    return i;
}

// Reads through dataOrNull() without a check, so it must be given a successful result.
QStringList galleryEntries(const Result<VideoInfo>& r)
{
    QStringList out;
    for (const Quality& q : r.dataOrNull()->availableQualities)
        out << q.qualityText + " | " + q.size + " | " + q.encryptedUrl;
    return out;
}

TEST(GalleryVideoInfoBuilding, QualitiesByCase)
{
    GalleryDlInfo one{.url = "https://www.instagram.com/p/x/", .extractor = "instagram"};
    // A lone image gets neither a number nor a row for all images. Its size of 240 * 1024 = 245760
    // bytes is shown as 240.0 KB.
    one.items = {item(1, "jpg", 240 * 1024, 1080, 1350)};
    EXPECT_EQ(galleryEntries(GalleryVideoInfoBuilder::build(one.url, one)),
              QStringList({"Image (1080x1350) .jpg | 240.0 KB | gallerydl:1"}));
    // With the size unknown, a single image shows a fixed text in the size column; the numbered
    // images of a gallery leave it empty.
    one.items = {item(1, "jpg", std::nullopt, 1080, 1350)};
    EXPECT_EQ(galleryEntries(GalleryVideoInfoBuilder::build(one.url, one)),
              QStringList({"Image (1080x1350) .jpg | Original quality | gallerydl:1"}));

    GalleryDlInfo three{.url = "https://www.reddit.com/r/x/1", .extractor = "reddit"};
    // The txt item is left out of the count but its number is not reused: the last image stays
    // Image 4 with token gallerydl:4, because the token has to name gallery-dl's own index.
    three.items = {item(1, "jpg"), item(2, "png"), item(3, "txt"), item(4, "webp")};
    const Result<VideoInfo> gallery = GalleryVideoInfoBuilder::build(three.url, three);
    EXPECT_EQ(galleryEntries(gallery),
              QStringList({"All 3 images | Download all as individual files | gallerydl:all:3", "Image 1 .jpg |  | gallerydl:1",
                           "Image 2 .png |  | gallerydl:2", "Image 4 .webp |  | gallerydl:4"}));
    EXPECT_EQ(GalleryDefaultQualitySelector::allImagesQuality(*gallery.dataOrNull())->encryptedUrl, "gallerydl:all:3");

    GalleryDlInfo post{.url = "https://www.tiktok.com/@a/video/1", .extractor = "tiktok"};
    // A repeated selector keeps only its first item, so SD again disappears. Labels are trimmed,
    // as with Sound, and the mp3 is accepted here as the audio variant.
    post.items = {tiktok(1, TikTokMediaSelector::hdVideoNoWatermark, "mp4", "HD"),
                  tiktok(2, TikTokMediaSelector::sdVideoNoWatermark, "mp4", "SD"),
                  tiktok(3, TikTokMediaSelector::videoWithWatermark, "mp4", "Watermarked"),
                  tiktok(4, TikTokMediaSelector::sdVideoNoWatermark, "mp4", "SD again"),
                  tiktok(5, TikTokMediaSelector::originalAudio, "mp3", " Sound ")};
    EXPECT_EQ(galleryEntries(GalleryVideoInfoBuilder::build(post.url, post)),
              QStringList({"HD |  | gallerydl:tiktok:video:hd", "SD |  | gallerydl:tiktok:video:sd",
                           "Watermarked |  | gallerydl:tiktok:video:watermark", "Sound |  | gallerydl:tiktok:audio"}));

    GalleryDlInfo mixed{.url = "https://twitter.com/a/status/1", .extractor = "twitter"};
    mixed.items = {item(1, "jpg"), item(2, "jpg"), item(3, "mp4", 2048, 1280, 720), item(4, "MOV")};
    const Result<VideoInfo> mixedResult = GalleryVideoInfoBuilder::build(mixed.url, mixed);
    // The first three rows are skipped to look at the videos alone. The upper-case MOV is
    // recognised as a video and keeps its spelling in the label.
    EXPECT_EQ(galleryEntries(mixedResult).mid(3),
              QStringList({"All 2 videos | Download all as individual files | gallerydl:all_videos:2",
                           "Video 3 (1280x720) .mp4 | 2.0 KB | gallerydl:3", "Video 4 .MOV |  | gallerydl:4"}));
    // Once videos are among the items, the selector no longer proposes all images as the default.
    EXPECT_FALSE(GalleryDefaultQualitySelector::allImagesQuality(*mixedResult.dataOrNull()));
    // The input has no title, so one is made from the extractor's name.
    EXPECT_EQ(mixedResult.dataOrNull()->title, "Twitter video");
    EXPECT_EQ(mixedResult.dataOrNull()->downloadMethod, "gallerydl");

    GalleryDlInfo text{.url = "https://site.test/t", .extractor = "generic"};
    text.items = {item(1, "txt")};
    const Result<VideoInfo> nothing = GalleryVideoInfoBuilder::build(text.url, text);
    // Items without any image or video give a failure with a message, not a success with an empty
    // list.
    ASSERT_TRUE(nothing.isFailure());
    EXPECT_EQ(nothing.exceptionOrNull()->message(), "No downloadable content found");
}

} // namespace
