/*
 * Pins the rules for collection names, the collection tree, library paths and media items, using
 * values built in memory. A name is either cleaned and given a key for comparison, or refused with
 * a message. The tree policy works on a flat list whose entries name their parents by id, and
 * derives depth, ancestry or nested nodes from it. Path checks compare cleaned strings and measure
 * lengths in UTF-8 bytes, whereas the name limit counts code points, so the two limits are tested
 * separately.
 */
#include <gtest/gtest.h>

#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "features/library/domain/entities/library_media_item.h"
#include "features/library/domain/rules/collection_name_policy.h"
#include "features/library/domain/services/collection_tree_policy.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QDir>

using namespace tarvo;

namespace {

// Gives back the message of the refusal, or an empty string when the name was accepted, so a name
// that wrongly passes fails the comparison with its expected message. An exception of another type
// escapes and fails the test.
QString normalizeError(const QString& name)
{
    try {
        CollectionNamePolicy().normalize(name);
    } catch (const FormatException& e) {
        return e.message();
    }
    return {};
}

// Each emoji is one code point but two UTF-16 units, so emoji(120) has a QString size of 240. That
// tells a limit on code points from one on QString length.
QString emoji(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QString::fromUtf8("\xF0\x9F\x8E\xAC"); // U+1F3AC, outside the basic plane
    return out;
}

// The id also fills the two text fields after the parent, since the tree tests look at ids, parent
// links and positions.
LibraryCollection collection(const QString& id, std::optional<QString> parent, qint64 position = 0)
{
    return {id, std::move(parent), id, id, position, {}, {}};
}

// A chain c1 <- c2 <- ... <- cN.
QList<LibraryCollection> chain(int length)
{
    // chain(3) gives c1 without a parent, c2 under c1 and c3 under c2, so the depth of cN is N.
    QList<LibraryCollection> out;
    for (int i = 1; i <= length; ++i)
        out.append(collection(QStringLiteral("c%1").arg(i),
                              i == 1 ? std::nullopt : std::optional<QString>(QStringLiteral("c%1").arg(i - 1))));
    return out;
}

} // namespace

TEST(CollectionNamePolicyTest, NamesAreCleanedComposedAndFoldedIntoTheirKeys)
{
    const CollectionNamePolicy policy;
    struct Case {
        QString input, name, key;
    } cases[] = {
        {QStringLiteral("  Road\t\u00A0trips   2024 "), QStringLiteral("Road trips 2024"), QStringLiteral("road trips 2024")},
        {QStringLiteral("Straße"), QStringLiteral("Straße"), QStringLiteral("strasse")},
        {QStringLiteral("STRASSE"), QStringLiteral("STRASSE"), QStringLiteral("strasse")},
        {QStringLiteral("O\uFB03ce"), QStringLiteral("O\uFB03ce"), QStringLiteral("office")},
        {QStringLiteral("Office"), QStringLiteral("Office"), QStringLiteral("office")},
        // A decomposed é is stored composed, so both spellings are one name.
        {QStringLiteral("Caf" "e\u0301"), QStringLiteral("Caf\u00E9"), QStringLiteral("caf\u00E9")},
        {QStringLiteral("Caf\u00E9"), QStringLiteral("Caf\u00E9"), QStringLiteral("caf\u00E9")},
        {QStringLiteral("CONSOLE"), QStringLiteral("CONSOLE"), QStringLiteral("console")},
        {QStringLiteral("COM10"), QStringLiteral("COM10"), QStringLiteral("com10")},
        {QStringLiteral("a<b>:\"|?*"), QStringLiteral("a<b>:\"|?*"), QStringLiteral("a<b>:\"|?*")},
        {emoji(120), emoji(120), emoji(120)},
    };
    for (const Case& c : cases) {
        const NormalizedCollectionName n = policy.normalize(c.input);
        EXPECT_EQ(n.name, c.name) << c.input.toStdString();
        EXPECT_EQ(n.key, c.key) << c.input.toStdString();
    }
}

