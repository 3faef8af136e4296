/*
 * Builds and drives the library screen: banners above a row with the folder tree, the toolbar and
 * contents, and the inspector. LibraryExplorerState holds the chosen node, page and sort; its
 * queryChanged signal makes subscribeItems() replace the item and count watches, whose results are
 * stored in members that the rebuild and refresh methods hand to the panes. Widths, flags and
 * availability are members too, and a change to them takes effect through applyLayout(). Slow work
 * runs in coroutines that hold a QPointer, because the screen may be destroyed before they resume.
 */
#include "features/library/presentation/library_screen/library_screen.h"

#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/keyed_tree_model.h"
#include "features/library/presentation/library_screen/library_compact_inspector.h"
#include "features/library/presentation/library_screen/library_contents_model.h"
#include "features/library/presentation/library_screen/library_contents_pane.h"
#include "features/library/presentation/library_screen/library_folder_tree.h"
#include "features/library/presentation/library_screen/library_inspector_pane.h"
#include <QMouseEvent>
#include "features/library/presentation/library_refusal_text.h"
#include "features/library/presentation/library_screen/library_root_watch.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"
#include "features/library/presentation/providers/library_providers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDropEvent>
#include <QPainter>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QListView>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace tarvo {

using namespace library_screen;

namespace {

// A one-line banner's text is kept whole and cut to the room it has; the others wrap.
void setLibraryBannerText(QLabel* label, const QString& text)
{
    if (auto* oneLine = dynamic_cast<OneLineLabel*>(label))
        oneLine->setFullText(text);
    else
        label->setText(text);
}

// The grip between two panes: a strip 7 wide with a line of the border colour down its middle. A
// drag hands its distance along the reading direction and its end stores the widths; the arrow
// keys and assistive technology's increase and decrease step it by 16.
class PaneResizeHandle : public QWidget {
public:
    static constexpr int kStep = 16;

    PaneResizeHandle(std::function<void(int)> dragged, std::function<void()> ended, QWidget* parent)
        : QWidget(parent), m_dragged(std::move(dragged)), m_ended(std::move(ended))
    {
        // The initialiser of a static local runs once, so the factory is installed with the first
        // grip and not again for the second.
        static const bool accessible = [] {
            QAccessible::installFactory(&PaneResizeHandle::accessibleFor);
            return true;
        }();
        Q_UNUSED(accessible);
        setFixedWidth(7);
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    // A step that assistive technology asks for: the widths follow but are not stored.
    void step(int distance) { m_dragged(distance); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // 7 / 2 gives 3, so the line is pixel column 3; with the keyboard focus, columns 2 to 4
        // are painted over it.
        const int middle = width() / 2;
        painter.fillRect(QRect(middle, 0, 1, height()), QColor::fromRgb(installedRole(&AppSemanticColors::border)));
        if (hasFocus())
            painter.fillRect(QRect(middle - 1, 0, 3, height()), QColor::fromRgb(installedRole(&AppSemanticColors::focus)));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
            QWidget::keyPressEvent(event);
            return;
        }
        // Comparing the two tests flips the key in a right-to-left layout: Right gives true !=
        // false, a step of +16, from left to right, but true != true, a step of -16, from right to
        // left.
        const bool towardsEnd = (event->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
        m_dragged(towardsEnd ? kStep : -kStep);
        // A key step has no release to wait for, so it counts as a whole drag and the widths are
        // stored at once.
        m_ended();
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The position is taken on the screen, not inside the grip: the grip moves along with the
        // pane it resizes, so a local position would shift under the drag.
        m_lastX = int(event->globalPosition().x());
        m_dragging = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging)
            return;
        const int x = int(event->globalPosition().x());
        // Each move hands over the distance since the last one, not since the press. From right to
        // left the sign turns: a pointer going from 500 to 490 gives +10.
        const int distance = layoutDirection() == Qt::RightToLeft ? m_lastX - x : x - m_lastX;
        m_lastX = x;
        if (distance != 0)
            m_dragged(distance);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        // The widths are stored once, when the left button is released, rather than at each move.
        m_ended();
        event->accept();
    }

private:
    // A separator between the panes, which assistive technology can move both ways.
    class Accessible : public QAccessibleWidget {
    public:
        explicit Accessible(PaneResizeHandle* handle) : QAccessibleWidget(handle, QAccessible::Separator) {}
        QStringList actionNames() const override
        {
            // The two own actions come first; the names that QAccessibleWidget adds are passed
            // back to it by doAction().
            return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
        }
        void doAction(const QString& name) override
        {
            auto* handle = static_cast<PaneResizeHandle*>(widget());
            if (name == increaseAction())
                handle->step(kStep);
            else if (name == decreaseAction())
                handle->step(-kStep);
            else
                QAccessibleWidget::doAction(name);
        }
    };
    static QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
    {
        // The grip has no Q_OBJECT, so its meta-object carries the name QWidget and this factory
        // is asked about plain widgets too. The dynamic_cast picks out the grips, and nullptr
        // leaves the other widgets to the other factories.
        if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
            return nullptr;
        if (auto* handle = dynamic_cast<PaneResizeHandle*>(object))
            return new Accessible(handle);
        return nullptr;
    }

    std::function<void(int)> m_dragged;
    std::function<void()> m_ended;
    // Screen position of the last handled mouse event; it means something only while m_dragging is
    // true.
    int m_lastX = 0;
    bool m_dragging = false;
};

} // namespace

