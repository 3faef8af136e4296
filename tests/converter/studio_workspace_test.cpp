// The studio without its widgets, through a host that records what it was asked: files coming
// in, launch requests, the batch list, presets and the jobs handed to a real queue over ffmpeg.
#include "features/converter/presentation/state/studio_workspace.h"
#include "features/converter/presentation/widgets/studio_audio_panels.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/domain/services/studio_recipes.h"

#include "conversion_test_support.h"
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/services/process_work_admission_gate.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences_store.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/data/services/rnnoise_model.h"
#include "features/converter/data/services/whisper_service.h"
#include "support/fake_whisper_cli.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "support/conversion_queue_fakes.h"
#include "support/stand_in_engines.h"
#include "support/test_media.h"
#include "support/test_scripts.h"

#include <QFile>
#include <signal.h>
#include <QFuture>
#include <QPromise>
#include <QCoroFuture>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Answers the studio's dialogs from queued answers and keeps every message.
class RecordingStudioHost : public StudioHost {
public:
    // Thrown inside the coroutine, the error reaches the studio where it awaits the dialog. This
    // is the one dialog here that looks at failPickers.
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override
    {
        if (failPickers)
            throw std::runtime_error("no portal");
        std::optional<QString> answer = nextFile;
        co_return answer;
    }
    // Answers are copied: a returned member would be moved out.
    QCoro::Task<QStringList> pickFiles(QString, QStringList) override
    {
        QStringList answer = nextFiles;
        co_return answer;
    }
    // Shares its answer with pickFile and also records the folder the dialog was asked to open in.
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString start) override
    {
        folderStarts << start;
        std::optional<QString> answer = nextFile;
        co_return answer;
    }
    QCoro::Task<QStringList> pickFromDownloads(QList<StudioHomeFile> files, bool multiple) override
    {
        offered = files;
        offeredMultiple = multiple;
        QStringList answer = nextFiles;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> askPresetName() override
    {
        std::optional<QString> answer = presetName;
        co_return answer;
    }
    // Messages are kept in order with their kind, so a test can compare the last one or check that
    // the count did not move.
    void showMessage(StudioMessageKind kind, const QString& text) override { messages << std::make_pair(kind, text); }
    void scrollToEnd() override { ++scrolls; }

    bool failPickers = false;
    // The queued answers are not used up: the same one is given until the test sets another. An
    // empty optional stands for a cancelled dialog.
    std::optional<QString> nextFile;
    QStringList nextFiles;
    QStringList folderStarts;
    std::optional<QString> presetName;
    QList<StudioHomeFile> offered;
    bool offeredMultiple = false;
    QList<std::pair<StudioMessageKind, QString>> messages;
    int scrolls = 0;
};

// Runs the studio against a real queue, a real repository and the system's ffmpeg, with files and
// preferences inside the test's own folder. Only the dialogs are faked. A test sets the members it
// needs and then builds its studio from deps().
class StudioWorkspaceTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The tests compare messages with l10n(), so the English texts have to be loaded before a
        // studio speaks. The output folder is set inside the environment for the same reason the
        // prefs file is: results must not land in the user's folders.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
        preferences->setString(StudioOutputDirNotifier::kKey, env.path(QStringLiteral("out")));
        repository = std::make_shared<ConversionRepositoryImpl>(realDatasource(env, systemFfmpeg(), false));
        queue = std::make_shared<ConversionQueueNotifier>(conversionQueueDependencies(repository, database, gate, 2));
        // Waits until the queue has read its stored jobs, so the job counts in the tests start
        // from a known state.
        awaitTask(queue->loaded());
    }
    // Reads the fixture's members at the moment of the call, so probe, presets and voiceModel must
    // be set before the studio is built. The home list is the exception: its lambda reads the
    // member on each request.
    StudioWorkspace::Dependencies deps()
    {
        StudioWorkspace::Dependencies d;
        d.queue = queue;
        auto repo = repository;
        d.probe = probe ? probe : [repo](QString path) -> QCoro::Task<std::optional<MediaInfo>> {
            QCoro::Task<MediaInfo> probing = repo->probeFile(path);
            co_return co_await probing;
        };
        d.outputDir = std::make_shared<StudioOutputDirNotifier>(preferences, Brand::tarvo);
        d.presets = presets;
        d.selection = selection;
        d.outputName = outputName;
        d.launchRequests = launches;
        d.homeFiles = [this] { return home; };
        d.voiceModel = voiceModel;
        // A plain pointer to a fixture member. The studios are locals or are owned by the test
        // body, so they are gone before the host is.
        d.host = &host;
        return d;
    }
    // Tests delete files and use them under other names, so they get a copy and leave the shared
    // sample alone. QFile::copy does not overwrite: asking twice for one name gives back the first
    // copy.
    QString clip(const QString& name, int seconds = 2)
    {
        const QString path = env.path(name);
        QFile::copy(TestMedia::mp4(seconds), path);
        return path;
    }
    QString song(const QString& name)
    {
        const QString path = env.path(name);
        QFile::copy(TestMedia::m4a(2), path);
        return path;
    }
    // An empty queue counts as settled too. A test that waits on this should first check that its
    // job was added, or the wait proves nothing.
    bool settled()
    {
        for (const ConversionJob& job : queue->jobs())
            if (job.status == ConversionStatus::queued || isActiveConversionStatus(job.status))
                return false;
        return true;
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : host.messages)
            texts << m.second;
        return texts;
    }

    std::shared_ptr<db::AppDatabase> database = std::make_shared<db::AppDatabase>();
    std::shared_ptr<ProcessWorkAdmissionGate> gate = std::make_shared<ProcessWorkAdmissionGate>();
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<ConversionRepositoryImpl> repository;
    std::shared_ptr<ConversionQueueNotifier> queue;
    std::shared_ptr<StudioPresetsNotifier> presets;
    std::shared_ptr<StudioSelectionNotifier> selection = std::make_shared<StudioSelectionNotifier>();
    std::shared_ptr<ValueHolder<QString>> outputName = std::make_shared<ValueHolder<QString>>();
    std::shared_ptr<StudioLaunchRequestHolder> launches = std::make_shared<StudioLaunchRequestHolder>();
    // Left empty, the studio probes through the real repository. A test puts its own function here
    // to count probes, delay them or answer with made-up lengths.
    std::function<QCoro::Task<std::optional<MediaInfo>>(QString)> probe;
    std::function<QCoro::Task<std::optional<QString>>()> voiceModel;
    QList<StudioHomeFile> home;
    RecordingStudioHost host;
};

TEST_F(StudioWorkspaceTest, FilesComeInByEveryRoadAndTheLastChoiceWins)
{
    StudioWorkspace studio(deps());
    const QString notes = env.path(QStringLiteral("notes.txt"));
    // Opening a temporary QFile for writing creates the empty file, and its destructor closes it.
    // The file exists, so the refusal below is about its type.
    QFile(notes).open(QIODevice::WriteOnly);
    awaitTask(studio.setFile(notes));
    EXPECT_FALSE(studio.state().filePath);

    // Upper-case extensions are taken; the probe sets the clip and trim ranges of a 3.2 s file.
    const QString upper = env.path(QStringLiteral("clip.MP4"));
    QFile::copy(TestMedia::make(QStringLiteral("studio-3200.mp4"),
                                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=320x240:rate=25:duration=3.2"), QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p")}),
                upper);
    // A name typed for the previous file must not carry over, so choosing a file empties it.
    outputName->set(QStringLiteral("typed"));
    awaitTask(studio.setFile(upper));
    ASSERT_TRUE(studio.state().info);
    EXPECT_FALSE(studio.state().reading);
    EXPECT_GT(studio.state().fileSize, 0);
    // The clip length starts at the file's length but at no more than five seconds: 3200 ms stays
    // 3200 here, while the 12 second file further down gives 5000.
    EXPECT_EQ(studio.state().settings.gifLengthMs, 3200);
    EXPECT_EQ(studio.state().settings.trimEndMs, 3200);
    EXPECT_TRUE(outputName->value().isEmpty());

    // A drop takes the first file the studio can read.
    const QString dropped = clip(QStringLiteral("dropped.mp4"));
    // The text file comes first in the drop and is passed over, not treated as a failure of the
    // whole drop.
    awaitTask(studio.drop({notes, dropped}));
    EXPECT_EQ(studio.state().filePath, dropped);
    studio.clearFile();
    EXPECT_FALSE(studio.state().filePath);

    // Two quick selections: the first probe, answering last, changes nothing.
    // Each probe waits for its own release, which the test gives in reverse order.
    std::map<QString, std::shared_ptr<QTimer>> gates;
    std::map<QString, MediaInfo> answers;
    int answered = 0;
    probe = [&gates, &answers, &answered](QString path) -> QCoro::Task<std::optional<MediaInfo>> {
        auto release = std::make_shared<QTimer>();
        release->setSingleShot(true);
        release->setInterval(0);
        gates[path] = release;
        // The timer is not started here. The call stays suspended until the test starts it, and
        // with an interval of 0 it then fires on the next turn of the event loop.
        co_await qCoro(release.get(), &QTimer::timeout);
        std::optional<MediaInfo> answer = answers[path];
        ++answered;
        co_return answer;
    };
    StudioWorkspace gated(deps());
    const QString first = clip(QStringLiteral("first.mp4"));
    const QString second = clip(QStringLiteral("second.mp4"));
    answers[first].path = first;
    answers[first].duration = std::chrono::milliseconds(3000);
    answers[second].path = second;
    answers[second].duration = std::chrono::milliseconds(12000);
    QCoro::Task<> a = gated.setFile(first);
    QCoro::Task<> b = gated.setFile(second);
    // The later selection is released first and awaited to its end, so its result is in place
    // before the older probe answers.
    gates[second]->start();
    awaitTask(std::move(b));
    gates[first]->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 2; }, 10000));
    // The counter goes up inside the probe, before its caller continues. One more turn of the
    // event loop gives the stale answer the chance to reach the state before it is checked.
    QTest::qWait(0);
    EXPECT_EQ(gated.state().filePath, second);
    EXPECT_EQ(gated.state().info->path, second);
    // 12000 ms is cut to the five second limit. Had the late answer of the first file been taken,
    // this would read 3000.
    EXPECT_EQ(gated.state().settings.gifLengthMs, 5000);

    // Picking: a failing dialog says so; the downloads list offers only files that exist.
    probe = nullptr;
    StudioWorkspace picking(deps());
    host.failPickers = true;
    awaitTask(picking.pickFile());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.picker.filePickerFailed")));
    // The home list is still empty, so the studio says so and opens no dialog.
    awaitTask(picking.pickFromHome());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.picker.noHomeMediaYet")));
    // The first entry names a file that was not created. It is dropped before the dialog opens, so
    // the host is offered the existing one alone.
    home = {{env.path(QStringLiteral("gone.mp4")), QStringLiteral("Gone")}, {dropped, QStringLiteral("Dropped")}};
    host.nextFiles = {dropped};
    awaitTask(picking.pickFromHome());
    EXPECT_EQ(host.offered, (QList<StudioHomeFile>{{dropped, QStringLiteral("Dropped")}}));
    EXPECT_FALSE(host.offeredMultiple);
    EXPECT_EQ(picking.state().filePath, dropped);
}

