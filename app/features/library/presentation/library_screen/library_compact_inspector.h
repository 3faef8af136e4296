#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace tarvo {

// The inspector over a window too narrow for it beside the contents: a dark barrier over the whole
// screen that a click does not dismiss, and the panel sliding in at the end edge. The panel is
// borrowed and handed back through `closed`; the focus goes back where it was when it opened.
class LibraryCompactInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 220;

    explicit LibraryCompactInspector(QWidget* screen);

    // 360 wide, never below 300 nor above 88% of the screen.
    static int panelWidth(int screenWidth);

    void open(QWidget* panel);
    void close();
    bool isOpen() const { return m_panel != nullptr; }
    QWidget* panel() const { return m_panel; }

Q_SIGNALS:
    void closed(QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place(bool animate);

    QPointer<QWidget> m_panel;
    QWidget* m_surface = nullptr;
    QPointer<QWidget> m_focusBefore;
    QPropertyAnimation* m_slide = nullptr;
};

} // namespace tarvo
