/*
 * Builds two stacked pages, a paged overview of playlists as a table or a grid and the detail of
 * one open playlist, and drives them from two controllers. A controller's stateChanged leads to
 * renderOverview or renderDetail, which redraw the widgets from its state. User actions start
 * coroutines through run(); these ask a question where needed, write through the services, then
 * reload the controllers or refreshPlaylist. The shared state is m_open, the playlist on show,
 * m_selection, the ticked download ids, and m_rendering, which mutes handlers while the code
 * itself changes widgets. The workspace can be destroyed while a coroutine waits, so members are
 * used again only after a QPointer test.
 */
#include "features/library/presentation/playlist_library_workspace.h"
#include "core/theme/app_typography.h"

#include "features/library/presentation/playlist_stacked_cover.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/turning_ring.h"

#include <QAbstractItemModel>
#include <cmath>
#include <QCheckBox>
#include <QCoroFuture>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The row's 88 by 50 picture with corners of 4: the thumbnail, or a movie glyph on the surface
// colour; a thumbnail that fails shows the glyph on a light box.
QWidget* playlistDetailThumbnail(const QString& address, QWidget* parent)
{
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
    // An empty address never reaches the image loader. The caller turns a missing thumbnail into
    // an empty string, so both cases end here.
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

// Page indices in m_overviewBody, fixed by the order in which buildOverview adds its pages: 0 the
// turning ring, 1 the message, 2 the table, 3 the grid. Adding a page before these two means
// changing both numbers.
constexpr int kOverviewList = 2;
constexpr int kOverviewGrid = 3;
// Rows read per step when loadPlaylistQueue walks a whole playlist. The same number is the query's
// limit and the test for the last page, so the two have to stay equal.
constexpr int kPlaylistQueuePage = 500;

// Looks up a text under this workspace's own key prefix: wx("today") reads
// "playlistWorkspace.today". Texts shared with the rest of the program, such as "common.retry", go
// to l10n directly.
QString wx(const QString& key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("playlistWorkspace.") + key, named);
}

// The default for the askName service. It blocks in exec() and returns the trimmed name, or
// nullopt when the dialog is left without Save. Events go on being handled meanwhile, which is why
// the callers test their QPointer after it returns.
std::optional<QString> askPlaylistNameInDialog(QWidget* parent, QString title, QString initial)
{
    // A click beside the dialog closes it with no name, as Cancel does.
    DismissibleDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("playlist_name_dialog"));
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    auto* field = new QLineEdit(initial, &dialog);
    field->setPlaceholderText(wx(QStringLiteral("playlistName")));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    buttons->addButton(l10n(QStringLiteral("common.save")), QDialogButtonBox::AcceptRole)->setDefault(true);
    // Save and Enter close only with a name.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // A name of spaces alone counts as empty here, and the dialog then simply stays open. The
        // result is trimmed in the same way below, so this dialog never returns an empty name.
        if (!field->text().trimmed().isEmpty())
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

// A label whose text is never read as markup. Titles and file names come from outside, and with
// Qt's automatic format a name such as "<b>x</b>" would be shown as bold text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The name ties the two ends together: renderDetail gives it to each row's drag glyph, and
// isDetailHandle recognises the glyph by it.
const QString kDetailHandleName = QStringLiteral("playlist_detail_handle");

// A disabled handle does not count. renderDetail disables the handles while canReorder() is false,
// so this test also refuses a drag in a filtered or partly loaded list. Null is accepted, since
// childAt() returns null over empty space.
bool isDetailHandle(const QWidget* widget)
{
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

    // Moves the tint from one share to another. The target is set first, so that equal shares or
    // switched-off animations leave the row finished at once; otherwise the start value is put
    // back and an animation takes over.
    void fadeTint(qreal from, qreal to)
    {
        setTint(to);
        if (from == to || DesktopAppearance::instance().animationsDisabled())
            return;
        setTint(from);
        // The row is the animation's parent, so a row that is replaced in the middle of a fade
        // takes its animation with it. One that runs to its end deletes itself.
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(kTintFadeMs);
        fade->setStartValue(from);
        fade->setEndValue(to);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setTint(value.toReal()); });
        // Sets the exact end value once more when the fade is over, so the final share does not
        // hang on the last interpolated step.
        connect(fade, &QVariantAnimation::finished, this, [this, to] { setTint(to); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_tint <= 0)
            return;
        QColor shade = m_accent;
        // The share scales the opacity: 1.0 gives an alpha of 0.08, and 0.5, half way through a
        // fade, gives 0.04. The row's labels and buttons are child widgets and are drawn over this
        // shade.
        shade.setAlphaF(0.08 * m_tint);
        QPainter(this).fillRect(rect(), shade);
    }

private:
    // Keeps the share in the field for painting and in the "tint" property for readers outside.
    // renderDetail reads the property from the old rows before it replaces them.
    void setTint(qreal tint)
    {
        m_tint = tint;
        setProperty("tint", tint);
        update();
    }

    QColor m_accent;
    qreal m_tint = 0;
};

// A list that begins a drag only when the mouse went down on an enabled handle. Whether rows can
// be dragged at all is set separately by renderDetail, through the drag mode.
class PlaylistDetailList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // The point is in viewport coordinates, as mouse events of an item view are. childAt() gives
    // the innermost widget there, which over the glyph is the handle label itself and not its row.
    bool startsAt(const QPoint& point) const { return isDetailHandle(viewport()->childAt(point)); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Remembered at the press because startDrag is told no position, and by the time it is
        // called the pointer has already moved away from where it went down.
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

// The overview's columns share its width 4 : 1 : 1 : 1 : 2 beside the actions' fixed 100.
class PlaylistOverviewTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableWidget::resizeEvent(event);
        // With a viewport of 1000 px the shared width is 900, giving columns of 400, 100, 100, 100
        // and 200 beside the last 100. Below 100 px the shared part stops at 0 instead of turning
        // negative.
        const int shared = std::max(0, viewport()->width() - 100);
        const int units[] = {4, 1, 1, 1, 2};
        // The 9 is the sum of the units and has to change with them. The column count is tested
        // because a resize may come before the six columns have been set.
        for (int column = 0; column < 5 && column < columnCount(); ++column)
            setColumnWidth(column, shared * units[column] / 9);
        if (columnCount() > 5)
            setColumnWidth(5, 100);
    }
};

// The upper-case text after the last dot: "clip.mp4" gives "MP4" and "a.tar.gz" gives "GZ". A name
// with no dot is returned whole in capitals, so "notes" gives "NOTES".
QString playlistFileKind(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? filename : filename.mid(dot + 1)).toUpper();
}

} // namespace

// Hours appear only when there are any, and are not padded: 65 gives "01:05", 3725 gives "1:02:05"
// and 0 gives "00:00". Minutes are taken modulo 60, so the hours are not counted twice.
QString playlistDurationText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    const QString ms = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h == 0 ? ms : QString::number(h) + QLatin1Char(':') + ms;
}

