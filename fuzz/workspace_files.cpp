// The files a download workspace keeps about itself, read back as untrusted input: the identity
// sidecar, the promotion receipt (and the save-folder file it names), the analysis receipt, the
// recovery receipt and a checkpoint's relative paths. A file reads as a record or as none; a record read writes back to
// a file that reads the same; nothing read ever names a place outside its own folder.
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "features/downloads/domain/entities/youtube_extraction_receipt.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace tarvo;

namespace {

struct Folders {
    QString workspace;
    QString rewritten;
    QString saveFolder;
};

void putFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::abort();
}

// A workspace beside a save folder, with files of five bytes in and outside the save folder and a
// link in the workspace that leads out of it.
const Folders& folders()
{
    static const Folders made = [] {
        const QString root = fuzz::scratchFolder();
        Folders f{root + QStringLiteral("/work/ws"), root + QStringLiteral("/rewritten"), root + QStringLiteral("/save")};
        for (const QString& folder : {f.workspace, f.rewritten, f.saveFolder, root + QStringLiteral("/outside")})
            QDir().mkpath(folder);
        putFile(f.saveFolder + QStringLiteral("/clip.mp4"), "12345");
        putFile(root + QStringLiteral("/outside/clip.mp4"), "12345");
        putFile(root + QStringLiteral("/work/clip.mp4"), "12345");
        putFile(f.workspace + QStringLiteral("/a.part"), "12345");
        QFile::link(root + QStringLiteral("/outside"), f.workspace + QStringLiteral("/out"));
        f.workspace = QFileInfo(f.workspace).canonicalFilePath();
        f.saveFolder = QFileInfo(f.saveFolder).canonicalFilePath();
        return f;
    }();
    return made;
}

bool inside(const QString& path, const QString& folder)
{
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return parent == folder || parent.startsWith(folder + QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    if (size < 1)
        return 0;
    const Folders& f = folders();
    const QByteArray content = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        putFile(QDir(f.workspace).filePath(QLatin1String(YtDlpIdentitySidecar::kFileName)), content);
        const auto sidecar = YtDlpIdentitySidecar::read(f.workspace);
        if (sidecar) {
            if (!sidecar->write(f.rewritten) || YtDlpIdentitySidecar::read(f.rewritten) != sidecar)
                std::abort();
            sidecar->declaresHls();
        }
        break;
    }
    case 1: {
        putFile(QDir(f.workspace).filePath(QLatin1String(YouTubePromotionReceipt::kFileName)), content);
        const auto receipt = YouTubePromotionReceipt::read(f.workspace);
        if (receipt) {
            if (!receipt->write(f.rewritten) || YouTubePromotionReceipt::read(f.rewritten) != receipt)
                std::abort();
            const auto reconciled = YouTubePromotionReceipt::reconcile(f.workspace, receipt->downloadId, f.saveFolder);
            if (reconciled && !inside(reconciled->path, f.saveFolder))
                std::abort();
        }
        YouTubePromotionReceipt::hasReceipt(f.workspace);
        break;
    }
    case 2: {
        const QJsonDocument document = QJsonDocument::fromJson(content);
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        if (const auto receipt = YouTubeExtractionReceipt::tryFromJson(value)) {
            if (YouTubeExtractionReceipt::tryFromJson(receipt->toJson()) != receipt)
                std::abort();
        }
        break;
    }
    case 3: {
        // A recovery receipt names its own folder, which differs run to run: "@WS@" in the input
        // stands for it. The receipt is written back where it was read.
        QByteArray named = content;
        named.replace("@WS@", f.workspace.toUtf8());
        putFile(QDir(f.workspace).filePath(QLatin1String(YouTubeRecoveryReceipt::kFileName)), named);
        const auto receipt = YouTubeRecoveryReceipt::read(f.workspace);
        if (receipt) {
            if (receipt->attempts.isEmpty() || receipt->attempts.size() > YouTubeRecoveryReceipt::kMaxAttempts ||
                !YouTubeRecoveryReceipt::isValidChainId(receipt->recoveryChainId))
                std::abort();
            for (const auto& attempt : receipt->attempts)
                for (const auto& entry : attempt.checkpoints)
                    for (const QString& path : {entry.workingRelativePath, entry.checkpointRelativePath}) {
                        const auto resolved = YouTubeRecoveryCheckpoint::resolveInside(f.workspace, path);
                        if (resolved && !inside(*resolved, f.workspace))
                            std::abort();
                    }
            if (!receipt->write(f.workspace) || YouTubeRecoveryReceipt::read(f.workspace) != receipt)
                std::abort();
            receipt->hasFailedHlsFallback();
            receipt->canRefreshLocatorForAuthMode(YouTubeAuthMode::anonymous);
        }
        break;
    }
    default: {
        // A checkpoint entry's two relative paths, one to a line.
        const QStringList paths = QString::fromUtf8(content).split(QLatin1Char('\n'));
        for (const QString& path : paths) {
            const auto resolved = YouTubeRecoveryCheckpoint::resolveInside(f.workspace, path);
            if (resolved && (!inside(*resolved, f.workspace) || QFileInfo(*resolved).isSymLink()))
                std::abort();
        }
        if (paths.size() >= 2) {
            // Entries that fail the checks change nothing; a size that cannot match keeps any that pass unused.
            const QList<YouTubeRecoveryCheckpointEntry> entries{{paths[0], paths[1], -1}};
            if (YouTubeRecoveryCheckpoint::restore(entries, f.workspace))
                std::abort();
        }
        break;
    }
    }
    return 0;
}
