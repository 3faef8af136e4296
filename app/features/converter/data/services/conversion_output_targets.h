#pragma once

#include "core/conversion/conversion_config.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// Naming and safety of conversion outputs: names by the job's settings, numbered variants for
// taken names, the comparison key of two targets, the write test of a folder and the removal
// of a job's partial output. What counts as taken (files on disk, other jobs' claims) is the
// queue's to say; these functions never overwrite anything.
class ConversionOutputTargets {
public:
    // Whether a candidate target may be used.
    using Available = std::function<bool(const QString& target)>;

    static bool isSplit(const ConversionConfig& config) { return config.splitInterval.has_value(); }

    // The first candidate for the job, before collisions: a file, or for a split job a folder.
    static QString candidate(const QString& input, const ConversionConfig& config,
                             const std::optional<QString>& customName = std::nullopt,
                             const std::optional<QString>& folder = std::nullopt,
                             const std::optional<QString>& suffix = std::nullopt);
    // The candidate itself when available, else its first available numbered variant.
    static QString firstAvailable(const QString& target, bool isFolder, const Available& available);
    // stem_1, stem_2, ... (a folder's whole name is its stem) in the same folder: the first available.
    static QString nextAvailable(const QString& target, bool isFolder, const Available& available);
    // Absolute, normalised and lower-cased: equal keys are one target, whatever the letter case.
    static QString key(const QString& path);
    // A file or a folder exists there.
    static bool exists(const QString& path);
    // A split folder named with an extension loses it ("trip.part" becomes "trip").
    static QString normalizeSplitOutputPath(const QString& path);
    // Creates the folder when missing and proves it writable; Exception "Cannot create output
    // directory: <folder>" or "Output directory is not writable: <folder>".
    static void ensureWritableFolder(const QString& folder);
    // The names a split of this input writes: its pieces and its frames.
    static QRegularExpression splitPieceName(const QString& input);
    // Deletes the partial output of a job that reached converting; errors are swallowed. A split
    // folder loses only the split's own pieces, and then itself when nothing else is left in it.
    static void deletePartialOutput(const QString& outputPath, bool split, const QString& input);
    // Deletes the intermediate files a two-pass filter could leave beside an output, named after
    // it: "<name>_vidstab_pass1.trf" and "<name>_palette.png". The first error ends the clean-up.
    static void cleanupTempFiles(const QString& outputPath);
};

} // namespace tarvo