TEST_F(StudioWorkspaceTest, TheFolderDialogOpensAtTheNearestFolderThatExists)
{
    QDir().mkpath(env.path(QStringLiteral("videos/made")));
    // In the second case the stored folder does not exist yet, so the dialog has to start at its
    // parent, which the line above created.
    struct Case {
        QString stored;
        QString start;
    };
    const std::vector<Case> cases{
        {env.path(QStringLiteral("videos/made")), env.path(QStringLiteral("videos/made"))},
        {env.path(QStringLiteral("videos/Tarvo Studio")), env.path(QStringLiteral("videos"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        preferences->setString(StudioOutputDirNotifier::kKey, c.stored);
        StudioWorkspace studio(deps());
        host.folderStarts.clear();
        // The dialog is answered with a cancel, because the test looks only at the folder it
        // opened in.
        host.nextFile = std::nullopt;
        awaitTask(studio.changeOutputDir());
        ASSERT_EQ(host.folderStarts.size(), 1);
        // Both sides are cleaned, so a trailing slash or a doubled separator does not fail the
        // comparison.
        EXPECT_EQ(QDir::cleanPath(host.folderStarts.first()), QDir::cleanPath(c.start));
        EXPECT_FALSE(QFileInfo::exists(c.stored) && c.stored != c.start) << "opening the dialog creates no folder";
    }
}

TEST_F(StudioWorkspaceTest, LaunchRequestsOpenOnceAndOnlyWithAFittingTool)
{
    // The content is AAC under a .flac name. Choosing the tool goes by the extension, while ffmpeg
    // reads the content, so the probe still succeeds.
    const QString flac = env.path(QStringLiteral("song.flac"));
    QFile::copy(TestMedia::m4a(2), flac);
    // The request is placed before the studio exists and waits in the holder until start() takes
    // it. The library mode and the selection below give the launch something to switch away from.
    launches->set(StudioLaunchRequest{flac, QStringLiteral("trim")});
    StudioWorkspace studio(deps());
    studio.setMode(StudioMode::library);
    selection->toggle(QStringLiteral("job"));
    studio.start();
    EXPECT_FALSE(launches->value());
    // start() returns before the launched file is probed, so the rest waits for the probe's
    // result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio.state().info.has_value(); }, 30000));
    EXPECT_EQ(studio.state().toolId, QStringLiteral("trim"));
    EXPECT_EQ(studio.state().mode, StudioMode::process);
    EXPECT_EQ(studio.state().filePath, flac);

    const QString mkv = env.path(QStringLiteral("movie.mkv"));
    QFile::copy(TestMedia::mp4(1), mkv);
    // Once started, the studio handles a request as soon as it is set. Blur does not fit a sound
    // file: the request is used up all the same, and both tool and file stay as they were.
    launches->set(StudioLaunchRequest{flac, QStringLiteral("blur")});
    EXPECT_FALSE(launches->value());
    EXPECT_EQ(studio.state().toolId, QStringLiteral("trim"));
    // A merge launch fills the merge list and leaves the chosen file alone, as the merge tool
    // works on its own list.
    launches->set(StudioLaunchRequest{mkv, QStringLiteral("merge")});
    EXPECT_EQ(studio.state().mergeFiles, QStringList{mkv});
    EXPECT_EQ(studio.state().filePath, flac);

    // Back to process mode from the library empties the selection; the same mode again does nothing.
    studio.setMode(StudioMode::library);
    selection->toggle(QStringLiteral("job"));
    // Created after the first switch to the library, so it would catch a state published by the
    // repeated one.
    QSignalSpy published(&studio, &StudioWorkspace::stateChanged);
    studio.setMode(StudioMode::library);
    EXPECT_EQ(published.count(), 0);
    studio.setMode(StudioMode::process);
    EXPECT_TRUE(selection->value().isEmpty());
}

TEST_F(StudioWorkspaceTest, TheBatchListFollowsItsFirstFile)
{
    StudioWorkspace studio(deps());
    const QString a = clip(QStringLiteral("a.mp4"));
    const QString b = clip(QStringLiteral("b.mp4"));
    awaitTask(studio.setFile(a));
    // Turning batch mode on seeds an empty list with the current file. Off and on again must not
    // add it a second time.
    studio.setBatchMode(true);
    EXPECT_EQ(studio.state().batchFiles, QStringList{a});
    studio.setBatchMode(false);
    studio.setBatchMode(true);
    EXPECT_EQ(studio.state().batchFiles, QStringList{a});
    // Paths the studio cannot read are left out one by one, and the readable ones of the same call
    // are still added.
    awaitTask(studio.batchAddPaths({env.path(QStringLiteral("x.txt")), b}));
    EXPECT_EQ(studio.state().batchFiles, (QStringList{a, b}));
    // The chosen file is the list's first entry. Removing it moves the choice on to the next one,
    // and removing the last leaves no file at all.
    awaitTask(studio.batchRemove(0));
    EXPECT_EQ(studio.state().filePath, b);
    awaitTask(studio.batchRemove(0));
    EXPECT_FALSE(studio.state().filePath);

    // An empty batch asks for files first and never turns busy.
    QSignalSpy published(&studio, &StudioWorkspace::stateChanged);
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.batch.addFirst")));
    EXPECT_EQ(published.count(), 0);
}

TEST_F(StudioWorkspaceTest, ABatchSkipsWhatCannotBeQueuedAndRestoresTheSelection)
{
    StudioWorkspace studio(deps());
    studio.selectTool(StudioToolId::convert);
    const QString a = clip(QStringLiteral("one.mp4"));
    const QString b = clip(QStringLiteral("two.mp4"));
    const QString c = clip(QStringLiteral("three.mp4"));
    awaitTask(studio.setFile(a));
    studio.setBatchMode(true);
    awaitTask(studio.batchAddPaths({b, c}));
    // The second goes missing after it was listed: the queue refuses it.
    QFile::remove(b);
    // The batch shares one set of settings, so this choice of mp3 applies to each file in the
    // list.
    studio.updateSettings([](StudioSettings& s, const StudioSource&) { s.convertFormat = OutputFormat::mp3; });
    awaitTask(studio.process());
    // Three files were listed and one was refused, so two jobs are left: a refusal does not stop
    // the files after it, and the message counts only what was queued.
    EXPECT_EQ(queue->jobs().size(), 2);
    EXPECT_EQ(messageTexts().last(),
              Localization::instance().plural(QStringLiteral("converter.studio.batch.queued"), 2, {{QStringLiteral("count"), QStringLiteral("2")}}));
    // The comparison above would also pass if the text were missing and both sides gave the bare
    // key. The digit shows that a real text with its number filled in was used.
    EXPECT_TRUE(messageTexts().last().contains(QLatin1Char('2')));
    // The batch goes through all its files, so the choice made before it has to be put back at the
    // end.
    EXPECT_EQ(studio.state().filePath, a);
    EXPECT_FALSE(studio.state().batchBusy);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled(); }, 120000));
    for (const ConversionJob& job : queue->jobs()) {
        EXPECT_EQ(job.status, ConversionStatus::completed) << job.outputPath.toStdString();
        EXPECT_TRUE(job.outputPath.startsWith(env.path(QStringLiteral("out"))));
    }
}

TEST_F(StudioWorkspaceTest, RefusalsSpeakAndProgressPublishesNoState)
{
    StudioWorkspace studio(deps());
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.needFile")));
    const QString input = clip(QStringLiteral("speed.mp4"), 4);
    awaitTask(studio.setFile(input));
    studio.selectTool(StudioToolId::speed);
    // A speed of 1.0 would write the file out again unchanged, so the tool refuses it.
    studio.updateSettings([](StudioSettings& s, const StudioSource&) { s.speed = 1.0; });
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.needSpeedChange")));
    EXPECT_TRUE(queue->jobs().isEmpty());

    studio.updateSettings([](StudioSettings& s, const StudioSource&) { s.speed = 2.0; });
    // The spies are set up after the last settings change, since that change publishes a state of
    // its own and would spoil the count of zero.
    QSignalSpy published(&studio, &StudioWorkspace::stateChanged);
    QSignalSpy counted(&studio, &StudioWorkspace::jobCountChanged);
    QSignalSpy ticks(queue.get(), &ConversionQueueNotifier::changed);
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.queued")));
    EXPECT_EQ(host.scrolls, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled(); }, 120000));
    // Shows that the queue did report progress while the job ran. Without this, the zero published
    // states below would prove nothing.
    EXPECT_GT(ticks.count(), 2);
    EXPECT_EQ(published.count(), 0);
    // One added job gives one signal, however often its progress changes. The interface can
    // therefore follow the count without being rebuilt on each tick.
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(studio.jobCount(), 1);
    const ConversionJob job = queue->jobs().first();
    EXPECT_EQ(job.status, ConversionStatus::completed);
    EXPECT_TRUE(job.outputPath.contains(QLatin1String("speed")));
    // ffprobe writes the duration as text in its JSON, so it is read as a string and converted
    // after that.
    const double seconds = TestMedia::probe(job.outputPath).value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
    // Four seconds played at double speed last two. The margin leaves room for frame and audio
    // packet borders.
    EXPECT_NEAR(seconds, 2.0, 0.3);
}

TEST_F(StudioWorkspaceTest, OneJobPerToolFamilyReadsBack)
{
    // The lambda holds the model object, so its path stays available for as long as a studio may
    // ask for it.
    auto model = std::make_shared<RnnoiseModel>();
    voiceModel = [model]() -> QCoro::Task<std::optional<QString>> { co_return model->path(); };
    StudioWorkspace studio(deps());
    const QString input = clip(QStringLiteral("family.mp4"), 4);
    awaitTask(studio.setFile(input));
    // One row of the table: the tool, the settings that differ from what is there, and a check on
    // the probed result.
    struct Family {
        StudioToolId tool;
        std::function<void(StudioSettings&)> set;
        std::function<void(const QJsonObject&)> check;
    };
    // Gives the first stream of the wanted kind, or an empty object if there is none, so a check
    // can ask isEmpty() for presence.
    const auto stream = [](const QJsonObject& probed, const char* type) {
        for (const QJsonValue& s : probed.value(QLatin1String("streams")).toArray())
            if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String(type))
                return s.toObject();
        return QJsonObject();
    };
    const auto duration = [](const QJsonObject& probed) {
        return probed.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
    };
    // All rows use one studio, so settings carry over from row to row and the second convert row
    // replaces the first one's format. From the 4 second clip a cut of 1000 to 2000 ms leaves 3
    // seconds, and a loop count of 2 means two plays in all, 8 seconds. A quarter turn swaps the
    // sides, so the width becomes 240.
    const QList<Family> families{
        {StudioToolId::convert, [](StudioSettings& s) { s.convertFormat = OutputFormat::mp3; },
         [&](const QJsonObject& p) { EXPECT_EQ(stream(p, "audio").value(QLatin1String("codec_name")).toString(), QStringLiteral("mp3")); }},
        {StudioToolId::convert, [](StudioSettings& s) { s.convertFormat = OutputFormat::gif; s.gifLengthMs = 1000; },
         [&](const QJsonObject& p) { EXPECT_EQ(stream(p, "video").value(QLatin1String("codec_name")).toString(), QStringLiteral("gif")); }},
        {StudioToolId::compress, [](StudioSettings& s) { s.compressMode = StudioCompressMode::targetSize; s.compressTargetMB = 0.2; },
         [&](const QJsonObject& p) { EXPECT_FALSE(stream(p, "video").isEmpty()); }},
        {StudioToolId::trim, [](StudioSettings& s) { s.trimMode = StudioTrimMode::cut; s.cuts = {{1000, 2000}}; },
         [&](const QJsonObject& p) { EXPECT_NEAR(duration(p), 3.0, 0.3); }},
        {StudioToolId::transform, [](StudioSettings& s) { s.rotateQuarters = 1; },
         [&](const QJsonObject& p) { EXPECT_EQ(stream(p, "video").value(QLatin1String("width")).toInt(), 240); }},
        {StudioToolId::resize, [](StudioSettings& s) { s.resizeTarget = StudioSocialTarget::vertical; },
         [&](const QJsonObject& p) {
             EXPECT_EQ(stream(p, "video").value(QLatin1String("width")).toInt(), 1080);
             EXPECT_EQ(stream(p, "video").value(QLatin1String("height")).toInt(), 1920);
         }},
        {StudioToolId::loop, [](StudioSettings& s) { s.loopCount = 2; },
         [&](const QJsonObject& p) { EXPECT_NEAR(duration(p), 8.0, 0.5); }},
        {StudioToolId::volume, [](StudioSettings& s) { s.volumeMode = StudioVolumeMode::normalize; },
         [&](const QJsonObject& p) { EXPECT_FALSE(stream(p, "audio").isEmpty()); }},
        {StudioToolId::denoise, [](StudioSettings& s) { s.noiseMethod = StudioNoiseMethod::voice; },
         [&](const QJsonObject& p) { EXPECT_NEAR(duration(p), 4.0, 0.3); }},
    };
    for (const Family& family : families) {
        // A refused tool adds no job and only leaves a message, which is why the count is checked
        // before the wait and the messages are printed when it fails.
        const int before = int(queue->jobs().size());
        studio.selectTool(family.tool);
        studio.updateSettings([&](StudioSettings& s, const StudioSource&) { family.set(s); });
        awaitTask(studio.process());
        ASSERT_EQ(queue->jobs().size(), before + 1) << studioToolName(family.tool).toStdString() << messageTexts().join(' ').toStdString();
        const QString id = queue->jobs().last().id;
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
        for (const ConversionJob& job : queue->jobs())
            if (job.id == id) {
                ASSERT_EQ(job.status, ConversionStatus::completed) << studioToolName(family.tool).toStdString() << job.errorMessage.value_or(QString()).toStdString();
                family.check(TestMedia::probe(job.outputPath));
                // The output cannot show which filter cleared the noise, so the job's log is
                // searched for the neural filter's name.
                if (family.tool == StudioToolId::denoise) {
                    EXPECT_TRUE(repository->getJobLog(id).value_or(QString()).contains(QLatin1String("arnndn")));
                }
            }
    }
}

