// The TikTok download profile: its stored JSON, what a stored value reads as, the fields a change
// may and may not make, the formats it picks from a post, and the saved default profile.
#include "core/storage/preferences_store.h"
#include "features/source_analysis/data/tiktok_download_profile_repository.h"
#include "features/source_analysis/domain/entities/tiktok_profile_qualities.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Takes a profile from struct to JSON and back, then through a preference key and a notifier. The
// value tests compare toJsonText, tryFromJson and copyWith with literal expectations, and the
// selection test feeds a profile and a post's formats to selectTikTokProfileQualities. The store
// test works on real files in a temporary environment, and its steps build on each other: a bad
// value is stored, a notifier reads it, apply replaces it, and a second store reopens the file.
// Stored literals pass through a helper that yields an empty object for text that does not parse,
// so a mistyped literal would read as a value without a kind.
QJsonValue parsed(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(TikTokDownloadOptions, TheDefaultProfileIsWrittenInItsFixedOrder)
{
    // The comparison is byte for byte, so key order and the written-out null both count.
    // QJsonObject sorts its keys, so this order has to come from toJsonText itself.
    EXPECT_EQ(TikTokDownloadOptions{}.toJsonText(),
              QByteArray(R"({"kind":"tiktok_outputs","version":2,"hdVideo":true,"sdVideo":false,"watermarkedVideo":false,)"
                         R"("mp3Audio":false,"photos":true,"saveLocation":null,"createLibraryFolder":true})"));
    // The preset travels in the same object but is not part of the struct: the object still reads
    // as the plain default profile, and the preset comes out through its own reader.
    const QJsonObject withPreset = TikTokDownloadOptions{}.toJson(QJsonObject{{"format", "mp4"}});
    EXPECT_EQ(TikTokDownloadOptions::advancedPresetFromJson(withPreset), (QJsonObject{{"format", "mp4"}}));
    EXPECT_EQ(TikTokDownloadOptions::tryFromJson(withPreset), TikTokDownloadOptions{});
    EXPECT_EQ(TikTokDownloadOptions::advancedPresetFromJson(QJsonObject{{"advancedPreset", QJsonObject{}}}), std::nullopt)
        << "only a profile carries a preset";
}

TEST(TikTokDownloadOptions, WhatAStoredValueReadsAs)
{
    TikTokDownloadOptions mp3Only;
    mp3Only.hdVideo = false;
    mp3Only.photos = false;
    mp3Only.mp3Audio = true;
    TikTokDownloadOptions located;
    located.saveLocation = QStringLiteral("/media/Tik Tok");
    TikTokDownloadOptions flat;
    flat.createLibraryFolder = false;
    struct Case {
        const char* json;
        std::optional<TikTokDownloadOptions> expected;
    };
    // The rows differ from an accepted profile by one point each where possible. A missing sdVideo
    // reads as false, but a missing mp3Audio voids the whole value, as does a string for hdVideo.
    // A save location is trimmed, and a blank or a number counts as none. Version 9 is read like
    // any other, and a null folder switch gives the default, true.
    const std::vector<Case> cases = {
        {R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":true})", TikTokDownloadOptions{}},
        {R"({"kind":"tiktok_outputs","hdVideo":false,"sdVideo":null,"mp3Audio":true,"photos":false})", mp3Only},
        {R"({"kind":"tiktok_outputs","hdVideo":true,"photos":true})", std::nullopt},
        {R"({"kind":"tiktok_outputs","hdVideo":false,"sdVideo":false,"watermarkedVideo":false,"mp3Audio":false,"photos":false})",
         std::nullopt},
        {R"({"kind":"other","hdVideo":true,"mp3Audio":false,"photos":true})", std::nullopt},
        {R"({"hdVideo":true,"mp3Audio":false,"photos":true})", std::nullopt},
        {R"({"kind":"tiktok_outputs","hdVideo":"yes","mp3Audio":false,"photos":true})", std::nullopt},
        {R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":true,"saveLocation":"   "})", TikTokDownloadOptions{}},
        {R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":true,"saveLocation":"  /media/Tik Tok "})", located},
        {R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":true,"saveLocation":7})", TikTokDownloadOptions{}},
        {R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":true,"createLibraryFolder":false})", flat},
        {R"({"kind":"tiktok_outputs","version":9,"hdVideo":true,"mp3Audio":false,"photos":true,"createLibraryFolder":null})",
         TikTokDownloadOptions{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TikTokDownloadOptions::tryFromJson(parsed(c.json)), c.expected) << c.json;
    // A wrongly typed folder switch throws instead of giving nullopt, so a caller of tryFromJson
    // has two kinds of refusal to handle.
    EXPECT_THROW(TikTokDownloadOptions::tryFromJson(parsed(
                     R"({"kind":"tiktok_outputs","hdVideo":true,"mp3Audio":false,"photos":true,"createLibraryFolder":"no"})")),
                 std::exception);
}

TEST(TikTokDownloadOptions, AChangeNeverLeavesTheProfileWithoutOutputs)
{
    TikTokDownloadOptions hdOnly;
    // With photos off, hdVideo is the one output left, so turning it off alone would leave none.
    hdOnly.photos = false;
    hdOnly.saveLocation = QStringLiteral("/media");
    EXPECT_EQ(hdOnly.copyWith({.hdVideo = false, .createLibraryFolder = false}), hdOnly)
        << "the whole change is refused, the folder switch included";
    // The check looks at the result of the whole change: hdVideo may go because photos arrives in
    // the same call.
    const TikTokDownloadOptions photosOnly = hdOnly.copyWith({.hdVideo = false, .photos = true});
    EXPECT_FALSE(photosOnly.hdVideo);
    EXPECT_TRUE(photosOnly.photos);
    // An empty optional given explicitly clears the location, while a field left out keeps it. The
    // change type has to tell these two apart.
    EXPECT_EQ(hdOnly.copyWith({.saveLocation = std::optional<QString>{}}).saveLocation, std::nullopt);
    EXPECT_EQ(hdOnly.copyWith({}).saveLocation, QStringLiteral("/media"));
}

Quality format(const char* id)
{
    Quality q;
    q.encryptedUrl = QString::fromLatin1(id);
    q.qualityText = q.encryptedUrl;
    return q;
}

TEST(TikTokProfileQualities, TheChosenOutputsInThePostsOrderEachOnce)
{
    VideoInfo photoPost;
    // Audio sits between two photos and the HD video appears twice, so both a regrouped result and
    // a kept repeat would show.
    photoPost.availableQualities = {format("gallerydl:tiktok:photo:1"), format("gallerydl:tiktok:audio"),
                                    format("gallerydl:tiktok:photo:2"), format("gallerydl:tiktok:video:hd"),
                                    format("gallerydl:tiktok:video:hd"), format("gallerydl:tiktok:photo:3")};
    TikTokDownloadOptions soundAndPhotos;
    soundAndPhotos.hdVideo = false;
    soundAndPhotos.mp3Audio = true;
    QStringList ids;
    for (const Quality& q : selectTikTokProfileQualities(photoPost, soundAndPhotos))
        ids << q.encryptedUrl;
    EXPECT_EQ(ids, (QStringList{"gallerydl:tiktok:photo:1", "gallerydl:tiktok:audio", "gallerydl:tiktok:photo:2",
                                "gallerydl:tiktok:photo:3"}));
    // Photos are off and hdVideo is on by default, so the two equal HD selectors are the sole
    // candidates.
    TikTokDownloadOptions hd;
    hd.photos = false;
    EXPECT_EQ(selectTikTokProfileQualities(photoPost, hd).size(), 1) << "a repeated selector counts once";
    // The post offers no SD format, and the HD one is not taken in its place.
    TikTokDownloadOptions sdOnly = hd.copyWith({.hdVideo = false, .sdVideo = true});
    EXPECT_TRUE(selectTikTokProfileQualities(photoPost, sdOnly).isEmpty());
}

class TikTokProfileStore : public TempEnvTest {};

TEST_F(TikTokProfileStore, SavedAndABadStoredValueIsLeftAsItIs)
{
    auto preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
    const QString key = QString::fromLatin1(TikTokDownloadProfileRepository::kPreferenceKey);
    // An ASSERT, because everything below assumes that the unreadable text is really in the store.
    ASSERT_TRUE(preferences->setString(key, QStringLiteral("{not json")));
    auto repository = std::make_shared<TikTokDownloadProfileRepository>(preferences);
    TikTokDownloadProfileNotifier notifier(repository);
    EXPECT_EQ(notifier.state(), TikTokDownloadOptions{});
    EXPECT_EQ(preferences->getString(key), QStringLiteral("{not json")) << "reading never rewrites";

    TikTokDownloadOptions chosen;
    chosen.mp3Audio = true;
    chosen.saveLocation = QStringLiteral("/media/tiktok");
    int changes = 0;
    QObject::connect(&notifier, &TikTokDownloadProfileNotifier::stateChanged, [&] { ++changes; });
    awaitTask(notifier.apply(chosen));
    EXPECT_EQ(notifier.state(), chosen);
    EXPECT_EQ(changes, 1);
    PreferencesStore reopened(preferences->filePath());
    // The store lives on the stack, so the shared_ptr gets a deleter that does nothing; the
    // default one would delete a stack object.
    EXPECT_EQ(TikTokDownloadProfileRepository(std::shared_ptr<PreferencesStore>(&reopened, [](PreferencesStore*) {})).load(),
              chosen);
    EXPECT_EQ(TikTokDownloadProfileRepository(nullptr).load(), TikTokDownloadOptions{});

    // A store that cannot write: the failure reaches the caller and the state stays.
    env.writeFile(QStringLiteral("blocked"), "a file where a folder should be");
    // The parent of this path is a regular file, so no folder can be made there and the write has
    // to fail.
    auto blocked = std::make_shared<PreferencesStore>(env.path(QStringLiteral("blocked/preferences.json")));
    TikTokDownloadProfileNotifier stuck(std::make_shared<TikTokDownloadProfileRepository>(blocked));
    EXPECT_THROW(awaitTask(stuck.apply(chosen)), std::exception);
    EXPECT_EQ(stuck.state(), TikTokDownloadOptions{});
}

} // namespace
