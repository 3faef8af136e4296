/*
 * Draws the library explorer: a folder tree, a toolbar, a paged list or grid, and an inspector.
 * Selection, search, filter, sort and page live in a shared LibraryExplorerState; a change of its
 * query replaces the item and count watches, whose signals refill m_items and m_itemCount and
 * redraw the contents. Size, flags and services decide what is visible, and applyLayout puts most
 * of that into effect. Folder, import and move commands pass ensureWritableLibraryRoot before they
 * write, ask through replaceable prompts, then await a service. Coroutines hold a QPointer to the
 * screen, which may be destroyed while they wait.
 */
#include "features/library/presentation/library_screen.h"

#include "core/errors/app_exception.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/library/presentation/library_annotations_panel.h"
#include "features/library/presentation/library_compact_inspector.h"
#include "features/library/presentation/library_refusal_text.h"
#include "features/library/presentation/library_root_watch.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Collection ids stand in the same tree role as these two markers. An id equal to the first or
// starting with the second would be read as a built-in node, so neither text may occur as a
// collection id.
const QString kRootNodeId = QStringLiteral("__library_root__");
const QString kSystemPrefix = QStringLiteral("__system__");
// In the tree this role holds a node id for nodeIdOf and selectionOfNode. In the table and the
// grid it holds a collection id or a media id, and kKindRole tells which of the two it is.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kFolderRow = 1;
constexpr int kItemRow = 2;

QString lx(const QString& key, const TrNamedArgs& named = {}) { return l10n(QStringLiteral("library.") + key, named); }

// The count does two jobs: it picks the plural form of the language and fills the {count} place in
// the text.
QString lxp(const QString& key, qint64 count)
{
    return Localization::instance().plural(QStringLiteral("library.") + key, count,
                                           {{QStringLiteral("count"), QString::number(count)}});
}

QString systemNodeId(LibrarySystemNode node) { return kSystemPrefix + QString::number(int(node)); }

// The reverse of selectionOfNode. All files is given the id of the root row, so that selecting the
// whole library highlights the root and needs no system row of its own in the tree.
QString nodeIdOf(const LibraryNodeSelection& selection)
{
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection))
        return c->collectionId;
    const LibrarySystemNode node = std::get<LibrarySystemSelection>(selection).node;
    return node == LibrarySystemNode::allFiles ? kRootNodeId : systemNodeId(node);
}

// Turns a tree row's id back into a selection. The two markers are tested first; whatever is left
// is taken as a collection id without looking it up, so the id may belong to a collection that is
// gone.
LibraryNodeSelection selectionOfNode(const QString& id)
{
    if (id == kRootNodeId)
        return LibrarySystemSelection{LibrarySystemNode::allFiles};
    // The digits after the prefix are the enum value that systemNodeId wrote: "__system__2"
    // becomes the node with value 2. These ids are made afresh whenever the tree is drawn, so
    // renumbering the enum does not break them.
    if (id.startsWith(kSystemPrefix))
        return LibrarySystemSelection{LibrarySystemNode(id.mid(kSystemPrefix.size()).toInt())};
    return LibraryCollectionSelection{id};
}

QString systemNodeLabel(LibrarySystemNode node)
{
    switch (node) {
    case LibrarySystemNode::allFiles: return lx(QStringLiteral("allFiles"));
    case LibrarySystemNode::recent: return lx(QStringLiteral("recent"));
    case LibrarySystemNode::unsorted: return lx(QStringLiteral("unsorted"));
    case LibrarySystemNode::playlists: return lx(QStringLiteral("playlists"));
    }
    return {};
}

// Video is what remains when an item is neither image nor audio, so an item of an unknown kind is
// also labelled video.
QString itemKind(const LibraryMediaItem& item)
{
    if (item.isImage())
        return l10n(QStringLiteral("navigation.image"));
    if (item.isAudio())
        return lx(QStringLiteral("audio"));
    return lx(QStringLiteral("video"));
}

// Written by the table's mimeData and looked for by eventFilter when something is dragged over the
// tree. Both sides use this one constant; a drag without the format is refused there.
const QString kMediaIdsMime = QStringLiteral("application/x-pelkin-library-media-ids");

// Rows dragged out of the contents carry their media ids, one a line.
class LibraryContentsTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    // Offers the media ids as the one drag format, in place of the item data that a QTableWidget
    // offers by default.
    QStringList mimeTypes() const override { return {kMediaIdsMime}; }
    // The view hands over the cells of the selected rows, four to a row. Taking column 0 alone
    // gives one id a row, and the kind test leaves folder rows out, so a mixed selection drags its
    // media files and no folders.
    QMimeData* mimeData(const QList<QTableWidgetItem*>& cells) const override
    {
        QStringList ids;
        for (QTableWidgetItem* cell : cells) {
            if (cell->column() == 0 && cell->data(kKindRole).toInt() == kItemRow)
                ids << cell->data(kNodeRole).toString();
        }
        // With a null result the view starts no drag at all, which is what happens when nothing
        // but folders is selected.
        if (ids.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        // The drop side splits at the same line break, so an id must not contain one.
        data->setData(kMediaIdsMime, ids.join(QLatin1Char('\n')).toUtf8());
        return data;
    }
};

// A cell that shows its text as one left-to-right run while the layout reads right to left, and
// gives a screen reader the text itself: the isolate marks only order what is drawn, and a reader
// would otherwise spell them out or trip over them in a name.
QTableWidgetItem* leftToRightCell(const QString& text, const QIcon& icon = {})
{
    auto* cell = new QTableWidgetItem(icon, leftToRightRun(text));
    cell->setData(Qt::AccessibleTextRole, text);
    return cell;
}

// The kind a probe names ("Video", "Audio", "Image") in the language shown.
QString mediaKindText(const QString& kind)
{
    if (kind == QStringLiteral("Audio"))
        return lx(QStringLiteral("audio"));
    if (kind == QStringLiteral("Image"))
        return l10n(QStringLiteral("navigation.image"));
    if (kind == QStringLiteral("Video"))
        return lx(QStringLiteral("video"));
    return kind;
}

QToolButton* libraryIconButton(QWidget* parent, const QString& objectName, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(false);
    b->setFixedSize(40, 40);
    return b;
}

} // namespace

namespace {

// "Process exited with code N", then the trimmed error output (else the standard output) when
// either says something.
QString libraryProcessErrorMessage(const ProcessResult& result)
{
    // For example, exit code 3 with "no handler" and a line break on the error output gives
    // "Process exited with code 3: no handler". If the error output is blank, the standard output
    // takes its place.
    QString text = QStringLiteral("Process exited with code %1").arg(result.exitCode);
    const QString detail =
        result.stderrText.trimmed().isEmpty() ? result.stdoutText.trimmed() : result.stderrText.trimmed();
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

} // namespace

// The prompts made here block until the user answers and run an event loop meanwhile, in which the
// screen can be destroyed. Callers therefore test their QPointer again after a prompt returns.
// Cancelling gives none, false or an empty path, depending on the return type.
LibraryScreenPrompts LibraryScreenPrompts::dialogs()
{
    LibraryScreenPrompts p;
    p.askName = [](QWidget* parent, QString title, QString initial) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, title, lx(QStringLiteral("folderName")), QLineEdit::Normal,
                                                   initial, &ok);
        if (!ok)
            return std::nullopt;
        // OK on an empty field gives an empty name and not none, so createCollection and
        // renameCollection reject blank names themselves.
        return name;
    };
    p.confirm = [](QWidget* parent, QString title, QString message) {
        return QMessageBox::question(parent, title, message) == QMessageBox::Yes;
    };
    p.chooseDeleteMode = [](QWidget* parent, QString title, QString message) -> std::optional<LibraryFolderDeleteMode> {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        box.addButton(l10n(QStringLiteral("common.cancel")), QMessageBox::RejectRole);
        QPushButton* toParent = box.addButton(lx(QStringLiteral("moveContentsToParent")), QMessageBox::ActionRole);
        QPushButton* ifEmpty = box.addButton(lx(QStringLiteral("deleteIfEmpty")), QMessageBox::ActionRole);
        QPushButton* everything = box.addButton(lx(QStringLiteral("deleteEverything")), QMessageBox::DestructiveRole);
        box.exec();
        // The buttons added above with own texts have no standard code to switch on, so the
        // clicked one is recognised by its pointer. Cancel and Escape match none of the three and
        // end in the empty answer.
        if (box.clickedButton() == toParent)
            return LibraryFolderDeleteMode::moveContentsToParent;
        if (box.clickedButton() == ifEmpty)
            return LibraryFolderDeleteMode::emptyOnly;
        if (box.clickedButton() == everything)
            return LibraryFolderDeleteMode::deleteContents;
        return std::nullopt;
    };
    // The choices are pairs of id and label. The labels are shown, the id is returned, and callers
    // use an empty id for the library root; this differs from none, which means cancelled.
    p.chooseTarget = [](QWidget* parent, QString title,
                        QList<std::pair<QString, QString>> choices) -> std::optional<QString> {
        QStringList labels;
        for (const auto& [id, label] : choices)
            labels << label;
        bool ok = false;
        const QString chosen = QInputDialog::getItem(parent, title, title, labels, 0, false, &ok);
        if (!ok)
            return std::nullopt;
        const qsizetype index = labels.indexOf(chosen);
        return index >= 0 ? std::optional<QString>(choices[index].first) : std::nullopt;
    };
    p.chooseImportMode = [](QWidget* parent, QString title, QString message) -> std::optional<LibraryImportMode> {
        QDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("library_import_mode_dialog"));
        dialog.setWindowTitle(title);
        dialog.setModal(true);
        auto* column = new QVBoxLayout(&dialog);
        column->setContentsMargins(24, 24, 16, 16);
        column->setSpacing(16);
        auto* heading = new QLabel(title, &dialog);
        heading->setTextFormat(Qt::PlainText);
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        heading->setFont(headingFont);
        column->addWidget(heading);
        auto* text = new QLabel(message, &dialog);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), &dialog);
        cancel->setObjectName(QStringLiteral("library_import_cancel"));
        cancel->setProperty("variant", QStringLiteral("text"));
        cancel->setAutoDefault(false);
        auto* move = new QPushButton(lx(QStringLiteral("move")), &dialog);
        move->setObjectName(QStringLiteral("library_import_move"));
        move->setProperty("variant", QStringLiteral("outlined"));
        move->setAutoDefault(false);
        auto* copy = new QPushButton(lx(QStringLiteral("copy")), &dialog);
        copy->setObjectName(QStringLiteral("library_import_copy"));
        copy->setProperty("variant", QStringLiteral("filled"));
        copy->setDefault(true);
        actions->addWidget(cancel);
        actions->addWidget(move);
        actions->addWidget(copy);
        column->addLayout(actions);
        // Remains empty unless Move or Copy writes to it, so Cancel, Escape and closing the window
        // give the same result.
        std::optional<LibraryImportMode> answer;
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        QObject::connect(move, &QPushButton::clicked, &dialog, [&dialog, &answer] {
            answer = LibraryImportMode::move;
            dialog.accept();
        });
        QObject::connect(copy, &QPushButton::clicked, &dialog, [&dialog, &answer] {
            answer = LibraryImportMode::copy;
            dialog.accept();
        });
        // Focus and default both rest on Copy, so that pressing Enter at once leaves the user's
        // own files where they are. Move has to be chosen on purpose.
        copy->setFocus(Qt::OtherFocusReason);
        dialog.exec();
        return answer;
    };
    p.pickFiles = [](QWidget* parent) {
        QStringList patterns;
        for (const QString& ext : LibraryDiscoveryService::mediaExtensions())
            patterns << QLatin1Char('*') + ext;
        // Sorting keeps the filter's text independent of the order in which the extensions are
        // handed out. The result has the form Qt expects, a label and then patterns in brackets,
        // such as "Media files (*.mkv *.mp4)".
        patterns.sort();
        return QFileDialog::getOpenFileNames(parent, lx(QStringLiteral("addFiles")), QString(),
                                             lx(QStringLiteral("mediaFiles")) + QStringLiteral(" (") +
                                                 patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    };
    p.pickFolder = [](QWidget* parent) { return QFileDialog::getExistingDirectory(parent, lx(QStringLiteral("addFolder"))); };
    // The filter merely narrows what the file dialog lists. A name can be typed past it, so
    // relinkItem tests the extension again on the file it gets back.
    p.pickRelinkFile = [](QWidget* parent) {
        QStringList patterns;
        for (const QString& ext : LibraryDiscoveryService::mediaExtensions())
            patterns << QLatin1Char('*') + ext;
        patterns.sort();
        return QFileDialog::getOpenFileName(parent, lx(QStringLiteral("locateFile")), QString(),
                                            lx(QStringLiteral("mediaFiles")) + QStringLiteral(" (") +
                                                patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    };
    return p;
}

// The state must be given: the navigator is bound to it by reference here, and the code below uses
// it without a null test.
LibraryScreen::LibraryScreen(LibraryScreenServices services, LibraryScreenMode mode, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_mode(mode), m_state(m_services.state), m_navigator(*m_state)
{
    setObjectName(mode == LibraryScreenMode::folders ? QStringLiteral("library-screen")
                                                     : QStringLiteral("library-screen-playlists"));
    m_watch = new LibraryRootWatch(m_services.clock, this);
    // A signal handler cannot await, so the coroutine is started and then tied to this screen with
    // an empty callback. The same pattern is used for the other coroutines started from signals,
    // timers and menus.
    connect(m_watch, &LibraryRootWatch::reconcileDue, this, [this] {
        QCoro::Task<> running = reconcileQuietly();
        QCoro::connect(std::move(running), this, [] {});
    });
    // Comes before the connections and subscriptions below, because their handlers write to the
    // widgets built here. It also ends with the first retranslate, which fills texts, tree and
    // contents.
    buildExplorer();
    // A change of selection, page, search, scope, filter or sort reaches the contents through this
    // one signal: subscribeItems drops the old watches and asks for the new query.
    connect(m_state.get(), &LibraryExplorerState::queryChanged, this, [this] { subscribeItems(); });
    connect(m_state.get(), &LibraryExplorerState::storageOfflineChanged, this, [this] { applyLayout(); });
    connect(m_state.get(), &LibraryExplorerState::folderSearchChanged, this, [this] { applyFolderFilter(); });
    connect(&Localization::instance(), &Localization::languageChanged, this, [this] { retranslate(); });
    // Optional. When given, a new root restarts the watch on that folder; a run still going for
    // the previous root notices this by its generation number.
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
        // Preferences are read before the watch starts, so the stored sort and view mode are in
        // place when the first reconciliation brings changes. The timer has this screen as its
        // context, so it does not fire once the screen is destroyed.
        restorePreferences();
        QCoro::Task<> watching = watchLibraryRoot(root());
        QCoro::connect(std::move(watching), this, [] {});
    });
}

