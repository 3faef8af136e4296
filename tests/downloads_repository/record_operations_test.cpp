/*
 * Drives the repository against a real database and checks what its writes leave in the record:
 * status, progress, stored error, priority, source identity and playlist order. Tests create
 * records through the fixture, change them through the repository and read them back; where a
 * state must be reached without the repository's guards, setStatus writes the column directly.
 * Calls on local go one layer lower, where a refusal comes back as false or as an exception
 * instead of a failed Result. ok and failureOf keep apart a write that succeeds without touching
 * the row and one that reports a failure.
 */
#include <gtest/gtest.h>
#include "downloads_repository/repository_fixture.h"

#include "core/database/queries/user_playlist_queries.h"
#include "features/downloads/domain/entities/download_call_context.h"

#include <QFileInfo>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using RecordTest = RepositoryTest;

// The nested folder is made by createDownload itself, since the fixture only passes its path. The
// second half follows one watch through a status write, a progress write, an insert and a delete.
TEST_F(RecordTest, CreateMakesTheFolderAndWatchEmitsAfterEveryChange)
{
    const DownloadEntity created = create(download_method::ytdlp, "clip.mp4", "new/nested");
    EXPECT_TRUE(QFileInfo(env.path("new/nested")).isDir());
    EXPECT_EQ(created.status, DownloadStatus::pending);
    EXPECT_EQ(created.filename, "clip.mp4");
    EXPECT_EQ(read(created.id), created);

    std::unique_ptr<DownloadListWatch> watch = repository->watchAllDownloads();
    QList<QList<DownloadEntity>> seen;
    QObject::connect(watch.get(), &DownloadListWatch::changed, [&](const DownloadList& l) { seen << l.toList(); });
    watch->start();
    // Starting the watch delivers the present list once, before any change. The counts below build
    // on that first emission.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    ASSERT_EQ(seen.last().size(), 1);

    // Each change is seen, in order, as the current list. The emission may already arrive while
    // the change itself is awaited, so the count is taken before it.
    const auto afterChange = [&](const std::function<void()>& change, auto check) {
        // Exactly one more emission is expected for a change. If two arrived before the count was
        // looked at, the equality below would not hold and the wait would run out.
        const qsizetype before = seen.size();
        change();
        ASSERT_TRUE(waitUntil([&] { return seen.size() == before + 1; }));
        check(seen.last());
    };
    afterChange([&] { ok(repository->updateDownloadStatus(created.id, DownloadStatus::downloading)); },
                [](const auto& l) { EXPECT_EQ(l[0].status, DownloadStatus::downloading); });
    // The arguments are downloaded bytes, speed and total. The bytes are accepted because the step
    // before made the record active.
    afterChange([&] { ok(repository->updateDownloadProgress(created.id, 500, 50, 1000)); },
                [](const auto& l) {
                    EXPECT_EQ(l[0].downloadedBytes, 500);
                    EXPECT_EQ(l[0].totalBytes, 1000);
                });
    // Set inside the change and read by the delete after it, so both lambdas capture it by
    // reference and their order matters.
    qint64 second = 0;
    afterChange([&] { second = create(download_method::native, "b.bin").id; },
                [&](const auto& l) { EXPECT_EQ(l.size(), 2); });
    afterChange([&] { ok(repository->deleteDownload(second)); },
                [&](const auto& l) {
                    ASSERT_EQ(l.size(), 1);
                    EXPECT_EQ(l[0].id, created.id);
                });
}

