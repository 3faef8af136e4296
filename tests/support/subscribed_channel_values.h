#pragma once

#include "features/youtube_channel/domain/entities/subscribed_channel.h"

#include <optional>

namespace tarvo::test {

// A followed source with just the identity fields that matching reads.
inline SubscribedChannel subscribedSourceOf(QString channelId, std::optional<QString> handle = std::nullopt, QString page = {})
{
    SubscribedChannel source;
    source.channelId = std::move(channelId);
    source.channelHandle = std::move(handle);
    source.webpageUrl = std::move(page);
    return source;
}

} // namespace tarvo::test
