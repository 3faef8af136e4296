#pragma once

#include <QString>

namespace tarvo {

// Number texts for filter arguments and stored settings.
// Exactly `digits` decimals, the nearest such value; an exact tie goes away from zero.
QString fixedDecimal(double value, int digits);
// The shortest text that reads back to the same double, always with a decimal point or an
// exponent (1.0, 0.6283, 2.5, 1e+21).
QString shortestDecimal(double value);

} // namespace tarvo
