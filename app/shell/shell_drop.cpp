#include "shell/shell_drop.h"

#include "core/utils/batch_import_service.h"
#include "core/utils/file_system_exception.h"

#include <QFile>

namespace tarvo {

DropChoice chooseDropItem(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
            return {DropChoice::Kind::link, path};
        if (path.toLower().endsWith(QLatin1String(".txt")))
            return {DropChoice::Kind::textFile, path};
    }
    return {};
}

DroppedLinks readDroppedTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), path, file.errorString());
    DroppedLinks result;
    const QByteArray bytes = file.read(kDroppedTextFileLimit + 1);
    result.truncated = bytes.size() > kDroppedTextFileLimit;
    result.text = QString::fromUtf8(bytes.left(kDroppedTextFileLimit));
    // Read as the batch import reads it, so the file starts at once exactly when the import would
    // find one link and nothing else in it.
    const BatchImportResult parsed = BatchImportService::parseUrls(result.text);
    result.links = parsed.validUrls;
    // A cut file may have held more: it goes to the batch import, where the user sees it.
    result.cleanSingle = !result.truncated && parsed.isCleanSingle();
    return result;
}

} // namespace tarvo
