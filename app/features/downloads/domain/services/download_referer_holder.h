#pragma once

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/sniff_context.h"
#include "features/downloads/domain/repositories/download_referer_memory.h"

#include <QString>

#include <optional>

namespace tarvo {

// The process-wide memory of what the browser saw around media URLs (at most 32, oldest forgotten
// first), read together with the sniff context a call chain carries. The chain's own context wins
// over the stored one for its URL. Safe to use from any thread.
class DownloadRefererHolder {
public:
    static constexpr int kMaxEntries = 32;

    // Stores the context for url and returns it; nothing (and nothing stored) when url or referer
    // is empty. A replaced URL keeps its place in the eviction order.
    static std::optional<SniffContext> stamp(const QString& url, const QString& referer,
                                             const std::optional<QString>& title, SniffStampOptions options = {});
    static void remove(const QString& url);
    // Forgets every stored context.
    static void clear();

    // Exact lookups: only the chain's context for this very URL, or the entry stored under it.
    static std::optional<HeaderMap> lookupHeaders(const QString& url, const DownloadCallContext& call = {});
    static std::optional<QMap<QString, HeaderMap>> lookupRequestHeadersByOrigin(const QString& url,
                                                                               const DownloadCallContext& call = {});
    static bool isHlsManifest(const QString& url, const DownloadCallContext& call = {});

    // Tolerant lookups: exact first, then a context of the same host and path (query and fragment
    // never count).
    static std::optional<QString> lookup(const QString& url, const DownloadCallContext& call = {});
    static std::optional<QString> lookupTitle(const QString& url, const DownloadCallContext& call = {});
    static std::optional<QString> lookupThumbnail(const QString& url, const DownloadCallContext& call = {});

    // The title to show for a download of url: the page's title where the extracted one is only a
    // manifest or file name, the extracted one otherwise.
    static QString resolveExtractedTitle(const QString& url, const QString& extractedTitle,
                                         const DownloadCallContext& call = {});
};

// The process-wide memory, for the features that reach it through its interface.
class SharedDownloadRefererMemory final : public DownloadRefererMemory {
public:
    std::optional<SniffContext> stamp(const QString& url, const QString& referer, const std::optional<QString>& title,
                                      SniffStampOptions options) override;
    std::optional<QString> lookup(const QString& url, const DownloadCallContext& call) const override;
    std::optional<QString> lookupTitle(const QString& url, const DownloadCallContext& call) const override;
    std::optional<QString> lookupThumbnail(const QString& url, const DownloadCallContext& call) const override;
    std::optional<QMap<QString, HeaderMap>>
    lookupRequestHeadersByOrigin(const QString& url, const DownloadCallContext& call) const override;
    QString resolveExtractedTitle(const QString& url, const QString& extractedTitle,
                                  const DownloadCallContext& call) const override;
};

} // namespace tarvo
