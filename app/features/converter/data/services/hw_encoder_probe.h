#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// Test-encode answers by encoder name; entries are only added, a failed test is not retried.
using HwEncoderResults = QHash<QString, bool>;

// Finds, by a one-second test encode per candidate, the graphics-card encoder the installed
// ffmpeg can really use, and rewrites software H.264/H.265 arguments for it.
class HwEncoderProbe {
public:
    static constexpr std::chrono::seconds kTestTimeLimit{20};

    // results: the table the answers go to; the process-wide one unless a test hands in another.
    explicit HwEncoderProbe(QString ffmpegPath, std::shared_ptr<HwEncoderResults> results = processWideResults());

    static std::shared_ptr<HwEncoderResults> processWideResults();
    // The hardware candidates of a software encoder, in the order they are tried.
    static QStringList candidatesFor(const QString& softwareEncoder);

    // The first candidate whose test encode works; none without one.
    QCoro::Task<std::optional<QString>> resolve(QString softwareEncoder);
    // The arguments with the hardware encoder in place of the software one; none when the list
    // does not fit (no x264/x265 "-c:v", no "-crf", or an encoder without a quality option).
    static std::optional<QStringList> rewrite(const QStringList& args, const QString& hardwareEncoder);

    const QString& ffmpegPath() const { return m_ffmpegPath; }

private:
    QCoro::Task<bool> canEncode(QString encoder);

    QString m_ffmpegPath;
    std::shared_ptr<HwEncoderResults> m_results;
};

} // namespace tarvo