// The parameter is moved from first, so the later initialisers read m_services and m_state
// instead. Members are initialised in the order of their declaration, so m_services, m_state and
// m_navigator must be declared in that order. The state must not be null, as it is dereferenced
// here.
LibraryScreen::LibraryScreen(LibraryScreenServices services, LibraryScreenMode mode, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_mode(mode), m_state(m_services.state), m_navigator(*m_state)
{
    setObjectName(mode == LibraryScreenMode::folders ? QStringLiteral("library-screen")
                                                     : QStringLiteral("library-screen-playlists"));
    m_watch = new LibraryRootWatch(m_services.clock, this);
    connect(m_watch, &LibraryRootWatch::reconcileDue, this, [this] {
        QCoro::Task<> running = reconcileQuietly();
        QCoro::connect(std::move(running), this, [] {});
    });
    // The widgets must exist before the subscriptions below, whose handlers and applyLayout() use
    // them without a null check. The playlists mode chooses its node in here, before queryChanged
    // is connected, and subscribeItems() then reads that choice.
    buildExplorer();
    connect(m_state.get(), &LibraryExplorerState::queryChanged, this, [this] {
        subscribeItems();
        // The tree shows the node chosen anywhere (Back, Up, a breadcrumb, a folder opened in the contents).
        refreshTree();
    });
    connect(m_state.get(), &LibraryExplorerState::storageOfflineChanged, this, [this] { applyLayout(); });
    connect(m_state.get(), &LibraryExplorerState::folderSearchChanged, this, [this] { refreshTree(); });
    onLanguageChanged(this, [this] { retranslate(); });
    if (m_services.onLibraryRootChanged) {
        m_services.onLibraryRootChanged(this, [this](QString next) {
            QCoro::Task<> watching = watchLibraryRoot(next);
            QCoro::connect(std::move(watching), this, [] {});
        });
    }
    subscribeCollections();
    subscribeItems();
    // After the first frame: the stored explorer choices, then the watch of the root.
    QTimer::singleShot(0, this, [this] {
        restorePreferences();
        QCoro::Task<> watching = watchLibraryRoot(root());
        QCoro::connect(std::move(watching), this, [] {});
        // The recovery report does not wait for the pass over the root: both coroutines are
        // started here and neither is awaited.
        QCoro::Task<> recovering = readRecovery(false);
        QCoro::connect(std::move(recovering), this, [] {});
    });
    if (m_services.recovery) {
        connect(m_services.recovery.get(), &LibraryRecovery::reportChanged, this, [this](const LibraryRecoveryReport& report) {
            m_unresolved = report.unresolved;
            applyLayout();
        });
    }
}

LibraryScreen::~LibraryScreen() = default;

QString LibraryScreen::root() const { return m_services.libraryRoot ? m_services.libraryRoot() : QString(); }

// ---- building

void LibraryScreen::buildExplorer()
{
    // Widgets stack in the order they are added: the progress strip, the three banners, a gap of
    // 12 and the main row, which takes the remaining height.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 12);
    outer->setSpacing(0);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("library_operation_progress"));
    // A range from 0 to 0 makes QProgressBar show a busy indicator instead of a share done.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    m_progress->hide();
    outer->addWidget(m_progress);

    // The tone behind the text (10 %) and on the border (45 %), a missing folder's error a little
    // lighter (8 % and 40 %); the glyph in the tone itself (an eight-digit name would put the alpha
    // first and read as another colour).
    // A one-line banner cuts its text with an ellipsis; the others wrap.
    // The tone is named, not held: a theme switched live draws the banners anew (retintTones).
    auto banner = [this, outer](const QString& name, const QString& icon, QLabel*& text, const QString& tone,
                                bool oneLine, double fill = 0.10, double edge = 0.45) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_StyledBackground);
        // retintTones() reads these properties back to build the style sheet and the glyph, and
        // finds the glyph through the box's object name plus "_icon". A renamed property or name
        // has to change in both places.
        box->setProperty("bannerIcon", icon);
        box->setProperty("bannerTone", tone);
        box->setProperty("bannerFill", fill);
        box->setProperty("bannerEdge", edge);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto* glyph = new QLabel(box);
        glyph->setObjectName(name + QStringLiteral("_icon"));
        row->addWidget(glyph);
        if (oneLine) {
            text = new OneLineLabel(QString(), box);
        } else {
            text = wrappedBodyLabel(QString(), box);
        }
        row->addWidget(text, 1);
        // The spacer starts with no height and is stored with its box: applyLayout() gives it 8
        // while the box is shown, so a hidden banner leaves no blank strip.
        auto* gap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        outer->addItem(gap);
        m_bannerGaps.append({box, gap});
        outer->addWidget(box);
        box->hide();
        return box;
    };
    m_recoveryBanner = banner(QStringLiteral("library_recovery_banner"), QStringLiteral("warning_rounded"), m_recoveryText,
                              QStringLiteral("tertiary"), true);
    m_recoveryText->setObjectName(QStringLiteral("library_recovery_text"));
    m_recoveryRetry = new QPushButton(m_recoveryBanner);
    m_recoveryRetry->setObjectName(QStringLiteral("library_recovery_retry"));
    m_recoveryRetry->setFlat(true);
    m_recoveryRetry->setIconSize(QSize(17, 17));
    // The cast holds because banner() gives each box a QHBoxLayout; the button lands after the
    // text, which takes the stretch.
    static_cast<QHBoxLayout*>(m_recoveryBanner->layout())->addWidget(m_recoveryRetry);
    connect(m_recoveryRetry, &QPushButton::clicked, this, [this] {
        QCoro::Task<> recovering = readRecovery(true);
        QCoro::connect(std::move(recovering), this, [] {});
    });
    m_offlineBanner = banner(QStringLiteral("library_storage_offline"), QStringLiteral("cloud_off"), m_offlineText,
                             QStringLiteral("warning"), false);
    m_unavailableBanner = banner(QStringLiteral("library_collection_unavailable"), QStringLiteral("folder_off"),
                                 m_unavailableText, QStringLiteral("error"), true, 0.08, 0.40);
    m_unavailableText->setObjectName(QStringLiteral("library_collection_unavailable_text"));
    m_recreateButton = new QPushButton(m_unavailableBanner);
    m_recreateButton->setObjectName(QStringLiteral("library_recreate_collection_directory"));
    m_recreateButton->setFlat(true);
    m_recreateButton->setIconSize(QSize(17, 17));
    // Called once both buttons exist, because it sets their icons without a check. The tree and
    // contents panes are built further down, and it tests those two for null.
    retintTones();
    static_cast<QHBoxLayout*>(m_unavailableBanner->layout())->addWidget(m_recreateButton);
    connect(m_recreateButton, &QPushButton::clicked, this, [this] {
        // The folder is looked up at the click, not when the banner appeared, so the button acts
        // on the node chosen now and does nothing when that is no collection.
        const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection());
        if (!c)
            return;
        QCoro::Task<> running = recreateCollectionDirectory(c->collectionId);
        QCoro::connect(std::move(running), this, [] {});
    });
    outer->addSpacing(12);

    m_mainRow = new QWidget(this);
    m_mainRow->setObjectName(QStringLiteral("library-main-row"));
    auto* row = new QHBoxLayout(m_mainRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_treePane = buildTreePane();
    row->addWidget(m_treePane);
    // The first argument of dragPane() says which pane the distance is for: true for the tree,
    // false for the inspector.
    m_treeHandle = new PaneResizeHandle([this](int distance) { dragPane(true, distance); }, [this] { persistPaneWidths(); }, m_mainRow);
    m_treeHandle->setObjectName(QStringLiteral("library_tree_resize_handle"));
    row->addWidget(m_treeHandle);
    m_column = new QWidget(m_mainRow);
    // The toolbar's controls never hold the window wider: the layout's widths decide what shows.
    m_column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    m_contentsPane = buildContents();
    column->addWidget(m_contentsPane, 1);
    row->addWidget(m_column, 1);
    m_inspectorHandle =
        new PaneResizeHandle([this](int distance) { dragPane(false, distance); }, [this] { persistPaneWidths(); }, m_mainRow);
    m_inspectorHandle->setObjectName(QStringLiteral("library_inspector_resize_handle"));
    row->addWidget(m_inspectorHandle);
    m_inspector = buildInspector();
    row->addWidget(m_inspector);
    outer->addWidget(m_mainRow, 1);

    // The scrim is a child of the row but not part of its layout, so applyLayout() sets its
    // geometry by hand. A press on it reaches eventFilter(), which closes the folder pane.
    m_scrim = new QWidget(m_mainRow);
    m_scrim->setObjectName(QStringLiteral("library_collections_scrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 92);"));
    m_scrim->setCursor(Qt::PointingHandCursor);
    m_scrim->installEventFilter(this);
    m_scrim->hide();

    m_compactInspector = new LibraryCompactInspector(this);
    // The panel that showCompactInspector() lent out comes back here. addWidget() makes it a child
    // of the row again and appends it, which puts it after its grip, where buildExplorer() had it.
    // applyLayout() then fixes its width anew.
    connect(m_compactInspector, &LibraryCompactInspector::closed, this, [this](QWidget* panel) {
        static_cast<QHBoxLayout*>(m_mainRow->layout())->addWidget(panel);
        m_inspectorOpen = false;
        applyLayout();
    });

    if (m_mode == LibraryScreenMode::playlists)
        m_state->setSelection(LibrarySystemSelection{LibrarySystemNode::playlists});
    retranslate();
}

