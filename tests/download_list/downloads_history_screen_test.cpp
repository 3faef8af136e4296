/*
 * Drives the downloads history screen through its public calls and checks what it shows, exports
 * and deletes. A fixture builds each screen with a fixed clock, a temporary export folder and a
 * scripted queue that only records bulk deletions. The screen takes two lists: setDownloads gives
 * the rows to show, setQueueDownloads the whole queue, from which clearing counts. Exporting and
 * clearing are coroutines: a test awaits them at once when no answer is needed, but when a dialog
 * opens it holds the task, answers the dialog and only then awaits.
 */
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_state_view.h"
#include "features/home/presentation/history/downloads_history_screen.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

DownloadEntity download(qint64 id, DownloadStatus status, const QString& title)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.title = title;
    d.filename = QStringLiteral("f%1.mp4").arg(id);
    d.url = QStringLiteral("https://site.test/%1").arg(id);
    d.savePath = QStringLiteral("/media");
    d.createdAt = QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7, 123), Qt::UTC);
    d.updatedAt = d.createdAt;
    return d;
}

// Shared ground for the tests: make() may be called several times, and each screen it returns uses
// the same queue double. The screen's callbacks capture the fixture, so no screen may outlive it.
class DownloadsHistoryScreenTest : public TempEnvTest {
protected:
    DownloadsHistoryScreenTest()
    {
        // The opener is process-wide. This one reports success without opening anything and has no
        // answer to the second question, so an export starts no desktop program; the destructor
        // takes it out again for the tests that follow.
        ProcessHelper::setDesktopOpener(DesktopOpener{
            [](const QString&) { return true; },
            [](QString, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
    }
    ~DownloadsHistoryScreenTest() override { ProcessHelper::setDesktopOpener(std::nullopt); }

    std::unique_ptr<DownloadsHistoryScreen> make()
    {
        DownloadsHistoryScreen::Dependencies deps;
        deps.exportFolder = [this] { return env.path("Downloads"); };
        // No time zone is given, so this is local time, the kind the CSV file name is made from.
        deps.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7, 123)); };
        // Nothing is deleted; each bulk deletion leaves one flag in cleared, true when the files
        // were to go too. The lambda is a coroutine that reaches the fixture through its own
        // capture, so it must stay stored in parts while it runs.
        parts->on.deleteCompletedDownloads = [this](bool files) -> QCoro::Task<> {
            cleared.append(files);
            co_return;
        };
        deps.queue.bulk = parts;
        return std::make_unique<DownloadsHistoryScreen>(deps);
    }
    // Held by shared_ptr because the screen's dependencies keep the same object that the fixture
    // scripts.
    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();
    QList<bool> cleared;
};

TEST_F(DownloadsHistoryScreenTest, TheCsvFileIsNamedAfterTheBrandAndTheLocalTime)
{
    // The time's colons become hyphens and the milliseconds are dropped: 09:05:07.123 gives
    // 09-05-07.
    EXPECT_EQ(downloadsCsvFileName(QStringLiteral("tarvo"), QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7, 123))),
              QStringLiteral("tarvo_history_2026-12-15T09-05-07.csv"));
    DownloadEntity tricky = download(1, DownloadStatus::failed, "x");
    // A comma and quotes in one field: the field has to be quoted as a whole and each inner quote
    // doubled for the columns to stay in place.
    tricky.errorMessage = QStringLiteral("bad, \"very\" bad");
    // A file name made from a page's title: a spreadsheet would run it as a formula.
    DownloadEntity formula = download(2, DownloadStatus::completed, "y");
    formula.filename = QStringLiteral("=HYPERLINK(\"http://evil.test\").mp4");

    auto screen = make();
    screen->setDownloads({tricky, formula});
    // The export has to finish before the file is opened; the fixed clock makes its name known
    // beforehand.
    awaitTask(screen->exportCsv());
    QFile file(QDir(env.path("Downloads")).filePath("tarvo_history_2026-12-15T09-05-07.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // One header and two rows, each ended by its own newline, the last one included.
    EXPECT_EQ(text.count('\n'), 3);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("id,filename,url,platform,status,savePath,totalBytes,downloadedBytes,createdAt,updatedAt,errorMessage"));
    // The message is the last column, so the end of the line is enough to check it.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",\"bad, \"\"very\"\" bad\""))) << lines[1].toStdString();
    // The name follows the id. An apostrophe before the equals sign makes a spreadsheet read the
    // cell as text, and the quotes inside are doubled as in any other field.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2,\"'=HYPERLINK(\"\"http://evil.test\"\").mp4\","))) << lines[2].toStdString();
}

