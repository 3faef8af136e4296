/*
 * Shows the followed sources beside a feed of their uploads and turns clicks into selection,
 * filtering, ticking and download requests. Watches on the local store deliver sources, uploads
 * and unread counts; their handlers keep the value in a member and call rebuild(), which brings
 * the widgets in line with the members and emits rebuilt(). The selected source and the feed limit
 * live in shared value holders instead, and a change of either starts a new feed watch. Rows are
 * described by comparable content values, so the list code can tell which of them to remake.
 */
#include "features/youtube_channel/presentation/following_workspace.h"

#include "core/errors/unhandled_errors.h"
#include "core/services/error_reporter_service.h"
#include "core/widgets/app_icon.h"

#include "core/config/brand_config.h"
#include "core/theme/desktop_appearance.h"
#include "core/desktop/clipboard_service.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/theme/color_scheme.h"
#include "core/utils/formatters.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/keyed_rows.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/youtube_channel/domain/subscription_auto_download_config.h"
#include "features/youtube_channel/presentation/following_watch_settings_dialog.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// What stands in for a picture that is missing or cannot be read: a mark of what it shows.
// What a picture shows without one: its symbol on a neutral box of the picture's shape.
QWidget* followingPictureMark(const QString& icon, int size, const QColor& ink, const QColor& box, int radius)
{
    // The label is made without a parent; the callers hand it straight to the picture widget it
    // stands in for. The box is written as #rrggbb, so an alpha in the given colour has no effect.
    auto* mark = new QLabel;
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(box.name()).arg(radius));
    mark->setPixmap(AppIcon::icon(icon, ink, size).pixmap(size, size));
    return mark;
}


// The key for "no source selected" in m_feedCache and m_feedHasMore, which are otherwise keyed by
// a source's row id. It works as long as no source has the id -1.
constexpr qint64 kAllSources = -1;
// Source rows get this as a fixed height, while the feed height below it is a minimum, because a
// feed row can grow with a two-line title and an admission line.
constexpr int kSourceRowHeight = 92;
constexpr int kFeedRowHeight = 112;

// The order here is the order of the schedule box, and the position is the link between the two:
// picking index 4 stores daily, and rebuild() finds daily at index 4 again with indexOf(). The box
// must therefore be filled from this list and from nothing else. A schedule missing from the list
// would give -1, which leaves the box without a current entry.
const QList<SubscriptionScanSchedule>& followingSchedules()
{
    static const QList<SubscriptionScanSchedule> all{
        SubscriptionScanSchedule::hourly,       SubscriptionScanSchedule::every3Hours, SubscriptionScanSchedule::every6Hours,
        SubscriptionScanSchedule::every12Hours, SubscriptionScanSchedule::daily,       SubscriptionScanSchedule::every3Days,
        SubscriptionScanSchedule::manual};
    return all;
}

// Judges dark or light from the window colour the widget really has, not from a setting: lightness
// runs from 0 to 255, so a window at 40 takes the dark scheme and one at 240 the light one.
// Colours taken from it are copied into style sheets and pixmaps, which is why a palette change
// has to run that code again.
const AppColorScheme& followingScheme(const QWidget* widget)
{
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
}

// Gives the colour as #rrggbb for use in style sheets. An alpha in the value is dropped.
QString followingColour(QRgb rgb) { return QColor::fromRgb(rgb).name(); }

// A button's drawing in the text's colour.
QIcon followingIcon(const QWidget* on, const QString& name, int size)
{
    // The colour is read when the icon is made. An icon already set on a button does not follow a
    // later palette change by itself.
    return AppIcon::icon(name, on->palette().color(QPalette::ButtonText), size);
}

} // namespace

// Swaps the icon of the download button for the turning ring, or back. The ring's own hidden flag
// is the state, so the repeated calls from rebuildFeed() do nothing unless the state changes.
void FollowingWorkspace::showTickedAdmitting(bool admitting)
{
    // isHidden() tells whether the ring itself was hidden, while isVisible() would also be false
    // when just a parent is out of sight. With the latter, a ring already switched on inside a
    // hidden pane would be taken for one that is off.
    if (admitting == !m_downloadTickedRing->isHidden())
        return;
    const QSize iconSize = m_downloadTicked->iconSize();
    if (!admitting) {
        m_downloadTicked->setIcon(followingIcon(m_downloadTicked, QStringLiteral("download"), iconSize.width()));
        m_downloadTickedRing->hide();
        return;
    }
    // An empty icon keeps the text where it stood; the ring takes the icon's place, which the
    // style sets 4 before the text, the two centred in the button.
    QPixmap blank(iconSize);
    // A new pixmap has undefined contents until it is filled, so without this the place of the
    // icon could show garbage.
    blank.fill(Qt::transparent);
    m_downloadTicked->setIcon(QIcon(blank));
    // The button may not have been laid out yet when it has just been shown, so its size can be
    // smaller than what it will get. Taking the larger of hint and size gives a usable box to
    // centre in.
    const QSize button = m_downloadTicked->sizeHint().expandedTo(m_downloadTicked->size());
    const int content = iconSize.width() + 4 + m_downloadTicked->fontMetrics().horizontalAdvance(m_downloadTicked->text());
    const int iconLeft = (button.width() - content) / 2;
    const int side = m_downloadTickedRing->width();
    // Centres the ring on the place of the icon. With a button 110 wide, an 18 wide icon and a
    // text of 60, the content is 18 + 4 + 60 = 82 and starts at 14; a ring of 14 is then moved in
    // by 2, to x = 16. Right to left the place is mirrored: 110 - 16 - 14 = 80.
    const int x = iconLeft + (iconSize.width() - side) / 2;
    m_downloadTickedRing->move(isRightToLeft() ? button.width() - x - side : x, (button.height() - side) / 2);
    m_downloadTickedRing->show();
}

namespace {

// A ring that turns in the middle of a button while its work runs, in place of the button's icon.
TurningRing* followingButtonRing(QAbstractButton* button, int side, const QString& key = QString())
{
    // The button must not have a layout yet, as this gives it one to keep the ring centred. The
    // caller has to take the icon away while the ring shows, because the two share the same place.
    auto* ring = new TurningRing(2, 2, button);
    ring->setFixedSize(side, side);
    // Clicks on the ring go through to the button below it.
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!key.isEmpty())
        ring->setObjectName(key);
    auto* holder = new QHBoxLayout(button);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(ring, 0, Qt::AlignCenter);
    // An explicitly hidden child stays hidden when its parent is shown, so the ring appears when a
    // caller shows it and not together with the button.
    ring->hide();
    return ring;
}

// One frame of a small progress ring, three quarters of a circle turned by `angle` degrees.
QIcon followingRingFrame(const QColor& ink, int angle)
{
    // Draws at twice the density: the pixmap has 36 by 36 pixels but counts as 18 by 18. The ratio
    // has to be set before the painter opens, so that the coordinates below are in the 18 by 18
    // space.
    const qreal ratio = 2;
    QPixmap frame(QSize(18, 18) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Angles are in sixteenths of a degree and grow counter-clockwise from three o'clock, so the
    // minus sign makes the ring turn clockwise. An angle of 90 starts the arc at -1440, which is
    // six o'clock, and 270 * 16 = 4320 spans three quarters. The 2 wide pen reaches from 2 to 16,
    // inside the 18 of the frame.
    painter.drawArc(QRectF(3, 3, 12, 12), -angle * 16, 270 * 16);
    painter.end();
    QIcon icon;
    // A running entry is disabled; the ring keeps its colour there instead of fading to grey.
    icon.addPixmap(frame, QIcon::Normal);
    icon.addPixmap(frame, QIcon::Disabled);
    return icon;
}

// A menu entry whose work runs shows a turning ring in its icon's place; without animations the
// ring stands still.
void followingTurnActionRing(QAction* action, const QColor& ink)
{
    // The first frame is set before the animation is considered, so that the entry has its ring
    // even when nothing will turn it.
    action->setIcon(followingRingFrame(ink, 0));
    if (DesktopAppearance::instance().animationsDisabled())
        return;
    // The action owns the animation, and the menu owns the action. The endless loop below
    // therefore ends when the menu is deleted, and needs no stop when the work finishes.
    auto* turn = new QVariantAnimation(action);
    turn->setObjectName(QStringLiteral("following-action-ring"));
    // 0 and 360 degrees give the same picture, so the jump from the end of one round to the start
    // of the next is not seen.
    turn->setStartValue(0);
    turn->setEndValue(360);
    turn->setDuration(1000);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, action,
                     [action, ink](const QVariant& angle) { action->setIcon(followingRingFrame(ink, angle.toInt())); });
    turn->start();
}