// Sets the texts for the first build as well as for a change of language, which is why the widgets
// above are made without any. It needs the whole explorer built, since it ends by refilling the
// panes.
void LibraryScreen::retranslate()
{
    m_offlineText->setText(lx(QStringLiteral("storageOfflineBody")));
    setLibraryBannerText(m_recoveryText, lxp(QStringLiteral("fileOperationsNeedAttention"), m_unresolved));
    m_recoveryRetry->setText(l10n(QStringLiteral("common.retry")));
    setLibraryBannerText(m_unavailableText, lx(QStringLiteral("collectionFolderUnavailable")));
    m_recreateButton->setText(lx(QStringLiteral("recreateFolder")));
    m_treePane->retranslate();
    for (QWidget* grip : {m_treeHandle, m_inspectorHandle})
        grip->setAccessibleName(lx(QStringLiteral("resizePane")));
    retranslateToolbar();
    m_contentsPane->retranslate();
    m_inspector->retranslate();
    // A direction set on a widget no longer follows the application's, so it is copied again with
    // each language. applyLayout() reads it to choose sides, and the grips inherit it for the sign
    // of a drag.
    setLayoutDirection(QGuiApplication::layoutDirection());
    refreshTree();
    rebuildBreadcrumb();
    rebuildContents();
    refreshToolbar();
    refreshInspector();
    // The texts of another language take other widths.
    applyLayout();
}

// ---- data

void LibraryScreen::subscribeCollections()
{
    // Collections and their direct counts come through two watches, in either order. Each handler
    // stores its part and works out m_totals from both, so the totals are complete as soon as the
    // second one has arrived.
    m_collectionsWatch = m_services.repository->watchCollections();
    connect(m_collectionsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_collections = value.value<QList<LibraryCollection>>();
        m_totals = libraryCollectionTotals(m_collections, m_directCounts);
        refreshTree();
        rebuildBreadcrumb();
        rebuildContents();
        Q_EMIT collectionsLoaded();
    });
    m_countsWatch = m_services.repository->watchCollectionDirectCounts();
    connect(m_countsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_directCounts = value.value<QHash<QString, qint64>>();
        m_totals = libraryCollectionTotals(m_collections, m_directCounts);
        refreshTree();
        rebuildContents();
    });
    // Started after both handlers are connected, so a first value sent from within start() is not
    // lost.
    m_collectionsWatch->start();
    m_countsWatch->start();
}

// Runs again for each change of the query. Replacing the two watches drops the earlier pair, so a
// late answer to the former query does not reach these handlers. m_items keeps the former rows
// until new ones arrive; the cleared flags tell the contents pane that they are out of date.
void LibraryScreen::subscribeItems()
{
    m_itemsLoaded = false;
    m_countLoaded = false;
    m_itemsError.reset();
    m_itemsWatch = m_state->itemsWatch(*m_services.repository, m_collections);
    connect(m_itemsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_items = value.value<QList<LibraryMediaItem>>();
        m_itemsLoaded = true;
        m_itemsError.reset();
        rebuildContents();
        refreshInspector();
        applyLayout();
        Q_EMIT itemsLoaded();
    });
    // A page that cannot be read says why in place of the list; the footer stays.
    connect(m_itemsWatch.get(), &LibraryWatch::failed, this, [this](const QString& error) {
        // itemsLoaded() goes out for a failure too, so it tells that the page was answered, not
        // that there are rows. m_itemsLoaded stays as it was.
        m_itemsError = error;
        rebuildContents();
        Q_EMIT itemsLoaded();
    });
    m_countWatch = m_state->countWatch(*m_services.repository, m_collections);
    connect(m_countWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_itemCount = value.toLongLong();
        m_countLoaded = true;
        // The count can shrink until the current page lies past the end, for example after a
        // deletion on the last page. The handler then returns without redrawing, because the page
        // set a moment later subscribes anew and draws itself.
        const qint64 clamped = clampLibraryPageToItemCount(m_state->page(), m_itemCount);
        if (clamped != m_state->page()) {
            // A new page resubscribes, which deletes this watch: not inside its own signal.
            QTimer::singleShot(0, this, [this, clamped] {
                clearSelection();
                m_state->setPage(clamped);
            });
            return;
        }
        rebuildContents();
    });
    // The result may arrive inside start(). The test below then finds the page loaded, or an error
    // set, and skips the redraw that would show it as loading.
    m_itemsWatch->start();
    m_countWatch->start();
    // The rows of the page before stay out of sight while this one loads.
    if (!m_itemsLoaded && !m_itemsError)
        rebuildContents();
    rebuildBreadcrumb();
    refreshToolbar();
    // Back to unknown, so what was found for the former folder does not show its banner over the
    // new one while the check runs.
    m_selectedFolderAvailable.reset();
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection())) {
        QCoro::Task<> checking = checkCollectionDirectory(c->collectionId);
        QCoro::connect(std::move(checking), this, [] {});
    }
    applyLayout();
}

// Puts the stored choices into members first and redraws once at the end. Without a preferences
// store the defaults stay.
void LibraryScreen::restorePreferences()
{
    if (!m_services.preferences)
        return;
    const LibraryExplorerPreferences prefs = readLibraryExplorerPreferences(*m_services.preferences);
    m_gridView = prefs.gridView;
    m_contentsPane->setGridView(m_gridView);
    m_treeWidth = prefs.treeWidth;
    m_inspectorWidth = prefs.inspectorWidth;
    // Set only when it differs, since another sort is another query and would load the items
    // again.
    if (m_state->sort() != prefs.sort)
        m_state->setSort(prefs.sort);
    showToolbarChoices();
    const std::optional<QString> last = prefs.lastCollectionId;
    // The playlists mode keeps the node that buildExplorer() chose, so the last folder is not
    // reopened there.
    if (last && m_mode == LibraryScreenMode::folders) {
        QCoro::Task<> reopening = reopenCollection(*last);
        QCoro::connect(std::move(reopening), this, [] {});
    }
    rebuildContents();
    applyLayout();
}

