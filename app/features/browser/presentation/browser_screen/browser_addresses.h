#pragma once

#include "features/browser/domain/address_bar.h"

#include <QString>

namespace tarvo {

// The address field never shows about:blank.
inline QString shownAddress(const QString& url)
{
    const QString trimmed = url.trimmed();
    return trimmed == u"about:blank" ? QString() : trimmed;
}

// A tab loads web pages and the blank page only: a javascript:, file: or data: address from a
// bookmark, a tile or another subsystem would run in the current page or open local files.
inline bool isLoadableBrowserAddress(const QString& url)
{
    return url == u"about:blank" || isHttpWebAddress(url);
}

} // namespace tarvo
