// One playlist of the library's playlist workspace: its header with the cover and the actions,
// the search of its items, the rows (ticked, played, removed, dragged into another order), the
// bar of the chosen rows and the loading of more.
#include "features/library/presentation/playlist_workspace/playlist_detail_page.h"

#include "features/library/presentation/playlist_workspace/playlist_stacked_cover.h"
#include "features/library/presentation/playlist_workspace/playlist_workspace_kit.h"
#include "core/theme/app_typography.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/turning_ring.h"

#include <QAbstractItemModel>
#include <cmath>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

using namespace playlist_workspace;

namespace {

// The row's 88 by 50 picture with corners of 4: the thumbnail, or a movie glyph on the surface
// colour; a thumbnail that fails shows the glyph on a light box.
QWidget* playlistDetailThumbnail(const QString& address, QWidget* parent)
{
    // One maker serves two cases: with an owner the box is the cell itself, with a null owner it
    // is handed to AppCachedImage as the picture for a failed thumbnail. The ink comes from the
    // theme in force when the box is made.
    const auto glyph = [](QWidget* owner, const QString& background) {
        auto* box = new QLabel(owner);
        box->setObjectName(QStringLiteral("playlist_detail_thumbnail_glyph"));
        box->setAlignment(Qt::AlignCenter);
        box->setFixedSize(88, 50);
        box->setPixmap(AppIcon::icon(QStringLiteral("movie"), QColor::fromRgb(installedRole(&AppSemanticColors::textMuted)), 22)
                           .pixmap(22, 22));
        box->setStyleSheet(QStringLiteral("QLabel#playlist_detail_thumbnail_glyph { background: %1; border-radius: 4px; }")
                               .arg(background));
        return box;
    };
    QWidget* cell = nullptr;
    // An item without a thumbnail reaches here as an empty string, since render turns the absent
    // value into one.
    if (address.isEmpty()) {
        cell = glyph(parent, QColor::fromRgb(installedRole(&AppSemanticColors::surface1)).name());
    } else {
        AppCachedImage::Options options;
        options.address = address;
        options.width = 88;
        options.height = 50;
        options.fit = ImageFit::cover;
        options.radius = 4;
        cell = new AppCachedImage(options, glyph(nullptr, QStringLiteral("#EEEEEE")), parent);
    }
    cell->setObjectName(QStringLiteral("playlist_detail_thumbnail"));
    cell->setFixedSize(88, 50);
    return cell;
}

// The name is the link between render, which gives it to the drag glyph of a row, and
// isDetailHandle, which looks for it under the pointer. A handle under another name could not
// start a drag.
const QString kDetailHandleName = QStringLiteral("playlist_detail_handle");

bool isDetailHandle(const QWidget* widget)
{
    // Null is what childAt gives for a point over no child, and it counts as no handle. A disabled
    // handle is refused as well, so a row drawn with reorder off cannot be dragged by its glyph.
    return widget && widget->objectName() == kDetailHandleName && widget->isEnabled();
}

// The detail list reorders only by a row's handle: a drag that starts anywhere else is no drag.
// A detail row, under the selection's tint in a share from 0 (none) to 1 (the whole 8 % of the
// accent). A row that is ticked or unticked fades its tint over 200 ms, unless the desktop asks for
// no animations; the share it ends at is readable as the "tint" property.
class PlaylistDetailRowSurface : public QWidget {
public:
    static constexpr int kTintFadeMs = 200;

    PlaylistDetailRowSurface(QColor accent, QWidget* parent) : QWidget(parent), m_accent(accent) {}