// The watch is dropped before the first wait, so changes under the former root start no pass in
// the meantime. Each call takes a new generation: with calls 4 and 5 under way, call 4 finds 4 !=
// 5 when it resumes and ends. An unconfirmed root is neither read nor watched.
QCoro::Task<> LibraryScreen::watchLibraryRoot(QString rootPath)
{
    m_watch->disarm();
    const quint64 generation = ++m_watchGeneration;
    QPointer<LibraryScreen> self(this);
    QCoro::Task<bool> confirming = m_services.roots->isConfirmed(rootPath);
    const bool confirmed = co_await confirming;
    if (!self || generation != m_watchGeneration || !confirmed)
        co_return;
    // A root that is no folder marks the storage offline and leaves the watch disarmed, so the
    // next look comes with the next change of root or another explicit pass.
    if (!QFileInfo(rootPath).isDir()) {
        m_state->setStorageOffline(true);
        co_return;
    }
    QCoro::Task<> first = reconcileLibrary(false);
    co_await first;
    // Only the watch of the newest root of a shown screen is armed.
    if (!self || generation != m_watchGeneration)
        co_return;
    if (!m_watch->arm(rootPath))
        appLogger().warning(QStringLiteral("Library filesystem watcher unavailable: ") + m_watch->armError());
}

// One pass over the library: a pending folder deletion is dealt with first, then discovery reads
// the root, and completed files are checked again if the root was reached. The services and the
// path are copied to locals before the first wait, so the steps up to the QPointer check do not
// read the screen's members.
QCoro::Task<> LibraryScreen::reconcileLibrary(bool notify)
{
    QPointer<LibraryScreen> self(this);
    ++m_reconciliations;
    std::shared_ptr<LibraryFolderDeletionService> deletion = m_services.deletion;
    std::shared_ptr<LibraryDiscoveryService> discovery = m_services.discovery;
    const QString rootPath = root();
    if (deletion) {
        QCoro::Task<bool> recovering = deletion->recoverPendingDelete();
        co_await recovering;
    }
    QCoro::Task<LibraryDiscoveryReport> passing = discovery->reconcile(rootPath);
    const LibraryDiscoveryReport report = co_await passing;
    if (!self)
        co_return;
    m_state->setStorageOffline(report.rootUnavailable);
    if (!report.rootUnavailable && m_services.revalidateCompletedFiles) {
        QCoro::Task<> revalidating = m_services.revalidateCompletedFiles();
        co_await revalidating;
        if (!self)
            co_return;
    }
    // Folders found since the last pass join the watch here. In the first pass of
    // watchLibraryRoot() the watch is still disarmed, so this does nothing and arm() follows.
    m_watch->rearm();
    if (notify) {
        // Folders and media are counted together: 2 new collections and 5 new files are reported
        // as 7. An unavailable root is tested first, so its message wins over the numbers.
        const qint64 added = report.collectionsAdded + report.mediaAdded;
        if (report.rootUnavailable)
            AppSnackBar::info(this, lx(QStringLiteral("storageOfflineShort")));
        else if (added > 0)
            AppSnackBar::info(this, lxp(QStringLiteral("newItemsAdded"), added));
        else
            AppSnackBar::info(this, lx(QStringLiteral("libraryUpToDate")));
    }
    Q_EMIT reconciled();
}

// ---- layout and events

int LibraryScreen::compactInspectorRoom() const
{
    // Part of the panel covers the side padding, which the contents do not use; they give up the
    // rest plus 8 of clearance. A panel 400 wide over a padding of 16 takes 392 from them.
    return std::max(0, LibraryCompactInspector::panelWidth(width()) - sidePadding() + 8);
}

int LibraryScreen::sidePadding() const
{
    return int(libraryScreenSidePadding(window()->width()));
}

