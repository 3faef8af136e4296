/*
 * Folds the fields of a record into one hash from left to right, each step seeding the next, so
 * field order counts; overloads unwrap optionals and vectors.
 */
#pragma once

#include <QHash>

#include <optional>
#include <type_traits>
#include <vector>

namespace tarvo {

// Hash combining for value records whose fields include optionals, enumerations and lists.
template <class T>
size_t hashField(size_t seed, const T& value)
{
    if constexpr (std::is_enum_v<T>)
        return QtPrivate::QHashCombine{}(seed, static_cast<std::underlying_type_t<T>>(value));
    else
        return QtPrivate::QHashCombine{}(seed, value);
}

template <class T>
size_t hashField(size_t seed, const std::optional<T>& value)
{
    return value ? hashField(QtPrivate::QHashCombine{}(seed, true), *value) : QtPrivate::QHashCombine{}(seed, false);
}

template <class T>
size_t hashField(size_t seed, const std::vector<T>& values)
{
    // The length goes in first so that neighbouring lists keep their borders: {1},{2,3} and
    // {1,2},{3} would otherwise feed the same sequence.
    seed = QtPrivate::QHashCombine{}(seed, values.size());
    for (const auto& v : values)
        seed = hashField(seed, v);
    return seed;
}

template <class... Fields>
size_t hashFields(size_t seed, const Fields&... fields)
{
    ((seed = hashField(seed, fields)), ...);
    return seed;
}

} // namespace tarvo
