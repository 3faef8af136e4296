// The one list of a page's media: the page's own entry, scanned links and intercepted media,
// classified, deduplicated, titled and sorted; the sniff panel's targets and summary.
#include "core/l10n/localization.h"
#include "features/browser/domain/entities/unified_media_list.h"
#include "features/browser/presentation/widgets/media_sniff_panel.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Domain and filename come from InterceptedMedia's own extractors, so they agree with the URL at
// the moment of the call. Size, duration, page title and the flags keep their defaults; a test
// that needs them sets them on the returned item. Changing url afterwards does not refresh the
// derived fields.
InterceptedMedia mediaItem(const QString& url, MediaCategory category = MediaCategory::video)
{
    InterceptedMedia item;
    item.url = url;
    item.category = category;
    item.domain = InterceptedMedia::extractDomain(url);
    item.filename = InterceptedMedia::extractFilename(url);
    return item;
}

// Keeps the list's order and its duplicates, so one comparison of the result checks which items
// stayed, in what order, and that none came twice.
QStringList urlsOf(const QList<UnifiedMediaItem>& items)
{
    QStringList urls;
    for (const UnifiedMediaItem& item : items)
        urls << item.url;
    return urls;
}

} // namespace

TEST(UnifiedMediaList, TitlesHashesAndSuffixes)
{
    // Length alone does not decide: "123456" is a hash and "abcdef", also six characters, is not.
    // "xkcdthbrtzq" is one although it is all lower case, while "my-cool-video" reads as words.
    // The text is judged as given, extension included: "Holiday.mp4" counts as a hash, so a caller
    // that means to judge the bare name has to cut the extension first.
    const std::pair<const char*, bool> hashes[] = {
        {"aB3dE9", true},    {"123456", true},   {"abcdef", false},      {"abc", false},         {"AbCdEfGhIjKlMnOpQrStU", true},
        {"abc_def_ghi_jkl_mno", true}, {"xkcdthbrtzq", true}, {"my-cool-video", false}, {"summer", false}, {"Holiday.mp4", true}, {"Q1w2E3r4.mp4", true},
    };
    for (const auto& [text, hash] : hashes)
        EXPECT_EQ(UnifiedMediaList::isCdnHash(QString::fromUtf8(text)), hash) << text;

    // An empty result means that no usable title is left, and callers then fall back to something
    // else. That covers a bare platform name and also a very short rest: "Ok" before "• Vimeo" and
    // "A" before "– Facebook" are dropped, whereas the four letters of "Cats" and "News" stay.
    // Blanks at the end do not hide the suffix.
    const std::pair<const char*, const char*> titles[] = {
        {"My clip - YouTube", "My clip"}, {"YouTube", ""},         {"Cats | TikTok ", "Cats"},  {"News on X", "News"},
        {"Ok • Vimeo", ""},               {"Plain title", "Plain title"}, {"  ", ""},          {"Google", ""},
        {"A – Facebook", ""},
    };
    for (const auto& [raw, stripped] : titles)
        EXPECT_EQ(UnifiedMediaList::stripPlatformSuffix(QString::fromUtf8(raw)), QString::fromUtf8(stripped)) << raw;

    // With no path to read, the host becomes the title.
    EXPECT_EQ(UnifiedMediaList::titleFromUrl(QStringLiteral("https://a.test/")), QStringLiteral("a.test"));
    // The last path segment is percent-decoded, so %20 comes out as a space.
    EXPECT_EQ(UnifiedMediaList::titleFromUrl(QStringLiteral("https://a.test/videos/My%20Trip")), QStringLiteral("My Trip"));
    // "aB3dE9f" looks machine-made, so the segment before it is taken. In the next check no other
    // segment is left, and the host is the last resort.
    EXPECT_EQ(UnifiedMediaList::titleFromUrl(QStringLiteral("https://a.test/holiday/aB3dE9f")), QStringLiteral("holiday"));
    EXPECT_EQ(UnifiedMediaList::titleFromUrl(QStringLiteral("https://a.test/aB3dE9f")), QStringLiteral("a.test"));

    InterceptedMedia titled = mediaItem(QStringLiteral("https://cdn.test/x/aB3dE9f.mp4"));
    // The page title wins over the file name, and its platform suffix is cut first: "Great talk -
    // YouTube" gives "Great talk".
    titled.pageTitle = QStringLiteral("Great talk - YouTube");
    EXPECT_EQ(UnifiedMediaList::smartTitle(titled), QStringLiteral("Great talk"));
    // Without a page title the file name serves: the extension goes, and underscores and runs of
    // hyphens each become one space, so "summer_trip--2024.mp4" gives "summer trip 2024".
    InterceptedMedia named = mediaItem(QStringLiteral("https://cdn.test/x/summer_trip--2024.mp4"));
    EXPECT_EQ(UnifiedMediaList::smartTitle(named), QStringLiteral("summer trip 2024"));
    // Neither source helps here: there is no page title, and the name is a hash. The media's own
    // host is used unless the caller passes the page address, as the second check does.
    InterceptedMedia hashed = mediaItem(QStringLiteral("https://cdn.test/x/aB3dE9f.mp4"));
    EXPECT_EQ(UnifiedMediaList::smartTitle(hashed), QStringLiteral("cdn.test"));
    // The page address comes before the media host. Its segment keeps the underscore, unlike a
    // title made from a file name.
    EXPECT_EQ(UnifiedMediaList::smartTitle(hashed, QStringLiteral("https://site.test/watch/Nice_Song")), QStringLiteral("Nice_Song"));

    // The key is the host and the folder without the file name, so a master playlist and its
    // variants in one folder share it and can be listed once. At the root of a host the folder is
    // a bare slash.
    EXPECT_EQ(UnifiedMediaList::hlsGroupKey(QStringLiteral("https://h.test/a/b/master.m3u8")), QStringLiteral("hls:h.test/a/b"));
    EXPECT_EQ(UnifiedMediaList::hlsGroupKey(QStringLiteral("https://h.test/master.m3u8")), QStringLiteral("hls:h.test/"));
    // The marks of a segment vary: a numbered "seg-" or "chunk-" name, the .ts or .m4s extension,
    // or a numbered "frag_" folder anywhere in the path.
    for (const char* segment : {"https://a.test/v/seg-12.mp4", "https://a.test/x.ts", "https://a.test/x.m4s", "https://a.test/chunk-12.m4v",
                                "https://a.test/frag_3/x"})
        EXPECT_TRUE(UnifiedMediaList::looksLikeStreamSegment(QString::fromUtf8(segment))) << segment;
    // A folder called "segments" has no number after the word, so the complete file in it must not
    // be lost.
    EXPECT_FALSE(UnifiedMediaList::looksLikeStreamSegment(QStringLiteral("https://a.test/segments/intro.mp4")));
}

