/*
 * Decides from the host alone which extra work a page gets; an address without a readable host
 * counts as an ordinary site.
 */
#include "features/browser/domain/browser_page_work_policy.h"

#include <QUrl>

namespace tarvo {

bool BrowserPageWorkPolicy::isYouTubeUrl(const QString& url)
{
    const QString host = QUrl(url).host().toLower();
    if (host.isEmpty())
        return false;
    // The added dot lets "m.youtube.com" match but not "notyoutube.com".
    for (const QLatin1String domain : {QLatin1String("youtube.com"), QLatin1String("youtu.be")})
        if (host == domain || host.endsWith(u'.' + QString(domain)))
            return true;
    return false;
}

BrowserPageWorkPolicy BrowserPageWorkPolicy::forUrl(const QString& url)
{
    if (isYouTubeUrl(url))
        return {false, false, false};
    return {};
}

} // namespace tarvo
