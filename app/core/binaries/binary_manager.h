#pragma once

#include "core/binaries/binary_download_progress.h"
#include "core/binaries/binary_downloader.h"
#include "core/binaries/binary_mutation_gate.h"
#include "core/binaries/binary_type.h"
#include "core/binaries/managed_tools_manifest.h"
#include "core/binaries/tool_signature.h"

#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>


namespace tarvo {

class Clock;
class PreferencesStore;

// Where a located tool lives. system: found on PATH (the distribution's packages); present but
// not managed, never replaced or backed up.
enum class BinaryLocation { bundled, managed, legacyBundled, system };

struct BinaryManagerOptions {
    // The managed folder; empty means "bin" in the application-support folder.
    QString binDir;
    QUrl manifestUrl = ManagedToolsManifest::defaultManifestUrl();
    // The tools folder beside the running executable; empty means BundledBinaryLocator's.
    QString legacyToolsDir;
    // Folders searched for the system's copies; nullopt means the PATH variable.
    std::optional<QStringList> systemSearchPaths;
    // The HTTP client of the manifest and the tool downloads; nullptr means the process's shared
    // one, whose connection limits then count these requests with every other.
    SharedHttpClient* http = nullptr;
    std::shared_ptr<PreferencesStore> preferences;  // nullptr: the process-wide store
    std::shared_ptr<Clock> clock;                   // nullptr: the system clock
    // The key that signs the managed tools; the build's own unless a test hands in another.
    QByteArray toolSigningPublicKey = tarvo::toolSigningPublicKey();
    // Below these sizes a tool (or its manifest entry) counts as truncated.
    ToolMinimumSizes minimumSizes;
};

// The single owner of the managed tools: finds where each lives, re-checks it on every request,
// knows its version, decides what the first run must download, installs, repairs and updates
// tools, serialising every change to one tool's files through that tool's gate.
class BinaryManager {
public:
    using TelemetrySink = std::function<void(const QString& event, const QMap<QString, QString>& properties)>;

    static constexpr int kRepairExhaustedAfter = 3;
    static constexpr std::chrono::hours kOptionalSkipSuppression{24 * 7};
    static constexpr std::chrono::milliseconds kProbeTimeLimit{30000};

    explicit BinaryManager(BinaryManagerOptions options = {});
    ~BinaryManager();
    BinaryManager(const BinaryManager&) = delete;
    BinaryManager& operator=(const BinaryManager&) = delete;

    // The process-wide manager.
    static BinaryManager& instance();

    // Receives the manager's telemetry events; errors it raises are ignored.
    static TelemetrySink telemetrySink;

    QCoro::Task<> initialize();
    QCoro::Task<std::optional<QString>> getBinaryPath(BinaryType type);
    QCoro::Task<bool> isAvailable(BinaryType type);
    QCoro::Task<std::optional<QString>> getVersion(BinaryType type);
    QCoro::Task<QList<BinaryType>> getMissingBinaries();
    QCoro::Task<bool> allBinariesAvailable();
    QCoro::Task<bool> isBundled();
    // True when the tool is present and lives in the managed folder.
    QCoro::Task<bool> isManaged(BinaryType type);
    std::optional<BinaryLocation> cachedLocation(BinaryType type) const;

    // Downloads and installs one tool from the manifest under its gate.
    QCoro::Task<BinaryDownloadProgress> downloadBinary(BinaryType type, BinaryProgressSink sink = {},
                                                       BinaryDownloadCancelled cancelled = {});
    // Downloads every missing tool, one after another, until cancelled answers true.
    QCoro::Task<BinaryManagerProgress> downloadAllMissing(BinaryManagerProgressSink sink = {},
                                                          BinaryDownloadCancelled cancelled = {});
    // True when the tool is healthy afterwards; concurrent calls for one tool share one repair.
    QCoro::Task<bool> triggerRepair(BinaryType type);
    // Replaces yt-dlp by the manifest's release, keeping the previous one until the new one passed.
    QCoro::Task<BinaryDownloadProgress> updateBinarySafely(BinaryProgressSink sink = {});
    // Whether yt-dlp should be updated from the manifest.
    QCoro::Task<bool> managedYtDlpUpdateDue();

    // False for a build without the maker's signing key: no release can then be trusted, so none is
    // downloaded, and only the system's copies of the tools can be used.
    bool canInstallManagedTools() const;