TEST(UnifiedMediaList, ClassifiesMergesAndSorts)
{
    // No page, no links and no media is valid input and gives an empty list.
    EXPECT_TRUE(UnifiedMediaList::mergeAndClassify(std::nullopt, {}, {}, std::nullopt).isEmpty());

    // A YouTube watch page: its own entry first, scanned links never.
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    // This link leads to another video than the watched one, so it would show up as a second entry
    // if scanned links were let through.
    const QList<DetectedVideoLink> links{{QStringLiteral("https://www.youtube.com/watch?v=zzzzzzzzzzz"), QStringLiteral("Other"), VideoPlatform::youtube}};
    QList<UnifiedMediaItem> list = UnifiedMediaList::mergeAndClassify(watch, links, {}, QStringLiteral("Song - YouTube"));
    ASSERT_EQ(list.size(), 1);
    // The page title goes through the suffix rule before it becomes the entry's title.
    EXPECT_EQ(list[0].title, QStringLiteral("Song"));
    EXPECT_EQ(list[0].type, MediaItemType::videoPageLink);
    // "YouTube" alone strips to nothing, so the entry is named after the page's host with "video"
    // added, and never has a blank title.
    EXPECT_EQ(UnifiedMediaList::mergeAndClassify(watch, {}, {}, QStringLiteral("YouTube"))[0].title, QStringLiteral("www.youtube.com video"));
    // A feed root lists no scanned links.
    EXPECT_TRUE(UnifiedMediaList::mergeAndClassify(QStringLiteral("https://www.tiktok.com/"), links, {}, std::nullopt).isEmpty());

    // A page of no platform: small files dropped unless declared; master and variants in one folder once; no segments, no DASH.
    const QString page = QStringLiteral("http://127.0.0.1:8080/article");
    // 50,000 bytes is below the limit, and nothing declares this file, so it is expected to vanish
    // from the list.
    InterceptedMedia small = mediaItem(QStringLiteral("http://127.0.0.1:8080/small.mp4"));
    small.size = 50'000;
    InterceptedMedia declaredSmall = mediaItem(QStringLiteral("http://127.0.0.1:8080/declared.mp4"));
    declaredSmall.size = 50'000;
    // The same 50,000 bytes as the file above, but the primary flag exempts it from the size
    // limit.
    declaredSmall.isPrimary = true;
    declaredSmall.duration = 30;
    InterceptedMedia exact = mediaItem(QStringLiteral("http://127.0.0.1:8080/exact.mp4"));
    // 102,400 bytes is 100 times 1024, exactly on the limit. The file must stay, which fixes the
    // comparison: a size is dropped when it is below the limit, not when it equals it.
    exact.size = 102'400;
    // This item has no size set and still stays: an unknown size is not treated as a small one.
    // Its 120 seconds against 30 put it ahead of the other primary item.
    InterceptedMedia longer = mediaItem(QStringLiteral("http://127.0.0.1:8080/longer.mp4"));
    longer.isPrimary = true;
    longer.duration = 120;
    InterceptedMedia decorative = mediaItem(QStringLiteral("http://127.0.0.1:8080/loop.webm"));
    decorative.isDecorative = true;
    // The longest primary item stands last and the decorative one before it, so the expected order
    // can't come from simply keeping the input order.
    const QList<InterceptedMedia> intercepted{
        small,
        declaredSmall,
        exact,
        mediaItem(QStringLiteral("http://127.0.0.1:8080/hls/m.m3u8"), MediaCategory::hlsStream),
        mediaItem(QStringLiteral("http://127.0.0.1:8080/hls/v.m3u8"), MediaCategory::hlsStream),
        mediaItem(QStringLiteral("http://127.0.0.1:8080/hls/seg001.ts"), MediaCategory::video),
        mediaItem(QStringLiteral("http://127.0.0.1:8080/dash/stream.mpd"), MediaCategory::dashStream),
        decorative,
        longer,
    };
    list = UnifiedMediaList::mergeAndClassify(page, {}, intercepted, QStringLiteral("Article"));
    // Nine items go in and five come out. small.mp4 falls to the size limit, v.m3u8 to the folder
    // key it shares with m.m3u8, seg001.ts to the segment rule and stream.mpd to the DASH rule.
    // The two primary items lead, the longer first, and the decorative loop closes the list.
    EXPECT_EQ(urlsOf(list), (QStringList{QStringLiteral("http://127.0.0.1:8080/longer.mp4"), QStringLiteral("http://127.0.0.1:8080/declared.mp4"),
                                         QStringLiteral("http://127.0.0.1:8080/exact.mp4"),
                                         QStringLiteral("http://127.0.0.1:8080/hls/m.m3u8"),
                                         QStringLiteral("http://127.0.0.1:8080/loop.webm")}));
    EXPECT_EQ(list[3].type, MediaItemType::hlsManifest);

    // On a platform page: items become one streaming signal per title, none once the scan found that platform's links.
    const QString post = QStringLiteral("https://www.dailymotion.com/video/x7abc");
    // a and b differ in address but share a title, so they fold into one signal. c has that title
    // too, but is primary.
    InterceptedMedia a = mediaItem(QStringLiteral("https://cdn.vimeo.test/a.mp4"));
    a.pageTitle = QStringLiteral("The film");
    InterceptedMedia b = mediaItem(QStringLiteral("https://cdn.vimeo.test/b.mp4"));
    b.pageTitle = QStringLiteral("The film");
    InterceptedMedia c = b;
    c.url = QStringLiteral("https://cdn.vimeo.test/c.mp4");
    c.isPrimary = true;
    list = UnifiedMediaList::mergeAndClassify(post, {}, {a, b, c}, std::nullopt);
    // Three items become two: c stays an entry of its own because it is primary, and a and b share
    // the other. Folding c in by title would lose the item that the page marks as its main one.
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].isPrimary);
    EXPECT_EQ(list[1].type, MediaItemType::streamingSignal);
    // The signal carries the post's address, because appDownloadTarget downloads a signal through
    // its page and not through the captured media address.
    EXPECT_EQ(list[1].pageUrl, post);
    // The link is of Dailymotion, the platform of the post itself, and that is what makes the
    // signal for a redundant.
    const QList<DetectedVideoLink> vimeoLinks{{QStringLiteral("https://www.dailymotion.com/video/x8"), QStringLiteral("Next film"), VideoPlatform::dailymotion}};
    list = UnifiedMediaList::mergeAndClassify(post, vimeoLinks, {a}, std::nullopt);
    EXPECT_EQ(urlsOf(list), QStringList{QStringLiteral("https://www.dailymotion.com/video/x8")});

    // Facebook CDN files that look complete are listed as files, also on a feed root.
    InterceptedMedia fb = mediaItem(QStringLiteral("https://video.xx.fbcdn.net/v/t42/clip.mp4?oh=1"));
    // The byte range in the query marks this as a piece of the same clip, so it must not become a
    // second file.
    InterceptedMedia piece = mediaItem(QStringLiteral("https://video.xx.fbcdn.net/v/t42/clip.mp4?bytestart=0&byteend=99"));
    list = UnifiedMediaList::mergeAndClassify(QStringLiteral("https://www.facebook.com/"), {}, {fb, piece}, std::nullopt);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].type, MediaItemType::directMediaFile);
    EXPECT_EQ(list[0].platform, VideoPlatform::facebook);

    // Untitled links of a page: machine-made names give way to their address.
    const QList<DetectedVideoLink> untitled{{QStringLiteral("https://www.instagram.com/reel/Cx1/"), QStringLiteral("aB3dE9"), VideoPlatform::instagram},
                                            {QStringLiteral("https://x.com/u/status/1"), QString(), VideoPlatform::twitter}};
    list = UnifiedMediaList::mergeAndClassify(QStringLiteral("https://blog.test/a/b"), untitled, {}, std::nullopt);
    ASSERT_EQ(list.size(), 2);
    // "aB3dE9" is a hash by isCdnHash and is rejected as a title. The address ends in a slash, so
    // the last segment that isn't empty, "Cx1", is used.
    EXPECT_EQ(list[0].title, QStringLiteral("Cx1"));
    EXPECT_EQ(list[1].title, QStringLiteral("1"));
}

