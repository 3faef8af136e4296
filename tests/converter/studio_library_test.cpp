// The studio's job library: tabs, search and grouping as tables over jobs; the row model's quiet
// progress path; and the view over a real queue (selection, batch bar, deletion after the question).
#include "features/converter/presentation/studio_screen/studio_library_view.h"

#include "conversion_test_support.h"
#include "studio_app_look.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "features/converter/presentation/studio_screen/studio_output_section.h"
#include "features/converter/presentation/widgets/studio_convert_panel.h"
#include "support/reading_step_check.h"
#include "support/await.h"
#include "support/conversion_queue_fakes.h"
#include "support/test_media.h"

#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Looks the key up in the language loaded at the moment of the call, so an expected text has to be
// fetched after the language is set.
QString surface(const char* key)
{
    return l10n(QStringLiteral("studioLibrarySurface.") + QLatin1String(key));
}

// A job made by hand, with no queue behind it. Its output path names a file that is never created,
// and its input size is 2048 bytes unless a test changes it.
ConversionJob libraryJob(const QString& id, const QString& output, ConversionStatus status, const QDateTime& created,
                         std::optional<QString> preset = std::nullopt, const QString& input = QStringLiteral("source.mkv"))
{
    ConversionJob job;
    job.id = id;
    job.outputFilename = output;
    job.outputPath = QStringLiteral("/tmp/") + output;
    job.inputFilename = input;
    job.status = status;
    job.createdAt = created;
    job.presetName = std::move(preset);
    job.inputSize = 2048;
    return job;
}

// For the tests that need no queue: they hand jobs they made themselves to functions, menus and
// models.
class StudioLibraryTest : public ::testing::Test {
protected:
    // The language belongs to the whole process and some tests here change it, so each test starts
    // by loading English.
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
    // A fixed morning, so that the day limits below do not depend on when the test runs.
    const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(9, 30));
};