    // Takes the share the replaced row had and the share this row should end at. With from equal
    // to to, as for a row that was not on show before, it settles at once and no animation is
    // made.
    void fadeTint(qreal from, qreal to)
    {
        setTint(to);
        if (from == to || DesktopAppearance::instance().animationsDisabled())
            return;
        setTint(from);
        // The row is the animation's parent and the context of both connections, so a row deleted
        // in the middle of a fade takes its animation along and no later step touches it.
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(kTintFadeMs);
        fade->setStartValue(from);
        fade->setEndValue(to);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setTint(value.toReal()); });
        // Sets the exact end share, so that rounding in the last interpolated step cannot leave a
        // row faintly tinted or short of the full tint.
        connect(fade, &QVariantAnimation::finished, this, [this, to] { setTint(to); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // An unticked row paints nothing and lets the list's own background through. Otherwise the
        // share scales the alpha: halfway through a fade, 0.5 gives 0.08 * 0.5 = 0.04.
        if (m_tint <= 0)
            return;
        QColor shade = m_accent;
        shade.setAlphaF(0.08 * m_tint);
        QPainter(this).fillRect(rect(), shade);
    }

private:
    void setTint(qreal tint)
    {
        // The three steps belong together: the field is what paintEvent reads, the property is
        // what render reads back through a plain QWidget pointer, and update asks for the repaint.
        // Changing m_tint alone would make the next fade start from an old share.
        m_tint = tint;
        setProperty("tint", tint);
        update();
    }

    // Fixed for the life of the row; a new accent arrives when render makes the rows anew.
    QColor m_accent;
    qreal m_tint = 0;
};

class PlaylistDetailList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // The point is in viewport coordinates, the same ones a mouse event of the list carries.
    // childAt finds the innermost child there, which over the glyph is the handle label itself and
    // not the row around it.
    bool startsAt(const QPoint& point) const { return isDetailHandle(viewport()->childAt(point)); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Noted at the press because startDrag comes later, once the pointer has moved away and
        // may no longer be over the handle. The base call still runs for any press, so a click
        // beside the handle selects the row as usual.
        m_fromHandle = startsAt(event->position().toPoint());
        QListWidget::mousePressEvent(event);
    }
    void startDrag(Qt::DropActions actions) override
    {
        if (m_fromHandle)
            QListWidget::startDrag(actions);
    }

private:
    bool m_fromHandle = false;
};

QString playlistFileKind(const QString& filename)
{
    // Takes what follows the last dot: "clip.mp4" gives "MP4" and "a.tar.gz" gives "GZ". Without a
    // dot the whole name is used, so "README" stays "README"; a name that ends in a dot gives an
    // empty text.
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? filename : filename.mid(dot + 1)).toUpper();
}

} // namespace