// Gives a time of day for a recent change and an ISO-like date for an older one. The caller passes
// now, so a whole page of rows is measured against one moment.
QString playlistUpdatedText(const QDateTime& updatedAt, const QDateTime& now)
{
    const QDateTime local = updatedAt.toLocalTime();
    // Integer division rounds towards zero, so the first form holds for each distance below 86400
    // seconds, on either side of now. The hour is not padded but the minute is, as in "9:05".
    if (local.secsTo(now) / 86400 == 0)
        return wx(QStringLiteral("today"),
                  {{QStringLiteral("time"), QStringLiteral("%1:%2")
                                                .arg(local.time().hour())
                                                .arg(local.time().minute(), 2, 10, QLatin1Char('0'))}});
    return local.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Joins the count and the total duration, and adds the unavailable part only when it is not zero.
// The overview cards and the detail header both use it, so they word the same numbers alike.
QString playlistMetadataText(const PlaylistOverviewItem& item)
{
    QString text = wx(QStringLiteral("metadata"), {{QStringLiteral("count"), QString::number(item.itemCount)},
                                                   {QStringLiteral("duration"), playlistDurationText(item.totalDurationSeconds)}});
    if (item.unavailableCount != 0)
        text += QStringLiteral("  ·  ") +
                wx(QStringLiteral("unavailable"), {{QStringLiteral("count"), QString::number(item.unavailableCount)}});
    return text;
}

// Fills in the callbacks that were left empty, builds both pages and starts the overview. Only the
// two questions and the two messages get defaults here; an empty addMedia is met in addMedia()
// itself. The clock, playlists, downloads, setQueue and openPlayer are used without a test, so the
// caller has to supply them.
PlaylistLibraryWorkspace::PlaylistLibraryWorkspace(PlaylistWorkspaceServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("library_playlist_workspace"));
    if (!m_services.askName)
        m_services.askName = askPlaylistNameInDialog;
    if (!m_services.confirm)
        m_services.confirm = [](QWidget* parent, QString title, QString message, QString label) {
            return AppConfirmDialog::exec(parent, title, message, label);
        };
    if (!m_services.showError)
        m_services.showError = [](QWidget* parent, QString message) { AppSnackBar::error(parent, message); };
    if (!m_services.showWarning)
        m_services.showWarning = [](QWidget* parent, QString message) { AppSnackBar::warning(parent, message); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    m_views = new QStackedWidget(this);
    // The order fixes the page numbers that openPlaylistItem (1) and closePlaylist (0) switch to.
    m_views->addWidget(buildOverview());
    m_views->addWidget(buildDetail());
    outer->addWidget(m_views);
    // Comes after both pages are built, because it draws into their widgets straight away.
    startOverview();
    // The texts follow a switch of language at once, the open playlist and the page with them.
    onLanguageChanged(this, [this] {
        // The stored setters renew the texts of widgets that live as long as the workspace. Texts
        // of rows and cards are not among them; the two render calls make those again.
        // renderDetail returns at once when no playlist is open.
        for (const std::function<void()>& apply : m_translatedTexts)
            apply();
        renderOverview();
        renderDetail();
    });
}

// Runs a text setter now and keeps it for each later change of language. The setters hold raw
// widget pointers, so only widgets that last as long as the workspace belong here; a row's button
// would leave a dangling pointer after the next redraw.
void PlaylistLibraryWorkspace::keepTranslated(std::function<void()> apply)
{
    apply();
    m_translatedTexts.push_back(std::move(apply));
}

PlaylistLibraryWorkspace::~PlaylistLibraryWorkspace() = default;

// Starts a coroutine whose result nobody needs. The callback takes whatever arguments the task
// yields, so one helper serves Task<void> and Task<T>. The workspace is only the context of that
// callback; destroying it does not stop the coroutine, which is why each coroutine guards itself.
template <class T> void PlaylistLibraryWorkspace::run(QCoro::Task<T> task)
{
    QCoro::connect(std::move(task), this, [](auto&&...) {});
}

// Builds the page for an error or an empty list and hands its label and button back through the
// references. The caller connects the button; the render methods set the icon, the words and
// whether the button shows.
QWidget* PlaylistLibraryWorkspace::messageView(QWidget* parent, QLabel*& text, QPushButton*& button)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch();
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("playlist_message_icon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    text = plainLabel(QString(), box);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    button = new QPushButton(box);
    button->setProperty("variant", QStringLiteral("filled"));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
    return box;
}

void PlaylistLibraryWorkspace::styleSelectionBar()
{
    // Drawn in the theme in force each time the bar is shown again.
    const AppThemeData theme = AppTheme::installed();
    m_selectionBar->setStyleSheet(QStringLiteral("#playlist_selection_bar { border-top: 1px solid %1; }")
                                      .arg(QColor::fromRgba(theme.scheme.outlineVariant).name(QColor::HexArgb)));
    // The icons are made again along with the style sheet, as both carry colours fixed at the time
    // they are drawn.
    m_removeSelected->setIcon(AppIcon::icon(QStringLiteral("playlist_remove"), QColor::fromRgba(theme.scheme.primary), 18));
    m_clearSelection->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.roles.textSecondary), 20));
}