// Derives visibility, widths and margins from the members rather than from what changed, so a
// caller sets a member and then calls this. m_layout is worked out first because the steps after
// it read it. The widgets must have been built.
void LibraryScreen::applyLayout()
{
    // The panes share what the side padding leaves; the padding follows the window's width.
    const double available = std::max(0, width() - 2 * sidePadding());
    // itemById() looks through the loaded page alone, so an inspected item that is not on it
    // counts as none.
    const bool hasInspected = m_inspectedItemId && itemById(*m_inspectedItemId).has_value();
    m_layout = libraryExplorerLayout(available, m_treeWidth, m_inspectorWidth, m_inspectorOpen, hasInspected);
    // The compact inspector's panel takes its room from the contents beside it (below); the rows
    // are laid out for what is left, so the name keeps its room rather than the kind and size.
    if (m_compactInspector->isOpen()) {
        // With 1000 for the contents and 392 under the panel, 608 remain, which is below 760, so
        // the rows take their narrow form although the full width would not ask for it.
        m_layout.contentWidth -= compactInspectorRoom();
        m_layout.narrowContent = m_layout.contentWidth < 760;
    }
    // The table's rows take one line or two as the contents' width asks.
    m_contentsPane->setNarrow(m_layout.narrowContent);
    // Rows are rebuilt only when their form has to change. The rebuilding() test keeps a layout
    // call that arrives during a rebuild from starting another, and a page not yet loaded gets its
    // form when it arrives.
    if (m_layout.narrowContent != m_contentsPane->rowsCompact() && !m_contentsPane->rebuilding() && m_itemsLoaded) {
        rebuildContents();
        m_contentsPane->fitCards();
    }
    const int padding = sidePadding();
    layout()->setContentsMargins(padding, 4, padding, 12);
    m_progress->setVisible(m_operationRunning);
    m_recoveryBanner->setVisible(m_unresolved > 0);
    if (m_unresolved > 0)
        setLibraryBannerText(m_recoveryText, lxp(QStringLiteral("fileOperationsNeedAttention"), m_unresolved));
    m_offlineBanner->setVisible(m_state->storageOffline());
    // An empty optional does not equal false, so the banner stays hidden until a check or an
    // attempt to recreate the folder has answered.
    m_unavailableBanner->setVisible(std::holds_alternative<LibraryCollectionSelection>(m_state->selection()) &&
                                    m_selectedFolderAvailable == false);
    for (const auto& [box, gap] : m_bannerGaps) {
        // isHidden() tells whether the box was hidden explicitly. isVisible() would also be false
        // while the screen itself is not yet shown, and the gap of a banner due to appear would
        // stay closed. A spacer does not announce changeSize(), so the layout has to be
        // invalidated.
        const int height = box->isHidden() ? 0 : 8;
        if (gap->sizeHint().height() != height) {
            gap->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
            layout()->invalidate();
        }
    }
    m_foldersToggle->setVisible(m_layout.compact);
    if (m_layout.compact) {
        if (m_collectionsPaneOpen) {
            // Out of the row's layout, the tree floats over the contents and is placed by hand.
            // The scrim is raised first and the tree after it; the other way round the scrim would
            // cover the tree and take its clicks.
            m_mainRow->layout()->removeWidget(m_treePane);
            m_scrim->setGeometry(m_mainRow->rect());
            m_scrim->show();
            m_scrim->raise();
            m_treePane->setParent(m_mainRow);
            m_treePane->setObjectName(QStringLiteral("library_compact_collections_pane"));
            // A raised surface (elevation 12) in the card colour of the dark theme or the light
            // theme's surface; set again at each layout, so a theme switched live repaints it.
            const AppThemeData theme = AppTheme::installed();
            QPalette surface = m_treePane->palette();
            surface.setColor(QPalette::Window, QColor::fromRgb(theme.brightness == Brightness::dark ? AppColors::homeDarkCardBg()
                                                                                                    : theme.scheme.surface));
            m_treePane->setPalette(surface);
            m_treePane->setAutoFillBackground(true);
            // Made once and kept while the tree floats. The wide layout clears it with
            // setGraphicsEffect(nullptr), which also deletes it.
            if (!m_treePane->graphicsEffect()) {
                auto* raised = new QGraphicsDropShadowEffect(m_treePane);
                raised->setColor(QColor(0, 0, 0, 51));
                raised->setOffset(0, 6);
                raised->setBlurRadius(36);
                m_treePane->setGraphicsEffect(raised);
            }
            m_treePane->setGeometry(0, 49, 286, std::max(0, m_mainRow->height() - 49));
            m_treePane->show();
            m_treePane->raise();
        } else {
            m_scrim->hide();
            m_treePane->hide();
        }
    } else {
        m_collectionsPaneOpen = false;
        m_scrim->hide();
        // The object name doubles as the record of whether the tree was floating. The floating
        // look is undone and the tree put back at index 0 only on the way from compact to wide,
        // not at every layout.
        if (m_treePane->objectName() != QStringLiteral("library_collections_pane")) {
            m_treePane->setObjectName(QStringLiteral("library_collections_pane"));
            m_treePane->setAutoFillBackground(false);
            m_treePane->setPalette(QPalette());
            m_treePane->setGraphicsEffect(nullptr);
            static_cast<QHBoxLayout*>(m_mainRow->layout())->insertWidget(0, m_treePane);
        }
        m_treePane->setFixedWidth(int(m_treeWidth));
        m_treePane->show();
    }
    m_treeHandle->setVisible(!m_layout.compact);
    // The compact inspector holds the panel while it is open, at the end side of the screen: the
    // contents give up that room rather than lie under it.
    if (!m_compactInspector->isOpen()) {
        m_inspector->setFixedWidth(int(m_inspectorWidth));
        m_inspector->setVisible(m_layout.showInspector);
    }
    m_inspectorHandle->setVisible(m_layout.showInspector && !m_compactInspector->isOpen());
    const int underPanel = m_compactInspector->isOpen() ? compactInspectorRoom() : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // These margins go by left and right, not by reading direction, so in a right-to-left layout
    // the room for the panel is kept on the left.
    m_contentsPane->layout()->setContentsMargins(rtl ? underPanel : 0, 8, rtl ? 0 : underPanel, 0);
    m_search->setMaximumWidth(m_layout.compactToolbar ? 220 : 280);
    showSearchControls();
    // What is left for the toolbar, with 7 for the width of each grip shown. A screen 1200 wide
    // with padding 16, a tree of 280 and an inspector of 320 leaves 1168, then 881, then 554.
    int column = width() - 2 * padding;
    if (!m_layout.compact)
        column -= int(m_treeWidth) + 7;
    if (m_layout.showInspector && !m_compactInspector->isOpen())
        column -= int(m_inspectorWidth) + 7;
    fitToolbar(column);
    // While the storage is offline the tree takes no drops. eventFilter() tests the same state
    // again, for a drag already under way when it changes.
    const bool writable = !m_state->storageOffline();
    m_tree->setAcceptDrops(writable);
    m_tree->viewport()->setAcceptDrops(writable);
}

void LibraryScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(AppTheme::installed().brightness == Brightness::dark ? AppColors::darkBg()
                                                                                                  : AppColors::lightBase()));
}

void LibraryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void LibraryScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another theme or font gives the texts other widths. The buttons inside are restyled after the
    // screen is told, so the row is fitted again once they have their new sizes.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        applyLayout();
        // A style and a font change in one turn both come through here; the flag lets one refit
        // wait in the queue instead of two. It is cleared before that refit runs, so a change
        // raised by it can queue the next.
        if (!m_refitQueued) {
            m_refitQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_refitQueued = false;
                    applyLayout();
                },
                Qt::QueuedConnection);
        }
    }
    // The palette can change before the toolbar is built, when there is nothing to draw anew yet;
    // the toggle stands for the whole toolbar here.
    if (event->type() == QEvent::PaletteChange && m_searchToggle) {
        retintToolbar();
        retintTones();
        // The rows' picture boxes and the preview's ground are in the theme's tones too.
        if (m_itemsLoaded && !m_contentsPane->rebuilding())
            rebuildContents();
        m_inspector->retintPreview();
    }
}

void LibraryScreen::retintTones()
{
    const AppThemeData theme = AppTheme::installed();
    for (QWidget* box : {m_recoveryBanner, m_offlineBanner, m_unavailableBanner}) {
        const QString named = box->property("bannerTone").toString();
        // The recovery's tone is the theme's tertiary colour (an eight-digit name would put the
        // alpha first and read as another colour, so the channels are written out).
        const QColor tone = named == QLatin1String("warning") ? QColor::fromRgba(installedRole(&AppSemanticColors::warning))
                            : named == QLatin1String("error") ? QColor::fromRgba(theme.scheme.error)
                                                              : QColor::fromRgba(theme.scheme.tertiary);
        // The alpha is written as a number from 0 to 255: 0.45 becomes 114.75 and is rounded to
        // 115, and 0.40 becomes 102.
        const auto rgba = [&tone](double alpha) {
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg(tone.red())
                .arg(tone.green())
                .arg(tone.blue())
                .arg(int(std::lround(alpha * 255)));
        };
        // The selector names the box, so its labels and button do not take on the fill and the
        // border.
        box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                               .arg(box->objectName(), rgba(box->property("bannerFill").toDouble()),
                                    rgba(box->property("bannerEdge").toDouble())));
        if (auto* glyph = box->findChild<QLabel*>(box->objectName() + QStringLiteral("_icon")))
            glyph->setPixmap(AppIcon::icon(box->property("bannerIcon").toString(), QColor(tone.rgb()), 18).pixmap(18, 18));
    }
    const QColor primary = QColor::fromRgba(theme.scheme.primary);
    if (m_treePane)
        m_treePane->retint();
    m_recoveryRetry->setIcon(AppIcon::icon(QStringLiteral("refresh"), primary, 17));
    m_recreateButton->setIcon(AppIcon::icon(QStringLiteral("create_new_folder"), primary, 17));
    // Built after the banners: drawn here again once a theme is switched.
    if (m_contentsPane)
        m_contentsPane->retintSelectedCount(primary);
    if (auto* emptyIcon = findChild<QLabel*>(QStringLiteral("library_empty_icon")))
        emptyIcon->setPixmap(AppIcon::icon(QStringLiteral("video_library"), QColor::fromRgba(theme.roles.textMuted), 48)
                                 .pixmap(48, 48));
}

