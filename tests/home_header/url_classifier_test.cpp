/*
 * Checks, with tables of typed and pasted text, how input is sorted into searches, links, channels
 * and playlists, how a block of text is split into links, and how a pasted block gets lines of its
 * own. The three parts are called directly on strings, with no network and no window. classify()
 * and classifySource() are run on the same rows so that they cannot drift apart, and the quick
 * link-block test is held against the full parse in the same way. Lengths and caret positions in
 * the paste tables are counted by hand from the literal links, so changing a link means recounting
 * them.
 */
#include "core/utils/batch_import_service.h"
#include "core/utils/url_classifier_service.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// One input with the answers expected from both classifier calls. A row that leaves out the scope
// demands defaultScope and does not skip the check.
struct ClassifyCase {
    const char* input;
    SmartInputType type;
    VideoPlatform platform;
    SourceInputScope scope = SourceInputScope::defaultScope;
};

TEST(UrlClassifier, ClassifiesEachKindOfInput)
{
    using P = VideoPlatform;
    using T = SmartInputType;
    using S = SourceInputScope;
    // Neighbouring rows mark the limits. Two lines of words stay a search, but one link among
    // several lines makes the input multipleUrls, and a repeated link still counts as several. A
    // list or search_query whose value is blank, %20 included, is treated as missing. The
    // Instagram name of 31 characters is no longer taken for a channel.
    const ClassifyCase cases[] = {
        {"", T::empty, P::unknown},
        {"   \n\t ", T::empty, P::unknown},
        {"cat videos", T::searchKeyword, P::youtube},
        {"cat videos\nfunny dogs", T::searchKeyword, P::youtube},
        {"https://a.test/1\nhttps://b.test/2", T::multipleUrls, P::unknown},
        {"https://a.test/1\nhttps://a.test/1", T::multipleUrls, P::unknown},
        {"https://a.test/1\nsome words", T::multipleUrls, P::unknown},
        {"https://www.youtube.com/results?search_query=lofi+beats", T::searchKeyword, P::youtube},
        {"https://www.youtube.com/results/", T::unsupportedUrl, P::youtube},
        {"https://www.youtube.com/results?search_query=%20", T::unsupportedUrl, P::youtube},
        {"https://www.youtube.com/@someone", T::channel, P::youtube, S::videos},
        {"https://www.youtube.com/@someone/shorts", T::channel, P::youtube, S::shorts},
        {"https://www.youtube.com/channel/UC123/streams", T::channel, P::youtube, S::streams},
        {"https://www.youtube.com/c/SomeName", T::channel, P::youtube, S::videos},
        {"https://www.youtube.com/user/SomeName/playlists", T::channel, P::youtube, S::playlists},
        {"https://www.youtube.com/@someone/community", T::channel, P::youtube, S::videos},
        {"https://www.youtube.com/@someone/live", T::singleVideo, P::youtube, S::liveAlias},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", T::singleVideo, P::youtube},
        {"https://youtu.be/dQw4w9WgXcQ", T::singleVideo, P::youtube},
        {"https://www.youtube.com/playlist?list=PL123", T::playlist, P::youtube},
        {"https://www.youtube.com/playlist", T::unsupportedUrl, P::youtube},
        {"https://www.youtube.com/playlist?list=", T::unsupportedUrl, P::youtube},
        {"https://www.tiktok.com/@someone", T::channel, P::tiktok},
        {"https://www.tiktok.com/@someone/video/7234567890123456789", T::singleVideo, P::tiktok},
        {"https://www.tiktok.com/@someone/photo/7234567890123456789", T::singleVideo, P::tiktok},
        {"https://www.instagram.com/some.name_1/", T::channel, P::instagram},
        {"https://www.instagram.com/some.name_1/reels/", T::channel, P::instagram},
        {"https://www.instagram.com/p/Cabc123/", T::singleVideo, P::instagram},
        {"https://www.instagram.com/some.name_1/tagged/", T::singleVideo, P::instagram},
        {"https://www.instagram.com/abcdefghijklmnopqrstuvwxyz12345/", T::singleVideo, P::instagram},
        {"https://www.instagram.com/explore/", T::singleVideo, P::instagram},
        {"https://media.example.org/clip.mp4", T::unsupportedUrl, P::unknown},
        {"https://media.example.org/watch?list=abc", T::playlist, P::unknown},
        {"https://media.example.org/watch?LIST=abc", T::playlist, P::unknown},
        {"https://media.example.org/watch?list=%20", T::unsupportedUrl, P::unknown},
        {"look at https://vimeo.com/123456 please", T::singleVideo, P::vimeo},
        {"vimeo.com/123456", T::singleVideo, P::vimeo},
        {"file:///etc/passwd", T::searchKeyword, P::youtube},
    };
    for (const ClassifyCase& c : cases) {
        const SourceInputHint hint = UrlClassifierService::classifySource(QString::fromUtf8(c.input));
        // The kind comes from classify() and the platform and scope from classifySource(), so a
        // failure shows which of the two changed.
        EXPECT_EQ(UrlClassifierService::classify(QString::fromUtf8(c.input)), c.type)
            << c.input << " gave " << smartInputTypeName(UrlClassifierService::classify(QString::fromUtf8(c.input))).toStdString();
        EXPECT_EQ(hint.platform, c.platform) << c.input;
        EXPECT_EQ(hint.scope, c.scope) << c.input;
    }
}

