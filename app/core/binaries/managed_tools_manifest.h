#pragma once

#include "core/binaries/binary_type.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <map>
#include <optional>


namespace tarvo {

class SharedHttpClient;

// The manifest the maker's download host publishes: the only source of download URLs, digests and
// signatures of the managed tools. Fetched once per run after the first success.
class ManagedToolsManifest {
public:
    static constexpr std::chrono::milliseconds kFetchTimeLimit{15000};

    ManagedToolsManifest(SharedHttpClient* http, QUrl manifestUrl, ToolMinimumSizes minimumSizes = {});

    // The maker's download host and the manifest's address on it.
    static QString defaultDownloadHost();
    static QUrl defaultManifestUrl();

    const QUrl& manifestUrl() const { return m_url; }

    // The tool's release from the validated manifest, fetching and validating it first when none
    // is held. Throws what fetching or validation raises (FormatException, StateError,
    // TimeoutException, NetworkException).
    QCoro::Task<BinaryInfo> resolve(BinaryType type);

    // Validates a manifest document against the manifest URL's origin; throws FormatException.
    // An entry whose size is below the tool's minimum is invalid.
    static std::map<BinaryType, BinaryInfo> parse(const QByteArray& body, const QUrl& manifestUrl,
                                                  const ToolMinimumSizes& minimumSizes = {});

private:
    QCoro::Task<std::map<BinaryType, BinaryInfo>> fetchAndValidate();

    SharedHttpClient* m_http;
    QUrl m_url;
    ToolMinimumSizes m_minimumSizes;
    std::optional<std::map<BinaryType, BinaryInfo>> m_validated;
};

// Same origin as the pinned host: https, same host and same port.
bool isPinnedHttpsUrl(const QUrl& url, const QUrl& pinned);

} // namespace tarvo