TEST(CollectionNamePolicyTest, RefusedNamesNameTheFirstRuleTheyBreak)
{
    // The order of the checks shows where a name breaks two rules: ".." also ends with a period
    // but is reported as reserved. U+3000 counts as blank, so the first name is empty after
    // trimming. 121 emoji are one over the limit. Windows device names are matched without regard
    // to case and also with an extension, as "con.mp3" shows.
    struct Case {
        QString input, message;
    } cases[] = {
        {QStringLiteral(" \t\u3000 "), QStringLiteral("Collection name cannot be empty")},
        {emoji(121), QStringLiteral("Collection name is limited to 120 characters")},
        {QStringLiteral("."), QStringLiteral("Collection name is reserved")},
        {QStringLiteral(".."), QStringLiteral("Collection name is reserved")},
        {QStringLiteral("a/b"), QStringLiteral("Collection name contains invalid characters")},
        {QStringLiteral("a\\b"), QStringLiteral("Collection name contains invalid characters")},
        {QStringLiteral("a\u0001b"), QStringLiteral("Collection name contains invalid characters")},
        {QStringLiteral("notes."), QStringLiteral("Collection name cannot end with a space or period")},
        {QStringLiteral("con.mp3"), QStringLiteral("Collection name is reserved by Windows")},
        {QStringLiteral("Lpt9"), QStringLiteral("Collection name is reserved by Windows")},
        {QStringLiteral("NUL"), QStringLiteral("Collection name is reserved by Windows")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeError(c.input), c.message) << c.input.toStdString();
}

TEST(CollectionTreePolicyTest, DepthWalksParentsAndRefusesCyclesMissingLinksAndDepthNine)
{
    const CollectionTreePolicy tree;
    // No id stands for the top level, which has depth 0 and needs no entry in the list.
    EXPECT_EQ(tree.depthOf(std::nullopt, {}), 0);
    EXPECT_EQ(tree.depthOf(QStringLiteral("c1"), chain(8)), 1);
    EXPECT_EQ(tree.depthOf(QStringLiteral("c8"), chain(8)), 8);
    // The depth itself is dropped here; an empty string means that depthOf did not throw.
    auto failure = [&](const QString& id, const QList<LibraryCollection>& list) {
        try {
            tree.depthOf(id, list);
        } catch (const FormatException& e) {
            return e.message();
        }
        return QString();
    };
    // Eight levels are the most a tree may have: c8 passed above with depth 8, and c9 is one too
    // deep.
    EXPECT_EQ(failure(QStringLiteral("c9"), chain(9)), QStringLiteral("Collection hierarchy is too deep"));
    EXPECT_EQ(failure(QStringLiteral("zz"), chain(2)), QStringLiteral("Collection no longer exists"));
    // a and b are each other's parent, so a walk upwards from either would not reach a collection
    // without a parent.
    const QList<LibraryCollection> cycle{collection(QStringLiteral("a"), QStringLiteral("b")),
                                         collection(QStringLiteral("b"), QStringLiteral("a"))};
    EXPECT_EQ(failure(QStringLiteral("a"), cycle), QStringLiteral("Collection hierarchy contains a cycle"));

    // The possible ancestor comes first and the collection to look up second: c5 leads over c4, c3
    // and c2 to c1, but c1 has no parent to follow.
    EXPECT_TRUE(tree.isDescendant(QStringLiteral("c1"), QStringLiteral("c5"), chain(5)));
    EXPECT_FALSE(tree.isDescendant(QStringLiteral("c5"), QStringLiteral("c1"), chain(5)));
    EXPECT_FALSE(tree.isDescendant(QStringLiteral("c3"), QStringLiteral("c3"), chain(5)));
    // The walk from a goes to b and back to a without meeting x. It has to end with false here,
    // where depthOf throws.
    EXPECT_FALSE(tree.isDescendant(QStringLiteral("x"), QStringLiteral("a"), cycle));
}

TEST(CollectionTreePolicyTest, TreeOrdersSiblingsByPositionThenIdAndDropsWhatCannotBeReached)
{
    const CollectionTreePolicy tree;
    // The order is mixed on purpose. z comes first with position 0; a and b share position 1, so
    // the id decides although b is listed earlier. The orphan's parent is not in the list, and p
    // and q point at each other, so no path from the top level leads to these three.
    const QList<LibraryCollection> list{
        collection(QStringLiteral("b"), std::nullopt, 1),         collection(QStringLiteral("a"), std::nullopt, 1),
        collection(QStringLiteral("z"), std::nullopt, 0),         collection(QStringLiteral("a2"), QStringLiteral("a"), 5),
        collection(QStringLiteral("a1"), QStringLiteral("a"), 2), collection(QStringLiteral("orphan"), QStringLiteral("gone")),
        collection(QStringLiteral("p"), QStringLiteral("q")),     collection(QStringLiteral("q"), QStringLiteral("p")),
    };
    const QList<LibraryCollectionNode> nodes = tree.buildTree(list);
    QStringList top;
    for (const auto& n : nodes)
        top << n.collection.id;
    EXPECT_EQ(top, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b")}));
    // Stops the test here if a child is missing, so the next two lines do not index past the end.
    ASSERT_EQ(nodes[1].children.size(), 2);
    EXPECT_EQ(nodes[1].children[0].collection.id, QStringLiteral("a1"));
    EXPECT_EQ(nodes[1].children[1].collection.id, QStringLiteral("a2"));

    // The chain of eight nests below a single top node. Unreachable entries are dropped without a
    // word, but a ninth level throws.
    EXPECT_EQ(tree.buildTree(chain(8)).size(), 1);
    EXPECT_THROW(tree.buildTree(chain(9)), FormatException);
}

TEST(LibraryPathPolicyTest, PathsCompareByteForByteAfterCleaning)
{
    // Both strings look the same, but é is one code point here and a letter plus combining accent
    // below. Paths are not composed as collection names are, because file systems that compare
    // bytes hold these as two different entries.
    const QString nfc = QStringLiteral("/lib/Caf\u00E9");
    const QString nfd = QStringLiteral("/lib/Cafe\u0301");
    EXPECT_FALSE(LibraryPathPolicy::samePath(nfc, nfd));
    EXPECT_FALSE(LibraryPathPolicy::samePath(QStringLiteral("/lib/Music"), QStringLiteral("/lib/music")));
    // The "." falls away, ".." cancels b, and the trailing slash is dropped.
    EXPECT_EQ(LibraryPathPolicy::resolve(QStringLiteral("/lib/a/./b/../c/")), QStringLiteral("/lib/a/c"));
    EXPECT_EQ(LibraryPathPolicy::resolve(QStringLiteral("rel/x")), QDir::current().absoluteFilePath(QStringLiteral("rel/x")));
    EXPECT_TRUE(LibraryPathPolicy::isSameOrWithin(QStringLiteral("/lib/a/b"), QStringLiteral("/lib/a/")));
    // Containment goes by whole path segments: "/lib/ab" starts with the text "/lib/a" but is its
    // sibling.
    EXPECT_FALSE(LibraryPathPolicy::isSameOrWithin(QStringLiteral("/lib/ab"), QStringLiteral("/lib/a")));
    // The way from /lib/a to /lib/b/x has to begin with a step up, which is what climbsOut looks
    // for.
    EXPECT_TRUE(LibraryPathPolicy::climbsOut(LibraryPathPolicy::relative(QStringLiteral("/lib/b/x"), QStringLiteral("/lib/a"))));
    EXPECT_EQ(LibraryPathPolicy::relative(QStringLiteral("/lib/a"), QStringLiteral("/lib/a")), QStringLiteral("."));
}

TEST(LibraryPathPolicyTest, FolderAndFileLimitsCountBytesAtTheirEdges)
{
    const LibraryPathPolicy policy;
    // "/" + names of 200 bytes joined: build a folder of an exact byte length.
    auto folderOf = [](int bytes) {
        QString path;
        // Each pass adds a slash and 200 letters, 201 bytes, which keeps every name below the
        // limit of 255. For 3840 bytes, 19 passes give 3819; one more slash and 20 letters fill
        // the rest. Thus the total length alone decides the results.
        while (path.toUtf8().size() + 201 <= bytes)
            path += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        path += QLatin1Char('/') + QString(bytes - int(path.toUtf8().size()) - 1, QLatin1Char('e'));
        return path;
    };
    // Checks the helper itself first, since the edge cases below mean nothing if its length is off
    // by one.
    ASSERT_EQ(folderOf(3840).toUtf8().size(), 3840);
    EXPECT_NO_THROW(policy.ensureCollectionDirectory(folderOf(3840)));
    EXPECT_THROW(policy.ensureCollectionDirectory(folderOf(3841)), ValidationException);
    // A name of 255 bytes fits, 256 does not; two-byte characters count twice.
    EXPECT_NO_THROW(policy.ensureCollectionDirectory(QStringLiteral("/lib/") + QString(255, QLatin1Char('n'))));
    // 128 characters of two bytes each make 256 bytes, one over the limit, although the character
    // count is far below it.
    EXPECT_THROW(policy.ensureCollectionDirectory(QStringLiteral("/lib/") + QString(128, QChar(0x00E9))),
                 ValidationException);

    // A file path may be 4095 bytes long, more than the 3840 allowed for a folder, which leaves
    // room for files in the deepest folder. The last case is a short path that fails on its
    // 256-byte name alone.
    EXPECT_TRUE(policy.fileFits(folderOf(4095)));
    EXPECT_FALSE(policy.fileFits(folderOf(4096)));
    EXPECT_FALSE(policy.fileFits(QStringLiteral("/lib/") + QString(256, QLatin1Char('f'))));
}

TEST(LibraryMediaItemTest, TitlesExtensionsAndResolutionFollowTheFileWhenTheDownloadSaysNothing)
{
    LibraryMediaItem item;
    item.filename = QStringLiteral("Clip.final.MP4");
    DownloadEntity download;
    // A title of blanks counts as no title, so the filename is shown without its last extension:
    // "Clip.final.MP4" becomes "Clip.final".
    download.title = QStringLiteral("   ");
    item.download = download;
    EXPECT_EQ(item.displayTitle(), QStringLiteral("Clip.final"));
    EXPECT_EQ(item.fileExtension(), QStringLiteral(".mp4"));
    // A leading dot starts a name and not an extension, so this file has no extension and is not
    // audio.
    item.filename = QStringLiteral(".mp3");
    EXPECT_EQ(item.fileExtension(), QString());
    EXPECT_FALSE(item.isAudio());
    item.filename = QStringLiteral("a.FLAC");
    EXPECT_TRUE(item.isAudio());

    LibraryMediaMetadata metadata;
    metadata.width = 1920;
    // Width alone gives no resolution; both sides have to be known.
    EXPECT_FALSE(metadata.resolution());
    metadata.height = 1080;
    EXPECT_EQ(metadata.resolution(), QStringLiteral("1920 x 1080"));
    EXPECT_EQ(libraryEnumText(LibrarySort::sizeLargest), QStringLiteral("LibrarySort.sizeLargest"));
}
