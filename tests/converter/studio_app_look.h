#pragma once

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace tarvo::test {

// Installing the program's theme changes the application's style, font, palette and style sheet
// for every later test of the process: a test that installs one holds this, which puts them back
// as they were when it began, so that the tests after it lay out as they would alone.
class ApplicationLookRestorer {
public:
    ApplicationLookRestorer()
        : m_style(QApplication::style()), m_styleName(QApplication::style()->name()), m_font(QApplication::font()), m_palette(QApplication::palette()),
          m_styleSheet(qApp->styleSheet())
    {
    }
    ~ApplicationLookRestorer()
    {
        AppTheme::resetInstalled();
        qApp->setStyleSheet(m_styleSheet);
        // The application deletes the style it replaces: a style gone is made anew by its name.
        if (!m_style)
            if (QStyle* style = QStyleFactory::create(m_styleName))
                QApplication::setStyle(style);
        QApplication::setFont(m_font);
        QApplication::setPalette(m_palette);
    }
    ApplicationLookRestorer(const ApplicationLookRestorer&) = delete;
    ApplicationLookRestorer& operator=(const ApplicationLookRestorer&) = delete;

private:
    QPointer<QStyle> m_style;
    QString m_styleName;
    QFont m_font;
    QPalette m_palette;
    QString m_styleSheet;
};

} // namespace tarvo::test
