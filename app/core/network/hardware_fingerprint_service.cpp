#include "core/network/hardware_fingerprint_service.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

namespace tarvo {

QString DeviceIdentity::platformOsName() { return QStringLiteral("linux"); }
QString DeviceIdentity::osVersion() { return QSysInfo::prettyProductName(); }
QString DeviceIdentity::deviceName() { return QSysInfo::machineHostName(); }
QString DeviceIdentity::brandName() { return tarvo::brandName(BrandConfig::current().brand()); }

std::optional<QString> HardwareFingerprintService::readMachineId(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString id = QString::fromUtf8(file.read(4096)).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

QString HardwareFingerprintService::salt() { return DeviceIdentity::brandName() + QStringLiteral("-dsk-fp-v2!"); }

std::optional<QString> HardwareFingerprintService::generateFingerprint(const MachineIdSource& machineId)
{
    try {
        const std::optional<QString> id = machineId ? machineId() : readMachineId();
        if (!id || id->isEmpty()) {
            appLogger().warning(QStringLiteral("Platform UUID extraction returned empty"));
            return std::nullopt;
        }
        const QByteArray digest =
            QCryptographicHash::hash((salt() + QLatin1Char(':') + *id).toUtf8(), QCryptographicHash::Sha256).toHex();
        const QString fingerprint = QStringLiteral("desktop_v2_") + QString::fromLatin1(digest.left(16));
        appLogger().debug(QStringLiteral("Generated hardware fingerprint: ") + fingerprint);
        return fingerprint;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Hardware fingerprint generation failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString HardwareFingerprintService::legacyFingerprintFor(const QString& hostName, const QString& osName,
                                                         const QString& osVersion)
{
    const QString base = hostName + QLatin1Char('-') + osName + QLatin1Char('-') + osVersion;
    quint32 h = 0;
    for (QChar c : base)
        h = h * 31u + c.unicode();
    return QStringLiteral("desktop_") + QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0')) + QLatin1Char('_') + hostName;
}

QString HardwareFingerprintService::generateLegacyFingerprint()
{
    return legacyFingerprintFor(DeviceIdentity::deviceName(), DeviceIdentity::platformOsName(), DeviceIdentity::osVersion());
}

} // namespace tarvo
