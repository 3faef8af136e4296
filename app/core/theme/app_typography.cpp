/*
 * Turns the text styles into fonts and answers the brand's radii, the animation durations and the
 * asset paths. Radii and paths go through themeBrand() on each call, so a brand override shows in
 * the next read, while the family list and text theme are the same for every brand. Durations ask
 * the shared DesktopAppearance at call time, so a value kept by a caller can go stale.
 */
#include "core/theme/app_typography.h"

#include "core/config/brand_look.h"

#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"

namespace tarvo {

namespace {

QFont::Weight qtWeight(int weight)
{
    // Weights outside 100 to 900 are pulled to the nearer end: 950 becomes 900.
    return static_cast<QFont::Weight>(qBound(100, weight, 900));
}

const ScreensLook& look() { return brandLook(themeBrand()).screens; }

} // namespace

QFont AppTextStyle::font(const QFont& base) const
{
    // Starting from a copy keeps what the style doesn't set, such as italics. QFont has no line
    // height, so callers that lay out lines take it from lineSpacingPx().
    QFont f(base);
    f.setFamilies(AppTypography::fontFamilies());
    f.setPixelSize(qRound(size));
    f.setWeight(qtWeight(weight));
    if (letterSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

bool AppTypography::hasJoiningLetters(const QString& text)
{
    // UCS-4 joins surrogate pairs, so a cursive letter outside the basic plane is classified as
    // one character, not as two halves that join nothing.
    const QList<uint> codes = text.toUcs4();
    return std::any_of(codes.begin(), codes.end(), [](uint code) {
        const QChar::JoiningType joining = QChar::joiningType(char32_t(code));
        return joining == QChar::Joining_Dual || joining == QChar::Joining_Right || joining == QChar::Joining_Left;
    });
}

QFont AppTypography::monospace(const QFont& base, const QString& text)
{
    QFont f(base);
    if (!hasJoiningLetters(text))
        f.setFamilies({QStringLiteral("monospace")});
    return f;
}

QString AppTypography::fontFamily()
{
    return QStringLiteral("Inter");
}

const QStringList& AppTypography::fontFamilies()
{
    static const QStringList families{
        QStringLiteral("Inter"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"), QStringLiteral("Helvetica Neue"),
        QStringLiteral("Arial"), QStringLiteral("Hiragino Sans"), QStringLiteral("Yu Gothic"), QStringLiteral("Meiryo"),
        QStringLiteral("Apple SD Gothic Neo"), QStringLiteral("Malgun Gothic"), QStringLiteral("PingFang SC"),
        QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")};
    return families;
}

const AppTextTheme& AppTypography::textTheme()
{
    // Values fill the roles by position, in AppTextTheme's declaration order. A last entry of 0
    // sets the spacing to zero, while {} leaves it unset and font() then keeps the base font's.
    static const AppTextTheme theme{
        {700, 48, 1.2, 0}, {700, 40, 1.2, 0}, {600, 32, 1.2, {}},
        {600, 32, 1.2, {}}, {600, 28, 1.2, {}}, {600, 24, 1.2, {}},
        {600, 20, 1.2, {}}, {500, 16, 1.2, 0}, {500, 16, 1.2, 0},
        {400, 16, 1.5, 0}, {400, 16, 1.5, 0}, {400, 14, 1.5, 0},
        {500, 16, 1.5, 0}, {500, 14, 1.5, 0}, {500, 14, 1.5, 0}};
    return theme;
}

double AppRadius::card() { return look().cardRadius; }
double AppRadius::dialog() { return look().dialogRadius; }
double AppRadius::input() { return look().inputRadius; }
double AppRadius::button() { return look().buttonRadius; }
double AppRadius::chip() { return look().chipRadius; }

int AppTransitions::durationMs()
{
    // A static read by every animating widget, none of which is handed the container.
    return durationMs(standardMs);
}

int AppTransitions::durationMs(int ms)
{
    return DesktopAppearance::instance().animationsDisabled() ? 0 : ms;
}

QString AppAssets::brandFolder()
{
    return QStringLiteral("assets/brands/") + brandName(themeBrand());
}

QString AppAssets::logo()
{
    return brandFolder() + QStringLiteral("/logo.png");
}

QString AppAssets::logoMark()
{
    // A brand without a separate mark gets its full logo, so the path still names an image.
    return brandFolder() + (look().hasLogoMark ? QStringLiteral("/logo_mark.png") : QStringLiteral("/logo.png"));
}

QString AppAssets::trayIcon()
{
    return brandFolder() + QStringLiteral("/tray_icon_windows.ico");
}

} // namespace tarvo