TEST(UrlClassifier, SearchesCarryTheirWordsAndProbeFlags)
{
    // The spaces at both ends are dropped and the one between the words is kept.
    const SourceInputHint words = UrlClassifierService::classifySource("  cat videos  ");
    EXPECT_EQ(words.searchText, QStringLiteral("cat videos"));
    EXPECT_EQ(words.sourceKind, SourceKind::search);
    EXPECT_TRUE(words.isProbeable);

    // The parameter name is matched without regard to case. In +lofi+ each plus stands for a
    // space, so the decoded value is trimmed to lofi.
    const SourceInputHint results = UrlClassifierService::classifySource("https://www.youtube.com/results?Search_Query=+lofi+");
    EXPECT_EQ(results.inputKind, SourceInputKind::search);
    EXPECT_EQ(results.searchText, QStringLiteral("lofi"));

    // A results link without words keeps its address as input but is not probeable, while an
    // unknown host below is, although neither has a supported kind.
    const SourceInputHint bareResults = UrlClassifierService::classifySource("https://www.youtube.com/results");
    EXPECT_FALSE(bareResults.isProbeable);
    EXPECT_EQ(bareResults.input, QStringLiteral("https://www.youtube.com/results"));

    const SourceInputHint unknownHost = UrlClassifierService::classifySource("https://media.example.org/clip.mp4");
    EXPECT_TRUE(unknownHost.isProbeable);
    EXPECT_EQ(unknownHost.sourceKind, SourceKind::unknown);

    // Blank input must equal a default hint in every compared field, so no platform or text may be
    // filled in for it.
    EXPECT_EQ(UrlClassifierService::classifySource(" "), SourceInputHint{});
}