    void dispose() { m_downloader.dispose(); }

    static bool requiresSignedBundleForBuild(BinaryType) { return false; }
    static bool allowsManagedFallbackForBuild(BinaryType type) { return !requiresSignedBundleForBuild(type); }

    const QString& binDir() const { return m_binDir; }
    SharedHttpClient* http() const { return m_http; }
    BinaryDownloader& downloader() { return m_downloader; }

    // First line of a version run: FFmpeg's version token, else the line cut to 50 characters.
    static std::optional<QString> formatVersionOutput(BinaryType type, const QString& output);
    // Runs the executable once with its version switch; nothing when it ran, else the verdict.
    QCoro::Task<std::optional<QString>> probeBinaryExecution(BinaryType type, QString path, bool ffprobe = false);

private:
    struct Located {
        std::optional<QString> path;
        BinaryLocation location = BinaryLocation::managed;
        bool adoptedBackup = false;
    };
    struct Signatures {
        QByteArray executable;
        QByteArray ffprobe;
    };
    struct InitState;
    struct RepairState;

    QCoro::Task<> initializeInternal();
    Located locate(BinaryType type) const;
    std::optional<QString> healthyLegacyBundledPath(BinaryType type) const;
    std::optional<QString> systemPath(BinaryType type) const;
    bool matchesTrustRecord(const QString& executablePath) const;
    void writeTrustRecord(const QString& executablePath, const QByteArray& signature) const;
    std::optional<QByteArray> recordedSignature(const QString& executablePath) const;

    bool validateBinary(BinaryType type, const QString& path) const;
    QCoro::Task<std::optional<QString>> validateBinaryFull(BinaryType type, QString path, BinaryLocation location,
                                                           Signatures signatures);
    bool verifyCachedOnDisk(BinaryType type);
    void cacheBinary(BinaryType type, const QString& path, BinaryLocation location);
    void uncache(BinaryType type);
    QCoro::Task<std::optional<QString>> probeVersion(BinaryType type, QString path);
    QCoro::Task<BinaryInfo> resolveInfo(BinaryType type);
    SignatureCheck releaseCheck(BinaryType type, Signatures signatures);
    QCoro::Task<std::optional<QString>> checkRelease(BinaryType type, Signatures signatures, QString path);
    // The tool signature check with this manager's key, run on the thread pool.
    QCoro::Task<std::optional<QString>> verifySignature(QString path, QByteArray signature) const;
    void emitTelemetry(const QString& event, const QMap<QString, QString>& properties) const;

    // The tool's gate; nothing when another installation of it finished while this caller waited.
    QCoro::Task<std::optional<BinaryMutationLease>> acquireMutation(BinaryType type);
    QCoro::Task<BinaryDownloadProgress> downloadBinaryUnlocked(BinaryType type, BinaryProgressSink sink,
                                                               BinaryDownloadCancelled cancelled = {});
    QCoro::Task<bool> runRepair(BinaryType type);
    QCoro::Task<bool> runRepairUnlocked(BinaryType type);
    QCoro::Task<BinaryDownloadProgress> updateBinarySafelyUnlocked(BinaryProgressSink sink);
    void writeManagedManifestVersion(BinaryType type, const QString& version) const;
    std::optional<QString> readManagedManifestVersion() const;
    QString managedPath(BinaryType type) const;

    std::optional<QDateTime> readOptionalSkipTimestamp(BinaryType type) const;
    void markOptionalSkipped(BinaryType type) const;
    PreferencesStore& preferences() const;

    BinaryManagerOptions m_options;
    SharedHttpClient* m_http;
    BinaryDownloader m_downloader;
    ManagedToolsManifest m_manifest;
    std::shared_ptr<Clock> m_clock;
    QString m_binDir;

    std::map<BinaryType, std::unique_ptr<BinaryMutationGate>> m_mutationGates;
    std::map<BinaryType, int> m_installGenerations;
    std::map<BinaryType, QString> m_cachedPaths;
    std::map<BinaryType, BinaryLocation> m_cachedLocations;
    std::map<BinaryType, QString> m_cachedVersions;
    std::map<BinaryType, std::shared_ptr<RepairState>> m_repairInFlight;
    std::map<BinaryType, int> m_repairFailureStreak;
    std::shared_ptr<InitState> m_init;
};

} // namespace tarvo
