#include "features/downloads/domain/rules/download_path_suggestion_service.h"

#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace tarvo {

namespace {

struct PlatformFolders {
    VideoPlatform platform;
    const char* video;
    const char* audio;
    const char* image;
    const char* subtitle;
};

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

// Why the folder could not be made: the deepest existing ancestor tells what stood in the way.
QString creationFailureReason(const QString& path)
{
    QFileInfo probe(path);
    while (!probe.exists() && probe.absoluteFilePath() != probe.absolutePath())
        probe = QFileInfo(probe.absolutePath());
    if (probe.exists() && !probe.isDir())
        return QStringLiteral("Not a directory: %1").arg(probe.absoluteFilePath());
    if (probe.exists() && !probe.isWritable())
        return QStringLiteral("Permission denied: %1").arg(probe.absoluteFilePath());
    return QStringLiteral("Cannot create directory");
}

} // namespace

QString DownloadPathSuggestionService::brandFolder()
{
    return BrandConfig::current().displayName() + QStringLiteral(" App Downloader");
}

QString DownloadPathSuggestionService::suggestSubdirectory(VideoPlatform platform, MediaType mediaType)
{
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

QString DownloadPathSuggestionService::buildOutputPath(const QString& baseFolder, const QString& subdirectory,
                                                       bool usePlatformSubfolders)
{
    if (!usePlatformSubfolders)
        return baseFolder;
    const QChar separator = QDir::separator();
    QString path = baseFolder;
    if (!path.endsWith(separator) && !path.endsWith(QLatin1Char('/')))
        path += separator;
    return path + brandFolder() + separator + subdirectory;
}

QString DownloadPathSuggestionService::createOutputFolder(const QString& baseFolder, const QString& subdirectory,
                                                          bool usePlatformSubfolders)
{
    const QString path = buildOutputPath(baseFolder, subdirectory, usePlatformSubfolders);
    const QFileInfo existing(path);
    if (existing.isDir())
        return path;
    if (existing.exists() || !QDir().mkpath(path))
        throw PermissionException(AppException::permission(
            QStringLiteral("Cannot create download folder: %1 at %2").arg(creationFailureReason(path), path), path));
    return path;
}

QCoro::Task<QString> DownloadPathSuggestionService::resolveAndCreate(QString baseFolder, QString subdirectory,
                                                                     bool usePlatformSubfolders) const
{
    co_return createOutputFolder(baseFolder, subdirectory, usePlatformSubfolders);
}

} // namespace tarvo
