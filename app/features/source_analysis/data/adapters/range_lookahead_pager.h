#pragma once

#include "core/utils/lru_cache.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// An item of a listing with its 1-based position there.
template <class T>
struct PositionedValue {
    T value;
    int position = 0;
};

// One page of a range-listed source: the items accepted for it in position order, and the cursor
// of the next page when the look-ahead item proved there is one.
template <class T>
struct RangePage {
    QList<PositionedValue<T>> entries;
    std::optional<QString> nextCursor;
    bool hasMore = false;
};

// Turns a service that lists by position ranges (and cannot say how many items exist) into pages
// of 20. Each page asks for one item more than it shows; that item proves a next page, waits
// behind an opaque cursor and opens the next page, which then asks for one item less. Along one
// chain of cursors items with a blank identity, or one already shown on an earlier page, are
// dropped. Cursors are honoured only for the listing (key) and page that issued them; an evicted
// or foreign cursor simply starts a fresh chain.
template <class T>
class RangeLookaheadPager {
    // Identity -> the position at which it was first accepted; one per chain.
    using Ledger = std::shared_ptr<QHash<QString, int>>;

    struct CursorState {
        QString key;
        int pageNumber = 1;
        Ledger ledger;
        PositionedValue<T> lookahead;
    };

    struct Shared {
        LruCache<QString, CursorState> states{kMaxCursors};
        quint64 issued = 0;
    };

public:
    static constexpr int kPageSize = SourceBrowseRequest::kPageSize;
    static constexpr int kMaxCursors = 64;

    // One page being loaded: ask the service for fetchStart..fetchEnd, then complete().
    class Window {
    public:
        int pageNumber() const { return m_pageNumber; }
        int firstPosition() const { return m_firstPosition; }
        int fetchStart() const { return m_carried ? m_firstPosition + 1 : m_firstPosition; }
        int fetchEnd() const { return m_firstPosition + kPageSize; }
        bool carriesLookahead() const { return m_carried.has_value(); }

        // fetched: what the service answered for fetchStart..fetchEnd, in listing order.
        RangePage<T> complete(const QList<T>& fetched, const std::function<QString(const T&)>& identity)
        {
            QList<PositionedValue<T>> candidates;
            if (m_carried)
                candidates.append(*m_carried);
            for (qsizetype i = 0; i < fetched.size(); ++i) {
                const int position = fetchStart() + int(i);
                if (position > fetchEnd())
                    break;
                candidates.append(PositionedValue<T>{fetched.at(i), position});
            }
            RangePage<T> page;
            const int lookaheadSlot = m_firstPosition + kPageSize;
            QSet<QString> onPage;
            for (const PositionedValue<T>& candidate : std::as_const(candidates)) {
                if (candidate.position >= lookaheadSlot)
                    break;
                const QString id = identity(candidate.value).trimmed();
                if (id.isEmpty())
                    continue;
                const auto earlier = m_ledger->constFind(id);
                if (earlier != m_ledger->constEnd() && *earlier < m_firstPosition)
                    continue;
                if (onPage.contains(id))
                    continue;
                onPage.insert(id);
                if (earlier == m_ledger->constEnd())
                    m_ledger->insert(id, candidate.position);
                page.entries.append(candidate);
            }
            for (const PositionedValue<T>& candidate : std::as_const(candidates))
                if (candidate.position == lookaheadSlot)
                    page.nextCursor = store(candidate);
            page.hasMore = page.nextCursor.has_value();
            return page;
        }

    private:
        friend class RangeLookaheadPager;

        QString store(const PositionedValue<T>& lookahead)
        {
            const QString token = QStringLiteral("range-%1").arg(++m_shared->issued);
            m_shared->states.put(token, CursorState{m_key, m_pageNumber + 1, m_ledger, lookahead});
            return token;
        }

        std::shared_ptr<Shared> m_shared;
        QString m_key;
        int m_pageNumber = 1;
        int m_firstPosition = 1;
        Ledger m_ledger;
        std::optional<PositionedValue<T>> m_carried;
    };

    RangeLookaheadPager() : m_shared(std::make_shared<Shared>()) {}

    // The window for request.pageNumber; request.cursor continues a chain when it was issued for
    // this key and this page.
    Window open(const SourceBrowseRequest& request, const QString& key)
    {
        Window window;
        window.m_shared = m_shared;
        window.m_key = key;
        window.m_pageNumber = request.pageNumber;
        window.m_firstPosition = request.pageNumber * kPageSize - (kPageSize - 1);
        std::optional<CursorState> state;
        // A lookup counts as use, whatever it is then used for.
        if (request.cursor)
            state = m_shared->states.get(*request.cursor);
        if (state && (state->key != key || state->pageNumber != request.pageNumber))
            state.reset();
        window.m_ledger = state ? state->ledger : std::make_shared<QHash<QString, int>>();
        if (state && state->lookahead.position == window.m_firstPosition)
            window.m_carried = state->lookahead;
        return window;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace tarvo
