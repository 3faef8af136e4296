// Signing in from a failed download and retrying it: the list's sign-in action runs the flow; the
// login dialog is a recording stand-in that the test answers.
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/header/download_login_retry.h"
#include "support/await.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Follows a failed download through sign-in to its retry, with the login dialog, the cookie
// invalidation and the retry replaced by lambdas that record into the fixture. A started flow is
// held at the dialog's future until the test answers it through respond(); the test then awaits
// the task and compares what was recorded. One test enters through DownloadListActions, the other
// calls showDownloadLoginAndRetry directly. Both read the set of running retries that the fixture
// shares with the services, which must be empty once the flows have ended.
DownloadEntity failedDownload(qint64 id, const QString& url, const QString& sourceUrl = QString())
{
    DownloadEntity download;
    download.id = id;
    download.url = url;
    download.sourceUrl = sourceUrl;
    download.status = DownloadStatus::failed;
    return download;
}

// The login dialog: records each opening and stays open until the test answers it.
struct RecordingLoginDialog {
    struct Opening {
        QString loginUrl;
        VideoPlatform platform;
    };
    QList<Opening> openings;
    std::shared_ptr<QPromise<int>> answer;

    DownloadLoginDialog function()
    {
        // The arguments are taken by value so that they live in the coroutine's frame while it is
        // suspended. The captured pointer means this object must outlive each flow that may still
        // open a dialog.
        return [this](QWidget*, QString loginUrl, VideoPlatform platform) -> QCoro::Task<bool> {
            openings.append({loginUrl, platform});
            // Each opening gets its own promise, and answer keeps only the latest. Destroying an
            // unfinished QPromise cancels its future, so a test with two dialogs open must hold a
            // copy of the earlier one.
            answer = std::make_shared<QPromise<int>>();
            answer->start();
            QFuture<int> pending = answer->future();
            const int result = co_await pending;
            if (result < 0)
                throw std::runtime_error("The login page could not be loaded");
            co_return result == 1;
        };
    }
    // 1: signed in, 0: cancelled, -1: the dialog fails.
    void respond(int result)
    {
        // Answers the latest opening, so a dialog must have opened first: answer is null until
        // then. The result goes in before finish(), because a finished promise takes no more
        // results.
        answer->addResult(result);
        answer->finish();
    }
};

class DownloadLoginRetryTest : public ::testing::Test {
protected:
    // Also called by hand for each case of the table test. Assigning window deletes the previous
    // one, but running, dialog.openings, invalidated and retried carry over between calls.
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        AppSnackBar::reset();
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        window->show();
        services.running = running;
        services.loginDialog = dialog.function();
        services.invalidateCookiesFile = [this](QString url) { invalidated << url; };
        actions = new DownloadListActions(DownloadListQueue{}, window.get());
        actions->setSignInAndRetry([this](DownloadEntity download) {
            return showDownloadLoginAndRetry(window.get(), std::move(download), std::nullopt, services,
                                             [this](qint64 id) -> QCoro::Task<> {
                                                 // The body never suspends, so the id is recorded
                                                 // before the call returns.
                                                 retried << id;
                                                 co_return;
                                             });
        });
    }
    void TearDown() override { AppSnackBar::reset(); }

    QCoro::Task<> press(const DownloadEntity& download)
    {
        return actions->runPrimaryAction(DownloadPrimaryAction::signIn, download);
    }
    // Gives an empty string when no SnackCard is showing, which is how a case expects no message.
    QString snackMessage() const
    {
        auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(window.get()));
        return card ? card->look().message : QString();
    }

    std::unique_ptr<QWidget> window;
    // The same set is handed to the services, so a test sees an item enter and leave it.
    std::shared_ptr<ActiveLoginRetries> running = std::make_shared<ActiveLoginRetries>();
    RecordingLoginDialog dialog;
    LoginRetryServices services;
    QPointer<DownloadListActions> actions;
    QStringList invalidated;
    QList<qint64> retried;
};

