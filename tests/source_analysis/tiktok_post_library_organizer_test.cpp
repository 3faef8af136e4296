// A TikTok post's outputs filed into one collection named after the post, on a real library
// database and folder: made by the first filed download, found again for the same post, dropped
// when nothing was filed (also after a failed start), and left alone wherever it does not apply.
#include "features/source_analysis/domain/rules/tiktok_post_library_organizer.h"

#include "library/library_test_support.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class TikTokPostOrganizerTest : public LibraryTest {
protected:
    TikTokPostOrganizerTest() { QDir().mkpath(root); }

    TikTokPostLibraryOrganizer::Arguments arguments(int outputs = 2)
    {
        TikTokPostLibraryOrganizer::Arguments a;
        a.libraryAvailable = true;
        a.libraryRoot = root;
        a.options = TikTokDownloadOptions{};
        a.outputCount = outputs;
        a.repository = repository;
        a.info.url = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");
        a.info.title = QStringLiteral("Harbour dance");
        return a;
    }
    // Runs the organiser over an action that files a download into whatever collection its
    // context carries (creating a provisional one as a download start does) when `file` is set.
    struct Seen {
        std::optional<QString> collectionId;
        bool scoped = false;
    };
    Seen runFiling(TikTokPostLibraryOrganizer::Arguments a, bool file, bool fail = false)
    {
        Seen seen;
        auto repo = repository;
        const QString libraryRoot = root;
        std::function<QCoro::Task<bool>(DownloadCallContext)> action =
            [this, &seen, repo, libraryRoot, file, fail](DownloadCallContext context) -> QCoro::Task<bool> {
            return filingAction(this, &seen, repo, libraryRoot, file, fail, std::move(context));
        };
        const bool result = awaitTask(TikTokPostLibraryOrganizer::run<bool>(std::move(action), std::move(a)));
        EXPECT_TRUE(result);
        return seen;
    }
    static QCoro::Task<bool> filingAction(TikTokPostOrganizerTest* self, Seen* seen,
                                          std::shared_ptr<LibraryRepositoryImpl> repo, QString libraryRoot, bool file,
                                          bool fail, DownloadCallContext context)
    {
        const std::shared_ptr<LibraryOrganizationScope> scope = LibraryOrganizationContext::currentScope(context);
        seen->scoped = scope != nullptr;
        if (!scope)
            co_return true;
        QCoro::Task<std::optional<QString>> resolving =
            scope->resolveCollectionId([repo, libraryRoot](LibraryProvisionalCollection c) -> QCoro::Task<QString> {
                QCoro::Task<Result<LibraryCollection>> creating =
                    repo->createProvisionalCollection(c.id, libraryRoot, c.name, c.parentId);
                const Result<LibraryCollection> created = co_await std::move(creating);
                co_return created.dataOrThrow().id;
            });
        seen->collectionId = co_await std::move(resolving);
        if (fail)
            throw std::runtime_error("the second output did not start");
        if (file && seen->collectionId)
            self->completedDownload(self->root + QStringLiteral("/incoming"), QStringLiteral("clip.mp4"), seen->collectionId);
        co_return true;
    }
    QList<LibraryCollection> collections() { return ok(repository->getCollections()); }
};

TEST_F(TikTokPostOrganizerTest, WhereItDoesNotApplyTheActionRunsInTheCallersContext)
{
    const auto bound = std::make_shared<LibraryOrganizationScope>();
    bound->m_collectionId = QStringLiteral("col_execution");
    struct Case {
        const char* name;
        std::function<void(TikTokPostLibraryOrganizer::Arguments&)> change;
        bool scoped;
    };
    const Case cases[] = {
        {"one output", [](auto& a) { a.outputCount = 1; }, false},
        {"no library folder asked", [](auto& a) { a.options = a.options.copyWith({.createLibraryFolder = false}); }, false},
        {"no library in this brand", [](auto& a) { a.libraryAvailable = false; }, false},
        {"an execution chose the collection", [&](auto& a) { a.context = LibraryOrganizationContext::runWithScope({}, bound); }, true},
    };
    for (const Case& c : cases) {
        TikTokPostLibraryOrganizer::Arguments a = arguments();
        c.change(a);
        const Seen seen = runFiling(a, false);
        EXPECT_EQ(seen.scoped, c.scoped) << c.name;
        EXPECT_EQ(seen.collectionId, c.scoped ? std::optional<QString>(QStringLiteral("col_execution")) : std::nullopt)
            << c.name;
        EXPECT_TRUE(collections().isEmpty()) << c.name;
    }
}

