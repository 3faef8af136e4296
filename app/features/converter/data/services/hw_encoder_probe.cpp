/*
 * Finds a hardware encoder that really works with the given ffmpeg and adapts a software encoder's
 * arguments to it. resolve goes through the candidates in order and stops at the first that
 * canEncode accepts; canEncode runs a short test encode and keeps the outcome in the shared
 * results. rewrite is a separate, static step that only edits an argument list and runs nothing.
 */
#include "features/converter/data/services/hw_encoder_probe.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/process/process_helper.h"

namespace tarvo {

// results must not be null: canEncode dereferences it without a test.
HwEncoderProbe::HwEncoderProbe(QString ffmpegPath, std::shared_ptr<HwEncoderResults> results)
    : m_ffmpegPath(std::move(ffmpegPath)), m_results(std::move(results))
{
}

std::shared_ptr<HwEncoderResults> HwEncoderProbe::processWideResults()
{
    // Created once, at the first call; later calls return the same map, so probes given it share
    // their outcomes.
    static const auto results = std::make_shared<HwEncoderResults>();
    return results;
}

// The order is the preference, as resolve takes the first that works. Any other encoder gives an
// empty list, and resolve then returns none without starting ffmpeg.
QStringList HwEncoderProbe::candidatesFor(const QString& softwareEncoder)
{
    if (softwareEncoder == QLatin1String("libx264"))
        return {QStringLiteral("h264_nvenc"), QStringLiteral("h264_qsv"), QStringLiteral("h264_amf"),
                QStringLiteral("h264_mf")};
    if (softwareEncoder == QLatin1String("libx265"))
        return {QStringLiteral("hevc_nvenc"), QStringLiteral("hevc_qsv"), QStringLiteral("hevc_amf"),
                QStringLiteral("hevc_mf")};
    return {};
}

QCoro::Task<std::optional<QString>> HwEncoderProbe::resolve(QString softwareEncoder)
{
    for (const QString& candidate : candidatesFor(softwareEncoder)) {
        const bool works = co_await canEncode(candidate);
        if (works)
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> HwEncoderProbe::canEncode(QString encoder)
{
    if (const auto known = m_results->constFind(encoder); known != m_results->constEnd())
        co_return *known;
    // An encoder built into ffmpeg may still lack its hardware or driver, so one second of
    // generated picture, 10 frames, is encoded and the result discarded.
    const QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=320x240:rate=10:duration=1"), QStringLiteral("-c:v"), encoder,
                           QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("/dev/null")};
    bool works = false;
    try {
        const ProcessResult result = co_await ProcessHelper::runDirectWithTimeout(
            m_ffmpegPath, args, std::chrono::duration_cast<std::chrono::milliseconds>(kTestTimeLimit));
        works = result.exitCode == 0;
    } catch (const Exception& error) {
        appLogger().debug(QStringLiteral("[HwEncoderProbe] %1 probe threw: %2").arg(encoder, error.toString()));
    } catch (const std::exception& error) {
        appLogger().debug(QStringLiteral("[HwEncoderProbe] %1 probe threw: %2").arg(encoder, QString::fromUtf8(error.what())));
    }
    // Failures are kept as well, including a test that threw, so an encoder that failed once is
    // not tried again while its entry stays in the map.
    m_results->insert(encoder, works);
    appLogger().info(QStringLiteral("[HwEncoderProbe] %1 %2").arg(encoder, works ? QStringLiteral("works")
                                                                                   : QStringLiteral("unavailable")));
    co_return works;
}

// Returns none unless the list holds -c:v with libx264 or libx265 and a -crf with a value. For
// h264_nvenc, "-c:v libx264 -crf 23 -b:v 0" becomes "-c:v h264_nvenc -cq 23": the option's name
// changes, its number does not.
std::optional<QStringList> HwEncoderProbe::rewrite(const QStringList& args, const QString& hardwareEncoder)
{
    const qsizetype codec = args.indexOf(QStringLiteral("-c:v"));
    if (codec < 0 || codec + 1 >= args.size())
        return std::nullopt;
    if (args[codec + 1] != QLatin1String("libx264") && args[codec + 1] != QLatin1String("libx265"))
        return std::nullopt;
    const qsizetype crf = args.indexOf(QStringLiteral("-crf"));
    if (crf < 0 || crf + 1 >= args.size())
        return std::nullopt;
    // The part after the last underscore: "hevc_qsv" gives "qsv". A family not listed below, such
    // as "mf", ends in none.
    const QString family = hardwareEncoder.mid(hardwareEncoder.lastIndexOf(QLatin1Char('_')) + 1);
    QString quality;
    if (family == QLatin1String("nvenc"))
        quality = QStringLiteral("-cq");
    else if (family == QLatin1String("qsv"))
        quality = QStringLiteral("-global_quality");
    else if (family == QLatin1String("amf"))
        quality = QStringLiteral("-qp_i");
    else
        return std::nullopt;
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The positions found in args stay valid because out is a separate list.
        if (i == codec + 1)
            out << hardwareEncoder;
        else if (i == crf)
            out << quality;
        else if (args[i] == QLatin1String("-b:v") && i + 1 < args.size() && args[i + 1] == QLatin1String("0"))
            ++i;
        else
            out << args[i];
    }
    return out;
}

} // namespace tarvo
