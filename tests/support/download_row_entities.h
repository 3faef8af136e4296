#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QString>

namespace tarvo::test {

// A download as home's rows show it: an address and file of its id under /tmp, the title when
// given, and a download under way at 40 %.
inline DownloadEntity rowTestDownload(qint64 id, DownloadStatus status, const QString& title = {})
{
    DownloadEntity d;
    d.id = id;
    d.url = QStringLiteral("https://media.test/v%1").arg(id);
    d.filename = QStringLiteral("clip%1.mp4").arg(id);
    d.savePath = QStringLiteral("/tmp");
    d.status = status;
    if (!title.isEmpty())
        d.title = title;
    if (status == DownloadStatus::downloading) {
        d.totalBytes = 1000;
        d.downloadedBytes = 400;
    }
    return d;
}

} // namespace tarvo::test
