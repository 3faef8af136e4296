#pragma once

// What the home header's command bar is laid out by: where its controls go at a width, the
// brand's measures, and the text of a command's count badge.

#include "core/config/brand_config.h"

#include <QRect>
#include <QString>

namespace tarvo {

// Where the command bar's controls go at a given width.
struct CommandBarLayout {
    bool stacked = false;
    QRect field, download, history, batch;
    int height = 0;

    bool operator==(const CommandBarLayout&) const = default;
};

// The brand-dependent measures of the command bar.
struct CommandBarMetrics {
    int controlHeight = 64;
    int ctaBaseWide = 280;
    int ctaBaseNarrow = 220;
    int gap = 8;
    int minFieldWidth = 240;
    bool outlinedBatch = false;
    bool titleRow = true;
    // An empty input makes the download button open the browser.
    bool emptyInputOpensBrowser = true;

    static CommandBarMetrics forBrand(Brand brand, bool largeText);
};

// A command's count badge: empty for none, "99+" from a hundred.
QString commandBadgeText(int count);

} // namespace tarvo