TEST_F(StudioLibraryTest, DayTypeAndToolLabels)
{
    struct DayCase {
        QDateTime created;
        const char* bucket;
    };
    // Calendar days count, not hours. 23:59 on the day before is only nine and a half hours back
    // and already "yesterday"; six days back is "this week" at any hour, seven days back is
    // "earlier" even at 23:59. A time still to come today reads as today.
    const DayCase days[] = {
        {now.addSecs(3600), "today"},
        {QDateTime(now.date(), QTime(0, 0)), "today"},
        {QDateTime(now.date().addDays(-1), QTime(23, 59)), "yesterday"},
        {QDateTime(now.date().addDays(-2), QTime(0, 1)), "thisWeek"},
        {QDateTime(now.date().addDays(-6), QTime(0, 0)), "thisWeek"},
        {QDateTime(now.date().addDays(-6), QTime(23, 59)), "thisWeek"},
        {QDateTime(now.date().addDays(-7), QTime(23, 59)), "earlier"},
        {QDateTime(now.date().addDays(-7), QTime(0, 0)), "earlier"},
    };
    for (const DayCase& c : days)
        EXPECT_EQ(studioDateBucket(c.created, now), surface(c.bucket)) << c.created.toString().toStdString();

    struct TypeCase {
        const char* name;
        const char* type;
    };
    // The extension is read without regard to case. What is listed neither as a sound nor as an
    // image reads as video, which takes in "noext" and also JPG and PNG here.
    const TypeCase types[] = {{"clip.JPG", "video"}, {"anim.WEBP", "image"}, {"a.gif", "image"}, {"song.MP3", "audio"},
                              {"x.opus", "audio"},   {"x.aiff", "audio"},    {"noext", "video"},  {"frame.png", "video"}};
    for (const TypeCase& c : types)
        EXPECT_EQ(studioTypeOf(QString::fromLatin1(c.name)), surface(c.type)) << c.name;

    // By tool: jobs without a preset name form one group named "Other", sorted by plain codes.
    const QList<ConversionJob> jobs{libraryJob(QStringLiteral("1"), QStringLiteral("a.mp4"), ConversionStatus::completed, now, QStringLiteral("Trim")),
                                    libraryJob(QStringLiteral("2"), QStringLiteral("b.mp4"), ConversionStatus::completed, now),
                                    libraryJob(QStringLiteral("3"), QStringLiteral("c.mp4"), ConversionStatus::completed, now.addSecs(-5), QStringLiteral("Compress")),
                                    libraryJob(QStringLiteral("4"), QStringLiteral("d.mp4"), ConversionStatus::completed, now.addSecs(5), QStringLiteral("Compress")),
                                    libraryJob(QStringLiteral("5"), QStringLiteral("e.mp4"), ConversionStatus::completed, now, QStringLiteral("aLower"))};
    const QList<StudioJobGroup> byTool = studioLibraryGroups(jobs, StudioGroupBy::tool, now);
    QStringList labels;
    for (const StudioJobGroup& g : byTool)
        labels << g.label;
    // Plain character codes put capitals before small letters, so "aLower" comes after "Trim". The
    // group of jobs without a preset is sorted by its label among the others and not kept for the
    // end.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Compress"), surface("other"), QStringLiteral("Trim"), QStringLiteral("aLower")}));
    // Newest first inside a group.
    EXPECT_EQ(byTool[0].jobs[0].id, QStringLiteral("4"));
    // Job 4 was made five seconds after now and job 3 five seconds before, so 4 leads although it
    // was given later.
    EXPECT_EQ(byTool[0].jobs[1].id, QStringLiteral("3"));

    // By date and type: only the labels that occur, in their fixed order.
    QList<ConversionJob> dated{libraryJob(QStringLiteral("a"), QStringLiteral("a.mp3"), ConversionStatus::completed, now.addDays(-9)),
                               libraryJob(QStringLiteral("b"), QStringLiteral("b.gif"), ConversionStatus::completed, now),
                               libraryJob(QStringLiteral("c"), QStringLiteral("c.mkv"), ConversionStatus::completed, now.addDays(-1))};
    labels.clear();
    for (const StudioJobGroup& g : studioLibraryGroups(dated, StudioGroupBy::date, now))
        labels << g.label;
    // The oldest job was given first, yet today leads: the order is the buckets' own. No job falls
    // in "this week", so that label is missing.
    EXPECT_EQ(labels, (QStringList{surface("today"), surface("yesterday"), surface("earlier")}));
    labels.clear();
    for (const StudioJobGroup& g : studioLibraryGroups(dated, StudioGroupBy::type, now))
        labels << g.label;
    // The order is again fixed, video before audio before image, whatever the order or the age of
    // the jobs.
    EXPECT_EQ(labels, (QStringList{surface("video"), surface("audio"), surface("image")}));
}

TEST_F(StudioLibraryTest, TabsAndSearchLeaveTheRightJobs)
{
    // One job for each state that matters to the tabs. The paused one has an input name unlike its
    // output name, so that the search can be seen to look at both.
    const QList<ConversionJob> jobs{
        libraryJob(QStringLiteral("q"), QStringLiteral("queued.mp3"), ConversionStatus::queued, now),
        libraryJob(QStringLiteral("c"), QStringLiteral("clip.mp4"), ConversionStatus::completed, now),
        libraryJob(QStringLiteral("f"), QStringLiteral("broken.mkv"), ConversionStatus::failed, now),
        libraryJob(QStringLiteral("x"), QStringLiteral("stopped.mkv"), ConversionStatus::cancelled, now),
        libraryJob(QStringLiteral("p"), QStringLiteral("paused.mkv"), ConversionStatus::paused, now, std::nullopt, QStringLiteral("Holiday.MOV")),
    };
    EXPECT_EQ(studioStatusCount(jobs, StudioStatusFilter::all), 5);
    // Active, completed and failed add up to four of the five jobs; the paused one is the fifth.
    EXPECT_EQ(studioStatusCount(jobs, StudioStatusFilter::active), 1);
    EXPECT_EQ(studioStatusCount(jobs, StudioStatusFilter::completed), 1);
    // A cancelled job counts under failed; a paused one under none but all.
    EXPECT_EQ(studioStatusCount(jobs, StudioStatusFilter::failed), 2);
    // Reduces the visible jobs to their ids in order, so that a check covers both which jobs stay
    // and how they are ordered.
    auto ids = [&](const QString& search, StudioStatusFilter filter) {
        QStringList out;
        for (const ConversionJob& job : studioVisibleJobs(jobs, search, filter))
            out << job.id;
        return out;
    };
    // A search of blanks only is no search at all.
    EXPECT_EQ(ids(QStringLiteral("   "), StudioStatusFilter::all), ids(QString(), StudioStatusFilter::all));
    EXPECT_EQ(ids(QStringLiteral("  MP4 "), StudioStatusFilter::all), QStringList{QStringLiteral("c")});
    // Found by its input "Holiday.MOV"; its output is called paused.mkv.
    EXPECT_EQ(ids(QStringLiteral("holiday"), StudioStatusFilter::all), QStringList{QStringLiteral("p")});
    EXPECT_EQ(ids(QString(), StudioStatusFilter::failed), (QStringList{QStringLiteral("f"), QStringLiteral("x")}));
    // Search and tab must both agree: the only match is the paused job, which is not under failed.
    EXPECT_TRUE(ids(QStringLiteral("holiday"), StudioStatusFilter::failed).isEmpty());
}

