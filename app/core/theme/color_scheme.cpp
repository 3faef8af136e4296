#include "core/theme/color_scheme.h"

#include "core/theme/app_colors.h"

namespace tarvo {

namespace {

// Per-brand entries of the light scheme; the rest is equal in every brand.
struct LightBrandRoles {
    QRgb primary, primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer, surface, onSurface,
        surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant,
        outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

struct DarkBrandRoles {
    QRgb primary, onPrimary, primaryContainer, onPrimaryContainer, surface, onSurface, surfaceContainerLowest,
        surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant,
        outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
};

// Every on-colour is checked against its fill: a brand colour light enough to fail white text
// gets dark text instead, in whichever scheme it stands.
AppColorScheme readable(AppColorScheme s)
{
    for (auto [fill, on] : {std::pair{&AppColorScheme::primary, &AppColorScheme::onPrimary},
                            {&AppColorScheme::primaryContainer, &AppColorScheme::onPrimaryContainer},
                            {&AppColorScheme::secondary, &AppColorScheme::onSecondary},
                            {&AppColorScheme::secondaryContainer, &AppColorScheme::onSecondaryContainer},
                            {&AppColorScheme::tertiary, &AppColorScheme::onTertiary},
                            {&AppColorScheme::tertiaryContainer, &AppColorScheme::onTertiaryContainer},
                            {&AppColorScheme::error, &AppColorScheme::onError},
                            {&AppColorScheme::errorContainer, &AppColorScheme::onErrorContainer},
                            {&AppColorScheme::inverseSurface, &AppColorScheme::onInverseSurface}})
        s.*on = AppColors::onFill(s.*fill, s.*on);
    return s;
}

AppColorScheme makeLight(const LightBrandRoles& r)
{
    return readable(AppColorScheme{Brightness::light,
                          r.primary, 0xFFFFFFFF, r.primaryContainer, r.onPrimaryContainer,
                          0xFF546E7A, 0xFFFFFFFF, r.secondaryContainer, r.onSecondaryContainer,
                          0xFF7C3AED, 0xFFFFFFFF, 0xFFEDE9FE, 0xFF4C1D95,
                          0xFFB91C1C, 0xFFFFFFFF, 0xFFFEE2E2, 0xFF7F1D1D,
                          r.surface, r.onSurface,
                          0xFFFFFFFF, r.surfaceContainerLow, r.surfaceContainer, r.surfaceContainerHigh,
                          r.surfaceContainerHighest,
                          r.onSurfaceVariant, r.outline, r.outlineVariant,
                          r.inverseSurface, r.onInverseSurface, r.inversePrimary, r.surfaceTint,
                          0xFF000000, 0xFF000000});
}

AppColorScheme makeDark(const DarkBrandRoles& r)
{
    return readable(AppColorScheme{Brightness::dark,
                          r.primary, r.onPrimary, r.primaryContainer, r.onPrimaryContainer,
                          0xFF90A4AE, 0xFF1E2D35, 0xFF37474F, 0xFFCFD8DC,
                          0xFFA78BFA, 0xFF4C1D95, 0xFF5B21B6, 0xFFEDE9FE,
                          0xFFFF8A8C, 0xFFFFFFFF, 0xFF991B1B, 0xFFFEE2E2,
                          r.surface, r.onSurface,
                          r.surfaceContainerLowest, r.surfaceContainerLow, r.surfaceContainer, r.surfaceContainerHigh,
                          r.surfaceContainerHighest,
                          r.onSurfaceVariant, r.outline, r.outlineVariant,
                          r.inverseSurface, r.onInverseSurface, r.inversePrimary, r.surfaceTint,
                          0xFF000000, 0xFF000000});
}

const AppColorScheme kTarvoLight = makeLight({0xFF8D021F, 0xFFFCDDE3, 0xFF3B0010, 0xFFE0E7EC, 0xFF1E2D35, 0xFFF7F8FA,
                                              0xFF1B1C1F, 0xFFF2F4F6, 0xFFECEFF2, 0xFFE5E9ED, 0xFFDDE3E8, 0xFF4B5159,
                                              0xFFAEB7C2, 0xFFD8DEE5, 0xFF202127, 0xFFF7F4F5, 0xFFF48B9B, 0xFF8D021F});
const AppColorScheme kCorvantaLight = makeLight({0xFF0066CC, 0xFFD6E8FF, 0xFF001D3A, 0xFF00BDFD, 0xFF001D3A, 0xFFF5F6F8,
                                                 0xFF181C1E, 0xFFF1F4F7, 0xFFEBEEF1, 0xFFE5E8EB, 0xFFE0E3E6, 0xFF2F3640,
                                                 0xFF8E97A1, 0xFFC1C6D5, 0xFF282A2E, 0xFFF2F4F7, 0xFF8DD6FF, 0xFF0066CC});
const AppColorScheme kNorpeqxLight = makeLight({0xFF0055B9, 0xFFDBEAFE, 0xFF002438, 0xFFE0E7EC, 0xFF1E2D35, 0xFFF6F6F6,
                                                0xFF002438, 0xFFF2F4F6, 0xFFECEFF2, 0xFFE5E9ED, 0xFFDDE3E8, 0xFF385261,
                                                0xFFAEB7C2, 0xFFD8DEE5, 0xFF202127, 0xFFF7F4F5, 0xFF8FC5FF, 0xFF0055B9});
const AppColorScheme kPelkinLight = makeLight({0xFF0055B9, 0xFFDBEAFE, 0xFF002438, 0xFFE0E7EC, 0xFF1E2D35, 0xFFF6F6F6,
                                               0xFF08111F, 0xFFF2F4F6, 0xFFECEFF2, 0xFFE5E9ED, 0xFFDDE3E8, 0xFF385261,
                                               0xFFAEB7C2, 0xFFD8DEE5, 0xFF202127, 0xFFF7F4F5, 0xFF8FC5FF, 0xFF0055B9});

const AppColorScheme kTarvoDark = makeDark({0xFFF08EA0, 0xFF3F0010, 0xFF7A071F, 0xFFFFD9DF, 0xFF111216, 0xFFF7F4F5,
                                            0xFF07080A, 0xFF18191E, 0xFF202127, 0xFF292A31, 0xFF33333D, 0xFFC0BBC0,
                                            0xFF6B626D, 0xFF464650, 0xFFF7F4F5, 0xFF111216, 0xFF8D021F, 0xFFF08EA0});
const AppColorScheme kCorvantaDark = makeDark({0xFF8DD6FF, 0xFF003549, 0xFF004A99, 0xFFD6E8FF, 0xFF141618, 0xFFF2F4F7,
                                               0xFF0D0E10, 0xFF1E2023, 0xFF282A2E, 0xFF32353A, 0xFF3D4045, 0xFFBCC8D1,
                                               0xFF5A6169, 0xFF3D4850, 0xFFF2F4F7, 0xFF141618, 0xFF0066CC, 0xFF8DD6FF});
const AppColorScheme kNorpeqxDark = makeDark({0xFF4EA1FF, 0xFF002438, 0xFF173A62, 0xFFCCE8FE, 0xFF141414, 0xFFEBEBEB,
                                              0xFF0F0F10, 0xFF151516, 0xFF1B1B1C, 0xFF222224, 0xFF2A2A2C, 0xFFB8B8BA,
                                              0xFF4A4A4C, 0xFF3A3A3C, 0xFFEBEBEB, 0xFF141414, 0xFF0055B9, 0xFF4EA1FF});
const AppColorScheme kPelkinDark = makeDark({0xFF4EA1FF, 0xFF002438, 0xFF173A62, 0xFFCCE8FE, 0xFF141414, 0xFFF4F6F8,
                                             0xFF0F0F10, 0xFF151516, 0xFF1B1B1C, 0xFF222224, 0xFF2A2A2C, 0xFFB8B8BA,
                                             0xFF4A4A4C, 0xFF3A3A3C, 0xFFEBEBEB, 0xFF141414, 0xFF0055B9, 0xFF4EA1FF});

// Maximum-contrast schemes around the blue seeds 0xFF1D4ED8 (light) and 0xFF93C5FD (dark): text
// and outlines at or near black on light and white on dark, containers dark enough to carry white
// text (and the reverse in the dark scheme).
const AppColorScheme kHighContrastLight{Brightness::light,
                                        0xFF00227A, 0xFFFFFFFF, 0xFF1D3A9E, 0xFFFFFFFF,
                                        0xFF1C2438, 0xFFFFFFFF, 0xFF3A4358, 0xFFFFFFFF,
                                        0xFF3A1146, 0xFFFFFFFF, 0xFF5B2E68, 0xFFFFFFFF,
                                        0xFF600004, 0xFFFFFFFF, 0xFF98000A, 0xFFFFFFFF,
                                        0xFFFAF8FF, 0xFF000000,
                                        0xFFFFFFFF, 0xFFF3F2FB, 0xFFE8E7F0, 0xFFDCDBE4, 0xFFD0D0D9,
                                        0xFF000000, 0xFF262A35, 0xFF444854,
                                        0xFF2F3036, 0xFFFFFFFF, 0xFFB5C4FF, 0xFF00227A,
                                        0xFF000000, 0xFF000000};
const AppColorScheme kHighContrastDark{Brightness::dark,
                                       0xFFEDF0FF, 0xFF000000, 0xFFB1C5FF, 0xFF000B2E,
                                       0xFFEDF0FF, 0xFF000000, 0xFFBAC3DC, 0xFF040B1E,
                                       0xFFFFEBFF, 0xFF000000, 0xFFE5B8EF, 0xFF1C0026,
                                       0xFFFFECE9, 0xFF000000, 0xFFFFAEA4, 0xFF220001,
                                       0xFF121318, 0xFFFFFFFF,
                                       0xFF000000, 0xFF1E1F25, 0xFF2A2A30, 0xFF35353B, 0xFF404046,
                                       0xFFFFFFFF, 0xFFEEEEFA, 0xFFC0C2CE,
                                       0xFFE3E1E9, 0xFF000000, 0xFF1D3A9E, 0xFFEDF0FF,
                                       0xFF000000, 0xFF000000};

} // namespace

const AppColorScheme& AppColorScheme::light(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return kTarvoLight;
    case Brand::corvanta: return kCorvantaLight;
    case Brand::norpeqx: return kNorpeqxLight;
    default: return kPelkinLight;
    }
}

const AppColorScheme& AppColorScheme::dark(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return kTarvoDark;
    case Brand::corvanta: return kCorvantaDark;
    case Brand::norpeqx: return kNorpeqxDark;
    default: return kPelkinDark;
    }
}

const AppColorScheme& AppColorScheme::highContrast(Brightness brightness)
{
    return brightness == Brightness::light ? kHighContrastLight : kHighContrastDark;
}

} // namespace tarvo
