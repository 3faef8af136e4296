// Where a new download of the library is saved, and the collection its record is filed into when
// it is inserted.
#include "library_test_support.h"

#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/library/data/services/library_download_destinations.h"
#include "features/library/data/services/library_root_service.h"
#include "features/library/domain/repositories/library_destination_resolver.h"
#include "features/library/domain/entities/library_organization_context.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

using namespace tarvo;

// Puts the services that choose a save folder next to a download repository on the same database,
// so a test can follow a choice from the request to the filed row. The members are built in the
// order written: destinations needs roots, and downloads needs downloadsLocal, so those have to
// stay above them.
class LibraryDestinationsTest : public test::LibraryTest {
protected:
    // Makes the folder but does not confirm the root, so forStart gives no destination until a
    // test calls confirm.
    void SetUp() override { QDir().mkpath(root); }

    LibraryDestinationResolver resolver{repository};
    std::shared_ptr<LibraryRootService> roots =
        std::make_shared<LibraryRootService>(datasource, LibraryRootService::InstallLease{}, env.path(QStringLiteral("home")));
    LibraryDownloadDestinations destinations{roots, repository};
    std::shared_ptr<DownloadLocalDataSource> downloadsLocal = std::make_shared<DownloadLocalDataSource>(*database);
    DownloadRepositoryImpl downloads{DownloadRepositoryDependencies{.localDataSource = downloadsLocal}};

    // An empty result is a success without a destination, as for an unconfirmed root; tests that
    // expect a refusal call forStart directly and pass it to failure().
    std::optional<LibraryStartDestination> destination(std::optional<QString> requested = std::nullopt,
                                                        DownloadCallContext context = {})
    {
        return ok(destinations.forStart(root, std::move(requested), std::move(context)));
    }
    // The organization scope travels in the request next to the folder, so that the insert itself
    // can file the record; no separate assignment call follows.
    qint64 startIn(const LibraryStartDestination& where, const QString& name)
    {
        CreateDownloadRequest request;
        request.url = QStringLiteral("https://media.test/") + name;
        request.title = name;
        request.filename = name;
        request.savePath = where.folder;
        request.platform = QStringLiteral("generic");
        request.downloadMethod = QStringLiteral("native");
        request.organization = where.context.organization;
        return ok(downloads.createDownload(request)).id;
    }
};

TEST_F(LibraryDestinationsTest, ResolvingGivesTheCollectionFolderTheRootForNoneOrADeletedOneAndFailsForAGoneFolder)
{
    const LibraryCollection clips = create(QStringLiteral("Clips"));
    EXPECT_EQ(ok(resolver.resolve(clips.id, root)).folder, folder(clips.id));
    EXPECT_EQ(ok(resolver.resolve(std::nullopt, QStringLiteral("  ") + root + QStringLiteral(" "))).folder, root);
    // An id with no record falls back to the root, while a known collection whose folder is
    // missing, checked below, is an error: saving to the root there would part the file from its
    // collection.
    EXPECT_EQ(ok(resolver.resolve(QStringLiteral("col_deleted"), root)).folder, root);
    EXPECT_EQ(failure(resolver.resolve(clips.id, QStringLiteral(" "))), QStringLiteral("Library Root is not configured"));
    ASSERT_TRUE(QDir(folder(clips.id)).removeRecursively());
    EXPECT_EQ(failure(resolver.resolve(clips.id, root)), QStringLiteral("Collection directory is unavailable"));
}

TEST_F(LibraryDestinationsTest, AnExactFolderNamesItsCollectionTheRootNoneAndAnyOtherFolderFails)
{
    const LibraryCollection music = create(QStringLiteral("Music"));
    const LibraryCollection live = create(QStringLiteral("Live"), music.id);
    // An empty optional is a proper answer here, meaning the root itself, and differs from the
    // failure for an unknown folder. A trailing slash or a /./ in the path makes no difference to
    // the match.
    EXPECT_EQ(ok(resolver.resolveCollectionIdForExactPath(root + QStringLiteral("/"), root)), std::nullopt);
    EXPECT_EQ(ok(resolver.resolveCollectionIdForExactPath(folder(live.id), root)), std::optional<QString>(live.id));
    EXPECT_EQ(ok(resolver.resolveCollectionIdForExactPath(root + QStringLiteral("/Music/./"), root)),
              std::optional<QString>(music.id));
    EXPECT_EQ(failure(resolver.resolveCollectionIdForExactPath(root + QStringLiteral("/Elsewhere"), root)),
              QStringLiteral("Selected destination is no longer available"));
    EXPECT_EQ(failure(resolver.resolveCollectionIdForExactPath(QString(), root)),
              QStringLiteral("Download destination is not set"));
}