void PlaylistLibraryWorkspace::tintHeaderActions()
{
    // In the inks the theme in force gives these buttons' words, each time the header is drawn.
    const AppThemeData theme = AppTheme::installed();
    QIcon play = AppIcon::icon(QStringLiteral("play_arrow"), QColor::fromRgba(theme.roles.onActionBg), 18);
    // A separate pixmap for the disabled state, so the glyph takes the muted ink of the button's
    // words when the playlist is empty. It is asked for at a device pixel ratio of 2 to stay sharp
    // on dense screens.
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

void PlaylistLibraryWorkspace::setMessageIcon(QLabel* text, bool failure)
{
    // Both message pages name their icon alike, so the search starts at the label's own parent,
    // the box made by messageView. Moving the label into another container would make this return
    // null.
    auto* icon = text->parentWidget()->findChild<QLabel*>(QStringLiteral("playlist_message_icon"));
    const QColor muted = QColor::fromRgba(AppTheme::installed().roles.textMuted);
    icon->setPixmap(AppIcon::icon(failure ? QStringLiteral("error_outline") : QStringLiteral("playlist_add"), muted, 42)
                        .pixmap(42, 42));
    icon->setProperty("failure", failure);
}

QWidget* PlaylistLibraryWorkspace::buildOverview()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("library_playlist_overview"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    // The header wraps its parts onto a second line where the width runs out.
    auto* headerBar = new QWidget(view);
    headerBar->setObjectName(QStringLiteral("playlist_overview_header"));
    auto* header = new FlowLayout(headerBar, 12, 8);
    auto* title = plainLabel(QString(), headerBar);
    keepTranslated([title] { title->setText(wx(QStringLiteral("playlists"))); });
    QFont big = title->font();
    big = scaledFont(big, 1.4);
    big.setWeight(QFont::DemiBold);
    title->setFont(big);
    // As high as the search field, so that the parts of one line stand on one middle.
    title->setFixedHeight(40);
    title->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_overviewTitle = title;
    header->addWidget(title);
    m_overviewSearch = new QLineEdit(headerBar);
    m_overviewSearch->setObjectName(QStringLiteral("playlist_overview_search"));
    keepTranslated([this] { m_overviewSearch->setPlaceholderText(wx(QStringLiteral("searchPlaylists"))); });
    m_overviewSearch->setClearButtonEnabled(true);
    m_overviewSearch->setFixedHeight(40);
    // Added without a picture. applyCompact sets the magnifier in the muted ink of the theme in
    // force each time the workspace is resized.
    m_overviewSearchIcon = m_overviewSearch->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_overviewSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The text is captured by value because the call comes after a delay. The controller is
        // looked up only then, since closePlaylist may have put a new one in place meanwhile.
        scheduleSearch([this, text] {
            if (m_overview)
                run(m_overview->setSearch(text));
        });
    });
    header->addWidget(m_overviewSearch);
    auto* sort = new QToolButton(view);
    sort->setText(QStringLiteral("⇅"));
    keepTranslated([sort] { sort->setToolTip(wx(QStringLiteral("sortByUpdated"))); });
    sort->setEnabled(false);
    header->addWidget(sort);
    m_listToggle = new QToolButton(view);
    m_listToggle->setText(QStringLiteral("☰"));
    keepTranslated([this] { m_listToggle->setToolTip(wx(QStringLiteral("listView"))); });
    m_listToggle->setCheckable(true);
    m_gridToggle = new QToolButton(view);
    m_gridToggle->setText(QStringLiteral("▦"));
    keepTranslated([this] { m_gridToggle->setToolTip(wx(QStringLiteral("gridView"))); });
    m_gridToggle->setCheckable(true);
    connect(m_listToggle, &QToolButton::clicked, this, [this] { setGridView(false); });
    connect(m_gridToggle, &QToolButton::clicked, this, [this] { setGridView(true); });
    header->addWidget(m_listToggle);
    header->addWidget(m_gridToggle);
    auto* create = new QPushButton(view);
    create->setObjectName(QStringLiteral("playlist_new"));
    keepTranslated([create] {
        create->setText(QStringLiteral("+  ") + wx(QStringLiteral("newPlaylist")));
        create->setAccessibleName(wx(QStringLiteral("newPlaylist")));
    });
    create->setDefault(true);
    create->setProperty("variant", QStringLiteral("filled"));
    connect(create, &QPushButton::clicked, this, [this] { run(createPlaylist()); });
    header->addWidget(create);
    for (QWidget* part : {static_cast<QWidget*>(sort), static_cast<QWidget*>(m_listToggle),
                          static_cast<QWidget*>(m_gridToggle), static_cast<QWidget*>(create)})
        part->setFixedHeight(40);
    column->addWidget(headerBar);
    auto* divider = new QFrame(view);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_overviewBody = new QStackedWidget(view);
    QWidget* spinner = centredTurningRing(32, 3, m_overviewBody);
    spinner->setObjectName(QStringLiteral("playlist_overview_loading"));
    keepTranslated([spinner] { spinner->setAccessibleName(l10n(QStringLiteral("common.loading"))); });
    m_overviewBody->addWidget(spinner);
    m_overviewBody->addWidget(messageView(m_overviewBody, m_overviewMessage, m_overviewMessageButton));
    // One button with two tasks, chosen by the same state renderOverview used for its label: after
    // an error it retries, otherwise it creates a playlist. The two places have to agree, or the
    // button does something other than it says.
    connect(m_overviewMessageButton, &QPushButton::clicked, this, [this] {
        if (m_overview && m_overview->state().error)
            run(m_overview->refresh());
        else
            run(createPlaylist());
    });
    m_overviewList = new PlaylistOverviewTable(m_overviewBody);
    m_overviewList->setObjectName(QStringLiteral("playlist_overview_list"));
    m_overviewList->setColumnCount(6);
    keepTranslated([this] {
        m_overviewList->setHorizontalHeaderLabels({wx(QStringLiteral("playlist")), wx(QStringLiteral("items")),
                                                   wx(QStringLiteral("duration")), wx(QStringLiteral("availability")),
                                                   wx(QStringLiteral("updated")), wx(QStringLiteral("actions"))});
    });
    m_overviewList->verticalHeader()->hide();
    m_overviewList->verticalHeader()->setDefaultSectionSize(86);
    m_overviewList->horizontalHeader()->setFixedHeight(38);
    m_overviewList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_overviewList->setSelectionMode(QAbstractItemView::NoSelection);
    m_overviewList->setShowGrid(false);
    QHeaderView* columns = m_overviewList->horizontalHeader();
    // Fixed sections cannot be dragged by the user, so the proportions set by
    // PlaylistOverviewTable on each resize hold.
    for (int c = 0; c < 6; ++c)
        columns->setSectionResizeMode(c, QHeaderView::Fixed);
    columns->resizeSection(5, 100);
    connect(m_overviewList, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // Column 5 holds the row's own buttons and does not open the playlist. Row numbers match
        // positions in the controller's items because renderOverview fills them in the same order;
        // the bound covers a list that has become shorter since it was drawn.
        if (column != 5 && m_overview && row < m_overview->state().items.size())
            openPlaylistItem(m_overview->state().items[row]);
    });
    // A row opens its playlist on a click, and the pointer says so.
    m_overviewList->viewport()->setCursor(Qt::PointingHandCursor);
    m_overviewBody->addWidget(m_overviewList);
    m_overviewGrid = new QListWidget(m_overviewBody);
    m_overviewGrid->setObjectName(QStringLiteral("playlist_overview_grid"));
    m_overviewGrid->setViewMode(QListView::IconMode);
    m_overviewGrid->setResizeMode(QListView::Adjust);
    // Static movement keeps the cards in place, so that pressing and moving the mouse does not
    // shift them about.
    m_overviewGrid->setMovement(QListView::Static);
    m_overviewGrid->setSpacing(8);
    m_overviewGrid->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_overviewGrid, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_overviewGrid->row(item);
        if (m_overview && row < m_overview->state().items.size())
            openPlaylistItem(m_overview->state().items[row]);
    });
    m_overviewBody->addWidget(m_overviewGrid);
    column->addWidget(m_overviewBody, 1);

    m_pager = new QWidget(view);
    m_pager->setFixedHeight(54);
    auto* pagerRow = new QHBoxLayout(m_pager);
    m_pagerSize = plainLabel(QString(), m_pager);
    pagerRow->addWidget(m_pagerSize);
    pagerRow->addStretch();
    m_pagerPage = plainLabel(QString(), m_pager);
    pagerRow->addWidget(m_pagerPage);
    m_previous = new QPushButton(m_pager);
    m_previous->setObjectName(QStringLiteral("playlist_pager_previous"));
    m_next = new QPushButton(m_pager);
    m_next->setObjectName(QStringLiteral("playlist_pager_next"));
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_overview)
            run(m_overview->previous());
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_overview)
            run(m_overview->next());
    });
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_next);
    // The chevrons are characters chosen for a direction, so the steps are named again when the
    // pager's reading direction changes.
    onReadingDirection(m_pager, [this] { nameSteps(); });
    column->addWidget(m_pager);
    return view;
}

