#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::installer {

// What the running program hands over: the verified package, its checksum, where the program is
// installed, the version it brings, the process to wait for and the log beside the package.
struct InstallRequest {
    QString package;
    QString checksum;
    QString root;
    QString version;
    qint64 waitForPid = 0;
    QString logPath;
};

using InstallLog = std::function<void(const QString& line)>;

// Waits (up to the limit) for the process to end; false when it is still running.
bool waitForProcessExit(qint64 pid, int limitMs);

// Checks the package again (SHA-256 and the detached Ed25519 signature "<package>.sig" with the
// key), unpacks it into <root>/versions/<version>.staging, renames that to <root>/versions/<version>
// and points <root>/current at it with one rename. Any failure leaves `current` as it was; the
// answer is the reason, nothing on success.
std::optional<QString> installUpdate(const InstallRequest& request, const QByteArray& publicKey, const InstallLog& log);

// Unpacks a tar archive (any compression libarchive reads) into an empty folder. Refuses entries
// with absolute paths or "..", links pointing outside the folder, hard links and device files.
std::optional<QString> extractPackage(const QString& package, const QString& destination);

// The key this installer was built with (32 bytes; empty when the build has none).
QByteArray pinnedUpdateSigningKey();

} // namespace tarvo::installer
