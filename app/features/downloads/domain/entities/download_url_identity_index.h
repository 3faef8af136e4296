#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tarvo {

// The normalised links (url and source url) that already have a download. Equal indexes let
// dependants skip work when the downloads change but their links do not.
class DownloadUrlIdentityIndex {
public:
    DownloadUrlIdentityIndex() = default;
    static DownloadUrlIdentityIndex fromDownloads(const DownloadList& downloads);

    // False for a link whose normalised form is empty.
    bool contains(const QString& url) const;
    const QSet<QString>& identities() const { return m_identities; }
    bool operator==(const DownloadUrlIdentityIndex&) const = default;

private:
    QSet<QString> m_identities;
};

inline size_t qHash(const DownloadUrlIdentityIndex& index, size_t seed = 0)
{
    return qHashRangeCommutative(index.identities().cbegin(), index.identities().cend(), seed);
}

} // namespace tarvo
