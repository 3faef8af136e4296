/*
 * Draws the Instagram finder's state as one of four pictures: a hint, a turning ring, a failure
 * with a retry button, or the rows found. The view builds the fixed parts once and afterwards only
 * shows or hides them, while the rows are made anew at every render. Renders come from the
 * notifier's stateChanged signal, from refresh() and once from the constructor. A tapped row hands
 * its profile address to the callback; in following mode the rows carry a trailing control
 * instead.
 */
#include "features/instagram_search/presentation/instagram_author_search_view.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tarvo {

// The author is moved into m_author first, and the body reads only that member, since the
// parameter is left empty by the move. An empty onTap stands for a row without an action.
InstagramAuthorSearchResultItem::InstagramAuthorSearchResultItem(InstagramAuthorSearchResult author,
                                                                 std::function<void()> onTap, QWidget* trailing,
                                                                 bool followingMode, QWidget* parent)
    : TappableRow(std::move(onTap), parent), m_author(std::move(author))
{
    // The id is in lower case, so the object name does not depend on how the username was typed.
    setObjectName(QStringLiteral("instagram-author-") + m_author.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto* avatar = new QLabel(this);
    avatar->setFixedSize(52, 52);
    avatar->setAlignment(Qt::AlignCenter);
    showPersonPlaceholder(avatar);
    row->addWidget(avatar);
    auto* text = new QVBoxLayout;
    auto* name = new OneLineLabel(m_author.displayName, this);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    addStartLine(text, name);
    auto* address = new OneLineLabel(QStringLiteral("instagram.com/") + m_author.username, this);
    address->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    addStartLine(text, address);
    row->addLayout(text, 1);
    addRowEnd(row, followingMode ? QStringLiteral("camera_alt") : QString(), trailing);
    readAsOneAccessibleNode();
    // Names the profile and its kind in one phrase, since the row is read as a single node.
    setAccessibleName(m_author.displayName + QStringLiteral(", ") + l10n(QStringLiteral("source_analysis.instagramProfile")));
}

InstagramAuthorSearchView::InstagramAuthorSearchView(std::shared_ptr<InstagramAuthorSearchNotifier> search,
                                                     std::function<void(QString)> onChosen, QWidget* parent, Trailing trailing)
    : QWidget(parent), m_search(std::move(search)), m_onChosen(std::move(onChosen)), m_trailing(std::move(trailing))
{
    setObjectName(QStringLiteral("instagram-author-search"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The empty state is keyed as a whole; the text inside it keeps its own name.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("instagram-author-search-empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_message = wrappedBodyLabel(QString(), m_empty);
    m_message->setObjectName(QStringLiteral("instagram-author-search-message"));
    m_message->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_message);
    column->addWidget(m_empty);
    m_loading = centredTurningRing(28, 3, this);
    m_loading->setObjectName(QStringLiteral("instagram-author-search-loading"));
    column->addWidget(m_loading);
    // A lookup that failed says so (not in the failure's own words) and looks again on request.
    m_failure = searchFailedView(l10n(QStringLiteral("youtubeSearch.searchFailed")), l10n(QStringLiteral("common.retry")),
                                 QStringLiteral("instagram-author-search-retry"), [this] {
                                     // m_retry is looked up at the click, so a callback given
                                     // through setRetry() after construction still counts. Without
                                     // one, the query kept in the state is searched again;
                                     // search() publishes a loading state first, so the view
                                     // renders even if the outcome is the same.
                                     if (m_retry)
                                         m_retry();
                                     else
                                         m_search->search(m_search->state().query);
                                 },
                                 this);
    m_failure->setObjectName(QStringLiteral("instagram-author-search-error"));
    column->addWidget(m_failure);
    auto* results = new QWidget(this);
    results->setObjectName(QStringLiteral("instagram-author-search-results"));
    m_rows = new QVBoxLayout(results);
    m_rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(results);
    column->addStretch(1);
    // The notifier is shared and may outlive the view; with the view as receiver, Qt drops the
    // connection when the view is destroyed.
    connect(m_search.get(), &InstagramAuthorSearchNotifier::stateChanged, this, &InstagramAuthorSearchView::render);
    // The notifier may already hold an answer, and it signals only changes, so the present state
    // is drawn here.
    render(m_search->state());
}

// Rebuilds all rows, even for an unchanged state; refresh() relies on this to renew the trailing
// controls.
void InstagramAuthorSearchView::render(const InstagramAuthorSearchState& state)
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // The layout item does not own its widget, so each is released separately. The widget goes
        // later because a render can be set off from within one of the rows, whose event handler
        // must be able to finish.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // At most one of the three fixed parts is visible. A refused query has an error and no
    // authors, so the failure shows; a cleared state has neither, so the hint shows; with one
    // author found, all three are hidden and the row stands alone.
    const bool failed = !state.isLoading && state.error && state.authors.isEmpty();
    m_message->setText(l10n(QStringLiteral("youtubeSearch.searchInstagramPlaceholder")));
    m_loading->setVisible(state.isLoading);
    m_failure->setVisible(failed);
    m_empty->setVisible(!state.isLoading && !failed && state.authors.isEmpty());
    // Lets a row's tap callback notice that the view is gone before it reads m_onChosen.
    QPointer<InstagramAuthorSearchView> self(this);
    bool first = true;
    for (const InstagramAuthorSearchResult& author : state.authors) {
        // The rows stand apart on a thin rule.
        if (!std::exchange(first, false)) {
            auto* rule = new QFrame(this);
            rule->setObjectName(QStringLiteral("instagram-author-divider"));
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Plain);
            rule->setFixedHeight(1);
            m_rows->addWidget(rule);
        }
        // Copied for the callback, since author refers into a state that a later search replaces.
        const QString profile = author.profileUrl;
        // A trailing factory is what puts the view in following mode: the tap stays empty and the
        // factory is called once per author at each render.
        const bool following = bool(m_trailing);
        std::function<void()> tap;
        if (!following)
            tap = [self, profile] {
                if (self && self->m_onChosen)
                    self->m_onChosen(profile);
            };
        m_rows->addWidget(new InstagramAuthorSearchResultItem(author, std::move(tap),
                                                              following ? m_trailing(author, this) : nullptr, following, this));
    }
}

} // namespace tarvo
