#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

struct InstagramProfilePost {
    QString id;
    QString permalink; // never empty
    QString title;
    std::optional<QString> caption;
    std::optional<QString> thumbnailUrl;
    std::optional<QDateTime> uploadDate;
    std::optional<std::chrono::seconds> duration;
    bool operator==(const InstagramProfilePost&) const = default;
};

// One numbered range of a profile's posts.
struct InstagramProfilePage {
    QString profileUrl;
    std::optional<QString> ownerId;
    std::optional<QString> username;
    QString title;
    std::optional<QString> thumbnailUrl;
    QList<InstagramProfilePost> posts;
    bool operator==(const InstagramProfilePage&) const = default;
};

} // namespace tarvo
