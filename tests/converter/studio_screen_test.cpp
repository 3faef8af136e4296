// The studio screen over a real queue: drops, the file zone, the recent results and opening a
// result through a recording player.
#include "features/converter/presentation/studio_screen/studio_screen.h"

#include "conversion_test_support.h"
#include "studio_app_look.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/brand_switch.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/services/studio_formatting.h"
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "support/studio_playback.h"
#include "features/player/presentation/providers/player_screens.h"
#include "core/services/process_work_admission_gate.h"
#include "core/storage/preferences_store.h"
#include "core/widgets/app_snack_bar.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "core/database/queries/conversion_job_queries.h"
#include "features/converter/presentation/widgets/studio_merge_panel.h"
#include "features/converter/presentation/widgets/studio_music_panel.h"
#include "features/converter/presentation/widgets/studio_resize_preview.h"
#include "features/converter/presentation/widgets/studio_stage_layers.h"
#include "features/converter/data/services/whisper_service.h"
#include "features/converter/presentation/widgets/studio_subtitle_line_model.h"
#include "features/converter/presentation/widgets/studio_subtitle_panel.h"
#include "studio_subtitle_clicks.h"
#include "support/conversion_queue_fakes.h"
#include "support/fake_whisper_cli.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>
#include <QTableView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Keeps what the studio asked the player to open.
class RecordingPlayerScreens : public PlayerScreens {
public:
    // Each open as "<road>:<file>", the screens' with " paused" when they would not play at once.
    QCoro::Task<> openPlayerForDownload(DownloadEntity download, OpenPlayerOptions) override
    {
        // Recorded under a road of its own. The tests compare the list with "video:" and "audio:"
        // entries, so a result sent through this method instead of the full player screens would
        // fail them even with the right file name.
        opened << QStringLiteral("routed:") + download.filename;
        co_return;
    }
    QCoro::Task<std::optional<PlayerHandoffResult>> openVideoPlayerScreen(PlayerScreenLaunch launch) override
    {
        // The suffix goes on when autoPlay is false, so an exact comparison with "video:clip.flv"
        // checks three things at once: the screen chosen, the file and that it starts playing.
        opened << QStringLiteral("video:") + launch.download.filename + (launch.autoPlay ? QString() : QStringLiteral(" paused"));
        // No handoff result, as if the player had closed without one. A QCoro task runs at once up
        // to its first suspension and this body has none, so the entry is in the list before the
        // call returns.
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<PlayerHandoffResult>> openAudioPlayerScreen(PlayerScreenLaunch launch) override
    {
        opened << QStringLiteral("audio:") + launch.download.filename + (launch.autoPlay ? QString() : QStringLiteral(" paused"));
        co_return std::nullopt;
    }
    // Pictures go in a list of their own, so the tests can count them apart from videos and
    // sounds. The second argument, a list of downloads, is not looked at.
    void openImageViewerScreen(DownloadEntity download, QList<DownloadEntity>) override { images << download.filename; }
    // Shared by the routed, video and audio roads. Its size therefore counts an open by whichever
    // of the three, and an unchanged size shows that none of them was used.
    QStringList opened;
    QStringList images;
};

// Holds what outlives a screen: the database, the preferences, the presets, the recording player
// and the value holders. openStudio() makes the queue and the screen anew from them, so a test can
// write rows or swap a holder, call it again and look at the next start. The shared members are
// public to the test body and may be replaced, but a replacement reaches the screen only through
// another openStudio().
class StudioScreenTest : public TempEnvTest {
protected:
    // Runs before each test body. The order matters: the text and the output folder must be in
    // place before openStudio() builds the screen, and the presets need the preferences store to
    // exist first.
    void SetUp() override
    {
        // The tests compare the screen's labels with texts looked up through l10n and at times
        // with plain English, so the language is fixed first. Later tests also rely on this line
        // after one that went through Arabic and stopped early. A failure here skips the test
        // body.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
        presets = std::make_shared<StudioPresetsNotifier>(preferences);
        // Written to the store before openStudio() makes the output folder notifier from it.
        // Results then go to "out" under the test's own folder, which is the folder name the
        // output row is checked for later.
        preferences->setString(StudioOutputDirNotifier::kKey, env.path(QStringLiteral("out")));
        openStudio();
    }
    // The queue loads what the database holds, as at a start of the program, under a new screen.
    void openStudio()
    {
        // The old screen goes first, while the queue it was given still exists. Pointers to its
        // widgets dangle from here on, so a test that calls openStudio() again must look its
        // widgets up anew.
        screen.reset();
        auto repository = std::make_shared<ConversionRepositoryImpl>(realDatasource(env, systemFfmpeg(), false));
        // Made over the same database object as before, which is what carries the jobs from one
        // openStudio() to the next. The repository is new on each call and is kept alive by the
        // queue's dependencies and the lambdas below.
        queue = std::make_shared<ConversionQueueNotifier>(conversionQueueDependencies(repository, database, gate, 2));
        // Waits for the stored rows before the screen is built, so the first thing the screen
        // reads is the full list and not an empty one that fills later.
        awaitTask(queue->loaded());
        StudioScreen::Options options;
        options.workspace.queue = queue;
        // Turns a probe that yields a MediaInfo into the optional the workspace takes. The path
        // comes by value, because a coroutine may go on after its caller's string is gone, and the
        // captured pointer keeps the repository alive as long as the options hold this function.
        options.workspace.probe = [repository](QString path) -> QCoro::Task<std::optional<MediaInfo>> {
            // Named rather than awaited as a temporary, so the inner task lives in this
            // coroutine's frame until the await is over.
            QCoro::Task<MediaInfo> probing = repository->probeFile(path);
            co_return co_await probing;
        };
        options.workspace.outputDir = std::make_shared<StudioOutputDirNotifier>(preferences, Brand::tarvo);
        options.workspace.launchRequests = std::make_shared<StudioLaunchRequestHolder>();
        options.workspace.inputStill = [repository](QString path) { return repository->getOrExtractInputThumbnail(std::move(path)); };
        options.workspace.ffmpegPath = []() -> QCoro::Task<std::optional<QString>> { co_return systemFfmpeg(); };
        options.workspace.whisper = whisper;
        options.player = player;
        // The previews play without a sound device or a window of their own.
        options.playback = headlessStudioPlayback();
        options.workspace.presets = presets;
        options.workspace.outputName = outputName;
        // The holder itself is shared, not its content. Calling openStudio() again with the same
        // holder keeps the dismissed tiles away, and a test that wants a fresh start of the
        // program puts an empty holder here first.
        options.recentHidden = recentHidden;
        // Copied at this point. A test that sets jobLog has to call openStudio() afterwards, as
        // the screen made in SetUp() was given the empty function.
        options.jobLog = jobLog;
        screen = std::make_unique<StudioScreen>(std::move(options));
        // Wide enough for the layout with the tools in a column, which begins at 860. The tests
        // that send events to the point 100, 100 count on it lying outside the file zone at this
        // size.
        screen->resize(1100, 800);
        screen->show();
    }
    // The notice card is reached through static functions and so is not tied to one fixture. It is
    // cleared while the screen still exists, since members are destroyed after TearDown(), and the
    // next test starts without a notice.
    void TearDown() override { AppSnackBar::reset(); }
    // A file dropped on the studio, as from the desktop; true once it is read.
    bool dropAndRead(const QString& path)
    {
        // On the stack is enough: sendEvent() delivers before it returns, so both events are done
        // with the data by the end of the function.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // A drop from the desktop is preceded by an enter, and the studio gets them in that order
        // here too. The events go straight to the screen, whose own handlers decide what the point
        // means.
        QCoreApplication::sendEvent(screen.get(), &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen.get(), &drop);
        // Met once some file has been read and no read is running, without asking which file. A
        // caller that replaces an earlier file should wait for filePath as well. On a timeout of
        // 30 seconds it returns false, which is why callers wrap it in an ASSERT.
        return QTest::qWaitFor([&] { return screen->workspace().state().info.has_value() && !screen->workspace().state().reading; }, 30000);
    }
    // Collects the texts that would be seen if the screen were shown: isVisibleTo() looks at the
    // widgets between the label and the screen, not at the window itself. Used both to search for
    // a text and, joined with bars, to explain a failed check.
    QStringList labels() const
    {
        QStringList texts;
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (label->isVisibleTo(screen.get()))
                texts << label->text();
        return texts;
    }

    // One database for the whole test. Rows a test inserts directly are seen by the queue only
    // after the next openStudio(), as the queue reads them while loading.
    std::shared_ptr<db::AppDatabase> database = std::make_shared<db::AppDatabase>();
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<ConversionQueueNotifier> queue;
    std::shared_ptr<RecordingPlayerScreens> player = std::make_shared<RecordingPlayerScreens>();
    std::shared_ptr<WhisperService> whisper = std::make_shared<WhisperService>();
    std::shared_ptr<StudioPresetsNotifier> presets;
    // Empty unless a test sets it. It maps a job's id to its log text, and the screen takes its
    // copy in openStudio().
    std::function<std::optional<QString>(const QString&)> jobLog;
    std::shared_ptr<ValueHolder<QString>> outputName = std::make_shared<ValueHolder<QString>>();
    std::shared_ptr<ValueHolder<QSet<QString>>> recentHidden = std::make_shared<ValueHolder<QSet<QString>>>();
    // Declared last, so it is destroyed first: the screen is gone before the queue, the player and
    // the database it was built on.
    std::unique_ptr<StudioScreen> screen;
};

// One run from drop to opened result. The later checks need the job that the conversion finishes,
// as they open its real output file, then copies of the job that point to other files, and at last
// the same job after its file is gone.
TEST_F(StudioScreenTest, ADropOfTextAndVideoSelectsTheVideoAndAConvertRunsToATile)
{
    const QString notes = env.path(QStringLiteral("notes.txt"));
    // The temporary closes at the end of the statement and leaves an empty file behind, which is
    // enough for something that is to be passed over.
    QFile(notes).open(QIODevice::WriteOnly);
    const QString clip = env.path(QStringLiteral("<b>clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    QMimeData data;
    // The text file comes first, so choosing the clip shows that the studio looks for a file it
    // can take and does not simply use the first one dropped.
    data.setUrls({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(clip)});
    // The zone lights up while the files are over it, not elsewhere on the studio; a drop
    // anywhere on it is taken all the same.
    QWidget* zone = screen->findChild<QWidget*>(QStringLiteral("studio-file-zone"));
    ASSERT_TRUE(zone);
    // Events are sent to the screen and not to the zone, so the zone's centre is turned into the
    // screen's coordinates, in which the screen itself finds out what lies under the pointer.
    const QPoint onZone = zone->mapTo(screen.get(), zone->rect().center());
    QDragEnterEvent enter(onZone, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.get(), &enter);
    // No waiting is needed here: the event is handled inside sendEvent(), and the state is already
    // changed when it returns.
    EXPECT_TRUE(screen->workspace().state().dragOver);
    QDragMoveEvent away(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.get(), &away);
    EXPECT_FALSE(screen->workspace().state().dragOver);
    QDragMoveEvent back(onZone, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.get(), &back);
    EXPECT_TRUE(screen->workspace().state().dragOver);
    // The pointer was last over the zone, yet the drop lands at 100, 100, outside it. That the
    // file is still taken shows that the zone's place governs the highlight and not what may be
    // dropped.
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->workspace().state().filePath && !screen->workspace().state().reading; }, 30000));
    EXPECT_EQ(screen->workspace().state().filePath, clip);
    EXPECT_TRUE(screen->workspace().state().info);
    // A file name is plain text, never markup.
    bool shownPlain = false;
    // The text alone would prove nothing, since a label returns the same string however it draws
    // it. With Qt's default format a name holding tags could be read as rich text and lose them,
    // so the format has to be PlainText as well.
    for (QLabel* label : screen->findChildren<QLabel*>())
        shownPlain = shownPlain || (label->text() == QStringLiteral("<b>clip.mp4") && label->textFormat() == Qt::PlainText);
    EXPECT_TRUE(shownPlain) << labels().join('|').toStdString();

    screen->workspace().selectTool(StudioToolId::convert);
    QPushButton* mp3 = nullptr;
    // The chips share one object name, so the wanted one is told apart by its text. They are
    // looked up after selectTool(), which is what puts the convert panel in place.
    for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("studio-format-chip")))
        if (b->text() == QStringLiteral("MP3"))
            mp3 = b;
    ASSERT_TRUE(mp3);
    mp3->click();
    EXPECT_EQ(screen->workspace().state().settings.convertFormat, OutputFormat::mp3);
    QPushButton* start = screen->findChild<QPushButton*>(QStringLiteral("studio-process"));
    ASSERT_TRUE(start);
    start->click();
    // Accepts a completed job and nothing else, so a failed conversion shows up as this wait
    // running out after two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue->jobs().isEmpty() && queue->jobs().first().status == ConversionStatus::completed; }, 120000));
    // A finished tile reads its sizes, input then result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return labels().join('|').contains(QStringLiteral(" → ")); }, 5000)) << labels().join('|').toStdString();

    // Opening: a playable result opens the player screen over the studio, playing; a deleted one
    // says so.
    const ConversionJob job = queue->jobs().first();
    screen->openResult(job);
    // The expected name comes from the job's path because the queue chose it. The plain "audio:"
    // entry without " paused" means the sound starts playing at once.
    EXPECT_EQ(player->opened, QStringList{QStringLiteral("audio:") + QFileInfo(job.outputPath).fileName()});
    // A copy with another path. Its other fields still describe the mp3, so the viewer opening for
    // it shows that the kind is taken from outputPath.
    ConversionJob image = job;
    image.outputPath = env.path(QStringLiteral("frame.png"));
    QFile::copy(TestMedia::png(), image.outputPath);
    screen->openResult(image);
    EXPECT_EQ(player->images.size(), 1);
    ConversionJob opus = job;
    opus.outputPath = env.path(QStringLiteral("sound.opus"));
    // The file exists, so the missing-file case is ruled out and the ending alone decides. The
    // list keeps the one entry of the mp3 from before.
    QFile(opus.outputPath).open(QIODevice::WriteOnly);
    screen->openResult(opus);
    EXPECT_EQ(player->opened.size(), 1);
    // The job still says completed, but its file is gone. Opening must look at the disk: the same
    // call that added an entry above adds none now.
    QFile::remove(job.outputPath);
    screen->openResult(job);
    EXPECT_EQ(player->opened.size(), 1);
}

