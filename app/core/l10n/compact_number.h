#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvo {

// A count in at most one decimal and a magnitude ("1.2K", "3.4M", "2.5B" in English): the digits
// plain, as every number the texts carry, the magnitude in the current language.
QString compactNumber(qint64 count);

// "1.2K views": a view count in the current language, the count compact from a thousand on.
QString compactViewCount(qint64 count);

} // namespace tarvo
