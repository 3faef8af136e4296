#pragma once

#include "core/config/brand_config.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace tarvo {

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

} // namespace tarvo
