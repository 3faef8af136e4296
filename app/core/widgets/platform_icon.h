#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace tarvo {

// A platform's logo, or its fallback icon when it has none or the logo cannot be drawn. In a dark
// theme a logo whose colour is nearly black is drawn white. The caller's colour tints the fallback
// icon only.
class PlatformIcon : public QWidget {
    Q_OBJECT
public:
    PlatformIcon(const QString& platform, double size, std::optional<QColor> color = std::nullopt,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // What the icon draws with the installed theme: the logo's resource path or nothing.
    std::optional<QString> logoResource() const;
    bool tintsLogoWhite() const;
    // Draws the icon into a box; used by the widget and by lists that paint platforms themselves.
    static void paint(QPainter& painter, const QRectF& box, const QString& platform,
                      std::optional<QColor> color, bool darkTheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_platform;
    double m_size;
    std::optional<QColor> m_color;
};

} // namespace tarvo
