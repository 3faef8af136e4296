/*
 * Works out the folder a download is saved in. baseFolder chooses the root from the override, the
 * setting or the system folders, suggestSubdirectory looks up a folder name by platform and media
 * type, and buildOutputPath joins them with the brand folder in between. The methods only compute
 * strings; no folder is created here.
 */
#include "features/downloads/domain/rules/download_path_suggestion_service.h"

#include "core/config/brand_config.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QDir>
#include <QStandardPaths>

#include <array>

namespace tarvo {

namespace {

// One row of folder names per platform. The pointers refer to string literals, so nothing has to
// be freed.
struct PlatformFolders {
    VideoPlatform platform;
    const char* video;
    const char* audio;
    const char* image;
    const char* subtitle;
};

// The row for unknown must stay last, because the lookup falls back to back(). The array size must
// match the number of rows: too many fail to compile, while too few leave trailing rows of null
// pointers, and back() would then be one of those.
constexpr std::array<PlatformFolders, 15> kFolders{{
    {VideoPlatform::youtube, "YouTube Videos", "YouTube Music", "YouTube", "YouTube Subtitles"},
    {VideoPlatform::tiktok, "TikTok Videos", "TikTok Music", "TikTok", "TikTok Subtitles"},
    {VideoPlatform::instagram, "Instagram Reels", "Instagram", "Instagram Photos", "Instagram Subtitles"},
    {VideoPlatform::facebook, "Facebook Videos", "Facebook", "Facebook", "Facebook Subtitles"},
    {VideoPlatform::twitter, "Twitter Videos", "Twitter", "Twitter", "Twitter Subtitles"},
    {VideoPlatform::reddit, "Reddit Videos", "Reddit", "Reddit", "Reddit Subtitles"},
    {VideoPlatform::pinterest, "Pinterest", "Pinterest", "Pinterest Photos", "Pinterest Subtitles"},
    {VideoPlatform::vimeo, "Vimeo Videos", "Vimeo", "Vimeo", "Vimeo Subtitles"},
    {VideoPlatform::dailymotion, "Dailymotion Videos", "Dailymotion", "Dailymotion", "Dailymotion Subtitles"},
    {VideoPlatform::soundcloud, "SoundCloud", "SoundCloud Music", "SoundCloud", "SoundCloud Subtitles"},
    {VideoPlatform::bilibili, "Bilibili Videos", "Bilibili Music", "Bilibili", "Bilibili Subtitles"},
    {VideoPlatform::linkedin, "LinkedIn Videos", "LinkedIn", "LinkedIn", "LinkedIn Subtitles"},
    {VideoPlatform::douyin, "Douyin Videos", "Douyin", "Douyin", "Douyin Subtitles"},
    {VideoPlatform::threads, "Threads Videos", "Threads", "Threads Photos", "Threads Subtitles"},
    {VideoPlatform::unknown, "Videos", "Music", "Images", "Subtitles"},
}};

} // namespace

QString DownloadPathSuggestionService::brandFolder()
{
    return BrandConfig::current().displayName() + QStringLiteral(" App Downloader");
}

QString DownloadPathSuggestionService::suggestSubdirectory(VideoPlatform platform, MediaType mediaType)
{
    // Starts at the fallback row, so a platform without a row of its own gets the general names.
    // YouTube with audio gives "YouTube Music"; a platform not listed gives "Music".
    const PlatformFolders* row = &kFolders.back();
    for (const PlatformFolders& candidate : kFolders)
        if (candidate.platform == platform)
            row = &candidate;
    switch (mediaType) {
    case MediaType::video: return QString::fromUtf8(row->video);
    case MediaType::audio: return QString::fromUtf8(row->audio);
    case MediaType::image: return QString::fromUtf8(row->image);
    case MediaType::subtitle: return QString::fromUtf8(row->subtitle);
    }
    return QString::fromUtf8(row->video);
}

// With subfolders off, the base folder comes back unchanged and subdirectory is ignored. With them
// on, "/data" and "YouTube Music" give "/data/", the brand folder, then "/YouTube Music" where the
// separator is a slash.
QString DownloadPathSuggestionService::buildOutputPath(const QString& baseFolder, const QString& subdirectory,
                                                       bool usePlatformSubfolders)
{
    if (!usePlatformSubfolders)
        return baseFolder;
    const QChar separator = QDir::separator();
    QString path = baseFolder;
    // Avoids a doubled separator for a root such as "/". The slash is tested as well because Qt
    // paths use it even where the native separator is a backslash.
    if (!path.endsWith(separator) && !path.endsWith(QLatin1Char('/')))
        path += separator;
    return path + brandFolder() + separator + subdirectory;
}

namespace {

QString expandHomeFolder(const QString& path)
{
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    // mid(1) drops only the tilde and keeps the slash, so "~/Videos" becomes the home path plus
    // "/Videos". A form such as "~name" is left as it is.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

// The first usable source wins. A blank override or setting counts as unset, and both are trimmed
// before use.
QString DownloadPathSuggestionService::baseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath)
{
    // The vault destination names no folder; it never becomes a relative path on disk.
    if (basePathOverride && !basePathOverride->trimmed().isEmpty() && !VaultDownloadDestination::isMarker(basePathOverride))
        return expandHomeFolder(basePathOverride->trimmed());
    if (!downloadPath.trimmed().isEmpty())
        return expandHomeFolder(downloadPath.trimmed());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt returns an empty string when it cannot determine the location, hence the step to the
    // documents folder.
    if (!downloads.isEmpty())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace tarvo
