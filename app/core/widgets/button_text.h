#pragma once

#include <QString>

namespace tarvo {

// A text that a user typed or a page sent (a preset's, a folder's, a page's name) as a button, a
// tab or a menu entry shows it: those read a single "&" as the mark of a shortcut letter and drop
// it, so "Voice & music" would read "Voice  music". Each "&" is doubled to stand for itself.
inline QString asButtonText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace tarvo