TEST_F(StudioWorkspaceTest, TheMergeListRefusesWhatCannotBeJoined)
{
    // Counts how often files are read, which shows that a list too short to merge is refused
    // before any probe.
    int probes = 0;
    auto repo = repository;
    probe = [&probes, repo](QString path) -> QCoro::Task<std::optional<MediaInfo>> {
        ++probes;
        QCoro::Task<MediaInfo> probing = repo->probeFile(path);
        co_return co_await probing;
    };
    StudioWorkspace studio(deps());
    studio.selectTool(StudioToolId::merge);
    const QString notes = env.path(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    const QString a = clip(QStringLiteral("a.mp4"));
    studio.mergeAddPaths({notes, a});
    EXPECT_EQ(studio.state().mergeFiles, QStringList{a});
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.merge.needTwo")));
    EXPECT_EQ(probes, 0);

    // Edits at the ends change nothing; the same file may come twice.
    const QString tune = song(QStringLiteral("tune.m4a"));
    studio.mergeAddPaths({tune, a});
    QSignalSpy published(&studio, &StudioWorkspace::stateChanged);
    // The list holds three entries, a, tune and a. Moving the first up, moving the last down and
    // removing index 3 all fall outside it, so nothing changes and no state is published.
    studio.mergeMove(0, -1);
    studio.mergeMove(2, 1);
    studio.mergeRemove(3);
    EXPECT_EQ(published.count(), 0);
    studio.mergeMove(1, -1);
    EXPECT_EQ(studio.state().mergeFiles, (QStringList{tune, a, a}));
    EXPECT_FALSE(studio.mergeIsAudio());
    awaitTask(studio.mergeProcess());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.merge.mixedTypes")));
    // Each entry is probed once per attempt, the file listed twice included.
    EXPECT_EQ(probes, 3);
    EXPECT_FALSE(studio.state().mergeBusy);

    // A picture whose file cannot be read is refused too.
    const QString broken = env.path(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name passes as a video and the file is accepted into the list. That it cannot be read
    // comes out only when the merge probes it.
    file.write("not a video");
    file.close();
    studio.mergeRemove(0);
    studio.mergeAddPaths({broken});
    awaitTask(studio.mergeProcess());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.merge.mixedTypes")));
    EXPECT_TRUE(queue->jobs().isEmpty());

    // A launch with the merge tool starts the list anew on the launched file.
    launches->set(StudioLaunchRequest{tune, QStringLiteral("merge")});
    // The holder was filled before start(), so the request is taken here. The tune replaces the
    // three old entries and is not added to them.
    studio.start();
    EXPECT_EQ(studio.state().mergeFiles, QStringList{tune});
}

TEST_F(StudioWorkspaceTest, MergesJoinByCopyAndByCrossfade)
{
    StudioWorkspace studio(deps());
    studio.selectTool(StudioToolId::merge);
    const QString a = clip(QStringLiteral("first.mp4"));
    const QString b = clip(QStringLiteral("second.mp4"));
    // The second size is for the crossfade case: frames of 320 and of 640 pixels cannot be joined
    // by copy and have to be scaled to one size.
    const QString wide = env.path(QStringLiteral("wide.mp4"));
    QFile::copy(TestMedia::mp4(2, QSize(640, 360)), wide);
    const auto stream = [](const QJsonObject& probed, const char* type) {
        for (const QJsonValue& s : probed.value(QLatin1String("streams")).toArray())
            if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String(type))
                return s.toObject();
        return QJsonObject();
    };
    const auto duration = [](const QJsonObject& probed) {
        return probed.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
    };
    struct Case {
        QStringList files;
        bool crossfade;
        int width;
        double seconds;
    };
    // Joined by copy, the lengths simply add up: 2 + 2 = 4 seconds. In a crossfade the two files
    // overlap for the 1 second transition, so 2 + 2 - 1 = 3 remain, and the result is 640 wide
    // although its first file is 320.
    for (const Case& c : {Case{{a, b}, false, 320, 4.0}, Case{{a, wide}, true, 640, 3.0}}) {
        // Removing index 0 until the list is empty works for any length, as the entries behind it
        // move up.
        while (!studio.state().mergeFiles.isEmpty())
            studio.mergeRemove(0);
        studio.mergeAddPaths(c.files);
        studio.setMergeCrossfade(c.crossfade);
        studio.setMergeTransitionSec(1.0);
        awaitTask(studio.process());
        ASSERT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.queued")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
        const ConversionJob job = queue->jobs().last();
        ASSERT_EQ(job.status, ConversionStatus::completed) << job.errorMessage.value_or(QString()).toStdString();
        // The first file is the job's input, so the list of files to append starts with the
        // second.
        EXPECT_EQ(job.config.concatFiles, c.files.mid(1));
        // A crossfade computes new frames and therefore has to encode. A plain join of files that
        // are alike can pass the packets on as they are.
        EXPECT_EQ(job.config.videoCodec, c.crossfade ? VideoCodecOption::h264 : VideoCodecOption::copy);
        EXPECT_TRUE(job.outputPath.startsWith(env.path(QStringLiteral("out"))));
        EXPECT_TRUE(QFileInfo(job.outputPath).fileName().contains(QLatin1String("merged")));
        const QJsonObject probed = TestMedia::probe(job.outputPath);
        EXPECT_EQ(stream(probed, "video").value(QLatin1String("width")).toInt(), c.width);
        EXPECT_FALSE(stream(probed, "audio").isEmpty());
        EXPECT_NEAR(duration(probed), c.seconds, 0.4);
    }
    EXPECT_EQ(host.scrolls, 2);

    // Two alike GIFs are joined by copy into a GIF: an mp4 holds no GIF stream.
    QStringList gifs;
    for (const QString& name : {QStringLiteral("one.gif"), QStringLiteral("two.gif")}) {
        gifs << env.path(name);
        QProcess ffmpeg;
        ffmpeg.start(systemFfmpeg(), {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc=size=64x48:rate=5:duration=1"), gifs.last()});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        // A failed ffmpeg run stops the test here with its own words, before a missing file could
        // look like a fault of the merge.
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }
    while (!studio.state().mergeFiles.isEmpty())
        studio.mergeRemove(0);
    studio.mergeAddPaths(gifs);
    // The last case above left the crossfade on, and with it the files would be encoded instead of
    // copied.
    studio.setMergeCrossfade(false);
    awaitTask(studio.process());
    ASSERT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.queued")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
    const ConversionJob joined = queue->jobs().last();
    ASSERT_EQ(joined.status, ConversionStatus::completed) << joined.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(QFileInfo(joined.outputPath).suffix(), QStringLiteral("gif"));
    EXPECT_EQ(stream(TestMedia::probe(joined.outputPath), "video").value(QLatin1String("codec_name")).toString(),
              QStringLiteral("gif"));
}

namespace {

// The checks end only this helper when they fail, not the test that called it. The file is closed
// on leaving, so the text is on disk when ffmpeg or the studio opens it.
void writeStudioText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Keeps the order of the streams in the file, so a test can compare languages with the order of
// the tracks in the studio.
QList<QJsonObject> subtitleStreamsOf(const QString& path)
{
    QList<QJsonObject> found;
    for (const QJsonValue& s : TestMedia::probe(path).value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String("subtitle"))
            found << s.toObject();
    return found;
}

} // namespace

// A 3 s mkv with an English and a German text track, each with two lines.
class StudioSubtitleTest : public StudioWorkspaceTest {
protected:
    // The base fixture goes first, because the environment it prepares is used for the files
    // written here. The cues of the two tracks differ in their times, so a mix-up between the
    // tracks would show.
    void SetUp() override
    {
        StudioWorkspaceTest::SetUp();
        writeStudioText(env.path(QStringLiteral("en.srt")),
                        "1\n00:00:00,200 --> 00:00:01,200\nHello\n\n2\n00:00:01,500 --> 00:00:02,500\nWorld\n");
        writeStudioText(env.path(QStringLiteral("de.srt")),
                        "1\n00:00:00,300 --> 00:00:01,000\nHallo\n\n2\n00:00:01,600 --> 00:00:02,400\nWelt\n");
        talk = env.path(QStringLiteral("talk.mkv"));
        QProcess ffmpeg;
        // Lossless sound: no encoder delay moves the cues of the file's own tracks.
        ffmpeg.start(systemFfmpeg(), {"-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=3", "-i", env.path("en.srt"), "-i", env.path("de.srt"),
                                      "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                      "-c:a", "flac", "-c:s", "srt",
                                      "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=ger", talk});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        // Counts the requests and answers with ffmpegAt as it stands at that moment, so a test can
        // swap ffmpeg for a failing one or for none while its studio lives on.
        ffmpegPath = [this]() -> QCoro::Task<std::optional<QString>> {
            ++ffmpegAsks;
            std::optional<QString> answer = ffmpegAt;
            co_return answer;
        };
    }
    StudioWorkspace::Dependencies subtitleDeps()
    {
        StudioWorkspace::Dependencies d = deps();
        d.ffmpegPath = ffmpegPath;
        return d;
    }
    // Waits for the queue and takes its last job, so it is to be called right after the job of
    // interest was queued. A failed job is reported with its error text.
    ConversionJob finished()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
        const ConversionJob job = queue->jobs().last();
        EXPECT_EQ(job.status, ConversionStatus::completed) << job.errorMessage.value_or(QString()).toStdString();
        return job;
    }

    QString talk;
    std::optional<QString> ffmpegAt = systemFfmpeg();
    int ffmpegAsks = 0;
    std::function<QCoro::Task<std::optional<QString>>()> ffmpegPath;
};

TEST_F(StudioSubtitleTest, TracksAreReadEditedExportedAndWrittenBack)
{
    StudioWorkspace studio(subtitleDeps());
    studio.selectTool(StudioToolId::subtitles);
    awaitTask(studio.setFile(talk));
    // The second call must not list the tracks twice. The numbers in them count subtitle streams
    // alone, so they start at 0 although picture and sound come first in the file.
    studio.ensureSubTracks();
    studio.ensureSubTracks();
    ASSERT_EQ(studio.state().subTracks.size(), 2);
    EXPECT_EQ(studio.state().subTracks[0], (StudioSubTrack{QStringLiteral("eng"), 0}));
    EXPECT_EQ(studio.state().subTracks[1], (StudioSubTrack{QStringLiteral("ger"), 1}));

    // The file's track is read once.
    awaitTask(studio.openTrack(1));
    awaitTask(studio.openTrack(1));
    // The lines stay with the track after the first read, so opening it again does not ask for
    // ffmpeg.
    EXPECT_EQ(ffmpegAsks, 1);
    EXPECT_EQ(studio.state().openTrackIndex, 1);
    // Opening a track selects its first line and puts that line's text into the edit field.
    EXPECT_EQ(studio.state().selLineIndex, 0);
    EXPECT_EQ(studio.state().lineText, QStringLiteral("Hallo"));
    EXPECT_FALSE(studio.state().trackLoading);
    EXPECT_EQ(studio.state().subTracks[1].lines, (QList<SubtitleLine>{{300, 1000, QStringLiteral("Hallo")}, {1600, 2400, QStringLiteral("Welt")}}));
    EXPECT_FALSE(studio.state().subTracks[1].edited);
    studio.selectSubLine(1);
    // Selecting a line asks the player to go to its start. The counter stands at 1 after this
    // first selection by hand, so opening the track asked for no jump.
    EXPECT_EQ(studio.state().subSeekMs, 1600);
    EXPECT_EQ(studio.state().subSeekGen, 1);
    studio.closeTrack();

    // Shifting clamps at the start; a new track copies timings only and opens.
    awaitTask(studio.shiftTrack(0, -500));
    // The track was not opened before; shifting reads it first. The start, 200 - 500, is held at 0
    // and the end becomes 1200 - 500 = 700, so the line gets shorter and does not keep its length.
    EXPECT_EQ(studio.state().subTracks[0].lines.first(), (SubtitleLine{0, 700, QStringLiteral("Hello")}));
    EXPECT_TRUE(studio.state().subTracks[0].edited);
    awaitTask(studio.addSubTrack(QStringLiteral("fre"), 1));
    ASSERT_EQ(studio.state().subTracks.size(), 3);
    EXPECT_EQ(studio.state().openTrackIndex, 2);
    EXPECT_EQ(studio.state().subTracks[2].lines, (QList<SubtitleLine>{{300, 1000, {}}, {1600, 2400, {}}}));
    // The text goes to the selected line, which after adding a track is its first. The edit field
    // follows.
    studio.setSubLineText(QStringLiteral("Bonjour"));
    EXPECT_EQ(studio.state().lineText, QStringLiteral("Bonjour"));
    // The first argument picks the edge of the line and 1 is the end, so 1000 becomes 1100 while
    // the start stays at 300.
    studio.nudgeSubLine(1, 100);
    EXPECT_EQ(studio.state().subTracks[2].lines[0], (SubtitleLine{300, 1100, QStringLiteral("Bonjour")}));
    // A new line at the playhead ends at the file's end at the latest, and is selected.
    studio.reportSubPosition(2500);
    studio.addSubLine();
    // With the playhead at 2500 in a 3 second file the usual length of a line would run past the
    // end, so the file's length limits it. The exact length is asked from the studio, as the
    // container may round it.
    EXPECT_EQ(studio.state().subTracks[2].lines[2], (SubtitleLine{2500, studio.subDurationMs(), {}}));
    EXPECT_EQ(studio.state().selLineIndex, 2);
    studio.setSubLineText(QStringLiteral("Monde"));
    studio.removeSubLine(1);
    EXPECT_EQ(studio.state().selLineIndex, 1);
    EXPECT_EQ(studio.state().lineText, QStringLiteral("Monde"));

    // Exports never overwrite; a tag from outside keeps only its safe letters.
    awaitTask(studio.exportTrackSrt(0));
    // Exported a second time, the track gets a counter before the extension, and the first file
    // stays as it was. The name uses the two-letter tag en for the track's eng.
    awaitTask(studio.exportTrackSrt(0));
    const QString out = env.path(QStringLiteral("out"));
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("talk.en.srt"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("talk.en.1.srt"))));
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.subtitles.savedSrt"), {{QStringLiteral("filename"), QStringLiteral("talk.en.1.srt")}}));
    // Path signs in the tag could lead the file name out of the folder. Only the x survives, and
    // the check on env's own folder shows that nothing was written one level up.
    studio.setTrackLanguage(2, QStringLiteral("../x"));
    awaitTask(studio.exportTrackSrt(2));
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("talk.x.srt"))));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("x.srt"))));
    // The tag is put back, as the written file's languages are compared below.
    studio.setTrackLanguage(2, QStringLiteral("fre"));

    // Written back: the shifted and the new track from their SRT files, the untouched one by number.
    awaitTask(studio.applySubTracks());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.queued")));
    EXPECT_FALSE(studio.state().subApplying);
    const ConversionJob written = finished();
    // One entry per track, in the studio's order. An edited track names a file with its lines, and
    // an untouched one names its number in the source, so its lines need not be read and written
    // again.
    const QList<SubtitleTrackSpec> specs = written.config.subtitleTracks.value_or(QList<SubtitleTrackSpec>());
    ASSERT_EQ(specs.size(), 3);
    // The file lies in the application's support folder and not in the temporary one, since the
    // queued job reads it after the studio's call has returned.
    EXPECT_TRUE(specs[0].filePath && specs[0].filePath->startsWith(AppPaths::applicationSupportDir()));
    EXPECT_EQ(specs[1].sourceIndex, 1);
    EXPECT_EQ(specs[1].title, QStringLiteral("German"));
    EXPECT_EQ(written.config.outputFormat, OutputFormat::mkv);
    const QList<QJsonObject> streams = subtitleStreamsOf(written.outputPath);
    ASSERT_EQ(streams.size(), 3);
    QStringList languages;
    for (const QJsonObject& s : streams)
        languages << s.value(QLatin1String("tags")).toObject().value(QLatin1String("language")).toString();
    EXPECT_EQ(languages, (QStringList{"eng", "ger", "fre"}));

    // Burned into the picture of an mkv copy.
    awaitTask(studio.burnTrack(1));
    const ConversionJob burned = finished();
    EXPECT_EQ(burned.config.outputFormat, OutputFormat::mkv);
    EXPECT_TRUE(QFileInfo(burned.outputPath).fileName().contains(QLatin1String("subtitled")));
    // Burned text is part of the picture and leaves no stream to look for, so the log is searched
    // for the filter.
    EXPECT_TRUE(repository->getJobLog(burned.id).value_or(QString()).contains(QLatin1String("subtitles=")));

    // Removing the track before the open one keeps it open; removing the open one closes the editor.
    awaitTask(studio.openTrack(2));
    // The open track had index 2. One before it goes, so it is index 1 now, and the language check
    // shows that it is still the same track.
    studio.removeSubTrack(0);
    EXPECT_EQ(studio.state().openTrackIndex, 1);
    EXPECT_EQ(studio.state().subTracks[1].lang, QStringLiteral("fre"));
    studio.removeSubTrack(1);
    EXPECT_EQ(studio.state().openTrackIndex, -1);
    EXPECT_TRUE(studio.state().lineText.isEmpty());
}

