/*
 * Classifies an address from its text alone: one check asks the media page detector, the other
 * looks only at how the path ends.
 */
#include "features/browser/domain/browser_download_target.h"

#include "features/browser/domain/video_url_detector.h"

#include <QStringList>
#include <QUrl>

namespace tarvo {

bool BrowserDownloadTarget::isContentPage(const QString& url) { return VideoUrlDetector::detect(url).isMediaPage; }

bool BrowserDownloadTarget::isSpecificArticlePage(const QString& url)
{
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    if (path.endsWith(u".html") || path.endsWith(u".htm"))
        return true;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    // A slug such as "a-long-headline-slug" has exactly 20 characters and passes. The empty test
    // comes first because last() needs at least one segment.
    return !segments.isEmpty() && segments.last().size() >= 20;
}

} // namespace tarvo
