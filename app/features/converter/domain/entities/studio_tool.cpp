/*
 * Maps the studio's tools between enum value, text name and table row, and decides which of them
 * suit a given file. The enum value doubles as the array index into both the name list and the
 * tool table, so both must keep the enum's order. A lookup by text goes from name to id to row; a
 * lookup by file goes from path to lower-cased extension to ids, and then to options carrying each
 * row's icon. The tool table, categories and extension lists are function-local statics, built on
 * first use and then shared by const reference.
 */
#include "features/converter/domain/entities/studio_tool.h"

#include <QFileInfo>

namespace tarvo {

namespace {

using T = StudioToolId;

// A string's position must equal its enum value: trim is 7, so "trim" is the eighth entry. A list
// that is too short still compiles and leaves null pointers at the end. The names also become part
// of the text keys built below.
constexpr std::array<const char*, kStudioToolCount> kStudioToolNames{
    "compress", "convert", "denoise", "volume",  "desilence", "vocals", "music",  "trim",   "speed",
    "transform", "resize", "loop",    "merge",   "overlay",   "blur",   "frames", "tovideo", "subtitles"};

// Takes what follows the last dot, so "Clip.final.MP4" gives "mp4"; a name without a dot gives an
// empty string, which matches no extension list.
QString lowerExtensionOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

QString studioToolName(StudioToolId tool) { return QString::fromLatin1(kStudioToolNames[static_cast<int>(tool)]); }

// The match is exact and case-sensitive: "trim" is found at index 7 and gives T::trim, while
// "Trim" gives nullopt.
std::optional<StudioToolId> studioToolFromName(const QString& name)
{
    for (int i = 0; i < kStudioToolCount; ++i)
        if (name == QLatin1String(kStudioToolNames[i]))
            return static_cast<StudioToolId>(i);
    return std::nullopt;
}

QList<StudioToolId> allStudioTools()
{
    QList<StudioToolId> tools;
    // The cast needs enum values that run from 0 to kStudioToolCount - 1 without gaps.
    for (int i = 0; i < kStudioToolCount; ++i)
        tools << static_cast<StudioToolId>(i);
    return tools;
}

QString StudioTool::nameKey() const { return QStringLiteral("studio.tool.%1.name").arg(studioToolName(id)); }
QString StudioTool::descKey() const { return QStringLiteral("studio.tool.%1.desc").arg(studioToolName(id)); }
QString StudioTool::guideKey() const { return QStringLiteral("studio.tool.%1.guide").arg(studioToolName(id)); }
QString StudioTool::configTitleKey() const
{
    // The flag is set for convert, music and resize: resize gives
    // "studio.tool.resize.configTitle", while trim gives the shared key.
    return ownConfigTitle ? QStringLiteral("studio.tool.%1.configTitle").arg(studioToolName(id))
                          : QStringLiteral("studio.configure");
}

const std::array<StudioTool, kStudioToolCount>& studioToolTable()
{
    // Rows are found by position, not by their id field, so a row moved out of enum order would be
    // returned for the wrong tool.
    static const std::array<StudioTool, kStudioToolCount> table{{
        {T::compress, QStringLiteral("compress"), 0x3B82F6, false},
        {T::convert, QStringLiteral("sync_alt"), 0x8B5CF6, true},
        {T::denoise, QStringLiteral("graphic_eq"), 0x14B8A6, false},
        {T::volume, QStringLiteral("volume_up"), 0x6366F1, false},
        {T::desilence, QStringLiteral("motion_photos_pause"), 0xEC4899, false},
        {T::vocals, QStringLiteral("mic_off"), 0x0EA5E9, false},
        {T::music, QStringLiteral("library_music"), 0x10B981, true},
        {T::trim, QStringLiteral("content_cut"), 0xF59E0B, false},
        {T::speed, QStringLiteral("speed"), 0xEF4444, false},
        {T::transform, QStringLiteral("crop_rotate"), 0xF97316, false},
        {T::resize, QStringLiteral("aspect_ratio"), 0x06B6D4, true},
        {T::loop, QStringLiteral("repeat"), 0xA855F7, false},
        {T::merge, QStringLiteral("merge"), 0x14B8A6, false},
        {T::overlay, QStringLiteral("title"), 0x3B82F6, false},
        {T::blur, QStringLiteral("blur_on"), 0xEC4899, false},
        {T::frames, QStringLiteral("image"), 0x22C55E, false},
        {T::tovideo, QStringLiteral("movie_filter"), 0x6366F1, false},
        {T::subtitles, QStringLiteral("subtitles"), 0xF59E0B, false},
    }};
    return table;
}

// The index is not range-checked, so the id must be a real enum value.
const StudioTool& studioTool(StudioToolId tool) { return studioToolTable()[static_cast<int>(tool)]; }

const StudioTool& studioToolNamed(const QString& name)
{
    const std::optional<StudioToolId> tool = studioToolFromName(name);
    return studioTool(tool.value_or(StudioToolId::compress));
}

const QList<StudioToolCategory>& studioToolCategories()
{
    // Every tool stands in exactly one category (2 + 5 + 6 + 4 + 1 = 18). Nothing ties this list
    // to the enum, so a new tool has to be placed here by hand.
    static const QList<StudioToolCategory> categories{
        {QStringLiteral("convert"), {T::compress, T::convert}},
        {QStringLiteral("audio"), {T::denoise, T::volume, T::desilence, T::vocals, T::music}},
        {QStringLiteral("edit"), {T::trim, T::speed, T::transform, T::resize, T::loop, T::merge}},
        {QStringLiteral("overlay"), {T::overlay, T::blur, T::frames, T::tovideo}},
        {QStringLiteral("subtitles"), {T::subtitles}},
    };
    return categories;
}

const QStringList& studioVisualExtensions()
{
    static const QStringList extensions{
        QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("avi"),
        QStringLiteral("mov"), QStringLiteral("ts"),  QStringLiteral("flv"),  QStringLiteral("wmv"),
        QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("m4v"), QStringLiteral("3gp"),
        QStringLiteral("ogv"), QStringLiteral("gif"), QStringLiteral("webp")};
    return extensions;
}

const QStringList& studioAudioExtensions()
{
    static const QStringList extensions{QStringLiteral("mp3"), QStringLiteral("aac"),  QStringLiteral("flac"),
                                        QStringLiteral("wav"), QStringLiteral("ogg"),  QStringLiteral("opus"),
                                        QStringLiteral("m4a"), QStringLiteral("wma"),  QStringLiteral("aiff")};
    return extensions;
}

const QStringList& studioInputExtensions()
{
    // Joined once from the 15 visual and 9 audio extensions, visual ones first, so an extension
    // added to either list is accepted here too.
    static const QStringList extensions = studioVisualExtensions() + studioAudioExtensions();
    return extensions;
}

bool isStudioSupported(const QString& path) { return studioInputExtensions().contains(lowerExtensionOf(path)); }

QList<StudioToolOption> compatibleStudioToolsForPath(const QString& path)
{
    const QString extension = lowerExtensionOf(path);
    QList<StudioToolId> tools;
    if (studioVisualExtensions().contains(extension)) {
        tools = allStudioTools();
        // A visual file starts from the full list, so a tool added to the enum is offered here
        // unless it is removed like this one.
        tools.removeAll(T::tovideo);
    } else if (studioAudioExtensions().contains(extension)) {
        // The sound list is written out by hand in enum order; a new tool stays hidden for sounds
        // until it is named here. An extension in neither list leaves tools empty, and so the
        // result.
        tools = {T::compress, T::convert, T::denoise, T::volume, T::desilence, T::vocals,
                 T::trim,     T::speed,   T::loop,    T::merge,  T::tovideo};
    }
    QList<StudioToolOption> options;
    for (const StudioToolId tool : tools)
        options << StudioToolOption{tool, studioTool(tool).icon};
    return options;
}

} // namespace tarvo
