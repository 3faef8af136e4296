#include "core/config/brand_look.h"

namespace tarvo {

namespace {

const BrandLook tarvoLook{
    .home = {},
    .screens = {},
};

const BrandLook corvantaLook{
    .home = {},
    .screens = {},
};

const BrandLook norpeqxLook{
    .home = {},
    .screens = {},
};

const BrandLook pelkinLook{
    .home = {},
    .screens = {},
};

} // namespace

const BrandLook& brandLook(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return tarvoLook;
    case Brand::corvanta: return corvantaLook;
    case Brand::norpeqx: return norpeqxLook;
    case Brand::pelkin: return pelkinLook;
    }
    return pelkinLook;
}

} // namespace tarvo
