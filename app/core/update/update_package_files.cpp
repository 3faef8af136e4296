#include "core/update/auto_update_internals.h"

#include "core/binaries/tool_signature.h"
#include "core/update/auto_update_notifier.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_system_exception.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvo {

namespace auto_update {

bool hashEquals(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

qint64 fileLength(const QString& path) { return QFileInfo(path).size(); }

void removeIfExists(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

QCoro::Task<QString> sha256OffThread(QString path)
{
    QFuture<std::pair<QString, QString>> future = runConcurrently([path]() -> std::pair<QString, QString> {
        try {
            return {sha256OfFile(path), {}};
        } catch (const Exception& e) {
            return {{}, e.toString()};
        }
    });
    const std::pair<QString, QString> result = co_await future;
    if (!result.second.isEmpty())
        throw FileSystemException(QStringLiteral("Cannot read update package"), path, result.second);
    co_return result.first;
}

QCoro::Task<std::optional<QString>> signatureOffThread(QString path, QByteArray signature, QByteArray key)
{
    QFuture<std::optional<QString>> future =
        runConcurrently([path, signature, key] { return verifyToolSignature(path, signature, key); });
    const std::optional<QString> verdict = co_await future;
    co_return verdict;
}

} // namespace auto_update

QCoro::Task<std::optional<QString>> validateUpdateArtifactIntegrity(QString checksum, QString path)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QString expected = checksum.trimmed().toLower();
    if (!hex.match(expected).hasMatch())
        co_return QStringLiteral("update_artifact_hash_not_configured");
    if (!QFileInfo::exists(path))
        co_return QStringLiteral("update_artifact_unavailable");
    try {
        QCoro::Task<QString> hashing = auto_update::sha256OffThread(path);
        const QString digest = co_await hashing;
        if (digest != expected)
            co_return QStringLiteral("update_artifact_changed_after_verification");
    } catch (const FileSystemException&) {
        co_return QStringLiteral("update_artifact_unavailable");
    }
    co_return std::nullopt;
}

} // namespace tarvo
