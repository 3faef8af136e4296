#pragma once

#include <QHash>

#include <list>
#include <optional>
#include <utility>

namespace tarvo {

// A least-recently-used map of at most `capacity` entries: reading or writing a key makes it the
// newest; writing past the capacity evicts the oldest.
template <class K, class V>
class LruCache {
public:
    explicit LruCache(int capacity = 32) : m_capacity(capacity) {}

    std::optional<V> get(const K& key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.end(), m_order, it.value());
        return it.value()->second;
    }

    void put(const K& key, V value)
    {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_order.erase(it.value());
            m_index.erase(it);
        }
        if (int(m_order.size()) >= m_capacity && !m_order.empty()) {
            m_index.remove(m_order.front().first);
            m_order.pop_front();
        }
        m_order.emplace_back(key, std::move(value));
        m_index.insert(key, std::prev(m_order.end()));
    }

    int size() const { return int(m_order.size()); }
    void clear()
    {
        m_order.clear();
        m_index.clear();
    }
    bool contains(const K& key) const { return m_index.contains(key); }

private:
    int m_capacity;
    std::list<std::pair<K, V>> m_order; // oldest first
    QHash<K, typename std::list<std::pair<K, V>>::iterator> m_index;
};

} // namespace tarvo
