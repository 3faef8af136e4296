#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QHash>

#include <vector>

namespace tarvo {

// The creation instant of every record of a list, by row, kept beside the list between passes.
// Reading the instant of a local time asks the time zone each time (a file check in the C
// library), which over 100,000 records costs more than the rest of a filter-and-sort; records are
// never changed in place, so a record shared with the list seen last keeps the key it had.
class DownloadCreationKeys {
public:
    // The keys of `downloads`; only records not in the list seen last are read.
    void update(const DownloadList& downloads)
    {
        if (downloads.sharesSpineWith(m_list))
            return;
        std::vector<qint64> keys(size_t(downloads.size()));
        if (downloads.size() == m_list.size()) {
            // A change of a few records in place: the rest stand on the same rows.
            for (qsizetype i = 0; i < downloads.size(); ++i)
                keys[size_t(i)] = downloads.record(i) == m_list.record(i) ? m_keys[size_t(i)] : instantOf(downloads.at(i));
        } else {
            QHash<const DownloadEntity*, qint64> known;
            known.reserve(m_list.size());
            for (qsizetype i = 0; i < m_list.size(); ++i)
                known.insert(m_list.record(i).get(), m_keys[size_t(i)]);
            for (qsizetype i = 0; i < downloads.size(); ++i) {
                const auto at = known.constFind(downloads.record(i).get());
                keys[size_t(i)] = at != known.cend() ? *at : instantOf(downloads.at(i));
            }
        }
        m_list = downloads;
        m_keys = std::move(keys);
    }
    // Whether the keys stand for this very list.
    bool describes(const DownloadList& downloads) const { return downloads.sharesSpineWith(m_list); }
    qint64 at(qsizetype row) const { return m_keys[size_t(row)]; }

private:
    static qint64 instantOf(const DownloadEntity& d) { return d.createdAt.toMSecsSinceEpoch(); }

    DownloadList m_list;
    std::vector<qint64> m_keys;
};

} // namespace tarvo
