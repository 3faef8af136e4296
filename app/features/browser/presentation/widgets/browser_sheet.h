#pragma once

#include <optional>

#include <QColor>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;
class QEnterEvent;
class QMouseEvent;

class QVariantAnimation;

namespace tarvo {

// The panel the browser's lists open in: a modal sheet along the bottom of the window, 70 % of
// its height at first, which the user can pull between 30 % and 90 % by its handle.
class BrowserSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr double kInitialFraction = 0.70;
    static constexpr double kMinFraction = 0.30;
    static constexpr double kMaxFraction = 0.90;

    explicit BrowserSheet(QWidget* parent);

    // Places the sheet over the bottom of the parent's window.
    void placeInWindow(double fraction = kInitialFraction);

protected:
    // The header row's layout (icon, title, badge and what follows them), the search field and the
    // column the list goes in.
    QHBoxLayout* headerRow() const { return m_header; }
    QVBoxLayout* body() const { return m_body; }
    QLabel* addHeaderTitle(const QString& iconName, const QString& title);
    QLabel* addCountBadge();
    QLineEdit* addSearchField(const QString& hint);
    // The scrolling column the rows go in, below the search field.
    void addScrollingList();
    QWidget* listWidget() const { return m_list; }
    QVBoxLayout* rows() const { return m_rows; }
    // Rows leave at the next turn of the loop: a row may be asking for the rebuild itself.
    void clearRows();
    // The muted two-line message of an empty list.
    QWidget* makeEmptyState(const QString& iconName, const QString& title, const QString& detail, QWidget* parent) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* m_header = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_handle = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    int m_dragStartY = -1;
    int m_dragStartHeight = 0;
};

// One row of a browser list: the platform's badge, the title (the address when it is empty) over
// the shortened address, an optional trailing text and a remove button that shows while the
// pointer is over the row. Clicking the row activates it.
class BrowserListRow : public QWidget {
    Q_OBJECT
public:
    // fallbackIcon: the icon of an address of no platform with a logo; noPlatformTint: the badge's
    // colour for an address of no platform (the accent when not given).
    BrowserListRow(const QString& url, const QString& title, const QString& trailing, const QString& fallbackIcon,
                   const QString& removeTooltip, QWidget* parent, const QColor& noPlatformTint = QColor());

    bool isHovered() const { return m_hovered; }
    QWidget* removeButton() const { return m_remove; }
    // A drag of the row from its end towards its start over 40 % of its width asks for its
    // removal; while it moves, the background and a delete icon at the end show behind it.
    void enableSwipeToRemove(const QColor& background, const QColor& icon);
    // How far the row is dragged towards its start, in pixels (0 while it is not dragged).
    int swipeDistance() const { return m_swiping ? m_swipeDistance : 0; }

Q_SIGNALS:
    void activated();
    void removeRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);
    // Ends a drag; true when it went far enough to remove the row.
    bool endSwipe();

    QWidget* m_remove = nullptr;
    bool m_hovered = false;
    // 0 without the hover wash, 1 with it; moves in 120 ms.
    double m_washAmount = 0;
    QVariantAnimation* m_wash = nullptr;
    bool m_swipeEnabled = false;
    QColor m_swipeBackground;
    QColor m_swipeIcon;
    std::optional<QPointF> m_pressAt;
    bool m_pressWandered = false;
    bool m_swiping = false;
    int m_swipeDistance = 0;
    // Paints the background, the icon and the row's picture at its offset while it is dragged.
    QWidget* m_swipeCover = nullptr;
};

} // namespace tarvo
