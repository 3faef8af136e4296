// A start fetches the chosen quality's own media address as well as the page's: an address of the
// never ranges, as written or by the addresses its name resolves to, is refused before any record
// exists or any engine runs. The test's own resolver answers for the names.
#include "core/network/network_target_policy.h"
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class StartMediaAddressTest : public test::ScriptedRepositoryTest {
protected:
    StartMediaAddressTest()
    {
        repository = std::make_shared<DownloadRepositoryImpl>(repositoryDependencies());
        StartDownloadDependencies deps;
        deps.repository = repository;
        deps.ytDlp = engine;
        deps.fileIntegrity = integrity;
        deps.clock = clock;
        deps.freeBytesAt = [](QString) { return std::nullopt; };
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
        NetworkTargetPolicy::setStandInResolver([](const QString& host) -> std::optional<QList<QHostAddress>> {
            if (host == u"metadata.test")
                return QList<QHostAddress>{QHostAddress(QStringLiteral("169.254.169.254"))};
            return std::nullopt;
        });
    }
    ~StartMediaAddressTest() override { NetworkTargetPolicy::setStandInResolver({}); }

    std::unique_ptr<StartDownloadUseCase> useCase;
};

TEST_F(StartMediaAddressTest, AQualityWhoseMediaAddressIsNeverATargetStartsNothing)
{
    for (const char* media : {"http://169.254.169.254/latest/clip.mp4", "http://metadata.test/clip.mp4"}) {
        SCOPED_TRACE(media);
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("http://127.0.0.1:9/watch");
        r.videoInfo.title = QStringLiteral("Clip");
        r.quality = Quality{.qualityText = QStringLiteral("720p"), .encryptedUrl = QString::fromLatin1(media)};
        r.savePath = save;
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_FALSE(started.isSuccess());
        ASSERT_NE(started.exceptionOrNull(), nullptr);
        EXPECT_EQ(started.exceptionOrNull()->message(), NetworkTargetPolicy::neverTargetMessage());
        EXPECT_TRUE(engine->requests.isEmpty()) << "nothing ran";
        EXPECT_TRUE(test::awaitTask(repository->getAllDownloads()).dataOrNull()->isEmpty()) << "no record was made";
    }
}

} // namespace
