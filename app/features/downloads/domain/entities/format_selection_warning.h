#pragma once

#include <QHashFunctions>
#include <QString>

namespace tarvo {

enum class FormatSelectionWarningCode { exactUnavailable };

// A saved target height that an analysis does not offer, and the closest quality that stands in.
struct FormatSelectionWarning {
    FormatSelectionWarningCode code = FormatSelectionWarningCode::exactUnavailable;
    QString requestedLabel;
    QString chosenLabel;
    QString messageKey = QStringLiteral("configDialog.qualityFallbackWarning");

    // Two warnings are the same when they name the same substitution.
    bool operator==(const FormatSelectionWarning& other) const
    {
        return requestedLabel == other.requestedLabel && chosenLabel == other.chosenLabel;
    }
};

inline size_t qHash(const FormatSelectionWarning& w, size_t seed = 0)
{
    return qHashMulti(seed, int(w.code), w.requestedLabel, w.chosenLabel, w.messageKey);
}

} // namespace tarvo
