/*
 * Holds the fixed colour set of each brand and decides which brand the UI draws with. An override
 * kept in one function-local static wins over the build's brand, and themeBrand() reads it afresh
 * on each call. The sets are constants, so forBrand() can hand out references that stay valid
 * while the program runs.
 */
#include "core/theme/brand_colors.h"

namespace tarvo {

namespace {

std::optional<Brand>& brandOverride()
{
    static std::optional<Brand> brand;
    return brand;
}

// The top byte is alpha: 0x14 is 20 of 255, about 8 percent, and 0x38 is 56 of 255, about 22
// percent.
constexpr QRgb kBlack008 = 0x14000000;
constexpr QRgb kWhite006 = 0x0FFFFFFF;
constexpr QRgb kWhite008 = 0x14FFFFFF;
constexpr QRgb kWhite022 = 0x38FFFFFF;

// Colours fill BrandColors by position, 31 required ones and then 14 optional ones. A field added
// or moved in the struct must move in all four sets, since the values share a type and a shift
// would still compile.
const BrandColors kTarvo{
    0xFF8D021F, 0xFF5E0115, 0xFFD73555, 0xFFF4A7B5, 0xFF4B5159, 0xFFF7F8FA, 0xFFFFFFFF, 0xFFF7F4F5,
    0xFFC0BBC0, 0xFF111216, 0xFF202127, 0xFF07080A, 0xFFEEF1F4, 0xFF07080A, 0xFF18191E, 0xFF24252C,
    0xFF2A1620, 0xFF2D2E36, 0xFF464650, 0xFFC0BBC0, 0xFFC0BBC0, 0xFF5A5360, 0xFF260B15, 0xFF18191E,
    0x24FFFFFF, 0xFFF7F4F5, 0xFFC0BBC0, 0xFFD73555, 0xFF8D021F, kBlack008, kBlack008,
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

const BrandColors kCorvanta{
    0xFF0066CC, 0xFF0041CC, 0xFF03BEFE, 0xFF7DB1FF, 0xFF2F3640, 0xFFF5F6F8, 0xFFFFFFFF, 0xFFF2F4F7,
    0xFFBCC8D1, 0xFF141618, 0xFF282A2E, 0xFF0D0E10, 0xFFEBEEF1, 0xFF0D0F11, 0xFF1C2026, 0xFF252B32,
    0xFF1B2D42, 0xFF1E2328, 0xFF2E3640, 0xFFBCC8D1, 0xFFBCC8D1, 0xFF2A3038, 0xFF0A2438, 0xFF1C2026,
    0x24FFFFFF, 0xFFF2F4F7, 0xFFBCC8D1, 0xFF03BEFE, 0xFF0066CC, kBlack008, kBlack008,
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

const BrandColors kNorpeqx{
    0xFF0055B9, 0xFF004199, 0xFF4EA1FF, 0xFF8FC5FF, 0xFF385261, 0xFFF6F6F6, 0xFFFFFFFF, 0xFFEBEBEB,
    0xFFB8B8BA, 0xFF141414, 0xFF1B1B1C, 0xFF0F0F10, 0xFFF1F5F9, 0xFF141414, 0xFF1B1B1C, 0xFF2A2A2C,
    0xFF18283B, 0xFF2D2D2E, 0xFF3A3A3C, 0xFFB8B8BA, 0xFFB8B8BA, 0xFF4A4A4C, 0xFF172A40, 0xFF1B1B1C,
    0x24FFFFFF, 0xFFEBEBEB, 0xFFB8B8BA, 0xFF4EA1FF, 0xFF0055B9, kBlack008, kBlack008,
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

// Its call-to-action hover overlays are white and lighten the fill, where the other three sets
// darken it with black.
const BrandColors kPelkin{
    0xFF0055B9, 0xFF004199, 0xFF4EA1FF, 0xFF8FC5FF, 0xFF5E6D88, 0xFFFBFCFE, 0xFFFFFFFF, 0xFFF4F6F8,
    0xFF93A4BC, 0xFF06111F, 0xFF0D1B2E, 0xFF050D1B, 0xFFF1F5FB, 0xFF06111F, 0xFF0D1B2E, 0xFF132844,
    0xFF18283B, 0xFF243A56, 0xFF243A56, 0xFF93A4BC, 0xFF93A4BC, 0xFF243A56, 0xFF172A40, 0xFF050D1B,
    0xFF243A56, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0865F2, 0xFF0865F2, kWhite006, kWhite008,
    0xFFFBFCFE, 0xFF06111F, 0xFF132844, 0xFF050D1B, 0xFF0D1B2E, 0xFF243A56, kWhite022, 0xFF5E6D88,
    0xFFFFFFFF, 0xFFF4F8FF, 0xFFB7D0F8, 0xFF061A47, 0xFF0865F2, 0xFFF1F5FB};

} // namespace

Brand themeBrand()
{
    return brandOverride().value_or(BrandConfig::current().brand());
}

void setThemeBrandOverride(std::optional<Brand> brand)
{
    // An empty value returns to the build's brand. Nothing is notified here, so colours already
    // copied out stay as they were.
    brandOverride() = brand;
}

const BrandColors& BrandColors::forBrand(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return kTarvo;
    case Brand::corvanta: return kCorvanta;
    case Brand::norpeqx: return kNorpeqx;
    // Because of this default, a brand newly added to the enum takes these colours without a
    // compiler warning.
    default: return kPelkin;
    }
}

} // namespace tarvo
