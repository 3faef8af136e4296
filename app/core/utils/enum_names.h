#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace tarvo {

// One constexpr table of (value, stored name) per enumeration; name and lookup both read it.
template <class E>
struct EnumName {
    E value;
    std::string_view name;
};

template <class E, size_t N>
QString enumName(const std::array<EnumName<E>, N>& table, E value)
{
    for (const auto& e : table)
        if (e.value == value)
            return QString::fromLatin1(e.name.data(), qsizetype(e.name.size()));
    return {};
}

// The value whose name equals the text exactly (case-sensitive), else none.
template <class E, size_t N>
std::optional<E> enumFromName(const std::array<EnumName<E>, N>& table, QStringView text)
{
    for (const auto& e : table)
        if (text == QLatin1String(e.name.data(), qsizetype(e.name.size())))
            return e.value;
    return std::nullopt;
}

} // namespace tarvo
