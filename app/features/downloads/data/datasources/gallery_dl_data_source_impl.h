#pragma once

#include "core/binaries/binary_type.h"
#include "core/process/process_helper.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/engines/download_native_data_source.h"
#include "features/downloads/domain/repositories/gallery_dl_data_source.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"

#include <QHash>
#include <chrono>
#include <QSet>

#include <functional>
#include <memory>

class QProcess;

namespace tarvo {

class BinaryManager;

using TikTokInfoRefresher = std::function<QCoro::Task<GalleryDlInfo>(QString url, std::optional<QString> proxyUrl)>;

// Time limits of a direct fetch over HTTP.
struct DirectFetchLimits {
    std::chrono::milliseconds connect{20000};   // from the first connection attempt until the request is sent
    std::chrono::milliseconds open{25000};      // from the start until the request is sent
    std::chrono::milliseconds inactivity{30000}; // waiting for the head, and between two body chunks
};

struct GalleryDlDataSourceDependencies {
    // Where a tool lives (none when missing), and a repair of it (true when healthy afterwards).
    std::function<QCoro::Task<std::optional<QString>>(BinaryType)> binaryPath;
    std::function<QCoro::Task<bool>(BinaryType)> triggerRepair;
    std::shared_ptr<DownloadNativeDataSource> native; // may be null
    TikTokInfoRefresher tiktokInfoRefresher;
    TimeSource clock = systemTimeSource();
    DirectFetchLimits directFetchLimits;

    static GalleryDlDataSourceDependencies fromBinaryManager(BinaryManager& manager);
};

// The file content of gallery-dl's private proxy configuration; none for a blank proxy; throws
// FormatException "invalid_proxy_url" for a proxy that does not normalise.
std::optional<QString> buildGalleryDlProxyConfigContents(const std::optional<QString>& proxyUrl);
// The text with the proxy's user information (plain and percent-decoded) shown as "***@".
QString redactGalleryDlProxyCredentials(const QString& text, const std::optional<QString>& proxyUrl);
// The TikTok post address test (the TikTok domain or any subdomain).
bool isTikTokUrl(const QString& url);

namespace gallery_dl_internal {
struct TikTokSelector {
    QString kind; // video, video_hd, video_sd, video_watermark, audio, photo
    std::optional<int> photoNumber;
    bool operator==(const TikTokSelector&) const = default;
};
std::optional<TikTokSelector> parseTikTokSelector(const std::optional<QString>& range);
// absent: not a browser range; empty: nothing valid to fetch.
std::optional<QList<int>> parseBrowserBatchRange(const std::optional<QString>& range, int expectedItemCount);
QString processKey(const QString& outputFilename, const std::optional<QString>& range, const QString& url);
std::optional<QString> extractErrorMessage(const QString& errorText);
GalleryDlException parseError(const QString& stderrText, bool tiktokPhotoWithoutCookies = false);
QString truncate(const QString& text, int limit);
QStringList cookieArguments(const std::optional<QString>& cookiesFile, const std::optional<QString>& cookiesFromBrowser);
QStringList audioExtractionArgs(std::optional<int> bitrateKbps, const QString& format, const QString& input,
                                const QString& output);
QString safeExtension(const QString& extension);
std::optional<QString> normalizedAudioFormat(const std::optional<QString>& format);
} // namespace gallery_dl_internal

// The option of a gallery-dl whose --help reads so that takes a JSON configuration file.
QString galleryDlConfigFlagFromHelp(const QString& helpText);

// A written proxy configuration: its private folder goes when the run ends.
struct GalleryDlProxyConfig {
    QString filePath;
    QString folder;
    void remove() const;
};

class GalleryDlDataSourceImpl : public GalleryDlDataSource {
public:
    explicit GalleryDlDataSourceImpl(GalleryDlDataSourceDependencies dependencies);
    ~GalleryDlDataSourceImpl() override;

    QCoro::Task<void> initialize();
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<GalleryDlInfo> extractInfo(QString url, std::optional<QString> cookiesFile,
                                           std::optional<QString> cookiesFromBrowser,
                                           std::optional<QString> proxyUrl = std::nullopt) override;
    void rememberResolvedInfo(const QString& url, const GalleryDlInfo& info,
                              const std::optional<QString>& proxyUrl = std::nullopt) override;
    QCoro::Task<GalleryDlInfo> resolveTikTokInfo(QString url, std::optional<QString> proxyUrl = std::nullopt) override;
    QCoro::Task<InstagramProfilePage> extractInstagramProfilePage(QString url, std::optional<QString> cookiesFile,
                                                                  std::optional<QString> cookiesFromBrowser, int startIndex,
                                                                  int endIndex,
                                                                  std::optional<QString> proxyUrl = std::nullopt) override;
    QCoro::Task<GalleryDlFinalEvent> downloadWithProgress(GalleryDlDownloadRequest request,
                                                          GalleryDlProgressSink onProgress = {}) override;
    QCoro::Task<void> cancelDownloadForPlan(QString outputFilename, std::optional<QString> range, QString url) override;

    // Whether a gallery-dl process runs under the key (tests and the gallery monitor).
    bool hasRunningProcess(const QString& key) const { return m_runningProcesses.contains(key); }
    int rememberedAudioRecoveries() const { return static_cast<int>(m_audioRecoveries.size()); }

