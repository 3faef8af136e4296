#pragma once

#include <QColor>
#include <QString>

namespace tarvo {

class ProviderContainer;

// The global subtitle look: five preference keys mirrored by the five subtitle cells. Colours are
// stored as one 32-bit ARGB integer.
class SubtitleLook {
public:
    static inline const QString kFontSizeKey = QStringLiteral("subtitle_font_size");
    static inline const QString kTextColorKey = QStringLiteral("subtitle_text_color");
    static inline const QString kBackgroundColorKey = QStringLiteral("subtitle_bg_color");
    static inline const QString kBackgroundEnabledKey = QStringLiteral("subtitle_bg_enabled");
    static inline const QString kBottomPaddingKey = QStringLiteral("subtitle_bottom_padding");
    static constexpr double kDefaultFontSize = 32.0;
    static constexpr quint32 kDefaultTextColor = 0xFFFFFFFFu;
    static constexpr quint32 kDefaultBackgroundColor = 0xAA000000u;
    static constexpr double kDefaultBottomPadding = 24.0;

    static quint32 toArgb(const QColor& color);
    static QColor fromArgb(qint64 value);

    // Each stored key sets its cell; a missing key leaves the cell as it is.
    static void load(ProviderContainer& container);
    static void setFontSize(ProviderContainer& container, double size);
    static void setTextColor(ProviderContainer& container, const QColor& color);
    static void setBackgroundEnabled(ProviderContainer& container, bool enabled);
    // Black at the given opacity.
    static void setBackgroundOpacity(ProviderContainer& container, double opacity);
    static void setBottomPadding(ProviderContainer& container, double padding);
    static void resetDefaults(ProviderContainer& container);
};

} // namespace tarvo
