#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace tarvo {

// Tests whether a file exists at a path; may throw (that counts as missing). Runs on worker
// threads.
using FileExistenceProbe = std::function<bool(const QString& path)>;

// The ids of the completed downloads whose output file (savePath joined with filename) is not on
// disk. Probes run 32 at a time on worker threads, a chunk after the other.
QCoro::Task<QSet<qint64>> findMissingCompletedDownloadFiles(DownloadList downloads,
                                                            FileExistenceProbe probe = {});

} // namespace tarvo
