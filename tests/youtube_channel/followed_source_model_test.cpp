/*
 * Pins down the plain rules that followed sources rest on: how a storage id carries its platform,
 * which handle a channel shows, how the time of the last check reads, and how settings survive
 * being stored as text. The tests build their values in place and compare results, with no
 * database and no widgets. The one piece of shared state is the process-wide Localization
 * instance, which the last-checked test switches from English to Spanish and back to English
 * before it ends.
 */
#include "core/l10n/localization.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"

#include "core/errors/general_errors.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// An id without a recognised prefix counts as YouTube and is returned whole. That is why
// "Tiktok:987", with its capital T, keeps its prefix in the bare id while "tiktok:987" gives
// "987".
TEST(FollowedSourceIdentityTest, PrefixesAreExactAndCaseSensitive)
{
    struct Case {
        QString id;
        FollowedSourcePlatform platform;
        QString bare;
    };
    const Case cases[] = {
        {QStringLiteral("UC123"), FollowedSourcePlatform::youtube, QStringLiteral("UC123")},
        {QStringLiteral("tiktok:987"), FollowedSourcePlatform::tiktok, QStringLiteral("987")},
        {QStringLiteral("Tiktok:987"), FollowedSourcePlatform::youtube, QStringLiteral("Tiktok:987")},
        {QStringLiteral("instagram:owner1"), FollowedSourcePlatform::instagram, QStringLiteral("owner1")},
        {QStringLiteral("instagram:"), FollowedSourcePlatform::instagram, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FollowedSourceIdentity::platformOf(c.id), c.platform) << c.id.toStdString();
        // The id "instagram:" has nothing after its prefix. The expected QString() is null, but Qt
        // compares null and empty strings as equal, so either form passes.
        EXPECT_EQ(FollowedSourceIdentity::sourceIdOf(c.id), c.bare) << c.id.toStdString();
    }
}

TEST(FollowedSourceIdentityTest, StorageIdsTrimAndRefuseBlanks)
{
    // The blanks go before the prefix is added: "  7001 " becomes "tiktok:7001", so the same
    // creator pasted with stray spaces maps to one storage id.
    EXPECT_EQ(FollowedSourceIdentity::tiktokStorageId(QStringLiteral("  7001 ")), QStringLiteral("tiktok:7001"));
    EXPECT_EQ(FollowedSourceIdentity::instagramStorageId(QStringLiteral("owner")), QStringLiteral("instagram:owner"));
    // The exception is caught by hand so its name, message and value can be read. FAIL() returns
    // from the test, so a call that does not throw cannot slip past.
    try {
        FollowedSourceIdentity::tiktokStorageId(QStringLiteral("   "));
        FAIL() << "blank creator id accepted";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("canonicalCreatorId"));
        EXPECT_EQ(e.message(), QStringLiteral("TikTok creator ID is required"));
        // The value reported is the text as passed in, three blanks, and not its trimmed form.
        EXPECT_EQ(e.invalidValue(), QStringLiteral("   "));
    }
    try {
        FollowedSourceIdentity::instagramStorageId(QString());
        FAIL() << "empty profile id accepted";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("canonicalProfileId"));
        EXPECT_EQ(e.message(), QStringLiteral("Instagram profile ID is required"));
    }
}

TEST(FollowedSourceIdentityTest, RecognisesPlatformHosts)
{
    EXPECT_TRUE(FollowedSourceIdentity::isTikTokUrl(QStringLiteral(" https://www.tiktok.com/@someone ")));
    EXPECT_TRUE(FollowedSourceIdentity::isTikTokUrl(QStringLiteral("https://TIKTOK.COM/@someone")));
    // "nottiktok.com" ends in the same letters as the real host, so a bare suffix comparison would
    // wrongly accept it. The match has to respect the dot between labels.
    EXPECT_FALSE(FollowedSourceIdentity::isTikTokUrl(QStringLiteral("https://nottiktok.com/@someone")));
    EXPECT_TRUE(FollowedSourceIdentity::isInstagramUrl(QStringLiteral("https://www.instagram.com/someone/")));
    EXPECT_TRUE(FollowedSourceIdentity::isInstagramUrl(QStringLiteral("https://WWW.INSTAGRAM.COM/someone/")));
    EXPECT_TRUE(FollowedSourceIdentity::isInstagramUrl(QStringLiteral("https://instagr.am/p/x")));
    // The bracket opens an IPv6 host that is not closed, so the URL cannot be parsed. The answer
    // is a plain false, not an exception.
    EXPECT_FALSE(FollowedSourceIdentity::isInstagramUrl(QStringLiteral("http://[broken")));
    EXPECT_FALSE(FollowedSourceIdentity::isInstagramUrl(QStringLiteral("https://www.youtube.com/@someone")));
}