PlaylistDetailPage::PlaylistDetailPage(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The back chevron is a drawing, mirrored while the layout reads right to left; the words alone
    // name the button.
    auto* back = new QPushButton(this);
    // Kept as a member because tintHeaderActions draws the chevron later, in the theme of that
    // moment.
    m_detailBack = back;
    // Fixed words go through keepTranslated, which sets them now and again on a language change.
    // The stored functions hold plain pointers, which is sound as long as the widgets live as long
    // as the page; a widget that render replaces must not be registered this way.
    keepTranslated([back] {
        back->setText(wx(QStringLiteral("playlists")));
        back->setAccessibleName(back->text());
    });
    back->setObjectName(QStringLiteral("playlist_detail_back"));
    back->setProperty("variant", QStringLiteral("text"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, &PlaylistDetailPage::backRequested);
    column->addWidget(back, 0, Qt::AlignLeft);
    auto* head = new QHBoxLayout();
    head->setSpacing(16);
    // Empty until renderHeader puts the cover in; a slot of its own lets the cover be replaced
    // without touching the rest of the header.
    m_detailCoverSlot = new QHBoxLayout();
    head->addLayout(m_detailCoverSlot);
    // The text column has a width of its own (340 compact, 520 otherwise), beside the cover.
    m_detailHeadText = new QWidget(this);
    m_detailHeadText->setObjectName(QStringLiteral("playlist_detail_head_text"));
    auto* headText = new QVBoxLayout(m_detailHeadText);
    headText->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_detailHeadText, 0, Qt::AlignTop);
    head->addStretch(1);
    column->addLayout(head);
    // At most two lines; a longer title ends in an ellipsis.
    auto* title = new ElidedLabel(QString(), 2, m_detailHeadText);
    title->setObjectName(QStringLiteral("playlist_detail_title"));
    m_detailTitle = title;
    QFont big = m_detailTitle->font();
    big = scaledFont(big, 1.6);
    big.setWeight(QFont::DemiBold);
    m_detailTitle->setFont(big);
    headText->addWidget(m_detailTitle);
    m_detailMetadata = plainLabel(QString(), m_detailHeadText);
    headText->addWidget(m_detailMetadata);
    auto* actions = new QHBoxLayout();
    m_playAll = new LeadingIconButton(this);
    m_playAll->setObjectName(QStringLiteral("playlist_play_all"));
    m_playAll->setProperty("variant", QStringLiteral("filled"));
    keepTranslated([this] {
        m_playAll->setText(wx(QStringLiteral("playAll")));
        m_playAll->setAccessibleName(wx(QStringLiteral("playAll")));
    });
    m_playAll->setDefault(true);
    connect(m_playAll, &QPushButton::clicked, this, &PlaylistDetailPage::playAllRequested);
    actions->addWidget(m_playAll);
    m_addMedia = new LeadingIconButton(this);
    m_addMedia->setObjectName(QStringLiteral("playlist_add_media"));
    m_addMedia->setProperty("variant", QStringLiteral("outlined"));
    keepTranslated([this] {
        m_addMedia->setText(wx(QStringLiteral("addMedia")));
        m_addMedia->setAccessibleName(wx(QStringLiteral("addMedia")));
    });
    connect(m_addMedia, &QPushButton::clicked, this, &PlaylistDetailPage::addMediaRequested);
    actions->addWidget(m_addMedia);
    auto* more = new QToolButton(this);
    m_detailActions = more;
    more->setObjectName(QStringLiteral("playlist_detail_menu"));
    more->setIconSize(QSize(20, 20));
    more->setPopupMode(QToolButton::InstantPopup);
    // The dots alone say that a menu opens, as on each row.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(more);
    // Both entries start without words, and the keepTranslated call below fills them in, so that
    // their texts have one source at start and after a language change.
    QAction* rename = menu->addAction(QString(), this, &PlaylistDetailPage::renameRequested);
    QAction* remove = menu->addAction(QString(), this, &PlaylistDetailPage::deleteRequested);
    keepTranslated([more, rename, remove] {
        more->setToolTip(wx(QStringLiteral("playlistActions")));
        more->setAccessibleName(wx(QStringLiteral("playlistActions")));
        rename->setText(wx(QStringLiteral("rename")));
        remove->setText(wx(QStringLiteral("deletePlaylist")));
    });
    more->setMenu(menu);
    actions->addWidget(more);
    actions->addStretch();
    headText->addLayout(actions);
    headText->addStretch();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* tools = new QHBoxLayout();
    m_detailSearch = new QLineEdit(this);
    m_detailSearch->setObjectName(QStringLiteral("playlist_detail_search"));
    keepTranslated([this] { m_detailSearch->setPlaceholderText(wx(QStringLiteral("searchPlaylist"))); });
    m_detailSearch->setClearButtonEnabled(true);
    m_detailSearch->setFixedHeight(40);
    // textChanged also fires for changes made by code, so m_rendering tells them from typing.
    // Without the check, clearSearch would send out a search of its own.
    connect(m_detailSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_rendering)
            Q_EMIT searchChanged(text);
    });
    tools->addWidget(m_detailSearch, 1);
    m_manualOrder = new QPushButton(this);
    m_manualOrder->setObjectName(QStringLiteral("playlist_manual_order"));
    m_manualOrder->setProperty("variant", QStringLiteral("outlined"));
    m_manualOrder->setIcon(AppIcon::icon(QStringLiteral("format_list_numbered"),
                                         QColor::fromRgb(installedRole(&AppSemanticColors::textMuted)), 18));
    keepTranslated([this] { m_manualOrder->setText(wx(QStringLiteral("manualOrder"))); });
    // Disabled from the start. render changes its tooltip and not its state, so it serves as a
    // sign that tells whether the order can be changed now.
    m_manualOrder->setEnabled(false);
    tools->addWidget(m_manualOrder);
    column->addLayout(tools);

    // render picks the pages by number, so the order of the addWidget calls counts: 0 is the
    // turning ring, 1 the message with its button, 2 the list. A page added in between would shift
    // those numbers.
    m_detailBody = new QStackedWidget(this);
    QWidget* spinner = centredTurningRing(32, 3, m_detailBody);
    spinner->setObjectName(QStringLiteral("playlist_detail_loading"));
    keepTranslated([spinner] { spinner->setAccessibleName(l10n(QStringLiteral("common.loading"))); });
    m_detailBody->addWidget(spinner);
    m_detailBody->addWidget(playlistMessageView(m_detailBody, m_detailMessage, m_detailMessageButton));
    // One button serves two messages. m_failed, set by the latest render, decides whether the
    // click retries the load or asks for media, in step with the words render put on the button.
    // The connection has to come after playlistMessageView, which is given the button's pointer.
    connect(m_detailMessageButton, &QPushButton::clicked, this, [this] {
        if (m_failed)
            Q_EMIT retryRequested();
        else
            Q_EMIT addMediaRequested();
    });
    m_detailList = new PlaylistDetailList(m_detailBody);
    m_detailList->setObjectName(QStringLiteral("playlist_detail_list"));
    // This is the view's own current row and has nothing to do with the ticks. The ticked rows
    // come into render as a set of download ids, and the selection bar counts that set.
    m_detailList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_detailList->setDefaultDropAction(Qt::MoveAction);
    // A drop moves the row in the view; the workspace draws the list again from the stored order.
    connect(m_detailList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (m_rendering)
                    return;
                // Qt gives the target as the row before which the entry is put, counted before the
                // move. Moving row 0 behind row 2 arrives as start 0 and row 3, and the entry ends
                // at 3 - 1 = 2. Moving row 3 up to row 1 arrives as row 1 and needs no correction.
                const int to = row > start ? row - 1 : row;
                // Waits for the event loop, so that the drop has finished inside the view before
                // anyone redraws the list; clearing the rows in the middle of the move would pull
                // the entries away under it. With the page as context, the signal is dropped if
                // the page goes away first.
                QTimer::singleShot(0, this, [this, start, to] { Q_EMIT rowMoved(start, to); });
            });
    m_detailBody->addWidget(m_detailList);
    column->addWidget(m_detailBody, 1);

    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("playlist_selection_bar"));
    // Has the style paint this plain widget, so that the top border given in styleSelectionBar
    // shows.
    m_selectionBar->setAttribute(Qt::WA_StyledBackground);
    m_selectionBar->setFixedHeight(50);
    auto* selectionRow = new QHBoxLayout(m_selectionBar);
    m_selectionCount = plainLabel(QString(), m_selectionBar);
    selectionRow->addWidget(m_selectionCount);
    auto* removeSelected = new QPushButton(m_selectionBar);
    keepTranslated([removeSelected] { removeSelected->setText(wx(QStringLiteral("removeFromPlaylist"))); });
    removeSelected->setObjectName(QStringLiteral("playlist_remove_selected"));
    removeSelected->setProperty("variant", QStringLiteral("text"));
    m_removeSelected = removeSelected;
    connect(removeSelected, &QPushButton::clicked, this, &PlaylistDetailPage::removeSelectedRequested);
    selectionRow->addWidget(removeSelected);
    selectionRow->addStretch();
    auto* clear = new QToolButton(m_selectionBar);
    clear->setObjectName(QStringLiteral("playlist_clear_selection"));
    clear->setAutoRaise(true);
    m_clearSelection = clear;
    keepTranslated([clear] { clear->setToolTip(wx(QStringLiteral("clearSelection"))); });
    connect(clear, &QToolButton::clicked, this, &PlaylistDetailPage::clearSelectionRequested);
    selectionRow->addWidget(clear);
    column->addWidget(m_selectionBar);

    m_loadMoreBar = new QWidget(this);
    auto* moreRow = new QHBoxLayout(m_loadMoreBar);
    m_loadMoreText = plainLabel(QString(), m_loadMoreBar);
    moreRow->addWidget(m_loadMoreText);
    moreRow->addStretch();
    m_loadMore = new QPushButton(m_loadMoreBar);
    m_loadMore->setObjectName(QStringLiteral("playlist_load_more"));
    m_loadMore->setProperty("variant", QStringLiteral("outlined"));
    connect(m_loadMore, &QPushButton::clicked, this, &PlaylistDetailPage::loadMoreRequested);
    moreRow->addWidget(m_loadMore);
    column->addWidget(m_loadMoreBar);
}


