#pragma once

#include <QStringList>

namespace tarvo {

// The outcome of an operation over many downloads: how many went through, how many did not, and
// the error text of each that did not.
struct BatchResult {
    int succeeded = 0;
    int failed = 0;
    QStringList errors;

    bool operator==(const BatchResult&) const = default;
};

} // namespace tarvo