// A centred text (or, while loading, a turning ring) with a flat button under it.
struct FollowingMessagePage {
    // Plain pointers without ownership: the page is the parent of the other three, and the page
    // belongs to the widget it was made in. The struct itself can be dropped once its pointers are
    // copied into members.
    QWidget* page;
    QLabel* text;
    QPushButton* action;
    QWidget* ring;
};
// Builds the page with its text still unset, its button showing and its ring hidden. Which of the
// three is seen afterwards is decided at each rebuild by the code that holds the pointers. The
// stretches at both ends keep the group in the middle whatever is hidden.
FollowingMessagePage followingMessagePage(QWidget* parent, const QString& textKey, const QString& actionText,
                                          const QString& actionKey, const QString& actionIcon, const QString& ringKey)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* ring = new TurningRing(3, 3, page);
    ring->setObjectName(ringKey);
    ring->setFixedSize(32, 32);
    ring->hide();
    column->addWidget(ring, 0, Qt::AlignHCenter);
    auto* text = new QLabel(page);
    text->setObjectName(textKey);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* action = new QPushButton(actionText, page);
    action->setObjectName(actionKey);
    action->setFlat(true);
    action->setIcon(followingIcon(action, actionIcon, 18));
    column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch();
    return {page, text, action, ring};
}

} // namespace

// What a source's row shows: a row whose content is unchanged is kept as it is.
struct FollowingSourceRow {
    // The whole source is part of the content, not just what is painted, because the row's menu
    // button keeps a copy of it. When isPaused changes, the row is unequal and is remade, and its
    // menu then offers the opposite action.
    SubscribedChannel source;
    qint64 unread = 0;
    bool selected = false;
    // The status line moves with the clock ("Checked 3h ago").
    QString status;
    // Compares all four fields, so a row counts as changed when, say, its unread count goes from 2
    // to 3 or its status text ages by an hour. A new field that affects the row's look has to be
    // added to this struct, or a kept row will show the old state.
    bool operator==(const FollowingSourceRow&) const = default;
};

// What a feed row shows: an upload, or (none) the row that loads older ones. Its tick is not part
// of it: a tick is set on the kept row, so that ticking keeps the box the user is on.
struct FollowingFeedRow {
    // Without an item the row is the button for older uploads. The loading flag is set for that
    // button row alone; upload rows leave it false, so they stay as they are while a larger page
    // loads.
    std::optional<SubscriptionDiscoveredItem> item;
    bool loading = false;
    bool operator==(const FollowingFeedRow&) const = default;
};

// A column of rows in a scroll area: the rows are real child widgets, so that assistive
// technology reads them as it reads the rest of the screen. A change of the list remakes only the
// rows that changed, so that a list of hundreds keeps its place, its focus and its other rows.
template <typename Content>
class FollowingRowList : public QScrollArea {
public:
    // Sets up the scrolling column. The column's stretch takes the height a short list leaves
    // over, which rows with a mere minimum height would otherwise share among themselves.
    explicit FollowingRowList(QWidget* parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(this);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch();
        setWidget(content);
        // The row keeper needs the column, which exists from here on, so it sits in an optional
        // and is filled in the constructor body. After that rows() can dereference it without a
        // check.
        m_rows.emplace(column);
    }
    KeyedRows<Content>& rows() { return *m_rows; }

private:
    std::optional<KeyedRows<Content>> m_rows;
};