LibraryScreen::~LibraryScreen() = default;

// Without the callback the root is the empty path. The callback is asked anew on each call, so a
// root changed in the settings is seen by the next command without being passed along.
QString LibraryScreen::root() const { return m_services.libraryRoot ? m_services.libraryRoot() : QString(); }

// ---- building

void LibraryScreen::buildExplorer()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 12);
    outer->setSpacing(0);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("library_operation_progress"));
    // A range from 0 to 0 makes the bar a busy indicator. The operations report no progress of
    // their own, just their end.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    m_progress->hide();
    outer->addWidget(m_progress);

    // Builds a hidden banner above the main row. The label is handed back through the reference
    // parameter, so the call itself fills m_offlineText or m_unavailableText; applyLayout later
    // decides about showing the box, and retranslate sets the words.
    auto banner = [this, outer](const QString& name, QStyle::StandardPixmap icon, QLabel*& text, const QString& colour) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                               .arg(name, colour + QStringLiteral("1a"), colour + QStringLiteral("73")));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto* glyph = new QLabel(box);
        glyph->setPixmap(style()->standardIcon(icon).pixmap(18, 18));
        row->addWidget(glyph);
        text = new QLabel(box);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        outer->addSpacing(8);
        outer->addWidget(box);
        box->hide();
        return box;
    };
    m_offlineBanner = banner(QStringLiteral("library_storage_offline"), QStyle::SP_DriveNetIcon, m_offlineText,
                             QStringLiteral("#b45309"));
    m_unavailableBanner = banner(QStringLiteral("library_collection_unavailable"), QStyle::SP_DirClosedIcon,
                                 m_unavailableText, QStringLiteral("#dc2626"));
    m_recreateButton = new QPushButton(m_unavailableBanner);
    m_recreateButton->setObjectName(QStringLiteral("library_recreate_collection_directory"));
    m_recreateButton->setFlat(true);
    // The cast relies on the banner lambda giving its box a QHBoxLayout. Another layout type there
    // would make this line undefined behaviour. The button lands after the stretched text, at the
    // end of the row.
    static_cast<QHBoxLayout*>(m_unavailableBanner->layout())->addWidget(m_recreateButton);
    connect(m_recreateButton, &QPushButton::clicked, this, [this] {
        // The selection is read at the time of the click. The banner stays the same widget for
        // whichever folder is selected, so it has no folder id of its own.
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
    row->setSpacing(6);
    m_treePane = buildTreePane();
    row->addWidget(m_treePane);
    m_column = new QWidget(m_mainRow);
    // The toolbar's controls never hold the window wider: the layout's widths decide what shows.
    m_column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    column->addWidget(buildContents(), 1);
    row->addWidget(m_column, 1);
    m_inspector = buildInspector();
    row->addWidget(m_inspector);
    outer->addWidget(m_mainRow, 1);

    // A child of the main row but not in its layout, so it can cover the row. applyLayout gives it
    // its geometry when the folder pane opens over the contents, and eventFilter takes a press on
    // it as closing the pane.
    m_scrim = new QWidget(m_mainRow);
    m_scrim->setObjectName(QStringLiteral("library_collections_scrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 92);"));
    m_scrim->setCursor(Qt::PointingHandCursor);
    m_scrim->installEventFilter(this);
    m_scrim->hide();

    m_compactInspector = new LibraryCompactInspector(this);
    // The compact inspector borrows m_inspector while open. On closing, the panel must go back to
    // the end of the row, where it was built, or the inline inspector would have no place. The
    // flag is cleared so that applyLayout does not show it there at once.
    connect(m_compactInspector, &LibraryCompactInspector::closed, this, [this](QWidget* panel) {
        static_cast<QHBoxLayout*>(m_mainRow->layout())->addWidget(panel);
        m_inspectorOpen = false;
        applyLayout();
    });

    // The selection is set before retranslate draws the tree, so the playlists row is highlighted
    // from the start. queryChanged is not connected yet; the constructor subscribes for this
    // selection itself.
    if (m_mode == LibraryScreenMode::playlists)
        m_state->setSelection(LibrarySystemSelection{LibrarySystemNode::playlists});
    // Stands last because it writes to nearly every widget made above and rebuilds the tree, the
    // breadcrumb and the contents.
    retranslate();
}

QWidget* LibraryScreen::buildTreePane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("library_collections_pane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_folderFilter = new QLineEdit(pane);
    m_folderFilter->setObjectName(QStringLiteral("library_folder_filter"));
    m_folderFilter->setClearButtonEnabled(true);
    // Set before the connection below, so that showing the stored filter does not write it back
    // into the state.
    m_folderFilter->setText(m_state->folderSearch());
    connect(m_folderFilter, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setFolderSearch(text); });
    column->addWidget(m_folderFilter);
    m_tree = new QTreeWidget(pane);
    m_tree->setObjectName(QStringLiteral("library_tree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setStretchLastSection(false);
    // The name column takes the free width and the count column just what its numbers need.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setAcceptDrops(true);
    // Qt delivers drag and drop events for an item view to its viewport, not to the view, so the
    // filter has to sit there for eventFilter to see them.
    m_tree->viewport()->installEventFilter(this);
    // A click passes true and so closes the folder pane of a narrow window, since the user has
    // picked a folder. Moving with the keys, below, passes false and leaves the pane open for the
    // next key.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!m_rebuilding && item)
            selectNode(selectionOfNode(item->data(0, kNodeRole).toString()), true);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Keys move the current row; the node follows it once the view has finished the key, as
        // selecting draws the tree again.
        if (m_rebuilding || !item || !m_tree->hasFocus())
            return;
        // The id is copied out here because the item does not survive until the timer fires if the
        // tree is rebuilt in between; rebuildTree deletes the rows it replaces.
        const QString id = item->data(0, kNodeRole).toString();
        QTimer::singleShot(0, this, [this, id] { selectNode(selectionOfNode(id), false); });
    });
    // rebuildTree throws the rows away, so the open ones are remembered by id in m_expanded. The
    // handler also runs for rows opened from code: folders that the filter opens are remembered
    // too, and stay open when the filter is cleared.
    connect(m_tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { m_expanded.insert(item->data(0, kNodeRole).toString()); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { m_expanded.remove(item->data(0, kNodeRole).toString()); });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &LibraryScreen::showTreeMenu);
    column->addWidget(m_tree, 1);
    return pane;
}

QWidget* LibraryScreen::buildToolbar()
{
    auto* bar = new QWidget(m_column);
    bar->setObjectName(QStringLiteral("library-toolbar"));
    bar->setMinimumHeight(70);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(16, 8, 16, 8);
    rows->setSpacing(6);

    auto* first = new QHBoxLayout();
    first->setSpacing(6);
    m_foldersToggle = new QPushButton(bar);
    m_foldersToggle->setObjectName(QStringLiteral("library_collections_toggle"));
    m_foldersToggle->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    // The button just flips the flag. Where the pane goes, and whether the scrim appears with it,
    // is left to applyLayout.
    connect(m_foldersToggle, &QPushButton::clicked, this, [this] {
        m_collectionsPaneOpen = !m_collectionsPaneOpen;
        applyLayout();
    });
    first->addWidget(m_foldersToggle);
    m_breadcrumb = new QWidget(bar);
    m_breadcrumb->setObjectName(QStringLiteral("library_breadcrumb"));
    m_breadcrumbRow = new QHBoxLayout(m_breadcrumb);
    m_breadcrumbRow->setContentsMargins(0, 0, 0, 0);
    m_breadcrumbRow->setSpacing(2);
    first->addWidget(m_breadcrumb, 1);
    m_selectionCount = new QLabel(bar);
    m_selectionCount->setObjectName(QStringLiteral("library_selection_count"));
    m_selectionCount->setStyleSheet(QStringLiteral("font-weight: 500;"));
    // The count and the breadcrumb have the same stretch and share one place: refreshToolbar shows
    // the first while media files are selected and the second otherwise.
    first->addWidget(m_selectionCount, 1);
    m_back = libraryIconButton(bar, QStringLiteral("library_back"), QStyle::SP_ArrowBack);
    // The selection is cleared if the navigator really moved. Going back with no history keeps the
    // selected rows.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_navigator.goBack())
            clearSelection();
    });
    first->addWidget(m_back);
    m_up = libraryIconButton(bar, QStringLiteral("library_up"), QStyle::SP_ArrowUp);
    connect(m_up, &QToolButton::clicked, this, [this] {
        m_navigator.goUp(m_collections);
        clearSelection();
    });
    first->addWidget(m_up);
    rows->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    m_addSelectionToPlaylist =
        libraryIconButton(bar, QStringLiteral("library_add_selection_to_playlist"), QStyle::SP_FileDialogNewFolder);
    // The text replaces the icon that libraryIconButton set; TextOnly keeps the icon from being
    // drawn. retranslate adds an accessible name, as a plus sign alone says little to a screen
    // reader.
    m_addSelectionToPlaylist->setText(QStringLiteral("+"));
    m_addSelectionToPlaylist->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_addSelectionToPlaylist, &QToolButton::clicked, this, [this] {
        QCoro::connect(addItemsToPlaylist(selectedItemIds()), this, [] {});
    });
    second->addWidget(m_addSelectionToPlaylist);
    m_moveSelection = libraryIconButton(bar, QStringLiteral("library_move_selection"), QStyle::SP_FileDialogToParent);
    connect(m_moveSelection, &QToolButton::clicked, this, [this] {
        QCoro::Task<> moving = moveSelectedItems();
        QCoro::connect(std::move(moving), this, [] {});
    });
    second->addWidget(m_moveSelection);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("library_search"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(280);
    m_search->setFixedHeight(40);
    m_search->setText(m_state->search());
    // The old page number belongs to the old result list, so it is set to 0 before the new text.
    // Starting on page 4 of a search with two pages would ask for rows that do not exist.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearSelection();
        m_state->setPage(0);
        m_state->setSearch(text);
    });
    second->addWidget(m_search);
    m_scope = new QComboBox(bar);
    m_scope->setObjectName(QStringLiteral("library_search_scope"));
    m_scope->setFixedHeight(40);
    // activated is sent for a choice by the user, not when code fills the box or sets its index.
    // retranslate depends on this: it empties and refills the boxes without changing the state.
    // Index 1 is the second entry added there.
    connect(m_scope, &QComboBox::activated, this, [this](int index) {
        clearSelection();
        m_state->setPage(0);
        m_state->setScope(index == 1 ? LibrarySearchScope::allFolders : LibrarySearchScope::currentFolder);
    });
    second->addWidget(m_scope);
    second->addStretch(1);
    m_refresh = libraryIconButton(bar, QStringLiteral("library_refresh"), QStyle::SP_BrowserReload);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        QCoro::Task<> refreshing = refreshLibrary();
        QCoro::connect(std::move(refreshing), this, [] {});
    });
    second->addWidget(m_refresh);
    m_filter = new QComboBox(bar);
    m_filter->setObjectName(QStringLiteral("library_media_filter"));
    m_filter->setFixedHeight(40);
    // The index is cast straight to the enum, so the order of the entries in retranslate has to
    // match the order of LibraryMediaFilter's values. Inserting an entry in one place calls for
    // the same in the other.
    connect(m_filter, &QComboBox::activated, this, [this](int index) {
        clearSelection();
        m_state->setPage(0);
        m_state->setFilter(LibraryMediaFilter(index));
    });
    second->addWidget(m_filter);
    m_sort = new QComboBox(bar);
    m_sort->setObjectName(QStringLiteral("library_sort"));
    m_sort->setFixedHeight(40);
    // As with the filter, the index is the enum value and the entries must keep its order. The
    // choice is also stored when there is a preferences store; restorePreferences reads it back at
    // the next start.
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        clearSelection();
        m_state->setPage(0);
        m_state->setSort(LibrarySort(index));
        if (m_services.preferences)
            saveLibrarySort(*m_services.preferences, LibrarySort(index));
    });
    second->addWidget(m_sort);
    m_viewToggle = libraryIconButton(bar, QStringLiteral("library_view_toggle"), QStyle::SP_FileDialogListView);
    connect(m_viewToggle, &QToolButton::clicked, this, [this] { setGridView(!m_gridView); });
    second->addWidget(m_viewToggle);
    m_newFolder = new QPushButton(bar);
    m_newFolder->setObjectName(QStringLiteral("library_new_folder"));
    m_newFolder->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_newFolder->setFixedHeight(40);
    // No parent is named, so createCollection puts the new folder into the collection selected at
    // that moment, or at the top when a system node is selected.
    connect(m_newFolder, &QPushButton::clicked, this, [this] {
        QCoro::Task<> creating = createCollection(std::nullopt);
        QCoro::connect(std::move(creating), this, [] {});
    });
    second->addWidget(m_newFolder);
    m_add = libraryIconButton(bar, QStringLiteral("library_add_media"), QStyle::SP_FileIcon);
    m_add->setPopupMode(QToolButton::InstantPopup);
    // Empty for now. retranslate fills it, as the actions carry texts in the shown language.
    auto* addMenu = new QMenu(m_add);
    m_add->setMenu(addMenu);
    second->addWidget(m_add);
    rows->addLayout(second);
    return bar;
}

