/*
 * Translates one on/off switch into the hwdec value, both for a running player and for the
 * configuration its video output is created with. The player path waits for the engine under a
 * time limit and logs failures; the configuration path only fills in a struct and touches no
 * player.
 */
#include "core/services/player_hardware_decode_service.h"

#include "core/services/player_manager.h"

#include <QDebug>

namespace tarvo {

QCoro::Task<> PlayerHardwareDecodeService::apply(std::shared_ptr<ShellMediaPlayer> player, bool enabled)
{
    if (!player || player->isDisposed()) {
        qDebug().noquote() << "[PlayerHwDecode] platform null (web / disposed) — skipping hint";
        co_return;
    }
    const QString value = enabled ? QStringLiteral("auto-safe") : QStringLiteral("no");
    try {
        QCoro::Task<> setting = player->setEngineProperty(QStringLiteral("hwdec"), value);
        // A timeout arrives as PlayerStartupTimeout, which derives from std::runtime_error, so the
        // catch below handles a slow engine like a failing one.
        QCoro::Task<> guarded = guardPlayerStartupStep(std::move(setting), QStringLiteral("hwdec"), kApplyLimit);
        co_await guarded;
        qDebug().noquote() << QStringLiteral("[PlayerHwDecode] hwdec=%1 applied (enabled=%2)")
                                  .arg(value, enabled ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[PlayerHwDecode] setProperty failed — falling back to software decode. Error: %1\n")
                                  .arg(QString::fromUtf8(e.what()));
    }
}

VideoOutputConfiguration PlayerHardwareDecodeService::createVideoControllerConfiguration(bool enabled, bool outputHardwareAccelerationEnabled)
{
    VideoOutputConfiguration configuration;
    // Both switches must be on for hardware decoding: enabled=true with output acceleration off
    // gives "no".
    configuration.hwdec = enabled && outputHardwareAccelerationEnabled ? QStringLiteral("auto-safe") : QStringLiteral("no");
    configuration.hardwareAcceleration = outputHardwareAccelerationEnabled;
    configuration.scale = 1.0;
    return configuration;
}

} // namespace tarvo