// Two new tracks of one language, left at the same proposed key, are written in the same instant.
TEST_F(StudioSubtitleTest, TwoNewTracksOfOneLanguageKeepTheirOwnLines)
{
    StudioWorkspace studio(subtitleDeps());
    awaitTask(studio.setFile(talk));
    studio.ensureSubTracks();
    const QStringList texts{QStringLiteral("Un"), QStringLiteral("Deux")};
    // Each new track takes the times of track 0 and gets its own text in its first line. Nothing
    // but the text tells the two apart afterwards.
    for (const QString& text : texts) {
        awaitTask(studio.addSubTrack(QStringLiteral("fre"), 0));
        studio.selectSubLine(0);
        studio.setSubLineText(text);
    }
    awaitTask(studio.applySubTracks());
    const ConversionJob written = finished();
    const QList<SubtitleTrackSpec> specs = written.config.subtitleTracks.value_or(QList<SubtitleTrackSpec>());
    ASSERT_EQ(specs.size(), 4);
    ASSERT_TRUE(specs[2].filePath && specs[3].filePath);
    // With one path for both, the second track's lines would replace the first one's, and both
    // would show the same text.
    EXPECT_NE(*specs[2].filePath, *specs[3].filePath);
    // The file's own two tracks come first, so the new ones stand at 2 and 3. Each file is read
    // back and compared with the text typed into its track.
    for (int i = 0; i < 2; ++i) {
        QFile srt(*specs[2 + i].filePath);
        ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
        EXPECT_EQ(parseSubtitles(QString::fromUtf8(srt.readAll())).first().text, texts[i]);
    }
    EXPECT_EQ(subtitleStreamsOf(written.outputPath).size(), 4);
}

TEST_F(StudioSubtitleTest, FailuresSayWhyAndQueueNothing)
{
    // ffmpeg refusing the stream, as it does a picture-based one: the track stays unread.
    ffmpegAt = writeFakeFfmpeg(env, QStringLiteral("refusing"), "exit 1\n");
    StudioWorkspace studio(subtitleDeps());
    // No file has been chosen yet, so there is no track to write and the studio says what it
    // needs.
    awaitTask(studio.applySubTracks());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.subtitles.needTrack")));
    awaitTask(studio.setFile(talk));
    studio.ensureSubTracks();
    awaitTask(studio.openTrack(0));
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.subtitles.imageBasedTrack")));
    EXPECT_EQ(studio.state().openTrackIndex, -1);
    EXPECT_FALSE(studio.state().subTracks[0].loaded);
    EXPECT_FALSE(studio.state().trackLoading);
    // The failed run must not leave its work files behind, so the temporary folder is searched for
    // their name pattern.
    QStringList leftovers = QDir(AppPaths::temporaryDir()).entryList({QStringLiteral("drux_sub_*")});
    EXPECT_TRUE(leftovers.isEmpty());

    // Without ffmpeg the track opens empty.
    ffmpegAt.reset();
    awaitTask(studio.openTrack(1));
    EXPECT_EQ(studio.state().openTrackIndex, 1);
    // The track counts as loaded although it has no lines, unlike after the failed read above,
    // where it stayed unloaded and unopened.
    EXPECT_TRUE(studio.state().subTracks[1].loaded);
    EXPECT_TRUE(studio.state().subTracks[1].lines.isEmpty());
    EXPECT_EQ(studio.state().selLineIndex, -1);

    // Imports: text that is not UTF-8, a file without cues, then one that reads; it is not opened.
    const QString latin = env.path(QStringLiteral("latin.srt"));
    // The single byte e9 is an e with an accent in Latin-1 and is not valid UTF-8. The import is
    // refused, where reading on would put replacement signs into the text.
    writeStudioText(latin, "1\n00:00:01,000 --> 00:00:02,000\nCaf\xe9\n");
    const QString none = env.path(QStringLiteral("none.vtt"));
    writeStudioText(none, "WEBVTT\n\nno cues\n");
    const QString vtt = env.path(QStringLiteral("cues.vtt"));
    // WebVTT may leave out the hours and writes a point before the milliseconds, where SRT uses
    // hours and a comma. Both forms go through the same import.
    writeStudioText(vtt, "WEBVTT\n\n00:01.000 --> 00:02.000\nOne\n\n00:03.000 --> 00:04.000\nTwo\n");
    const QList<std::pair<QString, QString>> imports{
        {latin, l10n(QStringLiteral("converter.studio.subtitles.fileReadFailed"))},
        {env.path(QStringLiteral("missing.srt")), l10n(QStringLiteral("converter.studio.subtitles.fileReadFailed"))},
        {none, l10n(QStringLiteral("converter.studio.subtitles.noLinesInFile"))},
        {vtt, Localization::instance().plural(QStringLiteral("converter.studio.subtitles.imported"), 2, {{QStringLiteral("count"), QStringLiteral("2")}})}};
    studio.closeTrack();
    // Failed imports add nothing, so after the four files the list has grown by one, from the
    // clip's two tracks to three.
    for (const auto& [file, said] : imports) {
        host.nextFile = file;
        awaitTask(studio.importSubTrack(QStringLiteral("spa")));
        EXPECT_EQ(messageTexts().last(), said) << file.toStdString();
    }
    ASSERT_EQ(studio.state().subTracks.size(), 3);
    EXPECT_EQ(studio.state().subTracks[2].lines.size(), 2);
    EXPECT_EQ(studio.state().openTrackIndex, -1);

    // A new track without text is neither exported nor burned nor written.
    awaitTask(studio.addSubTrack(QStringLiteral("ita")));
    awaitTask(studio.exportTrackSrt(3));
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.subtitles.trackEmpty")));
    awaitTask(studio.burnTrack(3));
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.subtitles.trackEmpty")));
    // One empty track stops the whole write, and the message names its language so that the user
    // can find it among the others.
    awaitTask(studio.applySubTracks());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.subtitles.trackEmptyNamed"), {{QStringLiteral("language"), QStringLiteral("Italian")}}));
    EXPECT_FALSE(studio.state().subApplying);
    EXPECT_TRUE(queue->jobs().isEmpty());

    // Another file lists its own tracks anew.
    awaitTask(studio.setFile(clip(QStringLiteral("plain.mp4"))));
    EXPECT_TRUE(studio.state().subTracks.isEmpty());
    studio.ensureSubTracks();
    EXPECT_TRUE(studio.state().subTracks.isEmpty());
    // Ready and empty are two things: the list has been made, and this file simply has no tracks.
    EXPECT_TRUE(studio.state().subTracksReady);
}