// A result opens by the file kinds the whole program knows, among them the studio's own FLV and
// WMA; a kind no viewer takes gets a warning, not an error.
// Files dropped on the studio where neither the file zone nor the batch list stands, beside the
// merge panel or over the job library, choose no file that the user cannot see.
TEST_F(StudioScreenTest, ADropBesideTheMergePanelOrOverTheLibraryChoosesNoHiddenFile)
{
    const QString clip = env.path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), clip));
    QMimeData data;
    // Shared by the events of both cases and declared outside the loop, so it outlives them.
    data.setUrls({QUrl::fromLocalFile(clip)});
    struct Case {
        const char* name;
        StudioToolId tool;
        StudioMode mode;
    };
    // The library case keeps a tool that does have a file zone in process mode. The refusal there
    // can therefore only come from the mode, while in the merge case it comes from the tool.
    const Case cases[] = {{"merge", StudioToolId::merge, StudioMode::process}, {"library", StudioToolId::compress, StudioMode::library}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->workspace().selectTool(c.tool);
        screen->workspace().setMode(c.mode);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen.get(), &enter);
        // A drag enter event has to be accepted by its receiver for the desktop to offer a drop,
        // so leaving it unaccepted is the refusal the user sees before letting go.
        EXPECT_FALSE(enter.isAccepted());
        EXPECT_FALSE(screen->workspace().state().dragOver);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent although the enter was refused, so the drop handler has to check the place for
        // itself and may not lean on the earlier answer.
        QCoreApplication::sendEvent(screen.get(), &drop);
        // Gives queued work a turn, so a file chosen a moment later would still be caught by the
        // checks below.
        QCoreApplication::processEvents();
        EXPECT_FALSE(screen->workspace().state().filePath.has_value());
        // The files are not slipped into the merge list either. A drop has to land on the merge
        // panel itself for that, as the test of three merged files does.
        EXPECT_TRUE(screen->workspace().state().mergeFiles.isEmpty());
    }
    // Back on a tool with a file zone, the same drop chooses the file.
    screen->workspace().setMode(StudioMode::process);
    // The loop ends in the library, so the mode is put back before the tool is chosen. The
    // successful drop that follows shows that the refusals above were about the place and not
    // about the file.
    screen->workspace().selectTool(StudioToolId::compress);
    ASSERT_TRUE(dropAndRead(clip));
    EXPECT_EQ(screen->workspace().state().filePath, clip);
}

TEST_F(StudioScreenTest, AResultOpensByTheProgramsFileKindsAndAnUnknownKindIsAWarning)
{
    // Videos and sounds open their full player screen, never the mini player's or the picture in
    // picture's overlay.
    enum class Opens { video, audio, image, warning };
    struct Case {
        const char* name;
        Opens opens;
    };
    // The capital ending of clip.MP4 checks that letter case does not matter. sound.opus and
    // clip.ts are media files by name too, yet the program's own list of kinds leaves them without
    // a viewer, so they stand for the unknown kind.
    const Case cases[] = {{"clip.MP4", Opens::video}, {"clip.flv", Opens::video},  {"clip.wmv", Opens::video},
                          {"clip.m4v", Opens::video}, {"sound.wma", Opens::audio}, {"sound.m4a", Opens::audio},
                          {"frame.bmp", Opens::image}, {"frame.svg", Opens::image},  {"frame.png", Opens::image},
                          {"sound.opus", Opens::warning}, {"clip.ts", Opens::warning}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The notice and both lists are emptied for each case, as otherwise a warning or an entry
        // left by the case before would be taken for this one's.
        AppSnackBar::reset();
        player->opened.clear();
        player->images.clear();
        // Built by hand and never put in the queue: openResult() works from the job it is given.
        // The file names double as ids so that they differ.
        ConversionJob job;
        job.id = QStringLiteral("job-") + QString::fromLatin1(c.name);
        job.status = ConversionStatus::completed;
        job.outputPath = env.path(QString::fromLatin1(c.name));
        job.outputFilename = QString::fromLatin1(c.name);
        QFile file(job.outputPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte that is no media at all. The file must exist, or the result counts as missing,
        // but its kind is judged by the name, so the content is free.
        file.write("x");
        file.close();
        screen->openResult(job);
        // Lets the pending events run once before the notice is looked for.
        QTest::qWait(0);
        // Images and warnings fall to "audio:" here without harm, because the expected list for
        // them is empty and the road is not used.
        const QString road = c.opens == Opens::video ? QStringLiteral("video:") : QStringLiteral("audio:");
        EXPECT_EQ(player->opened, c.opens == Opens::video || c.opens == Opens::audio
                                      ? QStringList{road + QString::fromLatin1(c.name)}
                                      : QStringList());
        EXPECT_EQ(player->images.size(), c.opens == Opens::image ? 1 : 0);
        // Null when no card is shown or the card is of another class, which is what the cases that
        // open something expect.
        auto* notice = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()));
        if (c.opens == Opens::warning) {
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->look().message, l10n(QStringLiteral("converter.fileNotPlayable")));
            EXPECT_EQ(notice->look().accent, AppSnackBar::warningAccent);
        } else {
            // The message after the check is evaluated only when the check fails, and then the
            // notice is not null, so the pointer is never followed while it is null.
            EXPECT_FALSE(notice) << notice->look().message.toStdString();
        }
    }
}

// Six jobs from one input. The list stops at four tiles, while the link to the rest has to name
// the full number, so a count taken from the tiles would read 4 and fail.
TEST_F(StudioScreenTest, TheRecentResultsShowFourAndCountAll)
{
    const QString input = env.path(QStringLiteral("many.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), input));
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp3;
    for (int i = 0; i < 6; ++i)
        awaitTask(queue->addToQueue(config, input));
    // The tiles are counted by visibility, so the layout has to be through with the newly added
    // ones first.
    settleLayouts(screen.get());
    int tiles = 0;
    // A tile counts when it would be visible inside the screen and the widget that holds it has
    // not been hidden. Tiles that exist but are kept out of sight do not count.
    for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("studio-job-tile")))
        tiles += w->isVisibleTo(screen.get()) && !w->parentWidget()->isHidden() ? 1 : 0;
    EXPECT_EQ(tiles, 4);
    bool seeAll = false;
    for (QPushButton* b : screen->findChildren<QPushButton*>())
        seeAll = seeAll || (b->text() == l10n(QStringLiteral("converter.studio.recent.seeAll"), {{QStringLiteral("count"), QStringLiteral("6")}}) && b->isVisibleTo(screen.get()));
    EXPECT_TRUE(seeAll);
    // Lets the conversions end before the fixture goes. Failed counts as ended too, since this
    // test is about the list and not about the results.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const ConversionJob& j : queue->jobs())
            if (j.status != ConversionStatus::completed && j.status != ConversionStatus::failed)
                return false;
        return true;
    }, 120000));
}


namespace {

// The recent tiles the user sees, top to bottom.
QList<QWidget*> visibleTiles(QWidget* screen)
{
    // In the order of the widget tree, which the tests read as the order on screen: index 0 is the
    // newest job. Hidden tiles are left out, so an index here is a place among the visible ones.
    QList<QWidget*> tiles;
    for (QWidget* tile : screen->findChildren<QWidget*>(QStringLiteral("studio-job-tile")))
        if (tile->isVisibleTo(screen))
            tiles << tile;
    return tiles;
}

QStringList tileNames(QWidget* screen)
{
    // Reads the first label of each tile as its name. The tile has to keep the output file's name
    // as its first label for the tests that compare names.
    QStringList names;
    for (QWidget* tile : visibleTiles(screen))
        names << tile->findChildren<QLabel*>().first()->text();
    return names;
}

QPushButton* visibleButton(QWidget* screen, const QString& text)
{
    // Returns the first visible button with exactly this text, or null. The count in a text is
    // part of the match, so finding "see all" with 6 also proves the number.
    for (QPushButton* b : screen->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(screen))
            return b;
    return nullptr;
}

} // namespace

// The queue loads its rows newest first and appends the jobs added later: after a restart the
// tiles are still the newest four, a dismissed one leaves them until the next start, and the link
// counts every job.
TEST_F(StudioScreenTest, AfterARestartTheNewestJobsShowAndADismissedTileStaysAwayUntilTheNextStart)
{
    // The jobs lie a minute apart, counted from a day ago: job 0 is the oldest and job 5, five
    // minutes after it, the newest. The newest four are therefore out5, out4, out3 and out2.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // By index, so out5 is completed and out4 cancelled. These two become the first and second
    // tile, whose buttons are compared further down. None of the six is waiting or running, so
    // loading them leaves nothing to convert.
    const ConversionStatus statuses[] = {ConversionStatus::completed, ConversionStatus::failed, ConversionStatus::cancelled,
                                         ConversionStatus::completed, ConversionStatus::cancelled, ConversionStatus::completed};
    for (int i = 0; i < 6; ++i) {
        ConversionJob job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.inputPath = env.path(QStringLiteral("in.mp4"));
        job.inputFilename = QStringLiteral("in.mp4");
        job.outputPath = env.path(QStringLiteral("out%1.mp3").arg(i));
        job.outputFilename = QStringLiteral("out%1.mp3").arg(i);
        job.status = statuses[i];
        job.config.outputFormat = OutputFormat::mp3;
        job.createdAt = base.addSecs(60 * i);
        // Stored in two steps, the row and then its status. Each is waited for, so the rows are
        // complete before the studio is opened over them.
        db::insertConversionJob(*database, job.toInsert()).waitForFinished();
        db::updateConversionJobStatus(*database, job.id, conversionStatusName(job.status), std::nullopt).waitForFinished();
    }
    // The queue made in SetUp() loaded an empty database. A new one has to be made to see the rows
    // written behind it.
    openStudio();
    // Polls for up to the five seconds qWaitFor() allows by default, because the tiles may be
    // rebuilt on a later turn of the event loop. The names have to match in number and order.
    const auto showsTiles = [&](const QStringList& names) {
        return QTest::qWaitFor([&] { return tileNames(screen.get()) == names; });
    };
    EXPECT_TRUE(showsTiles({"out5.mp3", "out4.mp3", "out3.mp3", "out2.mp3"})) << tileNames(screen.get()).join('|').toStdString();
    const QString seeAllSix = l10n(QStringLiteral("converter.studio.recent.seeAll"), {{QStringLiteral("count"), QStringLiteral("6")}});
    EXPECT_TRUE(visibleButton(screen.get(), seeAllSix));

    // A cancelled tile offers only its dismissal; a finished one its result, its folder and its log too.
    const auto tileButtons = [&](int index) {
        // The buttons are known by their tooltips. Hidden ones are listed too, so the comparison
        // asks that a cancelled tile has no play or log button at all and not merely one out of
        // sight.
        QStringList texts;
        QWidget* tile = visibleTiles(screen.get()).at(index);
        for (QPushButton* b : tile->findChildren<QPushButton*>())
            texts << b->toolTip();
        return texts;
    };
    const QString dismiss = l10n(QStringLiteral("converter.studio.job.dismiss"));
    // Tile 1 is out4, cancelled; tile 0 is out5, completed. The lists are compared in order, so
    // this also fixes the order of the buttons in a tile.
    EXPECT_EQ(tileButtons(1), QStringList{dismiss});
    EXPECT_EQ(tileButtons(0), (QStringList{l10n(QStringLiteral("converter.studio.job.play")), l10n(QStringLiteral("converter.studio.job.openFolder")),
                                           l10n(QStringLiteral("converter.studio.viewLog")), dismiss}));

    // Dismissed: the next job moves up, the queue keeps all six.
    visibleTiles(screen.get()).first()->findChild<QPushButton*>(QStringLiteral("studio-job-dismiss"))->click();
    EXPECT_TRUE(showsTiles({"out4.mp3", "out3.mp3", "out2.mp3", "out1.mp3"})) << tileNames(screen.get()).join('|').toStdString();
    // The dismissal is a matter of the shown list only: no job is removed, so the link goes on
    // saying 6.
    EXPECT_EQ(queue->jobs().size(), 6);
    EXPECT_TRUE(visibleButton(screen.get(), seeAllSix));

    // The next start shows it again.
    recentHidden = std::make_shared<ValueHolder<QSet<QString>>>();
    // The empty holder set above stands for a program that has been started again. The rows are
    // the same ones, so out5 returns to the top.
    openStudio();
    EXPECT_TRUE(showsTiles({"out5.mp3", "out4.mp3", "out3.mp3", "out2.mp3"})) << tileNames(screen.get()).join('|').toStdString();
}

