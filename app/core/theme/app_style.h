#pragma once

#include <QProxyStyle>

namespace tarvo {

// The application style on top of Fusion: values that a style sheet cannot carry come from the
// installed theme (tooltip delay, scroll-bar thickness) and interactive controls get the pointing
// hand. Check boxes and radio buttons are painted here from the theme's roles: a filled accent box
// with a check mark, an accent ring with a dot; nothing when disabled but the muted outline. A tab
// bar's selected tab gets its accent indicator here, as wide as its label rather than the tab (a
// style sheet can only underline the whole tab), and its labels take the navigation size whatever
// the bar's surroundings are set in; a bar that draws its own look opts out of both with the
// property tabIndicator set to "none". Text fields start their lines, and an empty field its cursor,
// where the screen's language starts its lines.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};

} // namespace tarvo
