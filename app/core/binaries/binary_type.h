#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

namespace tarvo {

// The managed external tools, in the order of every per-tool loop.
enum class BinaryType { ytDlp, ffmpeg, galleryDl, deno };

inline constexpr std::array<BinaryType, 4> kAllBinaryTypes{BinaryType::ytDlp, BinaryType::ffmpeg,
                                                           BinaryType::galleryDl, BinaryType::deno};

// Fixed identifier: reaches preference keys, telemetry and the stored update history, so it never changes.
QString binaryTypeId(BinaryType type);
std::optional<BinaryType> binaryTypeFromId(const QString& id);
QString binaryDisplayName(BinaryType type);
// File name of the tool in every tools folder.
QString binaryExecutableName(BinaryType type);
// File name of the tool's release on the download host ("filename" of its manifest entry).
QString binaryManifestFileName(BinaryType type);
// gallery-dl and Deno may be skipped by the first-run download.
bool binaryIsOptional(BinaryType type);
// Smallest plausible size of the executable (and of the file its manifest entry names); smaller
// counts as truncated. A platform constant.
qint64 binaryMinimumSize(BinaryType type);

// FFmpeg's companion, shipped in the same archive.
QString ffprobeExecutableName();
qint64 ffprobeMinimumSize();

// The sizes below which a tool counts as truncated, as one owner of the tools applies them: the
// platform's constants unless a test hands in smaller ones to serve small scripts.
struct ToolMinimumSizes {
    std::map<BinaryType, qint64> tools; // a tool not listed takes binaryMinimumSize
    std::optional<qint64> ffprobe;      // none: ffprobeMinimumSize

    qint64 of(BinaryType type) const;
    qint64 ofFfprobe() const { return ffprobe.value_or(ffprobeMinimumSize()); }
};

// The manifest's platform key for this build.
QString managedToolsPlatform();

// One downloadable release of a tool.
struct BinaryInfo {
    BinaryType type = BinaryType::ytDlp;
    QString version;
    QString url;
    QString sha256AfterSigning;
    std::optional<qint64> size;
    bool isArchive = false;
    std::optional<QString> archiveEntryPath;
    QStringList mirrorUrls;
    // Detached Ed25519 signatures (raw 64 bytes) of the executable and, for FFmpeg, of FFprobe.
    QByteArray signature;
    QByteArray ffprobeSignature;

    QStringList allUrls() const;
    bool operator==(const BinaryInfo&) const = default;
};

// Two download-proxy mirrors for a GitHub release link; empty for any other URL.
QStringList githubMirrorChain(const QString& url);

// Tools that the installed package carries beside its executable.
class BundledBinaryLocator {
public:
    static QString toolsDirectoryFor(const QString& executablePath);
    static QString currentToolsDirectory();
};

} // namespace tarvo
