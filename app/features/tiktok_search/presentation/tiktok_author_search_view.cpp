/*
 * Shows the results of an author search and keeps them in step with the notifier's state. Each
 * state change, like each refresh, runs render, which drops the old rows and builds new ones, so a
 * row must hold nothing that has to survive the next change. Scrolling near the end, the failure
 * view and the retry button send requests back to the notifier, and their outcome returns as
 * another state change. Callbacks that can outlast a widget hold it through a QPointer.
 */
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"

#include "core/l10n/compact_number.h"
#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoroTask>

#include <utility>

namespace tarvo {

namespace {

// Side of the avatar in pixels. The label, the round mask and, doubled, the decode bound all
// follow from it.
constexpr int kTasAvatar = 52;

QPixmap tasRound(const QImage& image)
{
    QPixmap round(kTasAvatar, kTasAvatar);
    // A new QPixmap has undefined contents; without this fill the corners outside the circle would
    // show them.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, kTasAvatar, kTasAvatar);
    painter.setClipPath(circle);
    // Scales until the shorter side fits, then centres the rest out of sight. A 100 by 200 picture
    // becomes 52 by 104 and is drawn at y = (52 - 104) / 2 = -26, so its middle part shows.
    const QImage covered = image.scaled(kTasAvatar, kTasAvatar, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage((kTasAvatar - covered.width()) / 2, (kTasAvatar - covered.height()) / 2, covered);
    return round;
}

// A count with its mark, as small as the handle's line.
QWidget* tasCount(const QString& icon, const QString& text, QWidget* parent)
{
    auto* count = new QWidget(parent);
    auto* line = new QHBoxLayout(count);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    // The mark is turned into a pixmap here, so its colour is fixed at this moment from the
    // parent's palette.
    const QColor shade = parent->palette().color(QPalette::PlaceholderText);
    auto* mark = new QLabel(count);
    mark->setPixmap(AppIcon::icon(icon, shade, 14).pixmap(14, 14));
    line->addWidget(mark);
    // An empty text gives the mark alone, as the lock of a private account uses it.
    if (!text.isEmpty()) {
        auto* value = new QLabel(text, count);
        value->setStyleSheet(QStringLiteral("color: palette(placeholder-text); font-size: 12px;"));
        line->addWidget(value);
    }
    return count;
}

} // namespace

QString TikTokAuthorSearchResultItem::compactCount(qint64 count) { return compactNumber(count); }

// The author is moved into m_author before the body runs, so the body has to read m_author; the
// parameter is already emptied. Following mode leaves out the verified mark and the counts.
TikTokAuthorSearchResultItem::TikTokAuthorSearchResultItem(TikTokAuthorSearchResult author, std::function<void()> onTap,
                                                           QWidget* trailing, bool followingMode, QWidget* parent)
    : TappableRow(std::move(onTap), parent), m_author(std::move(author))
{
    setObjectName(QStringLiteral("tiktok-author-") + m_author.uniqueId);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_avatar = new QLabel(this);
    m_avatar->setFixedSize(kTasAvatar, kTasAvatar);
    m_avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(m_avatar);
    if (m_author.avatarUrl) {
        // render may drop this row while its picture is still loading. The guarded pointer is then
        // null and the late answer is ignored.
        QPointer<QLabel> avatar(m_avatar);
        // The bound is 52 * 2 = 104, which leaves tasRound detail to scale down from when the
        // picture has it.
        widgetImageCache().load(*m_author.avatarUrl, DecodeBound{kTasAvatar * 2, std::nullopt, false}, m_avatar,
                                    [avatar](const QImage& image, const QString&) {
                                        if (!avatar)
                                            return;
                                        // A picture that could not be loaded ends up looking like
                                        // an author without any avatar address.
                                        if (image.isNull())
                                            showPersonPlaceholder(avatar);
                                        else
                                            avatar->setPixmap(tasRound(image));
                                    });
    } else {
        showPersonPlaceholder(m_avatar);
    }

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    // Names and profile texts from the service are shown as plain text.
    auto* name = new OneLineLabel(m_author.nickname, this);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    nameLine->addWidget(name);
    if (m_author.isVerified && !followingMode) {
        auto* badge = new QLabel(QString::fromUtf8("\xE2\x9C\x94"), this);
        badge->setObjectName(QStringLiteral("tiktok-author-verified"));
        badge->setFixedSize(16, 16);
        badge->setAlignment(Qt::AlignCenter);
        // A radius of 8 on the fixed 16 by 16 label makes the square a full disc.
        badge->setStyleSheet(QStringLiteral("background: #20d5ec; color: white; border-radius: 8px; font-size: 10px;"));
        nameLine->addWidget(badge);
    }
    // The stretch takes the spare width, so the mark stays beside the name and is not pushed to
    // the row's end.
    nameLine->addStretch(1);
    text->addLayout(nameLine);
    auto* handle = new OneLineLabel(QStringLiteral("@") + m_author.uniqueId, this);
    handle->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    addStartLine(text, handle);
    // The counts are tested for being present, not for their value, so a known count of zero still
    // gets its entry. With nothing to show, no widget is made and the row keeps no blank line.
    if (!followingMode && (m_author.followerCount || m_author.videoCount || m_author.isPrivate)) {
        auto* stats = new QWidget(this);
        stats->setObjectName(QStringLiteral("tiktok-author-counts"));
        // A narrow row puts the counts under one another rather than cutting them off.
        auto* counts = new FlowLayout(stats, 12, 2);
        if (m_author.followerCount)
            counts->addWidget(tasCount(QStringLiteral("group"), compactCount(*m_author.followerCount), stats));
        if (m_author.videoCount)
            counts->addWidget(tasCount(QStringLiteral("video_library"), compactCount(*m_author.videoCount), stats));
        if (m_author.isPrivate)
            counts->addWidget(tasCount(QStringLiteral("lock"), {}, stats));
        addStartLine(text, stats);
    }
    row->addLayout(text, 1);
    addRowEnd(row, followingMode ? QStringLiteral("music_note") : QString(), trailing);
    readAsOneAccessibleNode();
    // A nickname "Cats" with the id "cats1" is read out as "Cats, @cats1".
    setAccessibleName(m_author.nickname + QStringLiteral(", @") + m_author.uniqueId);
}

// Builds the message, the ring, the failure view and the list once, one above the other; render
// afterwards switches their visibility and refills the rows.
TikTokAuthorSearchView::TikTokAuthorSearchView(std::shared_ptr<TikTokAuthorSearchNotifier> search,
                                               std::function<void(QString)> onChosen, QWidget* parent, Trailing trailing)
    : QWidget(parent), m_search(std::move(search)), m_onChosen(std::move(onChosen)), m_trailing(std::move(trailing))
{
    setObjectName(QStringLiteral("tiktok-author-search"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_message = wrappedBodyLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("tiktok-author-search-empty"));
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    m_loading = centredTurningRing(28, 3, this);
    m_loading->setObjectName(QStringLiteral("tiktok-author-search-loading"));
    column->addWidget(m_loading);
    // A first page that failed: the search-off mark, what happened and a retry of the search.
    m_failure = searchFailedView(l10n(QStringLiteral("youtubeSearch.searchFailed")), l10n(QStringLiteral("common.retry")),
                                 QStringLiteral("tiktok-author-search-search-again"), [this] {
                                     // m_retry is looked up at the moment of the click, so
                                     // setRetry works at any time after construction. Without it
                                     // the query kept in the state is searched again.
                                     if (m_retry)
                                         m_retry();
                                     else
                                         this->search(m_search->state().query);
                                 },
                                 this);
    m_failure->setObjectName(QStringLiteral("tiktok-author-search-error"));
    column->addWidget(m_failure);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("tiktok-author-search-results"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    // The next page is asked for while the end of the list is still 500 below the visible part,
    // so it has arrived by the time the user scrolls there.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // With a maximum of 2000 the request goes out from value 1500 on. With a maximum of 500 or
        // less any movement of the bar is enough.
        if (value >= m_scroll->verticalScrollBar()->maximum() - kPageAheadDistance)
            QCoro::connect(m_search->loadMore(), this, [] {});
    });
    // The notifier is shared and may outlive this view; having the view as receiver ends the
    // connection together with it.
    connect(m_search.get(), &TikTokAuthorSearchNotifier::stateChanged, this, &TikTokAuthorSearchView::render);
    // The notifier may already hold results from before this view existed, and no signal would
    // announce those.
    render(m_search->state());
}

void TikTokAuthorSearchView::search(const QString& query)
{
    // The finished task carries nothing this view needs, hence the empty callback: the results
    // come in through stateChanged.
    QCoro::connect(m_search->search(query), this, [] {});
}

void TikTokAuthorSearchView::render(const TikTokAuthorSearchState& state)
{
    // takeAt hands over the layout item but not the widget inside it, so both need freeing; the
    // closing stretch has no widget. Widgets go through deleteLater because this may run from
    // within a click on the very row or button being removed.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // An error counts as a failed search only while no authors are listed. With authors present it
    // belongs to a later page and becomes the retry button below them.
    const bool failedSearch = !state.isLoading && state.error && state.authors.isEmpty();
    if (!state.query.isEmpty())
        m_message->setText(l10n(QStringLiteral("youtubeSearch.searchTip")));
    else
        m_message->setText(l10n(QStringLiteral("youtubeSearch.search")) + QLatin1Char(' ') + l10n(QStringLiteral("platforms.tiktok")));
    // Loading does not hide authors already listed: the ring then stands above them. The message
    // needs all three to be absent: loading, failure and authors.
    m_loading->setVisible(state.isLoading);
    m_failure->setVisible(failedSearch);
    m_message->setVisible(!state.isLoading && !failedSearch && state.authors.isEmpty());
    m_scroll->setVisible(!state.authors.isEmpty());
    QPointer<TikTokAuthorSearchView> self(this);
    bool first = true;
    for (const TikTokAuthorSearchResult& author : state.authors) {
        // The rows stand apart on a thin rule.
        if (!std::exchange(first, false)) {
            auto* rule = new QFrame(m_list);
            rule->setObjectName(QStringLiteral("tiktok-author-divider"));
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Plain);
            rule->setFixedHeight(1);
            m_rows->addWidget(rule);
        }
        // Copied out of the state, because the tap runs long after this loop, when the state
        // passed in may have been replaced.
        const QString profile = author.profileUrl;
        const bool following = bool(m_trailing);
        std::function<void()> tap;
        if (!following)
            tap = [self, profile] {
                if (self && self->m_onChosen)
                    self->m_onChosen(profile);
            };
        auto* row = new TikTokAuthorSearchResultItem(author, std::move(tap), following ? m_trailing(author, m_list) : nullptr,
                                                     following, m_list);
        m_rows->addWidget(row);
    }
    // Loading is tested first, so an error still in the state does not bring up the button while
    // the next page is on its way.
    if (state.isLoadingMore) {
        auto* spinner = new TurningRing(2, 2, m_list);
        spinner->setObjectName(QStringLiteral("tiktok-author-search-loading-more"));
        spinner->setFixedSize(22, 22);
        m_rows->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (state.error && !state.authors.isEmpty()) {
        auto* retry = new QPushButton(l10n(QStringLiteral("common.retry")), m_list);
        retry->setObjectName(QStringLiteral("tiktok-author-search-retry"));
        connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(m_search->retryLoadMore(), this, [] {}); });
        m_rows->addWidget(retry, 0, Qt::AlignHCenter);
    }
    // Keeps a short list at the top instead of spreading its rows over the height. The next render
    // takes it out with the rows, so stretches do not pile up.
    m_rows->addStretch(1);
}

} // namespace tarvo
