#pragma once

#include <QWidget>

class QBoxLayout;

namespace tarvo {

class ElidedLabel;

// The title bar of a secondary destination page: 52 high over a bottom border line, the title on
// one line cut with an ellipsis, then the trailing actions.
class DestinationBar : public QWidget {
    Q_OBJECT
public:
    explicit DestinationBar(const QString& title, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);
    ElidedLabel* titleLabel() const { return m_title; }
    // Draws the border line in the installed theme's colour, keyed by the bar's object name, so a
    // page that names its bar otherwise calls it again, as a page rebuilt for a new theme does.
    void restyle();

private:
    ElidedLabel* m_title = nullptr;
};

// The frame of a secondary destination page: the bar above the body, the body centred at the top,
// at most `maxWidth` wide, inset 16 left, top and right and 24 at the bottom, on the page background.
// A body that scrolls brings its own scroll view.
class DestinationPage : public QWidget {
    Q_OBJECT
public:
    DestinationPage(const QString& title, QWidget* body, int maxWidth, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);
    DestinationBar* bar() const { return m_bar; }

private:
    DestinationBar* m_bar = nullptr;
};

// The page background of a destination: the dark background in the dark theme, the light base in
// the light theme.
QString destinationPageBackgroundCss();

} // namespace tarvo
