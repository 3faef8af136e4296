#pragma once

#include <QObject>

#include <utility>

namespace tarvo {

// The signal half of ValueHolder (a class template cannot declare signals itself).
class ValueHolderBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The value was replaced by a different one.
    void changed();
};

// A piece of shared state that readers watch and writers replace as a whole: the value a plain
// state provider yields. Setting an equal value announces nothing.
template <class T>
class ValueHolder : public ValueHolderBase {
public:
    explicit ValueHolder(T initial = T{}, QObject* parent = nullptr) : ValueHolderBase(parent), m_value(std::move(initial)) {}

    const T& value() const { return m_value; }
    void set(T next)
    {
        if (next == m_value)
            return;
        m_value = std::move(next);
        Q_EMIT changed();
    }

private:
    T m_value;
};

} // namespace tarvo
