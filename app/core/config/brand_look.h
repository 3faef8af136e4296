#pragma once

#include "core/config/brand_config.h"

namespace tarvo {

// What each brand changes in a screen: a size, a flag, a text key, a colour role. A screen reads its
// switch here rather than comparing the brand's name, so that every difference between the brands
// is seen in one table (brand_look.cpp) and a new brand is one more row of it. A field's default is
// the value most brands share; a brand's row names only where it differs.
struct HomeLook {
};

struct ScreensLook {
};

struct BrandLook {
    // The home screen, its header, list and download manager, and the downloads feature's widgets.
    HomeLook home;
    // The shell (rail, top strip, scaffold), start-up, settings, support, the studio, capture and
    // the other screens.
    ScreensLook screens;
};

const BrandLook& brandLook(Brand brand);
inline const BrandLook& currentBrandLook() { return brandLook(BrandConfig::current().brand()); }

} // namespace tarvo