// Builds the widgets first and starts the watches last, because their handlers and rebuild() touch
// nearly all the widgets made here. A new widget used by rebuild() must be created before
// watchSources() and watchFeed() are called.
FollowingWorkspace::FollowingWorkspace(ProviderContainer& container, FollowingWorkspaceHost host, QWidget* parent)
    : QWidget(parent), m_container(container), m_host(std::move(host)),
      m_notifier(container.readShared(channelSubscriptionNotifierProvider)),
      m_local(container.readShared(channelSubscriptionLocalDataSourceProvider)),
      m_services(container.readShared(followingServicesProvider))
{
    setObjectName(QStringLiteral("following-workspace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Needs the column layout made just above, since the toolbar is added through layout(). Called
    // here, it becomes the top entry, above the divider.
    buildToolbar();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_area = new QStackedWidget(this);
    column->addWidget(m_area, 1);
    // 0: a message (empty, failure, loading), 1: the two panes.
    const FollowingMessagePage message =
        followingMessagePage(m_area, QStringLiteral("following-area-message"),
                             l10n(QStringLiteral("followingWorkspace.tryAgain")), QStringLiteral("following-load-retry"),
                             QStringLiteral("refresh"), QStringLiteral("following-area-progress"));
    m_areaMessage = message.text;
    m_areaRing = message.ring;
    m_retryLoad = message.action;
    m_area->addWidget(message.page);
    // Retries in the order in which rebuild() reports failures. If both watches failed, the first
    // click restarts the sources; when they arrive, the feed error is still set, the button stays,
    // and a second click restarts the feed.
    connect(m_retryLoad, &QPushButton::clicked, this, [this] {
        if (m_sourceError)
            watchSources();
        else
            watchFeed();
    });

    m_panes = new QSplitter(Qt::Horizontal, m_area);
    m_panes->setObjectName(QStringLiteral("following-panes"));
    m_panes->setChildrenCollapsible(false);
    m_panes->setHandleWidth(1);
    m_area->addWidget(m_panes);

    // The source pane.
    m_sourcePane = new QWidget(m_panes);
    m_sourcePane->setObjectName(QStringLiteral("following-source-pane"));
    auto* sources = new QVBoxLayout(m_sourcePane);
    sources->setContentsMargins(0, 0, 0, 0);
    sources->setSpacing(0);
    auto* sourceHeader = new QWidget(m_sourcePane);
    sourceHeader->setFixedHeight(58);
    auto* sourceHeaderRow = new QHBoxLayout(sourceHeader);
    sourceHeaderRow->setContentsMargins(16, 0, 8, 0);
    auto* sourcesTitle = new QLabel(l10n(QStringLiteral("followingWorkspace.sources")), sourceHeader);
    sourcesTitle->setObjectName(QStringLiteral("following-pane-title"));
    sourceHeaderRow->addWidget(sourcesTitle, 1);
    m_allButton = new QPushButton(l10n(QStringLiteral("following.all")), sourceHeader);
    m_allButton->setObjectName(QStringLiteral("following-all-sources"));
    m_allButton->setFlat(true);
    sourceHeaderRow->addWidget(m_allButton);
    connect(m_allButton, &QPushButton::clicked, this, [this] { selectSource(std::nullopt); });
    m_sortButton = new QToolButton(sourceHeader);
    m_sortButton->setObjectName(QStringLiteral("following-sort-sources"));
    m_sortButton->setIcon(followingIcon(m_sortButton, QStringLiteral("swap_vert"), 20));
    m_sortButton->setToolTip(l10n(QStringLiteral("followingWorkspace.sortSources")));
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    auto* sortMenu = new QMenu(m_sortButton);
    const QList<std::pair<ChannelSort, QString>> sorts{{ChannelSort::recentActivity, QStringLiteral("home.recentActivity")},
                                                       {ChannelSort::name, QStringLiteral("followingWorkspace.sourceName")},
                                                       {ChannelSort::newestFollowed, QStringLiteral("followingWorkspace.recentlyFollowed")}};
    for (const auto& [sort, key] : sorts) {
        QAction* action = sortMenu->addAction(l10n(key));
        action->setCheckable(true);
        action->setData(int(sort));
        connect(action, &QAction::triggered, this, [this, sort = sort] { setSort(sort); });
    }
    // The check marks are set as the menu opens instead of when a sort is chosen. They are thus
    // right after any call of setSort(), and a click on the entry already in force cannot leave it
    // unchecked.
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        for (QAction* action : sortMenu->actions())
            action->setChecked(action->data().toInt() == int(m_sort));
    });
    m_sortButton->setMenu(sortMenu);
    sourceHeaderRow->addWidget(m_sortButton);
    sources->addWidget(sourceHeader);

    m_filterField = new QLineEdit(m_sourcePane);
    m_filterField->setObjectName(QStringLiteral("following-source-filter"));
    m_filterField->setPlaceholderText(l10n(QStringLiteral("followingWorkspace.filterSources")));
    {
        const QColor ink = palette().color(QPalette::PlaceholderText);
        m_filterField->addAction(AppIcon::icon(QStringLiteral("search"), ink, 18), QLineEdit::LeadingPosition);
        // The field's own clear mark, with its words for the pointer and the screen reader.
        QAction* clear = m_filterField->addAction(AppIcon::icon(QStringLiteral("close"), ink, 16), QLineEdit::TrailingPosition);
        clear->setObjectName(QStringLiteral("following-source-filter-clear"));
        clear->setToolTip(l10n(QStringLiteral("followingWorkspace.clearFilter")));
        clear->setText(clear->toolTip());
        clear->setVisible(false);
        // Clearing the field sends textChanged, which both hides this mark and passes the now
        // empty filter on to setSourceFilter(). The clear action needs no further call.
        QLineEdit* field = m_filterField;
        connect(clear, &QAction::triggered, field, [field] { field->clear(); });
        connect(field, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    }
    auto* filterBox = new QWidget(m_sourcePane);
    auto* filterRow = new QHBoxLayout(filterBox);
    filterRow->setContentsMargins(12, 0, 12, 8);
    filterRow->addWidget(m_filterField);
    sources->addWidget(filterBox);
    connect(m_filterField, &QLineEdit::textChanged, this, &FollowingWorkspace::setSourceFilter);

    // Page 0 is the list and page 1 the "no match" text. rebuildSources() switches by these
    // numbers, so the order of the two addWidget() calls matters.
    m_sourceStack = new QStackedWidget(m_sourcePane);
    m_sourceList = new FollowingRowList<FollowingSourceRow>(m_sourceStack);
    m_sourceList->setObjectName(QStringLiteral("following-source-list"));
    m_sourceStack->addWidget(m_sourceList);
    m_noMatch = new QLabel(l10n(QStringLiteral("following.noSourcesMatch")), m_sourceStack);
    m_noMatch->setObjectName(QStringLiteral("following-no-source-match"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_sourceStack->addWidget(m_noMatch);
    sources->addWidget(m_sourceStack, 1);

    // The feed pane.
    auto* feedPane = new QWidget(m_panes);
    feedPane->setObjectName(QStringLiteral("following-feed-pane"));
    auto* feed = new QVBoxLayout(feedPane);
    feed->setContentsMargins(0, 0, 0, 0);
    feed->setSpacing(0);
    auto* feedHeader = new QWidget(feedPane);
    feedHeader->setFixedHeight(58);
    auto* feedHeaderRow = new QHBoxLayout(feedHeader);
    feedHeaderRow->setContentsMargins(16, 0, 8, 0);
    m_feedTitle = new QLabel(feedHeader);
    m_feedTitle->setObjectName(QStringLiteral("following-feed-title"));
    // A channel's name as its site gave it.
    m_feedTitle->setTextFormat(Qt::PlainText);
    feedHeaderRow->addWidget(m_feedTitle, 1);
    m_allSegment = new QPushButton(l10n(QStringLiteral("following.all")), feedHeader);
    m_allSegment->setObjectName(QStringLiteral("following-feed-all"));
    m_allSegment->setCheckable(true);
    m_newSegment = new QPushButton(l10n(QStringLiteral("following.new")), feedHeader);
    m_newSegment->setObjectName(QStringLiteral("following-feed-new"));
    m_newSegment->setCheckable(true);
    feedHeaderRow->addWidget(m_allSegment);
    feedHeaderRow->addWidget(m_newSegment);
    // A click on a checkable button toggles it, so clicking the active segment would switch it
    // off. The rebuild behind setNewOnly() sets both segments from m_newOnly again, which keeps
    // exactly one of them checked.
    connect(m_allSegment, &QPushButton::clicked, this, [this] { setNewOnly(false); });
    connect(m_newSegment, &QPushButton::clicked, this, [this] { setNewOnly(true); });
    m_tickAll = new QCheckBox(feedHeader);
    m_tickAll->setObjectName(QStringLiteral("following-tick-all"));
    m_tickAll->setTristate(true);
    feedHeaderRow->addWidget(m_tickAll);
    // Listens to clicked, which setCheckState() does not send, so the update in rebuildFeed()
    // cannot tick items by itself. A three-state box steps from unchecked to mixed to checked to
    // unchecked. An unchecked box therefore turns mixed on a click, which ticks all visible items,
    // and the rebuild then shows it as checked.
    connect(m_tickAll, &QCheckBox::clicked, this, [this] {
        // Checked or mixed asks for every visible item; unchecked for none.
        tickAllVisible(m_tickAll->checkState() != Qt::Unchecked);
    });
    m_feedActions = new QToolButton(feedHeader);
    m_feedActions->setObjectName(QStringLiteral("following-feed-actions"));
    m_feedActions->setIcon(followingIcon(m_feedActions, QStringLiteral("more_vert"), 20));
    m_feedActions->setToolTip(l10n(QStringLiteral("followingWorkspace.feedActions")));
    connect(m_feedActions, &QToolButton::clicked, this, [this] { showFeedActions(m_feedActions); });
    feedHeaderRow->addWidget(m_feedActions);
    m_selectedCount = new QLabel(feedHeader);
    m_selectedCount->setObjectName(QStringLiteral("following-selected-count"));
    feedHeaderRow->addWidget(m_selectedCount);
    m_downloadTicked = new QPushButton(l10n(QStringLiteral("common.download")), feedHeader);
    m_downloadTicked->setObjectName(QStringLiteral("following-download-ticked"));
    m_downloadTicked->setIconSize(QSize(18, 18));
    m_downloadTicked->setIcon(followingIcon(m_downloadTicked, QStringLiteral("download"), 18));
    // This ring has no layout around it, unlike the one in the check button: it has to cover just
    // the icon and leave the text readable. showTickedAdmitting() works out its position.
    auto* tickedRing = new TurningRing(2, 2, m_downloadTicked);
    tickedRing->setObjectName(QStringLiteral("following-download-ticked-progress"));
    tickedRing->setFixedSize(14, 14);
    tickedRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    tickedRing->hide();
    m_downloadTickedRing = tickedRing;
    // Walks the visible items instead of the ticked ids, so the downloads are requested in the
    // order on screen. An item ticked earlier but now hidden by a search or by the New segment is
    // left out, in agreement with the count shown beside the button.
    connect(m_downloadTicked, &QPushButton::clicked, this, [this] {
        const QSet<qint64> ticked = tickedVisibleIds();
        QList<SubscriptionDiscoveredItem> items;
        for (const SubscriptionDiscoveredItem& item : visibleItems())
            if (ticked.contains(item.id))
                items << item;
        startReported(admitItems(items));
    });
    feedHeaderRow->addWidget(m_downloadTicked);
    feed->addWidget(feedHeader);
    m_feedProgress = new QProgressBar(feedPane);
    m_feedProgress->setObjectName(QStringLiteral("following-feed-progress"));
    // A range from 0 to 0 makes the bar a busy indicator without a percentage, since the length of
    // a feed read is unknown.
    m_feedProgress->setRange(0, 0);
    m_feedProgress->setFixedHeight(2);
    m_feedProgress->setTextVisible(false);
    feed->addWidget(m_feedProgress);
    m_feedStack = new QStackedWidget(feedPane);
    m_feedList = new FollowingRowList<FollowingFeedRow>(m_feedStack);
    m_feedList->setObjectName(QStringLiteral("following-feed-list"));
    m_feedStack->addWidget(m_feedList);
    const FollowingMessagePage empty = followingMessagePage(
        m_feedStack, QStringLiteral("following-feed-empty"), l10n(QStringLiteral("followingWorkspace.searchOlderUploads")),
        QStringLiteral("following-search-older"), QStringLiteral("expand_more"), QStringLiteral("following-feed-initial-progress"));
    m_feedEmpty = empty.text;
    m_feedRing = empty.ring;
    m_searchOlder = empty.action;
    connect(m_searchOlder, &QPushButton::clicked, this, &FollowingWorkspace::loadOlder);
    m_feedStack->addWidget(empty.page);
    feed->addWidget(m_feedStack, 1);
    // Gives the feed pane the extra width when the window grows. The source pane gets its fixed
    // width in resizeEvent().
    m_panes->setStretchFactor(1, 1);

    // These two connections are what makes a new selection or a larger limit take effect. Code
    // that sets a holder does not call watchFeed() itself.
    connect(&m_container.read(selectedSubscriptionIdProvider), &ValueHolderBase::changed, this, [this] { watchFeed(); });
    connect(&m_container.read(subscriptionFeedLimitProvider), &ValueHolderBase::changed, this, [this] { watchFeed(); });

    // Both count watches are connected here and started further down, so that a first value sent
    // during start() finds its handler in place.
    m_unreadWatch = m_local->watchUnreadCounts();
    connect(m_unreadWatch.get(), &SubscriptionWatch::changed, this, [this](const QVariant& value) {
        m_unread = value.value<QMap<qint64, qint64>>();
        rebuild();
    });
    m_totalWatch = m_local->watchNewVideosCount();
    connect(m_totalWatch.get(), &SubscriptionWatch::changed, this, [this](const QVariant& value) {
        m_totalUnread = value.value<qint64>();
        rebuild();
    });
    m_unreadWatch->start();
    m_totalWatch->start();
    // From here on rebuild() can run, directly from watchFeed() and later from each watch. The
    // stored schedule is read last and asynchronously; until it arrives the box shows the value
    // m_schedule began with.
    watchSources();
    watchFeed();
    applyColours();
    rebuild();
    readStoredSchedule();
}

FollowingWorkspace::~FollowingWorkspace() = default;

// Runs work that nobody awaits and sends an exception from it to the error reporter, where it
// would otherwise go unnoticed. The work can outlive this widget, so the reporter is looked up at
// the time of the error and only if the widget still exists; otherwise the lookup gives null.
void FollowingWorkspace::startReported(QCoro::Task<> work)
{
    QPointer<FollowingWorkspace> self(this);
    // The container is held by plain pointer and used after the check of self. This relies on the
    // container living at least as long as the workspace, as the m_container reference does too.
    ProviderContainer* container = &m_container;
    QCoro::Task<> reported = reportUnhandledErrors(std::move(work), [self, container]() -> std::shared_ptr<ErrorReporter> {
        return self ? std::shared_ptr<ErrorReporter>(container->readShared(errorReporterServiceProvider)) : nullptr;
    });
    Q_UNUSED(reported);
}

void FollowingWorkspace::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("following-toolbar"));
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    m_findButton = new QPushButton(l10n(QStringLiteral("followingWorkspace.followSource")), bar);
    m_findButton->setObjectName(QStringLiteral("explore_find_channels_action"));
    connect(m_findButton, &QPushButton::clicked, this, [this] {
        if (m_host.onFindSource)
            m_host.onFindSource(QString());
    });
    row->addWidget(m_findButton);
    row->addStretch();
    m_checkButton = new QToolButton(bar);
    m_checkButton->setObjectName(QStringLiteral("following-check-now"));
    m_checkButton->setIcon(followingIcon(m_checkButton, QStringLiteral("refresh"), 20));
    // The ring lies over the icon's place, so rebuild() empties the icon while a check runs and
    // puts it back afterwards.
    m_checkRing = followingButtonRing(m_checkButton, 18, QStringLiteral("following-check-now-progress"));
    m_checkButton->setToolTip(l10n(QStringLiteral("followingWorkspace.checkNow")));
    m_checkButton->setAccessibleName(m_checkButton->toolTip());
    connect(m_checkButton, &QToolButton::clicked, this, [this] { checkNow(); });
    row->addWidget(m_checkButton);
    row->addSpacing(12);
    row->addWidget(new QLabel(l10n(QStringLiteral("following.checkEvery")), bar));
    m_scheduleBox = new QComboBox(bar);
    m_scheduleBox->setObjectName(QStringLiteral("following-schedule"));
    for (SubscriptionScanSchedule schedule : followingSchedules())
        m_scheduleBox->addItem(scheduleLabel(schedule), int(schedule));
    // activated is sent for a choice by the user, not for setCurrentIndex(). That lets rebuild()
    // show a schedule in the box without storing it again as if it had been picked.
    connect(m_scheduleBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < followingSchedules().size())
            setSchedule(followingSchedules().at(index));
    });
    row->addWidget(m_scheduleBox);
    // The cast holds because the constructor gives this widget a QVBoxLayout before it calls here.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
}