TEST(ChannelInfoTest, HandleComesFromThePageUrlElseTheUploaderId)
{
    ChannelInfo info{.id = QStringLiteral("UC1"), .title = QStringLiteral("Name")};
    // The handle is the path segment that starts with "@". The tab after it and the query are
    // dropped, and it wins over the uploader id set on the next line.
    info.webpageUrl = QStringLiteral("https://www.youtube.com/@name/videos?x=1");
    info.uploaderId = QStringLiteral("other");
    EXPECT_EQ(info.channelHandle(), QStringLiteral("@name"));
    info.webpageUrl = QStringLiteral("https://www.youtube.com/@name?x=1");
    EXPECT_EQ(info.channelHandle(), QStringLiteral("@name"));

    // This path has no "@" segment, so the uploader id is used. It gains an "@" when it lacks one:
    // "other" gives "@other", while "@already" stays as it is.
    info.webpageUrl = QStringLiteral("https://www.youtube.com/channel/UC1");
    EXPECT_EQ(info.channelHandle(), QStringLiteral("@other"));
    info.uploaderId = QStringLiteral("@already");
    EXPECT_EQ(info.channelHandle(), QStringLiteral("@already"));
    // An empty uploader id counts the same as an absent one. Without that rule the handle would
    // come out as a lone "@".
    info.uploaderId = QString();
    EXPECT_EQ(info.channelHandle(), std::nullopt);
    info.uploaderId.reset();
    EXPECT_EQ(info.channelHandle(), std::nullopt);
}

TEST(ChannelInfoTest, TextFormNamesEveryField)
{
    const ChannelInfo info{.id = QStringLiteral("UC1"), .title = QStringLiteral("T"), .videoCount = 4,
                           .webpageUrl = QStringLiteral("https://x")};
    // Absent optional fields are written as null, so the text keeps the same fields in the same
    // order whatever is set.
    EXPECT_EQ(info.toString(), QStringLiteral("ChannelInfo(id: UC1, title: T, uploader: null, uploaderId: null, "
                                              "thumbnail: null, description: null, subscriberCount: null, "
                                              "videoCount: 4, webpageUrl: https://x)"));
    ChannelInfo other = info;
    // Equal values must hash equally, or lookups in a QSet or QHash would miss. Unequal values are
    // compared with != alone, since their hashes may legitimately collide.
    EXPECT_EQ(qHash(other), qHash(info));
    other.videoCount = 5;
    EXPECT_NE(other, info);
}

TEST(SubscribedChannelTest, DisplayHandle)
{
    SubscribedChannel channel{.channelName = QStringLiteral("Name")};
    EXPECT_EQ(channel.displayHandle(), QStringLiteral("Name"));
    // An empty handle falls back to the channel's name just as a missing one does.
    channel.channelHandle = QString();
    EXPECT_EQ(channel.displayHandle(), QStringLiteral("Name"));
    channel.channelHandle = QStringLiteral("@h");
    EXPECT_EQ(channel.displayHandle(), QStringLiteral("@h"));
    channel.channelHandle = QStringLiteral("h");
    EXPECT_EQ(channel.displayHandle(), QStringLiteral("@h"));
}

