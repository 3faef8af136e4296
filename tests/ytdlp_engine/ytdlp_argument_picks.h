#pragma once
// The options of one kind picked out of a download run's yt-dlp command line, in the order given,
// each with its value where it takes one, so a test compares them alone.
#include "features/downloads/data/datasources/yt_dlp_arguments.h"

#include <QSet>
#include <QStringList>

namespace tarvo::test {

inline QStringList argumentsAmong(const YtDlpDownloadRequest& request, const QSet<QString>& flags,
                                  const QSet<QString>& withValue)
{
    const YtDlpRunFiles files{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("/w/path"), QStringLiteral("/w/ids")};
    const QStringList all = YtDlpArguments::download(request, QStringLiteral("/w"), files, std::nullopt);
    QStringList kept;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (flags.contains(all[i]))
            kept << all[i];
        else if (withValue.contains(all[i]) && i + 1 < all.size())
            kept << all[i] << all[i + 1];
    }
    return kept;
}

} // namespace tarvo::test