// The bar of the tools that keep presets: one saved under a name typed in its dialog, applied by a
// click and removed by a long press; the name field names the next output.
TEST_F(StudioScreenTest, APresetIsSavedAppliedAndRemovedFromTheBarAndTheNameFieldNamesTheOutput)
{
    const QString clip = env.path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), clip));
    ASSERT_TRUE(dropAndRead(clip));
    // Speed is a tool that keeps presets, and its name is the key under which the presets notifier
    // files them, as the calls to presetsOf() below show.
    screen->workspace().selectTool(StudioToolId::speed);
    auto* bar = screen->findChild<QWidget*>(QStringLiteral("studio-preset-bar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisibleTo(screen.get()));
    EXPECT_TRUE(labels().contains(l10n(QStringLiteral("converter.studio.preset.none"))));

    screen->workspace().updateSettings([](StudioSettings& s, const StudioSource&) { s.speed = 2.0; });
    // The dialog takes the settings as they stand, here a speed of 2. That number is what applying
    // the preset has to bring back.
    bar->findChild<QPushButton*>(QStringLiteral("studio-preset-save"))->click();
    QDialog* ask = nullptr;
    // The pointer is assigned inside the condition, so it ends up set to the dialog that met it.
    // Being found is not enough: it must be visible before keys are sent to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = screen->findChild<QDialog*>(QStringLiteral("studio-preset-name-dialog"))) && ask->isVisible(); }));
    auto* field = ask->findChild<QLineEdit*>();
    EXPECT_EQ(field->placeholderText(), l10n(QStringLiteral("converter.studio.preset.nameHint")));
    EXPECT_EQ(field->accessibleName(), field->placeholderText());
    // Typed with a blank at both ends and confirmed with Return. The stored name is expected
    // without the blanks.
    QTest::keyClicks(field, QStringLiteral(" Double "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presets->presetsOf(QStringLiteral("speed")).size() == 1; }));
    EXPECT_EQ(presets->presetsOf(QStringLiteral("speed")).first().name, QStringLiteral("Double"));

    // Finds the first chip that is both visible and laid out. A new chip has no size until the
    // layout has run, and a click needs a real place to land on.
    auto chip = [&]() -> QPushButton* {
        for (QPushButton* b : bar->findChildren<QPushButton*>(QStringLiteral("studio-preset-chip")))
            if (b->isVisibleTo(screen.get()) && !b->size().isEmpty())
                return b;
        return nullptr;
    };
    // Laid out and shown on the next turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip(); }));
    EXPECT_EQ(chip()->text(), QStringLiteral("Double"));
    // QPixmap::save() does not make folders, so the path is made first. The pictures are for
    // looking at; whether saving worked is not checked.
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/studio"));
    screen->grab().save(buildDir() + QStringLiteral("/screenshots/studio/preset-bar.png"));
    EXPECT_FALSE(labels().contains(l10n(QStringLiteral("converter.studio.preset.none"))));
    screen->workspace().updateSettings([](StudioSettings& s, const StudioSource&) { s.speed = 0.5; });
    // The speed was moved to 0.5 just before, so going back to 2.0 can only come from the preset.
    QTest::mouseClick(chip(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(screen->workspace().state().settings.speed, 2.0);

    // Held down past the long-press time, it goes, and its release applies nothing.
    screen->workspace().updateSettings([](StudioSettings& s, const StudioSource&) { s.speed = 0.5; });
    // Guarded, because the press makes the preset go and its button may be deleted while the test
    // still holds it.
    QPointer<QPushButton> held = chip();
    // A press without a release. The wait that follows runs the event loop, which is what lets the
    // time of the long press run out.
    QTest::mousePress(held, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presets->presetsOf(QStringLiteral("speed")).isEmpty(); }));
    // If the button is still there, the release goes to it as a hand lifting would. A release
    // taken as a click would apply the preset and set the speed to 2, which the next check would
    // catch.
    if (held)
        QTest::mouseRelease(held, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(screen->workspace().state().settings.speed, 0.5);
    EXPECT_FALSE(chip());

    // A name with an ampersand reads as it was typed, on the chip and to a reader.
    presets->save(QStringLiteral("speed"), QStringLiteral("Voice & music"), QJsonObject{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip(); }));
    // A single ampersand in a button's text marks a shortcut letter and is not drawn. The
    // accessible name is where a wrongly treated one shows: it has to be the name as saved.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip())->text(QAccessible::Name), QStringLiteral("Voice & music"));
    screen->grab().save(buildDir() + QStringLiteral("/screenshots/studio/preset-bar-ampersand.png"));

    // A bookmark leads the bar and the save button carries a drawn plus, not a "+" typed before
    // its word; many presets keep the bar as wide as it was, their chips scrolling sideways.
    auto* mark = bar->findChild<QLabel*>(QStringLiteral("studio-preset-mark"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisibleTo(screen.get()));
    EXPECT_FALSE(mark->pixmap().isNull());
    auto* save = bar->findChild<QPushButton*>(QStringLiteral("studio-preset-save"));
    EXPECT_EQ(save->text(), l10n(QStringLiteral("common.save")));
    EXPECT_FALSE(save->icon().isNull());
    // Taken before the many presets are added, as the width they must not change.
    const int barWidth = bar->width();
    for (int i = 0; i < 30; ++i)
        presets->save(QStringLiteral("speed"), QStringLiteral("A preset named at length %1").arg(i), QJsonObject{});
    auto* chips = bar->findChild<QScrollArea*>(QStringLiteral("studio-preset-chips"));
    ASSERT_TRUE(chips);
    // The range of the scroll bar grows above zero once the chips are laid out wider than their
    // viewport, so this is both the wait for the layout and the proof that they overflow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chips->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(bar->width(), barWidth);
    EXPECT_TRUE(save->isVisibleTo(screen.get()));
    // The right edge of the button, in the bar's coordinates. It may touch the bar's edge but not
    // pass it, which is what would happen if the chips pushed it out.
    EXPECT_LE(save->mapTo(bar, QPoint(save->width(), 0)).x(), bar->width()) << "the save button stays in the bar";
    // One notch of an ordinary wheel turned down: the angle is all vertical and there is no pixel
    // delta. The sideways movement has to be made from it by the bar.
    QWheelEvent wheel(QPointF(10, 10), chips->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport, the widget of a scroll area that lies under the pointer and gets the
    // wheel.
    QCoreApplication::sendEvent(chips->viewport(), &wheel);
    EXPECT_GT(chips->horizontalScrollBar()->value(), 0) << "the wheel moves the chips sideways";
    screen->grab().save(buildDir() + QStringLiteral("/screenshots/studio/preset-bar-many.png"));

    // The name typed under the folder row names the next result.
    auto* name = screen->findChild<QLineEdit*>(QStringLiteral("studio-output-name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->placeholderText(), l10n(QStringLiteral("converter.studio.output.nameHint")));
    EXPECT_EQ(name->accessibleName(), name->placeholderText());
    QTest::keyClicks(name, QStringLiteral("my result"));
    EXPECT_EQ(outputName->value(), QStringLiteral("my result"));
    screen->findChild<QPushButton*>(QStringLiteral("studio-process"))->click();
    // The job may end in whichever way: the check that follows is about the name given to the
    // output, without its ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue->jobs().isEmpty() && isFinishedConversionStatus(queue->jobs().last().status); }, 120000));
    EXPECT_EQ(QFileInfo(queue->jobs().last().outputFilename).completeBaseName(), QStringLiteral("my result"));
    // A newly read file empties the name and its field.
    const QString other = env.path(QStringLiteral("other.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), other));
    ASSERT_TRUE(dropAndRead(other));
    // dropAndRead() may already be satisfied by the first clip's facts, so the new path is waited
    // for here before the name field is looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->workspace().state().filePath == other && !screen->workspace().state().reading; }));
    EXPECT_TRUE(name->text().isEmpty());
}

// The chosen music shows its name, ending and size and is removed by its close button; the level
// runs from 5 % to 150 % and the fade from none to 6 s in quarter seconds.
TEST_F(StudioScreenTest, AChosenMusicTrackIsRemovedAndItsLevelAndFadeCoverTheirRanges)
{
    const QString clip = env.path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), clip));
    ASSERT_TRUE(dropAndRead(clip));
    screen->workspace().selectTool(StudioToolId::music);
    const QString music = env.path(QStringLiteral("track.flac"));
    {
        // The block closes the file, and with it the last bytes reach the disk before its size is
        // read. 3,500,000 bytes are 3.34 times 1,048,576, hence the "3.3 MB" below. The content is
        // no real sound; the panel shows the name, the ending and the size.
        QFile file(music);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3500000, 'x'));
    }
    // Puts the track straight into the settings, where a choice in the file dialog would end up,
    // so no dialog has to be driven.
    screen->workspace().updateSettings([music](StudioSettings& s, const StudioSource&) { s.musicPath = music; });
    StudioMusicPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = screen->findChild<StudioMusicPanel*>()) != nullptr; }));
    EXPECT_EQ(panel->picker()->nameLabel()->text(), QStringLiteral("track"));
    EXPECT_TRUE(panel->picker()->detailLabel()->text().contains(QStringLiteral("FLAC")));
    EXPECT_TRUE(panel->picker()->detailLabel()->text().contains(QStringLiteral("3.3 MB")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->picker()->isVisible() && panel->picker()->height() > 20; }));
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/studio"));
    panel->grab().save(buildDir() + QStringLiteral("/screenshots/studio/music-panel.png"));

    const auto valueText = [&](const char* name) { return panel->findChild<QLabel*>(QLatin1String(name))->text(); };
    struct Move {
        const char* name;
        QSlider* slider;
        int position;
        const char* valueLabel;
        QString shown;
    };
    // The fade slider counts quarter seconds: position 6 is 1.5 s, and 6.0 s is position 24. The
    // order matters, as the last move of each slider, the level at its highest and no fade, is
    // what the checks after the loop read from the settings.
    const Move moves[] = {{"level at its lowest", panel->levelSlider(), panel->levelSlider()->minimum(), "music-level-value", QStringLiteral("5%")},
                          {"level at its highest", panel->levelSlider(), panel->levelSlider()->maximum(), "music-level-value", QStringLiteral("150%")},
                          {"fade at its longest", panel->fadeSlider(), panel->fadeSlider()->maximum(), "music-fade-value", QStringLiteral("6.0s")},
                          {"fade of a second and a half", panel->fadeSlider(), 6, "music-fade-value", QStringLiteral("1.5s")},
                          {"no fade", panel->fadeSlider(), 0, "music-fade-value", l10n(QStringLiteral("converter.panels.music.fadeOff"))}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        m.slider->setValue(m.position);
        EXPECT_EQ(valueText(m.valueLabel), m.shown);
    }
    // The level is kept as a factor, so 150 % is stored as 1.5.
    EXPECT_DOUBLE_EQ(screen->workspace().state().settings.musicLevel, 1.5);
    EXPECT_DOUBLE_EQ(screen->workspace().state().settings.musicFadeSec, 0.0);
    // Without a fade there is no picture fade to offer.
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("music-fade-video"))->isVisibleTo(panel));

    // Checked before it is used, as the next line follows the pointer. While a track is chosen the
    // plus exists but is hidden.
    ASSERT_TRUE(panel->picker()->findChild<QLabel*>(QStringLiteral("music-add")));
    EXPECT_FALSE(panel->picker()->findChild<QLabel*>(QStringLiteral("music-add"))->isVisibleTo(panel));
    panel->picker()->removeButton()->click();
    EXPECT_FALSE(screen->workspace().state().settings.musicPath.has_value());
    EXPECT_FALSE(panel->picker()->removeButton()->isVisibleTo(panel));
    // Without a track the card ends in a drawn plus in the accent, not a typed "+".
    auto* plus = panel->picker()->findChild<QLabel*>(QStringLiteral("music-add"));
    ASSERT_TRUE(plus);
    EXPECT_TRUE(plus->isVisibleTo(panel));
    EXPECT_TRUE(plus->text().isEmpty());
    ASSERT_FALSE(plus->pixmap().isNull());
    const QImage drawnPlus = plus->pixmap().toImage();
    const QColor accent = AppColors::qcolor(AppTheme::installed().roles.accent);
    // Looks for one nearly opaque pixel close to the accent: the differences of red, green and
    // blue together must stay under 30. The margin allows for the smoothing of the drawn edges.
    bool accentInk = false;
    for (int y = 0; y < drawnPlus.height(); ++y)
        for (int x = 0; x < drawnPlus.width(); ++x)
            if (const QColor c = drawnPlus.pixelColor(x, y); c.alpha() > 200 && std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 30)
                accentInk = true;
    EXPECT_TRUE(accentInk);
    panel->grab().save(buildDir() + QStringLiteral("/screenshots/studio/music-panel-no-track.png"));
    // Without a track there is nothing to mix in, so the panel's button has to be off.
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("studio-process"))->isEnabled());
}

// The merge panel by the files listed: the empty state, the note under one file, the crossfade of
// two videos with its length, the caption of two sound files, and the button counting the files.
TEST_F(StudioScreenTest, TheMergePanelShowsWhatItsListAllows)
{
    screen->workspace().selectTool(StudioToolId::merge);
    StudioMergePanel* merge = nullptr;
    // The panel is made when the tool is chosen and shown by a later layout pass, so both are
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (merge = screen->findChild<StudioMergePanel*>()) != nullptr && merge->isVisible(); }));
    // Makes an empty file and returns its path. The list tells videos from sounds by the ending
    // alone here, since there is nothing inside to read.
    const auto file = [&](const char* name) {
        const QString path = env.path(QString::fromLatin1(name));
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    };
    // Its panel is step 1 under its own title; no file zone stands above it, and the results are step 2.
    QStringList steps;
    for (auto* step : screen->findChildren<StudioPanelKit::StepLabel*>())
        if (step->isVisibleTo(screen.get()))
            steps << step->number();
    EXPECT_EQ(steps, (QStringList{"1", "2"}));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("studio-file-zone"))->isVisibleTo(screen.get()));
    const auto shown = [&](const char* name) { return merge->findChild<QWidget*>(QLatin1String(name))->isVisibleTo(merge); };
    auto* process = merge->findChild<StudioPanelKit::ProcessButton*>(QStringLiteral("studio-process"));
    struct Case {
        const char* name;
        QStringList files;
        bool empty, needMore, crossfade, audioCaption, enabled;
    };
    // The order of the flags is empty state, note for one file, crossfade, sound caption, button.
    // The crossfade and the caption exclude each other, and both need two files, as does the
    // button.
    const Case cases[] = {{"none", {}, true, false, false, false, false},
                          {"one video", {file("a.mp4")}, false, true, false, false, false},
                          {"two videos", {file("a.mp4"), file("b.mp4")}, false, false, true, false, true},
                          {"two sound files", {file("a.mp3"), file("b.mp3")}, false, false, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list by taking the first file until none is left, so each case starts from
        // nothing whatever the one before added.
        while (!screen->workspace().state().mergeFiles.isEmpty())
            screen->workspace().mergeRemove(0);
        screen->workspace().mergeAddPaths(c.files);
        EXPECT_EQ(merge->rows().size(), c.files.size());
        EXPECT_EQ(shown("merge-empty"), c.empty);
        EXPECT_EQ(shown("merge-need-more"), c.needMore);
        EXPECT_EQ(shown("merge-crossfade"), c.crossfade);
        EXPECT_EQ(shown("merge-audio-caption"), c.audioCaption);
        // Asks the button whether it reacts. It must not with fewer than two files, as one file
        // has nothing to be joined to.
        EXPECT_EQ(process->reacts(), c.enabled);
        // The add buttons carry their plus and download marks as icons, not as text.
        auto* add = merge->findChild<QPushButton*>(QStringLiteral("merge-add"));
        EXPECT_EQ(add->text(), l10n(c.files.isEmpty() ? QStringLiteral("converter.studio.chooseFiles")
                                                      : QStringLiteral("converter.studio.addMore")));
        EXPECT_FALSE(add->icon().isNull());
        auto* home = merge->findChild<QPushButton*>(QStringLiteral("merge-home"));
        EXPECT_EQ(home->text(), l10n(QStringLiteral("converter.studio.fromHome")));
        EXPECT_FALSE(home->icon().isNull());
        // The strongest ink of a move button's arrow: full, or faint at 35 % when the row's place rules the move out.
        const auto ink = [](QToolButton* b) {
            EXPECT_TRUE(b->text().isEmpty());
            // Asks the icon for its normal pixmap and not the disabled one, so the faintness has
            // to be in the icon itself. With the fading Qt adds to disabled icons left out, 35 %
            // of 255 is about 89, and the checks allow 6 either way.
            const QImage drawn = b->icon().pixmap(16, 16).toImage();
            int most = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    most = std::max(most, qAlpha(drawn.pixel(x, y)));
            return most;
        };
        if (!c.files.isEmpty()) {
            QWidget* first = merge->rows().first();
            // The first row cannot go up and the last cannot go down. With a single file both
            // rules fall on the same row.
            auto* up = first->findChild<QToolButton*>(QStringLiteral("merge-up"));
            EXPECT_FALSE(up->isEnabled());
            EXPECT_NEAR(ink(up), 0.35 * 255, 6);
            auto* down = merge->rows().last()->findChild<QToolButton*>(QStringLiteral("merge-down"));
            EXPECT_EQ(down->isEnabled(), false);
            EXPECT_NEAR(ink(down), 0.35 * 255, 6);
            // With two files the first row may go down, so its arrow has to be in full ink. This
            // is the counterpart that shows the faint arrows are faint because of their place.
            if (c.files.size() > 1) {
                EXPECT_GT(ink(first->findChild<QToolButton*>(QStringLiteral("merge-down"))), 240);
            }
            EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("merge-row-position"))->text(), QStringLiteral("1"));
        }
    }
    // Two videos with the crossfade on: its length in tenths from 0.3 to 2.0 seconds.
    screen->workspace().mergeRemove(0);
    // The last case left two sound files, so two removals empty the list before the videos go in.
    screen->workspace().mergeRemove(0);
    screen->workspace().mergeAddPaths({file("a.mp4"), file("b.mp4")});
    screen->workspace().setMergeCrossfade(true);
    auto* slider = merge->findChild<QSlider*>(QStringLiteral("merge-transition"));
    ASSERT_TRUE(slider->isVisibleTo(merge));
    // The length a crossfade starts with when it is switched on, before the slider has been
    // touched.
    EXPECT_EQ(merge->findChild<QLabel*>(QStringLiteral("merge-transition-value"))->text(), QStringLiteral("0.7s"));
    slider->setValue(slider->maximum());
    EXPECT_DOUBLE_EQ(screen->workspace().state().mergeTransitionSec, 2.0);
    slider->setValue(slider->minimum());
    // Compared with a margin, as 0.3 has no exact value as a double, whereas 2.0 has one.
    EXPECT_NEAR(screen->workspace().state().mergeTransitionSec, 0.3, 1e-9);
    EXPECT_EQ(merge->findChild<QLabel*>(QStringLiteral("merge-transition-value"))->text(), QStringLiteral("0.3s"));
    QCoreApplication::processEvents();
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/studio"));
    merge->grab().save(buildDir() + QStringLiteral("/screenshots/studio/merge-panel.png"));
}

