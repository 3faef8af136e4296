#pragma once

// Whether a text that steps from one value on to the next ("2.00 KB → 1.00 KB", "0:00 → 0:05",
// "→ new name") reads the way of a right-to-left line: laid out as a label lays it out.
#include "support/character_position.h"

#include <QString>

namespace tarvo::test {

// Why the text, drawn right to left, does not read from `from` on to `to` with the arrow between
// pointing to `to`, each value one left-to-right run; empty when it does. An empty `from` is a
// text the arrow leads.
inline QString rightToLeftStepFault(const QString& text, const QString& from, const QString& to)
{
    constexpr QChar rightArrow(0x2192);
    constexpr QChar leftArrow(0x2190);
    if (text.contains(rightArrow))
        return QStringLiteral("an arrow points right: ") + text;
    const qsizetype arrow = text.indexOf(leftArrow);
    const qsizetype toAt = text.indexOf(to);
    if (arrow < 0 || toAt <= arrow)
        return QStringLiteral("no arrow before the value it leads to: ") + text;
    const auto x = [&](qsizetype index) { return drawnCharacterX(text, index, Qt::RightToLeft); };
    if (x(arrow) <= x(toAt))
        return QStringLiteral("the arrow stands after the value it leads to: ") + text;
    if (x(toAt) >= x(toAt + to.size() - 1))
        return QStringLiteral("the value it leads to does not read left to right: ") + text;
    if (from.isEmpty())
        return {};
    const qsizetype fromAt = text.indexOf(from);
    if (fromAt < 0 || fromAt > arrow)
        return QStringLiteral("the first value does not come before the arrow: ") + text;
    if (x(fromAt) <= x(arrow))
        return QStringLiteral("the first value does not stand at the reading start: ") + text;
    if (x(fromAt) >= x(fromAt + from.size() - 1))
        return QStringLiteral("the first value does not read left to right: ") + text;
    return {};
}

} // namespace tarvo::test
