#pragma once

namespace tarvo {

// What one replay of the file-operation journal did with its rows.
struct LibraryRecoveryReport {
    int recovered = 0;
    int discarded = 0;
    int unresolved = 0;
    bool operator==(const LibraryRecoveryReport&) const = default;
    bool isEmpty() const { return recovered == 0 && discarded == 0 && unresolved == 0; }
};

} // namespace tarvo