// A job's log opens in its dialog: a log of only blank lines shows the empty text and no copy
// button, a real one its lines with the button.
TEST_F(StudioScreenTest, ALogOfOnlyBlankLinesOpensAsEmptyAndARealOneCanBeCopied)
{
    QStringList many;
    // Three hundred lines are more than the dialog shows at once, so this log is the one that
    // reaches the height limit.
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("frame=%1").arg(i);
    QHash<QString, QString> logs{{QStringLiteral("blank"), QStringLiteral("\n  \n\t\n")},
                                 {QStringLiteral("real"), QStringLiteral("frame=1\nframe=2")},
                                 {QStringLiteral("long"), many.join(QLatin1Char('\n'))}};
    // Keeps its own copy of the texts. It is set before openStudio(), which hands it to the
    // screen.
    jobLog = [logs](const QString& id) -> std::optional<QString> { return logs.value(id); };
    for (const QString& id : {QStringLiteral("long"), QStringLiteral("blank"), QStringLiteral("real")}) {
        ConversionJob job;
        job.id = id;
        job.inputPath = env.path(QStringLiteral("in.mp4"));
        job.inputFilename = QStringLiteral("in.mp4");
        job.outputPath = env.path(id + QStringLiteral(".mp3"));
        job.outputFilename = id + QStringLiteral(".mp3");
        job.config.outputFormat = OutputFormat::mp3;
        // The creation times set the places of the tiles: "real" is a minute old and becomes tile
        // 0, "blank" two minutes and tile 1, "long" three minutes and tile 2. The cases below
        // address the tiles by these numbers.
        job.createdAt = QDateTime::currentDateTime().addSecs(id == QLatin1String("real") ? -60 : id == QLatin1String("blank") ? -120 : -180);
        db::insertConversionJob(*database, job.toInsert()).waitForFinished();
        db::updateConversionJobStatus(*database, job.id, conversionStatusName(ConversionStatus::failed), QStringLiteral("x")).waitForFinished();
    }
    openStudio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleTiles(screen.get()).size() == 3; }));
    struct Case {
        int tile;
        bool empty;
    };
    QList<int> heights;
    // The order is used later: the heights are gathered as the cases run, so heights[1] is that of
    // the two-line log when the long one is compared with it.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.tile);
        QPushButton* log = nullptr;
        for (QPushButton* b : visibleTiles(screen.get()).at(c.tile)->findChildren<QPushButton*>())
            if (b->toolTip() == l10n(QStringLiteral("converter.studio.viewLog")))
                log = b;
        ASSERT_TRUE(log);
        log->click();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen->findChild<QDialog*>(QStringLiteral("studio-log-dialog"))) && dialog->isVisible(); }));
        // Asks whether the label exists, not whether it is visible: the dialog is built with
        // either the empty text or the copy button.
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("studio-log-empty")) != nullptr, c.empty);
        EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("studio-log-copy")) != nullptr, !c.empty);
        if (c.tile == 0) {
            auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("studio-log-text"));
            EXPECT_EQ(text->toPlainText(), QStringLiteral("frame=1\nframe=2"));
            // The log's 14-pixel lines stand 1.45 times their size apart.
            const QTextBlock first = text->document()->firstBlock();
            QAbstractTextDocumentLayout* lines = text->document()->documentLayout();
            // 14 times 1.45 is 20.3, and the distance between the tops of two blocks is that
            // rounded up to 21. It is measured in the layout, so it does not depend on the font's
            // own spacing.
            EXPECT_EQ(lines->blockBoundingRect(first.next()).top() - lines->blockBoundingRect(first).top(), std::ceil(14 * 1.45));
            // Copy carries its icon; the notice that follows is a brief one and the dialog stays.
            auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("studio-log-copy"));
            EXPECT_FALSE(copy->icon().isNull());
            // Clears an older notice, so the card found next can only be the one that copying
            // brings up.
            AppSnackBar::reset();
            copy->click();
            SnackCard* card = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(screen.get()))) != nullptr; }));
            EXPECT_EQ(card->look().message, l10n(QStringLiteral("converter.ffmpegLog.copied")));
            EXPECT_EQ(card->look().durationMs, 2000);
            EXPECT_TRUE(dialog->isVisible());
        }
        heights << dialog->height();
        // A long log fills the bound and scrolls; a short one shrinks to its lines.
        if (c.tile == 2) {
            // At its greatest height, the rest of the log has to scroll. The two-line log must
            // have stayed lower, or the dialog would not be fitting itself to its text.
            EXPECT_EQ(dialog->height(), dialog->maximumHeight());
            EXPECT_LT(heights[1], dialog->height());
        }
        QDir().mkpath(buildDir() + QStringLiteral("/screenshots/studio"));
        dialog->grab().save(buildDir() + QStringLiteral("/screenshots/studio/log-%1.png").arg(c.empty ? QStringLiteral("empty") : c.tile == 0 ? QStringLiteral("lines") : QStringLiteral("long")));
        // The heading's terminal mark and the closing cross are drawn icons, not typed signs.
        auto* mark = dialog->findChild<QLabel*>(QStringLiteral("studio-log-icon"));
        ASSERT_TRUE(mark);
        EXPECT_TRUE(mark->text().isEmpty());
        EXPECT_FALSE(mark->pixmap().isNull());
        auto* cross = dialog->findChild<QToolButton*>(QStringLiteral("studio-log-cross"));
        EXPECT_TRUE(cross->text().isEmpty());
        EXPECT_FALSE(cross->icon().isNull());
        dialog->findChild<QToolButton*>(QStringLiteral("studio-log-cross"))->click();
        // Taken after the click, so the dialog has to be deleted later by the event loop and not
        // within the click. Waiting for the deletion keeps the next pass from finding this dialog
        // again by its name.
        QPointer<QDialog> gone = dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    }
    // The dialog of a real log in light, dark and Arabic.
    const ApplicationLookRestorer applicationLook;
    // The text and the theme are changed before openStudio(), so the whole screen is built under
    // them. The jobs come from the database again, which is why the same three tiles are waited
    // for.
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        openStudio();
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleTiles(screen.get()).size() == 3; }));
        for (QPushButton* b : visibleTiles(screen.get()).at(0)->findChildren<QPushButton*>())
            if (b->toolTip() == l10n(QStringLiteral("converter.studio.viewLog")))
                b->click();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen->findChild<QDialog*>(QStringLiteral("studio-log-dialog"))) && dialog->isVisible(); }));
        settleLayouts(dialog);
        dialog->grab().save(buildDir() + QStringLiteral("/screenshots/studio/log-lines-%1.png").arg(QLatin1String(look)));
        dialog->findChild<QToolButton*>(QStringLiteral("studio-log-cross"))->click();
        QPointer<QDialog> gone = dialog;
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    }
    // The screen goes before the language changes back, so no living widget is left with Arabic
    // text while English is loaded.
    screen.reset();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The mode tabs: the library's counts its jobs from the first one on and shows no number before;
// the chosen tab is the one of the mode shown.
TEST_F(StudioScreenTest, TheLibraryTabCountsTheJobsAndShowsNoNumberWithoutOne)
{
    // Gives each tab as its accessible name, with a star behind the chosen one, so one comparison
    // covers the names, the counts, the order and the choice.
    const auto tabs = [&] {
        QStringList names;
        for (QPushButton* tab : screen->findChildren<QPushButton*>(QStringLiteral("studio-mode-tab")))
            names << tab->accessibleName() + (tab->isChecked() ? QStringLiteral("*") : QString());
        return names;
    };
    const QString process = l10n(QStringLiteral("converter.studio.mode.process"));
    const QString library = l10n(QStringLiteral("converter.studio.mode.library"));
    EXPECT_EQ(tabs(), (QStringList{process + QStringLiteral("*"), library}));
    const QString input = env.path(QStringLiteral("counted.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), input));
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp3;
    for (int i = 0; i < 12; ++i)
        awaitTask(queue->addToQueue(config, input));
    // value(1) yields an empty string if there is no second tab, so the wait fails cleanly instead
    // of reading past the end. The number is part of the tab's name, after a blank.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs().value(1) == library + QStringLiteral(" 12"); }, 10000)) << tabs().join('|').toStdString();
    screen->findChildren<QPushButton*>(QStringLiteral("studio-mode-tab")).value(1)->click();
    EXPECT_EQ(tabs(), (QStringList{process, library + QStringLiteral(" 12*")}));
    // The jobs the test no longer needs end here rather than run on.
    QStringList ids;
    // The ids are gathered first, so the loop that cancels does not walk the very list that
    // cancelling changes.
    for (const ConversionJob& job : queue->jobs())
        ids << job.id;
    for (const QString& id : std::as_const(ids))
        awaitTask(queue->cancelJob(id));
}

// Below 860 wide the tools stand in a band 236 high above the workspace; from 860 on, in a column
// beside it, in either reading direction.
TEST_F(StudioScreenTest, ANarrowStudioPutsItsToolsInABandAboveTheWorkspace)
{
    // Made before the loop installs its themes and so destroyed when the test returns, after the
    // last of them, also when an ASSERT ends the test early.
    const ApplicationLookRestorer applicationLook;
    QWidget* sidebar = screen->findChild<QWidget*>(QStringLiteral("studio-sidebar"));
    ASSERT_TRUE(sidebar);
    const QString folder = buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        openStudio();
        // Looked up again, since openStudio() has destroyed the screen the first pointer belonged
        // to.
        sidebar = screen->findChild<QWidget*>(QStringLiteral("studio-sidebar"));
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        screen->resize(800, 700);
        settleLayouts(screen.get());
        // The band begins at the top left corner and takes the whole width of 800, in Arabic as
        // well, where a band across the full width has nothing to mirror.
        EXPECT_EQ(sidebar->geometry(), QRect(0, 0, 800, 236));
        auto* header = screen->findChild<QWidget*>(QStringLiteral("studio-tool-header"));
        ASSERT_TRUE(header);
        EXPECT_GT(header->mapTo(screen.get(), QPoint(0, 0)).y(), 236);
        screen->grab().save(folder + QStringLiteral("/narrow-") + QLatin1String(look) + QStringLiteral(".png"));
        // Exactly the first width at which the column is used, so an off-by-one in the comparison
        // would show.
        screen->resize(860, 700);
        settleLayouts(screen.get());
        EXPECT_EQ(sidebar->y(), 0);
        EXPECT_EQ(sidebar->height(), 700);
        // Read from right to left, the column stands at the right. QRect::right() is the last
        // column inside the rectangle, so in a screen 860 wide it is 859.
        EXPECT_EQ(rtl ? sidebar->geometry().right() : sidebar->x(), rtl ? 859 : 0);
        EXPECT_LT(sidebar->width(), 400);
        // The studio stands on the theme's first surface: the mode bar's free end, the sidebar's
        // foot and the process view's foot all show it.
        const QImage ground = screen->grab().toImage();
        const QString surface = AppColors::qcolor(AppColors::roles().surface1).name();
        // Three points on empty ground, each with its mirror image for Arabic: 560 from the left
        // becomes 300, as 860 less 560. The numbers are widget coordinates and match the image's
        // pixels at a device pixel ratio of 1.
        EXPECT_EQ(ground.pixelColor(rtl ? 4 : ground.width() - 5, 20).name(), surface);
        EXPECT_EQ(ground.pixelColor(rtl ? ground.width() - 100 : 100, 690).name(), surface);
        EXPECT_EQ(ground.pixelColor(rtl ? 300 : 560, 690).name(), surface);
        // The job library stands on it too, its filter tabs' free end included.
        screen->workspace().setMode(StudioMode::library);
        settleLayouts(screen.get());
        const QImage library = screen->grab().toImage();
        library.save(folder + QStringLiteral("/library-") + QLatin1String(look) + QStringLiteral(".png"));
        auto* tabsRow = screen->findChild<QWidget*>(QStringLiteral("studio-library-tab"))->parentWidget();
        // The tabs share one parent, the row, whose far end is free. The point lies two pixels
        // inside that end at half height, on the side where the reading direction leaves the room.
        const QPoint tabsEnd = tabsRow->mapTo(screen.get(), QPoint(rtl ? 2 : tabsRow->width() - 3, tabsRow->height() / 2));
        EXPECT_EQ(library.pixelColor(tabsEnd).name(), surface);
        EXPECT_EQ(library.pixelColor(rtl ? 300 : 560, 690).name(), surface);
        screen->workspace().setMode(StudioMode::process);
    }
    screen.reset();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A tool's row shows its icon on a tile of the tool's colour, and its description once the pointer
// has rested on it; a move away hides it.
TEST_F(StudioScreenTest, AToolRowShowsItsIconOnItsColourAndItsDescriptionWhenThePointerRests)
{
    QPushButton* row = nullptr;
    // The rows share an object name and are told apart by a property holding the tool's name,
    // which does not change with the language as the shown text does.
    for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("studio-tool-row")))
        if (b->property("studioTool").toString() == studioToolName(StudioToolId::denoise))
            row = b;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), l10n(QStringLiteral("converter.") + studioTool(StudioToolId::denoise).nameKey()));
    const QString description = l10n(QStringLiteral("converter.") + studioTool(StudioToolId::denoise).descKey());
    // The tile stands at the row's start, tinted with the tool's colour.
    const QImage drawn = row->grab().toImage();
    // Sets the alpha byte, as the tool's accent is a plain number that is combined here into an
    // opaque colour.
    const QColor accent = QColor::fromRgb(0xFF000000u | studioTool(StudioToolId::denoise).accent);
    bool tinted = false;
    for (int x = 8; x < 36 && !tinted; ++x) {
        const QColor c = drawn.pixelColor(x, drawn.height() / 2);
        // The tile is tinted, not filled with the pure accent, so the hue is compared, within 12
        // degrees, and not the colour. QColor gives greys a hue of -1, which lies close to a red
        // one, so some saturation is asked for too.
        tinted = std::abs(c.hue() - accent.hue()) < 12 && c.saturation() > 20;
    }
    EXPECT_TRUE(tinted);
    // The name begins beside the tile in either direction: read right to left, the row's far
    // (left) part holds no ink.
    const auto inkIn = [](const QImage& image, int from, int to) {
        // Takes the pixel near the top at the left end of the range as the background and reports
        // whether a pixel in the range differs from it. The end is not included.
        const QRgb background = image.pixel(from, 1);
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(drawn, 40, 80));
    row->setLayoutDirection(Qt::RightToLeft);
    const QImage mirrored = row->grab().toImage();
    // The left third has to be empty once the row is mirrored, and the name's ink appears between
    // 80 and 40 pixels from the right edge, the mirror image of the range checked before.
    EXPECT_FALSE(inkIn(mirrored, 2, mirrored.width() / 3));
    EXPECT_TRUE(inkIn(mirrored, mirrored.width() - 80, mirrored.width() - 40));
    row->setLayoutDirection(Qt::LeftToRight);
    QTest::mouseMove(row, row->rect().center());
    // The enter event is sent directly, with the local, window and global position it needs, so
    // the row learns of the pointer whether or not the platform reports the move above.
    QEnterEvent enter(QPointF(row->rect().center()), row->mapToGlobal(QPointF(row->rect().center())), row->mapToGlobal(QPointF(row->rect().center())));
    QCoreApplication::sendEvent(row, &enter);
    // The tooltip has to come up after a pause, so it is waited for. Comparing the text rules out
    // a tooltip of some other widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == description; }, 5000));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QToolTip::isVisible(); }, 5000));
}

