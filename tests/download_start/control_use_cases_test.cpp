// The user's pause, resume, cancel and delete commands: each is checked against the record's state
// before the repository acts.
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/domain/usecases/download_control_use_cases.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Puts the four command use cases in front of the fixture's repository, so a case can check three
// things at once: the answer, the calls that reached the engines and the status left in the
// record. A record is created and forced into a status first; the command then runs through
// answer(), which turns any outcome into one string.
class ControlUseCasesTest : public test::RepositoryTest {
protected:
    // The fixture keeps ownership, so the deleter does nothing; a normal one would delete the
    // repository twice. The use cases holding this pointer must not outlive the fixture.
    std::shared_ptr<DownloadRepository> shared()
    {
        return std::shared_ptr<DownloadRepository>(repository.get(), [](DownloadRepository*) {});
    }
    // "<success>", or the refusal's message and data.
    QString answer(QCoro::Task<Result<void>>&& task)
    {
        // Three outcomes are told apart in this order: success, an AppException with its data, and
        // any other exception, which gives its bare message. The data map holds the record's id
        // and status, so a refusal can be matched down to its "[id status]" ending.
        const Result<void> r = test::awaitTask(std::move(task));
        if (r.isSuccess())
            return QStringLiteral("<success>");
        const AppException* e = r.appExceptionOrNull();
        if (!e)
            return r.exceptionOrNull()->message();
        const QVariantMap data = e->data().toMap();
        return QStringLiteral("%1 [%2 %3]")
            .arg(e->message(), data.value(QStringLiteral("downloadId")).toString(), data.value(QStringLiteral("status")).toString());
    }
};

TEST_F(ControlUseCasesTest, EachCommandIsAllowedOnlyInItsStates)
{
    PauseDownloadUseCase pause(shared());
    ResumeDownloadUseCase resume(shared());
    CancelDownloadUseCase cancel(shared());
    DeleteDownloadUseCase remove(shared());
    enum class Command { pause, resume, cancel, remove };
    const struct {
        Command command;
        QString method;
        DownloadStatus status;
        bool allowed;
        const char* refusal;
    } cases[] = {
        {Command::pause, download_method::ytdlp, DownloadStatus::downloading, true, ""},
        {Command::pause, download_method::ytdlp, DownloadStatus::queued, false, "Download cannot be paused in current state: "},
        {Command::pause, download_method::ytdlp, DownloadStatus::paused, false, "Download cannot be paused in current state: "},
        {Command::pause, download_method::ytdlpPostOnce, DownloadStatus::downloading, false,
         "Download cannot be paused in current state: "},
        {Command::resume, download_method::ytdlp, DownloadStatus::failed, true, ""},
        {Command::resume, download_method::nativePostOnce, DownloadStatus::failed, false,
         "Download cannot be resumed in current state: "},
        {Command::resume, download_method::nativePostOnce, DownloadStatus::pending, true, ""},
        {Command::cancel, download_method::ytdlp, DownloadStatus::waitingForNetwork, true, ""},
        {Command::cancel, download_method::ytdlp, DownloadStatus::completed, false,
         "Download cannot be cancelled in current state: "},
        {Command::cancel, download_method::ytdlp, DownloadStatus::cancelled, false,
         "Download cannot be cancelled in current state: "},
        {Command::remove, download_method::ytdlp, DownloadStatus::merging, false, "Download cannot be deleted in current state: "},
        {Command::remove, download_method::ytdlp, DownloadStatus::paused, false, "Download cannot be deleted in current state: "},
        {Command::remove, download_method::ytdlp, DownloadStatus::queued, true, ""},
    };
    // Each case gets a record of its own, so a status left by one command cannot decide the next.
    // The log is cleared after the setup, which leaves only calls the command itself made.
    for (const auto& c : cases) {
        const DownloadEntity d = create(c.method);
        setStatus(d.id, c.status);
        calls->clear();
        QString got;
        switch (c.command) {
        case Command::pause: got = answer(pause.call(d.id)); break;
        case Command::resume: got = answer(resume.call(d.id)); break;
        case Command::cancel: got = answer(cancel.call(d.id)); break;
        case Command::remove: got = answer(remove.call(d.id, false)); break;
        }
        // An allowed command only has to get past the state check. The repository may still fail
        // it for another reason, so success is not demanded here.
        if (c.allowed) {
            EXPECT_FALSE(got.startsWith(QStringLiteral("Download cannot")))
                << toDbString(c.status).toStdString() << ": " << got.toStdString();
        } else {
            EXPECT_TRUE(got.startsWith(QLatin1String(c.refusal))) << got.toStdString();
            EXPECT_TRUE(got.endsWith(QStringLiteral("[%1 %2]").arg(d.id).arg(toDbString(c.status)))) << got.toStdString();
            EXPECT_TRUE(calls->isEmpty()) << "a refusal never reaches the engines";
            EXPECT_EQ(read(d.id).status, c.status);
        }
    }
    // The table creates 13 records, so 999 names none of them.
    EXPECT_TRUE(answer(cancel.call(999)).startsWith(QStringLiteral("Download not found"))) << "the read failure, not a refusal";
}

} // namespace