TEST(UnifiedMediaList, SortRanksPrimaryFirstAndDecorativeLast)
{
    InterceptedMedia signal = mediaItem(QStringLiteral("https://cdn.test/s.mp4"));
    signal.pageTitle = QStringLiteral("Primary signal");
    signal.isPrimary = true;
    const QList<DetectedVideoLink> links{{QStringLiteral("https://vimeo.com/1"), QStringLiteral("A film"), VideoPlatform::vimeo}};
    // A Dailymotion video page adds no entry of its own, unlike a YouTube watch page: the two
    // results are the scanned link and the signal.
    QList<UnifiedMediaItem> list = UnifiedMediaList::mergeAndClassify(QStringLiteral("https://www.dailymotion.com/video/x7"), links, {signal}, std::nullopt);
    ASSERT_EQ(list.size(), 2);
    // The primary flag outranks the kind of item; a plain signal would not show that, so the flag
    // is set above.
    EXPECT_EQ(list[0].type, MediaItemType::streamingSignal);
    EXPECT_EQ(list[1].type, MediaItemType::videoPageLink);
}

TEST(MediaSniffPanelRules, TargetsSummaryAndMatchingDownloads)
{
    // pageUrl is left unset on purpose, to show what the target uses in its place.
    UnifiedMediaItem file;
    file.type = MediaItemType::directMediaFile;
    file.url = QStringLiteral("https://a.test/v.mp4");
    file.downloadUrl = file.url;
    file.title = QStringLiteral("Clip");
    std::optional<BrowserDownloadTarget> target = MediaSniffPanel::appDownloadTarget(file);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->url, file.url);
    // With neither a page of its own nor one passed in, the file serves as its own page address.
    EXPECT_EQ(target->pageUrl, file.url);
    EXPECT_TRUE(target->isDirectMedia);
    EXPECT_FALSE(target->isHlsManifest);
    // Listed on a page, the file has that page as referer.
    EXPECT_EQ(MediaSniffPanel::appDownloadTarget(file, QStringLiteral("https://a.test/watch"))->pageUrl, QStringLiteral("https://a.test/watch"));

    UnifiedMediaItem hls;
    hls.type = MediaItemType::hlsManifest;
    hls.url = QStringLiteral("https://a.test/m.m3u8");
    hls.downloadUrl = hls.url;
    hls.pageUrl = QStringLiteral("https://news.test/2024/story.html");
    target = MediaSniffPanel::appDownloadTarget(hls);
    ASSERT_TRUE(target);
    // The target points to the page and not to the manifest, although both flags below still
    // describe a manifest. Code that reads the target must not take url for the .m3u8 address.
    EXPECT_EQ(target->url, *hls.pageUrl);
    EXPECT_TRUE(target->isDirectMedia);
    EXPECT_TRUE(target->isHlsManifest);

    UnifiedMediaItem signal;
    signal.type = MediaItemType::streamingSignal;
    signal.url = QStringLiteral("https://cdn.test/s.mp4");
    signal.pageUrl = QStringLiteral("https://vimeo.com/channels");
    // A signal can be downloaded only through a page that is itself a video. The channel list is
    // none, so there is no target; the numeric address below is one.
    EXPECT_FALSE(MediaSniffPanel::appDownloadTarget(signal));
    signal.pageUrl = QStringLiteral("https://vimeo.com/123456");
    target = MediaSniffPanel::appDownloadTarget(signal);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->url, *signal.pageUrl);
    EXPECT_FALSE(target->isDirectMedia);
    // A copy of the file above with another type: its address is still usable, so the type alone
    // must refuse it.
    UnifiedMediaItem undownloadable = file;
    undownloadable.type = MediaItemType::undownloadable;
    EXPECT_FALSE(MediaSniffPanel::appDownloadTarget(undownloadable));

    // Each count takes its language's form for that number.
    {
        Localization::setTranslationsFolder(QString());
        // A manifest counts as a direct file, so {signal, file, hls} gives one signal and two
        // direct files. A count of zero leaves its part out, as the first and last rows show.
        const struct {
            const char* language;
            QList<UnifiedMediaItem> shown;
            const char* expected;
        } summaries[] = {
            {"en", {signal}, "1 media found · 1 signal"},
            {"en", {signal, file, hls}, "3 media found · 1 signal · 2 direct files"},
            {"en", {signal, signal, file}, "3 media found · 2 signals · 1 direct file"},
            {"de", {signal, file, hls}, "3 Medien gefunden · 1 Signal · 2 direkte Dateien"},
            {"ar", {file}, "الوسائط التي عُثر عليها: 1 · 1 ملف مباشر"},
        };
        for (const auto& c : summaries) {
            ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
            EXPECT_EQ(MediaSniffPanel::summaryText(c.shown), QString::fromUtf8(c.expected)) << c.language;
        }
        // The localization instance is shared by the whole process; without this the last language
        // loaded would leak into the tests that run later.
        Localization::instance().unload();
    }
    // The panel widens at exactly 980, so both sides of that step are checked.
    EXPECT_EQ(MediaSniffPanel::widthFor(979), 280);
    EXPECT_EQ(MediaSniffPanel::widthFor(980), 320);

    DownloadEntity older;
    older.id = 3;
    // The file's address with a tracking parameter added. If this download won, the id below would
    // be 3.
    older.url = QStringLiteral("https://a.test/v.mp4?utm_source=x");
    DownloadEntity newer;
    newer.id = 7;
    newer.url = QStringLiteral("https://elsewhere.test/file");
    // The download's own url differs from the file's, so this one can match only by the address it
    // came from.
    newer.sourceUrl = QStringLiteral("https://a.test/v.mp4");
    DownloadEntity other;
    other.id = 9;
    other.url = QStringLiteral("https://a.test/other.mp4");
    DownloadList downloads;
    for (const DownloadEntity& d : {older, newer, other})
        downloads.append(d);
    const std::optional<DownloadEntity> match = MediaSniffPanel::matchingDownload(file, downloads, nullptr);
    ASSERT_TRUE(match);
    // The later download, id 7, is chosen over id 3, and other.mp4 on the same host is no match.
    EXPECT_EQ(match->id, 7);
}
