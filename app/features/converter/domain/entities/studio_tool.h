#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tarvo {

// The studio's tools, in sidebar and option order.
enum class StudioToolId {
    compress,
    convert,
    denoise,
    volume,
    desilence,
    vocals,
    music,
    trim,
    speed,
    transform,
    resize,
    loop,
    merge,
    overlay,
    blur,
    frames,
    tovideo,
    subtitles,
};

inline constexpr int kStudioToolCount = 18;

QString studioToolName(StudioToolId tool);
std::optional<StudioToolId> studioToolFromName(const QString& name);
QList<StudioToolId> allStudioTools();

// What another screen offers of a tool: its id and its icon.
struct StudioToolOption {
    StudioToolId tool;
    QString icon;
    bool operator==(const StudioToolOption&) const = default;
};

// One entry of the studio's tool table.
struct StudioTool {
    StudioToolId id;
    QString icon;
    // Opaque RGB.
    unsigned accent;
    bool ownConfigTitle;

    QString nameKey() const;
    QString descKey() const;
    QString guideKey() const;
    QString configTitleKey() const;
};

const std::array<StudioTool, kStudioToolCount>& studioToolTable();
const StudioTool& studioTool(StudioToolId tool);
// The entry named so, the compress entry when none is.
const StudioTool& studioToolNamed(const QString& name);

// A heading of the tool sidebar and its tools.
struct StudioToolCategory {
    QString key;
    QList<StudioToolId> tools;
    QString labelKey() const { return QStringLiteral("studio.category.") + key; }
};
const QList<StudioToolCategory>& studioToolCategories();

// The files the studio takes (lower case, no dot), in file-dialog order.
const QStringList& studioInputExtensions();
const QStringList& studioVisualExtensions();
const QStringList& studioAudioExtensions();
// Its extension is one of the studio's inputs (compared lower-cased).
bool isStudioSupported(const QString& path);
// The tools usable for a file, in tool order: every tool but tovideo for a video or animated
// image, eleven for a sound, none for anything else.
QList<StudioToolOption> compatibleStudioToolsForPath(const QString& path);

} // namespace tarvo
