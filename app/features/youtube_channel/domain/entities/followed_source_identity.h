#pragma once

#include <QString>

namespace tarvo {

enum class FollowedSourcePlatform { youtube, tiktok, instagram };

// "youtube", "tiktok", "instagram": the platform entry of notice metadata.
QString followedSourcePlatformName(FollowedSourcePlatform platform);

// One text id per followed source: a YouTube channel id as it is, "tiktok:<creator id>" and
// "instagram:<profile id>". The prefixes are matched exactly, case included.
struct FollowedSourceIdentity {
    static inline const QString kTikTokPrefix = QStringLiteral("tiktok:");
    static inline const QString kInstagramPrefix = QStringLiteral("instagram:");
    static inline const QString kTikTokDomain = QStringLiteral("tiktok.com");
    static inline const QString kInstagramDomain = QStringLiteral("instagram.com");
    static inline const QString kInstagramShortDomain = QStringLiteral("instagr.am");

    static FollowedSourcePlatform platformOf(const QString& sourceId);
    static QString sourceIdOf(const QString& sourceId);
    // Throw ArgumentError when the id is blank.
    static QString tiktokStorageId(const QString& canonicalCreatorId);
    static QString instagramStorageId(const QString& canonicalProfileId);
    static bool isTikTokUrl(const QString& url);
    static bool isInstagramUrl(const QString& url);
};

} // namespace tarvo
