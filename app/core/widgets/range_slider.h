#pragma once

#include <QFont>
#include <QRectF>
#include <QRgb>
#include <QWidget>

#include <optional>

namespace tarvo {

// A slider with two thumbs over one range: the lower thumb never passes the upper one. The user
// drags the nearer thumb, or moves the focused one with the arrow keys.
class RangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit RangeSlider(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum, int divisions);
    void setValues(double lower, double upper);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    double maximum() const { return m_maximum; }
    int divisions() const { return m_divisions; }
    void setLabels(const QString& lower, const QString& upper);
    // The range's colour; the accent when none.
    void setColor(std::optional<QRgb> color);
    // Where a thumb's label is drawn: over its thumb, as wide as its text, and moved inwards at
    // the ends so that it is never cut by the slider's edge.
    QRectF labelRect(bool upperThumb) const;
    QFont labelFont() const;

Q_SIGNALS:
    // Only for moves the user made.
    void valuesChanged(double lower, double upper);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QSize sizeHint() const override { return {240, 44}; }

private:
    double valueAt(double x) const;
    double xOf(double value) const;
    double snap(double value) const;
    void moveThumb(bool upperThumb, double value);

    double m_minimum = 0;
    double m_maximum = 1;
    int m_divisions = 1;
    double m_lower = 0;
    double m_upper = 1;
    int m_dragging = -1; // 0 lower, 1 upper
    bool m_keyUpper = false;
    QString m_lowerLabel;
    QString m_upperLabel;
    std::optional<QRgb> m_color;
};

} // namespace tarvo