QString FollowingWorkspace::scheduleLabel(SubscriptionScanSchedule schedule)
{
    switch (schedule) {
    case SubscriptionScanSchedule::hourly: return l10n(QStringLiteral("following.scheduleHourly"));
    case SubscriptionScanSchedule::every3Hours: return l10n(QStringLiteral("following.schedule3Hours"));
    case SubscriptionScanSchedule::every6Hours: return l10n(QStringLiteral("following.schedule6Hours"));
    case SubscriptionScanSchedule::every12Hours: return l10n(QStringLiteral("following.schedule12Hours"));
    case SubscriptionScanSchedule::daily: return l10n(QStringLiteral("following.scheduleDaily"));
    case SubscriptionScanSchedule::every3Days: return l10n(QStringLiteral("following.schedule3Days"));
    case SubscriptionScanSchedule::manual: return l10n(QStringLiteral("following.scheduleManual"));
    }
    // Reached with a value outside the listed ones, such as a number cast to the enum. It is then
    // labelled as hourly instead of with an empty text.
    return l10n(QStringLiteral("following.scheduleHourly"));
}

// Shows the stored schedule once it has been read. The widget may be destroyed during the wait, so
// after the co_await no member may be touched before self has been checked.
QCoro::Task<> FollowingWorkspace::readStoredSchedule()
{
    QPointer<FollowingWorkspace> self(this);
    // A copy of the shared pointer in the coroutine keeps the data source alive for the whole
    // read, even when the workspace and its own pointer are gone.
    std::shared_ptr<ChannelSubscriptionLocalDataSource> local = m_local;
    try {
        QCoro::Task<SubscriptionScanSchedule> reading = local->getScanSchedule();
        const SubscriptionScanSchedule stored = co_await reading;
        if (!self)
            co_return;
        m_schedule = stored;
        rebuild();
    } catch (...) {
        // The toolbar keeps showing the default.
    }
}

// Starts a fresh watch on the source list and lets go of the previous one, which makes it fit for
// a retry as well. It does not rebuild by itself; the screen changes with the first value or
// failure.
void FollowingWorkspace::watchSources()
{
    m_sourceError = false;
    m_sourceWatch = m_local->watchSubscriptions();
    connect(m_sourceWatch.get(), &SubscriptionWatch::changed, this, [this](const QVariant& value) {
        m_sourceError = false;
        // Giving the optional a value is what ends the loading state: without one rebuild() shows
        // the ring, while an empty list shows the text about having no sources.
        m_lastSources = value.value<QList<SubscribedChannel>>();
        rebuild();
    });
    // The last known sources stay in the member, but rebuild() tests the error first, so the
    // failure page covers them until a new value comes.
    connect(m_sourceWatch.get(), &SubscriptionWatch::failed, this, [this](const QString&) {
        m_sourceError = true;
        rebuild();
    });
    m_sourceWatch->start();
}

// Replaces the feed watch with one for the present selection and limit. The cache is not cleared,
// so a source whose uploads are remembered shows them at once while the new read runs, with the
// thin bar as the sign of loading.
void FollowingWorkspace::watchFeed()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const int limit = m_container.read(subscriptionFeedLimitProvider).value();
    m_feedLoading = true;
    m_feedError = false;
    m_feedWatch = m_local->watchFeed(limit, selected);
    // The selection and limit are captured by value, so the result is filed under the source it
    // was asked for, whatever the holders contain when it arrives.
    connect(m_feedWatch.get(), &SubscriptionWatch::changed, this, [this, selected, limit](const QVariant& value) {
        m_feedLoading = false;
        m_feedError = false;
        // With source 7 selected, entries for 3 and 5 are dropped and those for 7 and the
        // all-sources key stay. Going back to all sources can then show its list without waiting,
        // and the cache does not grow with each source visited. With nothing selected no entry is
        // removed.
        if (selected) {
            // Only the all-sources list and the selected source's stay remembered.
            for (auto it = m_feedCache.begin(); it != m_feedCache.end();)
                it = (it.key() != kAllSources && it.key() != *selected) ? m_feedCache.erase(it) : std::next(it);
            for (auto it = m_feedHasMore.begin(); it != m_feedHasMore.end();)
                it = (it.key() != kAllSources && it.key() != *selected) ? m_feedHasMore.erase(it) : std::next(it);
        }
        const QList<SubscriptionDiscoveredItem> items = value.value<QList<SubscriptionDiscoveredItem>>();
        const qint64 key = selected.value_or(kAllSources);
        m_feedCache.insert(key, items);
        // A full page is taken as a sign that more may follow. With a limit of 100, say, 100 items
        // give true and 99 give false. If exactly 100 exist, one more request returns the same 100
        // under a higher limit and the answer becomes false. At kFeedMax it is false in any case,
        // since the limit cannot grow further.
        m_feedHasMore.insert(key, items.size() >= limit && limit < kFeedMax);
        rebuild();
    });
    connect(m_feedWatch.get(), &SubscriptionWatch::failed, this, [this](const QString&) {
        m_feedLoading = false;
        m_feedError = true;
        rebuild();
    });
    m_feedWatch->start();
    // Shows the loading state right away, or the cached uploads of the newly selected source,
    // before any value arrives.
    rebuild();
}

// Takes the search text from the host and, unlike selectSource(), does not call back to it. Ticks
// are kept, though those of uploads the search hides do not count until they are visible again.
void FollowingWorkspace::setQuery(const QString& query)
{
    m_host.query = query;
    // A typed filter looks through every source: the selected one is let go and the feed starts
    // again at its first page. Blanks filter nothing, so they leave the selection alone.
    ValueHolder<std::optional<qint64>>& selected = m_container.read(selectedSubscriptionIdProvider);
    // The limit is reset together with a selection that is let go. When all sources are already
    // showing, typing leaves the limit alone, so older uploads that have been loaded remain
    // searchable.
    if (!query.trimmed().isEmpty() && selected.value()) {
        selected.set(std::nullopt);
        m_container.read(subscriptionFeedLimitProvider).set(kFeedStep);
    }
    rebuild();
}

void FollowingWorkspace::setSort(ChannelSort sort)
{
    m_sort = sort;
    rebuild();
}

void FollowingWorkspace::setNewOnly(bool newOnly)
{
    m_newOnly = newOnly;
    rebuild();
}

// Serves both typing and calls from code. A call with a new text sets the field, whose textChanged
// calls back here; m_filter is stored already and the field now matches, so the inner call just
// rebuilds and the loop ends there.
void FollowingWorkspace::setSourceFilter(const QString& text)
{
    m_filter = text;
    if (m_filterField->text() != text)
        m_filterField->setText(text);
    rebuild();
}