TEST_F(StudioLibraryTest, RowActionsAndMetaLinesByStatus)
{
    using A = StudioLibraryAction;
    ConversionJob job = libraryJob(QStringLiteral("1"), QStringLiteral("clip.mp4"), ConversionStatus::queued, now);
    struct Case {
        ConversionStatus status;
        QList<A> actions;
    };
    // While a job waits or runs it can only be cancelled. Play and open folder need a finished
    // job, and retry is offered on the row of a failed job but not of a cancelled one.
    const Case cases[] = {
        {ConversionStatus::queued, {A::cancel}},
        {ConversionStatus::probing, {A::cancel}},
        {ConversionStatus::converting, {A::cancel}},
        {ConversionStatus::completed, {A::play, A::openFolder, A::more}},
        {ConversionStatus::failed, {A::retry, A::more}},
        {ConversionStatus::paused, {A::more}},
        {ConversionStatus::cancelled, {A::more}},
    };
    for (const Case& c : cases) {
        job.status = c.status;
        EXPECT_EQ(studioLibraryRowActions(job), c.actions) << conversionStatusName(c.status).toStdString();
    }
    job.status = ConversionStatus::completed;
    EXPECT_EQ(studioLibraryMoreActions(job), (QList<A>{A::openFolder, A::removeFromList, A::deleteFile}));
    // With a split interval set, a finished job loses play on its row and keeps the folder and the
    // menu.
    job.config.splitInterval = 10;
    EXPECT_EQ(studioLibraryRowActions(job), (QList<A>{A::openFolder, A::more}));
    job.status = ConversionStatus::cancelled;
    // The menu of a job that did not finish has no folder entry, but it can still be removed or
    // have its file deleted.
    EXPECT_EQ(studioLibraryMoreActions(job), (QList<A>{A::removeFromList, A::deleteFile}));

    // The meta line.
    ConversionJob done = libraryJob(QStringLiteral("2"), QStringLiteral("clip.mp4"), ConversionStatus::completed, now);
    // Without an output size the arrow stays and nothing follows it.
    EXPECT_EQ(studioLibraryMetaLine(done), done.inputSizeLabel() + QStringLiteral(" → "));
    done.outputSize = 1024;
    // From 2048 to 1024 bytes there is a saving to name. Were its text empty, the comparison below
    // would no longer show that the line carries it.
    ASSERT_FALSE(done.spaceSaved().isEmpty());
    EXPECT_EQ(studioLibraryMetaLine(done), done.inputSizeLabel() + QStringLiteral(" → ") + done.outputSizeLabel() + QStringLiteral("  ·  ") + done.spaceSaved());
    ConversionJob running = libraryJob(QStringLiteral("3"), QStringLiteral("clip.mp4"), ConversionStatus::converting, now);
    running.progress = 0.42;
    EXPECT_EQ(studioLibraryMetaLine(running), running.progressPercent());
    running.speed = QStringLiteral("2.1x");
    EXPECT_EQ(studioLibraryMetaLine(running), running.progressPercent() + QStringLiteral("  ·  2.1x"));
    ConversionJob failed = libraryJob(QStringLiteral("4"), QStringLiteral("clip.mp4"), ConversionStatus::failed, now);
    EXPECT_EQ(studioLibraryMetaLine(failed), l10n(QStringLiteral("converter.status.failed")));
    // An error message that is a translation key is shown translated; any other text, as the one
    // with markup signs further down, is shown letter for letter.
    failed.errorMessage = QStringLiteral("converter.errors.inputMissing");
    EXPECT_EQ(studioLibraryMetaLine(failed), l10n(QStringLiteral("converter.status.failed")) + QStringLiteral(": ")
                                                 + l10n(QStringLiteral("converter.errors.inputMissing")));
    failed.errorMessage = QStringLiteral("<b>disk</b> full");
    EXPECT_TRUE(studioLibraryMetaLine(failed).endsWith(QStringLiteral(": <b>disk</b> full")));
    ConversionJob probing = libraryJob(QStringLiteral("5"), QStringLiteral("clip.mp4"), ConversionStatus::probing, now);
    EXPECT_EQ(studioLibraryMetaLine(probing), surface("statusPreparing"));
}

