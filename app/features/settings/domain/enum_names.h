#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace tarvo {

// The stored names of an enumeration, in value order: specialise EnumNames<E> with a constexpr
// array `names` and every enumeration gets the same name()/fromName() pair over one table.
template <class E> struct EnumNames;

template <class E> QString enumName(E value)
{
    return QString::fromLatin1(EnumNames<E>::names[static_cast<std::size_t>(value)]);
}

// The value whose name equals the text exactly (names are case-sensitive), or none.
template <class E> std::optional<E> enumFromName(const QString& text)
{
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <class E> E enumFromName(const QString& text, E fallback)
{
    return enumFromName<E>(text).value_or(fallback);
}

template <class E> constexpr std::size_t enumCount() { return EnumNames<E>::names.size(); }

// The text form used in log lines: the enumeration's name, a dot and the value's name.
template <class E> QString enumTextForm(E value)
{
    return QString::fromLatin1(EnumNames<E>::typeName) + QLatin1Char('.') + enumName(value);
}

#define TARVO_ENUM_NAMES(Enum, ...)                                                                \
    template <> struct EnumNames<Enum> {                                                           \
        static constexpr const char* typeName = #Enum;                                             \
        static constexpr std::array names{__VA_ARGS__};                                            \
    }

} // namespace tarvo