// A subtitle file is read and parsed away from the interface thread: while the file is a pipe
// that nothing has written to yet, this thread goes on (it opens the pipe's other end itself), and
// the cues that then come through are imported.
TEST_F(StudioWorkspaceTest, ASubtitleImportReadsItsFileWhileTheInterfaceThreadGoesOn)
{
    StudioWorkspace studio(deps());
    const QString pipe = env.path(QStringLiteral("slow.srt"));
    // Opening a named pipe for reading blocks until someone opens it for writing. An import that
    // read on this thread would hang right in its call, and the lines after it would not be
    // reached.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    host.nextFile = pipe;
    auto done = std::make_shared<bool>(false);
    // The task is started and not awaited, since the test has to go on while it runs. The flag is
    // shared so that it exists for as long as the callback may run.
    QCoro::connect(studio.importSubTrack(QStringLiteral("spa")), &studio, [done] { *done = true; });
    int writer = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Without blocking, this open fails until a reader has the pipe, so success shows that
            // the import has reached its file. The close-on-exec flag keeps child processes from
            // inheriting the writing end, which would hold back the end of the file.
            writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        },
        30000));
    EXPECT_FALSE(*done);
    const QByteArray cues("1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n");
    // The text is far smaller than a pipe's buffer, so a single write takes it whole. The close
    // that follows is what ends the file for the reader; until then it would wait for more.
    ASSERT_EQ(::write(writer, cues.constData(), size_t(cues.size())), cues.size());
    ::close(writer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 30000));
    ASSERT_EQ(studio.state().subTracks.size(), 1);
    EXPECT_EQ(studio.state().subTracks[0].lines,
              (QList<SubtitleLine>{{1000, 2000, QStringLiteral("One")}, {3000, 4000, QStringLiteral("Two")}}));
    EXPECT_EQ(messageTexts().last(), Localization::instance().plural(QStringLiteral("converter.studio.subtitles.imported"), 2,
                                                                     {{QStringLiteral("count"), QStringLiteral("2")}}));
}

// A second press of "Cut the silences" while the scan of the first runs starts no second scan and
// queues no second job; the panel's button is busy meanwhile, and pressed no more after a scan
// that found nothing.
TEST_F(StudioWorkspaceTest, ASecondCutWhileTheScanRunsQueuesNoSecondJob)
{
    const QString gap = env.path(QStringLiteral("gap.mp4"));
    QFile::copy(TestMedia::make(QStringLiteral("studio-gap.mp4"),
                                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-f", "lavfi", "-i",
                                 "aevalsrc=exprs='if(between(t,1,3),0,0.5*sin(440*2*PI*t))|if(between(t,1,3),0,0.5*sin(660*2*PI*t))':s=44100:d=4",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}),
                gap);
    // The scan waits for ffmpeg until the test lets it go on.
    auto gate = std::make_shared<QPromise<void>>();
    // The promise is started and left unfinished, so whoever awaits its future stays suspended
    // until the test calls finish(). In this test the local name hides the fixture's own gate.
    gate->start();
    const QFuture<void> opened = gate->future();
    int asks = 0;
    StudioWorkspace::Dependencies d = deps();
    // Counts each request for ffmpeg before it waits, so a second scan would show in the count
    // even while the first is held.
    d.ffmpegPath = [opened, &asks]() -> QCoro::Task<std::optional<QString>> {
        ++asks;
        co_await opened;
        co_return systemFfmpeg();
    };
    StudioWorkspace studio(d);
    awaitTask(studio.setFile(gap));
    studio.selectTool(StudioToolId::desilence);
    // The call runs up to its first wait and then returns, so the scanning flag is already set on
    // the next line.
    QCoro::Task<> first = studio.process();
    ASSERT_TRUE(studio.state().silenceScanning);
    // Comes back at once because a scan is running. If it started one of its own, it would wait on
    // the same gate and could not end before finish(). The preview below respects the same flag.
    awaitTask(studio.process());
    awaitTask(studio.analyzeSilencePreview());
    gate->finish();
    awaitTask(std::move(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 120000));
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(queue->jobs().size(), 1);

    StudioSilencePanel panel({});
    // A missing list means not scanned yet, an empty one means scanned and nothing found. Only the
    // second switches the button off for good; while scanning, it is busy and does not react.
    const struct {
        const char* name;
        std::optional<QList<StudioMsRange>> silences;
        bool scanning;
        bool reacts;
        bool busy;
    } cases[] = {{"not scanned", std::nullopt, false, true, false},
                 {"scanning", std::nullopt, true, false, true},
                 {"found silence", QList<StudioMsRange>{{1000, 3000}}, false, true, false},
                 {"found none", QList<StudioMsRange>{}, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.setValues({StudioSilenceLevel::balanced, 4000, c.silences, c.scanning});
        EXPECT_EQ(panel.processButton()->reacts(), c.reacts);
        EXPECT_EQ(panel.processButton()->busy(), c.busy);
    }
}

// The loudness card measures the file once at a time with one ffmpeg loudness pass; a pass that
// gives no figure says so, and the card words what reaching the target would do.
TEST_F(StudioWorkspaceTest, TheLoudnessIsMeasuredOnceAtATimeAndAFailedPassSaysSo)
{
    const QString tone = env.path(QStringLiteral("tone.mp4"));
    QFile::copy(TestMedia::make(QStringLiteral("studio-tone.mp4"),
                                {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}),
                tone);
    // Holds the first measurement in the same way as in the silence test, so that a second request
    // can come while it runs.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    const QFuture<void> opened = gate->future();
    std::optional<QString> ffmpegAt = systemFfmpeg();
    int asks = 0;
    StudioWorkspace::Dependencies d = deps();
    // Takes ffmpegAt by reference and reads it after the wait, so the later part of the test can
    // swap the program for the same studio.
    d.ffmpegPath = [opened, &asks, &ffmpegAt]() -> QCoro::Task<std::optional<QString>> {
        ++asks;
        co_await opened;
        co_return ffmpegAt;
    };
    StudioWorkspace studio(d);
    awaitTask(studio.setFile(tone));
    studio.selectTool(StudioToolId::volume);
    QCoro::Task<> first = studio.analyzeLoudness();
    EXPECT_TRUE(studio.state().loudnessBusy);
    awaitTask(studio.analyzeLoudness());
    gate->finish();
    awaitTask(std::move(first));
    EXPECT_EQ(asks, 1);
    EXPECT_FALSE(studio.state().loudnessBusy);
    ASSERT_TRUE(studio.state().loudnessLufs.has_value());
    // The range is wide on purpose: it shows that a plausible figure was read, not how loud the
    // tone is.
    EXPECT_LT(*studio.state().loudnessLufs, 0.0);
    EXPECT_GT(*studio.state().loudnessLufs, -40.0);

    // An ffmpeg that reports no figure: none, and the message.
    ffmpegAt = writeFakeFfmpeg(env, QStringLiteral("silent"), "echo 'no report' >&2\nexit 0\n");
    // The gate was finished above, so this pass runs straight through. The earlier figure is
    // dropped as well, and the card cannot show a value that the last pass did not confirm.
    awaitTask(studio.analyzeLoudness());
    EXPECT_FALSE(studio.state().loudnessLufs.has_value());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.loudness.readFailed")));

    // ffmpeg's report writes its numbers as quoted text. Only input_i is the loudness; the second
    // case holds just the peak value and gives no figure.
    EXPECT_EQ(studioLoudnessFromReport(QStringLiteral("{\n\t\"input_i\" : \"-18.42\",\n\t\"input_tp\" : \"-3.1\"}")), -18.42);
    EXPECT_FALSE(studioLoudnessFromReport(QStringLiteral("{\"input_tp\" : \"-3.1\"}")).has_value());
    // A distance below half a decibel counts as reached: -16.4 against -16 is 0.4 and needs no
    // change, while -16.5 is 0.5 and is worded as louder. From -12.3 down to -14 the sound gets
    // 1.7 quieter.
    const struct {
        double measured;
        int target;
        QString change;
    } changes[] = {{-16.4, -16, l10n(QStringLiteral("converter.panels.loudness.alreadyRight"))},
                   {-16.5, -16, l10n(QStringLiteral("converter.panels.loudness.louder"), {{QStringLiteral("db"), QStringLiteral("0.5")}})},
                   {-12.3, -14, l10n(QStringLiteral("converter.panels.loudness.quieter"), {{QStringLiteral("db"), QStringLiteral("1.7")}})}};
    for (const auto& c : changes)
        EXPECT_EQ(StudioVolumePanel::loudnessChange(c.measured, c.target), c.change) << c.measured;
}

