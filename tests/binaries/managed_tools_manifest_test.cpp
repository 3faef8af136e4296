/*
 * Checks which managed tools manifests the parser accepts and with which message it refuses the
 * others, and adds a few checks of the tool catalogue. Each manifest is built from valid entries
 * and then altered in one place by a callback, so a refusal can be traced to that change.
 * parseError turns the outcome into text, where an empty string means the manifest was accepted.
 */
#include "core/binaries/binary_type.h"
#include "core/binaries/managed_tools_manifest.h"
#include "core/errors/general_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvo;

namespace {

// The parser gets this address beside the body, and the tool addresses are judged against it:
// another scheme, host or port is refused.
const QUrl kManifestUrl(QStringLiteral("https://media.tarvo.app/media-tools/linux-x64/manifest.json"));

// Builds an entry that just passes: the size is exactly the tool's minimum, so one byte less is an
// error. The signature is 64 arbitrary bytes, which is enough because parse is given no key and
// can check the length but not the signature itself.
QJsonObject entry(BinaryType type)
{
    const QByteArray signature(64, 's');
    QJsonObject object{{"id", binaryTypeId(type)},
                       {"version", "2026.01.01"},
                       {"url", "https://media.tarvo.app/tools/" + binaryManifestFileName(type)},
                       {"filename", binaryManifestFileName(type)},
                       {"size", double(binaryMinimumSize(type))},
                       {"sha256_after_signing", QString(64, 'a')},
                       {"signature", QString::fromLatin1(signature.toBase64())}};
    if (type == BinaryType::ffmpeg)
        object.insert("ffprobe_signature", QString::fromLatin1(signature.toBase64()));
    return object;
}

// The change is applied to the array before it is serialised, so it can add, remove or replace
// entries, including ones that are not objects.
QByteArray manifest(const std::function<void(QJsonArray&)>& change = {}, const QString& platform = "linux-x64")
{
    QJsonArray tools;
    for (BinaryType type : kAllBinaryTypes)
        tools.append(entry(type));
    if (change)
        change(tools);
    return QJsonDocument(QJsonObject{{"schema_version", 1}, {"platform", platform}, {"tools", tools}}).toJson();
}

// Catches FormatException alone; another kind of exception escapes and fails the test.
QString parseError(const QByteArray& body)
{
    try {
        ManagedToolsManifest::parse(body, kManifestUrl);
        return {};
    } catch (const FormatException& e) {
        return e.message();
    }
}

void setField(QJsonArray& tools, int index, const QString& key, const QJsonValue& value)
{
    // toObject() returns a copy, so the altered object has to be written back into the array.
    QJsonObject object = tools[index].toObject();
    object.insert(key, value);
    tools[index] = object;
}

TEST(ManagedToolsManifestTest, AcceptsTheFourToolsAndIgnoresWhatItDoesNotKnow)
{
    const auto infos = ManagedToolsManifest::parse(manifest([](QJsonArray& tools) {
        tools.append(QJsonObject{{"id", "aria2"}, {"version", "1"}});
        tools.append(42);
        // Copied from the valid first entry and then given an empty version, which would be
        // refused in first place. The parse succeeds because the first entry for an id is the one
        // that counts.
        QJsonObject laterYtDlp = tools[0].toObject();
        laterYtDlp.insert("version", "");  // a later entry of a tool is not even validated
        tools.append(laterYtDlp);
        // The query is not part of the file name check: the last path segment is still "yt-dlp",
        // and the address is kept with its query.
        setField(tools, 0, "url", "https://media.tarvo.app/tools/yt-dlp?build=7");
    }), kManifestUrl);
    ASSERT_EQ(infos.size(), 4u);
    const BinaryInfo& ffmpeg = infos.at(BinaryType::ffmpeg);
    EXPECT_TRUE(ffmpeg.isArchive);
    EXPECT_EQ(ffmpeg.archiveEntryPath, QStringLiteral("ffmpeg"));
    EXPECT_EQ(ffmpeg.signature.size(), 64);
    EXPECT_EQ(ffmpeg.ffprobeSignature.size(), 64);
    EXPECT_FALSE(infos.at(BinaryType::deno).isArchive);
    EXPECT_EQ(infos.at(BinaryType::ytDlp).url, QStringLiteral("https://media.tarvo.app/tools/yt-dlp?build=7"));
    EXPECT_EQ(infos.at(BinaryType::ytDlp).allUrls(), QStringList{infos.at(BinaryType::ytDlp).url});
}

TEST(ManagedToolsManifestTest, RefusesInvalidEntriesWithTheirMessages)
{
    struct Case {
        const char* name;
        std::function<void(QJsonArray&)> change;
        QString expected;
    };
    const QString entryError = QStringLiteral("Invalid managed yt-dlp entry");
    const QString urlError = QStringLiteral("Invalid managed yt-dlp URL");
    // The entries follow the order of kAllBinaryTypes, so index 0 is yt-dlp and index 1 FFmpeg.
    // Faults in the address have a message of their own, and a missing tool is reported for the
    // manifest as a whole.
    const Case cases[] = {
        {"upper-case digest", [](QJsonArray& t) { setField(t, 0, "sha256_after_signing", QString(64, 'A')); }, entryError},
        {"one byte under the minimum", [](QJsonArray& t) { setField(t, 0, "size", double(binaryMinimumSize(BinaryType::ytDlp) - 1)); }, entryError},
        {"empty version", [](QJsonArray& t) { setField(t, 0, "version", ""); }, entryError},
        {"other file name", [](QJsonArray& t) { setField(t, 0, "filename", "yt-dlp.exe"); }, entryError},
        {"no signature", [](QJsonArray& t) { QJsonObject o = t[0].toObject(); o.remove("signature"); t[0] = o; }, entryError},
        {"short signature", [](QJsonArray& t) { setField(t, 0, "signature", QString::fromLatin1(QByteArray(10, 's').toBase64())); }, entryError},
        {"another last segment", [](QJsonArray& t) { setField(t, 0, "url", "https://media.tarvo.app/tools/yt-dlp.sh"); }, urlError},
        {"plain http", [](QJsonArray& t) { setField(t, 0, "url", "http://media.tarvo.app/tools/yt-dlp"); }, urlError},
        {"another host", [](QJsonArray& t) { setField(t, 0, "url", "https://evil.example/tools/yt-dlp"); }, urlError},
        {"another port", [](QJsonArray& t) { setField(t, 0, "url", "https://media.tarvo.app:8443/tools/yt-dlp"); }, urlError},
        {"three tools", [](QJsonArray& t) { t.removeAt(3); }, QStringLiteral("Managed tools manifest is incomplete")},
        {"FFprobe unsigned", [](QJsonArray& t) { QJsonObject o = t[1].toObject(); o.remove("ffprobe_signature"); t[1] = o; },
         QStringLiteral("Invalid managed ffmpeg entry")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseError(manifest(c.change)), c.expected) << c.name;

    // Another platform and a body that is not an object share one message, while a known header
    // without a tools array gets a different one.
    EXPECT_EQ(parseError(manifest({}, "windows-x64")), QStringLiteral("Unsupported managed tools manifest"));
    EXPECT_EQ(parseError("[1]"), QStringLiteral("Unsupported managed tools manifest"));
    EXPECT_EQ(parseError(R"({"schema_version":1,"platform":"linux-x64"})"), QStringLiteral("Managed tools list is missing"));
}

TEST(BinaryCatalogueTest, MirrorChainOnlyForGithubReleases)
{
    EXPECT_TRUE(githubMirrorChain(QStringLiteral("https://example.com/a.zip")).isEmpty());
    const QString release = QStringLiteral("https://github.com/owner/repo/releases/download/v1/model.bin");
    const QStringList chain = githubMirrorChain(release);
    ASSERT_EQ(chain.size(), 2);
    // A mirror address is the mirror's own prefix, a slash and the complete release address, so
    // the original can be read off its end.
    for (const QString& url : chain) {
        EXPECT_TRUE(url.endsWith(QLatin1Char('/') + release)) << url.toStdString();
        EXPECT_TRUE(url.startsWith(QLatin1String("https://")));
    }
    EXPECT_NE(chain[0], chain[1]);
    EXPECT_EQ(binaryTypeFromId(QStringLiteral("gallery-dl")), BinaryType::galleryDl);
    // The tools folder lies beside the executable: the last part of the path is replaced by
    // "tools".
    EXPECT_EQ(BundledBinaryLocator::toolsDirectoryFor(QStringLiteral("/opt/tarvo/tarvo")), QStringLiteral("/opt/tarvo/tools"));
}

} // namespace
