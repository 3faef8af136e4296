#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class DownloadsNotifier;

enum class DownloadRowAction { open, reveal, copyUrl, remove };

// How much of the queue a row's action outside the home list reaches: its list alone (a file found
// missing is only reported), or the whole queue as the home list's own rows do (a file found
// missing marks its download missing too).
enum class DownloadRowQueueReach { listOnly, wholeQueue };

// One of a download row's own actions for a row outside the home list: each call runs through a
// short-lived actions object over the queue, gone when the action ends. Over the whole queue,
// nothing runs once the queue is gone.
std::function<void(QWidget* context, DownloadEntity download)>
downloadRowAction(std::weak_ptr<DownloadsNotifier> queue, DownloadRowAction action, DownloadRowQueueReach reach);

} // namespace tarvo