// The more menu of a finished job: deleting its file reads in the danger colour, its text as well
// as its icon, and a click on it runs the deletion once and closes the menu.
TEST_F(StudioLibraryTest, TheMoreMenusDeleteEntryReadsInTheDangerColourAndRunsOnce)
{
    // This fixture does not restore the application's look itself. Declared first, the object is
    // destroyed last, after the menus that were drawn in the installed themes.
    const test::ApplicationLookRestorer applicationLook;
    const ConversionJob job = libraryJob(QStringLiteral("1"), QStringLiteral("clip.mp4"), ConversionStatus::completed, QDateTime::currentDateTime());
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    for (const auto& [name, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QMenu menu;
        QList<StudioLibraryAction> ran;
        // The callback notes the action in place of carrying it out, so no file is touched and a
        // second run would show as a second entry.
        StudioLibraryView::fillMoreMenu(menu, job, [&ran](StudioLibraryAction a) { ran << a; });
        ASSERT_EQ(menu.actions().size(), 3) << name;
        // The entry's text is a label inside the menu, which lets it have a colour of its own; it
        // is found by its object name.
        auto* entry = menu.findChild<QLabel*>(QStringLiteral("studio-danger-entry-text"));
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->text(), l10n(QStringLiteral("studioLibrarySurface.deleteFile"))) << name;
        // popup() returns at once, where exec() would hold the test until the menu closed. The
        // picture is taken only after the window is exposed and laid out.
        menu.popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu)) << name;
        test::settleLayouts(&menu);
        menu.grab().save(folder + QStringLiteral("/library-more-menu-") + QLatin1String(name) + QStringLiteral(".png"));
        // The text's ink is the danger colour.
        const QImage drawn = entry->grab().toImage();
        const QColor danger = AppColors::qcolor(AppColors::roles().danger);
        // 765 is the largest distance two colours can have when the differences of red, green and
        // blue are added up. The loop keeps the distance of the pixel nearest to the danger
        // colour.
        int closest = 255 * 3;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                closest = std::min(closest, std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) + std::abs(c.blue() - danger.blue()));
            }
        // Smoothed letters may hold no pixel of the exact colour, so a little distance is allowed:
        // seven off in each channel makes 21 and passes, eight makes 24 and does not.
        EXPECT_LT(closest, 24) << name;
        // The click goes to the label's parent, the whole row, because the entry must react
        // anywhere on it and not just on its text.
        QWidget* row = entry->parentWidget();
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        EXPECT_EQ(ran, QList<StudioLibraryAction>{StudioLibraryAction::deleteFile}) << name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 5000)) << name;
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A finished job's sizes and an animated part's range read from the right in Arabic: the first
// value at the reading start, the arrow pointing on to the second, each value one run.
TEST_F(StudioLibraryTest, AnArrowFromOneValueToTheNextPointsTheReadingWayInArabic)
{
    ConversionJob done = libraryJob(QStringLiteral("2"), QStringLiteral("clip.mp4"), ConversionStatus::completed, QDateTime::currentDateTime());
    done.outputSize = 1024;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The guard puts the direction back on every way out of the test, an early return included.
    const auto restored = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    // Each case holds the line and the two values it leads from and to. The range 0 to 5000
    // milliseconds has to read from 0:00 to 0:05.
    const struct {
        const char* what;
        QString text, from, to;
    } cases[] = {{"a finished job's sizes", studioLibraryMetaLine(done), done.inputSizeLabel(), done.outputSizeLabel()},
                 {"an animated part's range", StudioGifRangePicker::coverText(0, 5000), QStringLiteral("0:00"), QStringLiteral("0:05")}};
    // The check returns a description of what is wrong, so comparing with an empty string prints
    // that description on failure.
    for (const auto& c : cases)
        EXPECT_EQ(rightToLeftStepFault(c.text, c.from, c.to), QString()) << c.what;
}