// The invitation and the chosen file share the zone's outline: whichever comes in fades in and is
// then drawn plain. With the desktop's "no animations" the fade and the highlight are at their end at once.
TEST_F(StudioScreenTest, TheFileZoneFadesInWhatItNowShowsUnlessTheDesktopAsksForNoAnimations)
{
    const QString clip = env.path(QStringLiteral("Fade clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), clip));
    QWidget* zone = screen->findChild<QWidget*>(QStringLiteral("studio-file-zone"));
    ASSERT_TRUE(zone);
    // The two faces of the zone have no lookup of their own here and are reached as the parents of
    // a label that each of them holds.
    QWidget* filled = screen->findChild<QWidget*>(QStringLiteral("studio-file-name"))->parentWidget();
    QWidget* empty = screen->findChild<QWidget*>(QStringLiteral("studio-drop-heading"))->parentWidget();
    const auto reveal = [&] { return zone->property("reveal").toDouble(); };
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "no animations" : "animations");
        DesktopAppearance::instance().setAnimationsDisabledOverride(still);
        // First the file comes in over the invitation, then the invitation over the file, so the
        // fade is checked in both directions for both settings.
        for (const bool choose : {true, false}) {
            QWidget* incoming = choose ? filled : empty;
            // The read is started but not awaited: awaiting would run the event loop, and the fade
            // would have moved on before its start is looked at. The task is kept here until the
            // pass is over.
            std::optional<QCoro::Task<>> reading;
            if (choose)
                reading.emplace(screen->workspace().setFile(clip));
            else
                screen->workspace().clearFile();
            // The exchange itself is immediate: only one of the two is visible from the start, and
            // the fade concerns the one that comes in.
            EXPECT_TRUE(incoming->isVisibleTo(zone));
            EXPECT_FALSE((choose ? empty : filled)->isVisibleTo(zone));
            if (still) {
                EXPECT_EQ(reveal(), 1.0);
                EXPECT_FALSE(incoming->graphicsEffect());
            } else {
                // Nothing has run the event loop since the change, so the fade must still be short
                // of its end. The graphics effect exists just for the fade; once it is over the
                // widget is drawn without one.
                EXPECT_LT(reveal(), 1.0);
                EXPECT_TRUE(incoming->graphicsEffect());
                EXPECT_TRUE(QTest::qWaitFor([&] { return reveal() == 1.0; }, 5000));
                EXPECT_FALSE(incoming->graphicsEffect());
            }
            if (choose) {
                // The read has to end before the next pass clears the file and before the task
                // goes out of scope.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->workspace().state().reading; }, 30000));
            }
        }
        screen->workspace().setDragOver(true);
        // Without animations the highlight must be complete in the same call. With them the value
        // is only waited for, as its way there is checked in another test.
        if (still) {
            EXPECT_EQ(zone->property("highlight").toDouble(), 1.0);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return zone->property("highlight").toDouble() == 1.0; }, 5000));
        screen->workspace().setDragOver(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return zone->property("highlight").toDouble() == 0.0; }, 5000));
    }
    // The setting belongs to one object for the whole program, so the override is taken back for
    // the tests that follow.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The file zone invites a drop and then names the file with its facts and its replace and remove
// buttons; batch mode puts the numbered list in its place, each row with its own remove button.
TEST_F(StudioScreenTest, TheFileZoneNamesItsFileAndTheBatchListNumbersItsFilesWithARemoveEach)
{
    const ApplicationLookRestorer applicationLook;
    const auto shown = [&](const char* name) -> QWidget* {
        // Several widgets can carry the same name, one per row for instance, so this gives the
        // first visible one, or null. For the batch list that is the button or label of the first
        // row.
        for (QWidget* w : screen->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(screen.get()))
                return w;
        return nullptr;
    };
    const auto text = [&](const char* name) {
        // Both casts give null for a null widget, so a missing or hidden widget reads as an empty
        // string and a comparison with real text fails without a crash.
        QWidget* w = shown(name);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text();
        return QString();
    };
    const QString clip = env.path(QStringLiteral("Zone clip.mp4"));
    const QString second = env.path(QStringLiteral("Second clip.mp4"));
    // The height of 180 and the length of one second are what the facts line shows later as "180p"
    // and "00:01".
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1, QSize(320, 180)), clip));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(1), second));
    const QString folder = buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        openStudio();
        screen->workspace().selectTool(StudioToolId::compress);
        settleLayouts(screen.get());
        // Empty: the invitation, whose heading follows a drag over the studio.
        EXPECT_EQ(text("studio-drop-heading"), l10n(QStringLiteral("converter.studio.drop.idle")));
        EXPECT_TRUE(shown("studio-drop-hint"));
        // The invitation's hint and the tool's guide wrap at the body style's line height, each given
        // the room of all its lines.
        QWidget* guideBox = shown("studio-tool-guide");
        ASSERT_TRUE(guideBox);
        for (QWidget* text : {shown("studio-drop-hint"), static_cast<QWidget*>(guideBox->findChild<QLabel*>())}) {
            // Gives null for a plain label as well as for a missing widget, so the assertion
            // covers both.
            auto* spaced = dynamic_cast<SpacedLabel*>(text);
            ASSERT_TRUE(spaced) << "drawn with the font's own spacing";
            EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight);
            // heightForWidth() is the height all wrapped lines need at the present width. A label
            // lower than that would cut its last line off, most easily in a language with longer
            // texts.
            EXPECT_GE(spaced->height(), spaced->heightForWidth(spaced->width())) << spaced->text().toStdString();
        }
        EXPECT_TRUE(shown("studio-pick-file") && shown("studio-pick-home"));
        EXPECT_FALSE(shown("studio-replace-file"));
        // The highlight eases in from where it stands rather than jumping, and out again.
        QWidget* zone = shown("studio-file-zone");
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->property("highlight").toDouble(), 0.0);
        screen->workspace().setDragOver(true);
        EXPECT_EQ(text("studio-drop-heading"), l10n(QStringLiteral("converter.studio.drop.active")));
        // Still below 1 right after the change, which shows that it moves there over time. On the
        // way out the same is asked with a value still above 0.
        EXPECT_LT(zone->property("highlight").toDouble(), 1.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return zone->property("highlight").toDouble() == 1.0; }, 5000));
        settleLayouts(screen.get());
        screen->grab().save(folder + QStringLiteral("/file-zone-dragging-") + QLatin1String(look) + QStringLiteral(".png"));
        screen->workspace().setDragOver(false);
        EXPECT_GT(zone->property("highlight").toDouble(), 0.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return zone->property("highlight").toDouble() == 0.0; }, 5000));

        // A file read: its name, its facts in one line, and the replace and remove buttons.
        ASSERT_TRUE(dropAndRead(clip));
        // The file's row has faded in fully before it is photographed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return zone->property("reveal").toDouble() == 1.0; }, 5000));
        settleLayouts(screen.get());
        EXPECT_FALSE(shown("studio-drop-heading"));
        EXPECT_FALSE(shown("studio-file-reading"));
        auto* details = dynamic_cast<ElidedLabel*>(shown("studio-file-details"));
        ASSERT_TRUE(details);
        // Put into words by the same function the zone uses, since the size of the encoded clip is
        // not known in advance.
        const QString size = studioFormatBytes(QFileInfo(clip).size());
        // The full text is compared, as the label may show a shortened one when the zone is
        // narrow.
        EXPECT_TRUE(details->fullText().contains(QStringLiteral("MP4  \u2022  ") + size + QStringLiteral("  \u2022  180p  \u2022  00:01")))
            << details->fullText().toStdString();
        EXPECT_EQ(text("studio-replace-file"), l10n(QStringLiteral("converter.studio.replaceFile")));
        ASSERT_TRUE(shown("studio-remove-file"));
        EXPECT_EQ(shown("studio-remove-file")->toolTip(), l10n(QStringLiteral("converter.studio.removeFile")));
        screen->grab().save(folder + QStringLiteral("/file-zone-chosen-") + QLatin1String(look) + QStringLiteral(".png"));

        // Batch mode, from a tap on the pill beside the step: the chosen file is row 1, and the list
        // stands where the zone stood. The pill's label takes the accent once it is on.
        auto* pill = qobject_cast<QFrame*>(shown("studio-batch-toggle"));
        ASSERT_TRUE(pill);
        auto* pillLabel = pill->findChild<QLabel*>(QStringLiteral("studio-batch-toggle-label"));
        ASSERT_TRUE(pillLabel);
        EXPECT_EQ(pillLabel->text(), l10n(QStringLiteral("converter.studio.batch.label")));
        // The colour before the click. Without this check a label that carries the accent in both
        // states would pass the later one.
        EXPECT_NE(pillLabel->palette().color(QPalette::WindowText), AppColors::qcolor(AppColors::roles().accent));
        // The click lands on the label and not on the switch, so the whole pill has to react. The
        // switch itself is clicked at the end of the pass.
        QTest::mouseClick(pill, Qt::LeftButton, {}, pillLabel->geometry().center());
        ASSERT_TRUE(screen->workspace().state().batchMode);
        settleLayouts(screen.get());
        EXPECT_EQ(pillLabel->palette().color(QPalette::WindowText), AppColors::qcolor(AppColors::roles().accent));
        // The picture shows the switch once its thumb has travelled to the on end.
        auto* pillSwitch = pill->findChild<BrandSwitch*>(QStringLiteral("studio-batch-switch"));
        ASSERT_TRUE(pillSwitch);
        EXPECT_TRUE(pillSwitch->value());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pillSwitch->thumb()->x() > pillSwitch->width() / 2; }, 5000));
        // Adds to the list that batch mode began with the chosen file, so the new file becomes the
        // second row.
        awaitTask(screen->workspace().batchAddPaths({second}));
        settleLayouts(screen.get());
        EXPECT_FALSE(shown("studio-file-zone"));
        ASSERT_TRUE(shown("studio-batch-list"));
        QStringList numbers;
        QStringList names;
        for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("studio-batch-row")))
            if (row->isVisibleTo(screen.get())) {
                numbers << row->findChild<QLabel*>(QStringLiteral("studio-batch-number"))->text();
                names << dynamic_cast<ElidedLabel*>(row->findChild<QLabel*>(QStringLiteral("studio-batch-name")))->fullText();
            }
        EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        EXPECT_EQ(names, (QStringList{QStringLiteral("Zone clip.mp4"), QStringLiteral("Second clip.mp4")}));
        EXPECT_EQ(text("studio-batch-add"), l10n(QStringLiteral("converter.studio.addMore")));
        EXPECT_EQ(text("studio-batch-count"), l10nPlural(QStringLiteral("converter.studio.batch.fileCount"), 2, {{QStringLiteral("count"), QStringLiteral("2")}}));
        EXPECT_FALSE(shown("studio-batch-empty"));
        screen->grab().save(folder + QStringLiteral("/batch-list-") + QLatin1String(look) + QStringLiteral(".png"));

        // The first row's own button removes it; the second file becomes the chosen one.
        auto* remove = qobject_cast<QToolButton*>(shown("studio-batch-remove"));
        ASSERT_TRUE(remove);
        EXPECT_EQ(remove->toolTip(), l10n(QStringLiteral("common.delete")));
        remove->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->workspace().state().batchFiles == QStringList{second}; }, 10000));
        // The chosen file follows the head of the list: with the first row gone, the second file
        // is now the one the tools work on.
        EXPECT_EQ(screen->workspace().state().filePath.value_or(QString()), second);
        // The new file is read before the next removal, so the two changes do not overlap. The
        // button is then looked up again, as the rows have changed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->workspace().state().reading; }, 30000));
        auto* left = qobject_cast<QToolButton*>(shown("studio-batch-remove"));
        ASSERT_TRUE(left);
        left->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->workspace().state().batchFiles.isEmpty(); }, 10000));
        settleLayouts(screen.get());
        // An emptied list leaves no file chosen, even though batch mode itself stays on until the
        // switch below is clicked.
        EXPECT_FALSE(screen->workspace().state().filePath.has_value());
        EXPECT_EQ(text("studio-batch-empty"), l10n(QStringLiteral("converter.studio.batch.empty")));
        EXPECT_EQ(text("studio-batch-add"), l10n(QStringLiteral("converter.studio.batch.addFiles")));
        EXPECT_FALSE(shown("studio-batch-count"));
        // The pill's own switch turns batch mode off again.
        auto* batchSwitch = shown("studio-batch-switch");
        ASSERT_TRUE(batchSwitch);
        QTest::mouseClick(batchSwitch, Qt::LeftButton);
        EXPECT_FALSE(screen->workspace().state().batchMode);
        settleLayouts(screen.get());
        EXPECT_TRUE(shown("studio-file-zone"));
    }
    screen.reset();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The downloads picker gives several files in the order they were ticked, and its search takes the
