#pragma once

#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QHBoxLayout;
class QLabel;

namespace tarvo {

// The 40-pixel strip along the top of the shell: an optional brand slot, a drag region that moves
// the window (double click toggles maximize), and the minimize, maximize/restore and close buttons.
// The row reads left to right in every language: the brand slot first, the caption buttons at the
// right end. The brand's logo and name follow the language's direction and a live switch of it.
class WindowTopStrip : public QWidget {
    Q_OBJECT
public:
    WindowTopStrip(Brand brand, bool showBrandSlot, QWidget* parent = nullptr);

    void setBackground(std::optional<QColor> colour);
    void setBrightness(Brightness brightness);
    void setWindowWidth(int width);
    bool isMaximized() const { return m_maximized; }
    // Maximize or restore; a request while one is in progress is ignored.
    void toggleMaximize();

Q_SIGNALS:
    void brandTapped();
    // The close button: the shell decides between the tray, minimizing and quitting.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncMaximizedState();
    void restyle();
    void placeBrandSlot();
    void paintCloseGlyph(bool force);

    Brand m_brand;
    bool m_showBrandSlot;
    std::optional<QColor> m_background;
    Brightness m_brightness = Brightness::dark;
    bool m_maximized = false;
    bool m_toggling = false;
    QWidget* m_brandSlot = nullptr;
    QWidget* m_dragRegion = nullptr;
    QPushButton* m_minimize = nullptr;
    QPushButton* m_maximize = nullptr;
    QPushButton* m_close = nullptr;
    QHBoxLayout* m_brandRow = nullptr;
    QPushButton* m_brandLogo = nullptr;
    QLabel* m_brandName = nullptr;
    bool m_closeHot = false;
    QPointer<QWidget> m_trackedWindow;
};

// The thin border around the whole window while it is neither maximized nor full screen; its edges
// resize a frameless window.
class AppWindowFrame : public QWidget {
    Q_OBJECT
public:
    explicit AppWindowFrame(QWidget* child, QWidget* parent = nullptr);
    void setShowBorder(bool show);
    void setBorderColour(const QColor& colour);
    bool showsBorder() const { return m_showBorder; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_showBorder = true;
    QColor m_colour;
};

} // namespace tarvo
