// A start that needs FFmpeg on a machine where FFmpeg is missing and cannot be repaired: it is
// refused before any record exists, and the refusal reads in the application's language.
#include "core/l10n/localization.h"
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/services/download_dispatch_guard.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class RepairlessEngine : public test::ScriptedEngine {
public:
    QCoro::Task<bool> ensureFFmpegOrRepair() override
    {
        ++repairs;
        co_return false;
    }
    std::optional<QString> ffmpegPath() const override { return std::nullopt; }
    int repairs = 0;
};

// A repair that lasts until the test answers it.
class AnsweredRepairEngine : public test::ScriptedEngine {
public:
    QCoro::Task<bool> ensureFFmpegOrRepair() override
    {
        repairing = true;
        co_await qCoro(&answer, &QTimer::timeout);
        repairing = false;
        co_return false;
    }
    std::optional<QString> ffmpegPath() const override { return std::nullopt; }
    QTimer answer;
    bool repairing = false;
};

// The update gate, counting the leases it has handed out and not yet got back.
class CountingAdmission : public ProcessWorkAdmission {
public:
    std::shared_ptr<void> tryAcquireForDownload(qint64) override
    {
        if (!open)
            return nullptr;
        ++*held;
        return std::shared_ptr<void>(new int(0), [held = held](void* lease) {
            delete static_cast<int*>(lease);
            --*held;
        });
    }
    bool open = true;
    std::shared_ptr<int> held = std::make_shared<int>(0);
};

class MissingFfmpegStartTest : public test::ScriptedRepositoryTest {
protected:
    MissingFfmpegStartTest()
    {
        engine = repairless;
        repository = std::make_shared<DownloadRepositoryImpl>(repositoryDependencies());
        StartDownloadDependencies deps;
        deps.repository = repository;
        deps.ytDlp = engine;
        deps.fileIntegrity = integrity;
        deps.clock = clock;
        deps.freeBytesAt = [](QString) { return std::nullopt; };
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
    }
    void TearDown() override { Localization::instance().load(QStringLiteral("en")); }

    std::shared_ptr<RepairlessEngine> repairless = std::make_shared<RepairlessEngine>();
    std::unique_ptr<StartDownloadUseCase> useCase;
};

TEST_F(MissingFfmpegStartTest, TheRefusalIsWordedInTheLanguageOfTheApplicationAndLeavesNoRecord)
{
    struct Case {
        const char* language;
        QString text;
    };
    const Case cases[] = {
        {"en", QStringLiteral("This download needs FFmpeg to merge or convert the media, and FFmpeg could not be installed on "
                              "this computer. Check your connection, then retry.")},
        {"ar", QStringLiteral("يحتاج هذا التنزيل إلى FFmpeg لدمج الوسائط أو تحويلها، وتعذّر تثبيت FFmpeg على هذا الكمبيوتر. "
                              "تحقّق من اتصالك ثم أعد المحاولة.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://media.test/song");
        r.videoInfo.title = QStringLiteral("Song");
        r.quality = Quality{.qualityText = QStringLiteral("MP3"), .encryptedUrl = QStringLiteral("ytdlp:bestaudio:mp3"),
                            .mediaType = MediaType::audio};
        r.savePath = save;
        const int repairsBefore = repairless->repairs;
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_FALSE(started.isSuccess());
        EXPECT_EQ(repairless->repairs, repairsBefore + 1) << "a repair is tried first";
        ASSERT_NE(started.exceptionOrNull(), nullptr);
        EXPECT_EQ(started.exceptionOrNull()->message(), c.text);
        EXPECT_TRUE(repairless->requests.isEmpty()) << "nothing ran";
        EXPECT_TRUE(test::awaitTask(repository->getAllDownloads()).dataOrNull()->isEmpty()) << "no record was made";
    }
}

// A start that the Wi-Fi-only mode refuses asks for no FFmpeg repair, even when its container
// would need converting.
TEST_F(MissingFfmpegStartTest, AWifiOnlyRefusalComesBeforeAnyRepair)
{
    StartDownloadDependencies deps = startDependencies();
    deps.dispatchGuard = std::make_shared<DownloadDispatchGuard>([] { return true; }, []() -> QCoro::Task<bool> { co_return false; });
    StartDownloadUseCase guarded(std::move(deps));
    StartDownloadRequest r;
    r.videoInfo.url = QStringLiteral("https://media.test/clip");
    r.videoInfo.title = QStringLiteral("Clip");
    r.quality = Quality{.qualityText = QStringLiteral("720p"), .encryptedUrl = QStringLiteral("ytdlp:720p"),
                        .mediaType = MediaType::video};
    r.savePath = save;
    r.containerFormatPreference = ContainerFormatPreference::avi;
    r.conversionFallback = ConversionFallback::compatible;
    const Result<DownloadEntity> refused = test::awaitTask(guarded.call(r));
    ASSERT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.exceptionOrNull()->message(), QStringLiteral("Wi-Fi-only mode requires a Wi-Fi connection."));
    EXPECT_EQ(repairless->repairs, 0);
}

// The update gate holds back an update only while a download is admitted: a closed gate refuses
// the start before anything runs, and an open one gets its lease back once the engine's own work
// (here a slow FFmpeg repair) is under way.
TEST_F(MissingFfmpegStartTest, TheUpdateGateIsHeldOnlyWhileTheDownloadIsAdmitted)
{
    auto slow = std::make_shared<AnsweredRepairEngine>();
    slow->answer.setSingleShot(true);
    engine = slow;
    StartDownloadDependencies deps = startDependencies();
    auto admission = std::make_shared<CountingAdmission>();
    deps.workAdmission = admission;
    StartDownloadUseCase gated(std::move(deps));
    StartDownloadRequest r;
    r.videoInfo.url = QStringLiteral("https://media.test/clip");
    r.videoInfo.title = QStringLiteral("Clip");
    r.quality = Quality{.qualityText = QStringLiteral("720p"), .encryptedUrl = QStringLiteral("ytdlp:720p"),
                        .mediaType = MediaType::video};
    r.savePath = save;

    admission->open = false;
    const Result<DownloadEntity> refused = test::awaitTask(gated.call(r));
    ASSERT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.exceptionOrNull()->message(), QStringLiteral("process_work_admission_closed_for_update"));
    EXPECT_FALSE(slow->repairing) << "nothing of the engine ran";

    admission->open = true;
    QCoro::Task<Result<DownloadEntity>> starting = gated.call(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->repairing; }));
    EXPECT_EQ(*admission->held, 0) << "the repair runs without the update lease";
    slow->answer.start(0);
    const Result<DownloadEntity> ended = test::awaitTask(std::move(starting));
    EXPECT_FALSE(ended.isSuccess()) << "the repair failed";
    EXPECT_EQ(*admission->held, 0);
    EXPECT_TRUE(test::awaitTask(repository->getAllDownloads()).dataOrNull()->isEmpty());
}

} // namespace