    // A proxy configuration in a fresh private folder; none without a proxy.
    static std::optional<GalleryDlProxyConfig> writeProxyConfig(const std::optional<QString>& proxyUrl);
    static ProcessEnvironment buildEnvironment(const std::optional<QString>& ffmpegPath = std::nullopt);

private:
    struct ResolvedGalleryInfo {
        GalleryDlInfo info;
        QDateTime storedAt;
    };
    struct DirectDownloadHandle {
        QString partialFile;
        std::function<void()> cancel;
    };
    struct AudioExtractionRecovery {
        QStringList sourceFiles;
        QStringList convertedFiles;
    };
    struct FetchTarget {
        GalleryDlItem item;
        QString baseName;
        QString key;
    };

    QCoro::Task<GalleryDlInfo> extractInfoAtDepth(QString url, std::optional<QString> cookiesFile,
                                                  std::optional<QString> cookiesFromBrowser,
                                                  std::optional<QString> proxyUrl, int depth);

    // Remembered results.
    static QString resolvedKey(const QString& url, const std::optional<QString>& proxyUrl);
    std::shared_ptr<ResolvedGalleryInfo> freshEntry(const QString& url, const std::optional<QString>& proxyUrl);
    std::optional<GalleryDlItem> resolvedItem(const QString& url, int index, const std::optional<QString>& proxyUrl);
    std::optional<GalleryDlItem> resolvedTikTokItem(const QString& url, const gallery_dl_internal::TikTokSelector& selector,
                                                    const std::optional<QString>& proxyUrl);
    QCoro::Task<std::optional<GalleryDlItem>> refreshResolvedItem(QString url, int index, std::optional<QString> cookiesFile,
                                                                  std::optional<QString> cookiesFromBrowser,
                                                                  std::optional<QString> proxyUrl);
    QCoro::Task<std::optional<GalleryDlItem>> refreshResolvedTikTokItem(QString url, gallery_dl_internal::TikTokSelector selector,
                                                                        std::optional<QString> proxyUrl);
    std::optional<QList<GalleryDlItem>> resolvedItems(const QString& url, const std::optional<QString>& proxyUrl);

    // Roads of a download.
    QCoro::Task<GalleryDlFinalEvent> runGalleryDl(GalleryDlDownloadRequest request, QString key, QString audioKey,
                                                  std::optional<QString> handedOverMessage);
    // The final event, or none when the road gave up (its last message in lastMessage).
    QCoro::Task<std::optional<GalleryDlFinalEvent>> runSingleItem(GalleryDlDownloadRequest request, QString key,
                                                                  QString audioKey,
                                                                  std::optional<gallery_dl_internal::TikTokSelector> selector,
                                                                  std::optional<int> number,
                                                                  std::shared_ptr<std::optional<QString>> lastMessage,
                                                                  GalleryDlProgressSink onProgress);
    QCoro::Task<GalleryDlFinalEvent> runBrowserCollection(GalleryDlDownloadRequest request, QString key,
                                                          std::optional<QList<int>> numbers, GalleryDlProgressSink onProgress);
    // One item fetch; never fails for a transfer failure.
    QCoro::Task<GalleryDlFinalEvent> downloadDirectItem(GalleryDlDownloadRequest request, FetchTarget target,
                                                        GalleryDlProgressSink onProgress);
    QCoro::Task<QString> fetchOverHttp(GalleryDlDownloadRequest request, FetchTarget target, QString finalPath,
                                       QString partialPath, GalleryDlProgressSink onProgress);
    QCoro::Task<std::optional<GalleryDlFinalEvent>> fetchOverNative(GalleryDlDownloadRequest request, FetchTarget target,
                                                                    QString finalPath, QString partialPath, QString proxy,
                                                                    GalleryDlProgressSink onProgress);

    // Audio extraction.
    QCoro::Task<GalleryDlFinalEvent> completeWithOptionalAudioExtraction(std::optional<int> bitrate,
                                                                         std::optional<QString> audioFormat,
                                                                         std::optional<QString> ffmpegPath, QStringList files,
                                                                         QString audioKey,
                                                                         QStringList previouslyConvertedPaths = {});
    QCoro::Task<std::optional<QString>> resolveFfmpegPath(std::optional<QString> ffmpegPath);
    void rememberAudioExtractionRecovery(const QString& key, const QStringList& converted, const QStringList& remaining);
    std::optional<AudioExtractionRecovery> takeAudioExtractionRecovery(const QString& key);

    // The option that hands gallery-dl a JSON configuration file, asked of the program once.
    QCoro::Task<QString> configFileFlag(QString executable);
    // The arguments that hand it the run's configuration file; none without one.
    QCoro::Task<QStringList> configFileArguments(QString executable, std::optional<GalleryDlProxyConfig> config);

    QCoro::Task<void> cancelProcessKey(QString key);
    QCoro::Task<void> killProcess(QString key);

    GalleryDlDataSourceDependencies m_deps;
    std::optional<QString> m_galleryDlPath;
    bool m_initialized = false;
    QHash<QString, QString> m_configFlags;
    QHash<QString, std::shared_ptr<ResolvedGalleryInfo>> m_resolvedInfos;
    struct RunningProcess {
        std::shared_ptr<QProcess> process;
        std::shared_ptr<bool> killed; // set when a cancel ended it
    };
    QHash<QString, RunningProcess> m_runningProcesses;
    QHash<QString, DirectDownloadHandle> m_directDownloads;
    QSet<QString> m_cancelledDirectDownloads;
    QList<std::pair<QString, AudioExtractionRecovery>> m_audioRecoveries;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