TEST_F(StudioWorkspaceTest, SilenceVocalsAndMusicJobsReadBack)
{
    // Four seconds of a stereo tone, two channels apart, silent from 1 s to 3 s.
    const QString gap = env.path(QStringLiteral("gap.mp4"));
    // The two channels carry different tones, 440 and 660 Hz, because the vocals tool subtracts
    // one channel from the other: with equal channels nothing would be left. The factor between()
    // makes both silent from 1 to 3 seconds.
    QFile::copy(TestMedia::make(QStringLiteral("studio-gap.mp4"),
                                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-f", "lavfi", "-i",
                                 "aevalsrc=exprs='if(between(t,1,3),0,0.5*sin(440*2*PI*t))|if(between(t,1,3),0,0.5*sin(660*2*PI*t))':s=44100:d=4",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}),
                gap);
    const QString ffmpeg = systemFfmpeg();
    StudioWorkspace::Dependencies d = deps();
    d.ffmpegPath = [ffmpeg]() -> QCoro::Task<std::optional<QString>> { co_return ffmpeg; };
    StudioWorkspace studio(d);
    awaitTask(studio.setFile(gap));
    studio.selectTool(StudioToolId::desilence);
    awaitTask(studio.analyzeSilencePreview());
    ASSERT_TRUE(studio.state().silences);
    ASSERT_EQ(studio.state().silences->size(), 1);
    // The borders may be off by 80 ms, as AAC encoding blurs the moment at which the tone stops
    // and starts.
    EXPECT_NEAR(double(studio.state().silences->first().first), 1000, 80);
    EXPECT_NEAR(double(studio.state().silences->first().second), 3000, 80);
    EXPECT_FALSE(studio.state().silenceScanning);
    // Another level, by hand or by preset, forgets the preview; queueing scans again.
    studio.updateSettings([](StudioSettings& s, const StudioSource&) { s.desilenceLevel = StudioSilenceLevel::aggressive; });
    // The snapshot belongs to the selected tool, so it holds the silence level just set. The
    // preview is gone because its ranges were found with the old level.
    EXPECT_EQ(studio.presetSnapshot().value_or(QJsonObject()).value(QLatin1String("level")).toString(), QStringLiteral("aggressive"));
    EXPECT_FALSE(studio.state().silences);
    awaitTask(studio.analyzeSilencePreview());
    ASSERT_TRUE(studio.state().silences);
    // A preset goes through the same rule as a change by hand. The level stays at gentle for the
    // jobs that follow.
    studio.applyPreset(QJsonObject{{QStringLiteral("level"), QStringLiteral("gentle")}});
    EXPECT_EQ(studio.state().settings.desilenceLevel, StudioSilenceLevel::gentle);
    EXPECT_FALSE(studio.state().silences);

    const auto stream = [](const QJsonObject& probed, const char* type) {
        for (const QJsonValue& s : probed.value(QLatin1String("streams")).toArray())
            if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String(type))
                return s.toObject();
        return QJsonObject();
    };
    const auto duration = [](const QJsonObject& probed) {
        return probed.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
    };
    const QString music = song(QStringLiteral("music.m4a"));
    struct Family {
        StudioToolId tool;
        std::function<void(StudioSettings&)> set;
        std::function<void(const ConversionJob&, const QJsonObject&)> check;
    };
    // Four seconds less two of silence would be 2.0; the expected 2.12 leaves room for a little
    // silence kept at the cut. The music is a 2 second file, and the result still has the full 4
    // seconds of the video.
    const QList<Family> families{
        {StudioToolId::desilence, [](StudioSettings&) {},
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("nosilence")));
             EXPECT_NEAR(duration(p), 2.12, 0.25);
             EXPECT_FALSE(stream(p, "video").isEmpty());
         }},
        {StudioToolId::vocals, [](StudioSettings& s) { s.vocalsKeepBass = false; },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("instrumental")));
             EXPECT_EQ(stream(p, "audio").value(QLatin1String("channels")).toInt(), 2);
             EXPECT_EQ(stream(p, "video").value(QLatin1String("codec_name")).toString(), QStringLiteral("h264"));
             // The subtraction removes what both channels share, where a voice usually sits.
             // Keeping the bass is switched off in this row, so the plain expression can be looked
             // for in the log.
             EXPECT_TRUE(repository->getJobLog(job.id).value_or(QString()).contains(QLatin1String("pan=stereo|c0=c0-c1")));
         }},
        {StudioToolId::music, [&](StudioSettings& s) { s.musicPath = music; s.musicFadeSec = 0.5; },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("music")));
             EXPECT_FALSE(stream(p, "audio").isEmpty());
             EXPECT_NEAR(duration(p), 4.0, 0.3);
         }},
    };
    for (const Family& family : families) {
        const int before = int(queue->jobs().size());
        studio.selectTool(family.tool);
        studio.updateSettings([&](StudioSettings& s, const StudioSource&) { family.set(s); });
        awaitTask(studio.process());
        ASSERT_EQ(queue->jobs().size(), before + 1) << studioToolName(family.tool).toStdString() << messageTexts().join(' ').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
        const ConversionJob job = queue->jobs().last();
        ASSERT_EQ(job.status, ConversionStatus::completed) << studioToolName(family.tool).toStdString() << job.errorMessage.value_or(QString()).toStdString();
        family.check(job, TestMedia::probe(job.outputPath));
    }
    // The queue's own scan is not kept as the preview.
    EXPECT_FALSE(studio.state().silences);

    // A file without silence, and one without sound, are refused with their reasons.
    awaitTask(studio.setFile(clip(QStringLiteral("tone.mp4"))));
    // The music belongs to the file it was chosen for, so a new file drops it.
    EXPECT_FALSE(studio.state().settings.musicPath);
    studio.selectTool(StudioToolId::desilence);
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.noSilenceFound")));
    studio.selectTool(StudioToolId::vocals);
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.needStereo")));
    const QString mute = env.path(QStringLiteral("mute.mp4"));
    QFile::copy(TestMedia::make(QStringLiteral("studio-mute.mp4"),
                                {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"}),
                mute);
    awaitTask(studio.setFile(mute));
    studio.selectTool(StudioToolId::desilence);
    // The preview and the job word the missing sound differently, and both texts are checked. The
    // count is taken in between, so it shows that the refused job was not queued.
    awaitTask(studio.analyzeSilencePreview());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.noAudioToScan")));
    const int queued = int(queue->jobs().size());
    awaitTask(studio.process());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.noAudioForSilence")));
    EXPECT_EQ(queue->jobs().size(), queued);

    // The music picker hands its file to the settings; a failing one says so.
    host.nextFile = music;
    awaitTask(studio.pickMusic());
    EXPECT_EQ(studio.state().settings.musicPath, music);
    // From here the dialog throws. The studio catches that and tells the user, so the await
    // returns normally.
    host.failPickers = true;
    awaitTask(studio.pickMusic());
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.picker.filePickerFailed")));
}

TEST_F(StudioWorkspaceTest, PresetsSaveApplyAndSurviveABadStore)
{
    // The store holds damaged entries on purpose: a null name with an unknown level, a number for
    // a name, and an entry with no data. Reading it must keep what is usable.
    preferences->setString(StudioPresetsNotifier::kKey,
                           QStringLiteral("{\"compress\":[{\"name\":null,\"data\":{\"level\":\"nope\",\"targetMB\":50}},"
                                          "{\"name\":7}],\"speed\":[{\"name\":\"Fast\"}]}"));
    presets = std::make_shared<StudioPresetsNotifier>(preferences);
    // The entry with the null name stays and is called "Preset", while the one named 7 is dropped.
    // An entry without data gets an empty object.
    ASSERT_EQ(presets->presetsOf(QStringLiteral("compress")).size(), 1);
    EXPECT_EQ(presets->presetsOf(QStringLiteral("compress")).first().name, QStringLiteral("Preset"));
    EXPECT_TRUE(presets->presetsOf(QStringLiteral("speed")).first().data.isEmpty());

    StudioWorkspace studio(deps());
    studio.applyPreset(presets->presetsOf(QStringLiteral("compress")).first().data);
    // Fields are taken one by one: the unknown level "nope" leaves the balanced default, and the
    // target of 50 from the same preset is applied.
    EXPECT_EQ(studio.state().settings.compressLevel, StudioCompressLevel::balanced);
    EXPECT_DOUBLE_EQ(studio.state().settings.compressTargetMB, 50.0);

    host.presetName = QStringLiteral("  Small  ");
    awaitTask(studio.savePresetDialog());
    // Saving rewrites the list without the dropped entry, so the text that could not be read in
    // full is kept under a key of its own and not lost.
    EXPECT_EQ(preferences->getString(StudioPresetsNotifier::kUnreadableKey).value_or(QString()).contains(QLatin1String("\"name\":7")), true);
    studio.updateSettings([](StudioSettings& s, const StudioSource&) { s.compressH265 = true; });
    // The name is trimmed and is already taken, so this save replaces the preset in place. The
    // list stays at two, and h265 shows that it holds the newer settings.
    awaitTask(studio.savePresetDialog());
    const QList<StudioPreset> compress = presets->presetsOf(QStringLiteral("compress"));
    ASSERT_EQ(compress.size(), 2);
    EXPECT_EQ(compress[1].name, QStringLiteral("Small"));
    EXPECT_TRUE(compress[1].data.value(QLatin1String("h265")).toBool());
    host.presetName = QStringLiteral("   ");
    // A name of spaces alone is empty after trimming, and nothing is saved.
    awaitTask(studio.savePresetDialog());
    EXPECT_EQ(presets->presetsOf(QStringLiteral("compress")).size(), 2);

    // The same name under another tool is its own preset; removing the last leaves an empty list.
    studio.selectTool(StudioToolId::speed);
    host.presetName = QStringLiteral("Small");
    awaitTask(studio.savePresetDialog());
    // Presets are removed by tool and name together, so "Small" under compress stays. The tool's
    // key remains with an empty list when its last preset is gone.
    presets->remove(QStringLiteral("speed"), QStringLiteral("Small"));
    presets->remove(QStringLiteral("speed"), QStringLiteral("Fast"));
    const QJsonObject stored =
        QJsonDocument::fromJson(preferences->getString(StudioPresetsNotifier::kKey)->toUtf8()).object();
    EXPECT_TRUE(stored.value(QLatin1String("speed")).isArray());
    EXPECT_TRUE(stored.value(QLatin1String("speed")).toArray().isEmpty());
    EXPECT_EQ(stored.value(QLatin1String("compress")).toArray().size(), 2);

    // A gif preset on a sound file leaves the format as it was.
    studio.selectTool(StudioToolId::convert);
    awaitTask(studio.setFile(song(QStringLiteral("sound.m4a"))));
    // A sound file has no picture for a gif, so the format stays unset. The bitrate of 1.5 is not
    // taken either, and the default of 192 remains.
    studio.applyPreset(QJsonObject{{QStringLiteral("format"), QStringLiteral("gif")}, {QStringLiteral("audioKbps"), 1.5}});
    EXPECT_FALSE(studio.state().settings.convertFormat);
    EXPECT_EQ(studio.state().settings.convertAudioKbps, 192);
}

TEST(StudioSelection, ToggleAndSelectAll)
{
    StudioSelectionNotifier selection;
    selection.toggle(QStringLiteral("a"));
    selection.toggle(QStringLiteral("a"));
    EXPECT_TRUE(selection.value().isEmpty());
    selection.toggle(QStringLiteral("b"));
    // Selecting all replaces the selection with the given list: b was selected before and is not
    // in it, so it goes.
    selection.selectAll({QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(selection.value(), (QSet<QString>{QStringLiteral("c"), QStringLiteral("d")}));
}

} // namespace

namespace {

// Runs speech recognition with a script in place of the engine. Files in the engine's folder steer
// it: silent gives no cues, slow and hold keep it running, and the script leaves its arguments and
// process number there for the test to read.
class StudioSpeechTest : public StudioSubtitleTest {
protected:
    void SetUp() override
    {
        StudioSubtitleTest::SetUp();
        QDir().mkpath(env.path(QStringLiteral("tmp")));
        // Work files of the recognition then land in the test's own folder. The variable belongs
        // to the whole process, so TearDown has to put it back for the tests that follow.
        qputenv("TMPDIR", QFile::encodeName(env.path(QStringLiteral("tmp"))));
        ASSERT_TRUE(writeFakeWhisperModel(whisper->modelPath(WhisperQuality::fast)));
    }
    void TearDown() override
    {
        if (m_savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
    }
    QString engineDir() const { return QDir(whisper->root()).filePath(QStringLiteral("bin")); }
    // Not part of SetUp, so that a test decides itself whether an engine is there and can also
    // take it away again.
    void installEngine() { ASSERT_FALSE(writeFakeWhisperCli(QDir(engineDir()).filePath(QStringLiteral("whisper-cli"))).isEmpty()); }
    // Each call builds another studio on the same recognition service, which is what lets a test
    // replace the studio while a recognition runs. The quality is set to fast because that is the
    // one model SetUp writes.
    std::unique_ptr<StudioWorkspace> speechWorkspace()
    {
        StudioWorkspace::Dependencies d = subtitleDeps();
        d.whisper = whisper;
        auto ws = std::make_unique<StudioWorkspace>(d);
        awaitTask(ws->setFile(talk));
        ws->setSttQuality(WhisperQuality::fast);
        return ws;
    }

    // Read when the fixture is built, before SetUp changes the variable.
    QByteArray m_savedTmp = qgetenv("TMPDIR");
    std::shared_ptr<WhisperService> whisper = std::make_shared<WhisperService>();
};

} // namespace

TEST_F(StudioSpeechTest, ARecognitionBecomesAnOpenedTrackInEnglishWhenTranslating)
{
    installEngine();
    auto ws = speechWorkspace();
    ws->ensureSubTracks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws->state().subTracksReady; }, 30000));
    const int before = int(ws->state().subTracks.size());
    ws->setSttTranslate(true);
    // The studio's three-letter language tag becomes the engine's two-letter one: ger is sent as
    // de.
    awaitTask(ws->transcribe(QStringLiteral("ger")), std::chrono::seconds(120));
    QFile args(QDir(engineDir()).filePath(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << messageTexts().join('|').toStdString();
    const QString sent = QString::fromUtf8(args.readAll());
    EXPECT_TRUE(sent.contains(QStringLiteral("-l de"))) << sent.toStdString();
    const StudioState& s = ws->state();
    ASSERT_EQ(s.subTracks.size(), before + 1);
    // A translation comes out in English whatever was spoken, so the track is marked eng although
    // German was asked for.
    EXPECT_EQ(s.subTracks.last().lang, QStringLiteral("eng"));
    EXPECT_EQ(s.subTracks.last().lines,
              (QList<SubtitleLine>{{500, 1500, QStringLiteral("Hello there")}, {1500, 2000, QStringLiteral("again")}}));
    // The new track comes last and is opened, so its index equals the number of tracks before it.
    EXPECT_EQ(s.openTrackIndex, before);
    EXPECT_FALSE(s.transcribing);
    EXPECT_TRUE(messageTexts().contains(Localization::instance().plural(QStringLiteral("converter.studio.transcribe.done"), 2,
                                                                        {{QStringLiteral("count"), QStringLiteral("2")}})))
        << messageTexts().join('|').toStdString();

    // "und" and a tag outside the table let the engine guess; the track keeps the key.
    ws->setSttTranslate(false);
    awaitTask(ws->transcribe(QStringLiteral("und")), std::chrono::seconds(120));
    // The engine writes its arguments again on each run, so the file is closed and reopened to
    // read those of the second run.
    args.close();
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(QStringLiteral("-l auto")));
    EXPECT_EQ(ws->state().subTracks.last().lang, QStringLiteral("und"));

    // No cues: nothing is added and the user hears why.
    QFile(QDir(engineDir()).filePath(QStringLiteral("silent"))).open(QIODevice::WriteOnly);
    // Counted after both earlier recognitions have added their tracks, so an added empty track
    // would show as a difference.
    const int tracks = int(ws->state().subTracks.size());
    awaitTask(ws->transcribe(QStringLiteral("eng")), std::chrono::seconds(120));
    EXPECT_EQ(ws->state().subTracks.size(), tracks);
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.transcribe.noSpeech")));
}

TEST_F(StudioSpeechTest, AStopAddsNothingAndNoEngineSaysHowToGetOne)
{
    installEngine();
    QFile(QDir(engineDir()).filePath(QStringLiteral("slow"))).open(QIODevice::WriteOnly);
    auto ws = speechWorkspace();
    const int before = int(ws->state().subTracks.size());
    bool finished = false;
    // Started without being awaited, because the test has to stop it halfway. The callback fires
    // when the task ends, also after a stop.
    QCoro::connect(ws->transcribe(QStringLiteral("eng")), ws.get(), [&] { finished = true; });
    // The engine has started once it has written its arguments.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QDir(engineDir()).filePath(QStringLiteral("args"))); }, 30000));
    // A second request while one runs is ignored.
    awaitTask(ws->transcribe(QStringLiteral("eng")));
    // Taken just before the stop. The same count afterwards shows that a stop by the user is not
    // reported as a failure.
    const int messages = int(host.messages.size());
    EXPECT_TRUE(ws->state().transcribing);
    ws->cancelTranscribe();
    // The flag falls with the call itself, before the engine has ended, so the interface answers
    // at once. The wait below is for the task to finish behind it.
    EXPECT_FALSE(ws->state().transcribing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_EQ(ws->state().subTracks.size(), before);
    EXPECT_EQ(host.messages.size(), messages);

    QFile::remove(QDir(engineDir()).filePath(QStringLiteral("whisper-cli")));
    // An engine installed on the machine would be found through PATH, and the case without an
    // engine could not be shown there.
    if (!QStandardPaths::findExecutable(QStringLiteral("whisper-cli")).isEmpty())
        GTEST_SKIP() << "a whisper-cli on PATH";
    awaitTask(ws->transcribe(QStringLiteral("eng")));
    EXPECT_FALSE(ws->state().transcribing);
    EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.transcribe.engineFailed")));
    EXPECT_EQ(ws->state().subTracks.size(), before);
}

// The studio is built anew on every visit and on a theme or language switch: a recognition goes
// on under the new studio, which shows it, refuses a second one, takes its track, and whose Stop
// kills the engine.
TEST_F(StudioSpeechTest, ARecognitionOutlivesARebuiltStudioWhichShowsStopsAndReceivesIt)
{
    installEngine();
    const QString hold = QDir(engineDir()).filePath(QStringLiteral("hold"));
    const QString args = QDir(engineDir()).filePath(QStringLiteral("args"));
    // Reads the process number the script has written, or 0 when there is no such file.
    const auto engineProcess = [this] {
        QFile file(QDir(engineDir()).filePath(QStringLiteral("pid")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    QFile(hold).open(QIODevice::WriteOnly);
    auto first = speechWorkspace();
    QCoro::connect(first->transcribe(QStringLiteral("eng")), first.get(), [] {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(args); }, 30000));
    // The studio goes away in the middle of the recognition. The run belongs to the shared
    // service, so it continues without it.
    first.reset();

    auto rebuilt = speechWorkspace();
    const int before = int(rebuilt->state().subTracks.size());
    EXPECT_TRUE(rebuilt->state().transcribing);
    // Removed so that its return would give away a second engine. The check further down relies on
    // this.
    QFile::remove(args);
    bool ignored = false;
    // The request for German ends at once without starting anything, as the recognition for
    // English is still held.
    QCoro::connect(rebuilt->transcribe(QStringLiteral("ger")), rebuilt.get(), [&] { ignored = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ignored; }, 10000));
    // Without this file the script goes on, and the first recognition delivers its cues to the
    // studio that exists now.
    QFile::remove(hold);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt->state().subTracks.size() == before + 1; }, 30000))
        << messageTexts().join('|').toStdString();
    EXPECT_FALSE(QFile::exists(args)) << "a second engine ran";
    // The English tag shows that the track comes from the first studio's request and not from the
    // ignored one.
    EXPECT_EQ(rebuilt->state().subTracks.last().lang, QStringLiteral("eng"));
    EXPECT_FALSE(rebuilt->state().transcribing);
    // Opening follows the adding of the track and may come a moment later, so it is waited for and
    // not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt->state().openTrackIndex == before; }, 10000));

    // Stopped from the rebuilt studio, the engine the first one started goes at once.
    QFile(QDir(engineDir()).filePath(QStringLiteral("slow"))).open(QIODevice::WriteOnly);
    QCoro::connect(rebuilt->transcribe(QStringLiteral("eng")), rebuilt.get(), [] {});
    // The arguments file was removed above and has not come back since, so its presence now means
    // that this new run has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(args); }, 30000));
    const qint64 engine = engineProcess();
    ASSERT_GT(engine, 0);
    rebuilt.reset();
    auto again = speechWorkspace();
    const int tracks = int(again->state().subTracks.size());
    EXPECT_TRUE(again->state().transcribing);
    // A further request while the run goes on. It must neither add a track nor say anything, which
    // the two counts at the end confirm.
    QCoro::connect(again->transcribe(QStringLiteral("eng")), again.get(), [] {});
    const int messages = int(host.messages.size());
    again->cancelTranscribe();
    EXPECT_FALSE(again->state().transcribing);
    // Signal 0 is not delivered; the call only tells whether the process exists. It fails once the
    // engine has ended and been collected, hence the wait of up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(engine), 0) != 0; }, 10000)) << "the engine still runs";
    EXPECT_EQ(again->state().subTracks.size(), tracks);
    EXPECT_EQ(host.messages.size(), messages);
}