QWidget* LibraryScreen::buildContents()
{
    auto* box = new QWidget(m_column);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    // Holds the table, the grid and the empty label, of which one is on show. rebuildContents
    // fills table and grid with the same rows, so switching the view needs no new query.
    m_contentsStack = new QStackedWidget(box);
    m_table = new LibraryContentsTable(box);
    m_table->setObjectName(QStringLiteral("library_contents_table"));
    m_table->setColumnCount(4);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The kind, size and date show whole in every language (a page holds few rows); the name
    // takes what is left.
    for (const int column : {1, 2, 3})
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows can be dragged out but nothing can be dropped on the table; the target is the folder
    // tree, where eventFilter handles the drop.
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    // Lets eventFilter take Escape and Select All from the table before the view acts on them
    // itself. The grid gets the same filter.
    m_table->installEventFilter(this);
    m_grid = new QListWidget(box);
    m_grid->setObjectName(QStringLiteral("library_contents_grid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setGridSize(QSize(150, 110));
    m_grid->setIconSize(QSize(48, 48));
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->installEventFilter(this);
    m_empty = new QLabel(box);
    m_empty->setObjectName(QStringLiteral("library_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_contentsStack->addWidget(m_table);
    m_contentsStack->addWidget(m_grid);
    m_contentsStack->addWidget(m_empty);
    column->addWidget(m_contentsStack, 1);

    // Shared by table and grid: opening a folder row goes into that folder, opening a media row
    // hands the file to openItem. A kind that is neither does nothing.
    auto activate = [this](int kind, const QString& id) {
        if (kind == kFolderRow)
            selectNode(LibraryCollectionSelection{id}, false);
        else if (kind == kItemRow)
            openItem(id);
    };
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this, activate](int row, int) {
        // Id and kind are kept in column 0, so the first cell of the row is asked whichever cell
        // was clicked. An empty cell is skipped.
        if (QTableWidgetItem* cell = m_table->item(row, 0))
            activate(cell->data(kKindRole).toInt(), cell->data(kNodeRole).toString());
    });
    connect(m_grid, &QListWidget::itemDoubleClicked, this, [activate](QListWidgetItem* cell) {
        activate(cell->data(kKindRole).toInt(), cell->data(kNodeRole).toString());
    });
    auto selectionChanged = [this] {
        // rebuildContents, selectItems and clearSelection change the selection from code under
        // this flag. Without it they would come back in here for each step with a half-finished
        // selection.
        if (m_rebuilding)
            return;
        const QStringList ids = selectedItemIds();
        // One selected media file becomes the inspected one. None or several clear it, since the
        // inspector describes a single file. Folder rows are not counted: a folder and one file
        // selected together still inspect the file.
        m_inspectedItemId = ids.size() == 1 ? std::optional<QString>(ids.front()) : std::nullopt;
        m_inspectorOpen = ids.size() == 1;
        refreshToolbar();
        applyLayout();
    };
    connect(m_table, &QTableWidget::itemSelectionChanged, this, selectionChanged);
    // A plain click where the inline inspector does not fit opens the compact one.
    auto clicked = [this](int kind, const QString& id) {
        // A click with Ctrl or Shift is building up a selection and must not be covered by a
        // panel. The last test makes sure that the clicked file is the one selected row, for
        // example after a click that left others selected.
        if (kind == kItemRow && !m_layout.inspectorFits && QGuiApplication::keyboardModifiers() == Qt::NoModifier &&
            selectedItemIds() == QStringList{id})
            showCompactInspector(id);
    };
    connect(m_table, &QTableWidget::cellClicked, this, [this, clicked](int row, int) {
        if (QTableWidgetItem* cell = m_table->item(row, 0))
            clicked(cell->data(kKindRole).toInt(), cell->data(kNodeRole).toString());
    });
    connect(m_grid, &QListWidget::itemClicked, this, [clicked](QListWidgetItem* card) {
        clicked(card->data(kKindRole).toInt(), card->data(kNodeRole).toString());
    });
    connect(m_grid, &QListWidget::itemSelectionChanged, this, selectionChanged);
    connect(m_table, &QTableWidget::customContextMenuRequested, this, &LibraryScreen::showContentsMenu);
    connect(m_grid, &QListWidget::customContextMenuRequested, this, &LibraryScreen::showContentsMenu);

    auto* pager = new QHBoxLayout();
    pager->addStretch(1);
    // The pager's arrows point back and on in the reading direction.
    m_prevPage = libraryIconButton(box, QStringLiteral("library_page_previous"), QStyle::SP_ArrowLeft);
    // The arrow icon is wrapped so that it turns round in a right-to-left layout; the button
    // itself keeps its meaning of one page back.
    m_prevPage->setIcon(AppIcon::followingDirection(m_prevPage->icon()));
    m_pageLabel = new QLabel(box);
    m_pageLabel->setObjectName(QStringLiteral("library_page_label"));
    m_nextPage = libraryIconButton(box, QStringLiteral("library_page_next"), QStyle::SP_ArrowRight);
    m_nextPage->setIcon(AppIcon::followingDirection(m_nextPage->icon()));
    // Pages count from 0 in the state. The lower bound matters when clicks arrive before the
    // button is disabled at the first page.
    connect(m_prevPage, &QToolButton::clicked, this, [this] {
        clearSelection();
        m_state->setPage(std::max<qint64>(0, m_state->page() - 1));
    });
    connect(m_nextPage, &QToolButton::clicked, this, [this] {
        clearSelection();
        // The clamp uses the last count that arrived. Stepping on from the last page therefore
        // stays on it instead of asking for an empty one.
        m_state->setPage(clampLibraryPageToItemCount(m_state->page() + 1, m_itemCount));
    });
    pager->addWidget(m_prevPage);
    pager->addWidget(m_pageLabel);
    pager->addWidget(m_nextPage);
    column->addLayout(pager);
    return box;
}

QWidget* LibraryScreen::buildInspector()
{
    auto* pane = new QWidget(m_mainRow);
    pane->setObjectName(QStringLiteral("library_inline_inspector"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    m_inspectorTitle = new QLabel(pane);
    m_inspectorTitle->setObjectName(QStringLiteral("library_inspector_title"));
    m_inspectorTitle->setWordWrap(true);
    m_inspectorTitle->setTextFormat(Qt::PlainText);
    m_inspectorTitle->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    head->addWidget(m_inspectorTitle, 1);
    m_inspectorClose = libraryIconButton(pane, QStringLiteral("library_inspector_close"), QStyle::SP_TitleBarCloseButton);
    // Goes through closeInspector because the same panel, with this same button, may be sitting in
    // the compact inspector.
    connect(m_inspectorClose, &QToolButton::clicked, this, [this] { closeInspector(); });
    head->addWidget(m_inspectorClose);
    column->addLayout(head);
    m_inspectorFacts = new QLabel(pane);
    m_inspectorFacts->setObjectName(QStringLiteral("library_inspector_facts"));
    m_inspectorFacts->setTextFormat(Qt::PlainText);
    m_inspectorFacts->setWordWrap(true);
    column->addWidget(m_inspectorFacts);
    m_inspectorMedia = new QLabel(pane);
    m_inspectorMedia->setObjectName(QStringLiteral("library_inspector_media"));
    m_inspectorMedia->setTextFormat(Qt::PlainText);
    m_inspectorMedia->setWordWrap(true);
    column->addWidget(m_inspectorMedia);
    m_inspectorOpenButton = new QPushButton(pane);
    m_inspectorOpenButton->setObjectName(QStringLiteral("library_inspector_open"));
    m_inspectorRevealButton = new QPushButton(pane);
    m_inspectorRevealButton->setObjectName(QStringLiteral("library_inspector_reveal"));
    m_inspectorCopyButton = new QPushButton(pane);
    m_inspectorCopyButton->setObjectName(QStringLiteral("library_inspector_copy_path"));
    m_inspectorLocateButton = new QPushButton(pane);
    m_inspectorLocateButton->setObjectName(QStringLiteral("library_inspector_locate"));
    m_inspectorPlaylistButton = new QPushButton(pane);
    m_inspectorPlaylistButton->setObjectName(QStringLiteral("library_inspector_add_to_playlist"));
    for (QPushButton* b : {m_inspectorOpenButton, m_inspectorRevealButton, m_inspectorCopyButton,
                           m_inspectorLocateButton, m_inspectorPlaylistButton})
        column->addWidget(b);
    // The id is read when the button is pressed and copied into the coroutine, so a change of
    // selection while the file dialog is open does not redirect the relinking to another file.
    connect(m_inspectorLocateButton, &QPushButton::clicked, this, [this] {
        // A relinked item leaves the compact inspector.
        if (m_inspectedItemId)
            QCoro::connect(relinkItem(*m_inspectedItemId), this, [this](bool relinked) {
                if (relinked && m_compactInspector->isOpen())
                    m_compactInspector->close();
            });
    });
    connect(m_inspectorPlaylistButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            QCoro::connect(addItemsToPlaylist({*m_inspectedItemId}), this, [] {});
    });
    // An empty place kept above the stretch. refreshInspector puts the annotations panel of the
    // current file in it and deletes that panel when another file is inspected.
    m_annotationsSlot = new QVBoxLayout();
    column->addLayout(m_annotationsSlot);
    connect(m_inspectorOpenButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            openItem(*m_inspectedItemId);
    });
    connect(m_inspectorRevealButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            revealItem(*m_inspectedItemId);
    });
    connect(m_inspectorCopyButton, &QPushButton::clicked, this, [this] {
        if (m_inspectedItemId)
            copyItemPath(*m_inspectedItemId);
    });
    column->addStretch(1);
    pane->hide();
    return pane;
}

// Sets the words again after a language change and also serves as the last step of building, so a
// text needs just this one place. Rows and facts hold translated words, dates and sizes as well,
// hence the rebuilds at the end.
void LibraryScreen::retranslate()
{
    m_offlineText->setText(lx(QStringLiteral("storageOfflineBody")));
    m_unavailableText->setText(lx(QStringLiteral("collectionFolderUnavailable")));
    m_recreateButton->setText(lx(QStringLiteral("recreateFolder")));
    m_folderFilter->setPlaceholderText(lx(QStringLiteral("filterFolders")));
    m_foldersToggle->setText(lx(QStringLiteral("folders")));
    m_back->setToolTip(l10n(QStringLiteral("common.back")));
    m_up->setToolTip(lx(QStringLiteral("upOneLevel")));
    m_moveSelection->setToolTip(lx(QStringLiteral("moveSelected")));
    m_addSelectionToPlaylist->setToolTip(lx(QStringLiteral("addSelectedToPlaylist")));
    m_addSelectionToPlaylist->setAccessibleName(lx(QStringLiteral("addSelectedToPlaylist")));
    m_search->setPlaceholderText(lx(QStringLiteral("searchLibrary")));
    // Emptying a box loses its current entry. The entries are added in enum order, and the lines
    // further down put the index back from the state, where the choice really lives.
    m_scope->clear();
    m_scope->addItems({lx(QStringLiteral("currentFolder")), lx(QStringLiteral("allFolders"))});
    m_scope->setToolTip(lx(QStringLiteral("searchScope")));
    m_refresh->setToolTip(lx(QStringLiteral("refreshLibrary")));
    m_filter->clear();
    // In the order of LibraryMediaFilter's values, as the handler in buildToolbar casts the index
    // to the enum.
    m_filter->addItems({lx(QStringLiteral("allMedia")), lx(QStringLiteral("video")), lx(QStringLiteral("audio")),
                        l10n(QStringLiteral("navigation.image")), lx(QStringLiteral("available")),
                        lx(QStringLiteral("missing"))});
    m_filter->setToolTip(lx(QStringLiteral("filterMedia")));
    m_sort->clear();
    // In the order of LibrarySort's values, for the same reason.
    m_sort->addItems({lx(QStringLiteral("recentlyModified")), lx(QStringLiteral("nameAscending")),
                      lx(QStringLiteral("largestFirst"))});
    m_sort->setToolTip(lx(QStringLiteral("sortLibrary")));
    m_newFolder->setText(lx(QStringLiteral("newFolder")));
    m_newFolder->setToolTip(lx(QStringLiteral("newFolder")));
    for (const auto& [button, key] : {std::pair{m_prevPage, QStringLiteral("playlistExecution.previousPage")},
                                      std::pair{m_nextPage, QStringLiteral("playlistExecution.nextPage")}}) {
        button->setToolTip(l10n(key));
        button->setAccessibleName(l10n(key));
    }
    m_add->setToolTip(lx(QStringLiteral("addToLibrary")));
    QMenu* addMenu = m_add->menu();
    // Removes the actions of the previous language; without this, a language change would add the
    // two entries once more.
    addMenu->clear();
    addMenu->addAction(lx(QStringLiteral("addFiles")), this, [this] {
        QCoro::Task<> importing = importMedia(false, std::nullopt);
        QCoro::connect(std::move(importing), this, [] {});
    });
    addMenu->addAction(lx(QStringLiteral("addFolder")), this, [this] {
        QCoro::Task<> importing = importMedia(true, std::nullopt);
        QCoro::connect(std::move(importing), this, [] {});
    });
    m_table->setHorizontalHeaderLabels({lx(QStringLiteral("name")), lx(QStringLiteral("type")),
                                        lx(QStringLiteral("size")), lx(QStringLiteral("modified"))});
    m_inspectorOpenButton->setText(lx(QStringLiteral("open")));
    m_inspectorRevealButton->setText(lx(QStringLiteral("showInFolder")));
    m_inspectorCopyButton->setText(lx(QStringLiteral("copyPath")));
    m_inspectorLocateButton->setText(lx(QStringLiteral("locateFile")));
    m_inspectorPlaylistButton->setText(lx(QStringLiteral("addToPlaylist")));
    m_inspectorClose->setToolTip(lx(QStringLiteral("closeInspector")));
    // The three indices come from the state after the boxes were refilled. Setting them from code
    // does not send activated, so nothing is written back and no query is started.
    m_scope->setCurrentIndex(int(m_state->scope()));
    m_filter->setCurrentIndex(int(m_state->filter()));
    m_sort->setCurrentIndex(int(m_state->sort()));
    // The direction is set on the screen itself and before the rebuilds, since the breadcrumb
    // chooses its chevrons by the application's direction.
    setLayoutDirection(QGuiApplication::layoutDirection());
    rebuildTree();
    rebuildBreadcrumb();
    rebuildContents();
    refreshToolbar();
    refreshInspector();
}

// ---- data

void LibraryScreen::subscribeCollections()
{
    // Folder names and direct counts come from two watches in either order. Both handlers compute
    // the totals again from the newest of each, so it does not matter which one reports first.
    m_collectionsWatch = m_services.repository->watchCollections();
    connect(m_collectionsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_collections = value.value<QList<LibraryCollection>>();
        // The repository counts the files lying directly in a collection; the totals derived here
        // are what the tree and the folder rows show.
        m_totals = libraryCollectionTotals(m_collections, m_directCounts);
        rebuildTree();
        rebuildBreadcrumb();
        rebuildContents();
        Q_EMIT collectionsLoaded();
    });
    m_countsWatch = m_services.repository->watchCollectionDirectCounts();
    connect(m_countsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_directCounts = value.value<QHash<QString, qint64>>();
        m_totals = libraryCollectionTotals(m_collections, m_directCounts);
        rebuildTree();
        rebuildContents();
    });
    // Started after the handlers are connected, so the first value cannot be missed even if it is
    // sent during start().
    m_collectionsWatch->start();
    m_countsWatch->start();
}

