#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace tarvo {

class DownloadProgressSource;
class ExtractionNotifier;

// What a result row reads of the downloads and does with a finished or failed one; the composition
// root binds them to the queue and to the download list's own actions. Left empty, no download
// ever matches a row.
struct YouTubeResultDownloads {
    std::function<DownloadList()> downloads;
    // Connects the callback to every change of the download list for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void()> callback)> watchDownloads;
    QPointer<DownloadProgressSource> progress;
    QPointer<ExtractionNotifier> extraction;
    std::function<void(QWidget* context, DownloadEntity download)> openPlayer;
    std::function<void(QWidget* context, DownloadEntity download)> openFolder;
    std::function<void(QWidget* context, DownloadEntity download)> copyUrl;
    std::function<void(QWidget* context, DownloadEntity download)> remove;
    std::function<void(qint64 downloadId)> retry;
};

} // namespace tarvo