TEST_F(DownloadsHistoryScreenTest, SearchNarrowsByTitleOrStatusWordAndAnEmptyQueueShowsLittle)
{
    auto screen = make();
    // The screen is not shown in this test, so isHidden is asked: it reads the widget's own flag,
    // while isVisible would be false for every child of an unshown window.
    EXPECT_TRUE(screen->searchField()->isHidden()) << "an empty queue has no search field";
    screen->setDownloads({download(1, DownloadStatus::completed, "Morning talk"), download(2, DownloadStatus::failed, "Evening")});
    EXPECT_FALSE(screen->searchField()->isHidden());
    // Spaces around the words and the letter case do not count: "  TALK " still finds "Morning
    // talk".
    screen->searchField()->setText(QStringLiteral("  TALK "));
    ASSERT_EQ(screen->shownDownloads().size(), 1);
    EXPECT_EQ(screen->shownDownloads()[0].id, 1);
    // The status word comes from the loaded language, as the user would read it. The title
    // "Evening" does not hold it, so the match is made on the status.
    screen->searchField()->setText(Localization::instance().tr(QStringLiteral("downloadStatus.failed")));
    ASSERT_EQ(screen->shownDownloads().size(), 1);
    EXPECT_EQ(screen->shownDownloads()[0].id, 2);
    // The list's model has to follow the search as well, not just the screen's own answer.
    EXPECT_EQ(screen->list()->model()->rowCount(), 1);
    screen->searchField()->setText(QStringLiteral("nothing like this"));
    EXPECT_TRUE(screen->list()->isHidden()) << "the no-results state stands in for the list";
    auto* noResults = screen->findChild<AppEmptyWidget*>(QStringLiteral("downloads-history-no-results"));
    ASSERT_TRUE(noResults);
    EXPECT_FALSE(noResults->isHidden());
    QStringList texts;
    for (QLabel* label : noResults->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(Localization::instance().tr(QStringLiteral("home.noResultsTitle")))) << texts.join('|').toStdString();
    // The field's clear mark, shown only while there is text, empties it.
    auto* clear = screen->searchField()->findChild<QAction*>(QStringLiteral("downloads-history-search-clear"));
    ASSERT_TRUE(clear);
    // An action's visible flag is its own and does not wait for the window, so it can be asked on
    // an unshown screen.
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), Localization::instance().tr(QStringLiteral("home.clearSearch")));
    clear->trigger();
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(noResults->isHidden());
}

// The title stays on one line: in a narrow window it is cut with an ellipsis and leaves the
// menus beside it their room; with room again it reads whole.
TEST_F(DownloadsHistoryScreenTest, ANarrowScreenCutsItsTitleWithAnEllipsisBesideTheMenus)
{
    auto screen = make();
    const QList<DownloadEntity> all{download(1, DownloadStatus::completed, "Morning talk")};
    screen->setQueueDownloads(all);
    screen->setDownloads(all);
    QLabel* title = screen->title();
    const QString whole = Localization::instance().tr(QStringLiteral("downloads.allDownloads"));
    // A title far longer than the room the menus leave it, as a long translation would be.
    QFont huge = title->font();
    huge.setPixelSize(144);
    title->setFont(huge);
    // Makes sure the test means something with whatever font is installed: the title must be wider
    // than the 480 pixel screen, or nothing would need cutting.
    ASSERT_GT(QFontMetrics(huge).horizontalAdvance(whole), 560);
    screen->resize(480, 400);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    // The cut follows the layout and may come some events later, so the text is polled for up to
    // five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->text() != whole; }, 5000))
        << "screen " << screen->width() << ", title " << title->width();
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    // A label that asked for its full text width would push the window wider instead of being cut.
    EXPECT_LE(screen->width(), 480) << "the title does not widen the screen";
    auto* sort = screen->findChild<QToolButton*>(QStringLiteral("downloads-history-sort"));
    ASSERT_TRUE(sort);
    EXPECT_LE(title->geometry().right(), sort->geometry().left());
    // With room again it reads whole.
    huge.setPixelSize(12);
    // The window keeps its size; the smaller font is what gives the title room. The whole text
    // must come back, so the cut one must not have replaced it for good.
    title->setFont(huge);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == whole; }, 5000)) << title->text().toStdString();
}

TEST_F(DownloadsHistoryScreenTest, ClearingCompletedWithNoneOpensNoDialog)
{
    auto screen = make();
    screen->setDownloads({download(1, DownloadStatus::failed, "x")});
    // With nothing to clear the task ends by itself. If a dialog opened, this wait would have
    // nobody to answer it.
    awaitTask(screen->clearCompleted());
    EXPECT_TRUE(screen->findChildren<QDialog*>().isEmpty());
    EXPECT_TRUE(cleared.isEmpty());
}