QWidget* PlaylistLibraryWorkspace::buildDetail()
{
    m_detailView = new QWidget(this);
    auto* column = new QVBoxLayout(m_detailView);
    column->setContentsMargins(0, 0, 0, 0);
    // The back chevron is a drawing, mirrored while the layout reads right to left; the words alone
    // name the button.
    auto* back = new QPushButton(m_detailView);
    m_detailBack = back;
    keepTranslated([back] {
        back->setText(wx(QStringLiteral("playlists")));
        back->setAccessibleName(back->text());
    });
    back->setObjectName(QStringLiteral("playlist_detail_back"));
    back->setProperty("variant", QStringLiteral("text"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { closePlaylist(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    auto* head = new QHBoxLayout();
    head->setSpacing(16);
    // Stays empty here. renderDetailHeader puts a new cover in it, sized for the window, each time
    // the header is drawn.
    m_detailCoverSlot = new QHBoxLayout();
    head->addLayout(m_detailCoverSlot);
    // The text column has a width of its own (340 compact, 520 otherwise), beside the cover.
    m_detailHeadText = new QWidget(m_detailView);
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
    m_playAll = new LeadingIconButton(m_detailView);
    m_playAll->setObjectName(QStringLiteral("playlist_play_all"));
    m_playAll->setProperty("variant", QStringLiteral("filled"));
    keepTranslated([this] {
        m_playAll->setText(wx(QStringLiteral("playAll")));
        m_playAll->setAccessibleName(wx(QStringLiteral("playAll")));
    });
    m_playAll->setDefault(true);
    connect(m_playAll, &QPushButton::clicked, this, [this] {
        // The playlist is passed by value into the coroutine, which therefore keeps its own copy.
        // m_open can be reset or replaced while the coroutine waits. The rename and delete entries
        // below rely on the same.
        if (m_open)
            run(playPlaylist(*m_open));
    });
    actions->addWidget(m_playAll);
    m_addMedia = new LeadingIconButton(m_detailView);
    m_addMedia->setObjectName(QStringLiteral("playlist_add_media"));
    m_addMedia->setProperty("variant", QStringLiteral("outlined"));
    keepTranslated([this] {
        m_addMedia->setText(wx(QStringLiteral("addMedia")));
        m_addMedia->setAccessibleName(wx(QStringLiteral("addMedia")));
    });
    connect(m_addMedia, &QPushButton::clicked, this, [this] { run(addMedia()); });
    actions->addWidget(m_addMedia);
    auto* more = new QToolButton(m_detailView);
    m_detailActions = more;
    more->setObjectName(QStringLiteral("playlist_detail_menu"));
    more->setIconSize(QSize(20, 20));
    more->setPopupMode(QToolButton::InstantPopup);
    // The dots alone say that a menu opens, as on each row.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(more);
    QAction* rename = menu->addAction(QString(), this, [this] {
        if (m_open)
            run(renamePlaylist(*m_open));
    });
    QAction* remove = menu->addAction(QString(), this, [this] {
        if (m_open)
            run(deletePlaylist(*m_open));
    });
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
    auto* divider = new QFrame(m_detailView);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* tools = new QHBoxLayout();
    m_detailSearch = new QLineEdit(m_detailView);
    m_detailSearch->setObjectName(QStringLiteral("playlist_detail_search"));
    keepTranslated([this] { m_detailSearch->setPlaceholderText(wx(QStringLiteral("searchPlaylist"))); });
    m_detailSearch->setClearButtonEnabled(true);
    m_detailSearch->setFixedHeight(40);
    connect(m_detailSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        // openPlaylistItem empties this field in code. Without the test, that change would
        // schedule a search in the playlist that has just been opened.
        if (m_rendering)
            return;
        scheduleSearch([this, text] {
            if (m_detail)
                run(m_detail->setSearch(text));
        });
    });
    tools->addWidget(m_detailSearch, 1);
    m_manualOrder = new QPushButton(m_detailView);
    m_manualOrder->setObjectName(QStringLiteral("playlist_manual_order"));
    m_manualOrder->setProperty("variant", QStringLiteral("outlined"));
    m_manualOrder->setIcon(AppIcon::icon(QStringLiteral("format_list_numbered"),
                                         QColor::fromRgb(installedRole(&AppSemanticColors::textMuted)), 18));
    keepTranslated([this] { m_manualOrder->setText(wx(QStringLiteral("manualOrder"))); });
    // Works as a label: it stays disabled, and renderDetail switches its tooltip between the name
    // of the order and the reason why the rows cannot be moved now.
    m_manualOrder->setEnabled(false);
    tools->addWidget(m_manualOrder);
    column->addLayout(tools);

    m_detailBody = new QStackedWidget(m_detailView);
    QWidget* spinner = centredTurningRing(32, 3, m_detailBody);
    spinner->setObjectName(QStringLiteral("playlist_detail_loading"));
    keepTranslated([spinner] { spinner->setAccessibleName(l10n(QStringLiteral("common.loading"))); });
    m_detailBody->addWidget(spinner);
    m_detailBody->addWidget(messageView(m_detailBody, m_detailMessage, m_detailMessageButton));
    // Like the button on the overview's message page: after an error it reloads, and in an empty
    // playlist it adds media. renderDetail sets the label from the same state.
    connect(m_detailMessageButton, &QPushButton::clicked, this, [this] {
        if (m_detail && m_detail->state().error)
            run(m_detail->reload());
        else
            run(addMedia());
    });
    m_detailList = new PlaylistDetailList(m_detailBody);
    m_detailList->setObjectName(QStringLiteral("playlist_detail_list"));
    m_detailList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_detailList->setDefaultDropAction(Qt::MoveAction);
    // A drop moves the row in the view; the list is drawn again from the stored order at once, and
    // the new order is written and read back.
    connect(m_detailList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (m_rendering)
                    return;
                // Qt counts the target row before the moved row is taken out, so a move downwards
                // comes one too high. Taking row 1 to behind row 3 reports start 1 and row 4,
                // giving to = 3. Taking row 3 up to before row 1 reports row 1, which needs no
                // correction.
                const int to = row > start ? row - 1 : row;
                // Put off to the next turn of the event loop because the list is still inside its
                // own move. renderDetail clears the list, which must not happen under a running
                // drop. The indices stay meaningful, as they refer to the controller's items and
                // those have not been moved.
                QTimer::singleShot(0, this, [this, start, to] {
                    renderDetail();
                    if (start != to)
                        run(reorderItems(start, to));
                });
            });
    m_detailBody->addWidget(m_detailList);
    column->addWidget(m_detailBody, 1);

    m_selectionBar = new QWidget(m_detailView);
    m_selectionBar->setObjectName(QStringLiteral("playlist_selection_bar"));
    // With this attribute the bar is painted by the style sheet that styleSelectionBar gives it.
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
    connect(removeSelected, &QPushButton::clicked, this, [this] {
        if (!m_detail)
            return;
        // Copies the chosen items out of the loaded ones, in list order. The copy matters because
        // removeItems works across several waits, during which the controller's list may be
        // replaced.
        QList<PlaylistDetailItem> chosen;
        for (const PlaylistDetailItem& item : m_detail->state().items)
            if (item.downloadId && m_selection.contains(*item.downloadId))
                chosen << item;
        run(removeItems(chosen));
    });
    selectionRow->addWidget(removeSelected);
    selectionRow->addStretch();
    auto* clear = new QToolButton(m_selectionBar);
    clear->setObjectName(QStringLiteral("playlist_clear_selection"));
    clear->setAutoRaise(true);
    m_clearSelection = clear;
    keepTranslated([clear] { clear->setToolTip(wx(QStringLiteral("clearSelection"))); });
    connect(clear, &QToolButton::clicked, this, [this] {
        // The list can be redrawn directly here, since this button stands outside the rows that
        // renderDetail replaces. A row's own checkbox has to wait, see toggleDetailSelection.
        m_selection.clear();
        renderDetail();
    });
    selectionRow->addWidget(clear);
    column->addWidget(m_selectionBar);

    m_loadMoreBar = new QWidget(m_detailView);
    auto* moreRow = new QHBoxLayout(m_loadMoreBar);
    m_loadMoreText = plainLabel(QString(), m_loadMoreBar);
    moreRow->addWidget(m_loadMoreText);
    moreRow->addStretch();
    m_loadMore = new QPushButton(m_loadMoreBar);
    m_loadMore->setObjectName(QStringLiteral("playlist_load_more"));
    m_loadMore->setProperty("variant", QStringLiteral("outlined"));
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_detail)
            run(m_detail->loadMore());
    });
    moreRow->addWidget(m_loadMore);
    column->addWidget(m_loadMoreBar);
    return m_detailView;
}

void PlaylistLibraryWorkspace::startOverview()
{
    // A fresh overview each time it is shown: page 0, no search.
    delete m_overview;
    m_overview = new PlaylistOverviewController(m_services.database, this);
    // Connected before the load starts, so that no change of state made by the load goes undrawn.
    // The old connection ended with the old controller.
    connect(m_overview, &PlaylistOverviewController::stateChanged, this, [this] { renderOverview(); });
    run(m_overview->loadFirst());
    renderOverview();
}

// Both search fields wait here before they act, and both keep the handle of the pending call in
// the same member. The workspace is passed as the call's context.
void PlaylistLibraryWorkspace::scheduleSearch(std::function<void()> apply)
{
    m_searchDebounce = m_services.clock->callAfter(kSearchDelay, this, std::move(apply));
}

// Only the flag changes; renderOverview then sets the two toggles and the page from it. The choice
// lives in the workspace and not in the controller, so it survives the new controller that
// startOverview makes.
void PlaylistLibraryWorkspace::setGridView(bool grid)
{
    m_gridView = grid;
    renderOverview();
}

// Makes the play and menu buttons of one playlist, once for its table row and once for its card.
// The handlers hold the item by value, since the controller's list can change while the buttons
// are still on show.
QWidget* PlaylistLibraryWorkspace::rowActions(const PlaylistOverviewItem& item, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* play = new QToolButton(box);
    play->setText(QStringLiteral("▶"));
    play->setToolTip(wx(QStringLiteral("playPlaylist")));
    // An empty playlist has nothing to queue, so its button is disabled. playPlaylist still meets
    // an empty queue by doing nothing, for example when no entry in it is playable.
    play->setEnabled(item.itemCount != 0);
    connect(play, &QToolButton::clicked, this, [this, item] { run(playPlaylist(item)); });
    row->addWidget(play);
    auto* more = new QToolButton(box);
    more->setText(QStringLiteral("⋯"));
    more->setToolTip(wx(QStringLiteral("playlistActions")));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->addAction(wx(QStringLiteral("rename")), this, [this, item] { run(renamePlaylist(item)); });
    menu->addAction(wx(QStringLiteral("deletePlaylist")), this, [this, item] { run(deletePlaylist(item)); });
    more->setMenu(menu);
    row->addWidget(more);
    return box;
}

// A narrow pager names its steps by chevrons alone, which must point the way the pages are read.
void PlaylistLibraryWorkspace::nameSteps()
{
    // The 32 are the left and right margins of 16 set in the constructor, so the pager counts as
    // narrow below a workspace width of 732. renderOverview repeats the test for the page-size
    // text; change both together.
    const bool narrow = width() - 32 < 700;
    const Qt::LayoutDirection direction = m_pager->layoutDirection();
    m_previous->setText(narrow ? readingArrow(ReadingArrow::chevronBack, direction) : wx(QStringLiteral("previous")));
    m_next->setText(narrow ? readingArrow(ReadingArrow::chevronOn, direction) : wx(QStringLiteral("next")));
    // Wide, the steps are outlined buttons; narrow, bare chevrons.
    const QString variant = narrow ? QStringLiteral("text") : QStringLiteral("outlined");
    for (QPushButton* step : {m_previous, m_next}) {
        // Skips a step that already has the right variant. Otherwise each resize, and each redraw
        // of the overview, would polish both buttons anew.
        if (step->property("variant").toString() == variant)
            continue;
        step->setProperty("variant", variant);
        // A style sheet rule that depends on a property is not applied again when the property
        // changes. Taking the style off and putting it back makes the new variant visible.
        step->style()->unpolish(step);
        step->style()->polish(step);
    }
}