// Sees events of the scrim, the tree, its viewport and the two contents views before they do.
// Returning true keeps an event from its widget; what no branch takes goes on to the base class.
// m_tree is read for events of other widgets too, so buildTreePane() has to set it before it
// installs this filter.
bool LibraryScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        m_collectionsPaneOpen = false;
        applyLayout();
        return true;
    }
    if (watched == m_tree->viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                          event->type() == QEvent::Drop || event->type() == QEvent::DragLeave)) {
        // The node under an accepted drag is bordered in the accent until the drag leaves it.
        const auto markDropTarget = [this](const QString& id) {
            // A drag sends many moves over one node; the comparison repaints the tree only when
            // the marked node changes.
            if (m_tree->property("libraryDropKey").toString() != id) {
                m_tree->setProperty("libraryDropKey", id);
                m_tree->viewport()->update();
            }
        };
        // Handled before the cast below: QDragLeaveEvent does not derive from QDropEvent, while
        // the enter, move and drop events do.
        if (event->type() == QEvent::DragLeave) {
            markDropTarget(QString());
            m_dragExpand.reset();
            m_dragExpandId.clear();
            return true;
        }
        auto* drag = static_cast<QDropEvent*>(event);
        const QModelIndex target = m_tree->indexAt(drag->position().toPoint());
        // The key is read from column 0 whichever column the pointer is over.
        const QString id = target.siblingAtColumn(0).data(kNodeRole).toString();
        // The ids come as text, one to a line. A drag without this data gives an empty list, which
        // is refused below, so files dragged in from elsewhere are not taken for library items.
        const QStringList ids =
            QString::fromUtf8(drag->mimeData()->data(kMediaIdsMime)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const bool accepts = !m_state->storageOffline() && !ids.isEmpty() && target.isValid() &&
                             !id.startsWith(kSystemPrefix) && id != kTreeEmptyLineId;
        if (!accepts) {
            markDropTarget(QString());
            m_dragExpand.reset();
            m_dragExpandId.clear();
            drag->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            markDropTarget(QString());
            m_dragExpand.reset();
            m_dragExpandId.clear();
            drag->acceptProposedAction();
            // A drop on the root node passes nullopt, which stands for no collection; a drop on a
            // folder passes its id.
            QCoro::Task<> moving =
                moveItems(ids, id == kRootNodeId ? std::nullopt : std::optional<QString>(id));
            QCoro::connect(std::move(moving), this, [] {});
            return true;
        }
        markDropTarget(id);
        scheduleDragExpand(id);
        drag->acceptProposedAction();
        return true;
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress && handleCollectionKey(static_cast<QKeyEvent*>(event)))
        return true;
    if ((watched == m_table || watched == m_grid) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            clearSelection();
            return true;
        }
        // Enter opens the focused media item, as a double click does, or the focused folder; F2 and
        // Delete rename and delete a focused folder.
        const QModelIndex current = watched == m_table ? m_table->currentIndex() : m_grid->currentIndex();
        const int kind = current.isValid() ? current.data(kKindRole).toInt() : 0;
        const QString id = current.isValid() ? current.data(kNodeRole).toString() : QString();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (kind == kItemRow) {
                openItem(id);
                return true;
            }
            if (kind == kFolderRow) {
                selectNode(LibraryCollectionSelection{id}, false);
                return true;
            }
        }
        // With a modifier held, F2 and Delete do not act on the folder and go on to the tests
        // below.
        if (kind == kFolderRow && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_F2 || key->key() == Qt::Key_Delete)) {
            QCoro::Task<> running = key->key() == Qt::Key_F2 ? renameCollection(id) : deleteCollection(id);
            QCoro::connect(std::move(running), this, [] {});
            return true;
        }
        // The context-menu key and Shift+F10 choose the focused element as a right click would and
        // open its menu at its centre.
        if (current.isValid() && (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))) {
            auto* view = static_cast<QAbstractItemView*>(watched);
            // An item already in the selection keeps the whole selection, so the menu acts on all
            // of it; one outside becomes the only one chosen. A focused folder leaves the
            // selection alone.
            if (kind == kItemRow && !selectedItemIds().contains(id))
                selectItems({id});
            showContentsMenu(view->visualRect(current).center());
            return true;
        }
        if (key->matches(QKeySequence::SelectAll)) {
            selectAllItems();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryScreen::scheduleDragExpand(const QString& nodeId)
{
    // Hovering a closed node with dragged items opens it after a moment, counted from the first
    // hover over that node.
    if (m_treePane->isOpen(nodeId))
        return;
    // Without this test each move over the node would start the delay again, and a pointer that
    // does not rest would never open it.
    if (m_dragExpandId == nodeId && m_dragExpand && m_dragExpand->isActive())
        return;
    m_dragExpandId = nodeId;
    m_dragExpand = m_services.clock ? m_services.clock->callAfter(kDragExpandDelay, this, [this] {
        // The id is emptied before anything else, so a later hover over the same node can be
        // scheduled again. The node may have been opened by hand during the delay, hence the
        // second isOpen() test. Without a clock nothing is scheduled and nodes do not open by
        // hovering.
        const QString id = std::exchange(m_dragExpandId, QString());
        if (id.isEmpty() || m_treePane->isOpen(id))
            return;
        m_treePane->openNode(id);
    })
                                    : nullptr;
}

// ---- navigation

void LibraryScreen::selectNode(const LibraryNodeSelection& selection, bool closePane)
{
    // In the folders mode the playlists node hands over to openPlaylists() and returns before
    // anything changes, so the current folder stays chosen. Where no such callback was supplied,
    // the node is selected like the others.
    if (const auto* node = std::get_if<LibrarySystemSelection>(&selection);
        node && node->node == LibrarySystemNode::playlists && m_mode == LibraryScreenMode::folders &&
        m_services.openPlaylists) {
        m_services.openPlaylists();
        return;
    }
    m_navigator.selectNode(selection);
    clearSelection();
    if (closePane)
        m_collectionsPaneOpen = false;
    // The folder is marked to stay open before refreshTree() hands the folders to the tree again.
    // Its id is stored too, and restorePreferences() reopens it when a screen is next built in the
    // folders mode.
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection)) {
        m_treePane->keepOpen(c->collectionId);
        if (m_services.preferences)
            saveLibraryLastCollection(*m_services.preferences, c->collectionId);
    }
    refreshTree();
    applyLayout();
}

