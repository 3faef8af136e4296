#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// What is done to a download's file once it is fetched: what goes into it, what is written beside
// it, the sponsor segments cut out or marked, and the remux into the chosen container. The settings
// choose these, a download's stored plan keeps them for its retries, and a run hands them to
// yt-dlp. The initialisers are a plain download's; a holder with other defaults (the settings, a
// run made without a plan) initialises its member with its own.
struct PostProcessingOptions {
    bool embedSubtitles = false;
    bool writeThumbnail = false;
    bool embedThumbnail = false;
    bool embedMetadata = false;
    bool embedChapters = false;
    bool sponsorBlockEnabled = false;
    // "mark" marks the segments as chapters; anything else removes them.
    QString sponsorBlockAction = QStringLiteral("skip");
    // Empty: yt-dlp's default categories.
    QStringList sponsorBlockCategories{QStringLiteral("sponsor")};
    // Remux into the chosen container when no other conversion is planned.
    bool forceRemux = false;

    bool operator==(const PostProcessingOptions&) const = default;
};

} // namespace tarvo