// Draws the controller's state into one of the four body pages, then the pager. The cases are
// tested in order: loading with nothing to show, error, empty, rows. While a further page loads,
// the rows on show stay in place and only the pager buttons are disabled.
void PlaylistLibraryWorkspace::renderOverview()
{
    // A checkable button flips by itself on a click. Setting both from the flag on each redraw
    // keeps exactly one of them down, even after a click on the one already chosen.
    m_listToggle->setChecked(!m_gridView);
    m_gridToggle->setChecked(m_gridView);
    if (!m_overview)
        return;
    const PlaylistOverviewState& s = m_overview->state();
    if (s.loading && s.items.isEmpty()) {
        m_overviewBody->setCurrentIndex(0);
    } else if (s.error) {
        setMessageIcon(m_overviewMessage, true);
        m_overviewMessage->setText(wx(QStringLiteral("couldNotLoadPlaylists")));
        m_overviewMessageButton->setText(l10n(QStringLiteral("common.retry")));
        m_overviewMessageButton->show();
        m_overviewBody->setCurrentIndex(1);
    } else if (s.items.isEmpty()) {
        const bool searching = !s.search.isEmpty();
        setMessageIcon(m_overviewMessage, false);
        m_overviewMessage->setText(wx(searching ? QStringLiteral("noMatchingPlaylists") : QStringLiteral("noPlaylists")));
        m_overviewMessageButton->setText(wx(QStringLiteral("newPlaylist")));
        // The offer to create a playlist is hidden when a search found nothing, since the library
        // itself may well have playlists.
        m_overviewMessageButton->setVisible(!searching);
        m_overviewBody->setCurrentIndex(1);
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        // The table is overwritten cell by cell: setItem and setCellWidget replace what stood
        // there, and a smaller row count drops the rest. The grid is cleared and filled again.
        // Both are filled whichever is on show.
        m_overviewList->setRowCount(int(s.items.size()));
        m_overviewGrid->clear();
        for (int row = 0; row < s.items.size(); ++row) {
            const PlaylistOverviewItem& item = s.items[row];
            // Sets a plain text cell in the current row. The tooltip repeats the text, so it can
            // still be read where the column is too narrow for it.
            auto cell = [&](int column, const QString& text) {
                auto* c = new QTableWidgetItem(text);
                c->setToolTip(text);
                m_overviewList->setItem(row, column, c);
            };
            QFont semi = m_overviewList->font();
            semi.setWeight(QFont::DemiBold);
            // The cover and the title in one cell; the entry keeps the title for assistive tools.
            auto* titleItem = new QTableWidgetItem();
            titleItem->setData(Qt::AccessibleTextRole, item.title);
            titleItem->setToolTip(item.title);
            m_overviewList->setItem(row, 0, titleItem);
            auto* titleCell = new QWidget(m_overviewList);
            auto* titleRow = new QHBoxLayout(titleCell);
            titleRow->setContentsMargins(8, 0, 8, 0);
            titleRow->setSpacing(12);
            titleRow->addWidget(new PlaylistStackedCover(item.primaryThumbnail, item.secondaryThumbnail, item.itemCount,
                                                         112, titleCell));
            auto* titleText = plainLabel(item.title, titleCell);
            titleText->setFont(semi);
            titleText->setWordWrap(true);
            // Room for two lines of the wrapped title and 2 px to spare: with a line spacing of 18
            // the limit is 38. The rows are a fixed 86 px high and do not grow with a long title.
            titleText->setMaximumHeight(QFontMetrics(semi).lineSpacing() * 2 + 2);
            titleRow->addWidget(titleText, 1);
            m_overviewList->setCellWidget(row, 0, titleCell);
            cell(1, QString::number(item.itemCount));
            cell(2, playlistDurationText(item.totalDurationSeconds));
            cell(3, item.unavailableCount != 0 ? QString::number(item.unavailableCount) : QStringLiteral("–"));
            // item(row, 3) exists because the cell was set just above; the icon has to be added
            // after that call.
            if (item.unavailableCount != 0)
                m_overviewList->item(row, 3)->setIcon(
                    AppIcon::icon(QStringLiteral("cloud_off"), QColor::fromRgba(AppTheme::installed().roles.textMuted), 18));
            cell(4, playlistUpdatedText(item.updatedAt, now));
            m_overviewList->setCellWidget(row, 5, rowActions(item, m_overviewList));

            auto* card = new QWidget(m_overviewGrid);
            card->setObjectName(QStringLiteral("playlist_overview_card_") + item.playlistId);
            card->setAttribute(Qt::WA_StyledBackground);
            // The selector names this one card, so the border is not inherited by the labels and
            // buttons inside it.
            card->setStyleSheet(QStringLiteral("#%1 { border: 1px solid palette(mid); border-radius: 6px; }")
                                    .arg(card->objectName()));
            auto* cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(16, 16, 16, 16);
            // The card is 285 px wide with a margin of 16 on each side, which leaves 253 for the
            // cover.
            cardColumn->addWidget(new PlaylistStackedCover(item.primaryThumbnail, item.secondaryThumbnail,
                                                           item.itemCount, 285 - 32, card));
            cardColumn->addStretch();
            // Title and metadata keep one line each, cut with an ellipsis, so a long title never
            // widens the card.
            auto* cardTitle = new OneLineLabel(item.title, card);
            cardTitle->setObjectName(QStringLiteral("playlist_overview_card_title"));
            cardTitle->setFont(semi);
            cardTitle->setToolTip(item.title);
            cardColumn->addWidget(cardTitle);
            auto* cardRow = new QHBoxLayout();
            auto* cardMeta = new OneLineLabel(playlistMetadataText(item), card);
            cardMeta->setObjectName(QStringLiteral("playlist_overview_card_meta"));
            cardMeta->setStyleSheet(QStringLiteral("color: %1;").arg(
                QColor::fromRgba(AppTheme::installed().roles.textMuted).name(QColor::HexArgb)));
            cardRow->addWidget(cardMeta, 1);
            cardRow->addWidget(rowActions(item, card));
            cardColumn->addLayout(cardRow);
            // Giving the list as parent appends the entry at once, and setItemWidget needs an
            // entry that is already in the list. The entry takes its size from the hint and not
            // from the card, so the card's 285 by 252 is stated here.
            auto* entry = new QListWidgetItem(m_overviewGrid);
            entry->setSizeHint(QSize(285, 252));
            m_overviewGrid->setItemWidget(entry, card);
        }
        m_overviewBody->setCurrentIndex(m_gridView ? kOverviewGrid : kOverviewList);
    }
    // The pager spans the workspace, less its margins.
    const bool narrow = width() - 32 < 700;
    m_pagerSize->setText(wx(narrow ? QStringLiteral("perPageShort") : QStringLiteral("perPage")));
    // The controller counts pages from 0 and the reader from 1, so page 0 is shown as 1.
    m_pagerPage->setText(wx(QStringLiteral("page"), {{QStringLiteral("page"), QString::number(s.page + 1)}}));
    nameSteps();
    m_previous->setToolTip(wx(QStringLiteral("previousPage")));
    m_next->setToolTip(wx(QStringLiteral("nextPage")));
    m_previous->setEnabled(s.page > 0 && !s.loading);
    m_next->setEnabled(s.hasNext && !s.loading);
}

// Tells whether a press at this point could begin a reorder. The cast holds because buildDetail
// creates the list as a PlaylistDetailList, although the member is declared more generally.
bool PlaylistLibraryWorkspace::detailDragStartsAt(const QPoint& viewportPoint) const
{
    return canReorder() && static_cast<PlaylistDetailList*>(m_detailList)->startsAt(viewportPoint);
}

// True only when the rows on show are the whole playlist: nothing left to load, no search, and at
// least two items. reorderItems writes the ids of all loaded items as the complete order, so with
// 100 of 120 items loaded the other 20 would be missing from it.
bool PlaylistLibraryWorkspace::canReorder() const
{
    if (!m_detail)
        return false;
    const PlaylistDetailState& s = m_detail->state();
    return !s.hasMore && s.search.isEmpty() && s.items.size() >= 2;
}

