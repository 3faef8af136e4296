#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

// A value that never changes once made, held behind a shared pointer: copying it costs a reference
// count, not the value. For the large members of rows that lists copy and rebuild in bulk, where
// holding them in place would make every row (of every kind) as large as the largest.
template <class T>
class SharedValue {
public:
    SharedValue() : m_value(std::make_shared<const T>()) {}
    SharedValue(T value) : m_value(std::make_shared<const T>(std::move(value))) {} // NOLINT(google-explicit-constructor)

    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    operator const T&() const { return *m_value; } // NOLINT(google-explicit-constructor)

    bool operator==(const SharedValue& other) const { return m_value == other.m_value || *m_value == *other.m_value; }

private:
    std::shared_ptr<const T> m_value;
};

// The same for a value that may be absent; it reads like std::optional.
template <class T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {} // NOLINT(google-explicit-constructor)
    SharedOptional(T value) : m_value(std::make_shared<const T>(std::move(value))) {} // NOLINT(google-explicit-constructor)
    SharedOptional(const std::optional<T>& value) // NOLINT(google-explicit-constructor)
    {
        if (value)
            m_value = std::make_shared<const T>(*value);
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    std::optional<T> toOptional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }
    operator std::optional<T>() const { return toOptional(); } // NOLINT(google-explicit-constructor)

    bool operator==(const SharedOptional& other) const
    {
        if (m_value == other.m_value)
            return true;
        return m_value && other.m_value && *m_value == *other.m_value;
    }
    bool operator==(std::nullopt_t) const { return !m_value; }

private:
    std::shared_ptr<const T> m_value;
};

} // namespace tarvo
