#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

namespace tarvo {

// The outcome of an operation over many downloads: how many went through, how many did not, and
// the error text of each that did not.
struct BatchResult {
    qint64 succeeded = 0;
    qint64 failed = 0;
    QStringList errors;

    // Two outcomes are the same when their counts are; the messages say why, not what.
    bool operator==(const BatchResult& other) const { return succeeded == other.succeeded && failed == other.failed; }

    QString toString() const
    {
        return QStringLiteral("BatchResult(succeeded: %1, failed: %2)").arg(succeeded).arg(failed);
    }
};

inline size_t qHash(const BatchResult& result, size_t seed = 0) noexcept
{
    return qHashMulti(seed, result.succeeded, result.failed);
}

} // namespace tarvo
