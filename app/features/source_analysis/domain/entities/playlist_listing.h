#pragma once

#include "core/errors/result.h"
#include "features/source_analysis/domain/entities/playlist_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tarvo {

using PlaylistListing = std::pair<PlaylistInfo, QList<PlaylistVideo>>;

// Lists the 1-based, inclusive index range of a playlist (a start of 0: from its first entry).
// Never throws: a failure is the result's.
using FetchPlaylist = std::function<QCoro::Task<Result<PlaylistListing>>(
    QString url, int startIndex, int endIndex, std::optional<PlaylistAuthentication> authentication,
    std::optional<QString> proxyUrl)>;

} // namespace tarvo