void PlaylistDetailPage::keepTranslated(std::function<void()> apply)
{
    // Runs before the move, since the function must not be called once its content has gone into
    // the list.
    apply();
    m_translatedTexts.push_back(std::move(apply));
}

void PlaylistDetailPage::retranslate()
{
    // Renews the fixed words alone. Texts that depend on the state, such as the messages, the
    // rows, the counts, the load button and the order tooltip, are set by render, so a language
    // change needs a render as well.
    for (const std::function<void()>& apply : m_translatedTexts)
        apply();
}

void PlaylistDetailPage::clearSearch()
{
    // Empties the field without a searchChanged, for a caller that resets the search itself. The
    // flag is put to false at the end whatever it was before, so calling this from inside render
    // would lift render's own guard too early.
    m_rendering = true;
    m_detailSearch->clear();
    m_rendering = false;
}

void PlaylistDetailPage::applyCompact(bool compact)
{
    // Sets the text column alone. The cover keeps its size until the next renderHeader, which
    // works out compact for itself and uses the same two widths; the numbers have to be changed in
    // both places.
    m_detailHeadText->setFixedWidth(compact ? 340 : 520);
}

bool PlaylistDetailPage::listStartsAt(const QPoint& viewportPoint) const
{
    // The cast holds because the constructor makes m_detailList as a PlaylistDetailList; the
    // member is typed as the plain list.
    return static_cast<PlaylistDetailList*>(m_detailList)->startsAt(viewportPoint);
}

