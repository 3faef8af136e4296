#pragma once

#include <QString>

namespace tarvo {

struct NormalizedCollectionName {
    // The display name to store and to give the folder.
    QString name;
    // The case-folded comparison key.
    QString key;
    bool operator==(const NormalizedCollectionName&) const = default;
};

// Turns a typed name into a collection's display name and comparison key. Names keep the rules of
// Windows folder names (device names too): a library drive may be shared with Windows.
class CollectionNamePolicy {
public:
    static constexpr int kMaxCodePoints = 120;

    // Throws FormatException with the rule's message.
    NormalizedCollectionName normalize(const QString& input) const;
    // NFC, full lower case, then the folds that lower-casing leaves (ß, final sigma, ligatures).
    QString caseFold(const QString& name) const;
};

} // namespace tarvo