void LibraryScreen::setGridView(bool grid)
{
    // The other view shows what was chosen in this one.
    markSelected(selectedItemIds());
    m_gridView = grid;
    m_contentsPane->setGridView(grid);
    if (m_services.preferences)
        saveLibraryViewMode(*m_services.preferences, grid);
    rebuildContents();
}

// Looks through the rows of the loaded page alone, so an id from another page gives nullopt. The
// result is a copy and outlives the next replacement of m_items.
std::optional<LibraryMediaItem> LibraryScreen::itemById(const QString& id) const
{
    for (const LibraryMediaItem& item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

std::optional<LibraryCollection> LibraryScreen::collectionById(const QString& id) const
{
    for (const LibraryCollection& c : m_collections) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

// The library says what went wrong in words alone: a plain notice that goes by itself.
void LibraryScreen::showError(const QString& message) { AppSnackBar::plain(this, message); }

// ---- asynchronous steps: member coroutines, so that their arguments live in their frames

QCoro::Task<> LibraryScreen::reconcileQuietly()
{
    // A pass that the watch started has no one to report to but the log.
    try {
        QCoro::Task<> reconciling = reconcileLibrary(false);
        co_await reconciling;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Library reconciliation failed"), exceptionText(e));
    }
}

// With again false it shows the report already there, if there is one, and does not wait; with
// true it runs the recovery once more. When that fails, m_unresolved and its banner keep their
// last value.
QCoro::Task<> LibraryScreen::readRecovery(bool again)
{
    if (!m_services.recovery)
        co_return;
    QPointer<LibraryScreen> self(this);
    std::shared_ptr<LibraryRecovery> recovery = m_services.recovery;
    // Opening the screen replays nothing: the program's start does that, in its order, and the
    // screen shows the report it left (or the one that arrives later).
    if (!again) {
        if (recovery->last()) {
            m_unresolved = recovery->last()->unresolved;
            applyLayout();
        }
        Q_EMIT recoveryReported();
        co_return;
    }
    try {
        QCoro::Task<LibraryRecoveryReport> reading = recovery->rerun();
        const LibraryRecoveryReport report = co_await reading;
        if (!self)
            co_return;
        m_unresolved = report.unresolved;
        applyLayout();
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Library recovery failed"), exceptionText(e));
    }
    // Sent after a failure as well. The pointer is tested again because an exception skips the
    // check inside the try block, and the screen may have gone by then.
    if (self)
        Q_EMIT recoveryReported();
}

// Dragging the tree's grip widens the tree; dragging the inspector's towards the contents widens
// the inspector.
void LibraryScreen::dragPane(bool tree, int distance)
{
    // The inspector lies on the far side of its grip, so the distance is subtracted: -20 takes it
    // from 300 to 320. The tree stays within 220 to 420 and the inspector within 280 to 480.
    // Storing the result is left to persistPaneWidths().
    if (tree)
        m_treeWidth = std::clamp(m_treeWidth + distance, 220.0, 420.0);
    else
        m_inspectorWidth = std::clamp(m_inspectorWidth - distance, 280.0, 480.0);
    applyLayout();
}

void LibraryScreen::persistPaneWidths()
{
    if (m_services.preferences)
        saveLibraryPaneWidths(*m_services.preferences, m_treeWidth, m_inspectorWidth);
}

QCoro::Task<> LibraryScreen::recreateCollectionDirectory(QString id)
{
    // Bringing back a folder the database already holds needs no write gate: the folder was made under this
    // root once, and the repository refuses a path that leaves it.
    QPointer<LibraryScreen> self(this);
    // The root is read when the request is made; what comes after the wait uses self, once it is
    // known to be alive.
    QCoro::Task<Result<void>> task = self->m_services.repository->recreateCollectionDirectory(id, self->root());
    const Result<void> result = co_await task;
    if (!self)
        co_return;
    if (result.isFailure())
        self->showError(libraryFailureText(*result.exceptionOrNull()));
    else
        AppSnackBar::plain(self, lx(QStringLiteral("folderRecreated")));
    self->m_selectedFolderAvailable = result.isSuccess();
    self->applyLayout();
}

QCoro::Task<> LibraryScreen::checkCollectionDirectory(QString id)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<Result<bool>> task = self->m_services.repository->isCollectionDirectoryAvailable(id, self->root());
    const Result<bool> available = co_await task;
    if (!self)
        co_return;
    // The selection may have moved on during the wait. An answer about a folder no longer chosen
    // is dropped, or its banner would appear over another one; the signal still goes out with the
    // id that was asked about.
    const auto* still = std::get_if<LibraryCollectionSelection>(&self->m_state->selection());
    if (still && still->collectionId == id) {
        // Only a folder known to be gone is called unavailable; a check that failed says nothing.
        self->m_selectedFolderAvailable = available.isSuccess() ? *available.dataOrNull() : true;
        self->applyLayout();
    }
    Q_EMIT self->collectionDirectoryChecked(id);
}

// Reads the collections itself, because the watch behind m_collections may not have delivered yet.
// A stored id that is no longer among them, or a failed read, leaves the selection as it is.
QCoro::Task<> LibraryScreen::reopenCollection(QString last)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<Result<QList<LibraryCollection>>> task = self->m_services.repository->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await task;
    if (!self || collections.isFailure())
        co_return;
    for (const LibraryCollection& c : *collections.dataOrNull()) {
        if (c.id == last) {
            self->selectNode(LibraryCollectionSelection{c.id}, false);
            break;
        }
    }
}

LibraryContentsPane* LibraryScreen::buildContents()
{
    auto* pane = new LibraryContentsPane(m_column);
    pane->setGridView(m_gridView);
    // Both views are kept for eventFilter(), which tells by these pointers whose key press it sees
    // and which current index to use.
    m_table = pane->rowsView();
    m_grid = pane->cardsView();
    m_table->installEventFilter(this);
    m_grid->installEventFilter(this);
    connect(pane, &LibraryContentsPane::itemPressed, this, &LibraryScreen::chooseItemByPress);
    connect(pane, &LibraryContentsPane::itemOpened, this, [this](const QString& id) { openItem(id); });
    connect(pane, &LibraryContentsPane::folderOpened, this,
            [this](const QString& id) { selectNode(LibraryCollectionSelection{id}, false); });
    // A plain click where the inline inspector does not fit opens the compact one.
    connect(pane, &LibraryContentsPane::itemClickedAlone, this, [this](const QString& id) {
        if (!m_layout.inspectorFits)
            showCompactInspector(id);
    });
    connect(pane, &LibraryContentsPane::selectionChanged, this, [this](const QStringList& ids) {
        // Exactly one chosen item is inspected. With none, or with two or more, the inspected item
        // is cleared and the inspector closes.
        m_inspectedItemId = ids.size() == 1 ? std::optional<QString>(ids.front()) : std::nullopt;
        m_inspectorOpen = ids.size() == 1;
        refreshToolbar();
        applyLayout();
    });
    connect(pane, &LibraryContentsPane::menuRequested, this, &LibraryScreen::showContentsMenu);
    connect(pane, &LibraryContentsPane::fileActionsRequested, this, [this](const QString& id, const QPoint& at) {
        QMenu menu(this);
        addFileActions(menu, id);
        menu.exec(at);
    });
    connect(pane, &LibraryContentsPane::addFilesRequested, this,
            [this] { QCoro::connect(importMedia(false, std::nullopt), this, [] {}); });
    connect(pane, &LibraryContentsPane::clearSearchRequested, this, [this] {
        // The field and the state are both cleared, and the page goes back to 0 because the old
        // number counted through the search results.
        m_search->clear();
        m_state->setSearch(QString());
        m_state->setPage(0);
    });
    connect(pane, &LibraryContentsPane::previousPageRequested, this, [this] {
        // The chosen rows belong to the page being left, so they are let go before the page
        // changes.
        clearSelection();
        m_state->setPage(std::max<qint64>(0, m_state->page() - 1));
    });
    connect(pane, &LibraryContentsPane::nextPageRequested, this, [this] {
        clearSelection();
        const qint64 next = m_state->page() + 1;
        // While the count is unknown the next page is taken unclamped; the count handler in
        // subscribeItems() corrects it when the number arrives.
        m_state->setPage(m_countLoaded ? clampLibraryPageToItemCount(next, m_itemCount) : next);
    });
    return pane;
}

void LibraryScreen::rebuildContents()
{
    // The pane gets the whole picture at once and keeps no link to these members, so this has to
    // run after a change to any of them. While m_itemsLoaded is false, items may still hold the
    // rows of the page before.
    LibraryContentsPage page;
    page.items = m_items;
    page.folders = childCollections();
    page.directCounts = m_directCounts;
    page.loaded = m_itemsLoaded;
    page.error = m_itemsError;
    page.countLoaded = m_countLoaded;
    page.itemCount = m_itemCount;
    page.page = m_state->page();
    page.searchActive = m_state->searchActive();
    m_contentsPane->showPage(std::move(page));
    if (m_itemsLoaded && !m_itemsError)
        showViewToggle();
}

LibraryFolderTree* LibraryScreen::buildTreePane()
{
    auto* pane = new LibraryFolderTree(m_state, this);
    m_tree = pane->view();
    m_treeModel = pane->model();
    // Both are watched because drags arrive at the viewport and key presses at the view itself.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    connect(pane, &LibraryFolderTree::nodeChosen, this,
            [this](const LibraryNodeSelection& selection, bool closePane) { selectNode(selection, closePane); });
    connect(pane, &LibraryFolderTree::newFolderRequested, this, [this] {
        QCoro::Task<> creating = createCollection(std::nullopt);
        QCoro::connect(std::move(creating), this, [] {});
    });
    connect(pane, &LibraryFolderTree::menuRequested, this, &LibraryScreen::showTreeMenu);
    connect(pane, &LibraryFolderTree::folderActionsRequested, this, [this](const QString& id, QToolButton* button) {
        QMenu menu(this);
        addCollectionActions(menu, id);
        // The menu opens under the button. From right to left their right edges meet: a button 24
        // wide and a menu 180 wide give an offset of 24 - 180 = -156.
        const bool rtl = button->layoutDirection() == Qt::RightToLeft;
        menu.exec(button->mapToGlobal(QPoint(rtl ? button->width() - menu.sizeHint().width() : 0, button->height())));
    });
    return pane;
}