// Switches the feed to one source, or to all with an empty value, and drops the search, the New
// segment and the ticks, so that nothing chosen for the former list carries over. Clicking the
// selected source again therefore resets these too.
void FollowingWorkspace::selectSource(std::optional<qint64> rowId)
{
    if (m_host.onClearQuery)
        m_host.onClearQuery();
    m_host.query.clear();
    m_newOnly = false;
    m_selectedItemIds.clear();
    // The limit goes before the selection, so that the feed watch started by the selection already
    // reads the first page and not the larger limit of the former source.
    m_container.read(subscriptionFeedLimitProvider).set(kFeedStep);
    m_container.read(selectedSubscriptionIdProvider).set(rowId);
    rebuild();
}

void FollowingWorkspace::setItemTicked(qint64 itemId, bool ticked)
{
    if (ticked)
        m_selectedItemIds.insert(itemId);
    else
        m_selectedItemIds.remove(itemId);
    rebuild();
}

// Changes the ticks of visible items and leaves the rest alone. With 1, 2 and 3 ticked and the New
// segment showing 1 and 2, unticking all removes 1 and 2; item 3 is still ticked when it comes
// back into view.
void FollowingWorkspace::tickAllVisible(bool ticked)
{
    for (const SubscriptionDiscoveredItem& item : visibleItems()) {
        if (ticked)
            m_selectedItemIds.insert(item.id);
        else
            m_selectedItemIds.remove(item.id);
    }
    rebuild();
}

// Raises the limit by one step, and the changed holder starts the read. The feed is read again
// from its top with the larger limit, not page by page, so the new list replaces the old one
// whole. At kFeedMax the clamp leaves the limit unchanged.
void FollowingWorkspace::loadOlder()
{
    ValueHolder<int>& limit = m_container.read(subscriptionFeedLimitProvider);
    limit.set(std::clamp(limit.value() + kFeedStep, kFeedStep, kFeedMax));
}

// Works on its own copy and returns it, so the remembered list keeps its order. The sorts are
// stable: sources that compare equal stay in the order in which they came, and do not swap places
// from one rebuild to the next.
QList<SubscribedChannel> FollowingWorkspace::sortedSources(QList<SubscribedChannel> sources, ChannelSort sort,
                                                           const QMap<qint64, qint64>& unread)
{
    // A source that was never checked counts as time 0 and so comes after the checked ones with
    // the same unread count.
    const auto checkedAt = [](const SubscribedChannel& s) {
        return s.lastChecked ? s.lastChecked->toMSecsSinceEpoch() : qint64(0);
    };
    switch (sort) {
    case ChannelSort::recentActivity:
        std::stable_sort(sources.begin(), sources.end(), [&](const SubscribedChannel& a, const SubscribedChannel& b) {
            // Unread uploads outweigh the time of the check. A source with 3 unread checked
            // yesterday stands before one with none checked a minute ago; with equal counts the
            // one checked later comes first.
            const qint64 ua = unread.value(a.id, 0);
            const qint64 ub = unread.value(b.id, 0);
            if (ua != ub)
                return ua > ub;
            return checkedAt(a) > checkedAt(b);
        });
        break;
    case ChannelSort::name:
        std::stable_sort(sources.begin(), sources.end(), [](const SubscribedChannel& a, const SubscribedChannel& b) {
            // Ignores case but compares by character code, not by the rules of a language, so a
            // name beginning with an accented letter sorts after those beginning with z.
            return a.channelName.toLower() < b.channelName.toLower();
        });
        break;
    case ChannelSort::newestFollowed:
        std::stable_sort(sources.begin(), sources.end(), [](const SubscribedChannel& a, const SubscribedChannel& b) {
            return a.subscribedAt > b.subscribedAt;
        });
        break;
    }
    return sources;
}

// Keeps sources whose name or handle contains the filter, then sorts them. A filter of blanks
// keeps them all, a source without a handle is judged by its name alone, and before the first list
// arrives the result is empty.
QList<SubscribedChannel> FollowingWorkspace::visibleSources() const
{
    const QString filter = m_filter.trimmed().toLower();
    QList<SubscribedChannel> passing;
    for (const SubscribedChannel& source : m_lastSources.value_or(QList<SubscribedChannel>{}))
        if (filter.isEmpty() || source.channelName.toLower().contains(filter)
            || (source.channelHandle && source.channelHandle->toLower().contains(filter)))
            passing << source;
    return sortedSources(passing, m_sort, m_unread);
}

// The single definition of what the feed shows. The rows, the tick-all box, the selected count and
// the download of ticked items all go through it, so a new filter belongs here or these would
// disagree. An upload must pass the selection, the New segment and the search together.
QList<SubscriptionDiscoveredItem> FollowingWorkspace::visibleItems() const
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const QString search = m_host.query.trimmed().toLower();
    QList<SubscriptionDiscoveredItem> visible;
    // A source whose uploads have not been read yet has no cache entry and gives an empty list.
    // rebuildFeed() tells that apart from a truly empty feed by m_feedLoading.
    for (const SubscriptionDiscoveredItem& item : m_feedCache.value(selected.value_or(kAllSources)))
        if ((!selected || item.subscriptionId == *selected)
            && (!m_newOnly || item.readState == SubscriptionReadState::unread)
            && (search.isEmpty() || item.title.toLower().contains(search) || item.channelName.toLower().contains(search)))
            visible << item;
    return visible;
}

// Ticks are remembered by id and may refer to uploads that are filtered out or no longer in the
// feed. This cuts them down to what the user can see, which is what the count and the buttons go
// by.
QSet<qint64> FollowingWorkspace::tickedVisibleIds() const
{
    QSet<qint64> ids;
    for (const SubscriptionDiscoveredItem& item : visibleItems())
        if (m_selectedItemIds.contains(item.id))
            ids.insert(item.id);
    return ids;
}

// A source without a finished read has no entry and counts as having no more, so no button for
// older uploads is offered before the first page is in.
bool FollowingWorkspace::hasMore() const
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    return m_feedHasMore.value(selected.value_or(kAllSources), false);
}

// Both conditions are needed: the same error code on a source of another platform is treated as an
// ordinary failure. The menu uses this to offer a reconnect instead of a retry.
bool FollowingWorkspace::needsInstagramSignIn(const SubscribedChannel& source)
{
    return FollowedSourceIdentity::platformOf(source.channelId) == FollowedSourcePlatform::instagram
           && source.lastCheckErrorCode == subscriptionCheckCode::authenticationRequired;
}

// The validator returns an error code, or nothing when the settings hold, so a value here means
// invalid. A source that just notifies is not examined, even if it still carries download settings
// from before.
bool FollowingWorkspace::hasInvalidAutoDownloadConfiguration(const SubscribedChannel& source)
{
    if (source.watchMode != SubscriptionWatchMode::notifyAndAutoDownload)
        return false;
    return SubscriptionAutoDownloadPolicy::validate(SubscriptionAutoDownloadConfig::tryParse(source.autoDownloadOptionsJson),
                                                    source.autoDownloadEnabledAt, source.autoDownloadLookbackHours)
        .has_value();
}

// The first matching state wins, so the order ranks them. A paused source with 3 failures and 5
// unread uploads reads as paused; an incomplete check is reported even ahead of the pause. The
// time of the last check appears when nothing more pressing applies.
QString FollowingWorkspace::statusText(const SubscribedChannel& source, qint64 unread, const QDateTime& now)
{
    if (source.lastCheckErrorCode == subscriptionCheckCode::boundedCursorMiss)
        return l10n(QStringLiteral("following.statusIncomplete"));
    if (source.isPaused)
        return l10n(QStringLiteral("following.statusPaused"));
    if (needsInstagramSignIn(source))
        return l10n(QStringLiteral("following.statusSignIn"));
    if (source.consecutiveFailureCount > 0)
        return l10n(QStringLiteral("following.statusFailed"));
    if (hasInvalidAutoDownloadConfiguration(source))
        return l10n(QStringLiteral("following.statusReview"));
    if (unread >= 1)
        return l10n(QStringLiteral("following.unreadCount"), {{QStringLiteral("count"), QString::number(unread)}});
    if (!source.lastChecked)
        return l10n(QStringLiteral("following.statusNeverChecked"));
    return l10n(QStringLiteral("following.statusChecked"), {{QStringLiteral("time"), source.lastCheckedDisplay(now)}});
}