TEST_F(DownloadLoginRetryTest, TwoPressesOpenOneDialogAndASignInRefreshesCookiesAndRetriesOnce)
{
    const DownloadEntity download = failedDownload(7, "https://www.instagram.com/p/abc/", "https://www.youtube.com/watch?v=x1");
    QCoro::Task<> first = press(download);
    QCoro::Task<> second = press(download);
    // The second press is awaited while the first dialog is still unanswered, so it has to end by
    // itself instead of waiting for the sign-in.
    awaitTask(std::move(second));
    ASSERT_EQ(dialog.openings.size(), 1);
    // The source link decides the platform and is the address whose cookies are renewed.
    EXPECT_EQ(dialog.openings[0].platform, VideoPlatform::youtube);
    EXPECT_TRUE(running->contains("download:7"));
    EXPECT_TRUE(retried.isEmpty());

    dialog.respond(1);
    awaitTask(std::move(first));
    EXPECT_EQ(invalidated, QStringList{"https://www.youtube.com/watch?v=x1"});
    EXPECT_EQ(retried, QList<qint64>{7});
    EXPECT_TRUE(running->isEmpty());

    // Another download of the same platform is an item of its own.
    QCoro::Task<> other = press(failedDownload(8, "https://www.youtube.com/watch?v=x2"));
    QTest::qWait(0);
    // Kept because the next opening overwrites dialog.answer; without this copy the dialog of
    // download 8 could no longer be answered.
    const std::shared_ptr<QPromise<int>> otherAnswer = dialog.answer;
    QCoro::Task<> again = press(download);
    QTest::qWait(0);
    // One opening from the first sign-in, one for download 8 and one for download 7, which may
    // start again since its entry was released.
    EXPECT_EQ(dialog.openings.size(), 3);
    // A cancelled sign-in retries nothing.
    dialog.respond(0);
    awaitTask(std::move(again));
    otherAnswer->addResult(0);
    otherAnswer->finish();
    awaitTask(std::move(other));
    EXPECT_EQ(retried, QList<qint64>{7});
    EXPECT_TRUE(running->isEmpty());
}

TEST_F(DownloadLoginRetryTest, EachWayTheFlowEndsReleasesTheItem)
{
    // The fields up to dropView drive the run; those from dialogs on are what it must leave
    // behind.
    struct Case {
        const char* name;
        DownloadEntity download;
        int answer;          // as the dialog answers; none opens for a site without a login page
        bool dropView;       // the view is gone before the answer
        int dialogs;
        QStringList invalidated;
        QList<qint64> retried;
        QString snack;
    };
    const QString blankSource = "https://www.tiktok.com/@a/video/1";
    const Case cases[] = {
        {"cancelled", failedDownload(1, "https://x.com/a/status/1"), 0, false, 1, {}, {}, {}},
        {"blank source signs in for the link", failedDownload(2, blankSource, "  "), 1, false, 1, {blankSource}, {2}, {}},
        {"no login page", failedDownload(3, "https://vimeo.com/1"), 1, false, 0, {}, {}, {}},
        {"the dialog fails", failedDownload(4, "https://www.reddit.com/r/a/comments/1"), -1, false, 1, {}, {},
         "The login page could not be loaded"},
        {"the view is gone", failedDownload(5, "https://www.facebook.com/watch?v=1"), 1, true, 1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The dialog outlives SetUp, so without this the count of openings would add up across the
        // cases.
        dialog.openings.clear();
        invalidated.clear();
        retried.clear();
        QCoro::Task<> flow = showDownloadLoginAndRetry(window.get(), c.download, std::nullopt, services,
                                                       [this](qint64 id) -> QCoro::Task<> {
                                                           retried << id;
                                                           co_return;
                                                       });
        QTest::qWait(0);
        EXPECT_EQ(dialog.openings.size(), c.dialogs);
        // With no dialog opened there is no new promise to answer: the one in dialog.answer is
        // already finished by an earlier case.
        if (c.dialogs > 0) {
            if (c.dropView)
                window.reset();
            dialog.respond(c.answer);
        }
        awaitTask(std::move(flow));
        EXPECT_EQ(invalidated, c.invalidated);
        EXPECT_EQ(retried, c.retried);
        // The set is shared by all the cases, so an entry left by one would show here and stay for
        // the next.
        EXPECT_TRUE(running->isEmpty());
        // The case that drops the view has no window left to look for a card in.
        if (window) {
            EXPECT_EQ(snackMessage(), c.snack);
        }
        TearDown();
    }
}

} // namespace
