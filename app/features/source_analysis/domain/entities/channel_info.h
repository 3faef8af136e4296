#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// What is known of a channel or profile before (and while) it is followed; for a followed source
// `id` is its source id.
struct ChannelInfo {
    QString id;
    QString title;
    std::optional<QString> uploader;
    std::optional<QString> uploaderId;
    std::optional<QString> thumbnail;
    std::optional<QString> description;
    std::optional<qint64> subscriberCount;
    std::optional<qint64> videoCount;
    QString webpageUrl;

    // "@name", from the page URL when it names a handle, else from the uploader id; null without either.
    std::optional<QString> channelHandle() const;
    QString toString() const;
    bool operator==(const ChannelInfo&) const = default;
};

size_t qHash(const ChannelInfo& info, size_t seed = 0);

} // namespace tarvo