void LibraryScreen::refreshTree()
{
    m_treePane->showFolders(m_collections, m_totals, libraryRootLabel(root()));
}

LibraryInspectorPane* LibraryScreen::buildInspector()
{
    // Without an askTag prompt the pane gets nullopt; calling an empty std::function would throw.
    auto* pane = new LibraryInspectorPane(
        {m_services.repository, m_services.clock, m_services.metadata,
         [this](QWidget* parent) { return m_services.prompts.askTag ? m_services.prompts.askTag(parent) : std::nullopt; }},
        m_mainRow);
    connect(pane, &LibraryInspectorPane::moveRequested, this,
            [this](const QString& id) { QCoro::connect(moveItemsToAskedFolder({id}), this, [] {}); });
    connect(pane, &LibraryInspectorPane::copyPathRequested, this, [this](const QString& id) { copyItemPath(id); });
    connect(pane, &LibraryInspectorPane::closeRequested, this, [this] { closeInspector(); });
    connect(pane, &LibraryInspectorPane::openRequested, this, [this](const QString& id) { openItem(id); });
    connect(pane, &LibraryInspectorPane::relinkRequested, this, [this](const QString& id) {
        // A relinked item leaves the compact inspector.
        QCoro::connect(relinkItem(id), this, [this](bool relinked) {
            if (relinked && m_compactInspector->isOpen())
                m_compactInspector->close();
        });
    });
    connect(pane, &LibraryInspectorPane::addToPlaylistRequested, this,
            [this](const QString& id) { QCoro::connect(addItemsToPlaylist({id}), this, [] {}); });
    connect(pane, &LibraryInspectorPane::revealRequested, this,
            [this](const QString& id) { QCoro::connect(openItemFolder(id), this, [] {}); });
    return pane;
}

void LibraryScreen::refreshInspector()
{
    // No inspected item and one that is not on the loaded page look the same to the pane: both
    // give nullopt.
    m_inspector->showItem(m_inspectedItemId ? itemById(*m_inspectedItemId) : std::nullopt);
}

void LibraryScreen::revealItemDetails(const QString& mediaId)
{
    if (!itemById(mediaId))
        return;
    selectItems({mediaId});
    // The inline inspector is opened only where it fits. applyLayout() works out m_layout afresh,
    // so the test after it goes by the new value, and the compact inspector takes over when there
    // is no room.
    m_inspectorOpen = m_layout.inspectorFits;
    applyLayout();
    if (!m_layout.inspectorFits)
        showCompactInspector(mediaId);
}

void LibraryScreen::showCompactInspector(const QString& mediaId)
{
    m_inspectedItemId = mediaId;
    refreshInspector();
    // applyLayout() fixed the pane's width, which sets its minimum and maximum alike. Both are
    // released before the pane is lent, or it could not take the width of the compact panel.
    m_inspector->setMinimumWidth(0);
    m_inspector->setMaximumWidth(QWIDGETSIZE_MAX);
    m_compactInspector->open(m_inspector);
    // Called after open(), because it is isOpen() that makes the contents give up the room under
    // the panel.
    applyLayout();
}

void LibraryScreen::closeInspector()
{
    // Closing the compact inspector ends in its closed handler, which takes the panel back, clears
    // m_inspectorOpen and lays out, so nothing is left to do here.
    if (m_compactInspector->isOpen()) {
        m_compactInspector->close();
        return;
    }
    m_inspectorOpen = false;
    applyLayout();
}


} // namespace tarvo
