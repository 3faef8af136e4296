#pragma once

#include "core/conversion/conversion_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tarvo {

// Turns conversion settings into ffmpeg argument lists (without the program path). Stateless;
// it checks no files and no encoder-container fit: ffmpeg's own failure reaches the user.
// Paths that enter a filter text are escaped for both of ffmpeg's unescaping levels.
class FFmpegCommandBuilder {
public:
    // The null muxer's target on this platform.
    static QString nullOutput() { return QStringLiteral("/dev/null"); }

    // One single-pass run. ArgumentError for two-pass settings that re-encode the picture.
    QStringList buildArgs(const ConversionConfig& config, std::optional<std::chrono::milliseconds> duration,
                          const QString& input, const QString& output) const;
    // Pass 1 and pass 2; ArgumentError "passLogPrefix" "Must not be empty" for a blank prefix.
    QList<QStringList> buildTwoPassArgs(const ConversionConfig& config, const QString& input, const QString& output,
                                        const QString& passLogPrefix) const;
    // Detect pass and transform pass.
    QList<QStringList> buildStabilizationArgs(const ConversionConfig& config, const QString& input,
                                              const QString& output, const QString& transformsPath) const;
    QStringList buildConcatDemuxerArgs(const QString& listFile, const QString& output) const;
    QStringList buildConcatFilterArgs(const ConversionConfig& config, const QStringList& inputs,
                                      const QString& output) const;
    QStringList buildConcatWithTransitionArgs(const QList<double>& durations, const ConversionConfig& config,
                                              const QStringList& inputs, const QString& output,
                                              double transitionSeconds) const;
    // The cross-fade length the transition arguments use for these input durations.
    static double transitionLength(const QList<double>& durations, double requested);
    QStringList buildSplitArgs(const QString& input, qint64 intervalSeconds, const QString& pattern) const;
    QStringList buildFramesArgs(const QString& input, qint64 intervalSeconds, bool jpeg, const QString& pattern) const;
    QStringList buildThumbnailArgs(const QString& input, const QString& output, double seconds) const;
    QStringList buildSubtitleExtractArgs(const QString& input, const QString& output, qint64 track) const;
    QStringList buildInputThumbnailArgs(const QString& input, const QString& output, bool retry) const;
    QStringList buildSubtitleMuxArgs(const ConversionConfig& config, const QString& input, const QString& output) const;

    // Building blocks, shared by the operations above.
    void addVideoCodecArgs(QStringList& args, const ConversionConfig& config) const;
    void addAudioCodecArgs(QStringList& args, const ConversionConfig& config) const;
    void addVideoFilters(QStringList& filters, const ConversionConfig& config) const;
    void addEnhancementVideoFilters(QStringList& filters, const ConversionConfig& config) const;
    static int presetToCpuUsed(const QString& preset);
    // hours:minutes:seconds.milliseconds, hours at least two digits.
    static QString formatMs(qint64 ms);

    // Filter texts.
    static QString buildEqFilter(const ConversionConfig& config);
    static QString buildLetterboxFilter(const QString& aspect);
    // fontFamily is a fontconfig pattern; none means the caption default.
    static QString buildDrawtextFilter(const QString& text, const TextOverlayConfig& style,
                                       const std::optional<QString>& fontFamily = std::nullopt);
    static QString escapeDrawtext(const QString& text);
    // For use inside a single-quoted filter argument.
    static QString escapeFilterPath(const QString& path);
    static QStringList buildAtempoChain(double speed);
    static QString buildAudioEqFilter(const QString& preset);
    QString buildFilterComplex(const ConversionConfig& config, const QStringList& videoChain) const;
    static QString watermarkFilterComplex(const ConversionConfig& config, const QString& tail,
                                          const QString& outLabel = QString());
    static QString buildSplitScreenFilterComplex(const ConversionConfig& config);
    // The fontconfig family of a caption font choice (sans, bold, serif, mono, impact).
    static QString captionFontFamily(const QString& font);
    static QString defaultCaptionFontFamily() { return captionFontFamily(QStringLiteral("sans")); }

private:
    QStringList videoChain(const ConversionConfig& config, std::optional<std::chrono::milliseconds> duration) const;
    QStringList audioChain(const ConversionConfig& config, std::optional<std::chrono::milliseconds> duration) const;
    void addGifArgs(QStringList& args, const ConversionConfig& config, const QString& output) const;
    void addAnimatedWebpArgs(QStringList& args, const ConversionConfig& config, const QString& output) const;
    void addCoverImageArgs(QStringList& args, const ConversionConfig& config, const QString& output) const;
    void addMusicArgs(QStringList& args, const ConversionConfig& config,
                      std::optional<std::chrono::milliseconds> duration, const QString& output) const;
    static int animatedImageWidth(const ConversionConfig& config);
};

} // namespace tarvo