void PlaylistDetailPage::styleSelectionBar()
{
    // Drawn in the theme in force each time the bar is shown again.
    const AppThemeData theme = AppTheme::installed();
    // The outline colour may be partly transparent, so it is written with its alpha, as #AARRGGBB.
    // The plain name() would drop the alpha and draw a solid line.
    m_selectionBar->setStyleSheet(QStringLiteral("#playlist_selection_bar { border-top: 1px solid %1; }")
                                      .arg(QColor::fromRgba(theme.scheme.outlineVariant).name(QColor::HexArgb)));
    m_removeSelected->setIcon(AppIcon::icon(QStringLiteral("playlist_remove"), QColor::fromRgba(theme.scheme.primary), 18));
    m_clearSelection->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.roles.textSecondary), 20));
}

void PlaylistDetailPage::tintHeaderActions()
{
    // In the inks the theme in force gives these buttons' words, each time the header is drawn.
    const AppThemeData theme = AppTheme::installed();
    QIcon play = AppIcon::icon(QStringLiteral("play_arrow"), QColor::fromRgba(theme.roles.onActionBg), 18);
    // A picture of its own for the disabled state, seen when the playlist has no items, in place
    // of one the style would derive from the normal icon. It is made at a ratio of 2.0, so 18 by
    // 18 points hold 36 by 36 pixels and stay sharp on dense screens.
    play.addPixmap(AppIcon::icon(QStringLiteral("play_arrow"), QColor::fromRgba(theme.roles.textMuted), 18).pixmap(QSize(18, 18), 2.0),
                   QIcon::Disabled);
    m_playAll->setIconSize(QSize(18, 18));
    m_playAll->setIcon(play);
    m_addMedia->setIconSize(QSize(18, 18));
    m_addMedia->setIcon(AppIcon::icon(QStringLiteral("add"), QColor::fromRgba(theme.roles.accent), 18));
    m_detailActions->setIcon(AppIcon::icon(QStringLiteral("more_vert"), QColor::fromRgba(theme.roles.textSecondary), 20));
    m_detailBack->setIconSize(QSize(20, 20));
    m_detailBack->setIcon(AppIcon::icon(QStringLiteral("chevron_left"), QColor::fromRgba(theme.roles.accent), 20));
}

