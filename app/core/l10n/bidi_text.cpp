/*
 * Puts text between a left-to-right isolate and its closing mark while the application reads right
 * to left; empty or already isolated text comes back unchanged.
 */
#include "core/l10n/bidi_text.h"

#include <QGuiApplication>

namespace tarvo {

namespace {

constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kPopDirectionalIsolate(0x2069);

} // namespace

QString leftToRightRun(const QString& text)
{
    if (text.isEmpty() || !QGuiApplication::isRightToLeft())
        return text;
    if (text.startsWith(kLeftToRightIsolate) && text.endsWith(kPopDirectionalIsolate))
        return text;
    return kLeftToRightIsolate + text + kPopDirectionalIsolate;
}

} // namespace tarvo