// The admission state speaks first, and once the upload has been handed over the state of its
// download takes over. A missing or unlisted download status falls back to the "in history" text.
// makeFeedRow() calls this for uploads with a requested admission.
QString FollowingWorkspace::admissionLabel(const SubscriptionDiscoveredItem& item)
{
    if (item.admissionState == SubscriptionAdmissionState::admitting)
        return l10n(QStringLiteral("following.admitting"));
    if (item.admissionState == SubscriptionAdmissionState::failed)
        return l10n(QStringLiteral("following.admitFailed"));
    static const QMap<QString, QString> keyByStatus{{QStringLiteral("pending"), QStringLiteral("following.rowQueued")},
                                                    {QStringLiteral("downloading"), QStringLiteral("following.rowDownloading")},
                                                    {QStringLiteral("paused"), QStringLiteral("following.rowPaused")},
                                                    {QStringLiteral("completed"), QStringLiteral("following.rowDownloaded")},
                                                    {QStringLiteral("failed"), QStringLiteral("following.rowFailed")},
                                                    {QStringLiteral("cancelled"), QStringLiteral("following.rowCancelled")}};
    if (item.downloadStatus && keyByStatus.contains(*item.downloadStatus))
        return l10n(keyByStatus.value(*item.downloadStatus));
    return l10n(QStringLiteral("following.rowInHistory"));
}

// Moves the start of the window back to midnight UTC of its day. At 15:00 on a Wednesday, 24 hours
// reach back to Tuesday 15:00, and the result is Tuesday 00:00. An upload known just by its date,
// which stands at midnight, would otherwise miss the window. The widening to 64 bits comes before
// the multiplication, so many hours cannot overflow.
QDateTime FollowingWorkspace::recentCutOff(const QDateTime& now, int windowHours)
{
    return QDateTime(now.toUTC().addSecs(-qint64(windowHours) * 3600).date(), QTime(0, 0), Qt::UTC);
}

// A time of exactly midnight UTC is read as a bare date and keeps its day. Converted like other
// times, a Wednesday would appear as Tuesday in a zone five hours behind UTC. Other times are
// converted to local time as usual.
QDateTime FollowingWorkspace::publishedDateForDisplay(const QDateTime& publishedAt)
{
    const QDateTime utc = publishedAt.toUTC();
    if (utc.time() == QTime(0, 0))
        return QDateTime(utc.date(), QTime(0, 0), Qt::LocalTime);
    return publishedAt.toLocalTime();
}

// Brings the widgets in line with the members and may be called at any moment and as often as
// wanted. It has no early return, so rebuilt() is sent after each call. It must not be run from
// inside a signal of a row's child widget, as it can delete that row.
void FollowingWorkspace::rebuild()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    m_checkButton->setEnabled(!m_checking);
    m_checkButton->setIcon(m_checking ? QIcon() : followingIcon(m_checkButton, QStringLiteral("refresh"), 20));
    m_checkRing->setVisible(m_checking);
    const int scheduleIndex = followingSchedules().indexOf(m_schedule);
    // Leaves the box alone when it already shows the right entry.
    if (m_scheduleBox->currentIndex() != scheduleIndex)
        m_scheduleBox->setCurrentIndex(scheduleIndex);

    if (selected && m_lastSources
        && std::none_of(m_lastSources->begin(), m_lastSources->end(),
                        [&](const SubscribedChannel& s) { return s.id == *selected; })) {
        // A selected source that went away falls back to all sources once this frame is drawn.
        QPointer<FollowingWorkspace> self(this);
        // The id is remembered because the selection can change before the timer fires. Several
        // rebuilds may queue several timers; the first resets the selection and the later ones
        // find that it no longer equals this id and do nothing.
        const qint64 gone = *selected;
        QTimer::singleShot(0, this, [self, gone] {
            if (!self || self->m_container.read(selectedSubscriptionIdProvider).value() != gone)
                return;
            self->m_container.read(subscriptionFeedLimitProvider).set(kFeedStep);
            self->m_container.read(selectedSubscriptionIdProvider).set(std::nullopt);
        });
    }

    // No source list yet: the ring alone.
    m_areaRing->setVisible(!m_sourceError && !m_lastSources);
    m_areaMessage->setVisible(m_sourceError || m_lastSources);
    // The tests run from the most basic failure to the normal case: failed sources, sources not
    // yet known, failed feed, nothing followed, and then the panes. A feed error thus covers the
    // source pane as well. The panes are refreshed in the last case alone, so they may hold old
    // rows while page 0 is in front.
    if (m_sourceError) {
        m_areaMessage->setText(QString());
        m_retryLoad->show();
        m_area->setCurrentIndex(0);
    } else if (!m_lastSources) {
        m_areaMessage->setText(QString());
        m_retryLoad->hide();
        m_area->setCurrentIndex(0);
    } else if (m_feedError) {
        m_areaMessage->setText(QString());
        m_retryLoad->show();
        m_area->setCurrentIndex(0);
    } else if (m_lastSources->isEmpty()) {
        m_areaMessage->setText(l10n(QStringLiteral("following.noSources")));
        m_retryLoad->hide();
        m_area->setCurrentIndex(0);
    } else {
        m_area->setCurrentIndex(1);
        rebuildSources();
        rebuildFeed();
    }
    Q_EMIT rebuilt();
}

// Describes each visible source as a row keyed by its id, so a source keeps its row when the order
// changes. Selecting another source changes the selected flag of two rows, and those are remade to
// move the highlight.
void FollowingWorkspace::rebuildSources()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const AppColorScheme& scheme = followingScheme(this);
    m_allButton->setStyleSheet(selected ? QStringLiteral("color: %1;").arg(followingColour(scheme.onSurfaceVariant))
                                        : QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 4px 10px;")
                                              .arg(followingColour(scheme.primary), followingColour(scheme.primaryContainer)));
    const QList<SubscribedChannel> sources = visibleSources();
    // One time is taken for the whole pass, so all status texts are measured against the same
    // moment. Without a clock in the services the system time is used.
    const QDateTime now = m_services->clock ? m_services->clock->now() : QDateTime::currentDateTime();
    QList<KeyedRows<FollowingSourceRow>::Row> rows;
    rows.reserve(sources.size());
    for (const SubscribedChannel& source : sources) {
        const qint64 unread = m_unread.value(source.id, 0);
        rows.append({QString::number(source.id), {source, unread, selected == source.id, statusText(source, unread, now)}});
    }
    m_sourceList->rows().apply(rows, [this](const FollowingSourceRow& content) {
        QWidget* row = makeSourceRow(content.source, content.unread);
        row->setFixedHeight(kSourceRowHeight);
        return row;
    });
    m_sourceStack->setCurrentIndex(sources.isEmpty() ? 1 : 0);
}

// Builds the row as a flat button with a layout inside, so that the whole area selects the source
// and the keyboard can reach it. It is made without a parent and passed to the list. Its look must
// depend on what FollowingSourceRow compares, or a kept row goes stale.
QWidget* FollowingWorkspace::makeSourceRow(const SubscribedChannel& source, qint64 unread)
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const AppColorScheme& scheme = followingScheme(this);
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("following_channel_%1").arg(source.id));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    const bool isSelected = selected == source.id;
    // The rule names this button by its object name. A rule for all buttons, or one without a
    // selector, would also reach the child widgets and give them the same background.
    row->setStyleSheet(isSelected ? QStringLiteral("QPushButton#%1 { background: %2; border-radius: 10px; text-align: left; }")
                                        .arg(row->objectName(), followingColour(scheme.primaryContainer))
                                  : QStringLiteral("QPushButton#%1 { text-align: left; }").arg(row->objectName()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 8, 8);
    const double dpr = devicePixelRatioF();
    Q_UNUSED(dpr);
    auto* avatar = new AppCachedImage({.address = source.thumbnail.value_or(QString()),
                                       .width = 52,
                                       .height = 52,
                                       .fit = ImageFit::cover,
                                       .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                       .radius = 26},
                                      followingPictureMark(QStringLiteral("person"), 28, QColor::fromRgb(scheme.onSurfaceVariant),
                                                           QColor::fromRgb(scheme.surfaceContainerHigh), 26),
                                      row);
    avatar->setFixedSize(52, 52);
    // Lets a click on the picture reach the row's button.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(source.channelName, 1, row);
    name->setObjectName(QStringLiteral("following-source-name"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(name);
    if (source.channelHandle) {
        QString mark;
        switch (source.sourcePlatform()) {
        case FollowedSourcePlatform::youtube: mark = QStringLiteral("play_circle_outline"); break;
        case FollowedSourcePlatform::tiktok: mark = QStringLiteral("music_note"); break;
        case FollowedSourcePlatform::instagram: mark = QStringLiteral("photo_camera"); break;
        }
        auto* handleLine = new QHBoxLayout;
        handleLine->setSpacing(4);
        auto* platform = new QLabel(row);
        platform->setObjectName(QStringLiteral("following-source-platform"));
        platform->setPixmap(AppIcon::icon(mark, QColor::fromRgb(scheme.onSurfaceVariant), 14).pixmap(14, 14));
        platform->setFixedSize(14, 14);
        handleLine->addWidget(platform);
        auto* handle = new ElidedLabel(source.displayHandle(), 1, row);
        handle->setObjectName(QStringLiteral("following-source-handle"));
        handle->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(scheme.onSurfaceVariant)));
        handleLine->addWidget(handle, 1);
        texts->addLayout(handleLine);
    }
    auto* status = new QLabel(statusText(source, unread, m_services->clock ? m_services->clock->now() : QDateTime::currentDateTime()), row);
    status->setObjectName(QStringLiteral("following-source-status"));
    status->setTextFormat(Qt::PlainText);
    // The colour is chosen apart from the text and ranks the states a little differently. One
    // failure is shown as a warning and two or more as an error, while a pause stays a warning
    // even after 3 failures. A source in good order gets the primary colour with unread uploads
    // and the muted one without.
    QRgb colour = scheme.primary;
    if (source.lastCheckErrorCode == subscriptionCheckCode::boundedCursorMiss) {
        colour = scheme.error;
        status->setToolTip(l10n(QStringLiteral("followingWorkspace.incompleteCheckTooltip")));
    } else if (source.isPaused || source.consecutiveFailureCount == 1)
        colour = scheme.tertiary;
    else if (source.consecutiveFailureCount >= 2 || source.lastCheckErrorCode || hasInvalidAutoDownloadConfiguration(source))
        colour = scheme.error;
    else if (unread == 0)
        colour = scheme.onSurfaceVariant;
    status->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(colour)));
    texts->addWidget(status);
    line->addLayout(texts, 1);
    auto* menu = new QToolButton(row);
    menu->setObjectName(QStringLiteral("following-source-actions"));
    menu->setIcon(followingIcon(menu, QStringLiteral("more_vert"), 20));
    menu->setToolTip(l10n(QStringLiteral("followingWorkspace.actions")));
    // The menu works on the copy of the source captured here. It stays current because a changed
    // source has its row, and with it this connection, made anew.
    connect(menu, &QToolButton::clicked, this, [this, source, menu] { showSourceMenu(source, menu); });
    line->addWidget(menu);
    const qint64 id = source.id;
    connect(row, &QPushButton::clicked, this, [this, id] { selectSource(id); });
    return row;
}

