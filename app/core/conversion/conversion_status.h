#pragma once

#include <QString>

namespace tarvo {

// Where a conversion job stands; the stored text is the value's name.
enum class ConversionStatus { queued, probing, converting, paused, completed, failed, cancelled };

QString conversionStatusName(ConversionStatus status);
// The value whose name is exactly the text; anything else (the empty text included) is queued.
ConversionStatus conversionStatusFromString(const QString& text);
// Probing and converting jobs count against the queue's limit and the quit question.
inline bool isActiveConversionStatus(ConversionStatus status)
{
    return status == ConversionStatus::probing || status == ConversionStatus::converting;
}
// Nothing more happens to the job: its input and output files are free.
inline bool isFinishedConversionStatus(ConversionStatus status)
{
    return status == ConversionStatus::completed || status == ConversionStatus::failed
        || status == ConversionStatus::cancelled;
}

} // namespace tarvo
