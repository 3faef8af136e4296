#pragma once

#include "core/config/brand_config.h"
#include "core/utils/clock.h"

#include <QAbstractButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <chrono>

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

    QString m_label;
    int m_count = 0;
    bool m_selected = false;
    Brand m_brand;
    bool m_focusHighlight = false;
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
    bool focusHighlight() const { return m_focusHighlight; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QFont badgeFont() const;
    int badgeWidth() const;

    int m_count = 0;
    bool m_open = false;
    bool m_focusHighlight = false;
    QTimer m_tooltipWait;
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Brand m_brand;
    bool m_all = false;
    bool m_partly = false;
    bool m_disabled = true;
    // How far the mark shows (0 the outline, 1 filled), and whether it is the minus.
    double m_marked = 0.0;
    bool m_markPartial = false;
    QVariantAnimation* m_markEase = nullptr;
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
