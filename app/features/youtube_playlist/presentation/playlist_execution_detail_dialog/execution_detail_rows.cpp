/*
 * Fills a list widget with one row for each item of an execution and puts a widget over the row: a
 * card made by the downloads view when the item has downloads to show, otherwise a placeholder
 * frame built here. showItems writes the texts and state into the row's data roles, and placeCard
 * and placePlaceholderRow then read them or the item itself. The list from build must exist before
 * showItems runs. Rows are matched by video id and widgets by a "cardSignature" property, so a
 * refresh that changes nothing visible keeps what is already there. Selection is only read here;
 * changes leave through the callbacks in Acts.
 */
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rows.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rules.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_item_selection.h"
#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace detail_rules = execution_detail_rules;

namespace {

// The item list, its rows padded from its edges inside the scroll bar.
class PaddedItemList : public QListWidget {
public:
    // A subclass is needed because setViewportMargins is protected in QAbstractScrollArea.
    PaddedItemList(int padding, QWidget* parent) : QListWidget(parent)
    {
        setViewportMargins(padding, padding, padding, padding);
    }
};

} // namespace

// The selection is held by reference, so it must outlive this object. The view may be null, in
// which case rows with downloads fall back to their plain text.
ExecutionDetailRows::ExecutionDetailRows(ExecutionDownloadsView* view, const ExecutionItemSelection& selection, Acts acts)
    : m_view(view), m_selection(selection), m_acts(std::move(acts))
{
}

