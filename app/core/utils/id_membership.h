#pragma once

#include <QSet>

namespace tarvo {

// Whether an id is one of a set, asked once for every row of a long list: a change usually names
// one or a few ids, and comparing against those few is far cheaper than hashing every row's id.
class IdMembership {
public:
    explicit IdMembership(const QSet<qint64>& ids) : m_set(ids)
    {
        if (ids.size() > kFew)
            return;
        for (qint64 id : ids)
            m_few[m_count++] = id;
        m_small = true;
    }

    bool contains(qint64 id) const
    {
        if (!m_small)
            return m_set.contains(id);
        for (int i = 0; i < m_count; ++i)
            if (m_few[i] == id)
                return true;
        return false;
    }

private:
    static constexpr int kFew = 8;
    const QSet<qint64>& m_set;
    qint64 m_few[kFew] = {};
    int m_count = 0;
    bool m_small = false;
};

} // namespace tarvo
