#pragma once

#include "features/home/presentation/download_manager/download_manager_control_focus.h"

#include <QToolButton>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace tarvo {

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

} // namespace tarvo