// The saving and the time left are the job's English texts in English, and the user's language
// elsewhere, on a library row and on a recent tile alike.
TEST_F(StudioLibraryTest, TheSavingAndTheTimeLeftReadInTheUsersLanguageOnTheRowAndTheTile)
{
    // The input is set to 1000 bytes so that percentages can be read off: 90 left is 91% smaller,
    // 1500 is 50% larger, and 995, half a percent less, counts as the same size.
    const auto finished = [this](qint64 output) {
        ConversionJob job = libraryJob(QString::number(output), QStringLiteral("clip.mp4"), ConversionStatus::completed, now);
        job.inputSize = 1000;
        job.outputSize = output;
        return job;
    };
    ConversionJob running = libraryJob(QStringLiteral("r"), QStringLiteral("clip.mp4"), ConversionStatus::converting, now);
    // 65 seconds, chosen so that both the minutes and the seconds appear in the text.
    running.eta = std::chrono::milliseconds(65000);
    const QString key = QStringLiteral("converter.studio.job.");
    const struct {
        ConversionJob job;
        const char* english;
        const char* shownKey;
        TrNamedArgs args;
    } cases[] = {
        {finished(995), "Same size", "sameSize", {}},
        {finished(90), "91% smaller", "smaller", {{QStringLiteral("percent"), QStringLiteral("91")}}},
        {finished(1500), "50% larger", "larger", {{QStringLiteral("percent"), QStringLiteral("50")}}},
        {running, "1m 5s left", "etaMinutes", {{QStringLiteral("minutes"), QStringLiteral("1")}, {QStringLiteral("seconds"), QStringLiteral("5")}}},
    };
    // Builds a recent-jobs section around one job and reads the line of its tile. The text is
    // copied out before the section is destroyed; a section without such a line gives an empty
    // string, which fails the checks.
    const auto tileLine = [](const ConversionJob& job) {
        StudioOutputSection section([job] { return QList<ConversionJob>{job}; }, {});
        auto* line = section.findChild<QLabel*>(QStringLiteral("studio-job-line"));
        return line ? line->text() : QString();
    };
    for (const char* language : {"en", "ar"}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        for (const auto& c : cases) {
            const QString shown = l10n(key + QLatin1String(c.shownKey), c.args);
            if (QLatin1String(language) == QLatin1String("en")) {
                EXPECT_EQ(shown, QString::fromUtf8(c.english));
            } else {
                // No Latin letter may be left in the Arabic text. That catches an English text and
                // also a translation key shown for want of a translation.
                EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << shown.toStdString();
            }
            // The job's own text stays English for its records and logs.
            EXPECT_EQ(c.job.status == ConversionStatus::completed ? c.job.spaceSaved() : c.job.etaLabel(), QString::fromUtf8(c.english));
            EXPECT_TRUE(tileLine(c.job).endsWith(QStringLiteral("  \u00B7  ") + shown)) << language << " " << tileLine(c.job).toStdString();
            // The library row is checked for finished jobs only; the running job's time left is
            // checked on the tile.
            if (c.job.status == ConversionStatus::completed) {
                EXPECT_TRUE(studioLibraryMetaLine(c.job).endsWith(QStringLiteral("  \u00B7  ") + shown)) << language << " " << studioLibraryMetaLine(c.job).toStdString();
            }
        }
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

TEST_F(StudioLibraryTest, AProgressTickRepaintsOneRowAndAMembershipChangeResets)
{
    QList<ConversionJob> jobs;
    // Each job is a second older than the one before and all fall on the same day, so sorting
    // newest first keeps them in the order of their numbers, in one group.
    for (int i = 0; i < 20; ++i)
        jobs << libraryJob(QString::number(i), QStringLiteral("clip%1.mp4").arg(i), ConversionStatus::converting, now.addSecs(-i));
    StudioLibraryModel model;
    model.setInputs({jobs, {}, StudioStatusFilter::all, StudioGroupBy::date, {}, now});
    // One heading and twenty jobs.
    ASSERT_EQ(model.rowCount(), 21);
    // The first inputs may themselves count as a reset, so the checks below compare with the count
    // from here on.
    const int resets = model.resets();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    jobs[7].progress = 0.5;
    model.setInputs({jobs, {}, StudioStatusFilter::all, StudioGroupBy::date, {}, now});
    EXPECT_EQ(model.resets(), resets);
    ASSERT_EQ(changed.size(), 1);
    // Job 7 sits in row 8, because the heading takes row 0.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 8);
    EXPECT_EQ(model.jobAt(8).progress, 0.5);
    // A selection repaints its row only.
    model.setInputs({jobs, {}, StudioStatusFilter::all, StudioGroupBy::date, {QStringLiteral("3")}, now});
    EXPECT_EQ(model.resets(), resets);
    EXPECT_EQ(changed.size(), 2);
    // Job 3 is in row 4, again one below its number.
    EXPECT_TRUE(model.rowAt(4).selected);
    // A finished job under the active tab leaves: the rows are laid out anew.
    jobs[3].status = ConversionStatus::completed;
    model.setInputs({jobs, {}, StudioStatusFilter::active, StudioGroupBy::date, {}, now});
    // The tab changes to active as job 3 finishes. Nineteen jobs and the heading are left, so the
    // set of rows is another one and repainting would not be enough.
    EXPECT_EQ(model.resets(), resets + 1);
    EXPECT_EQ(model.rowCount(), 20);
    // Another grouping lays the rows out anew; the same inputs again change nothing.
    model.setInputs({jobs, {}, StudioStatusFilter::active, StudioGroupBy::type, {}, now});
    EXPECT_EQ(model.resets(), resets + 2);
    model.setInputs({jobs, {}, StudioStatusFilter::active, StudioGroupBy::type, {}, now});
    EXPECT_EQ(model.resets(), resets + 2);
    // Still the two repaints from before: the resets send no dataChanged of their own, and the
    // repeated inputs send nothing.
    EXPECT_EQ(changed.size(), 2);
}

// Runs the view over a real queue that converts with the system's ffmpeg, so the output files
// exist and a deletion can be checked on disk.
class StudioLibraryViewTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        auto repository = std::make_shared<ConversionRepositoryImpl>(realDatasource(env, systemFfmpeg(), false));
        queue = std::make_shared<ConversionQueueNotifier>(conversionQueueDependencies(repository, database, gate, 2));
        awaitTask(queue->loaded());
        StudioLibraryView::Options options;
        options.queue = queue;
        // The test keeps its own hold on the selection and the search, so it can change them from
        // outside the view and read what the view did to them.
        options.selection = selection;
        options.search = search;
        // Reads the fixture's clock at each call, so a test moves the view through time by
        // assigning to it.
        options.clock = [this] { return clock; };
        // Stands in for the delete question: it notes how many files were asked about and answers
        // what the test has set in answer, so no dialog waits for a click.
        options.confirmDelete = [this](QWidget*, int count) -> QCoro::Task<bool> {
            asked << count;
            co_return answer;
        };
        view = std::make_unique<StudioLibraryView>(std::move(options));
        view->resize(900, 700);
        view->show();
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        for (QPushButton* tab : view->tabs())
            texts << tab->accessibleName();
        return texts;
    }
    // Converts the same short clip the given number of times and returns when no job is
    // unfinished, or fails after two minutes. The layouts are settled last, because callers go on
    // to click at row positions.
    void addCompleted(int count)
    {
        const QString input = env.path(QStringLiteral("in.mp4"));
        // QFile::copy refuses to write over a file, so a second call in one test uses the copy
        // already there.
        if (!QFile::exists(input)) {
            ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), input));
        }
        ConversionConfig config;
        config.outputFormat = OutputFormat::mp3;
        for (int i = 0; i < count; ++i)
            awaitTask(queue->addToQueue(config, input));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const ConversionJob& j : queue->jobs())
                if (j.status != ConversionStatus::completed)
                    return false;
            return true;
        }, 120000));
        settleLayouts(view.get());
    }

    // The view is declared last and so destroyed first, before the selection, the search and the
    // queue it shares.
    std::shared_ptr<db::AppDatabase> database = std::make_shared<db::AppDatabase>();
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();
    std::shared_ptr<ConversionQueueNotifier> queue;
    std::shared_ptr<StudioSelectionNotifier> selection = std::make_shared<StudioSelectionNotifier>();
    std::shared_ptr<ValueHolder<QString>> search = std::make_shared<ValueHolder<QString>>();
    // Starts at the real time because the jobs of this fixture are made while the test runs.
    QDateTime clock = QDateTime::currentDateTime();
    QList<int> asked;
    bool answer = false;
    std::unique_ptr<StudioLibraryView> view;
};

