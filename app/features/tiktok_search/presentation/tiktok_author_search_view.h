#pragma once

#include "features/tiktok_search/presentation/tiktok_author_search_notifier.h"

#include "core/widgets/tappable_row.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarvo {

// One listed author: avatar, name with its verified mark, handle and counts. It takes taps only
// when it has an action; in following mode the trailing control (a follow button) replaces the
// chevron and the counts give way to a small TikTok mark.
class TikTokAuthorSearchResultItem : public TappableRow {
    Q_OBJECT
public:
    TikTokAuthorSearchResultItem(TikTokAuthorSearchResult author, std::function<void()> onTap, QWidget* trailing,
                                 bool followingMode, QWidget* parent = nullptr);

    const TikTokAuthorSearchResult& author() const { return m_author; }
    // 950, 1.5K, 2.3M, 1.3B.
    static QString compactCount(qint64 count);

private:
    TikTokAuthorSearchResult m_author;
    QLabel* m_avatar = nullptr;
};

// The list of a TikTok author search: the authors, a spinner row while more load, a retry row
// when loading more failed, and the failure or the empty answer in place of the list.
class TikTokAuthorSearchView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageAheadDistance = 500;

    // Following mode: each row's trailing control (its follow button), made anew at each showing;
    // rows then take no taps.
    using Trailing = std::function<QWidget*(const TikTokAuthorSearchResult& author, QWidget* parent)>;

    TikTokAuthorSearchView(std::shared_ptr<TikTokAuthorSearchNotifier> search, std::function<void(QString profileUrl)> onChosen,
                           QWidget* parent = nullptr, Trailing trailing = {});

    void search(const QString& query);
    TikTokAuthorSearchNotifier& notifier() const { return *m_search; }
    // What the failed first page's Retry runs instead of asking for the failed query again (the
    // search sheet searches the words now in its field).
    void setRetry(std::function<void()> retry) { m_retry = std::move(retry); }

    // Shows the rows again (their trailing controls follow what changed).
    void refresh() { render(m_search->state()); }

private:
    void render(const TikTokAuthorSearchState& state);

    std::shared_ptr<TikTokAuthorSearchNotifier> m_search;
    std::function<void(QString)> m_onChosen;
    Trailing m_trailing;
    std::function<void()> m_retry;
    QLabel* m_message = nullptr;
    // The first page's turning ring, and its failure with a retry.
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tarvo