TEST(UrlClassifier, AWatchLinkInsideAPlaylistKeepsItsAnchor)
{
    // The link names both a video and a list. The list decides the kind, and the video survives as
    // the anchor, with index=4 as its position.
    const SourceInputHint anchored =
        UrlClassifierService::classifySource("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL123&index=4");
    EXPECT_EQ(anchored.inputKind, SourceInputKind::collection);
    EXPECT_EQ(anchored.sourceKind, SourceKind::fixedCollection);
    EXPECT_EQ(anchored.anchor, (SourceAnchor{QStringLiteral("dQw4w9WgXcQ"), 4}));

    // An index of 0 is no position: the anchor keeps the video and leaves the second value empty.
    const SourceInputHint zeroIndex =
        UrlClassifierService::classifySource("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL123&index=0");
    EXPECT_EQ(zeroIndex.anchor, (SourceAnchor{QStringLiteral("dQw4w9WgXcQ"), std::nullopt}));

    // No anchor without a video in the link, and none on an unknown host either, even where v and
    // list are both present.
    EXPECT_FALSE(UrlClassifierService::classifySource("https://www.youtube.com/playlist?list=PL123").anchor);
    EXPECT_FALSE(UrlClassifierService::classifySource("https://media.example.org/watch?v=1&list=abc").anchor);

    const SourceInputHint author = UrlClassifierService::classifySource("https://www.tiktok.com/@someone");
    EXPECT_EQ(author.sourceKind, SourceKind::author);
}

TEST(BatchImportParsing, SplitsCountsAndKeepsEachLinkOnce)
{
    // In each row totalLines equals valid, invalid and duplicate entries together, so it counts
    // entries and not line breaks: the sentence holding two links is one line of text but gives 2.
    struct Case {
        const char* text;
        QStringList valid;
        QStringList invalid;
        int duplicates;
        int totalLines;
        bool cleanSingle;
    };
    // A comma separates links only with a space behind it, since a bare comma may belong to an
    // address. For duplicates the host is compared without case and the path with it: A.TEST/Path
    // repeats a.test/Path, but a.test/path is a link of its own.
    const Case cases[] = {
        {"", {}, {}, 0, 0, false},
        {"  \n \r\n ", {}, {}, 0, 0, false},
        {"https://a.test/1", {"https://a.test/1"}, {}, 0, 1, true},
        {"https://a.test/1, https://b.test/2", {"https://a.test/1", "https://b.test/2"}, {}, 0, 2, false},
        {"https://a.test/1,https://b.test/2", {"https://a.test/1,https://b.test/2"}, {}, 0, 1, true},
        {"https://a.test/Path\r\nhttps://A.TEST/Path", {"https://a.test/Path"}, {}, 1, 2, false},
        {"https://a.test/Path\nhttps://a.test/path", {"https://a.test/Path", "https://a.test/path"}, {}, 0, 2, false},
        {"cat videos", {}, {"cat videos"}, 0, 1, false},
        {"https://a.test/1\n  cat videos  ", {"https://a.test/1"}, {"cat videos"}, 0, 2, false},
        {"see https://a.test/1 and https://b.test/2.", {"https://a.test/1", "https://b.test/2"}, {}, 0, 2, false},
        {"ftp://files.test/a", {}, {"ftp://files.test/a"}, 0, 1, false},
        {"a.test/clip", {"https://a.test/clip"}, {}, 0, 1, true},
    };
    for (const Case& c : cases) {
        const BatchImportResult r = BatchImportService::parseUrls(QString::fromUtf8(c.text));
        EXPECT_EQ(r.validUrls, c.valid) << c.text;
        EXPECT_EQ(r.invalidLines, c.invalid) << c.text;
        EXPECT_EQ(r.duplicateCount, c.duplicates) << c.text;
        EXPECT_EQ(r.totalLines(), c.totalLines) << c.text;
        // A clean single is one valid link with nothing beside it; one link plus a line of words,
        // or the same link twice, is not.
        EXPECT_EQ(r.isCleanSingle(), c.cleanSingle) << c.text;
        EXPECT_EQ(r.hasValidUrls(), !c.valid.isEmpty()) << c.text;
        // The paste formatter's quick test answers as the full parse would.
        EXPECT_EQ(BatchImportService::isLinkBlock(QString::fromUtf8(c.text)), r.hasValidUrls() && r.invalidLines.isEmpty()) << c.text;
    }
}