TEST_F(StudioWorkspaceTest, TheRecognitionEstimateByLengthAndQuality)
{
    std::optional<std::chrono::milliseconds> length;
    // Answers with a made-up length for each file, so the estimate can be checked without
    // recordings of that length. The variable is taken by reference and set anew for each case.
    probe = [&length](QString) -> QCoro::Task<std::optional<MediaInfo>> {
        MediaInfo info;
        info.hasAudio = true;
        info.duration = length;
        co_return info;
    };
    struct Case {
        std::optional<qint64> ms;
        WhisperQuality quality;
        QString expected;
    };
    const QString minutes = QStringLiteral("converter.studio.transcribe.etaMinutes");
    // One minute of sound gives 2 minutes at fast, 4 at balanced and 10 at best. The 999 ms above
    // a full minute add nothing. A single minute has its own text, and below one second or with no
    // known length there is no estimate.
    const Case cases[] = {
        {60000, WhisperQuality::balanced, l10n(minutes, {{QStringLiteral("count"), QStringLiteral("4")}})},
        {60000, WhisperQuality::fast, l10n(minutes, {{QStringLiteral("count"), QStringLiteral("2")}})},
        {60999, WhisperQuality::best, l10n(minutes, {{QStringLiteral("count"), QStringLiteral("10")}})},
        {30000, WhisperQuality::fast, l10n(QStringLiteral("converter.studio.transcribe.etaMinute"))},
        {999, WhisperQuality::best, QString()},
        {std::nullopt, WhisperQuality::best, QString()},
    };
    for (const Case& c : cases) {
        length = c.ms ? std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(*c.ms)) : std::nullopt;
        StudioWorkspace ws(deps());
        // The case's length is in the name, so most cases get their own copy; where two share one,
        // the second uses the copy already there.
        awaitTask(ws.setFile(song(QStringLiteral("talk%1.m4a").arg(c.ms.value_or(0)))));
        ws.setSttQuality(c.quality);
        EXPECT_EQ(ws.sttEta(), c.expected) << c.ms.value_or(-1);
    }
}