TEST_F(LibraryDestinationsTest, AScopeCreatesItsNewCollectionOnceForConcurrentCallersAndAgainAfterAFailure)
{
    auto scope = std::make_shared<LibraryOrganizationScope>();
    scope->m_newCollection = LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), QStringLiteral("Batch"), {}};
    const DownloadCallContext context = LibraryOrganizationContext::runWithScope({}, scope);
    EXPECT_EQ(LibraryOrganizationContext::currentCollectionId(DownloadCallContext{}), std::nullopt);
    // The scope already holds a new collection, but no id is reported until its creation has
    // succeeded.
    EXPECT_EQ(LibraryOrganizationContext::currentCollectionId(context), std::nullopt);

    int calls = 0;
    bool fail = true;
    // calls and fail are captured by reference, so the same function can fail first and succeed
    // later while its runs are counted. The 20 ms wait makes it suspend, which leaves the creation
    // unfinished while a second caller arrives.
    LibraryOrganizationScope::Create create = [&calls, &fail](LibraryProvisionalCollection c) -> QCoro::Task<QString> {
        ++calls;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await timer;
        if (fail)
            throw Exception(QStringLiteral("disk full"));
        co_return QString(c.id);
    };
    EXPECT_THROW(test::awaitTask(scope->resolveCollectionId(create)), Exception);
    EXPECT_EQ(calls, 1);
    // A failed creation leaves no id behind, so the next caller tries again.
    EXPECT_EQ(scope->collectionId(), std::nullopt);

    fail = false;
    // A QCoro task starts running when it is called, so both requests are under way before either
    // is awaited. A total of two calls, the failed one and one more, shows that the second request
    // shared the creation of the first.
    QCoro::Task<std::optional<QString>> first = scope->resolveCollectionId(create);
    QCoro::Task<std::optional<QString>> second = scope->resolveCollectionId(create);
    const std::optional<QString> a = test::awaitTask(std::move(first));
    const std::optional<QString> b = test::awaitTask(std::move(second));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(a, scope->m_newCollection->id);
    EXPECT_EQ(b, a);
    // The context was made before the id existed; it reports the id now because it shares the
    // scope.
    EXPECT_EQ(LibraryOrganizationContext::currentCollectionId(context), a);
}

TEST_F(LibraryDestinationsTest, AnUnconfirmedRootFilesNothingAndAConfirmedOneFilesByChoiceScopeOrFolder)
{
    EXPECT_EQ(destination(), std::nullopt);
    ok(roots->confirm(root));

    const std::optional<LibraryStartDestination> plain = destination();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->folder, root);
    const qint64 unsorted = startIn(*plain, QStringLiteral("a.mp4"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collection_assignments WHERE download_id = ?"), {unsorted}), 0);

    const LibraryCollection clips = create(QStringLiteral("Clips"));
    const std::optional<LibraryStartDestination> asked = destination(folder(clips.id));
    ASSERT_TRUE(asked);
    EXPECT_EQ(assignment(startIn(*asked, QStringLiteral("b.mp4"))), clips.id);
    // A missing folder below the root is refused, while a folder outside the root is accepted as
    // it stands, with a null organization, so the download is tied to no collection.
    EXPECT_EQ(failure(destinations.forStart(root, root + QStringLiteral("/Gone"), {})),
              QStringLiteral("Selected destination is no longer available"));
    const QString outside = env.path(QStringLiteral("Elsewhere"));
    const std::optional<LibraryStartDestination> away = destination(outside);
    ASSERT_TRUE(away);
    EXPECT_EQ(away->folder, outside);
    EXPECT_EQ(away->context.organization, nullptr);

    // Two downloads of one batch: one provisional collection, both filed in their insert, and it
    // no longer counts as pending.
    DownloadCallContext batch = LibraryOrganizationContext::run(
        {}, std::nullopt, LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), QStringLiteral("Batch"), {}});
    // Both calls carry the same scope, so the second gets the collection the first one made; the
    // single row and single journal entry below confirm it.
    const std::optional<LibraryStartDestination> one = destination(std::nullopt, batch);
    const std::optional<LibraryStartDestination> two = destination(std::nullopt, batch);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->folder, root + QStringLiteral("/Batch"));
    EXPECT_EQ(two->folder, one->folder);
    const QString batchId = LibraryOrganizationContext::currentScope(batch)->m_newCollection->id;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE name = 'Batch'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_file_operations WHERE collection_id = ?"), {batchId}), 1);
    EXPECT_EQ(assignment(startIn(*one, QStringLiteral("c.mp4"))), batchId);
    EXPECT_EQ(assignment(startIn(*two, QStringLiteral("d.mp4"))), batchId);
    // The inserts have closed the journal row. Discarding afterwards succeeds but leaves the
    // collection in place, since it now holds two items.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_file_operations WHERE collection_id = ?"), {batchId}), 0);
    ok(repository->discardProvisionalCollection(batchId, root));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_collections WHERE id = ?"), {batchId}), 1);
}

} // namespace