// Draws the part that depends only on m_open. renamePlaylist calls it alone, because a new title
// does not touch the rows.
void PlaylistLibraryWorkspace::renderDetailHeader()
{
    if (!m_open)
        return;
    m_detailView->setObjectName(QStringLiteral("library_playlist_detail_") + m_open->playlistId);
    static_cast<ElidedLabel*>(m_detailTitle)->setFullText(m_open->title);
    // takeAt() hands over the layout item but not the widget inside it, so both are deleted.
    // Deleting the item alone would leave the old cover standing on the page.
    while (QLayoutItem* old = m_detailCoverSlot->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // Measured on the whole window and not on this widget, as in applyCompact. The 1050 and the
    // widths 340 and 520 appear in both methods and have to stay the same.
    const bool compact = window()->width() < 1050;
    m_detailHeadText->setFixedWidth(compact ? 340 : 520);
    m_detailCoverSlot->addWidget(new PlaylistStackedCover(m_open->primaryThumbnail, m_open->secondaryThumbnail,
                                                          m_open->itemCount, compact ? 132 : 184, m_detailView),
                                 0, Qt::AlignTop);
    m_detailMetadata->setText(playlistMetadataText(*m_open));
    m_playAll->setEnabled(m_open->itemCount != 0);
    tintHeaderActions();
}

// Draws the header, one body page and the two lower bars from the open playlist and its
// controller. It does nothing unless both exist. The cases go in order: loading, error, empty,
// rows. Loading a further page is a separate flag, so the rows stay on show then.
void PlaylistLibraryWorkspace::renderDetail()
{
    if (!m_detail || !m_open)
        return;
    // Mutes the handlers of the search field, of moved rows and of ticks until the end of the
    // method. A return added between here and the reset would leave them muted for good.
    m_rendering = true;
    renderDetailHeader();
    const PlaylistDetailState& s = m_detail->state();
    const bool reorder = canReorder();
    m_manualOrder->setToolTip(wx(reorder ? QStringLiteral("manualOrder") : QStringLiteral("reorderNeedsAll")));
    if (s.loading) {
        m_detailBody->setCurrentIndex(0);
    } else if (s.error) {
        setMessageIcon(m_detailMessage, true);
        m_detailMessage->setText(wx(QStringLiteral("couldNotLoadItems")));
        m_detailMessageButton->setText(l10n(QStringLiteral("common.retry")));
        m_detailMessageButton->show();
        m_detailBody->setCurrentIndex(1);
    } else if (s.items.isEmpty()) {
        const bool searching = !s.search.isEmpty();
        setMessageIcon(m_detailMessage, false);
        m_detailMessage->setText(wx(searching ? QStringLiteral("noMatchingMedia") : QStringLiteral("empty")));
        m_detailMessageButton->setText(wx(QStringLiteral("addMedia")));
        m_detailMessageButton->setVisible(!searching);
        m_detailBody->setCurrentIndex(1);
    } else {
        // The rows are made anew; each one's tint goes on from where the row it replaces had it.
        QHash<QString, qreal> shownTints;
        for (int i = 0; i < m_detailList->count(); ++i)
            if (const QWidget* shown = m_detailList->itemWidget(m_detailList->item(i)))
                shownTints.insert(shown->objectName(), shown->property("tint").toReal());
        m_detailList->clear();
        // Set on each redraw, because loading the remaining items or emptying the search can make
        // the order changeable, and the reverse can end it.
        m_detailList->setDragEnabled(reorder);
        m_detailList->setDragDropMode(reorder ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
        const QColor accent = QColor::fromRgba(installedRole(&AppSemanticColors::accent));
        const QColor handleInk = QColor::fromRgba(installedRole(&AppSemanticColors::textSecondary));
        const QColor warningInk = QColor::fromRgba(installedRole(&AppSemanticColors::warning));
        for (const PlaylistDetailItem& item : s.items) {
            auto* row = new PlaylistDetailRowSurface(accent, m_detailList);
            row->setObjectName(QStringLiteral("playlist_detail_item_") + item.mediaItemId);
            // The selection is kept as download ids and not as row numbers, so ticks survive a
            // reload, a reorder and a search. An item without a download can never be selected.
            const bool selected = item.downloadId && m_selection.contains(*item.downloadId);
            const qreal tint = selected ? 1.0 : 0.0;
            // A row that was not on show before starts at its own target and so does not fade. One
            // ticked just now goes from 0 to 1, and one rebuilt at 0.4 of its fade goes on from
            // 0.4.
            row->fadeTint(shownTints.value(row->objectName(), tint), tint);
            auto* cells = new QHBoxLayout(row);
            cells->setContentsMargins(4, 0, 4, 0);
            // The drag glyph, in the disabled colour where the order cannot change now.
            auto* handle = plainLabel(QString(), row);
            handle->setObjectName(kDetailHandleName);
            handle->setFixedWidth(36);
            handle->setAlignment(Qt::AlignCenter);
            // isDetailHandle reads this flag, so disabling the label stops a drag from starting as
            // well as changing its look.
            handle->setEnabled(reorder);
            handle->setPixmap(AppIcon::icon(QStringLiteral("drag_indicator"),
                                            reorder ? handleInk : handle->palette().color(QPalette::Disabled, QPalette::WindowText), 18)
                                  .pixmap(18, 18));
            if (reorder)
                handle->setCursor(Qt::OpenHandCursor);
            cells->addWidget(handle);
            // The number comes from the item's own position, counted from 0, and not from its
            // place in the rows on show.
            auto* number = plainLabel(QString::number(item.position + 1), row);
            number->setFixedWidth(34);
            cells->addWidget(number);
            auto* tick = new QCheckBox(row);
            // The state is set before the signal is connected. The other way round, drawing a
            // selected row would run the toggle and take the item out of the selection again.
            tick->setChecked(selected);
            tick->setEnabled(item.downloadId.has_value());
            connect(tick, &QCheckBox::toggled, this, [this, item] { toggleDetailSelection(item); });
            cells->addWidget(tick);
            cells->addWidget(playlistDetailThumbnail(item.thumbnail.value_or(QString()), row));
            cells->addSpacing(8);
            auto* text = new QVBoxLayout();
            // An item with no title, or with an empty one, goes by its file name. The same name
            // serves the label, the tooltip and the entry read by assistive tools.
            const QString name = item.title && !item.title->isEmpty() ? *item.title : item.filename;
            // One line, cut with an ellipsis where the row is too narrow for it.
            auto* title = new OneLineLabel(name, row);
            title->setObjectName(QStringLiteral("playlist_row_title"));
            text->addWidget(title);
            // Disabled only to give the line the palette's fainter ink; it has nothing to click.
            auto* meta = plainLabel(item.platform.value_or(wx(QStringLiteral("unknownPlatform"))) + QStringLiteral("  ·  ") +
                                        playlistFileKind(item.filename),
                                    row);
            meta->setEnabled(false);
            text->addWidget(meta);
            cells->addLayout(text, 5);
            // An unknown duration is shown as "00:00".
            auto* duration = plainLabel(playlistDurationText(item.durationSeconds.value_or(0)), row);
            duration->setFixedWidth(86);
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
            // "available" gives the dash and "missing" the text for a missing file; any other
            // value is shown as offline storage.
            auto* statusText = plainLabel(item.availability == QLatin1String("available")
                                              ? QStringLiteral("–")
                                              : wx(item.availability == QLatin1String("missing")
                                                       ? QStringLiteral("missingFile")
                                                       : QStringLiteral("offlineStorage")),
                                          statusCell);
            statusText->setObjectName(QStringLiteral("playlist_detail_status_text"));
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
            connect(play, &QToolButton::clicked, this, [this, item] { run(playItem(item)); });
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
            // Wraps the single item in a list, so one row and a whole selection are removed along
            // the same path.
            menu->addAction(wx(QStringLiteral("removeFromPlaylist")), this, [this, item] { run(removeItems({item})); });
            more->setMenu(menu);
            cells->addWidget(more);
            auto* entry = new QListWidgetItem(m_detailList);
            entry->setSizeHint(QSize(0, 64));
            // The row is a widget over the entry; assistive tools read the entry.
            entry->setData(Qt::AccessibleTextRole, name);
            entry->setToolTip(name);
            m_detailList->setItemWidget(entry, row);
        }
        m_detailBody->setCurrentIndex(2);
    }
    m_selectionBar->setVisible(!m_selection.isEmpty());
    styleSelectionBar();
    m_selectionCount->setText(wx(QStringLiteral("selected"), {{QStringLiteral("count"), QString::number(m_selection.size())}}));
    m_loadMoreBar->setVisible(s.hasMore || s.loadingMore);
    // The loaded number comes from the controller and the total from m_open. refreshPlaylist reads
    // the summary again after a change, which keeps the second in step with the first.
    m_loadMoreText->setText(wx(QStringLiteral("itemsLoaded"), {{QStringLiteral("loaded"), QString::number(s.items.size())},
                                                               {QStringLiteral("total"), QString::number(m_open->itemCount)}}));
    m_loadMore->setEnabled(!s.loadingMore);
    // While more loads, a small ring turns in place of the text.
    showButtonBusy(m_loadMore, s.loadingMore, wx(QStringLiteral("loadMore")), 16, QColor());
    // The words are put back only once the loading is over; until then the button belongs to the
    // ring.
    if (!s.loadingMore)
        m_loadMore->setText(wx(QStringLiteral("loadMore")));
    m_rendering = false;
}

// Makes this playlist the open one, with an empty selection, a new controller and an empty search,
// then loads it. The signal comes last, so a listener finds the page and m_open already switched.
void PlaylistLibraryWorkspace::openPlaylistItem(const PlaylistOverviewItem& item)
{
    // A copy, so that the open playlist does not depend on the overview's list, which can be
    // loaded anew while the detail is on show.
    m_open = item;
    m_selection.clear();
    delete m_detail;
    m_detail = new PlaylistDetailController(m_services.database, item.playlistId, this);
    connect(m_detail, &PlaylistDetailController::stateChanged, this, [this] { renderDetail(); });
    // Emptying the field emits textChanged. With the flag set the handler ignores it, and the new
    // controller is not sent a search on top of its first load.
    m_rendering = true;
    m_detailSearch->clear();
    m_rendering = false;
    m_views->setCurrentIndex(1);
    run(m_detail->reload());
    // Draws at once whatever state the started reload has left, so the rows of the playlist opened
    // before do not linger until the next change of state.
    renderDetail();
    Q_EMIT openPlaylistChanged();
}

// Drops the open playlist and returns to a fresh overview. The pointer is set to null because the
// handlers and the coroutines test it before use.
void PlaylistLibraryWorkspace::closePlaylist()
{
    m_open.reset();
    m_selection.clear();
    delete m_detail;
    m_detail = nullptr;
    m_views->setCurrentIndex(0);
    startOverview();
    Q_EMIT openPlaylistChanged();
}

void PlaylistLibraryWorkspace::toggleDetailSelection(const PlaylistDetailItem& item)
{
    if (!item.downloadId)
        return;
    // remove() tells whether the id was there, so one call both unticks a chosen item and finds
    // out that a new one must be added.
    if (!m_selection.remove(*item.downloadId))
        m_selection.insert(*item.downloadId);
    if (!m_rendering)
        QTimer::singleShot(0, this, [this] { renderDetail(); });
}

// Asks for a name, writes the playlist and opens it. The QPointer is tested after the question,
// which runs an event loop of its own, and again after the write. No name ends it silently, and a
// failed write shows a message and opens nothing.
QCoro::Task<> PlaylistLibraryWorkspace::createPlaylist()
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    const std::optional<QString> name = m_services.askName(this, wx(QStringLiteral("newPlaylist")), QString());
    if (!name || !self)
        co_return;
    QCoro::Task<Result<UserPlaylistWriteResult>> creating = m_services.playlists->createUserPlaylist(*name);
    const Result<UserPlaylistWriteResult> created = co_await creating;
    if (!self)
        co_return;
    if (created.isFailure()) {
        m_services.showError(this, readableMessage(*created.exceptionOrNull()));
        co_return;
    }
    if (m_overview)
        run(m_overview->loadFirst());
    // Built from the write's result without waiting for the overview. The fields not set here keep
    // their defaults until refreshPlaylist replaces the whole item with the stored one, for
    // example after media has been added.
    PlaylistOverviewItem item;
    item.playlistId = created.dataOrNull()->playlistId;
    item.title = created.dataOrNull()->title;
    item.updatedAt = QDateTime::currentDateTime();
    openPlaylistItem(item);
}

// The item is taken by value, so the coroutine's own copy stays valid while the dialog is open and
// the write is running, whatever becomes of the row it came from.
QCoro::Task<> PlaylistLibraryWorkspace::renamePlaylist(PlaylistOverviewItem item)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    const std::optional<QString> name = m_services.askName(this, wx(QStringLiteral("renamePlaylist")), item.title);
    if (!name || !self)
        co_return;
    QCoro::Task<Result<void>> renaming = m_services.playlists->renameUserPlaylist(item.playlistId, *name);
    const Result<void> renamed = co_await renaming;
    if (!self)
        co_return;
    if (renamed.isFailure()) {
        m_services.showError(this, readableMessage(*renamed.exceptionOrNull()));
        co_return;
    }
    // The renamed playlist need not be the open one, as the overview offers the same action. The
    // title is trimmed here because a supplied askName may return it with spaces around it.
    if (m_open && m_open->playlistId == item.playlistId) {
        m_open->title = name->trimmed();
        m_open->updatedAt = QDateTime::currentDateTime();
        renderDetailHeader();
    }
    if (m_overview)
        run(m_overview->loadFirst());
}