void LibraryScreen::subscribeItems()
{
    // Keeps rebuildContents from saying that the folder is empty while the rows of the new query
    // are still on their way. The old rows stay in m_items until the first answer.
    m_itemsLoaded = false;
    // Assigning here drops the previous watch, and with it the connection of its handler, so a
    // late answer to the old query cannot fill the list.
    m_itemsWatch = m_state->itemsWatch(*m_services.repository, m_collections);
    connect(m_itemsWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_items = value.value<QList<LibraryMediaItem>>();
        m_itemsLoaded = true;
        rebuildContents();
        // The inspected file may have changed or left the page, so the inspector is filled again
        // from the new rows before the layout decides whether it still has something to show.
        refreshInspector();
        applyLayout();
        Q_EMIT itemsLoaded();
    });
    m_countWatch = m_state->countWatch(*m_services.repository, m_collections);
    connect(m_countWatch.get(), &LibraryWatch::changed, this, [this](const QVariant& value) {
        m_itemCount = value.toLongLong();
        // If files vanish, the current page can lie past the end: with the single row of the last
        // page removed, that page no longer exists and the clamp gives the one before it.
        const qint64 clamped = clampLibraryPageToItemCount(m_state->page(), m_itemCount);
        if (clamped != m_state->page()) {
            // A new page resubscribes, which deletes this watch: not inside its own signal.
            QTimer::singleShot(0, this, [this, clamped] {
                clearSelection();
                m_state->setPage(clamped);
            });
            // No redraw for a page that is about to be left; the new subscription brings rows and
            // count for the clamped page.
            return;
        }
        rebuildContents();
    });
    m_itemsWatch->start();
    m_countWatch->start();
    rebuildBreadcrumb();
    refreshToolbar();
    // None means not known yet. The banner asks for false, so it stays hidden until
    // checkCollectionDirectory has answered for the folder now selected.
    m_selectedFolderAvailable.reset();
    // A collection stands for a real directory that may have been removed outside the app, so it
    // is looked for whenever the query changes. System nodes have no directory to check.
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection())) {
        QCoro::Task<> checking = checkCollectionDirectory(c->collectionId);
        QCoro::connect(std::move(checking), this, [] {});
    }
    applyLayout();
}

void LibraryScreen::restorePreferences()
{
    // Without a store the values set at construction stay, and nothing needs to be redrawn.
    if (!m_services.preferences)
        return;
    const LibraryExplorerPreferences prefs = readLibraryExplorerPreferences(*m_services.preferences);
    m_gridView = prefs.gridView;
    m_treeWidth = prefs.treeWidth;
    m_inspectorWidth = prefs.inspectorWidth;
    // Skipped when equal, so that an unchanged sort does not touch the state. When it differs, the
    // change goes the usual way and starts a new query.
    if (m_state->sort() != prefs.sort)
        m_state->setSort(prefs.sort);
    // Shows the stored sort in the box. As activated is not sent for this, the value is not saved
    // a second time.
    m_sort->setCurrentIndex(int(prefs.sort));
    const std::optional<QString> last = prefs.lastCollectionId;
    // The playlists screen keeps the node it was built with. The folder screen goes back to the
    // last collection, once reopenCollection has found that it still exists.
    if (last && m_mode == LibraryScreenMode::folders) {
        QCoro::Task<> reopening = reopenCollection(*last);
        QCoro::connect(std::move(reopening), this, [] {});
    }
    rebuildContents();
    applyLayout();
}

QCoro::Task<> LibraryScreen::watchLibraryRoot(QString rootPath)
{
    // The former root stops reporting at once, before the first await, so its changes do not start
    // passes while the new root is being checked.
    m_watch->disarm();
    // Tells overlapping calls apart. If one call got 4 and a second one 5, the first finds 4
    // against 5 when it resumes and leaves, however the two awaits are ordered.
    const quint64 generation = ++m_watchGeneration;
    QPointer<LibraryScreen> self(this);
    QCoro::Task<bool> confirming = m_services.roots->isConfirmed(rootPath);
    const bool confirmed = co_await confirming;
    // A root that is not confirmed is neither read nor watched. ensureWritableLibraryRoot calls
    // this method again once the user has confirmed it.
    if (!self || generation != m_watchGeneration || !confirmed)
        co_return;
    // The root is confirmed but its directory is not there, as with an unplugged drive. The screen
    // goes offline: the banner appears and writing commands are refused.
    if (!QFileInfo(rootPath).isDir()) {
        m_state->setStorageOffline(true);
        co_return;
    }
    QCoro::Task<> first = reconcileLibrary(false);
    co_await first;
    // Only the watch of the newest root of a shown screen is armed.
    if (!self || generation != m_watchGeneration)
        co_return;
    // Without a watcher the library still works; changes made outside the app are then picked up
    // by the refresh button.
    if (!m_watch->arm(rootPath))
        appLogger().warning(QStringLiteral("Library filesystem watcher unavailable: ") + rootPath);
}

// Brings the stored library in line with the disk. The steps are ordered: pending deletion,
// discovery, the offline flag, then a check of finished files. An exception passes through to the
// caller; refreshLibrary shows it and reconcileQuietly logs it.
QCoro::Task<> LibraryScreen::reconcileLibrary(bool notify)
{
    QPointer<LibraryScreen> self(this);
    ++m_reconciliations;
    // Copies of the shared pointers live in the coroutine's frame. The services then outlast the
    // awaits even when the screen, and m_services with it, is destroyed on the way.
    std::shared_ptr<LibraryFolderDeletionService> deletion = m_services.deletion;
    std::shared_ptr<LibraryDiscoveryService> discovery = m_services.discovery;
    // Read once, before the first await, so that the pass belongs to one root even if the setting
    // changes while it runs.
    const QString rootPath = root();
    // Runs ahead of discovery, so that the pass reads the folders in the state in which
    // recoverPendingDelete leaves them. Its answer is not needed here.
    if (deletion) {
        QCoro::Task<bool> recovering = deletion->recoverPendingDelete();
        co_await recovering;
    }
    QCoro::Task<LibraryDiscoveryReport> passing = discovery->reconcile(rootPath);
    const LibraryDiscoveryReport report = co_await passing;
    if (!self)
        co_return;
    // Set in both directions: a root that is back clears the offline state that an earlier pass or
    // watchLibraryRoot had set.
    m_state->setStorageOffline(report.rootUnavailable);
    // Left out while the root is unavailable, as files under a missing folder cannot be told from
    // files that were deleted.
    if (!report.rootUnavailable && m_services.revalidateCompletedFiles) {
        QCoro::Task<> revalidating = m_services.revalidateCompletedFiles();
        co_await revalidating;
        if (!self)
            co_return;
    }
    m_watch->rearm();
    if (notify) {
        // Folders and files are added up for one message: 2 new collections and 5 new files are
        // announced as 7 new items. Removed entries are not part of this number.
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

// ---- rendering

void LibraryScreen::rebuildTree()
{
    // Clearing the tree and setting the current row both send currentItemChanged. With the flag
    // set, the handlers ignore this and do not take it for a choice by the user.
    m_rebuilding = true;
    m_tree->clear();
    auto* rootItem = new QTreeWidgetItem(m_tree, {libraryRootLabel(root()), QString()});
    rootItem->setData(0, kNodeRole, kRootNodeId);
    rootItem->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    QHash<QString, QTreeWidgetItem*> byId;
    // Groups the collections by parent in one pass, so the recursion need not search the whole
    // list for each folder. Those without a parent are filed under the root's id. The pointers
    // refer to m_collections, which is not changed before the method ends.
    QHash<QString, QList<const LibraryCollection*>> children;
    for (const LibraryCollection& c : m_collections)
        children[c.parentId.value_or(kRootNodeId)] << &c;
    std::function<void(QTreeWidgetItem*, const QString&, int)> addChildren = [&](QTreeWidgetItem* parent,
                                                                                 const QString& id, int depth) {
        // Depth 0 adds the folders directly under the root, so depth 8 adds the ninth level and
        // deeper folders are not drawn. They can still be reached through the folder rows in the
        // contents.
        if (depth > 8)
            return;
        for (const LibraryCollection* c : children.value(id)) {
            // The count is 0 until the counts watch has reported; its handler draws the tree
            // again.
            auto* item = new QTreeWidgetItem(parent, {c->name, QString::number(m_totals.value(c->id, 0))});
            item->setData(0, kNodeRole, c->id);
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            byId.insert(c->id, item);
            addChildren(item, c->id, depth + 1);
        }
    };
    addChildren(rootItem, kRootNodeId, 0);
    // All files is missing from this list on purpose: the root row stands for it, as nodeIdOf has
    // it.
    for (LibrarySystemNode node : {LibrarySystemNode::recent, LibrarySystemNode::unsorted, LibrarySystemNode::playlists}) {
        auto* item = new QTreeWidgetItem(m_tree, {systemNodeLabel(node), QString()});
        item->setData(0, kNodeRole, systemNodeId(node));
    }
    // New rows start closed, so the remembered ones are opened again, after the whole tree is
    // built and they have their children.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setExpanded(m_expanded.contains((*it)->data(0, kNodeRole).toString()));
    // The highlight follows the selection in the state. If the selected collection is no longer in
    // the list, the loop finds nothing and no row is marked.
    const QString selected = nodeIdOf(m_state->selection());
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kNodeRole).toString() == selected) {
            m_tree->setCurrentItem(*it);
            break;
        }
    }
    m_rebuilding = false;
    // The new rows are all visible, so the filter is applied again. This has to be the last step,
    // because applyFolderFilter clears m_rebuilding when it ends.
    applyFolderFilter();
}