TEST_F(StudioLibraryViewTest, NoJobsShowsTheEmptyStateAndZeroTabs)
{
    EXPECT_EQ(tabTexts(), (QStringList{surface("filterAll") + QStringLiteral(" 0"), l10n(QStringLiteral("converter.status.completed")) + QStringLiteral(" 0"),
                                       l10n(QStringLiteral("converter.status.failed")) + QStringLiteral(" 0")}));
    // The content pages are 0 for the list, 1 for a library without jobs and 2 for jobs of which
    // none matches.
    EXPECT_EQ(view->contentPage(), 1);
    EXPECT_TRUE(view->searchField()->isVisible());
    EXPECT_FALSE(view->batchBar()->isVisible());
    EXPECT_EQ(view->searchField()->placeholderText(), l10n(QStringLiteral("studioLibrarySurface.searchFiles"), {{QStringLiteral("count"), QStringLiteral("0")}}));
    EXPECT_EQ(view->groupMenu()->count(), 3);
}

TEST_F(StudioLibraryViewTest, SelectionSurvivesASearchAndBatchDeleteRemovesTheFilesAfterItsQuestion)
{
    addCompleted(3);
    ASSERT_EQ(view->contentPage(), 0);
    QStringList outputs;
    for (const ConversionJob& job : queue->jobs())
        outputs << job.outputPath;
    // The paths were gathered while the jobs were there, since the jobs are gone by the time the
    // deletion is checked. The files must exist now, or their absence later would prove nothing.
    for (const QString& path : outputs)
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();

    // Clicking a row's check box selects it; the bar appears.
    QListView* list = view->list();
    // Row 0 is the date's heading, so the first job is in row 1; its check box lies 20 pixels in
    // from the left edge.
    const QRect first = list->visualRect(view->model()->index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 20, first.center().y()));
    EXPECT_EQ(selection->value().size(), 1);
    EXPECT_TRUE(view->batchBar()->isVisible());
    EXPECT_EQ(view->selectAllButton()->text(), l10n(QStringLiteral("youtubePlaylist.selectAll")));
    view->selectAllButton()->click();
    EXPECT_EQ(selection->value().size(), 3);
    EXPECT_EQ(view->selectAllButton()->text(), l10n(QStringLiteral("youtubePlaylist.deselectAll")));

    // A search that hides one keeps it selected and counted; every visible one is still selected.
    const QString hidden = queue->jobs().first().outputFilename;
    const QString shown = queue->jobs().last().outputFilename;
    ASSERT_NE(hidden, shown);
    view->searchField()->setText(QStringLiteral("  ") + shown.toUpper() + QStringLiteral(" "));
    // The holder keeps the text as typed, blanks and capitals included; trimming and case are
    // dealt with when jobs are matched.
    EXPECT_EQ(search->value(), QStringLiteral("  ") + shown.toUpper() + QStringLiteral(" "));
    EXPECT_EQ(view->model()->visibleIds().size(), 1);
    EXPECT_EQ(selection->value().size(), 3);
    EXPECT_EQ(view->selectedCountLabel()->text(), l10n(QStringLiteral("youtubePlaylist.selectedCount"), {{QStringLiteral("count"), QStringLiteral("3")}}));
    // The button looks at the visible jobs only: the one on show is selected, so it offers to
    // deselect although it hides two others.
    EXPECT_EQ(view->selectAllButton()->text(), l10n(QStringLiteral("youtubePlaylist.deselectAll")));

    // Declined: nothing goes, the selection stays.
    answer = false;
    awaitTask(view->deleteSelected());
    // The question names three files, counting the selected jobs that the search hides.
    EXPECT_EQ(asked, QList<int>{3});
    EXPECT_EQ(queue->jobs().size(), 3);
    EXPECT_EQ(selection->value().size(), 3);
    // Confirmed: every selected job goes with its file, the hidden one included.
    answer = true;
    // The search still hides two of the three jobs here, so this shows that the deletion follows
    // the selection and not the rows on show.
    awaitTask(view->deleteSelected());
    EXPECT_TRUE(queue->jobs().isEmpty());
    for (const QString& path : outputs)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(selection->value().isEmpty());
    EXPECT_FALSE(view->batchBar()->isVisible());
    EXPECT_EQ(view->contentPage(), 1);
    EXPECT_EQ(StudioLibraryView::deleteTitle(1), surface("deleteOneTitle"));
    EXPECT_EQ(StudioLibraryView::deleteBody(2), l10n(QStringLiteral("studioLibrarySurface.deleteManyBody"), {{QStringLiteral("count"), QStringLiteral("2")}}));
}

