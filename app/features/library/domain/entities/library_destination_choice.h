#pragma once

#include <QString>

#include <optional>

namespace tarvo {

enum class LibraryDestinationChoiceType { root, collection, computerFolder };

// Where the user chose to file new downloads: the Library Root, one of its collections, or a
// folder outside the library that the caller asks for itself.
struct LibraryDestinationChoice {
    using Type = LibraryDestinationChoiceType;
    Type type = Type::root;
    // Only for a collection.
    std::optional<QString> collectionId;

    bool operator==(const LibraryDestinationChoice&) const = default;
};

} // namespace tarvo