void LibraryScreen::applyFolderFilter()
{
    const QString filter = m_state->folderSearch().trimmed();
    m_rebuilding = true;
    // Visits the children before deciding about the row itself, as a folder stays visible when
    // something below it matches. With the filter "jaz", Music is shown and opened because of its
    // child Jazz, while a sibling Rock is hidden.
    std::function<bool(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        bool childMatches = false;
        // The call stands left of the ||, so it is made for each child. The other way round, the
        // first match would end the visits and leave later siblings with their old visibility.
        for (int i = 0; i < item->childCount(); ++i)
            childMatches = visit(item->child(i)) || childMatches;
        // An empty filter matches every row, which is how clearing the field brings hidden rows
        // back. The rows for the root and the system nodes are filtered by the same rule.
        const bool matches = filter.isEmpty() || item->text(0).contains(filter, Qt::CaseInsensitive);
        item->setHidden(!(matches || childMatches));
        // A match below opens every folder above it.
        if (!filter.isEmpty() && childMatches)
            item->setExpanded(true);
        return matches || childMatches;
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        visit(m_tree->topLevelItem(i));
    m_rebuilding = false;
}

void LibraryScreen::rebuildBreadcrumb()
{
    // takeAt removes the entry from the layout without deleting anything, so widget and layout
    // item are both freed here. The stretch at the end has no widget; deleting null does nothing.
    while (QLayoutItem* child = m_breadcrumbRow->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    const QList<LibraryBreadcrumbSegment> segments = libraryBreadcrumbSegments(
        m_collections, m_state->selection(), libraryRootLabel(root()), l10n(QStringLiteral("navigation.library")),
        systemNodeLabel);
    // Positions refer to segments. A negative one marks where the overflow button stands for the
    // folders left out in the middle.
    const QList<int> shown = libraryBreadcrumbShownPositions(int(segments.size()));
    bool firstShown = true;
    for (int position : shown) {
        if (!firstShown) {
            // The chevron points the way the path is read.
            const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
            auto* chevron = new QLabel(rtl ? QStringLiteral("‹") : QStringLiteral("›"), m_breadcrumb);
            m_breadcrumbRow->addWidget(chevron);
        }
        firstShown = false;
        if (position < 0) {
            auto* overflow = new QToolButton(m_breadcrumb);
            overflow->setObjectName(QStringLiteral("library_breadcrumb_overflow"));
            overflow->setText(QStringLiteral("…"));
            overflow->setToolTip(lx(QStringLiteral("moreFolders")));
            overflow->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(overflow);
            // Lists the folders that have no button of their own. With 6 segments these are 1, 2
            // and 3, leaving 0, 4 and 5 out of the menu. The bounds must agree with the positions
            // that libraryBreadcrumbShownPositions gives.
            for (int i = 1; i <= int(segments.size()) - 3; ++i) {
                // Copied into the handler, because segments is a local list and is gone when the
                // user opens the menu.
                const LibraryNodeSelection target = segments[i].selection;
                menu->addAction(segments[i].label, this, [this, target] { selectNode(target, false); });
            }
            overflow->setMenu(menu);
            m_breadcrumbRow->addWidget(overflow);
            continue;
        }
        const LibraryBreadcrumbSegment& segment = segments[position];
        auto* entry = new QToolButton(m_breadcrumb);
        entry->setObjectName(QStringLiteral("library_breadcrumb_%1").arg(position));
        entry->setText(segment.label);
        entry->setAutoRaise(true);
        // The last entry is the place the user is in, so it is drawn bold and gets no click
        // handler.
        const bool last = position == int(segments.size()) - 1;
        entry->setStyleSheet(last ? QStringLiteral("font-weight: 600;") : QStringLiteral("color: palette(link);"));
        if (!last) {
            entry->setCursor(Qt::PointingHandCursor);
            const LibraryNodeSelection target = segment.selection;
            connect(entry, &QToolButton::clicked, this, [this, target] { selectNode(target, false); });
        }
        m_breadcrumbRow->addWidget(entry);
    }
    // Takes the free width, so the entries stay together at the start of the row.
    m_breadcrumbRow->addStretch(1);
}

// The folders shown above the files. A search lists files alone, and so do recent, unsorted and
// playlists; the library root and the collections have folders below them.
QList<LibraryCollection> LibraryScreen::childCollections() const
{
    if (m_state->searchActive())
        return {};
    // Left at none for the root. Comparing the optionals below then matches exactly the
    // collections that have no parent, which are the top-level ones.
    std::optional<QString> parent;
    const LibraryNodeSelection selection = m_state->selection();
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection))
        parent = c->collectionId;
    else if (std::get<LibrarySystemSelection>(selection).node != LibrarySystemNode::allFiles)
        return {};
    QList<LibraryCollection> out;
    for (const LibraryCollection& c : m_collections) {
        if (c.parentId == parent)
            out << c;
    }
    return out;
}

void LibraryScreen::rebuildContents()
{
    m_rebuilding = true;
    // Read first, since emptying the table and the grid drops their selection.
    const QStringList selectedIds = selectedItemIds();
    const QSet<QString> keep(selectedIds.begin(), selectedIds.end());
    // Folders are put on the first page only, in front of the files, and do not take up places in
    // the page size: 3 folders and 50 files make 53 rows there, and the next page begins with
    // files.
    const QList<LibraryCollection> folders = m_state->page() == 0 ? childCollections() : QList<LibraryCollection>();
    m_table->clearContents();
    m_table->setRowCount(int(folders.size() + m_items.size()));
    m_grid->clear();
    int row = 0;
    const QLocale locale;
    for (const LibraryCollection& folder : folders) {
        auto* name = leftToRightCell(folder.name, style()->standardIcon(QStyle::SP_DirIcon));
        name->setData(kKindRole, kFolderRow);
        // Table and grid carry the same kind and id for a row. The click handlers, the drag data
        // and selectedItemIds read these roles and not the shown text, which may contain direction
        // marks.
        name->setData(kNodeRole, folder.id);
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(lx(QStringLiteral("folder"))));
        // Shows the derived total of the folder, the same number as in the tree, in the column
        // where files have their size.
        m_table->setItem(row, 2, new QTableWidgetItem(lxp(QStringLiteral("itemCount"), m_totals.value(folder.id, 0))));
        m_table->setItem(row, 3, new QTableWidgetItem(locale.toString(folder.updatedAt, QLocale::ShortFormat)));
        auto* card = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), folder.name, m_grid);
        card->setData(kKindRole, kFolderRow);
        card->setData(kNodeRole, folder.id);
        ++row;
    }
    for (const LibraryMediaItem& item : m_items) {
        // A file known to the library but not available keeps its row with a warning icon, so that
        // it can still be selected and located again.
        const QStyle::StandardPixmap icon = item.isAvailable() ? QStyle::SP_FileIcon : QStyle::SP_MessageBoxWarning;
        auto* name = leftToRightCell(item.displayTitle(), style()->standardIcon(icon));
        name->setData(kKindRole, kItemRow);
        name->setData(kNodeRole, item.id);
        name->setToolTip(leftToRightRun(item.fullPath()));
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(itemKind(item)));
        m_table->setItem(row, 2, leftToRightCell(FileUtils::formatBytes(item.sizeBytes)));
        m_table->setItem(row, 3, new QTableWidgetItem(locale.toString(item.updatedAt, QLocale::ShortFormat)));
        auto* card = new QListWidgetItem(style()->standardIcon(icon), item.displayTitle(), m_grid);
        card->setData(kKindRole, kItemRow);
        card->setData(kNodeRole, item.id);
        if (keep.contains(item.id)) {
            m_table->selectRow(row);
            card->setSelected(true);
        }
        ++row;
    }
    // No rows before the first answer means loading, not empty, so the label waits for
    // m_itemsLoaded.
    const bool empty = row == 0 && m_itemsLoaded;
    if (empty)
        m_empty->setText(m_state->searchActive() ? lx(QStringLiteral("noSearchResults")) : lx(QStringLiteral("emptyFolder")));
    // The empty label wins over the view mode. Which of the two views returns with the next rows
    // depends on m_gridView alone.
    m_contentsStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty)
                                            : m_gridView ? static_cast<QWidget*>(m_grid) : m_table);
    // Division rounded up, with at least one page for an empty list. At 50 to a page, 101 files
    // would give (101 + 49) / 50 = 3 pages, and 100 files 149 / 50 = 2.
    const qint64 pages = std::max<qint64>(1, (m_itemCount + kLibraryPageSize - 1) / kLibraryPageSize);
    // The state counts pages from 0 and the label from 1.
    m_pageLabel->setText(lx(QStringLiteral("pageOf"), {{QStringLiteral("page"), QString::number(m_state->page() + 1)},
                                                       {QStringLiteral("pages"), QString::number(pages)}}));
    m_prevPage->setEnabled(m_state->page() > 0);
    m_nextPage->setEnabled(m_state->page() + 1 < pages);
    // Icon and tooltip name the view that a press leads to, not the one on show.
    m_viewToggle->setIcon(style()->standardIcon(m_gridView ? QStyle::SP_FileDialogDetailedView
                                                           : QStyle::SP_FileDialogListView));
    m_viewToggle->setToolTip(m_gridView ? lx(QStringLiteral("listView")) : lx(QStringLiteral("gridView")));
    m_rebuilding = false;
}

void LibraryScreen::refreshToolbar()
{
    // Counts media files. With just a folder selected the number is 0, so the breadcrumb stays and
    // the selection commands stay hidden.
    const qint64 selected = selectedItemIds().size();
    m_breadcrumb->setVisible(selected == 0);
    m_selectionCount->setVisible(selected > 0);
    m_selectionCount->setText(lxp(QStringLiteral("selectedPlain"), selected));
    m_moveSelection->setVisible(selected > 0);
    // Needs both a selection and a service that can add to playlists; the context menu makes the
    // same test.
    m_addSelectionToPlaylist->setVisible(selected > 0 && m_services.addToPlaylist);
    m_back->setEnabled(m_navigator.canGoBack());
    m_up->setEnabled(m_navigator.canGoUp());
}

void LibraryScreen::refreshInspector()
{
    // Looks among the loaded rows. A file that is no longer on the page gives none, and the
    // inspector is emptied further down.
    const std::optional<LibraryMediaItem> item = m_inspectedItemId ? itemById(*m_inspectedItemId) : std::nullopt;
    // Each item gets a panel of its own: nothing typed for one carries over to the next.
    if (m_annotations && (!item || m_annotations->objectName() != QStringLiteral("library_annotations_") + item->id)) {
        // The panel's object name carries the id of its file and serves here as the record of whom
        // it belongs to. The pointer is cleared with the deletion, so the next test makes a new
        // panel.
        delete m_annotations;
        m_annotations = nullptr;
    }
    // For the same file the existing panel is kept. A refresh caused by a new list therefore does
    // not disturb a note that is being written.
    if (item && !m_annotations) {
        m_annotations = new LibraryAnnotationsPanel(
            m_services.repository, m_services.clock, item->id,
            [this](QWidget* parent) {
                return m_services.prompts.askName(parent, lx(QStringLiteral("addTag")), QString());
            },
            m_inspector);
        m_annotationsSlot->addWidget(m_annotations);
    }
    if (!item) {
        m_inspectorTitle->clear();
        // Set apart from the text because the text holds direction marks, which a screen reader
        // should not get. It has to be cleared along with it.
        m_inspectorTitle->setAccessibleName(QString());
        m_inspectorFacts->clear();
        m_inspectorMedia->clear();
        return;
    }
    m_inspectorTitle->setText(leftToRightRun(item->displayTitle()));
    m_inspectorTitle->setAccessibleName(item->displayTitle());
    const QLocale locale;
    // Name, size and folder are wrapped as left-to-right runs so that they keep their order inside
    // a right-to-left sentence. A missing file gets one more line saying so.
    m_inspectorFacts->setText(lx(QStringLiteral("fileFacts"),
                                 {{QStringLiteral("name"), leftToRightRun(item->filename)},
                                  {QStringLiteral("size"), leftToRightRun(FileUtils::formatBytes(item->sizeBytes))},
                                  {QStringLiteral("modified"), locale.toString(item->updatedAt, QLocale::ShortFormat)},
                                  {QStringLiteral("folder"), leftToRightRun(item->path)}}) +
                              (item->isAvailable() ? QString() : QStringLiteral("\n") + lx(QStringLiteral("missing"))));
    // Stands until readInspectorFacts replaces it, and also wipes the media details of the file
    // inspected before.
    m_inspectorMedia->setText(lx(QStringLiteral("readingMediaInfo")));
    if (!m_services.metadata)
        return;
    // The file is passed by value, so the probe goes on with its own copy even if m_items is
    // replaced meanwhile.
    QCoro::Task<> reading = readInspectorFacts(*item);
    QCoro::connect(std::move(reading), this, [] {});
}

// The one place that turns size, selection, offline state and open panes into visible widgets.
// Handlers change a flag and call it, and it can be run again at no risk to the result, since it
// works from the current values.
void LibraryScreen::applyLayout()
{
    // For example, a screen 1000 wide has 968 available. A width under 32, as before the first
    // layout, is taken as 0 and not as a negative number.
    const double available = std::max(0, width() - 32);
    // An id alone is not enough: the file has to be among the loaded rows, or the inspector would
    // open empty.
    const bool hasInspected = m_inspectedItemId && itemById(*m_inspectedItemId).has_value();
    // Kept in a member because the click handler and revealItemDetails later ask it whether the
    // inline inspector fits.
    m_layout = libraryExplorerLayout(available, m_treeWidth, m_inspectorWidth, m_inspectorOpen, hasInspected);
    const int padding = int(libraryScreenSidePadding(width()));
    layout()->setContentsMargins(padding, 4, padding, 12);
    m_progress->setVisible(m_operationRunning);
    m_offlineBanner->setVisible(m_state->storageOffline());
    // Comparing the optional with false is true for a failed check alone; while the answer is
    // still open, the banner stays away.
    m_unavailableBanner->setVisible(std::holds_alternative<LibraryCollectionSelection>(m_state->selection()) &&
                                    m_selectedFolderAvailable == false);
    m_foldersToggle->setVisible(m_layout.compact);
    if (m_layout.compact) {
        if (m_collectionsPaneOpen) {
            // Taken out of the row's layout first, since the layout would otherwise overwrite the
            // geometry set by hand below. The pane then floats over the contents.
            m_mainRow->layout()->removeWidget(m_treePane);
            m_scrim->setGeometry(m_mainRow->rect());
            m_scrim->show();
            // The scrim is raised before the pane, so the order from the bottom is contents,
            // scrim, pane. Raising them the other way round would put the scrim over the folders
            // and swallow the clicks.
            m_scrim->raise();
            m_treePane->setParent(m_mainRow);
            // The name also records that the pane has left the layout. The wide branch compares it
            // to know whether the pane must be put back.
            m_treePane->setObjectName(QStringLiteral("library_compact_collections_pane"));
            // Floating over other widgets, the pane needs a filled background, or the contents
            // would show through.
            m_treePane->setAutoFillBackground(true);
            // Starts 49 below the top of the row and takes the remaining height; a row lower than
            // that gives height 0.
            m_treePane->setGeometry(0, 49, 286, std::max(0, m_mainRow->height() - 49));
            m_treePane->show();
            m_treePane->raise();
        } else {
            m_scrim->hide();
            m_treePane->hide();
        }
    } else {
        // A pane opened in a narrow window does not come back by itself when the window is made
        // wide and then narrow again.
        m_collectionsPaneOpen = false;
        m_scrim->hide();
        if (m_treePane->objectName() != QStringLiteral("library_collections_pane")) {
            m_treePane->setObjectName(QStringLiteral("library_collections_pane"));
            m_treePane->setAutoFillBackground(false);
            // Position 0 puts the pane in front of the contents again. This runs just after a
            // floating phase, so that ordinary layout passes do not move the widget about.
            static_cast<QHBoxLayout*>(m_mainRow->layout())->insertWidget(0, m_treePane);
        }
        m_treePane->setFixedWidth(int(m_treeWidth));
        m_treePane->show();
    }
    // The compact inspector holds the panel while it is open.
    if (!m_compactInspector->isOpen()) {
        // In the row the panel has a fixed width. showCompactInspector lifts this limit before it
        // lends the panel out.
        m_inspector->setFixedWidth(int(m_inspectorWidth));
        m_inspector->setVisible(m_layout.showInspector);
    }
    m_search->setMaximumWidth(m_layout.compactToolbar ? 220 : 280);
    // A narrow toolbar keeps the new-folder command as an icon with its tooltip.
    m_newFolder->setText(m_layout.compactToolbar ? QString() : lx(QStringLiteral("newFolder")));
    // Dropping on a folder moves files on disk, so the tree takes no drops while the root is
    // offline. eventFilter tests the same state again.
    const bool writable = !m_state->storageOffline();
    m_tree->setAcceptDrops(writable);
    m_tree->viewport()->setAcceptDrops(writable);
}

void LibraryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

bool LibraryScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A press beside the open folder pane closes it. The event ends here and does not reach the
    // contents below the scrim.
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        m_collectionsPaneOpen = false;
        applyLayout();
        return true;
    }
    if (watched == m_tree->viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                          event->type() == QEvent::Drop || event->type() == QEvent::DragLeave)) {
        // Handled before the cast that follows: leave events are not drop events, while enter,
        // move and drop share QDropEvent as their base. Leaving also stops a pending opening of a
        // folder.
        if (event->type() == QEvent::DragLeave) {
            m_dragExpand.reset();
            return true;
        }
        auto* drag = static_cast<QDropEvent*>(event);
        QTreeWidgetItem* target = m_tree->itemAt(drag->position().toPoint());
        const QString id = target ? target->data(0, kNodeRole).toString() : QString();
        // Taken are rows dragged out of this table, over a tree row that is the root or a
        // collection. System nodes are no folders on disk, and the empty tree area has no target
        // at all.
        const bool accepts = !m_state->storageOffline() && drag->mimeData()->hasFormat(kMediaIdsMime) && target &&
                             !id.startsWith(kSystemPrefix);
        if (!accepts) {
            m_dragExpand.reset();
            drag->ignore();
            // True here and below keeps the tree widget's own drag handling out, which would
            // otherwise decide about the event a second time.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            m_dragExpand.reset();
            // The counterpart of mimeData: one id a line, with empty parts skipped.
            const QStringList ids =
                QString::fromUtf8(drag->mimeData()->data(kMediaIdsMime)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            drag->acceptProposedAction();
            // The root row has a marker for an id, which must not reach the mover; none stands for
            // the library root there.
            QCoro::Task<> moving =
                moveItems(ids, id == kRootNodeId ? std::nullopt : std::optional<QString>(id));
            QCoro::connect(std::move(moving), this, [] {});
            return true;
        }
        // Reached by enter and move events over a folder that accepts the files.
        scheduleDragExpand(id);
        drag->acceptProposedAction();
        return true;
    }
    if ((watched == m_table || watched == m_grid) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            clearSelection();
            return true;
        }
        // Selects the files of the loaded page in place of the view's own Select All, which would
        // take in the folder rows too.
        if (key->matches(QKeySequence::SelectAll)) {
            QStringList ids;
            for (const LibraryMediaItem& item : m_items)
                ids << item.id;
            selectItems(ids);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryScreen::scheduleDragExpand(const QString& nodeId)
{
    // Hovering a folder with dragged items opens it after a moment.
    if (m_dragExpandId == nodeId && m_dragExpand && m_dragExpand->isActive())
        return;
    // Reached when the pointer comes to another folder or the earlier timer has run out. Move
    // events over the same folder return above; restarting on each of them would put the opening
    // off for as long as the mouse moves.
    m_dragExpandId = nodeId;
    // Without a clock no timer is made and folders do not open by hovering; dropping on them still
    // works.
    m_dragExpand = m_services.clock ? m_services.clock->callAfter(kDragExpandDelay, this, [this] {
        // The folder is looked up by its id when the time is up. A pointer to the row could be
        // stale by then, as the tree may have been rebuilt.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if ((*it)->data(0, kNodeRole).toString() == m_dragExpandId) {
                (*it)->setExpanded(true);
                break;
            }
        }
    })
                                    : nullptr;
}

// ---- selection and navigation

QStringList LibraryScreen::selectedItemIds() const
{
    QStringList ids;
    if (m_gridView) {
        for (QListWidgetItem* card : m_grid->selectedItems()) {
            if (card->data(kKindRole).toInt() == kItemRow)
                ids << card->data(kNodeRole).toString();
        }
        return ids;
    }
    // Gives one index for a selected row and not one for each of its cells, so no id appears
    // twice.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        QTableWidgetItem* cell = m_table->item(index.row(), 0);
        if (cell && cell->data(kKindRole).toInt() == kItemRow)
            ids << cell->data(kNodeRole).toString();
    }
    return ids;
}

