#include "core/utils/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tarvo {

namespace {

std::string fixedChars(double value, int digits)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return std::to_string(value);
    return std::string(buffer, result.ptr);
}

// Whether the exact value ends in a 5 right after the kept digits (a tie of the rounding).
bool isTie(double value, int digits)
{
    const std::string wide = fixedChars(value, digits + 40);
    const auto point = wide.find('.');
    if (point == std::string::npos)
        return false;
    const std::string tail = wide.substr(point + 1 + digits);
    if (tail.empty() || tail[0] != '5')
        return false;
    return tail.find_first_not_of('0', 1) == std::string::npos;
}

} // namespace

QString fixedDecimal(double value, int digits)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (isTie(value, digits))
        value = std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
    std::string text = fixedChars(value, digits);
    // A negative value that rounds to zero keeps no sign.
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return QString::fromStdString(text);
}

QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

} // namespace tarvo