void PlaylistDetailPage::renderHeader(const PlaylistOverviewItem& open)
{
    setObjectName(QStringLiteral("library_playlist_detail_") + open.playlistId);
    static_cast<ElidedLabel*>(m_detailTitle)->setFullText(open.title);
    // A layout item does not own its widget, so both are deleted: the widget first, while the item
    // can still name it. Without the loop, each render would put one more cover beside the last.
    while (QLayoutItem* old = m_detailCoverSlot->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // Measured on the top-level window and not on the page. At 1049 px the text column is 340 wide
    // and the cover is given 132; from 1050 px on they are 520 and 184.
    const bool compact = window()->width() < 1050;
    m_detailHeadText->setFixedWidth(compact ? 340 : 520);
    m_detailCoverSlot->addWidget(new PlaylistStackedCover(open.primaryThumbnail, open.secondaryThumbnail,
                                                          open.itemCount, compact ? 132 : 184, this),
                                 0, Qt::AlignTop);
    m_detailMetadata->setText(playlistMetadataText(open));
    m_playAll->setEnabled(open.itemCount != 0);
    tintHeaderActions();
}

void PlaylistDetailPage::render(const PlaylistOverviewItem& open, const PlaylistDetailState& s,
                                const QSet<qint64>& selection, bool reorder)
{
    // Held until the last line, so that changes render makes to the widgets are not taken for
    // typing or dragging. An early return added in between would leave the flag set and silence
    // searchChanged and rowMoved from then on.
    m_rendering = true;
    m_failed = s.error.has_value();
    renderHeader(open);
    m_manualOrder->setToolTip(wx(reorder ? QStringLiteral("manualOrder") : QStringLiteral("reorderNeedsAll")));
    // The order of the cases is their rank: loading hides an earlier error, and an error hides
    // items that are there. The first three cases leave the list's old rows in place behind the
    // other page, so the next rows can still take over their tints.
    if (s.loading) {
        m_detailBody->setCurrentIndex(0);
    } else if (s.error) {
        setPlaylistMessageIcon(m_detailMessage, true);
        m_detailMessage->setText(wx(QStringLiteral("couldNotLoadItems")));
        m_detailMessageButton->setText(l10n(QStringLiteral("common.retry")));
        m_detailMessageButton->show();
        m_detailBody->setCurrentIndex(1);
    } else if (s.items.isEmpty()) {
        // An empty result has two readings. With a search text nothing matched, and adding media
        // is not offered; without one the playlist itself is empty, and the button is shown.
        const bool searching = !s.search.isEmpty();
        setPlaylistMessageIcon(m_detailMessage, false);
        m_detailMessage->setText(wx(searching ? QStringLiteral("noMatchingMedia") : QStringLiteral("empty")));
        m_detailMessageButton->setText(wx(QStringLiteral("addMedia")));
        m_detailMessageButton->setVisible(!searching);
        m_detailBody->setCurrentIndex(1);
    } else {
        // The rows are made anew; each one's tint goes on from where the row it replaces had it.
        QHash<QString, qreal> shownTints;
        // Has to run before clear, which deletes the row widgets. Rows are matched by object name,
        // which carries the media id, so a row that changed its place still finds its share.
        for (int i = 0; i < m_detailList->count(); ++i)
            if (const QWidget* shown = m_detailList->itemWidget(m_detailList->item(i)))
                shownTints.insert(shown->objectName(), shown->property("tint").toReal());
        m_detailList->clear();
        m_detailList->setDragEnabled(reorder);
        m_detailList->setDragDropMode(reorder ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
        const QColor accent = QColor::fromRgba(installedRole(&AppSemanticColors::accent));
        const QColor handleInk = QColor::fromRgba(installedRole(&AppSemanticColors::textSecondary));
        const QColor warningInk = QColor::fromRgba(installedRole(&AppSemanticColors::warning));
        for (const PlaylistDetailItem& item : s.items) {
            auto* row = new PlaylistDetailRowSurface(accent, m_detailList);
            row->setObjectName(QStringLiteral("playlist_detail_item_") + item.mediaItemId);
            // An item without a download id can never be in the selection, which is a set of those
            // ids; its tick box is disabled below for the same reason.
            const bool selected = item.downloadId && selection.contains(*item.downloadId);
            const qreal tint = selected ? 1.0 : 0.0;
            // A row seen before fades from its last share: unticked while at 0.6, it goes from 0.6
            // to 0. A row not seen before falls back to its own target, so it appears at once
            // without a fade.
            row->fadeTint(shownTints.value(row->objectName(), tint), tint);
            auto* cells = new QHBoxLayout(row);
            cells->setContentsMargins(4, 0, 4, 0);
            // The drag glyph, in the disabled colour where the order cannot change now.
            auto* handle = plainLabel(QString(), row);
            handle->setObjectName(kDetailHandleName);
            handle->setFixedWidth(36);
            handle->setAlignment(Qt::AlignCenter);
            // Does more than grey the glyph: isDetailHandle refuses a disabled handle, so this
            // also closes the way to a drag.
            handle->setEnabled(reorder);
            handle->setPixmap(AppIcon::icon(QStringLiteral("drag_indicator"),
                                            reorder ? handleInk : handle->palette().color(QPalette::Disabled, QPalette::WindowText), 18)
                                  .pixmap(18, 18));
            if (reorder)
                handle->setCursor(Qt::OpenHandCursor);
            cells->addWidget(handle);
            // Positions count from 0 and the screen from 1, so position 0 reads "1". The stored
            // position is used and not the loop's index, so a search result keeps the numbers its
            // items carry.
            auto* number = plainLabel(QString::number(item.position + 1), row);
            number->setObjectName(QStringLiteral("playlist_row_number"));
            number->setFixedWidth(34);
            // Every cell of the row starts where the screen reads from, whatever letters it holds:
            // a Latin file name over an Arabic platform line would otherwise part to both sides.
            followLayoutDirection(number);
            cells->addWidget(number);
            auto* tick = new QCheckBox(row);
            // Set before the connection below, so drawing an already ticked row does not report a
            // toggle.
            tick->setChecked(selected);
            tick->setEnabled(item.downloadId.has_value());
            // The item is captured by value here and in the row's other handlers, because s
            // belongs to the caller and a click comes after render has returned. The signal names
            // the item and not the new state of the box.
            connect(tick, &QCheckBox::toggled, this, [this, item] { Q_EMIT selectionToggled(item); });
            cells->addWidget(tick);
            cells->addWidget(playlistDetailThumbnail(item.thumbnail.value_or(QString()), row));
            cells->addSpacing(8);
            auto* text = new QVBoxLayout();
            // A missing title and an empty one are treated alike: both fall back to the file name.
            const QString name = item.title && !item.title->isEmpty() ? *item.title : item.filename;
            // One line, cut with an ellipsis where the row is too narrow for it.
            auto* title = new OneLineLabel(name, row);
            title->setObjectName(QStringLiteral("playlist_row_title"));
            followLayoutDirection(title);
            text->addWidget(title);
            auto* meta = plainLabel(playlistPlatformText(item.platform) + QStringLiteral("  ·  ") + playlistFileKind(item.filename), row);
            meta->setObjectName(QStringLiteral("playlist_row_meta"));
            // Disabled only for the look: the label takes the palette's muted disabled ink.
            meta->setEnabled(false);
            followLayoutDirection(meta);
            text->addWidget(meta);
            cells->addLayout(text, 5);
            auto* duration = plainLabel(playlistDurationText(item.durationSeconds.value_or(0)), row);
            duration->setObjectName(QStringLiteral("playlist_row_duration"));
            duration->setFixedWidth(86);
            followLayoutDirection(duration);
            cells->addWidget(duration);
            // Present: a dash; else a 17 px warning glyph before what is wrong.
            auto* statusCell = new QWidget(row);
            statusCell->setObjectName(QStringLiteral("playlist_detail_status"));
            statusCell->setFixedWidth(130);
            auto* statusLine = new QHBoxLayout(statusCell);
            statusLine->setContentsMargins(0, 0, 0, 0);
            statusLine->setSpacing(4);
            if (item.availability != QLatin1String("available")) {
                auto* warning = new QLabel(statusCell);
                warning->setObjectName(QStringLiteral("playlist_detail_status_icon"));
                warning->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), warningInk, 17).pixmap(17, 17));
                statusLine->addWidget(warning);
            }
            // Three outcomes from two comparisons: "available" gives the dash, "missing" the
            // missing file, and any other value is shown as offline storage. A new kind of
            // availability would land in that last case until it gets its own words.
            auto* statusText = plainLabel(item.availability == QLatin1String("available")
                                              ? QStringLiteral("–")
                                              : wx(item.availability == QLatin1String("missing")
                                                       ? QStringLiteral("missingFile")
                                                       : QStringLiteral("offlineStorage")),
                                          statusCell);
            statusText->setObjectName(QStringLiteral("playlist_detail_status_text"));
            followLayoutDirection(statusText);
            statusLine->addWidget(statusText, 1);
            cells->addWidget(statusCell);
            auto* play = new QToolButton(row);
            play->setObjectName(QStringLiteral("playlist_detail_play"));
            play->setAutoRaise(true);
            play->setIconSize(QSize(20, 20));
            play->setIcon(AppIcon::icon(QStringLiteral("play_arrow"), accent, 20));
            play->setToolTip(wx(QStringLiteral("play")));
            play->setAccessibleName(wx(QStringLiteral("play")));
            play->setEnabled(item.playable());
            connect(play, &QToolButton::clicked, this, [this, item] { Q_EMIT playRequested(item); });
            cells->addWidget(play);
            auto* more = new QToolButton(row);
            more->setObjectName(QStringLiteral("playlist_detail_actions"));
            more->setAutoRaise(true);
            more->setIconSize(QSize(20, 20));
            more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), handleInk, 20));
            more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
            more->setToolTip(wx(QStringLiteral("mediaActions")));
            more->setAccessibleName(wx(QStringLiteral("mediaActions")));
            more->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(more);
            menu->addAction(wx(QStringLiteral("removeFromPlaylist")), this, [this, item] { Q_EMIT removeRequested(item); });
            more->setMenu(menu);
            cells->addWidget(more);
            // Made with the list as parent, the entry is appended at once, and it must be in the
            // list before setItemWidget can lay the row over it. From then on the list owns the
            // row, and the next clear deletes both.
            auto* entry = new QListWidgetItem(m_detailList);
            // The entry sets the height of 64; the row widget follows the entry's rectangle and
            // has no say in it.
            entry->setSizeHint(QSize(0, 64));
            // The row is a widget over the entry; assistive tools read the entry.
            entry->setData(Qt::AccessibleTextRole, name);
            entry->setToolTip(name);
            m_detailList->setItemWidget(entry, row);
        }
        m_detailBody->setCurrentIndex(2);
    }
    // Goes by the whole selection and not by the rows on show, so ticked items that a search hides
    // still count and keep the bar open.
    m_selectionBar->setVisible(!selection.isEmpty());
    styleSelectionBar();
    m_selectionCount->setText(wx(QStringLiteral("selected"), {{QStringLiteral("count"), QString::number(selection.size())}}));
    // Stays visible while a load runs, even if hasMore is already false, so the turning ring does
    // not vanish halfway.
    m_loadMoreBar->setVisible(s.hasMore || s.loadingMore);
    m_loadMoreText->setText(wx(QStringLiteral("itemsLoaded"), {{QStringLiteral("loaded"), QString::number(s.items.size())},
                                                               {QStringLiteral("total"), QString::number(open.itemCount)}}));
    // Disabled during a load, so a second click cannot ask for the same portion again.
    m_loadMore->setEnabled(!s.loadingMore);
    // While more loads, a small ring turns in place of the text.
    showButtonBusy(m_loadMore, s.loadingMore, wx(QStringLiteral("loadMore")), 16, QColor());
    // Skipped while busy, since setting the words would bring them back beside the ring.
    if (!s.loadingMore)
        m_loadMore->setText(wx(QStringLiteral("loadMore")));
    m_rendering = false;
}

} // namespace tarvo