// title or the file name, trimmed; blanks alone hide nothing.
TEST_F(StudioScreenTest, TheDownloadsPickerKeepsTheTickingOrderAndSearchesNamesTrimmed)
{
    // Two real files, one of them empty, and one that is gone: a size only where there is one.
    const QString a = env.path(QStringLiteral("a.mp4"));
    const QString b = env.path(QStringLiteral("b.mp3"));
    QFile full(a);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    full.write(QByteArray(2048, 'x'));
    full.close();
    QFile empty(b);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // The path of a file that is never written, for the download whose file is gone.
    const QString c = env.path(QStringLiteral("c.mp4"));
    // The titles differ from the file names, so the searches can tell them apart: "beta" is found
    // in a title only, "c.mp4" in a file name only.
    const QList<StudioHomeFile> files{{a, QStringLiteral("Alpha")}, {b, QStringLiteral("Beta")}, {c, QStringLiteral("Gamma")}};
    // Starts the picker and hands its task out through the second argument. The dialog stays open
    // until the test answers it, and only then does the task give its files. A picker that is
    // closed but not yet deleted is skipped, as it is not visible.
    const auto openPicker = [&](bool multiple, QCoro::Task<QStringList>& picking) -> QDialog* {
        picking = screen->pickFromDownloads(files, multiple);
        QDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QDialog* d : screen->findChildren<QDialog*>(QStringLiteral("studio-home-picker")))
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        return dialog;
    };
    // A task that is already done, made so that there is a variable for openPicker() to assign to.
    // It is awaited once and then replaced.
    QCoro::Task<QStringList> picking = []() -> QCoro::Task<QStringList> { co_return QStringList(); }();
    awaitTask(std::move(picking));
    QDialog* dialog = openPicker(true, picking);
    ASSERT_TRUE(dialog);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("studio-home-picker-list"));
    auto* search = dialog->findChild<QLineEdit*>();
    auto* add = dialog->findChild<QPushButton*>(QStringLiteral("studio-home-picker-add"));
    auto* clear = dialog->findChild<QPushButton*>(QStringLiteral("studio-home-picker-clear"));
    auto* noMatch = dialog->findChild<QLabel*>(QStringLiteral("studio-home-picker-no-match"));
    ASSERT_TRUE(list && search && add && clear && noMatch);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("studio-home-picker-count"))->text(), QStringLiteral("3"));
    // Rows name the file, not the title, with its kind's ending and its size when it has one.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("a.mp4"));
    EXPECT_TRUE(list->item(0)->data(Qt::UserRole + 1).toString().contains(QStringLiteral("MP4 \u00B7 ") + studioFormatBytes(2048)));
    // The middle dot separates the ending from the size, so a row without it shows no size. This
    // holds for the empty file as well as for the missing one.
    EXPECT_FALSE(list->item(1)->data(Qt::UserRole + 1).toString().contains(QChar(0x00B7)));
    EXPECT_FALSE(list->item(2)->data(Qt::UserRole + 1).toString().contains(QChar(0x00B7)));
    // The size is read again whenever the row is drawn: the empty file, written meanwhile, has one.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write(QByteArray(1536, 'y'));
    empty.close();
    EXPECT_TRUE(list->item(1)->data(Qt::UserRole + 1).toString().contains(QStringLiteral("MP3 \u00B7 ") + studioFormatBytes(1536)));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    const auto shownCount = [&] {
        int n = 0;
        for (int i = 0; i < list->count(); ++i)
            n += list->item(i)->isHidden() ? 0 : 1;
        return n;
    };
    QAction* clearSearch = nullptr;
    // The clear button of a line edit is an action among others, so it is found by its tooltip.
    for (QAction* action : search->actions())
        if (action->toolTip() == l10n(QStringLiteral("common.clear")))
            clearSearch = action;
    ASSERT_TRUE(clearSearch);
    // Blanks alone and an empty field show all three; "beta" between blanks finds one by its
    // title. The clear action goes by the raw text, so it is visible for blanks although they
    // filter nothing.
    const struct {
        const char* typed;
        int shown;
    } searches[] = {{"   ", 3}, {"  beta ", 1}, {"c.mp4", 1}, {"zz ", 0}, {"", 3}};
    for (const auto& s : searches) {
        search->setText(QString::fromLatin1(s.typed));
        EXPECT_EQ(shownCount(), s.shown) << s.typed;
        EXPECT_EQ(noMatch->isVisibleTo(dialog), s.shown == 0) << s.typed;
        EXPECT_EQ(clearSearch->isVisible(), !search->text().isEmpty()) << s.typed;
    }
    search->setText(QStringLiteral("zz "));
    // The message quotes the query as it was typed, with its blank at the end, although the search
    // itself ignores it.
    EXPECT_EQ(noMatch->text(), StudioPanelKit::studioText(QStringLiteral("homePicker.noMatch"), {{QStringLiteral("query"), QStringLiteral("zz ")}}));
    clearSearch->trigger();
    EXPECT_TRUE(search->text().isEmpty());

    // Taps tick and untick; the add button counts them and the order of ticking is kept.
    const auto tapRow = [&](int row) {
        // The click goes to the viewport, which is where an item view takes the mouse, at the
        // middle of the row as it is drawn.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(clear->isVisibleTo(dialog));
    // Ticks a and b, unticks a and ticks c, which leaves two. The button has to count what is
    // ticked now and not the taps.
    tapRow(0);
    tapRow(1);
    tapRow(0);
    tapRow(2);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->text(), StudioPanelKit::studioText(QStringLiteral("homePicker.addCount"), {{QStringLiteral("count"), QStringLiteral("2")}}));
    EXPECT_TRUE(clear->isVisibleTo(dialog));
    clear->click();
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    tapRow(1);
    tapRow(2);
    // A ticked file hidden by the search stays ticked and is returned.
    search->setText(QStringLiteral("gamma"));
    // The search for "gamma" hides b, yet the count stays at 2: hiding a row does not touch its
    // tick.
    EXPECT_EQ(add->text(), StudioPanelKit::studioText(QStringLiteral("homePicker.addCount"), {{QStringLiteral("count"), QStringLiteral("2")}}));
    add->click();
    EXPECT_EQ(awaitTask(std::move(picking)), (QStringList{b, c}));

    // One choice: a tap takes that file at once.
    dialog = openPicker(false, picking);
    ASSERT_TRUE(dialog);
    list = dialog->findChild<QListWidget*>(QStringLiteral("studio-home-picker-list"));
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("studio-home-picker-add"))->isVisibleTo(dialog));
    // An invalid value for this role means that the row has no check box, as there is nothing to
    // gather when one tap decides.
    EXPECT_EQ(list->item(1)->data(Qt::CheckStateRole), QVariant());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(awaitTask(std::move(picking)), (QStringList{b}));

    // How the picker reads with a file ticked, in light, dark and Arabic.
    const ApplicationLookRestorer applicationLook;
    const QString folder = buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        openStudio();
        dialog = openPicker(true, picking);
        ASSERT_TRUE(dialog);
        list = dialog->findChild<QListWidget*>(QStringLiteral("studio-home-picker-list"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        dialog->grab().save(folder + QStringLiteral("/downloads-picker-") + QLatin1String(look) + QStringLiteral(".png"));
        // Closing without a choice has to end the task as well, with an empty list. Otherwise
        // awaiting it would hang.
        dialog->reject();
        EXPECT_TRUE(awaitTask(std::move(picking)).isEmpty());
    }
    screen.reset();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// Clicks on the tool panels, through the real queue, read back with ffprobe.
TEST_F(StudioScreenTest, ARotateRightAndTheSquareChipGiveASquareAndThreeReorderedFilesMergeToTheirSum)
{
    // 320 by 240. The turn to the right makes it 240 by 320, and the largest square in that is 240
    // by 240, the size ffprobe has to report.
    const QString clip = env.path(QStringLiteral("wide.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2, QSize(320, 240)), clip));
    ASSERT_TRUE(dropAndRead(clip));
    screen->workspace().selectTool(StudioToolId::transform);
    // A new panel shows once the event loop has laid it out.
    settleLayouts(screen.get());
    // Without a text it gives the first visible button of that name. Hidden ones are passed over,
    // so a button of a panel no longer shown is not clicked by mistake.
    auto button = [&](const QString& name, const QString& text = {}) -> QPushButton* {
        for (QPushButton* b : screen->findChildren<QPushButton*>(name))
            if (b->isVisibleTo(screen.get()) && (text.isEmpty() || b->text() == text))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(button(QStringLiteral("transform-right")));
    button(QStringLiteral("transform-right"))->click();
    ASSERT_TRUE(button(QStringLiteral("transform-ratio"), QStringLiteral("1:1")));
    // The first ratio chip stands for the whole frame and is the one chosen on a new panel.
    auto* whole = qobject_cast<StudioPanelKit::FormatChip*>(button(QStringLiteral("transform-ratio")));
    ASSERT_TRUE(whole && whole->selected());
    button(QStringLiteral("transform-ratio"), QStringLiteral("1:1"))->click();
    // A ratio chip acts once: the box shows it, and the whole frame is no longer chosen.
    EXPECT_FALSE(qobject_cast<StudioPanelKit::FormatChip*>(button(QStringLiteral("transform-ratio"), QStringLiteral("1:1")))->selected());
    EXPECT_FALSE(whole->selected());
    button(QStringLiteral("studio-process"))->click();
    // Waits for an end of either kind, neither queued nor active. The next line then asks for
    // success and prints the job's own message if it failed, so a failure does not cost the full
    // two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue->jobs().isEmpty() && !isActiveConversionStatus(queue->jobs().first().status)
                                             && queue->jobs().first().status != ConversionStatus::queued; }, 120000));
    ASSERT_EQ(queue->jobs().first().status, ConversionStatus::completed) << queue->jobs().first().errorMessage.value_or(QString()).toStdString();
    const QJsonObject square = TestMedia::probe(queue->jobs().first().outputPath).value(QLatin1String("streams")).toArray().first().toObject();
    EXPECT_EQ(square.value(QLatin1String("width")).toInt(), 240);
    EXPECT_EQ(square.value(QLatin1String("height")).toInt(), 240);

    // Merge: three files dropped on its panel, the last moved to the front.
    screen->workspace().selectTool(StudioToolId::merge);
    settleLayouts(screen.get());
    QStringList parts;
    // Three lengths that differ, so the parts can be told apart and their sum, 1 + 2 + 3 = 6
    // seconds, shows that none was lost or used twice.
    for (int seconds : {1, 2, 3}) {
        parts << env.path(QStringLiteral("part%1.mp4").arg(seconds));
        ASSERT_TRUE(QFile::copy(TestMedia::mp4(seconds), parts.last()));
    }
    QWidget* mergePanel = screen->findChild<QWidget*>(QStringLiteral("studio-merge-panel"));
    ASSERT_TRUE(mergePanel);
    QMimeData three;
    three.setUrls({QUrl::fromLocalFile(parts[0]), QUrl::fromLocalFile(parts[1]), QUrl::fromLocalFile(parts[2])});
    QDragEnterEvent enterThree(QPoint(20, 20), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    // Sent to the panel and not to the screen: dropped beside it, the same files would be refused.
    QCoreApplication::sendEvent(mergePanel, &enterThree);
    QDropEvent dropThree(QPointF(20, 20), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mergePanel, &dropThree);
    auto* merge = qobject_cast<StudioMergePanel*>(mergePanel);
    ASSERT_TRUE(merge);
    ASSERT_EQ(merge->rows().size(), 3);
    // Each row moves by its own button.
    merge->rows().at(2)->findChild<QToolButton*>(QStringLiteral("merge-up"))->click();
    // The first click has turned 1, 2, 3 into 1, 3, 2, and this one makes it 3, 1, 2. The rows are
    // asked for anew, as they follow the list after each move.
    merge->rows().at(1)->findChild<QToolButton*>(QStringLiteral("merge-up"))->click();
    EXPECT_EQ(screen->workspace().state().mergeFiles, (QStringList{parts[2], parts[0], parts[1]}));
    EXPECT_EQ(merge->rows().at(0)->findChild<QLabel*>(QStringLiteral("merge-row-name"))->text(), QStringLiteral("part3.mp4"));
    EXPECT_FALSE(merge->rows().at(0)->findChild<QToolButton*>(QStringLiteral("merge-up"))->isEnabled());
    button(QStringLiteral("studio-process"))->click();
    // Jobs added while the program runs are appended, so the merge is the last one, behind the
    // finished square.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->jobs().size() == 2 && !isActiveConversionStatus(queue->jobs().last().status)
                                             && queue->jobs().last().status != ConversionStatus::queued; }, 120000));
    ASSERT_EQ(queue->jobs().last().status, ConversionStatus::completed) << queue->jobs().last().errorMessage.value_or(QString()).toStdString();
    const double seconds = TestMedia::probe(queue->jobs().last().outputPath).value(QLatin1String("format")).toObject()
                               .value(QLatin1String("duration")).toString().toDouble();
    EXPECT_NEAR(seconds, 6.0, 0.2);
}

} // namespace

// Some tools work on a picture of the file and others do not. The view is compared by class name,
// and afterwards the stage and the preview are checked for what they pass on to the settings.
TEST_F(StudioScreenTest, TheToolsThatWatchTheFileShowItsPreviewOrItsStage)
{
    const QString clip = env.path(QStringLiteral("watch.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2, QSize(320, 240)), clip));
    // Set directly and awaited, as the way a file gets into the studio is not the subject here.
    awaitTask(screen->workspace().setFile(clip));
    struct Case {
        StudioToolId tool;
        const char* view;
    };
    // The names carry their namespace, as the meta object reports them. A null stands for a tool
    // without a view. Transform comes last because its stage is used after the loop.
    for (const Case& c : {Case{StudioToolId::trim, "tarvo::StudioMediaPreview"}, Case{StudioToolId::frames, "tarvo::StudioMediaPreview"},
                          Case{StudioToolId::blur, "tarvo::StudioVideoStage"}, Case{StudioToolId::compress, nullptr},
                          Case{StudioToolId::transform, "tarvo::StudioVideoStage"}}) {
        screen->workspace().selectTool(c.tool);
        if (!c.view) {
            EXPECT_FALSE(screen->toolPreview()) << studioToolName(c.tool).toStdString();
            continue;
        }
        ASSERT_TRUE(screen->toolPreview()) << studioToolName(c.tool).toStdString();
        EXPECT_STREQ(screen->toolPreview()->metaObject()->className(), c.view);
    }
    // A quarter turn is shown on the same stage: it is not made again.
    auto* stage = qobject_cast<StudioVideoStage*>(screen->toolPreview());
    ASSERT_TRUE(stage);
    screen->workspace().updateSettings([](StudioSettings& s, const StudioSource&) { s.rotateQuarters = 1; });
    EXPECT_EQ(screen->toolPreview(), stage);
    // One quarter turn is 90 degrees. The clip is 320 by 240, so the turned picture has to be
    // higher than wide, once the stage is ready.
    EXPECT_EQ(stage->rotationDegrees(), 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage->ready(); }, 20000));
    EXPECT_GT(stage->area()->height(), stage->area()->width());
    // The stage reports its place to the tools that pin things to a time.
    screen->workspace().selectTool(StudioToolId::frames);
    auto* preview = screen->toolPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->ready() && preview->durationMs() > 0; }, 20000));
    // The middle of a clip of two seconds is about 1000 ms. Half of that is asked for below, which
    // leaves room for the frame the engine really lands on.
    preview->seekFraction(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->workspace().state().settings.framesPosMs > 500; }, 20000));
}

