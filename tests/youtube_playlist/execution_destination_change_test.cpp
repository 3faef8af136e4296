// A new destination for an execution whose folder could not be made, on a real database file: it
// is offered only while the organisation waits and the execution makes its own folder, refuses a
// folder it cannot write and an execution that stopped waiting, and otherwise stores the folder
// and runs the execution.
#include "core/errors/app_exception.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/home/presentation/home/execution_destination_change.h"
#include "support/await.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ExecutionDestinationChangeTest : public ExecutionDbTest {
protected:
    ExecutionDestinationChangeTest() : source(std::make_shared<SourceExecutionRepository>(database)) {}

    ExecutionDestinationChangeServices services(std::optional<LibraryDestinationChoice> choice)
    {
        ExecutionDestinationChangeServices s;
        s.chooseDestination = [this, choice](QWidget*, std::optional<QString> preselected)
            -> QCoro::Task<std::optional<LibraryDestinationChoice>> {
            ++asked;
            offered = preselected;
            co_return choice;
        };
        s.collectionForPath = [](QString path) -> QCoro::Task<std::optional<QString>> {
            co_return path.endsWith(QStringLiteral("/Trips")) ? std::optional<QString>(QStringLiteral("col-trips")) : std::nullopt;
        };
        s.folderOf = [this](std::optional<QString> collection) -> QCoro::Task<QString> {
            co_return collection ? env.path(QStringLiteral("Library/") + *collection) : env.path(QStringLiteral("Library"));
        };
        s.canWrite = [this](QString folder) { return folder != env.path(QStringLiteral("Library/col-locked")); };
        const std::shared_ptr<SourceExecutionRepository> repo = source;
        s.retryOrganization = [repo](QString id, QString path) -> QCoro::Task<bool> {
            QFuture<bool> reopening = repo->retryOrganizationPreparation(id, std::optional<std::optional<QString>>(path));
            co_return co_await reopening;
        };
        s.run = [this](QString id) -> QCoro::Task<> {
            ran << id;
            co_return;
        };
        return s;
    }
    void seedWaiting(const QString& id, bool createFolder)
    {
        seedSession(id, QStringLiteral("needs_attention"),
                    {{QStringLiteral("organization_state"), QStringLiteral("needs_attention")},
                     {QStringLiteral("create_folder"), qint64(createFolder ? 1 : 0)},
                     {QStringLiteral("destination_path"), env.path(QStringLiteral("Library/Trips"))}});
    }
    PlaylistExecutionSession session(const QString& id) { return *awaitFuture(repository.getSession(id)); }
    // The failure's code, or "" when it went through.
    QString change(const QString& id, std::optional<LibraryDestinationChoice> choice)
    {
        try {
            awaitTask(changePlaylistExecutionDestination(QPointer<QWidget>(&context), session(id), services(choice)));
        } catch (const Exception& e) {
            return e.message();
        }
        return {};
    }

    std::shared_ptr<SourceExecutionRepository> source;
    QWidget context;
    int asked = 0;
    std::optional<QString> offered;
    QStringList ran;
};

} // namespace

TEST_F(ExecutionDestinationChangeTest, AWaitingExecutionGetsAWritableLibraryFolderAndRunsElseNothingChanges)
{
    const LibraryDestinationChoice trips{LibraryDestinationChoiceType::collection, QStringLiteral("col-new")};
    const LibraryDestinationChoice locked{LibraryDestinationChoiceType::collection, QStringLiteral("col-locked")};

    // Not waiting, or not making its own folder: nothing is asked.
    seedSession(QStringLiteral("ready"), QStringLiteral("active"));
    seedWaiting(QStringLiteral("plain"), false);
    EXPECT_EQ(change(QStringLiteral("ready"), trips), QString());
    EXPECT_EQ(change(QStringLiteral("plain"), trips), QString());
    EXPECT_EQ(asked, 0);

    seedWaiting(QStringLiteral("wait"), true);
    // The user chose nothing: it keeps waiting where it was.
    EXPECT_EQ(change(QStringLiteral("wait"), std::nullopt), QString());
    EXPECT_EQ(offered, QStringLiteral("col-trips")) << "the current folder's collection is preselected";
    EXPECT_EQ(text("SELECT organization_state FROM playlist_execution_sessions WHERE id = 'wait'"), "needs_attention");

    // A folder it cannot write, and one outside the library, are refused without a write.
    EXPECT_EQ(change(QStringLiteral("wait"), locked), QStringLiteral("destination_not_writable"));
    EXPECT_EQ(change(QStringLiteral("wait"), LibraryDestinationChoice{LibraryDestinationChoiceType::computerFolder, std::nullopt}),
              QStringLiteral("external_destination_not_supported_for_library_folder"));
    EXPECT_EQ(text("SELECT destination_path FROM playlist_execution_sessions WHERE id = 'wait'"),
              env.path(QStringLiteral("Library/Trips")));
    EXPECT_TRUE(ran.isEmpty());

    // The new folder is stored, the organisation goes back to work and the execution runs.
    EXPECT_EQ(change(QStringLiteral("wait"), trips), QString());
    EXPECT_EQ(text("SELECT destination_path FROM playlist_execution_sessions WHERE id = 'wait'"),
              env.path(QStringLiteral("Library/col-new")));
    EXPECT_EQ(text("SELECT organization_state FROM playlist_execution_sessions WHERE id = 'wait'"), "pending");
    EXPECT_EQ(sessionState(QStringLiteral("wait")), "preparing");
    EXPECT_EQ(ran, QStringList{QStringLiteral("wait")});

    // Left needs_attention meanwhile (the session read before the user chose): refused.
    seedWaiting(QStringLiteral("late"), true);
    const PlaylistExecutionSession stale = session(QStringLiteral("late"));
    exec(QStringLiteral("UPDATE playlist_execution_sessions SET control_intent = 'cancel' WHERE id = 'late'"));
    QString code;
    try {
        awaitTask(changePlaylistExecutionDestination(QPointer<QWidget>(&context), stale, services(trips)));
    } catch (const Exception& e) {
        code = e.message();
    }
    EXPECT_EQ(code, QStringLiteral("organization_recovery_state_changed"));
    EXPECT_EQ(ran.size(), 1);
}
