/*
 * Collects the normalised links of a download list into a set and answers lookups against it.
 * Stored and queried links pass through the same normaliser, so two spellings match exactly when
 * it brings them to one text.
 */
#include "features/downloads/domain/entities/download_url_identity_index.h"

#include "core/utils/url_normalizer.h"

namespace tarvo {

DownloadUrlIdentityIndex DownloadUrlIdentityIndex::fromDownloads(const DownloadList& downloads)
{
    DownloadUrlIdentityIndex index;
    for (const DownloadEntity& d : downloads) {
        for (const QString& link : {d.url, d.sourceUrl}) {
            // A link that normalises to nothing is left out.
            const QString normalized = UrlNormalizer::normalize(link);
            if (!normalized.isEmpty())
                index.m_identities.insert(normalized);
        }
    }
    return index;
}

bool DownloadUrlIdentityIndex::contains(const QString& url) const
{
    const QString normalized = UrlNormalizer::normalize(url);
    return !normalized.isEmpty() && m_identities.contains(normalized);
}

} // namespace tarvo
