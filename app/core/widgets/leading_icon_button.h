#pragma once

#include <QPushButton>

namespace tarvo {

// A push button whose icon leads its text as one centred group in the screen's reading direction:
// at the text's left in a left-to-right screen, at its right in a right-to-left one. Qt's
// style-sheet buttons centre that group only from left to right; from right to left they leave the
// icon in the middle and push the text against the far edge.
class LeadingIconButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // Where the icon and the text are painted, inside the button (for tests).
    struct Placement {
        QRect icon;
        QRect text;
        QString shownText;
    };
    Placement placement() const;
    // Qt's own hint leaves 4 pixels between icon and text; this button paints them further apart.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The icon after the text in the reading direction instead (a show-more or drop-down chevron,
    // which then also stands for the style's own menu mark).
    void setIconAfterText(bool after);
    bool iconAfterText() const { return m_iconAfterText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_iconAfterText = false;
};

} // namespace tarvo
