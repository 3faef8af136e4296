#pragma once

#include "core/config/brand_config.h"
#include "core/utils/clock.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <functional>

#include <memory>

class QVariantAnimation;

namespace tarvo {

// The height of the manager's toolbar controls by brand.
int toolbarControlHeight(Brand brand);

// One manager tab: its label, a count pill (not for pelkin) and an underline while selected. A
// click activates it without taking keyboard focus; the focus border shows only when the keyboard
// brought the focus. Home and End move the focus to the first and last tab of its row.
class DownloadManagerTabButton : public QAbstractButton {
    Q_OBJECT
public:
    DownloadManagerTabButton(const QString& label, int count, bool selected, Brand brand, QWidget* parent = nullptr);
    void setState(const QString& label, int count, bool selected);
    int count() const { return m_count; }
    bool selected() const { return m_selected; }
    bool focusHighlight() const { return m_focusHighlight; }
    // How far the underline and the focus border are drawn in (0 to 1), and whether either is
    // still on its way.
    double underlineShown() const { return m_underline; }
    double borderShown() const { return m_border; }
    bool tabEasing() const;
    // The label as drawn: shortened with an ellipsis when the tab is too narrow.
    QString shownLabel() const;
    QSize sizeHint() const override;
    // Where the label and the count's pill are painted (the pill empty when none shows): side by
    // side, the pill after the label in the reading direction.
    struct Parts {
        QRect label;
        QRectF pill;
    };
    Parts parts() const;
    // The label's line: its size times 1.5 high, 4 above the underline.
    QRect labelRow() const;
    int labelLineHeight() const;
    // The ground under the pointer: the brand's own dark control hover in the dark theme, else
    // the toolkit's faint ink.
    QColor hoverColour() const;
    // Where Home (first) and End take the focus from this tab.
    QWidget* focusBoundary(bool first) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateAccessibleName();
    QFont labelFont() const;
    QFont countFont() const;
    bool showsPill() const;
    int pillWidth() const;
    int pillGap() const;

    // Eases a blend of the underline (300 ms) or of the focus border (150 ms) to its new end.
    void easeTab(QVariantAnimation* change, double& blend, double to, int ms);

    QString m_label;
    int m_count = 0;
    bool m_selected = false;
    Brand m_brand;
    bool m_focusHighlight = false;
    // How far the underline and the focus border are drawn in, 0 to 1.
    double m_underline = 0.0;
    double m_border = 0.0;
    QVariantAnimation* m_underlineChange = nullptr;
    QVariantAnimation* m_borderChange = nullptr;
};

// A control's tooltip on a wait of its own instead of the style's: shown below the control once
// the pointer has rested on it that long, and not after a press or once the pointer has left.
class ControlTooltipWait : public QObject {
public:
    ControlTooltipWait(QWidget* control, std::chrono::milliseconds wait);
    bool isPending() const { return m_wait.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_control;
    QTimer m_wait;
};

// Whether a control shows its focus border: only while the keyboard brought the focus to it (a
// press gives focus without one). The control repaints when that changes.
class KeyboardFocusMark : public QObject {
public:
    explicit KeyboardFocusMark(QWidget* control);
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_control;
    bool m_shown = false;
};

// The labelled filter toggle of the brands that name it: a chip with the filter icon, its title
// and, while filters are active and the panel is closed, a badge with their count. It is filled
// while active or open; its border is the focus colour while the keyboard holds it, else the
// accent while active or open, else the outline. Enter presses it as Space does; its tooltip waits
// 500 ms; assistive technology reads a button, selected while active and expanded while open.
class DownloadFilterChip : public QToolButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTooltipDelay{500};
    static constexpr int kBadgePointSize = 11;

    DownloadFilterChip(const QString& title, int controlHeight, QWidget* parent = nullptr);
    void setChipState(int activeCount, bool open);
    bool isActive() const { return m_count > 0; }
    bool isOpen() const { return m_open; }
    // The count the badge shows; empty while none shows.
    QString badge() const;
    QRectF badgeRect() const;
    bool focusHighlight() const { return m_focusMark.shown(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont badgeFont() const;
    int badgeWidth() const;

    int m_count = 0;
    bool m_open = false;
    KeyboardFocusMark m_focusMark{this};
    ControlTooltipWait m_tooltipWait{this, kTooltipDelay};
};

// The filter panel's reveal: its content is anchored at the top and shown as far as the panel's
// height has grown, which eases over 200 ms when the panel opens or closes (at once while the
// desktop asks for no animations). It is shown as soon as it opens and hidden once it has closed.
class DownloadFilterReveal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit DownloadFilterReveal(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // How much of the content shows, from 0 (closed) to 1 (open).
    double revealed() const { return m_reveal; }
    bool isMoving() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight() const;
    void place();

    QWidget* m_content = nullptr;
    QVariantAnimation* m_change = nullptr;
    double m_reveal = 0.0;
    bool m_open = false;
};

// One chip of the filter panel's rows: 38 high with 6-pixel corners, a check before the label
// while selected (else its icon), the label semi-bold while selected and cut with an ellipsis when
// short of room. Selected it takes the accent, else the card colour and the outline; while the
// keyboard holds it the border is the focus colour at 1.5 pixels. A change of look eases over
// 300 ms. Enter presses it as Space does.
class CompactFilterChip : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;

    CompactFilterChip(const QString& label, const QString& iconName, bool selected, QWidget* parent = nullptr);
    // The look the chip in this place had in the panel's last build, eased into the present one.
    void easeFrom(bool wasSelected);
    // Takes over the keyboard focus (and its highlight) of the chip it replaces.
    void takeFocusOver();
    // A platform's logo (16 pixels) before the label in place of the icon, unless selected.
    void setLeadingPlatform(const QString& platform);
    QString leadingPlatform() const { return m_platform; }
    bool isSelected() const { return m_selected; }
    bool focusHighlight() const { return m_focusHighlight; }
    // How far the look has come toward selected and toward the focus highlight, 0 to 1.
    double selectedBlend() const { return m_selectedBlend; }
    double focusBlend() const { return m_focusBlend; }
    double borderWidth() const { return 1.0 + 0.5 * m_focusBlend; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ease(QVariantAnimation* change, double from, double to);
    QFont labelFont() const;

    QString m_iconName;
    QString m_platform;
    bool m_selected;
    bool m_focusHighlight = false;
    double m_selectedBlend;
    double m_focusBlend = 0.0;
    QVariantAnimation* m_selectedChange;
    QVariantAnimation* m_focusChange;
};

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

// The live region that tells screen readers how many results a search or filter left, once the
// typing pauses: it renames an invisible accessible label 350 ms after the last change.
class DownloadResultsAnnouncer : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{350};

    DownloadResultsAnnouncer(std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    void update(bool isFiltering, int resultCount);
    QString announcement() const { return m_announcement; }

Q_SIGNALS:
    // The accessible name changed to this text (empty: nothing to read).
    void announced(const QString& text);

private:
    void announce(const QString& text);

    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_pending;
    std::optional<bool> m_filtering;
    std::optional<int> m_count;
    QString m_announcement;
};

} // namespace tarvo
