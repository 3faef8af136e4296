#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>

namespace tarvo {

enum class QueueRepeatMode { off, repeatOne, repeatAll };

// What the play queue shows: its items, the current one and its modes.
struct PlaybackQueueState {
    QList<DownloadEntity> items;
    int currentIndex = -1;
    QueueRepeatMode repeatMode = QueueRepeatMode::off;
    bool shuffle = false;

    bool isNotEmpty() const { return !items.isEmpty(); }
    bool operator==(const PlaybackQueueState&) const = default;
};

} // namespace tarvo
