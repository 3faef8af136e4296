#pragma once

#include "core/config/brand_config.h"
#include "features/home/presentation/download_manager/download_manager_control_focus.h"

#include <QAbstractButton>
#include <QColor>
#include <QToolButton>
#include <QVariantAnimation>

#include <chrono>
#include <functional>

namespace tarvo {

// The select-all-visible check box: checked, mixed or empty; disabled when nothing is shown.
class ToolbarSelectButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolbarSelectButton(Brand brand, QWidget* parent = nullptr);
    void setSelectionState(bool allSelected, bool partlySelected, bool disabled);
    bool shownChecked() const { return m_all && !m_disabled; }
    bool shownMixed() const { return m_partly && !m_disabled; }
    QSize sizeHint() const override;
    // The mark's 150 ms change between its outline and its filled look; it does not run while the
    // desktop asks for no animations.
    QVariantAnimation* markEase() const { return m_markEase; }
    // Drawn at 38 % while there is nothing to select, easing there over 150 ms.
    double shownOpacity() const { return m_opacity; }
    QVariantAnimation* opacityEase() const { return m_opacityEase; }
    // The focus border shows only while the keyboard brought the focus.
    bool focusHighlight() const { return m_focusMark.shown(); }
    static constexpr std::chrono::milliseconds kTooltipDelay{500};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Brand m_brand;
    bool m_all = false;
    bool m_partly = false;
    bool m_disabled = true;
    KeyboardFocusMark m_focusMark{this};
    double m_opacity = 0.38;
    QVariantAnimation* m_opacityEase = nullptr;
    ControlTooltipWait m_tooltipWait{this, kTooltipDelay};
    // How far the mark shows (0 the outline, 1 filled), and whether it is the minus.
    double m_marked = 0.0;
    bool m_markPartial = false;
    QVariantAnimation* m_markEase = nullptr;
};

// An icon-and-label action of the toolbar (pause all, a new playlist, adding to a playlist): a
// faint fill and border in its tint, the icon (17) in the tint, a 4-pixel gap and the semi-bold
// label in the tint in the dark theme and in the ink in the light one, cut with an ellipsis when
// short of room. The border turns to the focus colour at 1.5 pixels only while the keyboard holds
// it; Enter presses it as Space does.
class ToolbarTextButton : public QToolButton {
    Q_OBJECT
public:
    // Where the tint comes from while the button paints: a theme role read anew on every paint, so
    // a theme or brand switched while the toolbar stands shows at once.
    using TintSource = std::function<QColor()>;

    ToolbarTextButton(const QString& iconName, const QString& label, const QColor& tint, Brand brand, QWidget* parent = nullptr);
    ToolbarTextButton(const QString& iconName, const QString& label, TintSource tint, Brand brand, QWidget* parent = nullptr);
    void setTint(const QColor& tint);
    QColor tint() const { return m_tintSource ? m_tintSource() : m_tint; }
    bool focusHighlight() const { return m_focusMark.shown(); }
    QFont labelFont() const;
    // The fill, the border and its width, and the label's colour as drawn now.
    QColor fillColour() const;
    QColor borderColour() const;
    double borderWidth() const { return m_focusMark.shown() ? 1.5 : 1.0; }
    QColor labelColour() const;
    // The label as drawn: shortened with an ellipsis when the button is too narrow.
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect labelBox() const;

    QString m_iconName;
    QColor m_tint;
    TintSource m_tintSource;
    Brand m_brand;
    KeyboardFocusMark m_focusMark{this};
};

// An icon-only action of the toolbar (the filter toggle, clearing every filter, the overflow): a
// square as high as the toolbar's controls with 6-pixel corners and a 1-pixel outline, the icon at
// 18, its tooltip after 500 ms. Only pelkin draws it differently while active: the accent's
// container fill and the accent's border. An icon colour left invalid is the ink of the palette,
// read again when the palette changes, so a live theme switch recolours the icon.
class ToolbarIconButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTooltipDelay{500};

    ToolbarIconButton(const QString& iconName, const QString& tooltip, const QColor& iconColour, Brand brand, QWidget* parent = nullptr);
    void setIconName(const QString& iconName);
    void setIconColour(const QColor& colour);
    QColor iconColour() const { return m_iconColour.isValid() ? m_iconColour : palette().color(QPalette::WindowText); }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QColor fillColour() const;
    QColor borderColour() const;
    QColor hoverColour() const;
    // Whether the pointer's tooltip is on its wait.
    bool tooltipPending() const { return m_tooltipWait.isPending(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool focusHighlight() const { return m_focusMark.shown(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    KeyboardFocusMark m_focusMark{this};

    QString m_iconName;
    QColor m_iconColour;
    Brand m_brand;
    bool m_active = false;
    ControlTooltipWait m_tooltipWait{this, kTooltipDelay};
};

// The face of the sort menu's button: 38 high and 112 to 190 wide with 6-pixel corners, the card
// colour and the outline; the option's icon (17), its semi-bold label taking the room left (cut
// with an ellipsis) and the drop-down arrow (18), 4 pixels apart. Pressing it is the caller's.
class ToolbarControlSurface : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    static constexpr int kMinWidth = 112;
    static constexpr int kMaxWidth = 190;

    explicit ToolbarControlSurface(QWidget* parent = nullptr);
    void setFace(const QString& iconName, const QString& label, const QColor& colour);
    QString label() const { return text(); }
    QString iconName() const { return m_iconName; }
    QColor colour() const { return m_colour; }
    QFont labelFont() const;
    QColor fillColour() const;
    QColor borderColour() const;
    // The label as drawn: shortened with an ellipsis once the face is at its widest.
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool focusHighlight() const { return m_focusMark.shown(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect labelBox() const;

    QString m_iconName;
    QColor m_colour;
    KeyboardFocusMark m_focusMark{this};
};

} // namespace tarvo