namespace {

// Gives the first stream of the wanted kind or an empty object, so a missing stream shows as empty
// values and not as an error.
QJsonObject studioStreamOf(const QJsonObject& probed, const char* type)
{
    for (const QJsonValue& s : probed.value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String(type))
            return s.toObject();
    return QJsonObject();
}

double studioDurationOf(const QJsonObject& probed)
{
    return probed.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
}

// The integrated loudness ffmpeg's ebur128 measures, in LUFS; NaN when none was reported.
double studioIntegratedLoudness(const QString& path)
{
    QProcess ffmpeg;
    // The ebur128 filter reports on the error output, and the null format throws the decoded sound
    // away, so the run measures and writes no file.
    ffmpeg.start(systemFfmpeg(), {QStringLiteral("-nostats"), QStringLiteral("-hide_banner"), QStringLiteral("-i"), path,
                                  QStringLiteral("-af"), QStringLiteral("ebur128"), QStringLiteral("-f"), QStringLiteral("null"),
                                  QStringLiteral("-")});
    ffmpeg.waitForFinished(120000);
    const QString report = QString::fromUtf8(ffmpeg.readAllStandardError());
    // The filter also prints running figures in the same form while it works, so the search starts
    // at the final summary. If there is none, lastIndexOf gives -1 and the search begins at 0.
    const qsizetype summary = report.lastIndexOf(QLatin1String("Summary:"));
    static const QRegularExpression integrated(QStringLiteral(R"(I:\s+(-?[0-9.]+) LUFS)"));
    const QRegularExpressionMatch match = integrated.match(report, std::max<qsizetype>(0, summary));
    // A NaN is near no number, so a report without a figure makes the comparison in the test fail
    // and does not pass unnoticed.
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

} // namespace

TEST_F(StudioWorkspaceTest, OverlayBlurFramesAndToVideoJobsReadBack)
{
    StudioWorkspace studio(deps());
    const QString input = clip(QStringLiteral("visual.mp4"), 3);
    awaitTask(studio.setFile(input));
    const QString logo = env.path(QStringLiteral("logo.png"));
    QFile::copy(TestMedia::png(QSize(64, 48)), logo);
    const QString cover = env.path(QStringLiteral("cover.jpg"));
    QFile::copy(TestMedia::jpeg(QSize(320, 240)), cover);
    // Here the settings function also gets the source, because adding a caption needs the clip's
    // length to place its end.
    struct Family {
        const char* name;
        StudioToolId tool;
        std::function<void(StudioSettings&, const StudioSource&)> set;
        std::function<void(const ConversionJob&, const QJsonObject&)> check;
    };
    const auto log = [this](const ConversionJob& job) { return repository->getJobLog(job.id).value_or(QString()); };
    const QList<Family> visuals{
        {"captions", StudioToolId::overlay,
         [](StudioSettings& s, const StudioSource& src) {
             s.overlayPosMs = 500;
             // This text holds the characters that mean something in a filter: apostrophe, percent
             // sign, colon and backslash. A missing escape would break the graph and fail the job.
             s = studioWithCaptionText(studioWithCaptionAdded(s, src.durationMs()), QStringLiteral("It's 50%: C:\\dir"));
             s = studioWithCaptionAdded(s, src.durationMs());
             s = studioWithCaptionText(s, QStringLiteral("second"));
             // Changes the selected caption, which is the second; the first keeps its outline and
             // font, so two different filters run in one chain.
             s = studioWithSelCaption(s, [](StudioCaption& c) { c.bgBar = true; c.font = QStringLiteral("mono"); });
         },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("captioned")));
             EXPECT_EQ(studioStreamOf(p, "video").value(QLatin1String("codec_name")).toString(), QStringLiteral("h264"));
             EXPECT_NEAR(studioDurationOf(p), 3.0, 0.3);
             // The text is drawn as typed: no expansion complains about it.
             EXPECT_FALSE(log(job).contains(QLatin1String("Stray %")));
             EXPECT_TRUE(log(job).contains(QLatin1String("drawtext=")));
         }},
        {"logo", StudioToolId::overlay,
         [logo](StudioSettings& s, const StudioSource&) {
             s.overlayMode = StudioOverlayMode::logo;
             s.logoPath = logo;
             s = studioWithLogoMoved(s, 0.1, 0.1);
         },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("watermarked")));
             EXPECT_EQ(studioStreamOf(p, "video").value(QLatin1String("width")).toInt(), 320);
             EXPECT_FALSE(studioStreamOf(p, "audio").isEmpty());
         }},
        {"tracked blur", StudioToolId::blur,
         [](StudioSettings& s, const StudioSource&) {
             // The two keys lie 2300 ms apart, far enough to stay separate, so the box really
             // moves and the expressions end up in the command.
             s.blurTracking = true;
             s.blurPosMs = 200;
             s = studioWithBlurKeyUpserted(s, {0.2, 0.3});
             s.blurPosMs = 2500;
             s = studioWithBlurKeyUpserted(s, {0.8, 0.7});
         },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("blurred")));
             EXPECT_TRUE(log(job).contains(QLatin1String("overlay=x='min(")));
             EXPECT_NEAR(studioDurationOf(p), 3.0, 0.3);
         }},
        {"frame", StudioToolId::frames, [](StudioSettings& s, const StudioSource&) { s.framesPosMs = 1500; s.framesFormat = QStringLiteral("png"); },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.endsWith(QLatin1String(".png")));
             EXPECT_EQ(studioStreamOf(p, "video").value(QLatin1String("codec_name")).toString(), QStringLiteral("png"));
         }},
        {"frames every second", StudioToolId::frames, [](StudioSettings& s, const StudioSource&) {
             s.framesInterval = true;
             s.framesEverySec = 1;
             s.framesFormat = QStringLiteral("jpg");
         },
         [&](const ConversionJob& job, const QJsonObject&) {
             // The job's path may name the folder of the pictures or one file in it. Either way
             // the folder is what is searched.
             const QFileInfo out(job.outputPath);
             const QDir folder(out.isDir() ? out.absoluteFilePath() : out.absolutePath());
             const QStringList jpgs = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files);
             // A picture each second from a 3 second clip gives about three. Two are enough here,
             // as the last one depends on where the clip ends.
             ASSERT_GE(jpgs.size(), 2) << job.outputPath.toStdString() << " holds "
                                       << QDir(env.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString()
                                       << " / " << folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
             // ffprobe names the codec of a JPEG file mjpeg.
             EXPECT_EQ(studioStreamOf(TestMedia::probe(folder.filePath(jpgs.first())), "video").value(QLatin1String("codec_name")).toString(),
                       QStringLiteral("mjpeg"));
         }},
    };
    // The checks inside end this lambda and not the whole test, so the families after a failed one
    // still run. The interval family gets an empty object in place of a probe, since its result is
    // a set of files.
    const auto runFamily = [&](const Family& family, bool probeOutput) {
        const int before = int(queue->jobs().size());
        studio.selectTool(family.tool);
        studio.updateSettings(family.set);
        awaitTask(studio.process());
        ASSERT_EQ(queue->jobs().size(), before + 1) << family.name << messageTexts().join(' ').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
        const ConversionJob job = queue->jobs().last();
        ASSERT_EQ(job.status, ConversionStatus::completed) << family.name << job.errorMessage.value_or(QString()).toStdString();
        family.check(job, probeOutput ? TestMedia::probe(job.outputPath) : QJsonObject());
    };
    for (const Family& family : visuals)
        runFamily(family, family.tool != StudioToolId::frames || QString::fromLatin1(family.name) == QLatin1String("frame"));

    // A new file forgets the captions and keys; the logo stays.
    awaitTask(studio.setFile(song(QStringLiteral("voice.m4a"))));
    // Captions and blur keys are tied to moments of the old clip, so they would mean nothing on
    // the new one. A logo fits any video.
    EXPECT_TRUE(studio.state().settings.captions.isEmpty());
    EXPECT_EQ(studio.state().settings.selCaption, -1);
    EXPECT_TRUE(studio.state().settings.blurKeys.isEmpty());
    EXPECT_EQ(studio.state().settings.logoPath, logo);

    // These rows need the sound file loaded above: the tool refuses a source that has a picture.
    const QList<Family> sounds{
        {"waveform", StudioToolId::tovideo, [](StudioSettings& s, const StudioSource&) { s.waveColor = QStringLiteral("red"); },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("waveform")));
             EXPECT_EQ(studioStreamOf(p, "video").value(QLatin1String("width")).toInt(), 1280);
             EXPECT_EQ(studioStreamOf(p, "audio").value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
         }},
        {"cover", StudioToolId::tovideo,
         [cover](StudioSettings& s, const StudioSource&) { s.audioVidMode = StudioAudioVidMode::cover; s.coverPath = cover; },
         [&](const ConversionJob& job, const QJsonObject& p) {
             EXPECT_TRUE(job.outputPath.contains(QLatin1String("cover")));
             EXPECT_FALSE(studioStreamOf(p, "video").isEmpty());
             // The still picture lasts as long as the 2 second sound. An input picture repeated
             // without that limit would not end.
             EXPECT_NEAR(studioDurationOf(p), 2.0, 0.5);
         }},
    };
    for (const Family& family : sounds)
        runFamily(family, true);

    // The sound has no picture: the picture tools refuse it.
    for (const auto& [tool, key] : QList<std::pair<StudioToolId, QString>>{{StudioToolId::overlay, QStringLiteral("overlayVideoOnly")},
                                                                          {StudioToolId::blur, QStringLiteral("blurVideoOnly")},
                                                                          {StudioToolId::frames, QStringLiteral("framesVideoOnly")}}) {
        // The choice of a tool is accepted on any file; the refusal comes when the job is asked
        // for, with a text of its own for each tool.
        studio.selectTool(tool);
        awaitTask(studio.process());
        EXPECT_EQ(messageTexts().last(), l10n(QStringLiteral("converter.studio.error.") + key));
    }
}

TEST_F(StudioWorkspaceTest, TheLogoAndCoverPickersChangeNothingWhenCancelledOrFailing)
{
    StudioWorkspace studio(deps());
    // No file of this name was made, and the path is stored just as the dialog gave it.
    host.nextFile = env.path(QStringLiteral("logo.png"));
    awaitTask(studio.pickLogo());
    EXPECT_EQ(studio.state().settings.logoPath, host.nextFile);
    awaitTask(studio.pickCoverImage());
    EXPECT_EQ(studio.state().settings.coverPath, host.nextFile);
    // An empty answer is a cancel. The logo chosen before has to stay, since cancelling is no wish
    // to remove it.
    host.nextFile.reset();
    awaitTask(studio.pickLogo());
    EXPECT_TRUE(studio.state().settings.logoPath);
    host.failPickers = true;
    awaitTask(studio.pickCoverImage());
    EXPECT_TRUE(studio.state().settings.coverPath);
    // Neither a cancel nor a failed dialog says anything.
    EXPECT_TRUE(host.messages.isEmpty());
    // Positions are kept without a new state.
    QSignalSpy published(&studio, &StudioWorkspace::stateChanged);
    // A player reports its position many times a second. Publishing a state for each report would
    // rebuild the interface as often, so the value is written into the settings silently and read
    // when a caption, key or frame needs it.
    studio.reportOverlayPosition(1200);
    studio.reportBlurPosition(1300);
    studio.reportFramesPosition(1400);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(studio.state().settings.overlayPosMs, 1200);
    EXPECT_EQ(studio.state().settings.blurPosMs, 1300);
    EXPECT_EQ(studio.state().settings.framesPosMs, 1400);
}

TEST_F(StudioWorkspaceTest, LoudnessDenoiseFallbackAndTheAiEngineJobsComplete)
{
    // A model file arnndn cannot read: the job completes through the Balanced filter.
    const QString badModel = env.path(QStringLiteral("models/broken.rnnn"));
    QDir().mkpath(env.path(QStringLiteral("models")));
    QFile model(badModel);
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    // ffmpeg refuses to load this file as a model, so the first attempt fails for certain and the
    // second way is what gets tested.
    model.write("not a model\n");
    model.close();
    voiceModel = [badModel]() -> QCoro::Task<std::optional<QString>> { co_return badModel; };
    StudioWorkspace studio(deps());
    awaitTask(studio.setFile(clip(QStringLiteral("loud.mp4"), 4)));
    // Queues one job, waits for it and returns it. The checks here are of the kind that goes on
    // after a failure, because the lambda returns a job and a stopping check needs a void
    // function.
    const auto runOne = [&](StudioToolId tool, const std::function<void(StudioSettings&)>& set) {
        const int before = int(queue->jobs().size());
        studio.selectTool(tool);
        studio.updateSettings([&](StudioSettings& s, const StudioSource&) { set(s); });
        awaitTask(studio.process());
        EXPECT_EQ(queue->jobs().size(), before + 1) << messageTexts().join(' ').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled(); }, 180000));
        return queue->jobs().last();
    };
    const ConversionJob voice = runOne(StudioToolId::denoise, [](StudioSettings& s) { s.noiseMethod = StudioNoiseMethod::voice; });
    ASSERT_EQ(voice.status, ConversionStatus::completed) << voice.errorMessage.value_or(QString()).toStdString();
    const QString voiceLog = repository->getJobLog(voice.id).value_or(QString());
    // Both names in one log show the order of events within a single job: the neural filter was
    // tried, and the plain noise filter finished the work.
    EXPECT_TRUE(voiceLog.contains(QLatin1String("arnndn"))) << voiceLog.toStdString();
    EXPECT_TRUE(voiceLog.contains(QLatin1String("afftdn"))) << voiceLog.toStdString();
    EXPECT_NEAR(studioDurationOf(TestMedia::probe(voice.outputPath)), 4.0, 0.3);

    const QString engine = writeTestScript(env.path(QStringLiteral("engine/deep-filter")), kCopyingDeepFilter);
    // The engine's path comes from the settings, so a script can take the place of the real
    // program. The check below is that the picture is still there after the sound took its way
    // through the external tool.
    const ConversionJob max = runOne(StudioToolId::denoise, [engine](StudioSettings& s) {
        s.noiseMethod = StudioNoiseMethod::max;
        s.dfEnginePath = engine;
    });
    ASSERT_EQ(max.status, ConversionStatus::completed) << max.errorMessage.value_or(QString()).toStdString();
    EXPECT_FALSE(studioStreamOf(TestMedia::probe(max.outputPath), "video").isEmpty());

    // Two targets, because a single one could be met by chance if the sound were near it already.
    // Measured again with another filter, the result has to lie within 1 LU of each.
    for (const int target : {-16, -23}) {
        const ConversionJob loud = runOne(StudioToolId::volume, [target](StudioSettings& s) {
            s.volumeMode = StudioVolumeMode::normalize;
            s.volumeNormTarget = target;
        });
        ASSERT_EQ(loud.status, ConversionStatus::completed) << loud.errorMessage.value_or(QString()).toStdString();
        EXPECT_NEAR(studioIntegratedLoudness(loud.outputPath), double(target), 1.0) << target;
    }
}
