#pragma once

#include <optional>

namespace tarvo {

// One field of a copy-with: a clear flag wins over a value given at the same time; no value and
// no flag keep the field.
template <class T>
void applyOptionalChange(std::optional<T>& field, const std::optional<T>& value, bool clear)
{
    if (clear)
        field.reset();
    else if (value)
        field = value;
}

} // namespace tarvo
