#include "core/binaries/binary_type.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <map>

namespace tarvo {

namespace {

struct CatalogueEntry {
    BinaryType type;
    const char* id;
    const char* displayName;
    const char* executable;
    const char* manifestFile;
    qint64 minimumSize;
    bool optional;
};

constexpr CatalogueEntry kCatalogue[] = {
    {BinaryType::ytDlp, "yt-dlp", "yt-dlp", "yt-dlp", "yt-dlp", 1500000, false},
    {BinaryType::ffmpeg, "ffmpeg", "FFmpeg", "ffmpeg", "ffmpeg-linux-x64.tar.xz", 10000000, false},
    {BinaryType::galleryDl, "gallery-dl", "gallery-dl", "gallery-dl", "gallery-dl", 5000000, true},
    {BinaryType::deno, "deno", "Deno", "deno", "deno", 80000000, true},
};
constexpr qint64 kFfprobeMinimumSize = 1000000;

const CatalogueEntry& entry(BinaryType type)
{
    return kCatalogue[static_cast<int>(type)];
}

} // namespace

QString binaryTypeId(BinaryType type) { return QString::fromLatin1(entry(type).id); }

std::optional<BinaryType> binaryTypeFromId(const QString& id)
{
    for (const auto& e : kCatalogue)
        if (id == QLatin1String(e.id))
            return e.type;
    return std::nullopt;
}

QString binaryDisplayName(BinaryType type) { return QString::fromLatin1(entry(type).displayName); }
QString binaryExecutableName(BinaryType type) { return QString::fromLatin1(entry(type).executable); }
QString binaryManifestFileName(BinaryType type) { return QString::fromLatin1(entry(type).manifestFile); }
bool binaryIsOptional(BinaryType type) { return entry(type).optional; }

qint64 binaryMinimumSize(BinaryType type) { return entry(type).minimumSize; }

qint64 ToolMinimumSizes::of(BinaryType type) const
{
    const auto it = tools.find(type);
    return it != tools.end() ? it->second : binaryMinimumSize(type);
}

QString ffprobeExecutableName() { return QStringLiteral("ffprobe"); }
qint64 ffprobeMinimumSize() { return kFfprobeMinimumSize; }

QString managedToolsPlatform() { return QStringLiteral("linux-x64"); }

QStringList BinaryInfo::allUrls() const
{
    QStringList urls{url};
    urls += mirrorUrls;
    return urls;
}

QStringList githubMirrorChain(const QString& url)
{
    static const QString kGithub = QStringLiteral("https://github.com/");
    static const QStringList kMirrorOrigins{QStringLiteral("https://gh-mirror-1.tarvo.app"),
                                           QStringLiteral("https://gh-mirror-2.tarvo.app")};
    if (!url.startsWith(kGithub))
        return {};
    QStringList chain;
    for (const auto& origin : kMirrorOrigins)
        chain << origin + QLatin1Char('/') + url;
    return chain;
}

QString BundledBinaryLocator::toolsDirectoryFor(const QString& executablePath)
{
    return QDir(QFileInfo(executablePath).absolutePath()).filePath(QStringLiteral("tools"));
}

QString BundledBinaryLocator::currentToolsDirectory()
{
    return toolsDirectoryFor(QCoreApplication::applicationFilePath());
}

} // namespace tarvo