TEST(BatchImportParsing, APastedBlockOfLinksGetsLinesOfItsOwn)
{
    // Builds a value with a collapsed selection at the caret; the two -1 mean that no composing
    // range is set.
    auto value = [](const QString& text, int caret) { return TextEditingValue{text, caret, caret, -1, -1}; };
    struct Case {
        QString oldText;
        QString newText;
        int newCaret;
        QString expected;
        int expectedCaret;
    };
    // 16 characters, a line break and 16 more make 33; the carets below rest on that length.
    const QString block = QStringLiteral("https://a.test/1\nhttps://b.test/2");
    // Traced for the first row: notes is 5 long, so the caret after the paste is 5 + 33 = 38, and
    // the two added breaks move it to 40. In the third row the break was already there, so only
    // one is added, and the caret steps over the existing one: 1 + 1 + 33 + 1 = 36.
    const Case cases[] = {
        // Behind text without a line break: the text, a break, the block, a break; caret at the end.
        {"notes", "notes" + block, 38, "notes\n" + block + "\n", 40},
        // Into the middle of a line: the rest moves to a line of its own.
        {"ab", "a" + block + "b", 34, "a\n" + block + "\nb", 36},
        // Before a line break already there: no second one.
        {"x\n", "x" + block + "\n", 34, "x\n" + block + "\n", 36},
        // Into an empty editor.
        {"", "  " + block + "  ", 37, block + "\n", 34},
        // Words among the links: as proposed.
        {"", block + "\nhello there", 45, block + "\nhello there", 45},
        // Typing one character never reformats.
        {"https://a.test/", "https://a.test/1", 16, "https://a.test/1", 16},
    };
    for (const Case& c : cases) {
        // The old caret is given as 0 in every row, even for a paste behind existing text, so the
        // place of the paste has to come from the two texts and the new caret.
        const TextEditingValue out =
            BatchUrlPasteFormatter::formatEditUpdate(value(c.oldText, 0), value(c.newText, c.newCaret));
        EXPECT_EQ(out.text, c.expected) << c.newText.toStdString();
        EXPECT_EQ(out.selectionExtent, c.expectedCaret) << c.newText.toStdString();
        EXPECT_EQ(out.selectionBase, out.selectionExtent);
    }
    // Long texts, with the paste around the edges of the blocks the unchanged ends are compared in.
    for (const int at : {1023, 1024, 1025, 2048, 3071}) {
        // The lengths lie on and next to multiples of 1024, and the tail of 2100 spans more than
        // two such blocks, so an error of one at a block's edge would cut the text in the wrong
        // place.
        const QString head = QString(at, QLatin1Char('x'));
        const QString tail = QString(2100, QLatin1Char('y'));
        const TextEditingValue out =
            BatchUrlPasteFormatter::formatEditUpdate(value(head + tail, 0), value(head + block + tail, at + 33));
        EXPECT_EQ(out.text, head + "\n" + block + "\n" + tail) << at;
        // A repeated character at the seam: the same characters may sit on either side of the paste.
        const QString same = QString(at, QLatin1Char('z'));
        // Inserting one z between runs of z leaves the place of the change open, as the common
        // start and the common end could overlap. With at = 1023 the text must simply grow from
        // 2046 to 2047 characters, with no break added.
        const TextEditingValue typed =
            BatchUrlPasteFormatter::formatEditUpdate(value(same + same, 0), value(same + "z" + same, at + 1));
        EXPECT_EQ(typed.text, same + "z" + same) << at;
    }
    // While an input method composes, nothing changes.
    TextEditingValue composing = value("x" + block, 34);
    // Apart from this range the value is an ordinary paste behind x, with the caret at 1 + 33 =
    // 34, which would be reformatted. The whole value is compared, so the composing range must
    // come back as it was.
    composing.composingStart = 1;
    composing.composingEnd = 3;
    EXPECT_EQ(BatchUrlPasteFormatter::formatEditUpdate(value("x", 1), composing), composing);
}

} // namespace