TEST(SubscribedChannelTest, LastCheckedDisplayCountsWholeUnits)
{
    // The present moment is passed in, so the expected texts do not depend on the machine's clock.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    struct Case {
        // Negative when the check lies in the future, as after a clock change; that reads as "Just
        // now".
        qint64 secondsAgo;
        QString text;
    };
    // The values sit on both sides of the unit boundaries and are rounded down: 86399 seconds is
    // still 23 hours, 86400 is one day, and 65 days at 30 to a month is 2 months.
    const Case cases[] = {
        {-300, QStringLiteral("Just now")},
        {59, QStringLiteral("Just now")},
        {60, QStringLiteral("1m ago")},
        {59 * 60, QStringLiteral("59m ago")},
        {60 * 60, QStringLiteral("1h ago")},
        {24 * 3600 - 1, QStringLiteral("23h ago")},
        {24 * 3600, QStringLiteral("1d ago")},
        {29 * 86400, QStringLiteral("29d ago")},
        {30 * 86400, QStringLiteral("1mo ago")},
        {65 * 86400, QStringLiteral("2mo ago")},
    };
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    SubscribedChannel channel;
    EXPECT_EQ(channel.lastCheckedDisplay(now), QStringLiteral("Not checked yet"));
    for (const Case& c : cases) {
        channel.lastChecked = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(channel.lastCheckedDisplay(now), c.text) << c.secondsAgo;
    }
    // In the user's language, months counted as that language counts them.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("es")));
    // The same 65 days need the plural "meses" and the 31 days below the singular "mes", so the
    // count must reach the translation and not just be pasted before a fixed word.
    channel.lastChecked = now.addSecs(-65 * 86400);
    EXPECT_EQ(channel.lastCheckedDisplay(now), QStringLiteral("hace 2 meses"));
    channel.lastChecked = now.addSecs(-31 * 86400);
    EXPECT_EQ(channel.lastCheckedDisplay(now), QStringLiteral("hace 1 mes"));
    channel.lastChecked = now.addSecs(-5 * 60);
    EXPECT_EQ(channel.lastCheckedDisplay(now), QStringLiteral("hace 5 min"));
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

TEST(SubscriptionValuesTest, StoredTextsReadBackAndUnknownTextsFallBack)
{
    EXPECT_EQ(parseScanSchedule(QStringLiteral("every3Days")), SubscriptionScanSchedule::every3Days);
    EXPECT_EQ(scanInterval(SubscriptionScanSchedule::every3Days), std::chrono::hours(72));
    // Matching is exact: "Daily" is not the stored spelling, so it falls back to hourly, as a
    // missing value does.
    EXPECT_EQ(parseScanSchedule(QStringLiteral("Daily")), SubscriptionScanSchedule::hourly);
    EXPECT_EQ(parseScanSchedule(std::nullopt), SubscriptionScanSchedule::hourly);
    // Manual has no interval at all, so callers must handle the empty optional and not expect a
    // zero duration.
    EXPECT_EQ(scanInterval(SubscriptionScanSchedule::manual), std::nullopt);
    // The list is written out by hand, so a schedule added to the enum is covered here once it is
    // added to this list too.
    for (auto s : {SubscriptionScanSchedule::hourly, SubscriptionScanSchedule::every3Hours,
                   SubscriptionScanSchedule::every6Hours, SubscriptionScanSchedule::every12Hours,
                   SubscriptionScanSchedule::daily, SubscriptionScanSchedule::every3Days,
                   SubscriptionScanSchedule::manual})
        EXPECT_EQ(parseScanSchedule(toDbString(s)), s);

    EXPECT_EQ(watchModeFromDbString(QStringLiteral("notifyAndAutoDownload")), SubscriptionWatchMode::notifyAndAutoDownload);
    // Unknown text falls back to the mode that downloads nothing by itself, so an unreadable
    // setting cannot start downloads.
    EXPECT_EQ(watchModeFromDbString(QStringLiteral("auto")), SubscriptionWatchMode::notifyOnly);
    EXPECT_EQ(readStateFromDbString(QStringLiteral("seen")), SubscriptionReadState::seen);
    EXPECT_EQ(readStateFromDbString(QStringLiteral("SEEN")), SubscriptionReadState::unread);
    for (auto a : {SubscriptionAdmissionState::notRequested, SubscriptionAdmissionState::admitting,
                   SubscriptionAdmissionState::admitted, SubscriptionAdmissionState::failed})
        EXPECT_EQ(admissionStateFromDbString(toDbString(a)), a);
    EXPECT_EQ(admissionStateFromDbString(QStringLiteral("queued")), SubscriptionAdmissionState::notRequested);
}

} // namespace
} // namespace tarvo
