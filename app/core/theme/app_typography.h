#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include <optional>

namespace tarvo {

// A named text style: weight (100..900), size in logical pixels, line height as a multiple of the
// size and a letter spacing that is either 0 or unset (unset keeps the surrounding spacing).
struct AppTextStyle {
    int weight = 400;
    double size = 16;
    double lineHeight = 1.5;
    std::optional<double> letterSpacing;
    bool operator==(const AppTextStyle&) const = default;

    // The style as a font: the family, its fallbacks, pixel size and weight; letter spacing only
    // when set, so an unset one keeps the base font's.
    QFont font(const QFont& base = QFont()) const;
    // Pixels between baselines.
    double lineSpacingPx() const { return size * lineHeight; }
};

// The fifteen text roles of the text theme.
struct AppTextTheme {
    AppTextStyle displayLarge, displayMedium, displaySmall;
    AppTextStyle headlineLarge, headlineMedium, headlineSmall;
    AppTextStyle titleLarge, titleMedium, titleSmall;
    AppTextStyle bodyLarge, bodyMedium, bodySmall;
    AppTextStyle labelLarge, labelMedium, labelSmall;
};

class AppTypography {
public:
    AppTypography() = delete;

    static QString fontFamily();
    // "Inter", then the fallbacks in order.
    static const QStringList& fontFamilies();
    static const AppTextTheme& textTheme();

    static AppTextStyle metadata() { return font(500, 14, 1.5, 0); }
    static AppTextStyle briefingCardSubtitle() { return metadata(); }
    static AppTextStyle platformName() { return font(500, 14, 1.5); }
    static AppTextStyle input() { return font(400, 16, 1.5, 0); }
    static AppTextStyle inputHint() { return input(); }
    static AppTextStyle buttonPrimary() { return font(600, 16, 1.5, 0); }
    static AppTextStyle buttonSecondary() { return font(500, 16, 1.5, 0); }
    static AppTextStyle sectionHeader() { return font(600, 16, 1.2, 0); }
    static AppTextStyle fileName() { return font(500, 16, 1.5); }
    static AppTextStyle navItem() { return fileName(); }
    static AppTextStyle navItemSelected() { return font(600, 16, 1.5); }
    static AppTextStyle statusBadge() { return font(600, 12, 1.5, 0); }
    static AppTextStyle mini() { return statusBadge(); }
    static AppTextStyle briefingMicroBadge() { return font(900, 12, 1.4, 0); }
    static AppTextStyle appBarTitle() { return font(600, 20, 1.2); }

    // The font family "monospace" over a base font, for a text whose characters stand in cells of
    // equal width. A text holding letters that join their neighbours (Arabic) keeps the base font's
    // families: a fixed-pitch face gives each of those letters a cell as wide as a Latin one, which
    // pulls a word's letters apart as if they were spaced.
    static QFont monospace(const QFont& base, const QString& text);
    // Whether the text holds a letter that joins its neighbours (Arabic, Syriac, N'Ko and the other
    // cursive scripts).
    static bool hasJoiningLetters(const QString& text);

private:
    static AppTextStyle font(int weight, double size, double lineHeight, std::optional<double> spacing = std::nullopt)
    {
        return AppTextStyle{weight, size, lineHeight, spacing};
    }
};

// Corner radii of the theme brand, in logical pixels.
class AppRadius {
public:
    AppRadius() = delete;
    static double card();
    static double dialog();
    static double input();
    static double button();
    static double chip();
    static constexpr double checkbox = 2;
};

// Durations of the shared transitions.
class AppTransitions {
public:
    AppTransitions() = delete;
    static constexpr int standardMs = 200;
    static constexpr int pageForwardMs = 250;
    static constexpr int pageReverseMs = 200;
    // 200 ms, or 0 while the desktop asks for no animations.
    static int durationMs();
    // ms, or 0 while the desktop asks for no animations.
    static int durationMs(int ms);
};

// Paths of the theme brand's image assets ("assets/brands/<brand>/...") and where they are embedded.
class AppAssets {
public:
    AppAssets() = delete;
    static QString brandFolder();
    static QString logo();
    static QString logoMark();
    static QString trayIcon();
    // The embedded resource of an asset path (":/assets/...").
    static QString resource(const QString& assetPath) { return QStringLiteral(":/") + assetPath; }
};

// A font made larger or smaller by a factor, whichever unit its size is given in: the theme's fonts
// are sized in pixels, whose point size reads -1 and cannot be scaled.
inline QFont scaledFont(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace tarvo
