#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>

namespace tarvo {

// A list of download records in which every record is shared on its own and never changed in
// place. Copying the list copies its spine of pointers only; a change replaces the records it
// touches, so a copy handed to a listener stays the snapshot it was, and a changed record among
// 100,000 costs one record and one spine, not 100,000 records. It reads like a list of records.
class DownloadList {
public:
    using Record = std::shared_ptr<const DownloadEntity>;
    using value_type = DownloadEntity;
    using size_type = qsizetype;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = DownloadEntity;
        using difference_type = std::ptrdiff_t;
        using pointer = const DownloadEntity*;
        using reference = const DownloadEntity&;

        const_iterator() = default;
        explicit const_iterator(QList<Record>::const_iterator at) : m_at(at) {}
        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->get(); }
        reference operator[](difference_type n) const { return **(m_at + n); }
        const_iterator& operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++m_at; return was; }
        const_iterator& operator--() { --m_at; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --m_at; return was; }
        const_iterator& operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator& operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return (a.m_at - b.m_at) <=> 0; }
        // The shared record the iterator stands on.
        const Record& record() const { return *m_at; }

    private:
        QList<Record>::const_iterator m_at;
    };
    using iterator = const_iterator;

    DownloadList() = default;
    // Each record becomes shared on its own (one copy of each, once).
    DownloadList(const QList<DownloadEntity>& records) // NOLINT(google-explicit-constructor)
    {
        m_records.reserve(records.size());
        for (const DownloadEntity& d : records)
            m_records.append(std::make_shared<const DownloadEntity>(d));
    }
    DownloadList(std::initializer_list<DownloadEntity> records) : DownloadList(QList<DownloadEntity>(records)) {}

    qsizetype size() const { return m_records.size(); }
    qsizetype count() const { return m_records.size(); }
    qsizetype length() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    bool empty() const { return m_records.isEmpty(); }

    const DownloadEntity& operator[](qsizetype i) const { return *m_records[i]; }
    const DownloadEntity& at(qsizetype i) const { return *m_records.at(i); }
    const DownloadEntity& first() const { return *m_records.first(); }
    const DownloadEntity& last() const { return *m_records.last(); }
    const DownloadEntity& constFirst() const { return first(); }
    const DownloadEntity& constLast() const { return last(); }
    const Record& record(qsizetype i) const { return m_records.at(i); }

    const_iterator begin() const { return const_iterator(m_records.cbegin()); }
    const_iterator end() const { return const_iterator(m_records.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    void reserve(qsizetype n) { m_records.reserve(n); }
    void clear() { m_records.clear(); }
    void append(Record record) { m_records.append(std::move(record)); }
    void append(DownloadEntity record) { m_records.append(std::make_shared<const DownloadEntity>(std::move(record))); }
    DownloadList& operator<<(DownloadEntity record) { append(std::move(record)); return *this; }
    DownloadList& operator<<(Record record) { append(std::move(record)); return *this; }
    void replace(qsizetype i, Record record) { m_records[i] = std::move(record); }
    void replace(qsizetype i, DownloadEntity record) { replace(i, std::make_shared<const DownloadEntity>(std::move(record))); }
    void removeAt(qsizetype i) { m_records.removeAt(i); }
    template <class Pred> qsizetype removeIf(Pred pred)
    {
        return m_records.removeIf([&](const Record& r) { return pred(*r); });
    }

    // A plain list of copies of the records, for code that wants to own its own.
    QList<DownloadEntity> toList() const
    {
        QList<DownloadEntity> out;
        out.reserve(m_records.size());
        for (const Record& r : m_records)
            out.append(*r);
        return out;
    }
    // Both are copies of one list that neither changed since.
    bool sharesSpineWith(const DownloadList& other) const { return m_records.constData() == other.m_records.constData(); }
    // No other list shares this spine.
    bool isDetached() const { return m_records.isDetached(); }

    // Equal records in the same order; a record shared by both is equal without a look inside.
    friend bool operator==(const DownloadList& a, const DownloadList& b)
    {
        if (a.m_records.size() != b.m_records.size())
            return false;
        for (qsizetype i = 0; i < a.m_records.size(); ++i) {
            const Record& x = a.m_records[i];
            const Record& y = b.m_records[i];
            if (x != y && *x != *y)
                return false;
        }
        return true;
    }
    friend bool operator==(const DownloadList& a, const QList<DownloadEntity>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    QList<Record> m_records;
};

} // namespace tarvo