// Must run before showItems, which uses m_list without a check. The list belongs to `parent`
// through Qt's ownership; this object keeps only a plain pointer to it.
QListWidget* ExecutionDetailRows::build(QWidget* parent)
{
    m_inks = parent;
    // Rows 4 apart; the spacing also pads the edges, so the margins add the rest of 16 around.
    m_list = new PaddedItemList(12, parent);
    m_list->setObjectName(QStringLiteral("playlist-execution-items"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(4);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Serves the rows' own check boxes, which stay visible only on rows with downloads and no
    // view; elsewhere a widget carries the box. The connection ends with the list, not with this
    // object, so this object has to live as long as the list can emit.
    QObject::connect(m_list, &QListWidget::itemChanged, m_list, [this](QListWidgetItem* row) {
        // itemChanged fires for a change of any role, not just the check state. The writes of
        // showItems do not arrive here because it blocks the list's signals.
        const QString key = row->data(Qt::UserRole).toString();
        for (const PlaylistExecutionItem& item : std::as_const(m_items))
            if (item.videoId == key) {
                // The state is read now and the item copied, since neither the row nor m_items
                // need be the same once the timer fires. With the list as its context, the call is
                // dropped if the list is gone by then.
                const bool selected = row->checkState() == Qt::Checked;
                // Deferred: the row is rebuilt, and so deleted, by the toggle.
                QTimer::singleShot(0, m_list, [toggle = m_acts.toggleItem, item, selected] { toggle(item, selected); });
                return;
            }
    });
    return m_list;
}

ExecutionDetailRows::Filled ExecutionDetailRows::showItems(const QList<PlaylistExecutionItem>& items, const DownloadList& downloads,
                                                         const QHash<QString, QList<DownloadEntity>>& live,
                                                         const QSet<qint64>& pending, const QSet<qint64>& selection,
                                                         bool organisation)
{
    // Kept for the itemChanged handler, which finds the toggled item by its key.
    m_items = items;
    // Setting texts, flags and check states below would otherwise emit itemChanged and be taken
    // for the user's toggles.
    const QSignalBlocker quiet(m_list);
    // The rows stay while they show the same items, so their cards are not made anew on every
    // change of the queue.
    bool sameRows = m_list->count() == m_items.size();
    // Keys are compared place by place, so the same items in another order count as different rows
    // and are all made again.
    for (int i = 0; sameRows && i < m_items.size(); ++i)
        sameRows = m_list->item(i)->data(Qt::UserRole).toString() == m_items.at(i).videoId;
    // Clearing deletes the rows and the widgets over them, which is why handlers inside those
    // widgets defer their work.
    if (!sameRows)
        m_list->clear();
    int rowIndex = 0;
    QSet<qint64> pageDownloadIds;
    QSet<qint64> knownIds;
    // All ids in the queue, whatever their state. hasDeletableSelection uses them to tell a
    // download that has left the queue from one that is there but cannot be deleted.
    for (const DownloadEntity& download : downloads)
        knownIds.insert(download.id);
    QSet<qint64> deletableIds;
    Filled filled;
    // Collected over all items before any row is filled, because each row's delete check below
    // takes the finished set.
    for (const PlaylistExecutionItem& item : std::as_const(m_items))
        for (const DownloadEntity& download : live.value(item.videoId))
            if (!pending.contains(download.id)) {
                pageDownloadIds.insert(download.id);
                if (selection.contains(download.id) && download.canDelete())
                    deletableIds.insert(download.id);
            }
    for (const PlaylistExecutionItem& item : std::as_const(m_items)) {
        QStringList lines;
        QString title = item.title.value_or(QString()).trimmed();
        // Positions count from zero: an untitled item at position 0 is shown as number 1.
        if (title.isEmpty())
            title = l10n(QStringLiteral("playlistExecution.videoPosition"),
                         {{QStringLiteral("position"), QString::number(item.position + 1)}});
        QStringList meta;
        if (!item.author.value_or(QString()).trimmed().isEmpty())
            meta << item.author->trimmed();
        // A platform's own video id helps tell two items apart; the composite keys of media found
        // on a page ("structured:2:http://...") are the program's bookkeeping and stay unshown.
        if (!item.videoId.contains(QLatin1Char(':')))
            meta << item.videoId;
        // While the execution waits for its folder, that status replaces the state of every item.
        QString status = organisation ? l10n(QStringLiteral("playlistExecution.waitingForLocation")) : l10n(detail_rules::itemLabelKey(item));
        // Only a watch that waits for its stream says when the stream is planned.
        if (!organisation && detail_rules::itemLabelKey(item) == QLatin1String("playlistExecution.waitingForLive") && item.scheduledStartAt)
            status += QStringLiteral("  \u00b7  ") + Formatters::formatDateTime(item.scheduledStartAt->toLocalTime());
        // These lines become the row's own text. A widget normally covers them; they are what
        // shows when placeCard can put no card there.
        lines << title << meta.join(QStringLiteral("  \u2022  ")) + QStringLiteral("    ") + status;
        // A reader names the row as a person reads it: by its title, never by the item's internal id.
        QStringList spoken{title};
        if (!item.author.value_or(QString()).trimmed().isEmpty())
            spoken << item.author->trimmed();
        spoken << status;
        QList<DownloadEntity> shownDownloads;
        for (const DownloadEntity& download : live.value(item.videoId)) {
            // A download waiting for its deletion is left out. When all of an item's downloads
            // wait, the item falls back to its placeholder, and its card is made again if they
            // return.
            if (pending.contains(download.id))
                continue;
            shownDownloads << download;
            lines << QStringLiteral("    ") + download.filename + QStringLiteral("  \u2014  ") +
                         l10n(displayLabelKey(download.status));
        }
        const bool anyLive = !shownDownloads.isEmpty();
        // Counts items, not downloads: an item with three selected downloads adds one.
        const bool selected = m_selection.isItemSelected(item);
        filled.selectedCount += selected ? 1 : 0;
        // One item with something to delete is enough to offer the delete action for the whole
        // page.
        filled.showDelete = filled.showDelete || m_selection.hasDeletableSelection(item, selection, deletableIds, knownIds);
        // A row constructed with the list appends itself, so new rows come out in the order of the
        // items. Kept rows are reached by the same index.
        QListWidgetItem* row = sameRows ? m_list->item(rowIndex) : new QListWidgetItem(m_list);
        ++rowIndex;
        row->setText(lines.join(QLatin1Char('\n')));
        row->setData(Qt::UserRole, item.videoId);
        // The next three roles hand the title, the meta line and the status to
        // placePlaceholderRow, so both paths show the same wording.
        row->setData(Qt::UserRole + 1, title);
        row->setData(Qt::UserRole + 2, meta.join(QStringLiteral("  \u2022  ")));
        row->setData(Qt::UserRole + 3, status);
        // A row with downloads selects them; one without only when it ended without a file.
        const bool selectable = !m_selection.removingItemKeys().contains(item.videoId) && (anyLive || detail_rules::isPlaceholderDeletable(item));
        if (selectable) {
            // The flag and the check state set here last only where no widget takes over: both
            // placing methods clear the check state again before they put their own box on the
            // row.
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
        } else {
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
        }
        row->setData(Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
        // Comes last because the placeholder reads the data roles and the accessible text set
        // above.
        placeCard(row, item, shownDownloads, selectable);
    }
    return filled;
}

// Builds the whole placeholder again whenever something it shows has changed, and otherwise leaves
// it alone. Relies on showItems having filled the row's roles first.
void ExecutionDetailRows::placePlaceholderRow(QListWidgetItem* row, const PlaylistExecutionItem& item, bool selectable)
{
    // The row's own box would lie under the widget: the widget carries the box, the picture, the
    // lines, the status and the item's retry.
    const bool selected = m_selection.isItemSelected(item);
    // Without a retry callback no button is made. A cancelled item may be selected for deletion
    // but gets no retry, so this list is shorter than the one in isPlaceholderDeletable.
    const bool retryable = bool(m_acts.retryItem) &&
                           (item.state == PlaylistExecutionItemState::failed ||
                            item.state == PlaylistExecutionItemState::needsAttention ||
                            item.state == PlaylistExecutionItemState::missed);
    const bool working = item.state == PlaylistExecutionItemState::enriching || item.state == PlaylistExecutionItemState::extracting;
    const QString picture = item.thumbnail.value_or(QString()).trimmed();
    // An item not yet read shows only the outline of its texts.
    const bool unread = item.state == PlaylistExecutionItemState::skeleton && item.title.value_or(QString()).trimmed().isEmpty() &&
                        picture.isEmpty();
    const QString title = row->data(Qt::UserRole + 1).toString();
    const QString meta = row->data(Qt::UserRole + 2).toString();
    const QString status = row->data(Qt::UserRole + 3).toString();
    // Everything the placeholder shows or offers must be part of this signature, or a change to it
    // would leave the old widget standing. The separator character keeps neighbouring fields
    // apart: "ab" and "c" would otherwise read the same as "a" and "bc". The leading word also
    // keeps it from matching a card's signature, which starts with an id or "post:".
    const QString signature = QStringList{QStringLiteral("placeholder"), title, meta, status, picture,
                                          playlistExecutionItemStateName(item.state),
                                          selectable ? QStringLiteral("box") : QString(), selected ? QStringLiteral("on") : QString(),
                                          retryable ? QStringLiteral("retry") : QString()}
                                  .join(QChar(0x1f));
    // The widget's own box stands for the row's, which would be drawn beside it.
    row->setData(Qt::CheckStateRole, QVariant());
    // An unchanged placeholder keeps its loaded picture and its running ring instead of starting
    // them over.
    if (QWidget* current = m_list->itemWidget(row); current && current->property("cardSignature").toString() == signature)
        return;
    const QString key = item.videoId;
    // An opaque holder, so that the row's own text never shows through around the rounded box.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(true);
    holder->setBackgroundRole(QPalette::Base);
    holder->setProperty("cardSignature", signature);
    auto* holding = new QVBoxLayout(holder);
    holding->setContentsMargins(0, 0, 0, 0);
    auto* made = new QFrame(holder);
    made->setObjectName(QStringLiteral("playlist-execution-placeholder"));
    // The picture's 72 plus the 8 margins above and below make 88, so rows without a tall text
    // column still come out equal.
    made->setMinimumHeight(88);
    const QColor edge = QColor::fromRgb(AppTheme::installed().scheme.outlineVariant);
    // The selector names the frame, so the labels and other widgets inside it do not inherit the
    // border.
    made->setStyleSheet(QStringLiteral("QFrame#playlist-execution-placeholder { border: 1px solid %1; border-radius: 10px; }")
                            .arg(edge.name()));
    holding->addWidget(made);
    auto* line = new QHBoxLayout(made);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    QPointer<QListWidget> list(m_list);
    if (selectable) {
        auto* box = new QCheckBox(made);
        box->setObjectName(QStringLiteral("playlist-execution-item-selection-") + key);
        box->setFixedWidth(32);
        // Set before the signal is connected, so that filling in the state does not call back as a
        // toggle.
        box->setChecked(selected);
        box->setAccessibleName(row->data(Qt::AccessibleTextRole).toString());
        // Deferred because the toggle changes the signature, and the refresh that follows would
        // delete this box while it is still inside its own signal. The list is checked again when
        // the timer fires.
        QObject::connect(box, &QCheckBox::toggled, m_list, [list, toggle = m_acts.toggleItemByKey, key](bool on) {
            QTimer::singleShot(0, list.data(), [list, toggle, key, on] {
                if (!list)
                    return;
                toggle(key, on);
            });
        });
        line->addWidget(box);
    }
    // The picture: a muted block until it comes, and in its place when it cannot.
    auto* frame = new QWidget(made);
    frame->setObjectName(QStringLiteral("playlist-execution-item-thumbnail"));
    frame->setFixedSize(128, 72);
    auto* frameStack = new QStackedLayout(frame);
    // The first widget added to a stacked layout becomes the current one, so the muted block shows
    // until the picture is explicitly brought forward.
    frameStack->addWidget(new SkeletonBox(128, 72, 8, frame));
    if (!picture.isEmpty()) {
        auto* shown = new QLabel(frame);
        shown->setFixedSize(128, 72);
        frameStack->addWidget(shown);
        DecodeBound bound;
        // Twice the shown width of 128, which leaves detail to spare when the picture is scaled
        // down.
        bound.width = 256;
        QPointer<QLabel> target(shown);
        QPointer<QStackedLayout> stack(frameStack);
        // The answer may come after this placeholder has been replaced, so the label and its
        // layout are held weakly and checked. A null image returns early and leaves the muted
        // block in place.
        widgetImageCache().load(picture, bound, shown, [target, stack](const QImage& image, const QString&) {
            if (!target || !stack || image.isNull())
                return;
            // The picture is scaled to cover the frame and cut from its top left corner. One of
            // 256 by 192 becomes 128 by 96 and loses its lowest 24 rows; one of 256 by 144 fits
            // exactly.
            const QImage scaled = image.scaled(QSize(128, 72), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                      .copy(QRect(QPoint(0, 0), QSize(128, 72)));
            QPixmap rounded(QSize(128, 72));
            // The area outside the clip is not painted, so it needs a transparent start for the
            // corners to look round.
            rounded.fill(Qt::transparent);
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, 128, 72), 8, 8);
            painter.setClipPath(clip);
            painter.drawImage(QPoint(0, 0), scaled);
            // Ended before the label takes the pixmap, which should not be copied while a painter
            // is still active on it.
            painter.end();
            target->setPixmap(rounded);
            stack->setCurrentWidget(target);
        });
    }
    line->addWidget(frame);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(unread ? 10 : 4);
    // This stretch and its partner after the texts centre them vertically beside the picture.
    texts->addStretch(1);
    if (unread) {
        texts->addWidget(new SkeletonLine(280, 10, made));
        texts->addWidget(new SkeletonLine(150, 10, made));
    } else {
        auto* name = new OneLineLabel(title, made);
        name->setObjectName(QStringLiteral("playlist-execution-item-title"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        followLayoutDirection(name);
        texts->addWidget(name);
        auto* sub = new OneLineLabel(meta, made);
        sub->setObjectName(QStringLiteral("playlist-execution-item-meta"));
        sub->setForegroundRole(QPalette::PlaceholderText);
        followLayoutDirection(sub);
        // With neither an author nor a key to show, the title stands alone in the middle.
        sub->setVisible(!meta.isEmpty());
        texts->addWidget(sub);
    }
    texts->addStretch(1);
    // The text column takes the spare width, also when it holds only fixed outline lines.
    texts->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    line->addLayout(texts, 1);
    if (working) {
        auto* ring = new TurningRing(2, 1, made);
        ring->setObjectName(QStringLiteral("playlist-execution-item-progress"));
        ring->setFixedSize(18, 18);
        line->addWidget(ring);
    }
    auto* state = new OneLineLabel(status, made);
    state->setObjectName(QStringLiteral("playlist-execution-item-status-") + key);
    // Capped so that a long status cannot squeeze the title and meta line, which take the
    // remaining width.
    state->setMaximumWidth(220);
    QFont semi = state->font();
    semi.setWeight(QFont::DemiBold);
    state->setFont(semi);
    state->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(state);
    if (retryable) {
        auto* retry = new QToolButton(made);
        retry->setObjectName(QStringLiteral("playlist-execution-item-retry"));
        // The ink is read from the dialog given to build, not from the button, which has only just
        // been made.
        retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), m_inks->palette().color(QPalette::ButtonText), 20));
        retry->setToolTip(l10n(QStringLiteral("common.retry")));
        // The row's spoken text follows the word for retry, so that several retry buttons in the
        // list can be told apart by ear.
        retry->setAccessibleName(retry->toolTip() + QStringLiteral(" ") + row->data(Qt::AccessibleTextRole).toString());
        retry->setAutoRaise(true);
        const auto again = m_acts.retryItem;
        QObject::connect(retry, &QToolButton::clicked, m_list, [again, key] { again(key); });
        line->addWidget(retry);
    }
    // The list takes ownership of the holder and deletes the widget it replaces.
    m_list->setItemWidget(row, holder);
    // Only the height matters: a width of 0 keeps the row from asking for more room than the list
    // has.
    row->setSizeHint(QSize(0, holder->sizeHint().height()));
}

// Chooses between three outcomes: a placeholder when nothing is shown, the row's bare text when
// there is no view, and otherwise a card that is updated in place or made anew.
void ExecutionDetailRows::placeCard(QListWidgetItem* row, const PlaylistExecutionItem& item, const QList<DownloadEntity>& shown,
                                    bool selectable)
{
    QWidget* current = m_list->itemWidget(row);
    if (shown.isEmpty()) {
        placePlaceholderRow(row, item, selectable);
        return;
    }
    if (!m_view) {
        // With the widget gone, the invalid size hint lets the list measure the row by its text
        // again.
        if (current) {
            m_list->removeItemWidget(row);
            row->setSizeHint(QSize());
        }
        return;
    }
    const std::optional<QString> postKey = detail_rules::groupedPostKey(shown);
    QStringList ids;
    for (const DownloadEntity& download : shown)
        ids << QString::number(download.id);
    // Downloads 4 and 5 of post "77" give "post:77:4,5", and a lone download 12 gives "12". Since
    // there are downloads here, an unselectable item can only be one under removal; the suffix
    // then forces a new card without a selection callback. The selection is not part of it,
    // because updateCard passes that on.
    const QString signature = (postKey ? QStringLiteral("post:") + *postKey + QLatin1Char(':') : QString()) +
                              ids.join(QLatin1Char(',')) + (selectable ? QString() : QStringLiteral(":removing"));
    // The card's own boxes select the item: the row's box would lie under it.
    row->setData(Qt::CheckStateRole, QVariant());
    const QSet<qint64> selection = m_selection.batchSelection();
    // The same downloads in the same order: their current state and selection go into the existing
    // card, so progress does not rebuild it.
    if (current && current->property("cardSignature").toString() == signature) {
        m_view->updateCard(current, shown, selection);
    } else {
        ExecutionDownloadsView::Card card;
        card.downloads = shown;
        card.postKey = postKey;
        // The item's own title, as it was offered for picking; a post without one is named by its
        // first output, a single download by its own name.
        if (!item.title.value_or(QString()).trimmed().isEmpty())
            card.title = item.title;
        else if (postKey)
            card.title = shown.first().title;
        card.selection = selection;
        QPointer<QListWidget> list(m_list);
        if (postKey)
            // Later: the card that asks is replaced by the post view.
            card.openPost = [list, openPost = m_acts.openPost, key = *postKey] {
                QTimer::singleShot(0, list.data(), [list, openPost, key] {
                    if (list)
                        openPost(key);
                });
            };
        // An item being removed takes no new choice.
        if (selectable)
            card.onSelect = [list, toggle = m_acts.toggleItemByKey, key = item.videoId](bool selected) {
                QTimer::singleShot(0, list.data(), [list, toggle, key, selected] {
                    if (!list)
                        return;
                    toggle(key, selected);
                });
            };
        // The key is copied, since the card can call back long after the item reference passed to
        // this method has ended.
        card.onAccepted = [list, removeAccepted = m_acts.removeAccepted, itemKey = item.videoId](QSet<qint64> accepted) {
            if (list)
                removeAccepted(itemKey, accepted);
        };
        // Made without a parent; setItemWidget below hands it to the list.
        QWidget* made = m_view->makeCard(std::move(card), nullptr);
        // With no new card, the old widget is taken off rather than left standing for other
        // downloads.
        if (!made) {
            if (current)
                m_list->removeItemWidget(row);
            return;
        }
        // Opaque for the same reason as the placeholder's holder: the row's text lies underneath.
        made->setAutoFillBackground(true);
        made->setBackgroundRole(QPalette::Base);
        made->setProperty("cardSignature", signature);
        m_list->setItemWidget(row, made);
        current = made;
    }
    // Measured after an update as well, since a card's height can change with the state of its
    // downloads.
    row->setSizeHint(QSize(0, current->sizeHint().height()));
}

} // namespace tarvo