// Opens the actions of one source. The entries capture the source by value, since the row that
// opened the menu may be remade while the menu is still up.
void FollowingWorkspace::showSourceMenu(const SubscribedChannel& source, QWidget* anchor)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("following-source-menu"));
    // The menu is made anew for each opening and deletes itself on closing. Without this each
    // opening would leave one more menu behind as a child of the workspace.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.openChannel")), this, [this, source] {
        if (m_host.onOpenSource)
            m_host.onOpenSource(source.webpageUrl);
    });
    // Offers a reconnect or a retry, not both: while the sign-in is missing, the reconnect takes
    // the place of the retry even if failures have been counted. Whether the work is running is
    // read as the menu opens; a running entry is disabled, so it cannot be started twice from
    // here.
    if (needsInstagramSignIn(source)) {
        const QColor ink = palette().color(QPalette::WindowText);
        const bool running = m_reconnectingIds.contains(source.channelId);
        QAction* reconnect = menu->addAction(AppIcon::icon(QStringLiteral("lock_open"), ink, 18),
                                             l10n(QStringLiteral("following.reconnectInstagram")), this,
                                             [this, source] { reconnectSource(source); });
        reconnect->setObjectName(QStringLiteral("following-source-reconnect"));
        reconnect->setEnabled(!running);
        if (running)
            followingTurnActionRing(reconnect, ink);
    } else if (source.consecutiveFailureCount > 0) {
        const QColor ink = palette().color(QPalette::WindowText);
        const bool running = m_retryingIds.contains(source.channelId);
        QAction* retry = menu->addAction(AppIcon::icon(QStringLiteral("refresh"), ink, 18),
                                         l10n(QStringLiteral("followingWorkspace.retryCheck")), this,
                                         [this, source] { retrySource(source); });
        retry->setObjectName(QStringLiteral("following-source-retry"));
        retry->setEnabled(!running);
        if (running)
            followingTurnActionRing(retry, ink);
    }
    // Asks for the opposite of the state the source had when the menu opened, the same state the
    // label was chosen by. The label and the action therefore agree even if the source changes
    // meanwhile.
    menu->addAction(source.isPaused ? l10n(QStringLiteral("following.resume")) : l10n(QStringLiteral("following.pause")), this,
                    [notifier = m_notifier, source] { notifier->setPaused(source.channelId, !source.isPaused); });
    menu->addAction(l10n(QStringLiteral("followingWorkspace.watchSettings")), this,
                    [this, source] { showWatchSettings(source); });
    menu->addSeparator();
    menu->addAction(l10n(QStringLiteral("followingWorkspace.unfollow")), this, [this, source] { confirmUnfollow(source); });
    // popup() returns at once, so nothing after it may count on the menu being closed.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Updates the header first and then the rows, both from visibleItems(). The header has to be done
// before the early return for an empty feed, or it would keep the counts and ticks of the former
// list.
void FollowingWorkspace::rebuildFeed()
{
    const std::optional<qint64> selected = m_container.read(selectedSubscriptionIdProvider).value();
    const AppColorScheme& scheme = followingScheme(this);
    std::optional<SubscribedChannel> source;
    if (selected && m_lastSources)
        for (const SubscribedChannel& s : *m_lastSources)
            if (s.id == *selected)
                source = s;
    m_feedTitle->setText(source ? source->channelName : l10n(QStringLiteral("following.newUploads")));
    // The count comes from the store, not from the rows in view, so it also covers unread uploads
    // beyond the loaded page and those hidden by a search.
    const qint64 newCount = selected ? m_unread.value(*selected, 0) : m_totalUnread;
    m_allSegment->setChecked(!m_newOnly);
    m_newSegment->setChecked(m_newOnly);
    m_newSegment->setText(newCount == 0 ? l10n(QStringLiteral("following.new")) : l10n(QStringLiteral("following.newCount"), {{QStringLiteral("count"), QString::number(newCount)}}));

    const QList<SubscriptionDiscoveredItem> visible = visibleItems();
    const QSet<qint64> ticked = tickedVisibleIds();
    m_tickAll->setEnabled(!visible.isEmpty() && !m_admitting);
    // 0 of 10 visible ticked gives unchecked, 3 of 10 mixed and 10 of 10 checked. An empty feed
    // has no ticks either, so the first test gives unchecked before the sizes are compared as 0
    // and 0.
    m_tickAll->setCheckState(ticked.isEmpty() ? Qt::Unchecked
                             : ticked.size() == visible.size() ? Qt::Checked
                                                               : Qt::PartiallyChecked);
    // The actions menu and the pair of count and download button take turns: one ticked visible
    // item is enough to swap them.
    m_feedActions->setVisible(ticked.isEmpty());
    m_selectedCount->setVisible(!ticked.isEmpty());
    m_downloadTicked->setVisible(!ticked.isEmpty());
    m_selectedCount->setText(l10n(QStringLiteral("following.selectedCount"), {{QStringLiteral("count"), QString::number(ticked.size())}}));
    m_downloadTicked->setEnabled(!m_admitting);
    showTickedAdmitting(m_admitting);
    // The thin bar marks a reload above rows that stay in view. With no rows to show, the ring on
    // the empty page does this instead.
    m_feedProgress->setVisible(m_feedLoading && !visible.isEmpty());

    const bool more = hasMore();
    if (visible.isEmpty()) {
        // Drops the old rows, so none linger behind the page shown instead.
        m_feedList->rows().apply({}, {});
        m_feedStack->setCurrentIndex(1);
        m_feedEmpty->setText(!m_host.query.trimmed().isEmpty() ? l10n(QStringLiteral("youtubeSearch.noVideos"))
                                                               : l10n(QStringLiteral("followingWorkspace.noUploads")));
        m_feedEmpty->setVisible(!m_feedLoading);
        m_feedRing->setVisible(m_feedLoading);
        // Loaded uploads can all be filtered out while older ones remain, for example when the New
        // segment is on and the whole first page has been seen. This button is then the way to
        // widen the read, as the row at the end of the list is not there.
        m_searchOlder->setVisible(!m_feedLoading && more);
        return;
    }
    m_feedStack->setCurrentIndex(0);
    QList<KeyedRows<FollowingFeedRow>::Row> rows;
    rows.reserve(visible.size() + 1);
    // Rows are keyed by the upload's id as a number in text, with which the key "older" of the
    // last row cannot clash.
    for (const SubscriptionDiscoveredItem& item : visible)
        rows.append({QString::number(item.id), {item, false}});
    if (more)
        rows.append({QStringLiteral("older"), {std::nullopt, m_feedLoading}});
    m_feedList->rows().apply(rows, [this](const FollowingFeedRow& content) -> QWidget* {
        if (content.item) {
            QWidget* row = makeFeedRow(*content.item);
            row->setMinimumHeight(kFeedRowHeight);
            return row;
        }
        auto* older = new QPushButton(content.loading ? l10n(QStringLiteral("common.loading"))
                                                      : l10n(QStringLiteral("followingWorkspace.loadOlder")));
        older->setObjectName(QStringLiteral("following-load-older"));
        older->setFlat(true);
        if (!content.loading) {
            older->setIcon(followingIcon(older, QStringLiteral("expand_more"), 18));
        } else {
            // The ring stands before the text, where the icon stood.
            auto* ring = new TurningRing(2, 2, older);
            ring->setFixedSize(16, 16);
            ring->setAttribute(Qt::WA_TransparentForMouseEvents);
            const int textWidth = older->fontMetrics().horizontalAdvance(older->text());
            auto* holder = new QHBoxLayout(older);
            holder->addStretch(1);
            holder->addWidget(ring);
            // The button draws its text centred, so the empty space stands for the text and the
            // ring lands just before it. With a text of 60 the block is 16 + 64 = 80 wide, and the
            // stretches centre it with the ring at its left end.
            holder->addSpacing(textWidth + 4);
            holder->addStretch(1);
        }
        older->setEnabled(!content.loading);
        older->setMinimumHeight(56);
        connect(older, &QPushButton::clicked, this, &FollowingWorkspace::loadOlder);
        return older;
    });
    // A kept row shows the tick of now, without telling the workspace what it already knows.
    for (const SubscriptionDiscoveredItem& item : visible)
        if (QWidget* row = m_feedList->rows().widget(QString::number(item.id)))
            if (auto* tick = row->findChild<QCheckBox*>(QStringLiteral("following-item-tick"));
                tick && tick->isChecked() != m_selectedItemIds.contains(item.id)) {
                // Without the blocker setChecked() would send toggled, and each corrected row
                // would queue a setItemTicked() with a further rebuild.
                const QSignalBlocker quiet(tick);
                tick->setChecked(m_selectedItemIds.contains(item.id));
            }
    Q_UNUSED(scheme);
}