// Selects the given files in table and grid alike, so the selection is the same in both. The
// signals are held back by m_rebuilding, and what they would have done is done once at the end.
void LibraryScreen::selectItems(const QStringList& mediaIds)
{
    const QSet<QString> wanted(mediaIds.begin(), mediaIds.end());
    m_rebuilding = true;
    m_table->clearSelection();
    m_grid->clearSelection();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* cell = m_table->item(row, 0);
        if (cell && cell->data(kKindRole).toInt() == kItemRow && wanted.contains(cell->data(kNodeRole).toString()))
            m_table->selectionModel()->select(m_table->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    for (int i = 0; i < m_grid->count(); ++i) {
        QListWidgetItem* card = m_grid->item(i);
        if (card->data(kKindRole).toInt() == kItemRow && wanted.contains(card->data(kNodeRole).toString()))
            card->setSelected(true);
    }
    m_rebuilding = false;
    // Taken from the ids asked for. Callers pass ids from m_items, so a single id is a file that
    // the inspector can find.
    m_inspectedItemId = mediaIds.size() == 1 ? std::optional<QString>(mediaIds.front()) : std::nullopt;
    m_inspectorOpen = mediaIds.size() == 1;
    refreshToolbar();
    refreshInspector();
    applyLayout();
}

void LibraryScreen::clearSelection()
{
    // The two views would otherwise report their changes one after the other, the first while the
    // second still had its rows selected.
    m_rebuilding = true;
    m_table->clearSelection();
    m_grid->clearSelection();
    m_rebuilding = false;
    // Without a selection there is nothing to inspect, so the id and the open flag go together.
    m_inspectedItemId.reset();
    m_inspectorOpen = false;
    refreshToolbar();
    applyLayout();
}

// The way into a folder from the tree, the breadcrumb, a double click and the commands. It moves
// the navigator, which keeps the history for going back, and then brings selection, pane, stored
// choice and tree in line.
void LibraryScreen::selectNode(const LibraryNodeSelection& selection, bool closePane)
{
    // In the folder screen, playlists has a page of its own. The callback opens it and the current
    // folder stays selected here; without a callback the node is selected like the others.
    if (const auto* node = std::get_if<LibrarySystemSelection>(&selection);
        node && node->node == LibrarySystemNode::playlists && m_mode == LibraryScreenMode::folders &&
        m_services.openPlaylists) {
        m_services.openPlaylists();
        return;
    }
    m_navigator.selectNode(selection);
    // The selected rows belong to the folder being left.
    clearSelection();
    if (closePane)
        m_collectionsPaneOpen = false;
    if (const auto* c = std::get_if<LibraryCollectionSelection>(&selection)) {
        // Written to m_expanded before the tree is rebuilt below, which then draws the entered
        // folder open.
        m_expanded.insert(c->collectionId);
        // Collections are remembered for the next start; going to a system node leaves the last
        // one stored.
        if (m_services.preferences)
            saveLibraryLastCollection(*m_services.preferences, c->collectionId);
    }
    rebuildTree();
    applyLayout();
}

void LibraryScreen::setGridView(bool grid)
{
    // Set before the rebuild, which picks the widget to show by this flag.
    m_gridView = grid;
    if (m_services.preferences)
        saveLibraryViewMode(*m_services.preferences, grid);
    rebuildContents();
}

// Searches the loaded page, not the whole library. A command given an id from another page finds
// none and does nothing for it. The result is a copy, which stays valid when m_items is replaced
// during an await.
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

void LibraryScreen::showError(const QString& message) { AppSnackBar::error(this, message); }

void LibraryScreen::revealItemDetails(const QString& mediaId)
{
    if (!itemById(mediaId))
        return;
    selectItems({mediaId});
    // Stands after selectItems, which has just set the flag for the single file. Where the inline
    // inspector does not fit, the flag is taken back and the compact one opens instead.
    m_inspectorOpen = m_layout.inspectorFits;
    applyLayout();
    if (!m_layout.inspectorFits)
        showCompactInspector(mediaId);
}

// Fills the panel for the file before lending it to the compact inspector. The closed handler in
// buildExplorer brings the panel back into the row.
void LibraryScreen::showCompactInspector(const QString& mediaId)
{
    m_inspectedItemId = mediaId;
    refreshInspector();
    // applyLayout has pinned minimum and maximum to the inline width. Both are released so that
    // the compact inspector can size the panel as it needs.
    m_inspector->setMinimumWidth(0);
    m_inspector->setMaximumWidth(QWIDGETSIZE_MAX);
    m_compactInspector->open(m_inspector);
}

void LibraryScreen::closeInspector()
{
    if (m_compactInspector->isOpen()) {
        // Closing sends the closed signal, whose handler returns the panel, clears the flag and
        // lays out again, so nothing more is to be done here.
        m_compactInspector->close();
        return;
    }
    m_inspectorOpen = false;
    applyLayout();
}

// ---- commands

template <class T> QCoro::Task<std::optional<T>> LibraryScreen::runOperation(QCoro::Task<Result<T>> task)
{
    QPointer<LibraryScreen> self(this);
    // Besides showing the bar this acts as a lock: refreshLibrary and ensureWritableLibraryRoot
    // turn away while it is set, so two such operations do not overlap.
    m_operationRunning = true;
    applyLayout();
    const Result<T> result = co_await task;
    // Members must not be touched once the screen is destroyed, so the flag is left alone in that
    // case.
    if (!self)
        co_return std::nullopt;
    m_operationRunning = false;
    applyLayout();
    if (result.isFailure()) {
        showError(libraryFailureText(*result.exceptionOrNull()));
        co_return std::nullopt;
    }
    co_return *result.dataOrNull();
}

// The same steps for a result without data, where true means success.
QCoro::Task<bool> LibraryScreen::runVoidOperation(QCoro::Task<Result<void>> task)
{
    QPointer<LibraryScreen> self(this);
    m_operationRunning = true;
    applyLayout();
    const Result<void> result = co_await task;
    if (!self)
        co_return false;
    m_operationRunning = false;
    applyLayout();
    if (result.isFailure()) {
        showError(libraryFailureText(*result.exceptionOrNull()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LibraryScreen::refreshLibrary()
{
    // A second press while something is running is dropped, not queued.
    if (m_operationRunning)
        co_return;
    QPointer<LibraryScreen> self(this);
    m_operationRunning = true;
    applyLayout();
    QCoro::Task<> reconciling = reconcileLibrary(true);
    // A reconciliation reports trouble by throwing and not through a Result. It is caught here so
    // that the busy flag is cleared below and the buttons work again.
    try {
        co_await reconciling;
    } catch (const std::exception& e) {
        // The library's own exceptions are shown in the language on show; others have just their
        // plain text.
        if (self)
            showError(dynamic_cast<const Exception*>(&e) ? libraryFailureText(static_cast<const Exception&>(e))
                                                         : exceptionText(e));
    }
    if (!self)
        co_return;
    m_operationRunning = false;
    applyLayout();
}

// The gate in front of commands that change folders or files. It refuses while another operation
// runs or the root is offline, then has the root confirmed. True means that the caller may go on
// and that the screen still exists.
QCoro::Task<bool> LibraryScreen::ensureWritableLibraryRoot()
{
    if (m_operationRunning)
        co_return false;
    if (m_state->storageOffline()) {
        showError(lx(QStringLiteral("storageOfflineBody")));
        co_return false;
    }
    QPointer<LibraryScreen> self(this);
    // Asked before the confirmation, since afterwards it could no longer be seen whether the root
    // became confirmed just now.
    QCoro::Task<bool> checking = m_services.roots->isConfirmed(root());
    const bool wasConfirmed = co_await checking;
    if (!self)
        co_return false;
    // The full confirmation also settles a post-download move that would take files away.
    if (m_services.confirmLibraryRoot) {
        QCoro::Task<bool> confirming = m_services.confirmLibraryRoot(this);
        if (!co_await confirming || !self)
            co_return false;
    } else if (!wasConfirmed) {
        co_return false;
    }
    // watchLibraryRoot gave up earlier on the unconfirmed root, so it is started now. root() is
    // read again because the confirmation may have changed the folder. The command does not wait
    // for the pass.
    if (!wasConfirmed) {
        QCoro::Task<> watching = watchLibraryRoot(root());
        QCoro::connect(std::move(watching), this, [] {});
    }
    co_return true;
}

QCoro::Task<> LibraryScreen::createCollection(std::optional<QString> parentId)
{
    QPointer<LibraryScreen> self(this);
    // The gate comes before the question for a name, so the user does not type one for a command
    // that is then refused.
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    // With no parent given, the collection selected after the gate is used; a system node leaves
    // the parent at none, which is the top level.
    if (!parentId) {
        if (const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection()))
            parentId = c->collectionId;
    }
    const std::optional<QString> name = m_services.prompts.askName(this, lx(QStringLiteral("newFolder")), QString());
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    QCoro::Task<Result<LibraryCollection>> task = m_services.repository->createCollection(root(), *name, parentId);
    const Result<LibraryCollection> created = co_await task;
    if (!self)
        co_return;
    // On success just the parent is marked as open. The tree itself is drawn when the collections
    // watch reports the new folder, which is then visible under its parent.
    if (created.isFailure())
        showError(libraryFailureText(*created.exceptionOrNull()));
    else if (parentId)
        m_expanded.insert(*parentId);
}

// The common start of the commands on one existing folder. The collection is copied before the
// gate is awaited, as m_collections may be replaced in the meantime.
QCoro::Task<std::optional<LibraryCollection>> LibraryScreen::writableCollection(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    const std::optional<LibraryCollection> collection = collectionById(collectionId);
    if (!collection)
        co_return std::nullopt;
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return std::nullopt;
    co_return collection;
}

QCoro::Task<> LibraryScreen::renameCollection(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryCollection>> gated = writableCollection(collectionId);
    const std::optional<LibraryCollection> collection = co_await gated;
    if (!collection || !self)
        co_return;
    const std::optional<QString> name =
        m_services.prompts.askName(this, lx(QStringLiteral("renameFolder")), collection->name);
    // Cancelled, blank or unchanged names end here without a message, as there is nothing to do.
    if (!self || !name || name->trimmed().isEmpty() || *name == collection->name)
        co_return;
    QCoro::Task<Result<LibraryCollection>> task = m_services.repository->renameCollection(collectionId, root(), *name);
    const Result<LibraryCollection> renamed = co_await task;
    if (self && renamed.isFailure())
        showError(libraryFailureText(*renamed.exceptionOrNull()));
}

// Asks with the numbers in view: the folder is measured first, and the count and size go into the
// question. Nothing is deleted until a mode is chosen and, for a deletion with contents, confirmed
// once more.
QCoro::Task<> LibraryScreen::deleteCollection(QString collectionId)
{
    if (!m_services.deletion)
        co_return;
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryCollection>> gated = writableCollection(collectionId);
    const std::optional<LibraryCollection> collection = co_await gated;
    if (!collection || !self)
        co_return;
    QCoro::Task<Result<LibraryFolderDeleteImpact>> measuring = m_services.deletion->measure(collectionId, root());
    const Result<LibraryFolderDeleteImpact> impact = co_await measuring;
    if (!self)
        co_return;
    if (impact.isFailure()) {
        showError(libraryFailureText(*impact.exceptionOrNull()));
        co_return;
    }
    // Refers into impact, which lives in this coroutine's frame to the end of the method.
    const LibraryFolderDeleteImpact& measured = *impact.dataOrNull();
    const std::optional<LibraryFolderDeleteMode> mode = m_services.prompts.chooseDeleteMode(
        this, lx(QStringLiteral("deleteFolderTitle"), {{QStringLiteral("name"), collection->name}}),
        lx(QStringLiteral("deleteFolderBody"), {{QStringLiteral("count"), QString::number(measured.itemCount)},
                                                {QStringLiteral("size"), FileUtils::formatBytes(measured.totalBytes)}}));
    if (!self || !mode)
        co_return;
    // Everything in it goes: asked a second time.
    if (*mode == LibraryFolderDeleteMode::deleteContents &&
        !m_services.prompts.confirm(this, lx(QStringLiteral("deleteFilesPermanentlyTitle")),
                                    lx(QStringLiteral("deleteFolderPermanentBody"),
                                       {{QStringLiteral("name"), collection->name}})))
        co_return;
    // The second question ran an event loop of its own, so the screen is tested again before its
    // services are used.
    if (!self)
        co_return;
    QCoro::Task<Result<void>> deleting = m_services.deletion->deleteCollection(*collection, root(), *mode);
    // Shows the busy bar and reports a failure, so a false result needs no further message.
    QCoro::Task<bool> running = runVoidOperation(std::move(deleting));
    const bool deleted = co_await running;
    if (!self || !deleted)
        co_return;
    // The collection just deleted may be the selected one or contain it, so the screen goes to the
    // library root in either case.
    selectNode(LibrarySystemSelection{LibrarySystemNode::allFiles}, false);
}

QCoro::Task<> LibraryScreen::moveCollection(QString collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryCollection>> gated = writableCollection(collectionId);
    const std::optional<LibraryCollection> collection = co_await gated;
    if (!collection || !self)
        co_return;
    // The folder and everything below it, found in passes until one adds nothing.
    QSet<QString> excluded{collectionId};
    // Children may stand before their parents in the list, so one pass is not enough. For A > B >
    // C listed as C, B, A, the first pass adds B, the second C, and the third finds nothing and
    // ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const LibraryCollection& c : std::as_const(m_collections)) {
            if (c.parentId && excluded.contains(*c.parentId) && !excluded.contains(c.id)) {
                excluded.insert(c.id);
                grew = true;
            }
        }
    }
    // The empty id stands for the library root and is turned into none for the repository below.
    // The folder itself and its descendants are left out, since moving a folder into itself would
    // cut it off from the root.
    QList<std::pair<QString, QString>> choices{{QString(), lx(QStringLiteral("libraryRoot"))}};
    for (const LibraryCollection& c : std::as_const(m_collections)) {
        if (!excluded.contains(c.id))
            choices.push_back({c.id, c.name});
    }
    const std::optional<QString> target = m_services.prompts.chooseTarget(
        this, lx(QStringLiteral("moveFolderTitle"), {{QStringLiteral("name"), collection->name}}), choices);
    if (!self || !target)
        co_return;
    QCoro::Task<Result<LibraryCollection>> moving = m_services.repository->moveCollection(
        collectionId, root(), target->isEmpty() ? std::nullopt : std::optional<QString>(*target), std::nullopt);
    const Result<LibraryCollection> moved = co_await moving;
    if (!self)
        co_return;
    if (moved.isFailure())
        showError(libraryFailureText(*moved.exceptionOrNull()));
    else
        clearSelection();
}

// Steps in order: gate, files or folder, copy or move, import, then a reconciliation. Leaving one
// of the questions without an answer ends the command before a file is touched.
QCoro::Task<> LibraryScreen::importMedia(bool folder, std::optional<QString> collectionId)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    QString pickedFolder;
    QStringList pickedFiles;
    if (folder) {
        pickedFolder = m_services.prompts.pickFolder(this);
        if (!self || pickedFolder.isEmpty())
            co_return;
    } else {
        for (const QString& path : m_services.prompts.pickFiles(this))
            if (!path.isEmpty())
                pickedFiles << path;
        if (!self || pickedFiles.isEmpty())
            co_return;
    }
    const std::optional<LibraryImportMode> mode = m_services.prompts.chooseImportMode(
        this, lx(folder ? QStringLiteral("addFolderToLibrary") : QStringLiteral("addFilesToLibrary")),
        lx(QStringLiteral("copyMoveExplanation")));
    if (!self || !mode)
        co_return;
    // With no target given, the import goes into the collection selected after the questions are
    // answered, or to the library root when a system node is selected.
    if (!collectionId) {
        if (const auto* c = std::get_if<LibraryCollectionSelection>(&m_state->selection()))
            collectionId = c->collectionId;
    }
    // Stays none when the import failed, which runOperation has already reported, so the method
    // then ends without a message of its own.
    std::optional<LibraryImportReport> report;
    if (folder) {
        QCoro::Task<Result<LibraryImportReport>> task =
            m_services.importer->importFolder(collectionId, root(), *mode, pickedFolder);
        QCoro::Task<std::optional<LibraryImportReport>> running = runOperation(std::move(task));
        report = co_await running;
    } else {
        QCoro::Task<Result<LibraryImportReport>> task =
            m_services.importer->importFiles(collectionId, root(), *mode, pickedFiles);
        QCoro::Task<std::optional<LibraryImportReport>> running = runOperation(std::move(task));
        report = co_await running;
    }
    if (!self || !report)
        co_return;
    // Passes false so that the reconciliation stays silent; the message about the import follows
    // and would otherwise compete with one about new items.
    QCoro::Task<> reconciling = reconcileLibrary(false);
    co_await reconciling;
    if (!self)
        co_return;
    if (report->notImported.isEmpty()) {
        AppSnackBar::success(this, lxp(QStringLiteral("filesImported"), report->importedCount));
        co_return;
    }
    // What stayed behind is said by name, never left out without a word.
    constexpr int kNamedSkips = 5;
    QStringList said{lxp(QStringLiteral("filesImported"), report->importedCount),
                     lxp(QStringLiteral("filesNotImported"), report->notImported.size())};
    // With 8 files left behind, the first 5 are named, one on each line, and a line with dots
    // stands for the other 3. With exactly 5 there are no dots.
    for (qsizetype i = 0; i < report->notImported.size() && i < kNamedSkips; ++i) {
        const LibraryImportSkip& skip = report->notImported.at(i);
        // A name that is not text has a translated explanation; for other reasons the importer's
        // own detail is shown.
        said << skip.path + QStringLiteral(": ") +
                (skip.reason == LibraryImportSkip::Reason::nameNotText ? lx(QStringLiteral("nameNotText")) : skip.detail);
    }
    if (report->notImported.size() > kNamedSkips)
        said << QStringLiteral("…");
    showError(said.join(QLatin1Char('\n')));
}

QCoro::Task<> LibraryScreen::moveItems(QStringList mediaIds, std::optional<QString> targetCollectionId)
{
    QPointer<LibraryScreen> self(this);
    // The files are looked up and copied before the gate is awaited, because the loaded page may
    // be replaced while the user answers. Ids that are not on the page are passed over.
    QList<LibraryMediaItem> moving;
    for (const QString& id : mediaIds) {
        if (const std::optional<LibraryMediaItem> item = itemById(id))
            moving << *item;
    }
    if (moving.isEmpty() || !m_services.mover)
        co_return;
    QCoro::Task<bool> gate = ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    QCoro::Task<Result<void>> task = m_services.mover->move(targetCollectionId, moving, root());
    QCoro::Task<bool> running = runVoidOperation(std::move(task));
    // Cleared after a success alone; when the move fails, the files stay selected for another try.
    if (co_await running && self)
        clearSelection();
}

QCoro::Task<> LibraryScreen::moveSelectedItems()
{
    QPointer<LibraryScreen> self(this);
    // Taken at the start, so the files moved are those selected when the command was given,
    // whatever happens while the question is open.
    const QStringList ids = selectedItemIds();
    if (ids.isEmpty())
        co_return;
    QList<std::pair<QString, QString>> choices{{QString(), libraryRootLabel(root())}};
    for (const LibraryCollection& c : m_collections) {
        // Builds the folder's full path for its label, so that two folders of the same name can be
        // told apart. Segment 0 is the library root, passed as an empty label and skipped: Jazz
        // inside Music is listed as "Music / Jazz".
        const QList<LibraryBreadcrumbSegment> chain = libraryBreadcrumbSegments(
            m_collections, LibraryCollectionSelection{c.id}, QString(), QString(), systemNodeLabel);
        QStringList names;
        for (qsizetype i = 1; i < chain.size(); ++i)
            names << chain[i].label;
        choices.push_back({c.id, names.join(QStringLiteral(" / "))});
    }
    const std::optional<QString> target = m_services.prompts.chooseTarget(this, lx(QStringLiteral("moveSelected")), choices);
    if (!self || !target)
        co_return;
    // moveItems has the gate, so the root is confirmed after the target is chosen. The empty id
    // again becomes none for the root.
    QCoro::Task<> moving = moveItems(ids, target->isEmpty() ? std::nullopt : std::optional<QString>(*target));
    co_await moving;
}

void LibraryScreen::openItem(const QString& mediaId)
{
    // Starts the coroutine and returns at once; openItemFile reports its errors itself.
    QCoro::Task<> opening = openItemFile(mediaId);
    QCoro::connect(std::move(opening), this, [] {});
}

QCoro::Task<> LibraryScreen::openItemFile(QString mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item || !m_services.openFile)
        co_return;
    // A stored name that climbs out of its folder is never opened.
    const std::optional<QString> path = FileUtils::resolvePathWithinRoot(item->filename, item->path);
    // Along with names that lead out of the folder, an empty name, an empty folder and an absolute
    // name are refused. This leaves a line in the log and shows no message.
    if (!path || item->filename.isEmpty() || item->path.isEmpty() || QDir::isAbsolutePath(item->filename)) {
        appLogger().warning(QStringLiteral("Refused to open library item outside its save directory: ") + item->id);
        co_return;
    }
    // The list may be older than the disk: the file is looked for again.
    if (!QFileInfo(*path).isFile()) {
        showError(lx(QStringLiteral("fileMissingAtSavedLocation")));
        co_return;
    }
    QPointer<LibraryScreen> self(this);
    // Opening can fail in two ways: the helper process ends with a code other than 0, or the call
    // throws. Both lead to the same message with a different detail.
    try {
        QCoro::Task<ProcessResult> running = m_services.openFile(*path);
        const ProcessResult result = co_await running;
        if (self && result.exitCode != 0)
            showError(lx(QStringLiteral("openFileFailed"), {{QStringLiteral("error"), libraryProcessErrorMessage(result)}}));
    } catch (const std::exception& error) {
        if (self)
            showError(lx(QStringLiteral("openFileFailed"), {{QStringLiteral("error"), QString::fromUtf8(error.what())}}));
    }
}