// The filter narrows what the screen shows; clearing still deletes every download of the queue in
// that status, so the dialog's count and its zero test read the queue.
TEST_F(DownloadsHistoryScreenTest, ClearingCountsTheQueueNotTheFilteredList)
{
    auto screen = make();
    screen->setQueueDownloads({download(1, DownloadStatus::completed, "a"), download(2, DownloadStatus::completed, "b"),
                               download(3, DownloadStatus::completed, "c"), download(4, DownloadStatus::failed, "d")});
    // A filter (say, failed only) leaves no completed download on the screen.
    screen->setDownloads({download(4, DownloadStatus::failed, "d")});
    // The call runs up to its question and stops there, so the dialog can be looked up right away.
    // Awaiting the task here would wait for a click that comes only further down.
    QCoro::Task<> clearing = screen->clearCompleted();
    auto* dialog = screen->findChild<QDialog*>(QStringLiteral("downloads-history-clear-dialog"));
    ASSERT_TRUE(dialog) << "three completed downloads of the queue are there to clear";
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    // The count is 3, from ids 1 to 3 of the queue, though the screen shows no completed download
    // at all.
    EXPECT_TRUE(texts.contains(Localization::instance().plural(QStringLiteral("home.clearCompletedMessage"), 3)))
        << texts.join('|').toStdString();
    QPushButton* recordsOnly = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == Localization::instance().tr(QStringLiteral("downloads.deleteRecordOnly")))
            recordsOnly = button;
    ASSERT_TRUE(recordsOnly);
    recordsOnly->click();
    // The click has given the answer, so the task can now run to its end; a task cannot be copied,
    // hence the move.
    awaitTask(std::move(clearing));
    // One deletion, with false: the records go and the files stay.
    EXPECT_EQ(cleared, QList<bool>{false});
}

} // namespace

// PNGs of the screen with a search typed, and of its clearing question, light, dark and in Arabic
// (right to left, with the Arabic texts), under the build folder (screenshots/downloads_history),
// for a person to look at.
TEST_F(DownloadsHistoryScreenTest, PngsOfTheSearchFieldAndTheClearQuestionLightDarkAndArabic)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/downloads_history");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // Language, theme and direction belong to the whole process and are set before the screen
        // is made, so that it is built with them.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        auto screen = make();
        screen->resize(900, 420);
        const QList<DownloadEntity> all{download(1, DownloadStatus::completed, "Morning talk"),
                                        download(2, DownloadStatus::failed, "Evening"),
                                        download(3, DownloadStatus::completed, "Noon talk")};
        screen->setQueueDownloads(all);
        screen->setDownloads(all);
        // The platform chips, the first selected.
        FilterState filter;
        filter.selectedPlatform = VideoPlatform::youtube;
        screen->setFilter(filter, {VideoPlatform::youtube, VideoPlatform::tiktok}, {{VideoPlatform::youtube, 2}});
        // Leaves "Morning talk" and "Noon talk" in the picture and drops "Evening".
        screen->searchField()->setText(QStringLiteral("talk"));
        screen->show();
        EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/%1.png").arg(look.name)));
        QCoro::Task<> clearing = screen->clearCompleted();
        auto* dialog = screen->findChild<QDialog*>(QStringLiteral("downloads-history-clear-dialog"));
        ASSERT_TRUE(dialog);
        // Positions and widths are read below, and they are settled only once the dialog has been
        // laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Every answer reads whole, in the question's order.
        QList<QPushButton*> answers = dialog->findChildren<QPushButton*>();
        std::sort(answers.begin(), answers.end(), [&](QPushButton* a, QPushButton* b) {
            // Sorts in reading order: for buttons at x 20, 120 and 220 it starts with 20 from left
            // to right and with 220 from right to left, so one expected order serves all three
            // looks.
            return (a->x() < b->x()) != (QGuiApplication::layoutDirection() == Qt::RightToLeft);
        });
        // Stops here on another number of buttons, as the loop below indexes exactly three.
        ASSERT_EQ(answers.size(), 3);
        const QStringList order{Localization::instance().tr(QStringLiteral("common.cancel")),
                                Localization::instance().tr(QStringLiteral("downloads.deleteFileAndRecord")),
                                Localization::instance().tr(QStringLiteral("downloads.deleteRecordOnly"))};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(answers[i]->text(), order[i]);
            // A button narrower than its size hint would cut its text, which longer translations
            // make likelier.
            EXPECT_GE(answers[i]->width(), answers[i]->sizeHint().width()) << answers[i]->text().toStdString();
            EXPECT_TRUE(dialog->rect().contains(answers[i]->geometry())) << answers[i]->text().toStdString();
        }
        EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/%1-clear.png").arg(look.name)));
        // Closing the question lets the suspended task finish. That has to happen within this
        // pass, because the screen is destroyed at its end.
        dialog->reject();
        awaitTask(std::move(clearing));
    }
    // Puts the process-wide language, direction and theme back, so that tests run later do not
    // start in Arabic from right to left.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::install(*qApp, AppTheme::lightTheme());
}