// Builds one upload's row without a parent, for the list to place. The item is captured whole by
// the download button, which stays right because a changed item gets a new row.
QWidget* FollowingWorkspace::makeFeedRow(const SubscriptionDiscoveredItem& item)
{
    const AppColorScheme& scheme = followingScheme(this);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("following_item_%1").arg(item.id));
    // One-pixel dividers between the rows.
    row->setAttribute(Qt::WA_StyledBackground);
    // Tied to the row's name so that the border is drawn under the row and not under each widget
    // inside it.
    row->setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid %2; }")
                           .arg(row->objectName(), followingColour(scheme.outlineVariant)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 8, 8);
    auto* tick = new QCheckBox(row);
    tick->setObjectName(QStringLiteral("following-item-tick"));
    // Set before the signal is connected, so building a ticked row does not report a tick.
    tick->setChecked(m_selectedItemIds.contains(item.id));
    const qint64 id = item.id;
    connect(tick, &QCheckBox::toggled, this, [this, id](bool on) {
        // Rebuilding inside the box's own signal would delete it there.
        QTimer::singleShot(0, this, [this, id, on] { setItemTicked(id, on); });
    });
    line->addWidget(tick);
    auto* dot = new QLabel(item.readState == SubscriptionReadState::unread ? QStringLiteral("●") : QString(), row);
    dot->setObjectName(QStringLiteral("following-item-unread"));
    // The fixed width is kept when the dot is absent, so read and unread rows line up.
    dot->setFixedWidth(12);
    dot->setStyleSheet(QStringLiteral("color: %1; font-size: 9px;").arg(followingColour(scheme.primary)));
    line->addWidget(dot);
    auto* thumbnail = new AppCachedImage({.address = item.thumbnailUrl.value_or(QString()),
                                          .width = 142,
                                          .height = 80,
                                          .fit = ImageFit::cover,
                                          .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                          .radius = 6},
                                         followingPictureMark(QStringLiteral("smart_display"), 32, QColor::fromRgb(scheme.onSurfaceVariant),
                                                              QColor::fromRgb(scheme.surfaceContainerHigh), 6),
                                         row);
    thumbnail->setFixedSize(142, 80);
    line->addWidget(thumbnail);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(item.title, 2, row);
    title->setObjectName(QStringLiteral("following-item-title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    QString subtitle = item.channelName;
    if (item.publishedAt)
        subtitle += QStringLiteral("  •  ") + Formatters::formatDate(publishedDateForDisplay(*item.publishedAt));
    auto* sub = new ElidedLabel(subtitle, 1, row);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(scheme.onSurfaceVariant)));
    texts->addWidget(sub);
    if (item.admissionState != SubscriptionAdmissionState::notRequested) {
        auto* admission = new QLabel(admissionLabel(item), row);
        admission->setObjectName(QStringLiteral("following-item-admission"));
        admission->setTextFormat(Qt::PlainText);
        admission->setStyleSheet(QStringLiteral("color: %1;").arg(followingColour(
            item.admissionState == SubscriptionAdmissionState::failed ? scheme.error : scheme.onSurfaceVariant)));
        texts->addWidget(admission);
    }
    texts->addStretch();
    line->addLayout(texts, 1);
    auto* download = new QToolButton(row);
    download->setObjectName(QStringLiteral("following-item-download"));
    download->setToolTip(l10n(QStringLiteral("common.download")));
    if (item.admissionState == SubscriptionAdmissionState::admitting)
        followingButtonRing(download, 16)->show();
    else
        download->setIcon(followingIcon(download, item.admissionState == SubscriptionAdmissionState::admitted
                                                      ? QStringLiteral("download_done")
                                                      : QStringLiteral("download"),
                                        20));
    // An upload that failed to be admitted, or was not yet requested, can be asked for here. One
    // under way or already admitted cannot, which prevents a second request from this row.
    download->setEnabled(item.admissionState != SubscriptionAdmissionState::admitting
                         && item.admissionState != SubscriptionAdmissionState::admitted);
    connect(download, &QToolButton::clicked, this, [this, item] { startReported(admitItems({item})); });
    line->addWidget(download);
    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("following-item-more"));
    more->setIcon(followingIcon(more, QStringLiteral("more_vert"), 20));
    more->setToolTip(l10n(QStringLiteral("followingWorkspace.moreActions")));
    more->setPopupMode(QToolButton::InstantPopup);
    // The menu belongs to its button and goes with the row, unlike the source menu, which is made
    // on each click.
    auto* menu = new QMenu(more);
    const QString url = item.sourceUrl;
    menu->addAction(l10n(QStringLiteral("followingWorkspace.copyLink")), this, [url] { ClipboardService::setText(url); });
    more->setMenu(menu);
    line->addWidget(more);
    return row;
}

// Opens the actions for the feed as it is filtered now. Two entries need an unread upload in view
// and are disabled without one; the download of recent uploads stays available.
void FollowingWorkspace::showFeedActions(QWidget* anchor)
{
    const QList<SubscriptionDiscoveredItem> visible = visibleItems();
    const bool anyUnread = std::any_of(visible.begin(), visible.end(), [](const SubscriptionDiscoveredItem& i) {
        return i.readState == SubscriptionReadState::unread;
    });
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("following-feed-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.downloadAllUnread")), this, [this] { startReported(confirmDownloadUnread()); })
        ->setEnabled(anyUnread);
    menu->addAction(l10n(QStringLiteral("followingWorkspace.downloadRecent")), this, [this] { startReported(showDownloadRecent()); });
    // Marks the uploads that were in view when the menu opened. One that arrives while the menu is
    // up has not been seen and is not marked.
    menu->addAction(l10n(QStringLiteral("followingWorkspace.markAllSeen")), this, [this, visible] {
        QList<qint64> ids;
        for (const SubscriptionDiscoveredItem& item : visible)
            if (item.readState == SubscriptionReadState::unread)
                ids << item.id;
        m_notifier->markItemsSeen(ids);
    })->setEnabled(anyUnread);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Sets the colours of widgets that are built once in the constructor. Those of the rows and of the
// "all sources" button are set during a rebuild, so after a palette change both steps are needed.
void FollowingWorkspace::applyColours()
{
    const AppColorScheme& scheme = followingScheme(this);
    m_findButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 14px; }")
                                    .arg(followingColour(scheme.primary), followingColour(scheme.onPrimary)));
    m_findButton->setIcon(AppIcon::icon(QStringLiteral("add"), QColor::fromRgb(scheme.onPrimary), 18));
    for (QLabel* title : findChildren<QLabel*>(QStringLiteral("following-pane-title")))
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_feedTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_panes->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }").arg(followingColour(scheme.outlineVariant)));
}

void FollowingWorkspace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event can come before the constructor has built the panes, hence the test. The rows have
    // to be cleared and not just rebuilt: colours are no part of the row content, so the
    // comparison would find them unchanged and keep them in the old colours.
    if (event->type() == QEvent::PaletteChange && m_panes) {
        applyColours();
        // The rows were painted in the old palette.
        m_sourceList->rows().clear();
        m_feedList->rows().clear();
        rebuild();
    }
}

// Gives the source pane 340 from a width of 1120 on and 300 below, so 1119 still means 300.
// Because the width is fixed, dragging the splitter handle does not change it. The pane is tested
// first, as a resize may come before it exists.
void FollowingWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_sourcePane)
        m_sourcePane->setFixedWidth(width() >= 1120 ? 340 : 300);
}

} // namespace tarvo
