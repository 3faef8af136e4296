#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// The two hardware identifiers a device registration sends: a salted hash of the machine id (the
// strong fingerprint) and an older identifier built from the host name and the OS version.
class HardwareFingerprintService {
public:
    // Reads the machine identity; nullopt when it cannot be read. The default reads /etc/machine-id.
    using MachineIdSource = std::function<std::optional<QString>()>;

    // "desktop_v2_" + the first 16 hex digits of SHA-256(salt + ":" + machine id); nullopt when the
    // machine id cannot be read.
    static std::optional<QString> generateFingerprint(const MachineIdSource& machineId = {});
    // "desktop_" + 8 hex digits of a 31-multiplier hash of host + "-" + os + "-" + version + "_" + host.
    static QString generateLegacyFingerprint();
    static QString legacyFingerprintFor(const QString& hostName, const QString& osName, const QString& osVersion);

    static std::optional<QString> readMachineId(const QString& path = QStringLiteral("/etc/machine-id"));
    // The brand name followed by a fixed 11-character suffix; the same on every launch of a brand.
    static QString salt();
};

// The facts about this installation that registration, heartbeat and crash reports send.
struct DeviceIdentity {
    static QString platformOsName(); // "linux"
    static QString osVersion();
    static QString deviceName();
    static QString brandName();
};

} // namespace tarvo
