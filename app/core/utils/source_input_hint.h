#pragma once

#include "core/utils/video_platform.h"

#include <QString>

#include <optional>

namespace tarvo {

// What a raw input is, as the URL classifier decides it.
enum class SourceInputKind { empty, multipleUrls, singleMedia, collection, search, channel, unsupported };

// Which listing of a channel an input asks for.
enum class SourceInputScope { defaultScope, videos, shorts, streams, playlists, liveAlias };

// What kind of source a result is. The order is fixed: the positions are compared elsewhere.
enum class SourceKind { singleMedia, fixedCollection, invocationSnapshot, search, channel, author, unknown };

// The position inside a collection that a link points at.
struct SourceAnchor {
    QString videoId;
    std::optional<int> index;

    bool operator==(const SourceAnchor&) const = default;
};

// The classification of one raw input.
struct SourceInputHint {
    QString input;
    SourceInputKind inputKind = SourceInputKind::empty;
    SourceKind sourceKind = SourceKind::unknown;
    VideoPlatform platform = VideoPlatform::unknown;
    // The channel listing meant: the tab the link names, or what a caller chose.
    SourceInputScope scope = SourceInputScope::defaultScope;
    std::optional<SourceAnchor> anchor;
    std::optional<QString> searchText;
    // An unsupported single link may still be probed as a direct media or article page.
    bool isProbeable = false;

    bool operator==(const SourceInputHint&) const = default;
};

} // namespace tarvo