QCoro::Task<> PlaylistLibraryWorkspace::deletePlaylist(PlaylistOverviewItem item)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    const QString message = wx(QStringLiteral("deleteConfirm"), {{QStringLiteral("title"), item.title}});
    // The order of the two tests matters: confirm runs first and may take as long as the user
    // likes, and only then is it asked whether the workspace still exists.
    if (!m_services.confirm(this, wx(QStringLiteral("deletePlaylistTitle")), message, l10n(QStringLiteral("common.delete"))) ||
        !self)
        co_return;
    QCoro::Task<Result<void>> deleting = m_services.playlists->deleteUserPlaylist(item.playlistId);
    const Result<void> deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted.isFailure()) {
        m_services.showError(this, readableMessage(*deleted.exceptionOrNull()));
        co_return;
    }
    m_selection.clear();
    // closePlaylist starts a new overview and loads it, so the method can end here. The reload
    // below is for a playlist deleted from the overview.
    if (m_open && m_open->playlistId == item.playlistId) {
        closePlaylist();
        co_return;
    }
    if (m_overview)
        run(m_overview->loadFirst());
}

// Reads the whole playlist from the database, not just the rows loaded on the page, and returns
// the downloads of its playable items in playlist order. The shared pointers are copied to the
// coroutine's own variables, so the database and the records stay alive even if the workspace goes
// during a wait.
QCoro::Task<QList<DownloadEntity>> PlaylistLibraryWorkspace::loadPlaylistQueue(QString playlistId)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    std::shared_ptr<db::AppDatabase> database = m_services.database;
    std::shared_ptr<DownloadRecords> downloads = m_services.downloads;
    QList<PlaylistDetailItem> playable;
    db::UserPlaylistDetailPageQuery query;
    query.playlistId = playlistId;
    query.limit = kPlaylistQueuePage;
    for (;;) {
        QFuture<QList<db::UserPlaylistDetailRecord>> reading = db::getUserPlaylistDetailPage(*database, query);
        const QList<db::UserPlaylistDetailRecord> rows = co_await reading;
        for (const db::UserPlaylistDetailRecord& row : rows) {
            const PlaylistDetailItem item = PlaylistDetailItem::fromRecord(row);
            if (item.playable())
                playable << item;
        }
        // A page shorter than the limit is the last one: 1200 rows come as 500, 500 and 200. With
        // exactly 1000 a third, empty page ends the loop. Leaving here also means that last()
        // below is never called on an empty list.
        if (rows.size() < kPlaylistQueuePage)
            break;
        // The next page starts after the last row read, named by its position and media item id
        // together. No row is counted off, as an offset would do.
        query.afterPosition = rows.last().position;
        query.afterMediaItemId = rows.last().mediaItemId;
    }
    QList<DownloadEntity> queue;
    for (const PlaylistDetailItem& item : playable) {
        // This relies on playable() being true only for items that have a download id. A record
        // that cannot be fetched is left out, so the queue may be shorter than the list of
        // playable items.
        QCoro::Task<Result<DownloadEntity>> fetching = downloads->getDownloadById(*item.downloadId);
        const Result<DownloadEntity> download = co_await fetching;
        if (download.isSuccess())
            queue << *download.dataOrNull();
    }
    co_return queue;
}