TEST_F(TikTokPostOrganizerTest, ThePostsCollectionIsMadeByItsFirstFileAndFoundAgainForTheSamePost)
{
    const LibraryCollection trips = create(QStringLiteral("Trips"));
    TikTokPostLibraryOrganizer::Arguments a = arguments();
    a.destinationCollectionId = trips.id;
    const Seen first = runFiling(a, true);
    ASSERT_TRUE(first.collectionId);
    QList<LibraryCollection> all = collections();
    ASSERT_EQ(all.size(), 2);
    const auto made = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.id == *first.collectionId; });
    ASSERT_NE(made, all.end());
    EXPECT_EQ(made->name, QStringLiteral("TikTok - @ann - 7301234567890"));
    EXPECT_EQ(made->parentId, trips.id);
    EXPECT_TRUE(first.collectionId->startsWith(QStringLiteral("col_")));

    // The same post again, into the same place: the same collection, no second one.
    const Seen second = runFiling(a, true);
    EXPECT_EQ(second.collectionId, first.collectionId);
    EXPECT_EQ(collections().size(), 2);
    // At the top level the name is free again: a collection of its own there.
    a.destinationCollectionId.reset();
    const Seen top = runFiling(a, true);
    EXPECT_NE(top.collectionId, first.collectionId);
    EXPECT_EQ(collections().size(), 3);
}

TEST_F(TikTokPostOrganizerTest, ACollectionNothingWasFiledIntoIsDroppedAlsoWhenTheStartFailed)
{
    // Made but left empty.
    runFiling(arguments(), false);
    EXPECT_TRUE(collections().isEmpty());
    // Made, then the start failed: the failure reaches the caller and the collection is gone.
    Seen seen;
    auto repo = repository;
    const QString libraryRoot = root;
    std::function<QCoro::Task<bool>(DownloadCallContext)> failing = [&, repo, libraryRoot](DownloadCallContext context) {
        return filingAction(this, &seen, repo, libraryRoot, true, true, std::move(context));
    };
    EXPECT_THROW(awaitTask(TikTokPostLibraryOrganizer::run<bool>(std::move(failing), arguments())), std::runtime_error);
    EXPECT_TRUE(seen.collectionId);
    EXPECT_TRUE(collections().isEmpty());
}

TEST_F(TikTokPostOrganizerTest, ThePostsNameComesFromItsAddressElseItsTitle)
{
    VideoInfo info;
    info.title = QStringLiteral("Harbour: dance?");
    struct Case {
        QString url;
        QString name;
    };
    const Case cases[] = {
        {QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890"), QStringLiteral("TikTok - @ann - 7301234567890")},
        {QStringLiteral("https://www.tiktok.com/@ann%2Eb/PHOTO/42?lang=en"), QStringLiteral("TikTok - @ann.b - 42")},
        {QStringLiteral("https://vm.tiktok.com/ZMabc/"), QStringLiteral("TikTok - Harbour_ dance_")},
    };
    for (const Case& c : cases) {
        info.url = c.url;
        EXPECT_EQ(TikTokPostLibraryOrganizer::collectionName(info), c.name) << c.url.toStdString();
    }
    // Cut at 120 code points where the cut ends in a dot: the dot goes, and the library takes it.
    info.url = QStringLiteral("https://vm.tiktok.com/ZMabc/");
    info.title = QString(110, QLatin1Char('a')) + QStringLiteral(".b");
    const QString cut = TikTokPostLibraryOrganizer::collectionName(info);
    EXPECT_EQ(cut, QStringLiteral("TikTok - ") + QString(110, QLatin1Char('a')));
    EXPECT_NO_THROW(CollectionNamePolicy().normalize(cut));
}

} // namespace
