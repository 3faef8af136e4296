#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tarvo {

// The placeholder colours of the installed theme: the bone of skeleton shapes and the highlight
// that sweeps over them.
class ShimmerColors {
public:
    ShimmerColors() = delete;
    static QRgb bone();
    static QRgb highlight();
};

// Sweeps a highlight band from left to right over its child's opaque pixels, once per period.
// The child is painted once per frame into a layer; it is not rebuilt.
class Shimmer : public QWidget {
    Q_OBJECT
public:
    explicit Shimmer(QWidget* child, int periodMs = 1500, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    double phase() const { return m_phase; }
    // The gradient stops for a phase: bone, bone, highlight, bone, bone.
    static QList<QPair<double, QRgb>> stopsFor(double t);

    // The child's preferred size (it is hidden, so no layout would ask it); no minimum.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    QVariantAnimation* m_controller;
    double m_phase = 0;
};

// A skeleton bar: fully rounded ends; as wide as the parent allows without a width.
class SkeletonLine : public QWidget {
    Q_OBJECT
public:
    SkeletonLine(std::optional<double> width, double height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SkeletonCircle : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonCircle(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SkeletonBox : public QWidget {
    Q_OBJECT
public:
    SkeletonBox(double width, double height, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

// A 70 x 22 badge with the brand's card radius.
class SkeletonBadge : public SkeletonBox {
    Q_OBJECT
public:
    explicit SkeletonBadge(double width = 70, QWidget* parent = nullptr);
};

// A shimmering box of the brand's card radius.
class ShimmerPlaceholder : public Shimmer {
    Q_OBJECT
public:
    ShimmerPlaceholder(double width, double height, QWidget* parent = nullptr);
};

// A shimmering column of placeholder rows that never scrolls by itself.
class SkeletonList : public Shimmer {
    Q_OBJECT
public:
    SkeletonList(int itemCount, const std::function<QWidget*(int index)>& itemBuilder, QMargins padding = {},
                 int spacing = 0, QWidget* parent = nullptr);
};

} // namespace tarvo