TEST_F(StudioLibraryViewTest, TabsFilterGroupingByDateWithTheClockAndTheSelectAllOfNothing)
{
    addCompleted(2);
    EXPECT_EQ(tabTexts().first(), surface("filterAll") + QStringLiteral(" 2"));
    // The clock a week on: the jobs read "Earlier"; six days on, "This week".
    clock = QDateTime::currentDateTime().addDays(7);
    // Moving the clock tells the view nothing. Changing the search and changing it back makes it
    // group the jobs again, now with the new time.
    search->set(QStringLiteral("x"));
    search->set(QString());
    EXPECT_EQ(view->model()->rowAt(0).label, surface("earlier"));
    clock = QDateTime::currentDateTime().addDays(6);
    search->set(QStringLiteral("x"));
    search->set(QString());
    EXPECT_EQ(view->model()->rowAt(0).label, surface("thisWeek"));
    EXPECT_EQ(view->model()->rowAt(0).count, 2);

    // The failed tab: none match.
    for (QPushButton* tab : view->tabs())
        if (tab->accessibleName().startsWith(l10n(QStringLiteral("converter.status.failed"))))
            tab->click();
    EXPECT_EQ(view->contentPage(), 2);
    // A selection with nothing visible: the button selects the visible (none) and the bar goes.
    selection->set({queue->jobs().first().id});
    EXPECT_EQ(view->selectAllButton()->text(), l10n(QStringLiteral("youtubePlaylist.selectAll")));
    // Selecting what is visible replaces the old selection, and nothing is visible under this tab,
    // so the hidden job drops out as well.
    view->selectAllButton()->click();
    EXPECT_TRUE(selection->value().isEmpty());
    EXPECT_FALSE(view->batchBar()->isVisible());
    // A tab click empties the selection, the marked tab included.
    selection->set({queue->jobs().first().id});
    // The view is back on its first tab, which shows the list again.
    view->tabs().first()->click();
    EXPECT_TRUE(selection->value().isEmpty());
    EXPECT_EQ(view->contentPage(), 0);
    // Remove from the list keeps the file.
    const ConversionJob job = queue->jobs().first();
    view->runAction(job.id, StudioLibraryAction::removeFromList);
    // The action gives nothing to await, so the test watches the queue until one of its two jobs
    // is left. The job above is a copy, so its path can still be read after the removal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->jobs().size() == 1; }, 10000));
    EXPECT_TRUE(QFile::exists(job.outputPath));
}

} // namespace