// Points a library entry at another file on disk. True is returned after the new place has been
// stored and the screen still exists; the inspector's button closes the compact panel on that
// answer.
QCoro::Task<bool> LibraryScreen::relinkItem(QString mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item || !m_services.relinkMedia)
        co_return false;
    const QString picked = m_services.prompts.pickRelinkFile(this);
    if (picked.isEmpty())
        co_return false;
    // Only a regular media file inside the Library Root, links resolved, may take the item's place.
    const QFileInfo file(picked);
    // canonicalFilePath resolves links and gives the empty text for a path that does not exist;
    // the condition below tests both results for that.
    const QString realRoot = QFileInfo(root()).canonicalFilePath();
    const QString realFile = file.canonicalFilePath();
    // Built in the form in which the extensions are listed, with a dot and in lower case: Clip.MP4
    // gives ".mp4".
    const QString extension = QLatin1Char('.') + file.suffix().toLower();
    // The slash after the root matters: with the root /media/library, the file
    // /media/library2/a.mp4 starts with the same letters but lies outside. A picked link is
    // refused even when its target is inside.
    if (file.isSymLink() || !file.isFile() || realRoot.isEmpty() || realFile.isEmpty() ||
        !realFile.startsWith(realRoot + QLatin1Char('/')) ||
        !LibraryDiscoveryService::mediaExtensions().contains(extension)) {
        showError(lx(QStringLiteral("relinkInsideLibrary")));
        co_return false;
    }
    QPointer<LibraryScreen> self(this);
    // Folder, name and size are taken from the resolved path, so that what is stored is the real
    // place and not a way through linked folders.
    const QFileInfo resolved(realFile);
    try {
        QCoro::Task<> relinking =
            m_services.relinkMedia(item->id, resolved.absolutePath(), resolved.fileName(), resolved.size());
        co_await relinking;
    } catch (const std::exception& error) {
        if (self)
            showError(lx(QStringLiteral("relinkFailed"), {{QStringLiteral("error"), readableMessage(error)}}));
        // The item keeps its old place when the call throws. The message needs a living screen,
        // the false answer does not.
        co_return false;
    }
    if (!self)
        co_return false;
    AppSnackBar::success(this, lx(QStringLiteral("fileRelinked")));
    refreshInspector();
    co_return true;
}

// Keeps the files that can be played and exist, hands their ids to the service, and reports how
// many were added and how many left out. The service asks for the playlist itself and gives none
// when no playlist was chosen or made.
QCoro::Task<> LibraryScreen::addItemsToPlaylist(QStringList mediaIds)
{
    if (!m_services.addToPlaylist)
        co_return;
    // Lower case with a leading dot, compared with the item's fileExtension as it is. Images are
    // not in the list, so they are among the skipped files.
    static const QSet<QString> playable{QStringLiteral(".aac"), QStringLiteral(".avi"), QStringLiteral(".flac"),
                                        QStringLiteral(".m4a"), QStringLiteral(".mkv"), QStringLiteral(".mov"),
                                        QStringLiteral(".mp3"), QStringLiteral(".mp4"), QStringLiteral(".ogg"),
                                        QStringLiteral(".opus"), QStringLiteral(".wav"), QStringLiteral(".webm"),
                                        QStringLiteral(".wma")};
    QStringList kept;
    for (const QString& id : mediaIds) {
        const std::optional<LibraryMediaItem> item = itemById(id);
        // The file is looked for on disk now, as the list can be older than the disk.
        if (item && playable.contains(item->fileExtension()) && QFileInfo(item->fullPath()).isFile())
            kept << id;
    }
    if (kept.isEmpty()) {
        showError(lx(QStringLiteral("selectPlayableMedia")));
        co_return;
    }
    QPointer<LibraryScreen> self(this);
    QCoro::Task<std::optional<LibraryScreenServices::PlaylistAddition>> asking = m_services.addToPlaylist(this, kept);
    const std::optional<LibraryScreenServices::PlaylistAddition> added = co_await asking;
    if (!self || !added)
        co_return;
    // Counted against the ids given: 5 selected and 3 playable make 2 skipped, which the message
    // adds as a suffix. With nothing skipped the suffix is empty.
    const qint64 skipped = mediaIds.size() - kept.size();
    const QString suffix = skipped == 0 ? QString() : lxp(QStringLiteral("itemsSkippedSuffix"), skipped);
    AppSnackBar::success(this, lx(QStringLiteral("itemsAddedToPlaylist"),
                                  {{QStringLiteral("items"), lxp(QStringLiteral("itemsAddedCount"), added->addedCount)},
                                   {QStringLiteral("name"), added->title},
                                   {QStringLiteral("suffix"), suffix}}));
    clearSelection();
}

void LibraryScreen::revealItem(const QString& mediaId)
{
    const std::optional<LibraryMediaItem> item = itemById(mediaId);
    if (!item)
        return;
    // The same containment rule as for opening: a stored name that resolves outside its folder is
    // logged and not shown in the file manager.
    if (!FileUtils::resolvePathWithinRoot(item->filename, item->path)) {
        appLogger().warning(QStringLiteral("Refused to reveal library item outside its save directory: ") + item->id);
        return;
    }
    if (m_services.revealItem)
        m_services.revealItem(*item);
}

void LibraryScreen::copyItemPath(const QString& mediaId)
{
    if (const std::optional<LibraryMediaItem> item = itemById(mediaId)) {
        QGuiApplication::clipboard()->setText(item->fullPath());
        AppSnackBar::info(this, lx(QStringLiteral("pathCopied")));
    }
}

void LibraryScreen::showTreeMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_tree->itemAt(position);
    if (!item)
        return;
    const QString id = item->data(0, kNodeRole).toString();
    // System nodes are views and no folders, so they have no menu.
    if (id.startsWith(kSystemPrefix))
        return;
    // The root can get new folders and files, but it cannot be renamed, moved or deleted like a
    // collection.
    const bool isCollection = id != kRootNodeId;
    QMenu menu(this);
    menu.addAction(lx(QStringLiteral("newFolder")), this, [this, id, isCollection] {
        QCoro::Task<> creating = isCollection ? createCollection(id) : createCollection(std::nullopt);
        QCoro::connect(std::move(creating), this, [] {});
    });
    menu.addAction(lx(QStringLiteral("addFiles")), this, [this, id, isCollection] {
        QCoro::Task<> importing = importMedia(false, isCollection ? std::optional<QString>(id) : std::nullopt);
        QCoro::connect(std::move(importing), this, [] {});
    });
    if (isCollection) {
        // The id is captured by value and copied into the coroutine. It therefore outlives both
        // the menu and the tree row, which a rebuild may delete while the command waits.
        menu.addAction(lx(QStringLiteral("renameFolder")), this, [this, id] {
            QCoro::Task<> renaming = renameCollection(id);
            QCoro::connect(std::move(renaming), this, [] {});
        });
        menu.addAction(lx(QStringLiteral("moveFolder")), this, [this, id] {
            QCoro::Task<> moving = moveCollection(id);
            QCoro::connect(std::move(moving), this, [] {});
        });
        menu.addAction(lx(QStringLiteral("deleteFolder")), this, [this, id] {
            QCoro::Task<> deleting = deleteCollection(id);
            QCoro::connect(std::move(deleting), this, [] {});
        });
    }
    // The position is in the viewport's coordinates, as the signal gives it, so it is mapped
    // through the viewport and not through the tree.
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}

void LibraryScreen::showContentsMenu(const QPoint& position)
{
    // The menu acts on the selected files and not on the row under the pointer. A right click with
    // nothing but folders selected shows no menu.
    const QStringList ids = selectedItemIds();
    if (ids.isEmpty())
        return;
    QMenu menu(this);
    // Opening, showing, copying the path and details make sense for one file; moving and adding to
    // a playlist work for several.
    if (ids.size() == 1) {
        const QString id = ids.front();
        menu.addAction(lx(QStringLiteral("open")), this, [this, id] { openItem(id); });
        menu.addAction(lx(QStringLiteral("showInFolder")), this, [this, id] { revealItem(id); });
        menu.addAction(lx(QStringLiteral("copyPath")), this, [this, id] { copyItemPath(id); });
        menu.addAction(lx(QStringLiteral("fileDetails")), this, [this, id] { revealItemDetails(id); });
    }
    menu.addAction(lx(QStringLiteral("moveSelected")), this, [this] {
        QCoro::Task<> moving = moveSelectedItems();
        QCoro::connect(std::move(moving), this, [] {});
    });
    if (m_services.addToPlaylist)
        menu.addAction(lx(QStringLiteral("addToPlaylist")), this, [this, ids] {
            QCoro::connect(addItemsToPlaylist(ids), this, [] {});
        });
    // The position is relative to the view that was clicked, which is the one on show, so its
    // viewport has to do the mapping.
    QWidget* view = m_gridView ? static_cast<QWidget*>(m_grid->viewport()) : m_table->viewport();
    menu.exec(view->mapToGlobal(position));
}

// ---- asynchronous steps: member coroutines, so that their arguments live in their frames

QCoro::Task<> LibraryScreen::reconcileQuietly()
{
    // A pass that the watch started has no one to report to but the log.
    try {
        // The task is connected with an empty callback, so an exception has to be caught in here
        // for it to be written down.
        QCoro::Task<> reconciling = reconcileLibrary(false);
        co_await reconciling;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Library reconciliation failed"), exceptionText(e));
    }
}

QCoro::Task<> LibraryScreen::recreateCollectionDirectory(QString id)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<bool> gate = self->ensureWritableLibraryRoot();
    if (!co_await gate || !self)
        co_return;
    QCoro::Task<Result<void>> task = self->m_services.repository->recreateCollectionDirectory(id, self->root());
    const Result<void> result = co_await task;
    if (!self)
        co_return;
    if (result.isFailure())
        self->showError(libraryFailureText(*result.exceptionOrNull()));
    // A success hides the banner without waiting for another check; a failure keeps it, with its
    // button for the next try.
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
    // The user may have gone to another folder while the check ran. Its answer is then dropped,
    // since the flag belongs to the folder now selected.
    const auto* still = std::get_if<LibraryCollectionSelection>(&self->m_state->selection());
    if (still && still->collectionId == id) {
        // A check that failed counts as not available, so the banner with its button appears in
        // this case too.
        self->m_selectedFolderAvailable = available.isSuccess() ? *available.dataOrNull() : false;
        self->applyLayout();
    }
}

QCoro::Task<> LibraryScreen::reopenCollection(QString last)
{
    QPointer<LibraryScreen> self(this);
    // Asks the repository directly, because the collections watch may not have reported yet and
    // m_collections could still be empty at this point.
    QCoro::Task<Result<QList<LibraryCollection>>> task = self->m_services.repository->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await task;
    if (!self || collections.isFailure())
        co_return;
    // The stored id is used just when a collection still has it. If that folder was deleted since,
    // the loop ends without a match and the current selection stays.
    for (const LibraryCollection& c : *collections.dataOrNull()) {
        if (c.id == last) {
            self->selectNode(LibraryCollectionSelection{c.id}, false);
            break;
        }
    }
}

QCoro::Task<> LibraryScreen::readInspectorFacts(LibraryMediaItem probed)
{
    QPointer<LibraryScreen> self(this);
    QCoro::Task<LibraryMediaMetadata> task = self->m_services.metadata->read(probed);
    const LibraryMediaMetadata facts = co_await task;
    // Probing takes time, and the user may inspect another file meanwhile. An answer for a file
    // that is no longer inspected is thrown away, so it cannot overwrite the facts of the new one.
    if (!self || self->m_inspectedItemId != probed.id)
        co_return;
    QStringList lines;
    // A failed probe gives a single line and no kind, as the other fields are not to be relied on
    // then. Otherwise a line appears for each fact the probe found.
    if (facts.probeError) {
        lines << lx(QStringLiteral("mediaInfoUnavailable"));
    } else {
        // The kind in the language shown; every value one left-to-right run after its label.
        lines << mediaKindText(facts.mediaType);
        if (facts.container)
            lines << lx(QStringLiteral("container"), {{QStringLiteral("value"), leftToRightRun(*facts.container)}});
        if (const std::optional<QString> resolution = facts.resolution())
            lines << lx(QStringLiteral("resolution"), {{QStringLiteral("value"), leftToRightRun(*resolution)}});
        // Added to midnight and written as a time of day: 3725000 milliseconds are 3725 seconds
        // and appear as 1:02:05.
        if (facts.durationMillis)
            lines << lx(QStringLiteral("duration"),
                        {{QStringLiteral("value"), leftToRightRun(QTime(0, 0).addMSecs(int(*facts.durationMillis)).toString(
                                                       QStringLiteral("H:mm:ss")))}});
        // Rounded to two decimals, so 23.976 is shown as 23.98.
        if (facts.frameRate)
            lines << lx(QStringLiteral("frameRate"), {{QStringLiteral("value"), leftToRightRun(QString::number(*facts.frameRate, 'f', 2))}});
        if (facts.videoCodec)
            lines << lx(QStringLiteral("videoCodec"), {{QStringLiteral("value"), leftToRightRun(*facts.videoCodec)}});
        if (facts.audioCodec)
            lines << lx(QStringLiteral("audioCodec"), {{QStringLiteral("value"), leftToRightRun(*facts.audioCodec)}});
    }
    // Replaces the text that refreshInspector put there while the file was being read.
    self->m_inspectorMedia->setText(lines.join(QLatin1Char('\n')));
}

} // namespace tarvo
