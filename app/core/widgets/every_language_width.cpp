/*
 * Widens a control's width hint to fit its text's widest translation, measured in the control's
 * own font.
 */
#include "core/widgets/every_language_width.h"

#include "core/l10n/every_language.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace tarvo {

int widthInEveryLanguage(const QWidget* control, int hint, const QString& shown, const QString& key)
{
    const QFontMetrics metrics = control->fontMetrics();
    int widest = metrics.horizontalAdvance(shown);
    for (const QString& text : textsInEveryLanguage(key))
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // Hint 100, shown 60, widest 90: the 40 around the text stays, giving 130.
    return hint - metrics.horizontalAdvance(shown) + widest;
}

} // namespace tarvo
