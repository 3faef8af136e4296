// The heavy part of a tool install (hashing the download, extracting the archive) leaves the
// event loop turning and never holds a whole archive in memory.
#include "fake_tool_host.h"
#include "support/await.h"

#include "core/binaries/binary_archive.h"
#include "core/binaries/binary_downloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class BinaryInstallWorkTest : public FakeToolHostTest {};

// The peak resident size of this process since the last reset, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

TEST_F(BinaryInstallWorkTest, HashingAndExtractingRunWhileTheEventLoopTurns)
{
    // Each case installs one release; a call posted at every progress event must have run by the
    // time the executable is handed to the signature check, which comes right after the hashing
    // (a direct executable) or the extraction (an archive).
    struct Case {
        const char* name;
        BinaryType type;
    };
    const Case cases[] = {{"direct executable", BinaryType::galleryDl}, {"archive", BinaryType::ffmpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager();
        BinaryDownloader downloader(manager->http(), {server.url("/")});
        const FakeRelease release =
            c.type == BinaryType::ffmpeg ? ffmpegRelease(QStringLiteral("2.0")) : scriptRelease(c.type, "2.0");
        const QJsonObject entry = publish(c.type, release);
        BinaryInfo info;
        info.type = c.type;
        info.version = release.version;
        info.url = entry.value(QStringLiteral("url")).toString();
        info.sha256AfterSigning = entry.value(QStringLiteral("sha256_after_signing")).toString();
        info.size = release.body.size();
        info.isArchive = c.type == BinaryType::ffmpeg;
        if (info.isArchive)
            info.archiveEntryPath = binaryExecutableName(c.type);

        // Shared with the posted calls, which may run after this case is over.
        struct Markers {
            int posted = 0;
            int ran = 0;
        };
        const auto markers = std::make_shared<Markers>();
        QList<bool> turnedBeforeCheck;
        BinaryProgressSink sink = [markers](const BinaryDownloadProgress&) {
            const int marker = ++markers->posted;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [markers, marker] { markers->ran = std::max(markers->ran, marker); },
                Qt::QueuedConnection);
        };
        SignatureCheck check = [&turnedBeforeCheck, markers](QString) -> QCoro::Task<std::optional<QString>> {
            turnedBeforeCheck << (markers->ran == markers->posted);
            co_return std::nullopt;
        };
        const BinaryDownloadProgress result = awaitTask(downloader.download(info, env.path("bin"), check, sink));
        EXPECT_EQ(result.status, BinaryDownloadStatus::completed) << result.error.value_or(QString()).toStdString();
        ASSERT_FALSE(turnedBeforeCheck.isEmpty());
        // FFprobe's check follows its own extraction; every check counts.
        EXPECT_FALSE(turnedBeforeCheck.contains(false)) << turnedBeforeCheck.size() << " checks";
    }
}

TEST_F(BinaryInstallWorkTest, AnArchiveIsExtractedWithoutBeingReadIntoMemory)
{
    // The wanted executable comes first, then a large member that nothing reads; a reader that
    // takes the archive whole needs its full size in memory.
    constexpr qint64 fillerSize = 96 << 20;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("pkg/bin"));
    const QByteArray tool = toolScript(QStringLiteral("yt-dlp 3.0"));
    {
        QFile file(dir.filePath(QStringLiteral("pkg/bin/yt-dlp")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tool);
        QFile filler(dir.filePath(QStringLiteral("pkg/filler.bin")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        QRandomGenerator random(7);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < fillerSize; written += chunk.size()) {
            random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            ASSERT_EQ(filler.write(chunk), chunk.size());
        }
    }
    const QString archive = dir.filePath(QStringLiteral("release.tar.gz"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-C"), dir.path(), QStringLiteral("-czf"), archive,
                                                        QStringLiteral("pkg/bin/yt-dlp"), QStringLiteral("pkg/filler.bin")}),
              0);
    QFile::remove(dir.filePath(QStringLiteral("pkg/filler.bin")));
    ASSERT_GT(QFileInfo(archive).size(), fillerSize);

    const QString output = dir.filePath(QStringLiteral("yt-dlp"));
    ASSERT_TRUE(resetPeakResident());
    const qint64 before = peakResidentBytes();
    extractBinaryFromArchive(archive, output, std::nullopt, QStringLiteral("https://host.invalid/release.tar.gz"));
    const qint64 growth = peakResidentBytes() - before;

    EXPECT_EQ(readFile(output).toUtf8(), tool);
    EXPECT_LT(growth, fillerSize / 4) << "peak resident size grew by " << growth << " bytes";
}
