#pragma once

#include <QFrame>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

class QVariantAnimation;

namespace tarvo {

class BrandSwitch;

// A label over a drop-down of values. Choosing the value shown calls nothing.
class DirectSelect : public QWidget {
    Q_OBJECT
public:
    DirectSelect(const QString& key, const QString& label, const QVariantList& values, const QStringList& labels,
                 const QVariant& current, std::function<void(const QVariant&)> onChange, bool enabled = true,
                 QWidget* parent = nullptr);
    QComboBox* field() const { return m_field; }
    QLabel* label() const { return m_label; }
    // Chooses the entry at index as a user would.
    void choose(int index);
    // Puts the named icon before each entry of the open list whose value has one (an empty name: none).
    void setEntryIcons(const std::function<QString(const QVariant&)>& iconFor);

private:
    QLabel* m_label = nullptr;
    QComboBox* m_field = nullptr;
    QVariantList m_values;
    QVariant m_current;
    std::function<void(const QVariant&)> m_onChange;
};

// Two segments, video and audio; a click on the other one reports it.
class MediaTypeControl : public QFrame {
    Q_OBJECT
public:
    // `shownBefore` is the choice the control it replaces showed: the selection fill moves from
    // there to the new choice over 150 ms (at once without it, or while the desktop asks for no
    // animations).
    MediaTypeControl(bool audioOnly, const QString& videoText, const QString& audioText,
                     std::function<void(bool)> onChange, QWidget* parent = nullptr,
                     std::optional<bool> shownBefore = std::nullopt);
    QPushButton* videoSegment() const { return m_video; }
    QPushButton* audioSegment() const { return m_audio; }
    // How far the fill stands on the audio segment: 0 on video, 1 on audio.
    double fillPosition() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_video = nullptr;
    QPushButton* m_audio = nullptr;
    QVariantAnimation* m_ease = nullptr;
    double m_fill = 0.0;
};

// A label and a switch; a click anywhere on the row asks for the opposite value while enabled.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& key, const QString& label, bool value, bool enabled, std::function<void(bool)> onChange,
              QWidget* parent = nullptr);
    BrandSwitch* toggle() const { return m_switch; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void request();
    BrandSwitch* m_switch = nullptr;
    QLabel* m_label = nullptr;
    bool m_value;
    bool m_enabled;
    std::function<void(bool)> m_onChange;
};

// A small label over any control.
QWidget* labeledControl(const QString& label, QWidget* child);

// A titled section: icon, bold title, an optional info mark, then its content.
class Band : public QWidget {
    Q_OBJECT
public:
    Band(const QString& key, const QString& iconName, const QString& title, const std::optional<QString>& info,
         QWidget* child, bool compact, QWidget* parent = nullptr);
    // Compact spacing: only a brand whose bands are compact, in a window at most 760 high.
    static bool isCompact(bool compactBrand, std::optional<double> windowHeight);
};

// Children in four columns from a width of 650, two below, rows aligned at their bottom edges.
class ResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveGrid(const QList<QWidget*>& children, QWidget* parent = nullptr);
    static int columnsFor(int width) { return width >= 650 ? 4 : 2; }
    static double childWidth(int width)
    {
        const int columns = columnsFor(width);
        return (width - (columns - 1) * 8.0) / columns;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> m_children;
};

// A warning box with an icon and a message.
QFrame* inlineAlert(const QString& key, const QString& message, QWidget* parent = nullptr);

// One line of the summary: icon and dimmed label on the left, the bold value on the right.
QWidget* summaryRow(const QString& iconName, const QString& label, const QString& value, QWidget* parent = nullptr);

} // namespace tarvo