namespace {

// Goes through the whole list of tools with one clip. It asks that the panels replace one another
// without overlapping, that the output row keeps its place above the process button, and that a
// change of settings can be shown in each.
TEST_F(StudioScreenTest, EveryToolShowsItsPanelOnAClipAndTheStudioGoesOnAfterEach)
{
    // Where results go stands at the foot of a shown panel only.
    auto* outputRow = screen->findChild<QWidget*>(QStringLiteral("studio-output-row"));
    ASSERT_TRUE(outputRow);
    // Checked before a file is dropped: with nothing to process, the row that says where results
    // go has no place either.
    EXPECT_FALSE(outputRow->isVisibleTo(screen.get()));
    const QString clip = env.path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    ASSERT_TRUE(dropAndRead(clip));
    // The step built for the read file is shown by its layout on the next turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputRow->isVisible(); }, 5000));
    settleLayouts(screen.get());
    auto* folderName = outputRow->findChild<QLabel*>(QStringLiteral("studio-output-folder"));
    ASSERT_TRUE(folderName);
    // The row shows the folder's own name without its path, and the tooltip gives the full path.
    EXPECT_TRUE(folderName->text().endsWith(QLatin1String("out"))) << folderName->text().toStdString();
    EXPECT_FALSE(folderName->text().contains(QLatin1Char('/'))) << folderName->text().toStdString();
    EXPECT_EQ(folderName->toolTip(), env.path(QStringLiteral("out")));
    for (StudioToolId tool : allStudioTools()) {
        screen->workspace().selectTool(tool);
        // The tool's panel takes the step at once: the one it replaces is out of sight before its
        // deferred deletion runs.
        QCoreApplication::processEvents();
        QStringList panels;
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (w->objectName().startsWith(QLatin1String("studio-")) && w->objectName().endsWith(QLatin1String("-panel")) && w->isVisibleTo(screen.get()))
                panels << w->objectName();
        // One at most, and not exactly one: a tool that cannot take a video shows a notice in
        // place of a panel.
        EXPECT_LE(panels.size(), 1) << studioToolName(tool).toStdString() << ": " << panels.join(' ').toStdString();
        // Right above the panel's process button, or away with a panel that offers none here.
        const bool offersProcess = tool != StudioToolId::tovideo;
        EXPECT_EQ(outputRow->isVisibleTo(screen.get()), offersProcess) << studioToolName(tool).toStdString();
        if (offersProcess) {
            QLayout* holder = outputRow->parentWidget()->layout();
            // itemAt() gives null past the end of the layout, so a row that stands last fails the
            // check without a crash.
            QLayoutItem* next = holder->itemAt(holder->indexOf(outputRow) + 1);
            EXPECT_TRUE(next && qobject_cast<StudioPanelKit::ProcessButton*>(next->widget())) << studioToolName(tool).toStdString();
        }
        settleLayouts(screen.get());
        // The step holds one view, and a panel's own change shows it anew without a rebuild.
        screen->workspace().updateSettings([](StudioSettings& s, const StudioSource&) { s.loopCount = s.loopCount == 2 ? 3 : 2; });
        // The update above sets 3 when the count is 2 and otherwise 2, so each pass makes a real
        // change that the panel has to show.
        settleLayouts(screen.get());
    }
    EXPECT_TRUE(screen->isVisible());
}

// A tool that cannot take the chosen file says so where its panel would stand, on the same card.
TEST_F(StudioScreenTest, AToolThatCannotTakeTheFileSaysSoOnThePanelsCard)
{
    const ApplicationLookRestorer applicationLook;
    const QString folder = buildDir() + QStringLiteral("/screenshots/studio");
    QDir().mkpath(folder);
    const QString clip = env.path(QStringLiteral("clip.mp4"));
    const QString song = env.path(QStringLiteral("song.mp3"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2), clip));
    ASSERT_TRUE(QFile::copy(TestMedia::mp3(2), song));
    // The top edge's middle and a point of the fill inside the card's padding.
    auto cardLook = [](QWidget* w) {
        // Two points tell the look of a card: its outline at the top edge and its fill eight
        // pixels below. They are kept as text with the alpha, which lets a failed comparison print
        // readable colours.
        const QImage drawn = w->grab().toImage();
        return std::pair{drawn.pixelColor(drawn.width() / 2, 0).name(QColor::HexArgb).toStdString(),
                         drawn.pixelColor(drawn.width() / 2, 8).name(QColor::HexArgb).toStdString()};
    };
    for (const auto& [look, language, dark] : {std::tuple{"light", "en", false}, std::tuple{"dark", "en", true}, std::tuple{"arabic", "ar", false}}) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(language)));
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        openStudio();
        // Adds the path to the wait, as the files are exchanged several times in one screen and
        // the facts of the former one would already satisfy dropAndRead().
        auto chooseAndRead = [&](const QString& path) {
            EXPECT_TRUE(dropAndRead(path));
            return QTest::qWaitFor([&] {
                const StudioState& s = screen->workspace().state();
                return s.filePath == path && s.info.has_value() && !s.reading;
            }, 30000);
        };
        ASSERT_TRUE(chooseAndRead(clip));
        screen->workspace().selectTool(StudioToolId::subtitles);
        settleLayouts(screen.get());
        auto* panel = screen->findChild<QWidget*>(QStringLiteral("studio-subtitle-panel"));
        ASSERT_TRUE(panel && panel->isVisibleTo(screen.get()));
        // A real panel gives the look that the notices are held against, taken anew for each
        // theme.
        const auto card = cardLook(panel);
        // If the outline had the colour of the fill, the comparison could not notice a missing
        // outline.
        ASSERT_NE(card.first, card.second);
        // Each pair is a file and a tool that does not take it: a video for the tool that makes
        // videos, and a sound for two tools that need a picture.
        const struct {
            QString file;
            StudioToolId tool;
            const char* notice;
        } cases[] = {
            {clip, StudioToolId::tovideo, "studio-not-for-video"},
            {song, StudioToolId::blur, "studio-not-for-audio"},
            {song, StudioToolId::subtitles, "studio-not-for-audio"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.notice);
            ASSERT_TRUE(chooseAndRead(c.file));
            screen->workspace().selectTool(c.tool);
            settleLayouts(screen.get());
            QWidget* notice = nullptr;
            for (QWidget* w : screen->findChildren<QWidget*>(QLatin1String(c.notice)))
                if (w->isVisibleTo(screen.get()))
                    notice = w;
            ASSERT_TRUE(notice);
            EXPECT_EQ(cardLook(notice->parentWidget()), card);
            // Its title and text show every line they wrap to.
            for (QLabel* text : notice->findChildren<QLabel*>()) {
                if (!text->text().isEmpty()) {
                    // A label lower than its wrapped text would cut off the last line, so the
                    // check runs for each text and in each of the languages.
                    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
                }
            }
            screen->grab().save(folder + QStringLiteral("/%1-").arg(QLatin1String(c.notice)) + QLatin1String(look) + QStringLiteral(".png"));
        }
    }
    screen.reset();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

} // namespace

namespace {

// A press, a drag in steps and a release on one of the stage's layers, as a hand makes them.
void studioDragOnLayer(QWidget* layer, QPointF from, QPointF by, int steps = 5)
{
    // Moves in equal parts: a way of 100 pixels in five steps gives moves of 20. The steps in
    // between matter, as a layer follows the pointer and not only its end. The release is at the
    // exact end of the way.
    const QPoint start = from.toPoint();
    QTest::mousePress(layer, Qt::LeftButton, {}, start);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(layer, (from + by * i / steps).toPoint());
    QTest::mouseRelease(layer, Qt::LeftButton, {}, (from + by).toPoint());
}

// Both stages work with shares of the picture and not with pixels, so the drags are given as parts
// of the layer's size and the results are read from the settings, before the real conversion shows
// that they can be carried out.
TEST_F(StudioScreenTest, ACaptionTypedAndDraggedToACornerAndADraggedBlurBoxRunThroughTheQueue)
{
    const QString clip = env.path(QStringLiteral("stage.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2, QSize(320, 180)), clip));
    ASSERT_TRUE(dropAndRead(clip));
    // The caption is typed with the keyboard, which needs a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    // The widget's type cannot be worked out from the arguments, so the calls name it through
    // operator().
    auto visible = [&]<typename W>(const QString& name) -> W* {
        for (W* w : screen->findChildren<W*>(name))
            if (w->isVisibleTo(screen.get()))
                return w;
        return nullptr;
    };
    // The number of jobs is part of the condition. Without it, the wait for the second job would
    // already be met by the finished first one.
    auto finished = [&](int count) {
        return QTest::qWaitFor([&] { return queue->jobs().size() == count && !isActiveConversionStatus(queue->jobs().last().status)
                                            && queue->jobs().last().status != ConversionStatus::queued; }, 120000);
    };

    screen->workspace().selectTool(StudioToolId::overlay);
    settleLayouts(screen.get());
    ASSERT_TRUE(visible.operator()<QPushButton>(QStringLiteral("overlay-add-caption")));
    visible.operator()<QPushButton>(QStringLiteral("overlay-add-caption"))->click();
    auto* field = visible.operator()<QLineEdit>(QStringLiteral("overlay-caption-field"));
    ASSERT_TRUE(field);
    field->setFocus();
    // The quote, the percent sign and the colon all have a meaning in ffmpeg's filter texts. The
    // finished job below shows that they get through as plain characters.
    QTest::keyClicks(field, QStringLiteral("it's 50%:"));
    ASSERT_EQ(screen->workspace().state().settings.captions.size(), 1);
    EXPECT_EQ(screen->workspace().state().settings.captions[0].text, QStringLiteral("it's 50%:"));
    auto* stage = qobject_cast<StudioVideoStage*>(screen->toolPreview());
    ASSERT_TRUE(stage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage->ready(); }, 20000));
    auto* captions = qobject_cast<StudioCaptionLayer*>(stage->overlay());
    ASSERT_TRUE(captions && captions->isVisible());
    // value(0) gives an empty rectangle when there is no caption, which the next line reports
    // before a drag is tried on it.
    const QRectF drawn = captions->captionRects().value(0);
    ASSERT_FALSE(drawn.isEmpty());
    // From its place low in the middle to the top left corner, a tenth in from each side.
    studioDragOnLayer(captions, drawn.center(), QPointF(-0.4 * captions->width(), -0.75 * captions->height()));
    const StudioCaption moved = screen->workspace().state().settings.captions[0];
    // The drag was 0.4 to the left and 0.75 up and ends at 0.1 in both directions, so the caption
    // began near 0.5 and 0.85. The margin covers the rounding to whole pixels.
    EXPECT_NEAR(moved.x, 0.1, 0.02);
    EXPECT_NEAR(moved.y, 0.1, 0.02);
    EXPECT_EQ(screen->toolPreview(), stage) << "a drag shows the stage anew, never a new one";
    visible.operator()<QPushButton>(QStringLiteral("studio-process"))->click();
    ASSERT_TRUE(finished(1));
    ASSERT_EQ(queue->jobs().last().status, ConversionStatus::completed) << queue->jobs().last().errorMessage.value_or(QString()).toStdString();
    // The job is named for its tool as the user reads it, which the library groups by.
    EXPECT_EQ(queue->jobs().last().presetName.value_or(QString()), QStringLiteral("Captions and logo"));
    const QJsonObject captioned = TestMedia::probe(queue->jobs().last().outputPath);
    EXPECT_EQ(captioned.value(QLatin1String("streams")).toArray().first().toObject().value(QLatin1String("codec_type")).toString(),
              QStringLiteral("video"));
    EXPECT_NEAR(captioned.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble(), 2.0, 0.2);

    screen->workspace().selectTool(StudioToolId::blur);
    settleLayouts(screen.get());
    auto* blurStage = qobject_cast<StudioVideoStage*>(screen->toolPreview());
    ASSERT_TRUE(blurStage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blurStage->ready(); }, 20000));
    auto* boxes = qobject_cast<StudioBlurLayer*>(blurStage->overlay());
    ASSERT_TRUE(boxes && boxes->isVisible());
    // The edited box is kept in shares of the picture and is turned into the layer's pixels here,
    // so that the press lands in its middle, which moves it, and not on an edge.
    const QRectF box = studioBoxOnStage(boxes->editedBox(), boxes->size());
    studioDragOnLayer(boxes, box.center(), QPointF(0.2 * boxes->width(), -0.2 * boxes->height()));
    const StudioRelRect region = screen->workspace().state().settings.blurRegions.first();
    EXPECT_NEAR(region.left, 0.5, 0.02);
    EXPECT_NEAR(region.top, 0.1, 0.02);
    // A move must not change the size, so the width is held to a far smaller margin than the
    // place.
    EXPECT_NEAR(region.right - region.left, 0.4, 1e-9);
    visible.operator()<QPushButton>(QStringLiteral("studio-process"))->click();
    ASSERT_TRUE(finished(2));
    ASSERT_EQ(queue->jobs().last().status, ConversionStatus::completed) << queue->jobs().last().errorMessage.value_or(QString()).toStdString();
    EXPECT_NEAR(TestMedia::probe(queue->jobs().last().outputPath).value(QLatin1String("format")).toObject()
                    .value(QLatin1String("duration")).toString().toDouble(), 2.0, 0.2);
}

