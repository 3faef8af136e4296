/*
 * Describes the state of the companion browser's installation as one plain value that can be
 * copied and compared as a whole. The static functions build the common states from the defaults,
 * and progress and percentage are computed from the byte counts on demand, so they cannot drift
 * from them.
 */
#pragma once

#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvo {

// The launcher orders its presentation by this declaration order.
enum class TarvoBrowserInstallPhase { checking, notInstalled, downloading, installing, ready, updateAvailable, error, unsupported };

struct TarvoBrowserInstallState {
    TarvoBrowserInstallPhase phase = TarvoBrowserInstallPhase::checking;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    std::optional<QString> version;
    std::optional<qint64> releaseSequence;
    std::optional<QString> availableVersion;
    std::optional<qint64> availableReleaseSequence;
    std::optional<QString> executablePath;
    std::optional<QString> errorCode;
    // Separate from errorCode, so a state can carry an update failure without being in the error
    // phase.
    std::optional<QString> updateErrorCode;
    bool operator==(const TarvoBrowserInstallState&) const = default;

    // An unknown total (0 or less) gives 0 instead of a division by zero. The clamp keeps the
    // result at 1 when more bytes arrive than were announced.
    double progress() const
    {
        if (totalBytes < 1)
            return 0;
        return std::clamp(static_cast<double>(receivedBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
    }
    // Rounds to the nearest whole number, so 996 of 1000 bytes already shows 100; a full
    // percentage does not prove that the download is complete.
    int percentage() const { return static_cast<int>(std::round(progress() * 100)); }

    static TarvoBrowserInstallState of(TarvoBrowserInstallPhase phase)
    {
        TarvoBrowserInstallState state;
        state.phase = phase;
        return state;
    }
    // The available version and both error codes stay unset, so an update notice from an earlier
    // state is not carried over.
    static TarvoBrowserInstallState ready(QString version, std::optional<qint64> sequence, QString executablePath)
    {
        TarvoBrowserInstallState state = of(TarvoBrowserInstallPhase::ready);
        state.version = std::move(version);
        state.releaseSequence = sequence;
        state.executablePath = std::move(executablePath);
        return state;
    }
    static TarvoBrowserInstallState failed(QString code)
    {
        TarvoBrowserInstallState state = of(TarvoBrowserInstallPhase::error);
        state.errorCode = std::move(code);
        return state;
    }
};

} // namespace tarvo