QCoro::Task<> PlaylistLibraryWorkspace::playPlaylist(PlaylistOverviewItem item)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    QCoro::Task<QList<DownloadEntity>> loading = loadPlaylistQueue(item.playlistId);
    const QList<DownloadEntity> queue = co_await loading;
    // A playlist with nothing to play ends here without a message, and the queue set earlier is
    // left as it is.
    if (!self || queue.isEmpty())
        co_return;
    m_services.setQueue(queue, 0);
    QCoro::Task<> opening = m_services.openPlayer(queue.first());
    co_await opening;
}

// Plays one item with the rest of its playlist queued around it. The queue is read first and the
// item then looked up in it by download id.
QCoro::Task<> PlaylistLibraryWorkspace::playItem(PlaylistDetailItem item)
{
    if (!item.playable() || !m_open)
        co_return;
    QPointer<PlaylistLibraryWorkspace> self(this);
    QCoro::Task<QList<DownloadEntity>> loading = loadPlaylistQueue(m_open->playlistId);
    const QList<DownloadEntity> queue = co_await loading;
    if (!self)
        co_return;
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [&](const DownloadEntity& d) { return d.id == *item.downloadId; });
    // The item was playable when its row was drawn, but its record may not have been fetched
    // since. The user is told, and the earlier queue stays.
    if (found == queue.end()) {
        m_services.showError(this, wx(QStringLiteral("notPlayable")));
        co_return;
    }
    // The place in the queue can differ from the row, because items that are not playable are left
    // out. With one such item before it, row 4 becomes index 3.
    m_services.setQueue(queue, int(found - queue.begin()));
    QCoro::Task<> opening = m_services.openPlayer(*found);
    co_await opening;
}

// Removes the items one after the other and stops with a message at the first failure. Items
// without a download id are passed over, since the removal is made by that id. The selection is
// cleared only after the whole run has succeeded.
QCoro::Task<> PlaylistLibraryWorkspace::removeItems(QList<PlaylistDetailItem> items)
{
    if (!m_open)
        co_return;
    QPointer<PlaylistLibraryWorkspace> self(this);
    // Copied before the first wait, as m_open may be reset or point to another playlist by the
    // time the next item is removed.
    const QString playlistId = m_open->playlistId;
    for (const PlaylistDetailItem& item : items) {
        if (!item.downloadId)
            continue;
        QCoro::Task<Result<void>> removing = m_services.playlists->removeFromUserPlaylist(*item.downloadId, playlistId);
        const Result<void> removed = co_await removing;
        if (!self)
            co_return;
        if (removed.isFailure()) {
            m_services.showError(this, wx(QStringLiteral("couldNotRemove")));
            co_return;
        }
    }
    m_selection.clear();
    QCoro::Task<> refreshing = refreshPlaylist(playlistId);
    co_await refreshing;
}

// Reads the rows and then the summary of one playlist after a change, and finally reloads the
// overview. The id is compared with the playlist on show both times, so a refresh that ends late
// does not overwrite one opened meanwhile.
QCoro::Task<> PlaylistLibraryWorkspace::refreshPlaylist(QString playlistId)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    if (m_detail && m_detail->playlistId() == playlistId) {
        QCoro::Task<> reloading = m_detail->reload();
        co_await reloading;
        if (!self)
            co_return;
    }
    db::UserPlaylistSummaryPageQuery query;
    // Together with the id this asks for the one summary row of this playlist. No row comes back
    // if it no longer exists, and the header is then left alone.
    query.limit = 1;
    query.playlistId = playlistId;
    try {
        QFuture<QList<db::UserPlaylistSummaryPageRecord>> reading =
            db::getUserPlaylistSummaryPage(*m_services.database, query);
        const QList<db::UserPlaylistSummaryPageRecord> rows = co_await reading;
        if (!self)
            co_return;
        if (!rows.isEmpty() && m_open && m_open->playlistId == playlistId) {
            // Replaces the whole item, so the counts, the covers and the revision that
            // reorderItems needs next all come from the same stored record.
            m_open = PlaylistOverviewItem::fromRecord(rows.first());
            renderDetail();
        }
    } catch (const std::exception&) {
        // The header keeps the numbers it had; the list above is current.
    }
    // Tested again because an exception from the read jumps past the test inside the try block.
    if (self && m_overview)
        run(m_overview->loadFirst());
}

// Writes the order that results from moving one item. Both indices refer to the controller's
// items, and newIndex is the place after the move: taking A, B, C, D from 1 to 3 gives A, C, D, B.
// Indices out of range end it with nothing written, as the list may have changed since the drop.
QCoro::Task<> PlaylistLibraryWorkspace::reorderItems(int oldIndex, int newIndex)
{
    if (!m_open || !m_detail)
        co_return;
    QList<PlaylistDetailItem> items = m_detail->state().items;
    if (oldIndex < 0 || oldIndex >= items.size() || newIndex < 0 || newIndex >= items.size())
        co_return;
    items.move(oldIndex, newIndex);
    QList<qint64> ids;
    for (const PlaylistDetailItem& item : items) {
        // The write takes the complete order as download ids. One item without an id would leave a
        // gap in it, so the move is given up and the stored order stays.
        if (!item.downloadId)
            co_return;
        ids << *item.downloadId;
    }
    QPointer<PlaylistLibraryWorkspace> self(this);
    const QString playlistId = m_open->playlistId;
    // The outcome is only noted inside the handlers and dealt with after them. The refresh that
    // has to follow uses co_await, which C++ does not allow inside a catch block.
    std::optional<QString> failure;
    bool conflict = false;
    try {
        // The revision is the one the shown list was read with. If the playlist has been changed
        // since, the write reports a conflict and the user gets a warning that it has changed.
        QFuture<qint64> writing = db::reorderUserPlaylistAtRevision(*m_services.database, m_open->revision, ids, playlistId);
        co_await writing;
    } catch (const db::PlaylistRevisionConflict&) {
        conflict = true;
    } catch (const std::exception& error) {
        failure = readableMessage(error);
    }
    if (!self)
        co_return;
    if (conflict)
        m_services.showWarning(this, wx(QStringLiteral("playlistChanged")));
    else if (failure)
        m_services.showError(this, *failure);
    // The stored order and revision are read back in every case.
    QCoro::Task<> refreshing = refreshPlaylist(playlistId);
    co_await refreshing;
}

// Hands the choice of media to the supplied service and refreshes the open playlist if something
// came back. Without that service, or without an open playlist, it does nothing; an empty result
// ends it with no refresh.
QCoro::Task<> PlaylistLibraryWorkspace::addMedia()
{
    if (!m_open || !m_services.addMedia)
        co_return;
    QPointer<PlaylistLibraryWorkspace> self(this);
    const QString playlistId = m_open->playlistId;
    QCoro::Task<std::optional<qint64>> adding = m_services.addMedia(this, playlistId, m_open->title);
    const std::optional<qint64> added = co_await adding;
    if (!self || !added)
        co_return;
    QCoro::Task<> refreshing = refreshPlaylist(playlistId);
    co_await refreshing;
}

// Fits the fixed widths to the window and draws the overview again, which also renames the pager's
// steps for the new width. The search icon is made here as well, in the ink of the theme in force.
void PlaylistLibraryWorkspace::applyCompact()
{
    const bool compact = window()->width() < 1050;
    m_overviewSearch->setFixedWidth(compact ? 210 : 280);
    m_overviewTitle->setFixedWidth(compact ? 220 : 300);
    m_overviewSearchIcon->setIcon(AppIcon::icon(QStringLiteral("search"), QColor::fromRgba(AppTheme::installed().roles.textMuted), 20));
    if (m_detailHeadText)
        m_detailHeadText->setFixedWidth(compact ? 340 : 520);
    renderOverview();
}

void PlaylistLibraryWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs after the base class on each resize, so the widths are set for the first time when the
    // workspace gets its first size.
    applyCompact();
}

} // namespace tarvo