// At 1280 by 800 the stage is the first item of its panel's card. A wide clip's picture is as wide
// as the card and as high as its ratio gives; a tall clip's picture would outgrow the page, so it
// is as high as the page shows with its controls under it, and narrowed to its ratio.
TEST_F(StudioScreenTest, AStageFillsItsCardsWidthAndATallOneFitsThePageWithItsControls)
{
    screen->resize(1280, 800);
    screen->show();
    struct Clip {
        const char* name;
        QSize size;
        bool fillsWidth;
    };
    // The same picture upright and lying. Only the lying one can use the whole width of the card
    // without growing out of the page.
    for (const Clip& c : {Clip{"wide.mp4", QSize(320, 180), true}, Clip{"tall.mp4", QSize(180, 320), false}}) {
        const QString clip = env.path(QLatin1String(c.name));
        ASSERT_TRUE(QFile::copy(TestMedia::mp4(1, c.size), clip));
        ASSERT_TRUE(dropAndRead(clip));
        for (StudioToolId tool : {StudioToolId::overlay, StudioToolId::blur, StudioToolId::transform}) {
            SCOPED_TRACE(std::string(c.name) + " " + studioToolName(tool).toStdString());
            screen->workspace().selectTool(tool);
            auto* stage = qobject_cast<StudioVideoStage*>(screen->toolPreview());
            ASSERT_TRUE(stage);
            // The stage takes its size once the engine knows the file and the page is laid out.
            ASSERT_TRUE(QTest::qWaitFor([&] { return stage->ready(); }, 20000));
            // Settled is a pass of the pending layout requests that changes nothing.
            for (QSize before = stage->area()->size();;) {
                // A new size of the stage can ask for another layout, which can change the size
                // again. The loop delivers the pending requests and stops at the first round that
                // leaves the size as it was.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
                if (stage->area()->size() == before)
                    break;
                before = stage->area()->size();
            }
            QWidget* card = stage->parentWidget();
            ASSERT_TRUE(card);
            EXPECT_TRUE(card->objectName().startsWith(QLatin1String("studio-")) && card->objectName().endsWith(QLatin1String("-panel")))
                << card->objectName().toStdString();
            auto* column = qobject_cast<QBoxLayout*>(card->layout());
            ASSERT_TRUE(column);
            EXPECT_EQ(column->indexOf(stage), 0);
            const QSize picture = stage->area()->size();
            const double ratio = double(c.size.width()) / c.size.height();
            EXPECT_NEAR(double(picture.width()) / picture.height(), ratio, 0.02);
            // The room inside the card: its contents less the margins of its layout. The picture
            // is measured against this and not against the card's outer width.
            const int cardWidth = card->contentsRect().width() - column->contentsMargins().left() - column->contentsMargins().right();
            // The page the stage scrolls in.
            QWidget* shown = nullptr;
            // Climbs from the stage to the nearest scroll area and takes its viewport, which is
            // the part of the page the user sees at one time.
            for (QWidget* w = stage->parentWidget(); w && !shown; w = w->parentWidget())
                if (auto* page = qobject_cast<QAbstractScrollArea*>(w))
                    shown = page->viewport();
            ASSERT_TRUE(shown);
            const int controls = stage->playButton()->parentWidget()->height();
            if (c.fillsWidth) {
                EXPECT_EQ(picture.width(), cardWidth);
            } else {
                EXPECT_LT(picture.width(), cardWidth);
                // The picture with its controls has to fit the visible page, and the next line
                // sets the lower bound: it may not be much smaller than the page allows, or the
                // clip would be shown needlessly small.
                EXPECT_LE(picture.height() + controls, shown->height());
                EXPECT_GE(picture.height() + controls, shown->height() - StudioVideoStage::kShownHeightMargin - 12);
            }
        }
    }
}

// Looking up a still runs ffmpeg, so the number of lookups is the point here: changing the fill or
// the frame must not cause another. The sizes and the blur are then checked through the preview's
// static functions.
TEST_F(StudioScreenTest, TheResizePreviewAsksForOneStillPerFileAndDrawsEachFillFromIt)
{
    const QString clip = env.path(QStringLiteral("resize.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::mp4(2, QSize(320, 180)), clip));
    ASSERT_TRUE(dropAndRead(clip));
    screen->workspace().selectTool(StudioToolId::resize);
    auto* preview = screen->findChild<StudioResizePreview*>(QStringLiteral("resize-preview"));
    ASSERT_TRUE(preview);
    // The still comes from ffmpeg and is blurred on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->hasStill() && preview->hasBlurred(); }, 30000));
    EXPECT_EQ(preview->lookups(), 1);
    EXPECT_EQ(preview->height(), 190);
    // 190 high at 9 to 16 is 106.9, rounded to 107. The wide frame further down is 190 times 16 by
    // 9, which is 337.8 and becomes 338.
    EXPECT_EQ(preview->width(), 107) << "the vertical frame";
    // The three fills are gone through one after the other, so a lookup made for one of them would
    // raise the count checked below.
    for (StudioResizeFill fill : {StudioResizeFill::bars, StudioResizeFill::crop, StudioResizeFill::blur})
        screen->workspace().updateSettings([fill](StudioSettings& s, const StudioSource&) { s.resizeFill = fill; });
    screen->workspace().updateSettings([](StudioSettings& s, const StudioSource&) { s.resizeTarget = StudioSocialTarget::wide; });
    EXPECT_EQ(preview->width(), 338);
    EXPECT_EQ(preview->lookups(), 1) << "a fill or a frame draws anew from the same still";
    // The picture's box in the vertical frame: the full width at the source's ratio, centred.
    const QRectF box = StudioResizePreview::sourceBox(QSizeF(107, 190), 16.0 / 9.0);
    EXPECT_NEAR(box.width(), 107, 1e-9);
    // 107 wide at 16 to 9 is 60.1875 high, and the rest of the 190 is shared equally above and
    // below.
    EXPECT_NEAR(box.height(), 60.1875, 1e-9);
    EXPECT_NEAR(box.top(), (190 - 60.1875) / 2, 1e-9);
    const QRectF tall = StudioResizePreview::sourceBox(QSizeF(338, 190), 9.0 / 16.0);
    // The other way round, the height is the limit: an upright picture fills all 190 and is
    // 106.875 wide.
    EXPECT_NEAR(tall.height(), 190, 1e-9);
    EXPECT_NEAR(tall.width(), 190 * 9.0 / 16.0, 1e-9);
    // Sigma 12: a flat picture stays flat, a hard edge spreads over a few dozen pixels.
    QImage edge(120, 20, QImage::Format_RGB32);
    edge.fill(Qt::black);
    for (int y = 0; y < 20; ++y)
        for (int x = 60; x < 120; ++x)
            edge.setPixel(x, y, qRgb(255, 255, 255));
    const QImage soft = StudioResizePreview::gaussianBlur(edge, 12);
    // The edge lies between columns 59 and 60. Just on its white side a sigma of 12 gives a little
    // over half of 255, about 132, and one sigma into the black about 43.
    EXPECT_NEAR(qRed(soft.pixel(60, 10)), 133, 6);
    EXPECT_NEAR(qRed(soft.pixel(48, 10)), 43, 6);
    // More than three sigmas away the edge may hardly be felt, on the black side here and on the
    // white side in the next line.
    EXPECT_LE(qRed(soft.pixel(20, 10)), 2);
    EXPECT_GE(qRed(soft.pixel(100, 10)), 253);
    QImage flat(30, 30, QImage::Format_RGB32);
    flat.fill(qRgb(40, 90, 200));
    // Compared exactly and close to a corner, since that is where weights that do not add up to
    // one, or pixels missing beyond the border, would darken the colour.
    EXPECT_EQ(StudioResizePreview::gaussianBlur(flat, 12).pixel(3, 27), qRgb(40, 90, 200));
}

// The subtitle tool's add-track dialog as it stands open over the panel.
StudioAddTrackDialog* openAddTrackDialogByClick(StudioSubtitlePanel* panel)
{
    // A click lands only once the freshly shown panel has given the button its height.
    if (!QTest::qWaitFor([&] { return panel->addTrackButton()->height() > 0; }, 5000))
        return nullptr;
    // The dialog is expected to be open when the click returns, so it is looked for without
    // waiting. The visible one is taken, as one closed earlier may still be a child of the panel;
    // null tells the caller that none came up.
    QTest::mouseClick(panel->addTrackButton(), Qt::LeftButton);
    for (auto* dialog : panel->findChildren<StudioAddTrackDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// The first half makes a track by hand and follows it into the saved file; the second half adds
// another by transcription to the same panel. The second needs the first: it counts two tracks at
// the end.
TEST_F(StudioScreenTest, ABlankGermanTrackOfTwoLinesIsSavedIntoTheMkvAndATranscribedTrackOpensInTheEditor)
{
    const QString clip = env.path(QStringLiteral("talk.mkv"));
    // A picture of 320 by 180 with a tone of 440 Hz, three seconds long. Sound is needed for the
    // transcription, and an mkv can hold the subtitle track that is saved into it.
    ASSERT_TRUE(QFile::copy(TestMedia::make(QStringLiteral("studio-talk.mkv"),
                                            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                             QStringLiteral("testsrc=size=320x180:rate=25:duration=3"), QStringLiteral("-f"),
                                             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
                                             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                             QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac")}),
                            clip));
    ASSERT_TRUE(dropAndRead(clip));
    screen->workspace().selectTool(StudioToolId::subtitles);
    settleLayouts(screen.get());
    auto* panel = screen->findChild<StudioSubtitlePanel*>();
    ASSERT_TRUE(panel && panel->trackList()->isVisible());
    EXPECT_TRUE(panel->trackRows().isEmpty());

    // Add a track: German through the picker's search, empty.
    StudioAddTrackDialog* dialog = openAddTrackDialogByClick(panel);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->languageField(), Qt::LeftButton);
    ASSERT_TRUE(dialog->languageField()->picker());
    // The search is given the two letters "de", while the row is picked by the code "ger", which
    // is also what the saved stream has to carry as its language.
    QTest::keyClicks(dialog->languageField()->picker()->search(), QStringLiteral("de"));
    clickLanguageRow(dialog->languageField()->picker(), QStringLiteral("ger"));
    clickOption(dialog->sourceOption(StudioAddTrackSource::blank));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Add"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->editor()->isVisible(); }, 10000));
    EXPECT_EQ(panel->editorTitle()->text(), QStringLiteral("Editing German"));

    // Two lines: one at the start, one moved a second on by its nudges, each typed.
    auto* addLine = panel->findChild<QPushButton*>(QStringLiteral("subtitle-add-line"));
    ASSERT_TRUE(addLine);
    QTest::mouseClick(addLine, Qt::LeftButton);
    ASSERT_TRUE(panel->lineText()->isVisible());
    // Typed without clicking into the field first: adding a line leaves it ready for its text.
    QTest::keyClicks(panel->lineText(), QStringLiteral("Hallo"));
    QTest::mouseClick(addLine, Qt::LeftButton);
    // The nudges take their place once the shown block is laid out.
    QPushButton* later = panel->startRow()->nudges().last();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->height() > 0; }, 5000));
    // Ten clicks bring the start from 0 to 1000 ms, so a nudge is worth 100 ms. The end stays at
    // 2000, as the check of the second line shows.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(later, Qt::LeftButton);
    QTest::keyClicks(panel->lineText(), QStringLiteral("Welt"));
    const QList<SubtitleLine> lines = screen->workspace().state().subTracks.value(0).lines;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, QStringLiteral("Hallo"));
    EXPECT_EQ(lines[1], (SubtitleLine{1000, 2000, QStringLiteral("Welt")}));
    EXPECT_EQ(panel->lineModel()->rowCount(), 2);
    screen->grab().save(QStringLiteral("/tmp/s18/editor.png"));

    // Back to the list, and saved with the clip.
    auto* done = qobject_cast<StudioPanelKit::ProcessButton*>(panel->editor()->findChild<QPushButton*>(QStringLiteral("studio-process")));
    ASSERT_TRUE(done);
    QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(panel->trackList()->isVisible());
    ASSERT_EQ(panel->trackRows().size(), 1);
    EXPECT_EQ(panel->trackRows()[0]->detailLabel()->text(), QString::fromUtf8("New \u00B7 2 lines"));
    EXPECT_EQ(panel->saveButton()->text(), QStringLiteral("Save the video with 1 track"));
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->jobs().size() == 1 && !isActiveConversionStatus(queue->jobs().last().status)
                                             && queue->jobs().last().status != ConversionStatus::queued; }, 120000));
    const ConversionJob saved = queue->jobs().last();
    ASSERT_EQ(saved.status, ConversionStatus::completed) << saved.errorMessage.value_or(QString()).toStdString();
    QJsonObject subtitle;
    // Picks the subtitle stream out of the file ffprobe reports. An empty object means that there
    // is none, which the assertion below turns into a failure naming the file.
    for (const QJsonValue stream : TestMedia::probe(saved.outputPath).value(QLatin1String("streams")).toArray())
        if (stream.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String("subtitle"))
            subtitle = stream.toObject();
    ASSERT_FALSE(subtitle.isEmpty()) << saved.outputPath.toStdString();
    const QJsonObject tags = subtitle.value(QLatin1String("tags")).toObject();
    EXPECT_EQ(tags.value(QLatin1String("language")).toString(), QStringLiteral("ger"));
    EXPECT_EQ(tags.value(QLatin1String("title")).toString(), QStringLiteral("German"));

    // A track transcribed by the speech engine, here a stand-in, with the fast model chosen.
    ASSERT_FALSE(writeFakeWhisperCli(QDir(whisper->root()).filePath(QStringLiteral("bin/whisper-cli"))).isEmpty());
    ASSERT_TRUE(writeFakeWhisperModel(whisper->modelPath(WhisperQuality::fast)));
    dialog = openAddTrackDialogByClick(panel);
    ASSERT_TRUE(dialog);
    clickOption(dialog->sourceOption(StudioAddTrackSource::transcribe));
    clickOption(dialog->qualityOption(WhisperQuality::fast));
    // The choice is in the workspace's state as soon as it is clicked, before the dialog is
    // confirmed.
    EXPECT_EQ(screen->workspace().state().sttQuality, WhisperQuality::fast);
    ASSERT_TRUE(dialog->etaLabel());
    EXPECT_EQ(dialog->etaLabel()->text(), QStringLiteral("Estimated time: About a minute"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Transcribe"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Waits for the editor and for both lines: the editor may be open before the text has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->editor()->isVisible() && panel->lineModel()->rowCount() == 2; }, 60000));
    // The new track is added to the German one and does not replace it. The title then names the
    // new track, which shows that the editor has moved on to it.
    EXPECT_EQ(screen->workspace().state().subTracks.size(), 2);
    EXPECT_EQ(panel->editorTitle()->text(), QStringLiteral("Editing Vietnamese"));
    EXPECT_EQ(panel->lineModel()->data(panel->lineModel()->index(0, StudioSubtitleLineModel::text), Qt::DisplayRole).toString(),
              QStringLiteral("Hello there"));
}

} // namespace
