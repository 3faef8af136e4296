/*
 * Builds the item that library lists show from a database record and derives its display values:
 * path, extension, kind, title, duration and thumbnail. The derived values are computed on each
 * call from the item's fields, so they follow any change to the file name or the download. The
 * name tables at the top turn the list options into text, and the sort and filter back from it.
 */
#include "features/library/domain/entities/library_media_item.h"

#include "core/utils/enum_names.h"
#include "features/downloads/domain/entities/download_mapper.h"

#include <QDir>

#include <array>

namespace tarvo {

namespace {

// The strings are what the preferences store keeps, so renaming one makes a value saved earlier
// stop matching. The declared array size has to grow with each new entry.
constexpr std::array<EnumName<LibrarySort>, 3> kSortNames{{
    {LibrarySort::modifiedNewest, "modifiedNewest"},
    {LibrarySort::nameAscending, "nameAscending"},
    {LibrarySort::sizeLargest, "sizeLargest"},
}};
constexpr std::array<EnumName<LibraryMediaFilter>, 6> kFilterNames{{
    {LibraryMediaFilter::all, "all"},
    {LibraryMediaFilter::video, "video"},
    {LibraryMediaFilter::audio, "audio"},
    {LibraryMediaFilter::image, "image"},
    {LibraryMediaFilter::available, "available"},
    {LibraryMediaFilter::missing, "missing"},
}};
constexpr std::array<EnumName<LibrarySearchScope>, 2> kScopeNames{{
    {LibrarySearchScope::currentFolder, "currentFolder"},
    {LibrarySearchScope::allFolders, "allFolders"},
}};

// The comparison is exact and case-sensitive, so callers pass a lower-cased extension with its
// dot. An empty extension matches none of their entries.
bool isOneOf(const QString& ext, std::initializer_list<const char*> set)
{
    for (const char* e : set)
        if (ext == QLatin1String(e))
            return true;
    return false;
}

} // namespace

QString libraryEnumName(LibrarySort value) { return enumName(kSortNames, value); }
QString libraryEnumName(LibraryMediaFilter value) { return enumName(kFilterNames, value); }
QString libraryEnumName(LibrarySearchScope value) { return enumName(kScopeNames, value); }
std::optional<LibrarySort> librarySortFromName(QStringView name) { return enumFromName(kSortNames, name); }
std::optional<LibraryMediaFilter> libraryMediaFilterFromName(QStringView name)
{
    return enumFromName(kFilterNames, name);
}
// The qualified form is output only: librarySortFromName looks up the bare names in the table.
QString libraryEnumText(LibrarySort value) { return QStringLiteral("LibrarySort.") + libraryEnumName(value); }
QString libraryEnumText(LibraryMediaFilter value)
{
    return QStringLiteral("LibraryMediaFilter.") + libraryEnumName(value);
}
QString libraryEnumText(LibrarySearchScope value)
{
    return QStringLiteral("LibrarySearchScope.") + libraryEnumName(value);
}

LibraryMediaItem LibraryMediaItem::fromRecord(const db::LibraryMediaRecord& record)
{
    LibraryMediaItem item;
    // The id and both times come from the media row, while name, folder, size and availability
    // come from the asset row.
    item.id = record.media.id;
    item.filename = record.asset.filename;
    item.path = record.asset.path;
    item.sizeBytes = record.asset.sizeBytes;
    item.availability = record.asset.availability;
    item.createdAt = record.media.createdAt;
    item.updatedAt = record.media.updatedAt;
    // Without a download row the field stays empty; displayTitle then uses the file name, and
    // duration and thumbnail are none.
    if (record.download)
        item.download = DownloadMapper::toDomain(*record.download);
    return item;
}

QString LibraryMediaItem::fullPath() const { return QDir(path).filePath(filename); }

QString LibraryMediaItem::fileExtension() const
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0). "Clip.MP4" has its dot at 4 and gives ".mp4";
    // "a.tar.gz" gives ".gz".
    if (dot <= 0)
        return {};
    return filename.mid(dot).toLower();
}

// Judged by the name alone; the file is not opened.
bool LibraryMediaItem::isImage() const
{
    return isOneOf(fileExtension(), {".bmp", ".gif", ".jpeg", ".jpg", ".png", ".webp"});
}

bool LibraryMediaItem::isAudio() const
{
    return isOneOf(fileExtension(), {".aac", ".flac", ".m4a", ".mp3", ".ogg", ".opus", ".wav", ".wma"});
}

QString LibraryMediaItem::displayTitle() const
{
    if (download && download->title) {
        // A title of only spaces trims to empty and falls through to the file name.
        const QString title = download->title->trimmed();
        if (!title.isEmpty())
            return title;
    }
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    // Cuts at the last dot only: "a.b.mp3" shows as "a.b", and ".mp3" stays whole.
    return dot <= 0 ? filename : filename.left(dot);
}

std::optional<QString> LibraryMediaItem::formattedDuration() const
{
    return download ? download->formattedDuration() : std::nullopt;
}

std::optional<QString> LibraryMediaItem::thumbnail() const
{
    return download ? download->preferredThumbnail() : std::nullopt;
}

std::optional<QString> LibraryMediaMetadata::resolution() const
{
    if (!width || !height)
        return std::nullopt;
    return QStringLiteral("%1 x %2").arg(*width).arg(*height);
}

} // namespace tarvo