// A folder that exists but cannot be written must be refused at creation, with a message of its
// own, before any download starts.
TEST_F(RecordTest, CreateRefusesAFolderWithoutWritePermission)
{
    const QString folder = env.path("locked");
    QDir().mkpath(folder);
    // Reading and entering stay allowed, so write permission is the only thing the folder lacks.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(folder).isWritable())
        GTEST_SKIP() << "running with privileges that ignore folder permissions";
    CreateDownloadRequest request{.url = "https://media.test/a", .filename = "a.mp4", .savePath = folder};
    EXPECT_EQ(failureOf(repository->createDownload(request)), "No write permission to download folder");
    // The owner gets write permission back, as entries of a folder without it cannot be added or
    // removed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(RecordTest, ARecordMadeInATikTokPostScopeCarriesThePostIdentity)
{
    // The address has a space at both ends. It is trimmed before it is stored as the collection
    // URL, and its last path segment, 7301, becomes the source id.
    const DownloadCallContext call = DownloadCallContext{}.forTikTokPost(" https://www.tiktok.com/@a/video/7301 ");
    CreateDownloadRequest request{.url = "https://media.test/t.mp4", .filename = "t.mp4", .savePath = env.path("tt")};
    request.sourceIdentity = call.sourceIdentity;
    const DownloadEntity created = ok(repository->createDownload(request));
    const DownloadEntity stored = read(created.id);
    EXPECT_EQ(stored.sourceKind, "tiktok_post");
    EXPECT_EQ(stored.sourceId, "7301");
    EXPECT_EQ(stored.sourceSelectionId, call.sourceIdentity->sourceSelectionId);
    // The selection id is checked by its form and against the scope's own value, not against a
    // literal.
    EXPECT_TRUE(isTikTokPostSelectionId(stored.sourceSelectionId));
    EXPECT_EQ(stored.sourceCollectionUrl, "https://www.tiktok.com/@a/video/7301");

    // Outside a scope the four fields stay empty.
    const DownloadEntity plain = create(download_method::ytdlp, "plain.mp4");
    EXPECT_FALSE(plain.sourceKind.has_value());
    EXPECT_FALSE(plain.sourceSelectionId.has_value());
}

// A cancelled record refuses late writes in two ways. A move to downloading reports a failure, so
// that a start can stop, while progress, completion and failure writes succeed and change nothing.
TEST_F(RecordTest, GuardedWritesNeverMoveACancelledRecord)
{
    const DownloadEntity d = create();
    ok(repository->updateDownloadStatus(d.id, DownloadStatus::downloading));
    ok(repository->updateDownloadProgress(d.id, 100, 10, 1000));
    ok(repository->cancelDownload(d.id));
    ASSERT_EQ(read(d.id).status, DownloadStatus::cancelled);

    // Late writes of engines that have not noticed the cancel yet.
    ok(repository->updateDownloadProgress(d.id, 900, 99, 0));
    EXPECT_EQ(failureOf(repository->updateDownloadStatus(d.id, DownloadStatus::downloading)),
              "The download changed state before it could start.");
    // ok here means only that no error came back; the reads below show that neither the status nor
    // the error text was written.
    ok(repository->updateDownloadStatus(d.id, DownloadStatus::completed));
    ok(repository->failDownload(d.id, "late failure"));
    ok(repository->completeDownload(d.id, 1000, 1000));
    // The projection names a job this record was never tied to, so it must pass without an error
    // and without touching the row.
    awaitFuture(local->projectDaemonDownload("no-such-job", 0, 1, 1, 1, DownloadStatus::failed));

    const DownloadEntity after = read(d.id);
    EXPECT_EQ(after.status, DownloadStatus::cancelled);
    // The values from before the cancel remain: 100 bytes at speed 10, not the 900 and 99 of the
    // late progress write.
    EXPECT_EQ(after.downloadedBytes, 100);
    EXPECT_EQ(after.speed, 10);
    EXPECT_EQ(after.errorMessage, std::nullopt);

    // Only a compare-and-set that names "cancelled" moves it.
    const QList<DownloadStatus> fromCancelled{DownloadStatus::cancelled};
    // An empty list of expected statuses matches no status; it does not stand for any status.
    EXPECT_FALSE(awaitFuture(local->transitionDownloadStatusIfCurrent({}, d.id, DownloadStatus::queued)));
    EXPECT_FALSE(awaitFuture(
        local->transitionDownloadStatusIfCurrent({DownloadStatus::paused}, d.id, DownloadStatus::queued)));
    EXPECT_TRUE(awaitFuture(local->transitionDownloadStatusIfCurrent(fromCancelled, d.id, DownloadStatus::queued)));
    EXPECT_EQ(read(d.id).status, DownloadStatus::queued);
}

// For a paused record, progress of 700 of 2000 bytes leaves downloadedBytes at 0 but still stores
// the total of 2000.
TEST_F(RecordTest, ProgressIsWrittenOnlyWhileActiveButTheTotalAlways)
{
    const DownloadEntity d = create();
    setStatus(d.id, DownloadStatus::paused);
    ok(repository->updateDownloadProgress(d.id, 700, 70, 2000));
    const DownloadEntity paused = read(d.id);
    EXPECT_EQ(paused.downloadedBytes, 0);
    EXPECT_EQ(paused.totalBytes, 2000);
}

// A download outlives the screen that started it and may outlive the database too (a test's
// database, or the program's at the end): its later writes and reads fail like those of a closed
// database instead of reaching the freed one.
TEST_F(RecordTest, WritesOfADownloadThatOutlivesItsDatabaseFailAsClosed)
{
    const DownloadEntity d = create();
    // Only the database goes. The repository and the data source built on it live on and must
    // report the closed state as a failed Result for writes and reads alike.
    database.reset();
    const QString closed = QStringLiteral("The database is closed");
    EXPECT_TRUE(failureOf(repository->updateTempDirPath(d.id, env.path(QStringLiteral("work")))).contains(closed));
    EXPECT_TRUE(failureOf(repository->updateDownloadProgress(d.id, 700, 70, 2000)).contains(closed));
    EXPECT_TRUE(failureOf(repository->updateDownloadStatus(d.id, DownloadStatus::failed, QStringLiteral("x"))).contains(closed));
    EXPECT_TRUE(failureOf(repository->getDownloadById(d.id)).contains(closed));
}

// commitCompletionIfActive yields a plain bool instead of a Result, hence await and not ok. False
// means the status was not an active one and the completion was not applied.
TEST_F(RecordTest, CompletionAppliesOnlyFromAnActiveStatus)
{
    const DownloadEntity d = create();
    for (DownloadStatus s : {DownloadStatus::queued, DownloadStatus::waitingForNetwork, DownloadStatus::failed}) {
        setStatus(d.id, s);
        EXPECT_FALSE(await(repository->commitCompletionIfActive(d.id, 10, 10))) << toDbString(s).toStdString();
    }
    setStatus(d.id, DownloadStatus::downloading);
    // Stores a total of 4096 and a speed of 1, so the checks below can tell a kept total and a
    // cleared speed from defaults.
    ok(repository->updateDownloadProgress(d.id, 5, 1, 4096));
    EXPECT_TRUE(await(repository->commitCompletionIfActive(d.id, 4096, 0, QStringLiteral("final.mp4"))));
    const DownloadEntity done = read(d.id);
    EXPECT_EQ(done.status, DownloadStatus::completed);
    EXPECT_EQ(done.totalBytes, 4096); // a total of 0 keeps the stored one
    EXPECT_EQ(done.filename, "final.mp4");
    EXPECT_EQ(done.speed, 0);
}

// The stored text has the form code:detail. A given code becomes the prefix; without one, a
// message that already starts with a known code stays as it is, and other text gets the prefix
// unknown.
TEST_F(RecordTest, FailureTextsAreStoredAsCodeAndDetail)
{
    // The first four fields are what goes in, the last two what the record must hold afterwards.
    struct Case {
        const char* method;
        const char* folder;
        QString message;
        std::optional<DownloadErrorCode> code;
        DownloadStatus status;
        QString stored;
    };
    const QList<Case> cases{
        {"ytdlp", "videos", "plain words", std::nullopt, DownloadStatus::failed, "unknown:plain words"},
        {"ytdlp", "videos", "ffmpegError:merge broke", std::nullopt, DownloadStatus::failed, "ffmpegError:merge broke"},
        {"ytdlp", "videos", "net down", DownloadErrorCode::networkOffline, DownloadStatus::waitingForNetwork,
         "networkOffline:net down"},
        // A one-shot POST cannot wait for the network: it fails.
        {"ytdlp_post_once", "videos", "net down", DownloadErrorCode::networkOffline, DownloadStatus::failed,
         "networkOffline:net down"},
        // Nothing of a vault download's message is kept.
        {"native", "vault/inbox/r1", "/home/me/secret.mp4 broke", DownloadErrorCode::diskFull,
         DownloadStatus::failed, "diskFull:vault_download_failed"},
    };
    // Each case gets a new record, since a failure already written would change the status the
    // next case starts from.
    for (const Case& c : cases) {
        const DownloadEntity d = create(QString::fromLatin1(c.method), "f.mp4", QString::fromLatin1(c.folder));
        ok(repository->failDownload(d.id, c.message, std::nullopt, c.code));
        const DownloadEntity after = read(d.id);
        EXPECT_EQ(after.status, c.status) << c.message.toStdString();
        EXPECT_EQ(after.errorMessage, c.stored);
        // Reading the code back from the record must agree with parsing the stored text, so writer
        // and parser are held to the same form.
        EXPECT_EQ(after.errorCode(), DownloadErrorCodeX::fromStoredMessage(c.stored));
    }

    // The stored-error rule applies to failed and waitingForNetwork writes only.
    const DownloadEntity d = create();
    // The same word is kept bare for paused and becomes unknown:plain for failed.
    ok(repository->updateDownloadStatus(d.id, DownloadStatus::paused, QStringLiteral("plain")));
    EXPECT_EQ(read(d.id).errorMessage, "plain");
    ok(repository->updateDownloadStatus(d.id, DownloadStatus::failed, QStringLiteral("plain")));
    EXPECT_EQ(read(d.id).errorMessage, "unknown:plain");
    EXPECT_EQ(read(d.id).errorCode(), DownloadErrorCode::unknown);
    EXPECT_EQ(read(d.id).errorDetail(), "plain");
    ok(repository->updateDownloadStatus(d.id, DownloadStatus::failed, QString()));
    EXPECT_EQ(read(d.id).errorMessage, "");
}

// A lookup by id treats a missing record as a failure, while a lookup by browser intent id
// succeeds with no value. Callers have to handle the two differently.
TEST_F(RecordTest, MissingRecordsAndRecurrenceRulesOfVaultDownloads)
{
    EXPECT_EQ(failureOf(repository->getDownloadById(404)), "Download not found");
    EXPECT_EQ(ok(repository->getDownloadByBrowserIntentId("nobody")), std::nullopt);
    EXPECT_EQ(failureOf(repository->updateLocation(404, "a", "/b")), "Download not found");

    // Nothing in the fixture's request speaks of a vault except the save folder.
    const DownloadEntity vault = create(download_method::native, "v.mp4", "vault/inbox/r9");
    EXPECT_EQ(failureOf(repository->updateRecurrenceRuleJson(vault.id, QStringLiteral("{\"type\":\"daily\"}"))),
              "vault_recurring_schedule_unsupported");
    // Removing the rule stays allowed; only setting one is refused.
    ok(repository->updateRecurrenceRuleJson(vault.id, QString()));
}

TEST_F(RecordTest, PriorityOfADaemonOwnedRecordGoesToTheDaemonFirst)
{
    const DownloadEntity own = create();
    const DownloadEntity daemonOwned = create(download_method::native, "d.bin");
    // From here on the record counts as daemon-owned, which is what sends its priority change to
    // the daemon too.
    awaitFuture(local->prepareDaemonOwnership("cmd-1", daemonOwned.id));
    ok(repository->updatePriority(daemonOwned.id, -3));
    ok(repository->updatePriority(own.id, 4));
    // The hyphen belongs to the log format and is no minus sign: the record's priority -3 reaches
    // the daemon as 10. The single entry also shows that the other record's change sent no engine
    // command.
    EXPECT_EQ(*calls, QStringList{QStringLiteral("daemon.priority-10 %1").arg(daemonOwned.id)});
    EXPECT_EQ(read(daemonOwned.id).priority, -3);
    EXPECT_EQ(read(own.id).priority, 4);
    EXPECT_EQ(ok(repository->getDaemonOwnedDownloadIds()), QSet<qint64>{daemonOwned.id});
}

// Playlist edits are checked by the resulting order. A reorder that carries a revision is refused
// once the playlist has changed since, while one without a revision applies to the present state.
TEST_F(RecordTest, UserPlaylistReorderDetectsRevisionConflicts)
{
    const qint64 a = create(download_method::ytdlp, "a.mp4").id;
    const qint64 b = create(download_method::ytdlp, "b.mp4").id;
    const qint64 c = create(download_method::ytdlp, "c.mp4").id;

    // Three refusals before anything is made: no ids, a title of blanks only, and a playlist id
    // that does not exist.
    EXPECT_EQ(failureOf(repository->addToUserPlaylist({})), "addToUserPlaylist called with no downloadIds");
    EXPECT_EQ(failureOf(repository->addToUserPlaylist({a}, std::nullopt, QStringLiteral("  "))),
              "New playlist requires a non-empty title");
    EXPECT_EQ(failureOf(repository->addToUserPlaylist({a}, QStringLiteral("user_gone"))),
              "Playlist user_gone no longer exists");

    // The repeated a is counted once, so four ids add three members, and the title loses its outer
    // blanks.
    const UserPlaylistWriteResult made =
        ok(repository->addToUserPlaylist({a, b, c, a}, std::nullopt, QStringLiteral(" Mix ")));
    EXPECT_EQ(made.addedCount, 3);
    EXPECT_EQ(made.title, "Mix");
    EXPECT_TRUE(made.playlistId.startsWith("user_"));

    const auto order = [&] {
        QList<qint64> ids;
        for (const UserPlaylistMembership& m : ok(repository->getUserPlaylistMemberships()))
            ids << m.downloadId;
        return ids;
    };
    // Listed members come first in the given order, the unknown id 999 is skipped, and b, which is
    // not listed, follows at the end.
    ok(repository->reorderUserPlaylist({c, 999, a}, made.playlistId));
    EXPECT_EQ(order(), (QList<qint64>{c, a, b}));

    // A reorder prepared against an older revision loses to the change made since.
    const qint64 revision = std::get<qint64>(awaitFuture(database->run<db::SqlValue>([&](db::SqliteConnection& con) {
        return con.selectValue("SELECT revision FROM user_playlists WHERE id = ?", {made.playlistId});
    })));
    // Moves b to the front, which gives b, c, a, and makes the revision read above out of date.
    ok(repository->reorderUserPlaylist({b}, made.playlistId));
    EXPECT_THROW(awaitFuture(local->reorderUserPlaylistAtRevision(revision, {a, b, c}, made.playlistId)),
                 db::PlaylistRevisionConflict);
    // The refused reorder must leave no trace: the order is still that of the last accepted one.
    EXPECT_EQ(order(), (QList<qint64>{b, c, a}));

    EXPECT_EQ(failureOf(repository->deleteUserPlaylist("mine")), "Expected user playlist id, got mine");
    EXPECT_EQ(failureOf(repository->reorderUserPlaylist({a}, "user_gone")), "user_playlist_not_found");
    // An empty reorder succeeds even for a playlist that does not exist, unlike the one before it
    // with an id in it.
    ok(repository->reorderUserPlaylist({}, "user_gone"));
    ok(repository->renameUserPlaylist(made.playlistId, " Renamed "));
    EXPECT_EQ(ok(repository->getUserPlaylists()),
              (QList<UserPlaylistSummary>{{3, made.playlistId, QStringLiteral("Renamed")}}));
    EXPECT_EQ(failureOf(repository->renameUserPlaylist("user_gone", "x")), "Playlist user_gone no longer exists");
}

} // namespace
