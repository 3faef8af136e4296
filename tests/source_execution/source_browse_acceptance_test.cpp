// The acceptance a source dialog's picks become: which submissions are one-click single requests,
// where the execution files its media and what its folder and player playlist are called.

#include "features/source_execution/domain/rules/source_browse_acceptance.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

SourceSelectedEntry sbaPick(const QString& id)
{
    SourceSelectedEntry pick;
    pick.key = {VideoPlatform::youtube, id};
    pick.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + id;
    pick.title = QStringLiteral("Clip ") + id;
    pick.hasStableMediaIdentity = true;
    return pick;
}

SourceBrowseDownloadSubmission sbaSubmission(SourceKind kind, QList<SourceSelectedEntry> picks = {sbaPick("a")})
{
    SourceBrowseDownloadSubmission submission;
    submission.browse.platform = VideoPlatform::youtube;
    submission.browse.kind = kind;
    submission.browse.url = QStringLiteral("https://www.youtube.com/@source/videos");
    submission.browse.title = QStringLiteral("Source");
    submission.selection = std::move(picks);
    return submission;
}

TEST(SourceBrowseAcceptance, OnlyAOneClickStartOfOneMediaIsASingleRequest)
{
    const struct {
        SourceKind kind;
        bool heroRequest;
        bool single;
    } cases[] = {
        {SourceKind::singleMedia, true, true},
        {SourceKind::singleMedia, false, false},
        {SourceKind::channel, true, false},
        {SourceKind::fixedCollection, true, false},
    };
    for (const auto& c : cases) {
        const SourceExecutionAcceptance built =
            sourceBrowseAcceptanceOf(sbaSubmission(c.kind), QStringLiteral("/downloads"), c.heroRequest);
        const QString what = QStringLiteral("kind %1, one click %2").arg(int(c.kind)).arg(c.heroRequest);
        EXPECT_EQ(built.executionId.startsWith(QLatin1String("hero-")), c.single) << qPrintable(what);
        EXPECT_EQ(built.submissionId.startsWith(QLatin1String("hero-")), c.single) << qPrintable(what);
        EXPECT_NE(built.executionId, built.submissionId) << qPrintable(what);
        ASSERT_EQ(built.items.size(), 1) << qPrintable(what);
    }
    // Each acceptance is a new execution: pressing twice never replays the first.
    const SourceBrowseDownloadSubmission twice = sbaSubmission(SourceKind::singleMedia);
    EXPECT_NE(sourceBrowseAcceptanceOf(twice, QStringLiteral("/d"), true).submissionId,
              sourceBrowseAcceptanceOf(twice, QStringLiteral("/d"), true).submissionId);
}

TEST(SourceBrowseAcceptance, FilesWhereThePresetSaysElseInTheDownloadFolderUnderTheNamesGiven)
{
    SourceBrowseDownloadSubmission named = sbaSubmission(SourceKind::channel, {sbaPick("a"), sbaPick("b")});
    named.folderName = QStringLiteral("  Talks  ");
    named.playerPlaylistName = QStringLiteral(" Evening ");
    SourceExecutionAcceptance built = sourceBrowseAcceptanceOf(named, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.organization.destinationPath, QStringLiteral("/downloads"));
    EXPECT_EQ(built.organization.collectionName, QStringLiteral("Talks"));
    EXPECT_EQ(built.organization.playerPlaylistName, QStringLiteral("Evening"));
    EXPECT_EQ(built.items.size(), 2);
    EXPECT_EQ(built.items[1].position, 1);

    // A blank name files under the source's title; a choice left off makes nothing.
    SourceBrowseDownloadSubmission elsewhere = named;
    elsewhere.preset.saveLocation = QStringLiteral("/media/talks");
    elsewhere.folderName = QStringLiteral("   ");
    elsewhere.createPlayerPlaylist = false;
    built = sourceBrowseAcceptanceOf(elsewhere, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.organization.destinationPath, QStringLiteral("/media/talks"));
    // A folder asked for without a name is named after the source.
    EXPECT_EQ(built.organization.collectionName, named.browse.title.trimmed());
    EXPECT_EQ(built.organization.playerPlaylistName, std::nullopt);
    // With a folder of its own the library's destination wins over the preset's folder; an empty
    // preset folder is no folder.
    built = sourceBrowseAcceptanceOf(elsewhere, QStringLiteral("/downloads"), false, QStringLiteral("/library/Talks"));
    EXPECT_EQ(built.organization.destinationPath, QStringLiteral("/library/Talks"));
    elsewhere.preset.saveLocation = QStringLiteral("  ");
    built = sourceBrowseAcceptanceOf(elsewhere, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.organization.destinationPath, QStringLiteral("/downloads"));
    elsewhere.createPlayerPlaylist = true;
    elsewhere.playerPlaylistName = QString();
    built = sourceBrowseAcceptanceOf(elsewhere, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.organization.playerPlaylistName, named.browse.title.trimmed());
    SourceBrowseDownloadSubmission blankPlaylist = named;
    blankPlaylist.playerPlaylistName = QString();
    blankPlaylist.createFolder = false;
    built = sourceBrowseAcceptanceOf(blankPlaylist, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.organization.collectionName, std::nullopt);
    EXPECT_EQ(built.organization.playerPlaylistName, QStringLiteral("Source"));

    // An author of a platform without player playlists gets none, whatever was asked.
    SourceBrowseDownloadSubmission author = named;
    author.browse.platform = VideoPlatform::tiktok;
    author.browse.kind = SourceKind::author;
    built = sourceBrowseAcceptanceOf(author, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.organization.collectionName, QStringLiteral("Talks"));
    EXPECT_EQ(built.organization.playerPlaylistName, std::nullopt);
}

// The probed source the picks come from is what the execution keeps: its canonical identity, its
// publisher and its own total; without a probe the summary stands in and the picks are the total.
TEST(SourceBrowseAcceptance, TheExecutionKeepsTheProbedSourcesIdentityPublisherAndTotal)
{
    SourceBrowseDownloadSubmission submission = sbaSubmission(SourceKind::channel, {sbaPick("a"), sbaPick("b")});
    SourceBrowseResult probed;
    probed.platform = VideoPlatform::youtube;
    probed.kind = SourceKind::channel;
    probed.sourceUrl = submission.browse.url;
    probed.canonicalId = QStringLiteral("UCsource");
    probed.canonicalUrl = QStringLiteral("https://www.youtube.com/channel/UCsource");
    probed.title = QStringLiteral("Source");
    probed.publisher = SourcePublisher{QStringLiteral("Source Maker")};
    probed.totalCount = 240;
    submission.browse.probed = probed;
    SourceExecutionAcceptance built = sourceBrowseAcceptanceOf(submission, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.canonicalSourceId, QStringLiteral("UCsource"));
    EXPECT_EQ(built.canonicalSourceUrl, QStringLiteral("https://www.youtube.com/channel/UCsource"));
    EXPECT_EQ(built.uploader, QStringLiteral("Source Maker"));
    EXPECT_EQ(built.reportedTotal, 240);
    EXPECT_EQ(built.items.size(), 2);

    submission.browse.probed.reset();
    built = sourceBrowseAcceptanceOf(submission, QStringLiteral("/downloads"), false);
    EXPECT_EQ(built.canonicalSourceId, std::nullopt);
    EXPECT_EQ(built.reportedTotal, 2);
}

} // namespace
} // namespace tarvo
