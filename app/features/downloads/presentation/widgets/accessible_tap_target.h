#pragma once

#include "core/widgets/leading_icon_button.h"

#include <QAbstractButton>
#include <QWidget>
#include <QString>

#include <optional>

class QHBoxLayout;

namespace tarvo {

// A focusable, tappable row, tab or toggle that announces itself as one node: its label, its
// value, its selected and check states and whether it is one of a group of exclusive choices.
// Enter or Space activates it while enabled; activation takes the keyboard focus first.
class AccessibleTapTarget : public QAbstractButton {
    Q_OBJECT
public:
    AccessibleTapTarget(const QString& semanticId, const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    const std::optional<QString>& value() const { return m_value; }
    void setValue(const std::optional<QString>& value);
    std::optional<bool> selected() const { return m_selected; }
    void setSelected(std::optional<bool> selected);
    std::optional<bool> checkState() const { return m_checkState; }
    void setCheckState(std::optional<bool> state);
    bool inMutuallyExclusiveGroup() const { return m_exclusive; }
    void setInMutuallyExclusiveGroup(bool exclusive) { m_exclusive = exclusive; }
    // Whether keyboard focus is shown on it now.
    bool isFocusShown() const { return m_focused; }
    // The row's content goes here.
    QHBoxLayout* contentLayout() const { return m_layout; }
    // For a target built again right after its selection changed: its look moves from the old
    // selection to the new one over 120 ms.
    void showChangeFrom(bool wasOn);
    // For a target whose content draws its whole look (a switch, a check box, a chip): the target
    // then draws only the keyboard focus around it.
    void setContentDrawsLook(bool drawsLook)
    {
        m_contentDrawsLook = drawsLook;
        update();
    }

    // For a tab: the target draws no box, only a line under it, in the accent colour while it is
    // selected and in the focus colour while keyboard focus is shown on it.
    void setUnderlineLook(bool underline)
    {
        m_underlineLook = underline;
        update();
    }

    // Takes the focus and runs the action, only while enabled.
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    void announceState();

    QString m_label;
    std::optional<QString> m_value;
    std::optional<bool> m_selected;
    std::optional<bool> m_checkState;
    bool m_exclusive = false;
    bool m_focused = false;
    bool m_contentDrawsLook = false;
    bool m_underlineLook = false;
    // While a change of selection is shown: how selected the look is, from 0 to 1.
    std::optional<double> m_lookOnness;
    QHBoxLayout* m_layout = nullptr;
};

// A menu button that shows the current choice of its menu and is announced with that choice as
// its name and as selected.
class SelectedMenuButton : public LeadingIconButton {
    Q_OBJECT
public:
    explicit SelectedMenuButton(QWidget* parent = nullptr);
};

// The 18 x 18 check box a tap target row shows: filled with the accent colour and checked while
// on, an empty outline while off. Built again with each change, it moves from its old state to the
// new one over 120 ms when told it has just changed.
class TapCheckBox : public QWidget {
public:
    TapCheckBox(bool on, bool justChanged, QWidget* parent);
    double onness() const { return m_onness; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_onness;
};

} // namespace tarvo
