/*
 * Keeps a small JSON note about a moved output in the download's workspace and later checks it
 * against the save folder. write stores the fields under one fixed file name, and read gives them
 * back only when their types and ranges hold. reconcile builds on read and then compares the note
 * with the file on disk. A failed check gives none rather than an error, so callers can't tell a
 * missing note from a refused one.
 */
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"

#include "core/utils/json_fields.h"
#include "features/downloads/data/datasources/workspace_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tarvo {

namespace {

// The name is later joined to the save folder, so a separator or ".." could make it point
// elsewhere: "a.mp4" passes, "../a.mp4" and an empty name do not.
bool isBareName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

bool YouTubePromotionReceipt::write(const QString& workspace) const
{
    const QJsonObject o{{QStringLiteral("downloadId"), downloadId},
                        {QStringLiteral("outputName"), outputName},
                        {QStringLiteral("bytes"), bytes},
                        {QStringLiteral("hlsVideoFallback"), hlsVideoFallback},
                        {QStringLiteral("state"), promoted ? QStringLiteral("promoted") : QStringLiteral("staged")}};
    return WorkspaceJson::write(QDir(workspace).filePath(QLatin1String(kFileName)), o);
}

bool YouTubePromotionReceipt::hasReceipt(const QString& workspace)
{
    const QString path = QDir(workspace).filePath(QLatin1String(kFileName));
    // The ".write" sibling alone is enough for true, so true does not promise that read will
    // succeed.
    return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".write"));
}

std::optional<YouTubePromotionReceipt> YouTubePromotionReceipt::read(const QString& workspace)
{
    const std::optional<QJsonObject> object = WorkspaceJson::read(QDir(workspace).filePath(QLatin1String(kFileName)));
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    const QJsonValue id = o.value(QLatin1String("downloadId"));
    const QJsonValue name = o.value(QLatin1String("outputName"));
    const QJsonValue bytes = o.value(QLatin1String("bytes"));
    const QJsonValue hls = o.value(QLatin1String("hlsVideoFallback"));
    const QJsonValue state = o.value(QLatin1String("state"));
    // Fractions and numbers beyond 64 bits are neither ids nor sizes.
    if (!isJsonInteger(id) || !name.isString() || !isJsonInteger(bytes) || !hls.isBool() || !state.isString())
        return std::nullopt;
    // A size below 1 is refused, so an empty output never counts as promoted. The state must be
    // one of the two words write uses.
    if (!isBareName(name.toString()) || bytes.toInteger() < 1 ||
        (state.toString() != QLatin1String("promoted") && state.toString() != QLatin1String("staged")))
        return std::nullopt;
    return YouTubePromotionReceipt{id.toInteger(), name.toString(), bytes.toInteger(), hls.toBool(),
                                   state.toString() == QLatin1String("promoted")};
}

std::optional<YouTubePromotionReceipt::Reconciled> YouTubePromotionReceipt::reconcile(const QString& workspace,
                                                                                      qint64 downloadId,
                                                                                      const QString& saveFolder)
{
    const std::optional<YouTubePromotionReceipt> receipt = read(workspace);
    if (!receipt || !receipt->promoted || receipt->downloadId != downloadId)
        return std::nullopt;
    // read has already refused names with separators, so this path is a direct child of the save
    // folder.
    const QString path = QDir(saveFolder).filePath(receipt->outputName);
    const QFileInfo info(path);
    // isFile follows links, which is why isSymLink is asked as well. With 1000 bytes recorded, a
    // file of 999 gives none.
    if (!info.isFile() || info.isSymLink() || info.size() != receipt->bytes)
        return std::nullopt;
    return Reconciled{path, receipt->bytes, receipt->hlsVideoFallback};
}

} // namespace tarvo
