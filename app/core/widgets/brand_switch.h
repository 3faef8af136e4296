#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

class QLabel;

namespace tarvo {

// The switch's measures: track 40 x 22, thumb 16, inset 3.
struct BrandSwitchSize {
    double trackWidth = 40, trackHeight = 22, thumbDiameter = 16, thumbInset = 3;
    static BrandSwitchSize standard() { return {}; }
};

// The brand's pill switch. It shows the value it is given and asks its owner to change it: a click,
// Enter or Space calls the change callback with the opposite value; the owner then calls setValue.
class BrandSwitch : public QWidget {
    Q_OBJECT
public:
    BrandSwitch(bool value, std::function<void(bool)> onChanged, std::optional<QRgb> activeTrackColor = std::nullopt,
                std::optional<QRgb> activeThumbColor = std::nullopt, QWidget* parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    bool focusHighlight() const { return m_focusHighlight; }
    // The colours the switch draws with now.
    QRgb trackFill() const;
    QRgb trackBorder() const;
    double trackBorderWidth() const;
    QRgb thumbColor() const;
    QSize sizeHint() const override { return {44, 34}; }
    // The thumb ("brand_switch_thumb"), at the end of the track its value puts it.
    QWidget* thumb() const { return m_thumb; }
    // Asks the owner for the opposite value, as a click does.
    void toggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_value;
    std::function<void(bool)> m_onChanged;
    std::optional<QRgb> m_activeTrack;
    std::optional<QRgb> m_activeThumb;
    BrandSwitchSize m_size;
    bool m_focusHighlight = false;
    double m_position;
    QVariantAnimation* m_animation;
    QWidget* m_thumb = nullptr;

    QRectF trackRect() const;
    QRectF thumbRect() const;
    void placeThumb();
};

// A list row with a title, optional subtitle and icon, and a brand switch at its end; a click
// anywhere on the row toggles. Without a content padding the row keeps 16 at its sides and 8 (4
// when dense) above and below.
class BrandSwitchListTile : public QWidget {
    Q_OBJECT
public:
    BrandSwitchListTile(bool value, std::function<void(bool)> onChanged, const QString& title,
                        const QString& subtitle = {}, const QString& leadingIcon = {},
                        std::optional<QMargins> contentPadding = std::nullopt, bool dense = false,
                        QWidget* parent = nullptr);
    BrandSwitch* brandSwitch() const { return m_switch; }
    void setValue(bool value) { m_switch->setValue(value); }
    // From now on the title and the subtitle take one line each, cut with an ellipsis where the
    // tile is too narrow for them (by default the subtitle wraps).
    void cutTextsToOneLine();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    BrandSwitch* m_switch;
    std::function<void(bool)> m_onChanged;
};

} // namespace tarvo
