#pragma once

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

#include <functional>

namespace tarvo {

// A list row that runs its action on a click or on Return, Enter or Space while focused; a row
// without an action takes no taps and no focus.
class TappableRow : public QWidget {
    Q_OBJECT
public:
    explicit TappableRow(std::function<void()> onTap, QWidget* parent = nullptr);

    bool isTappable() const { return bool(m_onTap); }
    // What a click does; nothing for a row without an action.
    void activate()
    {
        if (m_onTap)
            tap();
    }
    // The trailing control given to addRowEnd, if any.
    QWidget* trailingControl() const { return m_trailing; }

protected:
    // The row's end: the platform's mark (an icon's name) when it lists sources to follow, then
    // the given trailing widget (its follow button), or a chevron saying a tap opens it.
    void addRowEnd(QHBoxLayout* row, const QString& followingIcon, QWidget* trailing);
    // A line of the row's text column that keeps its text at the reading start, also when the
    // text runs the other way (a Latin handle in an Arabic row).
    static void addStartLine(QBoxLayout* column, QWidget* line);
    // The round picture of someone without one.
    static void showPersonPlaceholder(QLabel* avatar);
    // Assistive technology meets the row as one element named by its accessible name: a button
    // when it has an action, its texts not read one by one; only the trailing control stands
    // beside it as an element of its own.
    void readAsOneAccessibleNode();
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The action may close what holds the row: it runs on a copy.
    void tap();

    std::function<void()> m_onTap;
    QPointer<QWidget> m_trailing;
};

} // namespace tarvo
