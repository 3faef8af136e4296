/*
 * Checks which text resolveTitle picks as a download's title and how it cleans and shortens it. A
 * table pairs media type, platform, title, description, date and uploader with the exact title
 * expected, and a second test covers cutting text made of characters outside the 16-bit range.
 */
#include "features/downloads/domain/rules/download_output_metadata_policy.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(TitlePolicy, ResolvedTitles)
{
    const QString post = "Sunset over the harbour tonight";
    // At 250 characters this is over the limit of 200: the expected title is 197 letters plus
    // three dots.
    const QString longText = QString(250, QChar('a'));
    struct Case {
        const char* name;
        MediaType type;
        QString platform;
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QDateTime> date;
        std::optional<QString> uploader;
        QString expected;
    };
    // The rows show the order of fallbacks: a usable title wins even when an uploader is known,
    // then the description, then uploader or date, then platform and kind, and at last the kind
    // alone. An empty {} is an absent value, unlike the zero-width title, which is present but
    // cleans to nothing.
    const Case cases[] = {
        {"facebook engagement counter", MediaType::video, "Facebook", "1.2K views | " + post, post, {}, {}, post},
        {"platform name cleaned before the engagement check", MediaType::video, " facebook\n", "1.2K views | " + post,
         post, {}, {}, post},
        {"the same title elsewhere", MediaType::video, "instagram", "1.2K views | " + post, post, {}, {},
         "1.2K views | " + post},
        {"hashtags only fall to the platform", MediaType::video, "tiktok", "Untitled", "#fyp  #dance", {}, {},
         "TikTok video"},
        {"opaque file id", MediaType::video, "reddit", "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd.mp4", {}, {}, {},
         "Reddit video"},
        {"long lower-case text is a title", MediaType::video, "reddit",
         "abcdefghijklmnopqrstuvwxyz0123456789abcd", {}, {}, {}, "abcdefghijklmnopqrstuvwxyz0123456789abcd"},
        {"upload date", MediaType::image, "unknown", {}, {}, QDateTime(QDate(2024, 3, 5), QTime(10, 0)), {},
         "Image 2024-03-05"},
        {"kind alone", MediaType::image, "unknown", {}, {}, {}, {}, "Image"},
        {"uploader", MediaType::audio, "soundcloud", "audio\tclip", {}, {}, "  DJ\n  Someone ", "audio clip"},
        {"generic title and uploader", MediaType::audio, "soundcloud", "media", {}, {}, "  DJ\n  Someone ",
         "Audio by DJ Someone"},
        {"long description is cut", MediaType::video, "vimeo", "video", longText, {}, {},
         QString(197, QChar('a')) + "..."},
        {"zero-width title counts as none", MediaType::video, "someplace", QString::fromUtf8("\u200b\u200b"), {}, {},
         {}, "Someplace video"},
        {"cleaning keeps one space", MediaType::video, "youtube", "  Two \r\n\r\n lines  ", {}, {}, {}, "Two lines"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadOutputMetadataPolicy::resolveTitle(c.type, c.platform, c.title, c.description, c.date,
                                                             c.uploader),
                  c.expected)
            << c.name;
}

TEST(TitlePolicy, ShorteningKeepsSurrogatePairsWhole)
{
    // Each emoji takes two UTF-16 units, so 201 of them are 402 units but only one character over
    // the limit.
    QString emoji;
    for (int i = 0; i < 201; ++i)
        emoji += QString::fromUtf8("\U0001F600");
    const QString resolved = DownloadOutputMetadataPolicy::resolveTitle(MediaType::video, "x", std::nullopt, emoji);
    // Counted in code points: 197 emoji and three dots. size() would give 397.
    EXPECT_EQ(resolved.toUcs4().size(), 200);
    EXPECT_TRUE(resolved.endsWith("..."));
    // The unit just before the dots must be the second half of a pair; a high surrogate there
    // would mean the cut split an emoji.
    EXPECT_TRUE(resolved.at(resolved.size() - 4).isLowSurrogate());
}

} // namespace
