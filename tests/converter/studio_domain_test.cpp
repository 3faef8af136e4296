// The studio's constant tables and pure rules: tools per file, the language table, formats.

#include "features/converter/domain/entities/studio_tool.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/domain/services/studio_formatting.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tarvo {
namespace {

// Keeps the order of the options, so that comparing two lists checks the order of the tools as
// well as their presence.
QStringList toolNames(const QList<StudioToolOption>& options)
{
    QStringList names;
    for (const StudioToolOption& o : options)
        names << studioToolName(o.tool);
    return names;
}

// The extension alone decides: the files named here do not exist. A sound file gets eleven tools
// in a fixed order, a movie seventeen without "tovideo".
TEST(StudioTools, TheToolsAFileOffers)
{
    EXPECT_EQ(toolNames(compatibleStudioToolsForPath(QStringLiteral("/v/song.flac"))),
              QStringList({"compress", "convert", "denoise", "volume", "desilence", "vocals", "trim", "speed", "loop",
                           "merge", "tovideo"}));
    const QStringList movie = toolNames(compatibleStudioToolsForPath(QStringLiteral("/v/movie.mkv")));
    EXPECT_EQ(movie.size(), 17);
    EXPECT_FALSE(movie.contains(QStringLiteral("tovideo")));
    EXPECT_EQ(movie.last(), QStringLiteral("subtitles"));
    // Upper case and a bare file name without a folder make no difference, and a GIF gets as many
    // tools as a movie.
    EXPECT_EQ(compatibleStudioToolsForPath(QStringLiteral("clip.MP4")).size(), 17);
    EXPECT_EQ(compatibleStudioToolsForPath(QStringLiteral("anim.gif")).size(), 17);
    // Only the last extension counts, so "archive.mp4.zip" is a zip and gets no tools; neither
    // does a name without a dot or an empty path.
    for (const char* none : {"notes.txt", "noextension", "archive.mp4.zip", ""})
        EXPECT_TRUE(compatibleStudioToolsForPath(QString::fromLatin1(none)).isEmpty()) << none;
    EXPECT_TRUE(isStudioSupported(QStringLiteral("a/b.AIFF")));
    EXPECT_FALSE(isStudioSupported(QStringLiteral("notes.txt")));
    EXPECT_EQ(studioInputExtensions().size(), 24);
    EXPECT_EQ(compatibleStudioToolsForPath(QStringLiteral("x.ogg")).first(),
              (StudioToolOption{StudioToolId::compress, QStringLiteral("compress")}));
}

TEST(StudioTools, TableCategoriesAndKeys)
{
    ASSERT_EQ(allStudioTools().size(), kStudioToolCount);
    // The set counts a tool once, so its size reaches the number of tools only if the categories
    // leave none out.
    QSet<StudioToolId> categorised;
    for (const StudioToolCategory& c : studioToolCategories())
        for (StudioToolId t : c.tools)
            categorised << t;
    EXPECT_EQ(categorised.size(), kStudioToolCount);
    for (StudioToolId t : allStudioTools()) {
        EXPECT_EQ(studioTool(t).id, t);
        EXPECT_EQ(studioToolFromName(studioToolName(t)), t);
    }
    // An unknown name has two answers: studioToolFromName() gives nothing, while studioToolNamed()
    // falls back to compress and so always has a tool to return.
    EXPECT_EQ(studioToolFromName(QStringLiteral("sharpen")), std::nullopt);
    EXPECT_EQ(studioToolNamed(QStringLiteral("sharpen")).id, StudioToolId::compress);
    EXPECT_EQ(studioTool(StudioToolId::music).configTitleKey(), QStringLiteral("studio.tool.music.configTitle"));
    EXPECT_EQ(studioTool(StudioToolId::trim).configTitleKey(), QStringLiteral("studio.configure"));
    EXPECT_EQ(studioTool(StudioToolId::blur).accent, 0xEC4899u);
    EXPECT_EQ(studioToolCategories().at(1).labelKey(), QStringLiteral("studio.category.audio"));
}

TEST(SubtitleLanguages, Normalising)
{
    // Tags are trimmed and put in lower case, then two-letter codes and second spellings go to the
    // table's key: "EN" to "eng", "deu" to "ger". Blank tags and "sub" become "und". A tag the
    // table does not know comes back in lower case, as "pt-BR" does.
    const QList<std::pair<const char*, const char*>> cases{
        {"  ENG ", "eng"}, {"EN", "eng"}, {"fil", "fil"}, {"zho", "chi"}, {"deu", "ger"}, {"", "und"},
        {"   ", "und"},    {"sub", "und"}, {"pt", "por"}, {"pt-BR", "pt-br"}, {"../x", "../x"}, {"cym", "wel"},
    };
    for (const auto& [tag, key] : cases)
        EXPECT_EQ(normaliseSubtitleLanguage(QString::fromUtf8(tag)), QString::fromLatin1(key)) << tag;
    EXPECT_EQ(subtitleLanguages().size(), 91);
    EXPECT_EQ(subtitleLanguageAliases().size(), 19);
    EXPECT_EQ(subtitleLanguages().last().first, QStringLiteral("und"));
    EXPECT_EQ(subtitleLanguageEnglishName(QStringLiteral("ger")), QStringLiteral("German"));
    EXPECT_EQ(subtitleLanguageCode(QStringLiteral("ger")), QStringLiteral("de"));
    EXPECT_EQ(subtitleLanguage(QStringLiteral("jpn"))->native, QStringLiteral("日本語"));
    // A key without a row is returned as it is, for the name and for the code alike.
    EXPECT_EQ(subtitleLanguageEnglishName(QStringLiteral("pt-br")), QStringLiteral("pt-br"));
    EXPECT_EQ(subtitleLanguageCode(QStringLiteral("pt-br")), QStringLiteral("pt-br"));
    // Every alias names a row, and no code is used twice.
    for (const auto& [alias, key] : subtitleLanguageAliases())
        EXPECT_TRUE(subtitleLanguage(key)) << alias.toStdString();
    QSet<QString> codes;
    // The exchange stores the set with this code added and hands back the set as it was before, so
    // contains() asks about the earlier rows only. A second "de" would be found there.
    for (const auto& [key, language] : subtitleLanguages())
        EXPECT_FALSE(std::exchange(codes, codes + QSet<QString>{language.code}).contains(language.code)) << key.toStdString();
}

TEST(StudioFormatting, BytesAndClocks)
{
    // Zero and negative sizes show a dash. The unit is chosen before rounding: 1536 is 1.5 KB and
    // shows as "2 KB", and 1048575, one byte short of a megabyte, shows as "1024 KB".
    const QList<std::pair<qint64, const char*>> bytes{{0, "—"},           {-4, "—"},         {1023, "1023 B"},
                                                     {1536, "2 KB"},       {5242880, "5.0 MB"}, {1073741824, "1.00 GB"},
                                                     {1048575, "1024 KB"}};
    for (const auto& [n, text] : bytes)
        EXPECT_EQ(studioFormatBytes(n), QString::fromUtf8(text)) << n;
    // Parts of a second are cut off, so 3599999 ms is still "59:59". 3723000 ms are 3723 seconds:
    // one hour, two minutes, three seconds. The first field is not padded, and a negative time
    // reads as zero.
    const QList<std::pair<qint64, const char*>> clocks{
        {65000, "1:05"}, {3723000, "1:02:03"}, {-5, "0:00"}, {0, "0:00"}, {3599999, "59:59"}, {36000000, "10:00:00"}};
    for (const auto& [ms, text] : clocks)
        EXPECT_EQ(studioClock(ms), QString::fromLatin1(text)) << ms;
}

// The chosen file's line under its name, as sizes and facts come in.
TEST(StudioFormatting, TheFileDetailLineLeavesOutWhatIsNotKnown)
{
    // Makes the facts a probe would bring, leaving unset whichever of the two is not given.
    const auto probed = [](std::optional<int> height, std::optional<qint64> ms) {
        MediaInfo info;
        info.height = height;
        if (ms)
            info.duration = std::chrono::milliseconds(*ms);
        return std::optional<MediaInfo>(info);
    };
    struct Case {
        const char* path;
        qint64 bytes;
        std::optional<MediaInfo> info;
        const char* line;
    };
    // A size of 0 counts as not known and is left out with its separator. Heights of 1440, 2160
    // and 4320 read 2K, 4K and 8K, and 1080 keeps its number. The time pads its first field here,
    // "01:05", where studioClock() gives "1:05".
    const Case cases[] = {
        {"/v/clip.mp4", 0, std::nullopt, "MP4"},
        {"/v/clip.mp4", 1024, std::nullopt, "MP4  \u2022  1 KB"},
        {"/v/clip.mkv", 1048576, probed(1440, 65000), "MKV  \u2022  1.0 MB  \u2022  2K  \u2022  01:05"},
        {"/v/clip.webm", 1073741824, probed(2160, std::nullopt), "WEBM  \u2022  1.00 GB  \u2022  4K"},
        {"/v/clip.mov", 10, probed(4320, 1000), "MOV  \u2022  10 B  \u2022  8K  \u2022  00:01"},
        {"/v/clip.mp4", 10, probed(1080, 1000), "MP4  \u2022  10 B  \u2022  1080p  \u2022  00:01"},
        {"/a/song.flac", 2048, probed(std::nullopt, 3723000), "FLAC  \u2022  2 KB  \u2022  01:02:03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(studioFileDetailLine(QString::fromLatin1(c.path), c.bytes, c.info), QString::fromUtf8(c.line)) << c.path << " " << c.bytes;
}

} // namespace
} // namespace tarvo
