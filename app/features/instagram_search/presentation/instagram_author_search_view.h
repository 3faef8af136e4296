#pragma once

#include "features/instagram_search/presentation/instagram_author_search_notifier.h"

#include "core/widgets/tappable_row.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace tarvo {

// One Instagram profile: a placeholder picture, "@name" and its bare address; taps only with an
// action, and in following mode a camera mark before the trailing control.
class InstagramAuthorSearchResultItem : public TappableRow {
    Q_OBJECT
public:
    InstagramAuthorSearchResultItem(InstagramAuthorSearchResult author, std::function<void()> onTap, QWidget* trailing,
                                    bool followingMode, QWidget* parent = nullptr);

    const InstagramAuthorSearchResult& author() const { return m_author; }

private:
    InstagramAuthorSearchResult m_author;
};

// The Instagram finder's answer: the one profile, or why there is none.
class InstagramAuthorSearchView : public QWidget {
    Q_OBJECT
public:
    // Following mode: each row's trailing control (its follow button), made anew at each showing;
    // rows then take no taps.
    using Trailing = std::function<QWidget*(const InstagramAuthorSearchResult& author, QWidget* parent)>;

    InstagramAuthorSearchView(std::shared_ptr<InstagramAuthorSearchNotifier> search,
                              std::function<void(QString profileUrl)> onChosen, QWidget* parent = nullptr, Trailing trailing = {});

    void search(const QString& query) { m_search->search(query); }
    // What the failed lookup's Retry runs instead of looking the failed words up again (the
    // search sheet searches the words now in its field).
    void setRetry(std::function<void()> retry) { m_retry = std::move(retry); }

    // Shows the rows again (their trailing controls follow what changed).
    void refresh() { render(m_search->state()); }

private:
    void render(const InstagramAuthorSearchState& state);

    std::shared_ptr<InstagramAuthorSearchNotifier> m_search;
    std::function<void(QString)> m_onChosen;
    Trailing m_trailing;
    std::function<void()> m_retry;
    QLabel* m_message = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tarvo
