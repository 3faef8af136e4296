// The library screen's toolbar: the breadcrumb with back and up, the search, the filters and
// the commands over the contents.
#include "features/library/presentation/library_screen/library_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/button_text.h"
#include "core/widgets/every_language_width.h"
#include "core/widgets/reading_arrow.h"
#include "features/library/presentation/library_screen/library_contents_pane.h"
#include "features/library/presentation/library_screen/library_screen_shared.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using namespace library_screen;

namespace {

// The search field gives up its room first, down to this.
constexpr int kSearchMinimumWidth = 140;

// A 40 by 40 button whose drawn glyph is tinted to the theme in force (see retintToolbar).
QToolButton* libraryGlyphButton(QWidget* parent, const QString& objectName, const QString& glyph)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(20, 20));
    // The glyph's name is kept on the button because no icon is set yet: the colour depends on the
    // theme in force. For the menu buttons highlightLibraryChoice reads the name back whenever it
    // has to draw the icon again.
    button->setProperty("choiceIcon", glyph);
    return button;
}

// Extends libraryGlyphButton with an empty menu that opens on press. The button owns the menu, and
// fillLibraryChoices, checkLibraryChoice and highlightLibraryChoice all count on what is set here:
// the first two use menu() without a null check, the last reads the glyph's name. A button passed
// to them should therefore come from this function.
QToolButton* libraryChoiceButton(QWidget* parent, const QString& objectName, const QString& icon)
{
    QToolButton* button = libraryGlyphButton(parent, objectName, icon);
    button->setIconSize(QSize(20, 20));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(new QMenu(button));
    return button;
}

// A menu whose value is not the usual one shows its icon in the accent colour.
void highlightLibraryChoice(QToolButton* button, bool highlighted)
{
    // The icon has its colour drawn into it, so the colour is part of the comparison: after a
    // change of theme a button whose highlight stayed the same still gets a new icon. On the first
    // call the unset colour reads as 0, which no opaque colour equals, so the first icon is drawn
    // even for a button that is not highlighted.
    const QRgb colour = highlighted ? installedRole(&AppSemanticColors::accent) : installedRole(&AppSemanticColors::textPrimary);
    if (button->property("highlighted").toBool() == highlighted && button->property("iconColour").toUInt() == colour)
        return;
    button->setProperty("highlighted", highlighted);
    button->setProperty("iconColour", colour);
    button->setIcon(AppIcon::icon(button->property("choiceIcon").toString(), QColor::fromRgb(colour), 20));
}

// The button's menu lists the values in their order, a check mark on the current one; choosing
// one calls back with its index. The button is named by what it chooses.
void fillLibraryChoices(QToolButton* button, const QString& name, const QStringList& values,
                        const std::function<void(int)>& chosen)
{
    button->setToolTip(name);
    button->setAccessibleName(name);
    QMenu* menu = button->menu();
    // clear() deletes the actions the menu owns but not the action group, which is another child
    // of the menu. Without the deletion below, one more empty group would stay behind after each
    // change of language.
    menu->clear();
    // Forgets what checkLibraryChoice drew last. The new actions have no icons, yet the same index
    // and colour would give the same key, and the check mark would then be skipped.
    button->setProperty("checkDrawn", QVariant());
    qDeleteAll(menu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    // A QActionGroup is exclusive by default, so checking one value unchecks the one before it;
    // checkLibraryChoice relies on this and never unchecks anything itself.
    auto* group = new QActionGroup(menu);
    for (int i = 0; i < values.size(); ++i) {
        QAction* value = menu->addAction(values[i]);
        value->setCheckable(true);
        group->addAction(value);
        // triggered comes from the user's choice and not from setChecked, so checkLibraryChoice
        // can show the state's value without calling back into the state. The callback and the
        // index are captured by value, as the action outlives this call.
        QObject::connect(value, &QAction::triggered, button, [chosen, i] { chosen(i); });
    }
}

// The current value is checked and carries the 18 px check mark, in the icon slot that every value
// keeps (an empty one on the others), so that the labels line up.
void checkLibraryChoice(QToolButton* button, int index)
{
    // The actions are in the order fillLibraryChoices added them, so a position here is the index
    // that the callback reports. The list may be empty: retintToolbar reaches this before
    // retranslateToolbar has filled the menus, and the range check below covers that case.
    const QList<QAction*> values = button->menu()->actions();
    if (index >= 0 && index < values.size())
        values[index]->setChecked(true);
    const QRgb colour = installedRole(&AppSemanticColors::textPrimary);
    // The key joins index and colour: value 1 in opaque black gives "1|4278190080". As long as
    // neither changes, the frequent calls from refreshToolbar end here without drawing any icon.
    const QString drawn = QStringLiteral("%1|%2").arg(index).arg(colour);
    if (button->property("checkDrawn").toString() == drawn)
        return;
    button->setProperty("checkDrawn", drawn);
    // The empty icon is sized in device pixels and then told its ratio: at 1.5 it is 27 pixels
    // wide and still counts as 18 in the layout. A new pixmap's content is undefined, hence the
    // transparent fill before use.
    QPixmap blank(QSize(18, 18) * button->devicePixelRatioF());
    blank.setDevicePixelRatio(button->devicePixelRatioF());
    blank.fill(Qt::transparent);
    const QIcon check = AppIcon::icon(QStringLiteral("check"), QColor::fromRgb(colour), 18);
    for (int i = 0; i < values.size(); ++i)
        values[i]->setIcon(i == index ? check : QIcon(blank));
}

// A chevron between two parts of the breadcrumb, in the meta text colour of the theme in force.
void drawLibraryBreadcrumbChevron(QLabel* chevron)
{
    const QColor meta = QColor::fromRgb(AppColors::muted(AppTheme::installed().brightness));
    chevron->setPixmap(AppIcon::icon(QStringLiteral("chevron_right"), meta, 18).pixmap(18, 18));
}

} // namespace

// Builds the widgets of both rows and connects them, but gives the buttons no texts and leaves the
// menus empty; retranslateToolbar fills these in, and retintToolbar draws the icons. Both use the
// members set here without checking most of them, so this has to run first. The bar is a child of
// m_column and is returned for the caller to place.
QWidget* LibraryScreen::buildToolbar()
{
    auto* bar = new QWidget(m_column);
    bar->setObjectName(QStringLiteral("library-toolbar"));
    // Its bottom border in the panes' border colour is drawn from the sheet (retintToolbar).
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setMinimumHeight(70);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(16, 8, 16, 8);
    rows->setSpacing(6);

    auto* first = new QHBoxLayout();
    first->setSpacing(6);
    m_foldersToggle = new QPushButton(bar);
    m_foldersToggle->setObjectName(QStringLiteral("library_collections_toggle"));
    m_foldersToggle->setProperty("variant", QStringLiteral("outlined"));
    m_foldersToggle->setIconSize(QSize(20, 20));
    // Only the flag is flipped here; applyLayout turns it into what is seen.
    connect(m_foldersToggle, &QPushButton::clicked, this, [this] {
        m_collectionsPaneOpen = !m_collectionsPaneOpen;
        applyLayout();
    });
    first->addWidget(m_foldersToggle);
    // A deep path scrolls sideways rather than pushing Back and Up out of the row.
    m_breadcrumbArea = new QScrollArea(bar);
    m_breadcrumbArea->setObjectName(QStringLiteral("library_breadcrumb_area"));
    m_breadcrumbArea->setFrameShape(QFrame::NoFrame);
    m_breadcrumbArea->setWidgetResizable(true);
    m_breadcrumbArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_breadcrumbArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_breadcrumbArea->viewport()->setAutoFillBackground(false);
    m_breadcrumb = new QWidget(m_breadcrumbArea);
    m_breadcrumb->setObjectName(QStringLiteral("library_breadcrumb"));
    m_breadcrumb->setAutoFillBackground(false);
    m_breadcrumbRow = new QHBoxLayout(m_breadcrumb);
    m_breadcrumbRow->setContentsMargins(0, 0, 0, 0);
    m_breadcrumbRow->setSpacing(2);
    m_breadcrumbArea->setWidget(m_breadcrumb);
    // Whenever the path changes length the selected folder, at its end, is the part kept in view
    // (the scroll area mirrors its values for right to left).
    connect(m_breadcrumbArea->horizontalScrollBar(), &QScrollBar::rangeChanged, m_breadcrumbArea,
            [area = m_breadcrumbArea](int, int maximum) { area->horizontalScrollBar()->setValue(maximum); });
    m_breadcrumbArea->setFixedHeight(40);
    // The breadcrumb and the selection count have the same stretch because refreshToolbar shows
    // one or the other: whichever is visible takes the free width, and Back and Up stay at the end
    // of the row.
    first->addWidget(m_breadcrumbArea, 1);
    m_selectionCount = new QLabel(bar);
    m_selectionCount->setObjectName(QStringLiteral("library_selection_count"));
    m_selectionCount->setStyleSheet(QStringLiteral("font-weight: 500;"));
    first->addWidget(m_selectionCount, 1);
    m_back = libraryIconButton(bar, QStringLiteral("library_back"), QStyle::SP_ArrowBack);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The chosen rows are dropped only when goBack reports that it moved; with nothing to go
        // back to, the selection stays as it is.
        if (m_navigator.goBack())
            clearSelection();
    });
    first->addWidget(m_back);
    m_up = libraryIconButton(bar, QStringLiteral("library_up"), QStyle::SP_ArrowUp);
    // Up is an ordinary navigation: recorded in the history, and a folder it reaches is the one
    // the library reopens next time.
    connect(m_up, &QToolButton::clicked, this, [this] {
        // upTarget gives an empty optional where there is no parent to go to, and the click then
        // does nothing.
        if (const std::optional<LibraryNodeSelection> target = m_navigator.upTarget(m_collections))
            selectNode(*target, false);
    });
    first->addWidget(m_up);
    rows->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    // Kept so that fitToolbar can measure how narrow this row can get.
    m_commandRow = second;
    m_addSelectionToPlaylist =
        libraryIconButton(bar, QStringLiteral("library_add_selection_to_playlist"), QStyle::SP_FileDialogNewFolder);
    connect(m_addSelectionToPlaylist, &QToolButton::clicked, this, [this] {
        // The ids are gathered at the moment of the click. The coroutine runs on by itself
        // afterwards, and the empty callback means that nothing here waits for its end.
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
    m_search->setMinimumWidth(kSearchMinimumWidth);
    m_search->setFixedHeight(40);
    // The text is set before textChanged is connected, so taking over the state's query while
    // building neither clears a selection nor resets the page.
    m_search->setText(m_state->search());
    // Both actions start with an empty icon and get theirs from retintToolbar. The reference to
    // the closing one is also needed by showSearchControls, which hides it outside the compact
    // layout.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_closeSearch = m_search->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_closeSearch->setObjectName(QStringLiteral("library_close_search"));
    connect(m_closeSearch, &QAction::triggered, this, [this] { toggleSearch(); });
    // textChanged also fires for changes made by code, unlike textEdited: toggleSearch only clears
    // the field and relies on this handler to empty the state's query. The page returns to 0
    // because a page number from the former results has no meaning for the new ones.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearSelection();
        m_state->setPage(0);
        m_state->setSearch(text);
    });
    second->addWidget(m_search);
    m_searchToggle = libraryGlyphButton(bar, QStringLiteral("library_search_toggle"), QStringLiteral("search"));
    connect(m_searchToggle, &QToolButton::clicked, this, [this] { toggleSearch(); });
    second->addWidget(m_searchToggle);
    // The scope, filter and sort are menus behind 40 by 40 buttons: their values in every language
    // take no room from the row.
    m_scope = libraryChoiceButton(bar, QStringLiteral("library_search_scope"), QStringLiteral("folder_open"));
    second->addWidget(m_scope);
    // Divides the row: the selection commands and the search stay at the leading side, the
    // commands over the contents at the trailing side. Besides the search field, this is the room
    // that gives way when the column narrows.
    second->addStretch(1);
    m_refresh = libraryIconButton(bar, QStringLiteral("library_refresh"), QStyle::SP_BrowserReload);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        QCoro::Task<> refreshing = refreshLibrary();
        QCoro::connect(std::move(refreshing), this, [] {});
    });
    second->addWidget(m_refresh);
    m_filter = libraryChoiceButton(bar, QStringLiteral("library_media_filter"), QStringLiteral("filter_list"));
    second->addWidget(m_filter);
    m_sort = libraryChoiceButton(bar, QStringLiteral("library_sort"), QStringLiteral("swap_vert"));
    second->addWidget(m_sort);
    m_viewToggle = libraryIconButton(bar, QStringLiteral("library_view_toggle"), QStyle::SP_FileDialogListView);
    connect(m_viewToggle, &QToolButton::clicked, this, [this] { setGridView(!m_gridView); });
    second->addWidget(m_viewToggle);
    m_newFolder = new QPushButton(bar);
    m_newFolder->setObjectName(QStringLiteral("library_new_folder"));
    m_newFolder->setProperty("variant", QStringLiteral("outlined"));
    m_newFolder->setIconSize(QSize(20, 20));
    m_newFolder->setFixedHeight(40);
    connect(m_newFolder, &QPushButton::clicked, this, [this] {
        QCoro::Task<> creating = createCollection(std::nullopt);
        QCoro::connect(std::move(creating), this, [] {});
    });
    second->addWidget(m_newFolder);
    m_add = libraryIconButton(bar, QStringLiteral("library_add_media"), QStyle::SP_FileIcon);
    m_add->setPopupMode(QToolButton::InstantPopup);
    // Left empty here; retranslateToolbar adds the two entries and replaces them whenever the
    // language changes.
    auto* addMenu = new QMenu(m_add);
    m_add->setMenu(addMenu);
    second->addWidget(m_add);
    rows->addLayout(second);
    return bar;
}

// Throws away the whole breadcrumb and builds it anew from the collections and the current
// selection. Each part but the last leads to its folder through selectNode;
// libraryBreadcrumbShownPositions decides which parts get a button and where the overflow menu
// stands.
void LibraryScreen::rebuildBreadcrumb()
{
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted. The stretch at the end has no widget; deleting the null pointer
    // it returns does nothing.
    while (QLayoutItem* child = m_breadcrumbRow->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    const QList<LibraryBreadcrumbSegment> segments = libraryBreadcrumbSegments(
        m_collections, m_state->selection(), libraryRootLabel(root()), l10n(QStringLiteral("navigation.library")),
        systemNodeLabel);
    // These are positions in the full path, not in the shown row. A negative one stands for the
    // overflow button, which gathers the parts left out.
    const QList<int> shown = libraryBreadcrumbShownPositions(int(segments.size()));
    bool firstShown = true;
    for (int position : shown) {
        if (!firstShown) {
            // An 18 px drawn chevron in the theme's meta text colour, pointing on in the reading
            // direction (the drawing turns itself round while the application reads right to left).
            auto* chevron = new QLabel(m_breadcrumb);
            chevron->setProperty("readingArrow", true);
            chevron->setFixedSize(18, 18);
            onReadingDirection(chevron, [chevron] { drawLibraryBreadcrumbChevron(chevron); });
            m_breadcrumbRow->addWidget(chevron, 0, Qt::AlignVCenter);
        }
        firstShown = false;
        if (position < 0) {
            auto* overflow = new QToolButton(m_breadcrumb);
            overflow->setObjectName(QStringLiteral("library_breadcrumb_overflow"));
            overflow->setIcon(AppIcon::icon(QStringLiteral("more_horiz"), QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary)), 18));
            overflow->setIconSize(QSize(18, 18));
            overflow->setAutoRaise(true);
            overflow->setStyleSheet(QStringLiteral("QToolButton { padding: 0 4px; } QToolButton::menu-indicator { image: none; }"));
            overflow->setToolTip(lx(QStringLiteral("moreFolders")));
            overflow->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(overflow);
            menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
            // The menu takes every part except the first and the last two. With six segments it
            // runs over 1, 2 and 3, leaving 0, 4 and 5; with three or fewer the loop adds nothing.
            for (int i = 1; i <= int(segments.size()) - 3; ++i) {
                // Copied, since the list of segments ends with this method while the action can be
                // chosen much later.
                const LibraryNodeSelection target = segments[i].selection;
                menu->addAction(asButtonText(segments[i].label), this, [this, target] { selectNode(target, false); });
            }
            overflow->setMenu(menu);
            m_breadcrumbRow->addWidget(overflow);
            continue;
        }
        const LibraryBreadcrumbSegment& segment = segments[position];
        auto* entry = new QToolButton(m_breadcrumb);
        // The name carries the position in the full path, so the last of six parts is
        // library_breadcrumb_5 even when the overflow button stands for some of those before it.
        entry->setObjectName(QStringLiteral("library_breadcrumb_%1").arg(position));
        entry->setText(asButtonText(segment.label));
        entry->setAutoRaise(true);
        // The last part is the folder already open: it is set in bold and gets no click handler,
        // while the others look and act like links.
        const bool last = position == int(segments.size()) - 1;
        entry->setStyleSheet(last ? QStringLiteral("font-weight: 600;") : QStringLiteral("color: palette(link);"));
        if (!last) {
            entry->setCursor(Qt::PointingHandCursor);
            const LibraryNodeSelection target = segment.selection;
            connect(entry, &QToolButton::clicked, this, [this, target] { selectNode(target, false); });
        }
        m_breadcrumbRow->addWidget(entry);
    }
    // Takes up the spare width, so that a short path stays together at its leading edge.
    m_breadcrumbRow->addStretch(1);
}

// Puts every text of the toolbar in the current language and refills the menus, so it serves both
// after buildToolbar and after a change of language. The menus lose their check marks when
// refilled, which is why showToolbarChoices comes last, although retintToolbar has already called
// it once.
void LibraryScreen::retranslateToolbar()
{
    m_foldersToggle->setText(lx(QStringLiteral("folders")));
    m_back->setToolTip(l10n(QStringLiteral("common.back")));
    m_up->setToolTip(lx(QStringLiteral("upOneLevel")));
    m_moveSelection->setToolTip(lx(QStringLiteral("moveSelected")));
    m_addSelectionToPlaylist->setToolTip(lx(QStringLiteral("addSelectedToPlaylist")));
    m_addSelectionToPlaylist->setAccessibleName(lx(QStringLiteral("addSelectedToPlaylist")));
    m_search->setPlaceholderText(lx(QStringLiteral("searchLibrary")));
    m_searchToggle->setToolTip(lx(QStringLiteral("searchLibrary")));
    m_searchToggle->setAccessibleName(lx(QStringLiteral("searchLibrary")));
    m_closeSearch->setToolTip(lx(QStringLiteral("closeSearch")));
    m_closeSearch->setText(lx(QStringLiteral("closeSearch")));
    retintToolbar();
    // The callback gets a position in this list, and showToolbarChoices checks the entry at
    // int(scope()), so the order of the texts has to agree with the values of LibrarySearchScope.
    // As with the filter and the sort below, a choice drops the selection and returns to page 0
    // before the state changes.
    fillLibraryChoices(m_scope, lx(QStringLiteral("searchScope")),
                       {lx(QStringLiteral("currentFolder")), lx(QStringLiteral("allFolders"))}, [this](int index) {
                           clearSelection();
                           m_state->setPage(0);
                           m_state->setScope(index == 1 ? LibrarySearchScope::allFolders : LibrarySearchScope::currentFolder);
                       });
    m_refresh->setToolTip(lx(QStringLiteral("refreshLibrary")));
    // The index is cast straight to LibraryMediaFilter. A text added, removed or moved here
    // without the same change in the enum would make the menu apply a different filter from the
    // one it names.
    fillLibraryChoices(m_filter, lx(QStringLiteral("filterMedia")),
                       {lx(QStringLiteral("allMedia")), lx(QStringLiteral("video")), lx(QStringLiteral("audio")),
                        l10n(QStringLiteral("navigation.image")), lx(QStringLiteral("available")),
                        lx(QStringLiteral("missing"))},
                       [this](int index) {
                           clearSelection();
                           m_state->setPage(0);
                           m_state->setFilter(LibraryMediaFilter(index));
                       });
    // These texts follow the order of LibrarySort for the same reason. The sort is the one of the
    // three choices that this file also saves, and only when the preferences service is there;
    // otherwise it just changes the state.
    fillLibraryChoices(m_sort, lx(QStringLiteral("sortLibrary")),
                       {lx(QStringLiteral("recentlyModified")), lx(QStringLiteral("nameAscending")),
                        lx(QStringLiteral("largestFirst"))},
                       [this](int index) {
                           clearSelection();
                           m_state->setPage(0);
                           m_state->setSort(LibrarySort(index));
                           if (m_services.preferences)
                               saveLibrarySort(*m_services.preferences, LibrarySort(index));
                       });
    m_newFolder->setToolTip(lx(QStringLiteral("newFolder")));
    // Named also while it shows only its icon.
    m_newFolder->setAccessibleName(lx(QStringLiteral("newFolder")));
    m_add->setToolTip(lx(QStringLiteral("addToLibrary")));
    QMenu* addMenu = m_add->menu();
    // Deletes the former entries along with their connections, so a second run does not leave the
    // menu with four entries.
    addMenu->clear();
    // The two entries share importMedia; its first argument is false for files and true for a
    // folder.
    addMenu->addAction(lx(QStringLiteral("addFiles")), this, [this] {
        QCoro::Task<> importing = importMedia(false, std::nullopt);
        QCoro::connect(std::move(importing), this, [] {});
    });
    addMenu->addAction(lx(QStringLiteral("addFolder")), this, [this] {
        QCoro::Task<> importing = importMedia(true, std::nullopt);
        QCoro::connect(std::move(importing), this, [] {});
    });
    showToolbarChoices();
}

// Brings the three menu buttons in line with m_state, which holds the values; nothing is written
// back. It can be called freely, because both helpers return early when their drawing would stay
// the same.
void LibraryScreen::showToolbarChoices()
{
    checkLibraryChoice(m_scope, int(m_state->scope()));
    checkLibraryChoice(m_filter, int(m_state->filter()));
    checkLibraryChoice(m_sort, int(m_state->sort()));
    // The scope button is in the accent colour when either condition holds: a query that is more
    // than blanks, or a search through all folders. A query of two spaces within the current
    // folder leaves it in the text colour.
    highlightLibraryChoice(m_scope, !m_state->search().trimmed().isEmpty() ||
                                        m_state->scope() == LibrarySearchScope::allFolders);
    // For the filter and the sort the usual value is a fixed one, so any other value highlights
    // the button and shows that the list is narrowed or reordered.
    highlightLibraryChoice(m_filter, m_state->filter() != LibraryMediaFilter::all);
    highlightLibraryChoice(m_sort, m_state->sort() != LibrarySort::modifiedNewest);
}

// Draws all that depends on the theme: borders, glyphs, menu sheets and chevrons. The colours are
// baked into the pixmaps and style sheets, so nothing here follows a new theme until this runs
// again. It needs the widgets from buildToolbar but not the menus' entries, so retranslateToolbar
// can call it before filling them.
void LibraryScreen::retintToolbar()
{
    // The menu buttons are boxes in the panes' border colour; their menus have 48-high rows.
    const AppThemeData theme = AppTheme::installed();
    QColor border = theme.brightness == Brightness::dark ? QColor::fromRgba(AppColors::homeDarkBorderSubtle())
                                                          : QColor::fromRgba(theme.scheme.outlineVariant);
    // The light theme's outline colour is thinned to an alpha of 0.72, while the dark colour keeps
    // the alpha it comes with.
    if (theme.brightness != Brightness::dark)
        border.setAlphaF(0.72f);
    // The alpha goes into the sheet as a fraction with two decimals, such as 0.72. A plain %4 is
    // written with a decimal point whatever the locale, which the style sheet's syntax needs.
    const QString box = QStringLiteral("QToolButton { border: 1px solid rgba(%1, %2, %3, %4); border-radius: 7px; padding: 0; }"
                                       "QToolButton::menu-indicator { image: none; width: 0; }")
                            .arg(border.red()).arg(border.green()).arg(border.blue()).arg(border.alphaF(), 0, 'f', 2);
    // The second row's icon buttons are outlined alike, their glyphs drawn in the text colour.
    const QColor ink = QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary));
    // These buttons were created with the style's standard icons; the drawn glyphs replace them
    // here, in a colour that follows the theme. The toggles for search and view are missing from
    // this list because their icons are set further down.
    for (const auto& [button, glyph] : {std::pair{m_addSelectionToPlaylist, QStringLiteral("playlist_add")},
                                        std::pair{m_moveSelection, QStringLiteral("drive_file_move")},
                                        std::pair{m_refresh, QStringLiteral("refresh")},
                                        std::pair{m_add, QStringLiteral("add")}}) {
        button->setIconSize(QSize(20, 20));
        button->setIcon(AppIcon::icon(glyph, ink, 20));
    }
    for (QToolButton* button : {m_addSelectionToPlaylist, m_moveSelection, m_searchToggle, m_refresh, m_viewToggle, m_add})
        button->setStyleSheet(box);
    // The toolbar ends in a line of the same border colour.
    if (auto* bar = findChild<QWidget*>(QStringLiteral("library-toolbar")))
        bar->setStyleSheet(QStringLiteral("#library-toolbar { border-bottom: 1px solid rgba(%1, %2, %3, %4); }")
                               .arg(border.red())
                               .arg(border.green())
                               .arg(border.blue())
                               .arg(border.alphaF(), 0, 'f', 2));
    m_newFolder->setIcon(AppIcon::icon(QStringLiteral("create_new_folder"), ink, 20));
    m_foldersToggle->setIcon(AppIcon::icon(QStringLiteral("folder"), ink, 20));
    // Back and the pager's steps turn round while the application reads right to left.
    for (const auto& [button, glyph] :
         {std::pair{m_back, QStringLiteral("arrow_back")}, std::pair{m_up, QStringLiteral("arrow_upward")}}) {
        if (!button)
            continue;
        button->setIconSize(QSize(20, 20));
        button->setIcon(AppIcon::icon(glyph, ink, 20));
    }
    // The toolbar can be tinted while there is no contents pane, so the pager is passed the colour
    // only if the pane exists.
    if (m_contentsPane)
        m_contentsPane->tintPager(ink);
    showViewToggle();
    for (QToolButton* choice : {m_scope, m_filter, m_sort}) {
        choice->setStyleSheet(box);
        // The menu's own check indicator is shrunk to nothing because checkLibraryChoice draws the
        // mark as the action's icon. The 18 px icon size here matches the pixmaps made there; if
        // one changes, the other has to follow.
        choice->menu()->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 4px; }"
                                                     "QMenu::indicator { width: 0; height: 0; }"
                                                     "QMenu::icon { width: 18px; height: 18px; padding: 0 3px; }"));
    }
    m_add->menu()->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    const QColor muted = QColor::fromRgb(installedRole(&AppSemanticColors::textMuted));
    m_searchIcon->setIcon(AppIcon::icon(QStringLiteral("search"), muted, 18));
    m_closeSearch->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), muted, 18));
    m_searchToggle->setIcon(AppIcon::icon(QStringLiteral("search"), QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary)), 20));
    // The chevrons belong to whichever breadcrumb was built last and are not kept in members, so
    // they are looked up. The property marks them apart from any other label in the breadcrumb.
    for (QLabel* chevron : m_breadcrumb->findChildren<QLabel*>())
        if (chevron->property("readingArrow").toBool())
            drawLibraryBreadcrumbChevron(chevron);
    // The menu buttons' icons and check marks carry theme colours too; their stored colours no
    // longer match after a change, which makes the helpers redraw them.
    showToolbarChoices();
}

// Opens or closes the search. Closing clears the field, and its textChanged handler passes the
// empty query to the state, so no hidden query goes on narrowing the list.
void LibraryScreen::toggleSearch()
{
    m_searchVisible = !m_searchVisible;
    // Closing the search drops its text too, and the query with it.
    if (!m_searchVisible)
        m_search->clear();
    // Repeated here although the text handler does the same: textChanged stays silent when the
    // search is opened, or closed with an empty field.
    clearSelection();
    m_state->setPage(0);
    showSearchControls();
    // The focus follows showSearchControls because the field has to be visible to take it at once.
    // In the wide layout the field is always there, and the focus is left alone.
    if (m_searchVisible && m_layout.compactToolbar)
        m_search->setFocus(Qt::OtherFocusReason);
}

// Three cases come out of the layout and m_searchVisible. Wide: the field and the scope, without
// the closing action. Compact and closed: only the toggle. Compact and open: the field, the scope
// and the closing action, with the toggle hidden.
void LibraryScreen::showSearchControls()
{
    const bool fieldShown = !m_layout.compactToolbar || m_searchVisible;
    m_search->setVisible(fieldShown);
    m_scope->setVisible(fieldShown);
    m_searchToggle->setVisible(!fieldShown);
    m_closeSearch->setVisible(m_layout.compactToolbar && m_searchVisible);
    // The field's own clear button would stand beside Close search.
    m_search->setClearButtonEnabled(!m_closeSearch->isVisible());
}

// Decides whether New folder shows its text or only its icon, given the width of the column. It
// starts afresh on each call, so the text returns once there is room again. m_layout has to be up
// to date beforehand, as the compact toolbar is settled without measuring.
void LibraryScreen::fitToolbar(int columnWidth)
{
    // Without its text the command is a 40 wide icon button like the others in the row, its name
    // a tooltip.
    const auto iconOnly = [this] {
        m_newFolder->setText(QString());
        m_newFolder->setFixedWidth(40);
    };
    // Undoes the fixed width of 40 from an earlier icon-only pass. If the maximum stayed at 40,
    // the button could not grow back when its text returns.
    m_newFolder->setMinimumWidth(0);
    m_newFolder->setMaximumWidth(QWIDGETSIZE_MAX);
    if (m_layout.compactToolbar) {
        iconOnly();
        return;
    }
    m_newFolder->setText(lx(QStringLiteral("newFolder")));
    m_newFolder->setMinimumWidth(widthInEveryLanguage(m_newFolder, m_newFolder->sizeHint().width(), m_newFolder->text(),
                                                      QStringLiteral("library.newFolder")));
    // The row's controls never go below their own texts' widths; only the search field and the
    // stretch give way, so the command drops its text where the row would not hold it whole.
    m_commandRow->invalidate();
    // The command row lies inside the bar's outer layout, whose side margins are 16 each: a column
    // of 800 leaves 768 for the row.
    const QMargins margins = m_commandRow->parentWidget()->layout()->contentsMargins();
    // The comparison is strict: with 768 available, a row that needs exactly 768 keeps the text,
    // and one that needs 769 drops it. The measure includes only visible controls, so showing or
    // hiding buttons can change the outcome.
    if (m_commandRow->minimumSize().width() > columnWidth - margins.left() - margins.right())
        iconOnly();
}

// Shows the current selection, history and choices in the toolbar without changing any of them.
// The selection is counted once, and that number drives the count's text, the footer and the
// commands that act on chosen files.
void LibraryScreen::refreshToolbar()
{
    const qint64 selected = selectedItemIds().size();
    // The path and the count take turns in the same place: with no file chosen the breadcrumb
    // shows, with one or more the count replaces it.
    m_breadcrumbArea->setVisible(selected == 0);
    m_selectionCount->setVisible(selected > 0);
    m_selectionCount->setText(lxp(QStringLiteral("selectedPlain"), selected));
    // The footer counts the chosen files too (a chosen folder is not one of them).
    if (m_contentsPane)
        m_contentsPane->showSelectedCount(selected);
    m_moveSelection->setVisible(selected > 0);
    // This command also needs the playlist service: without it the button stays hidden even while
    // files are chosen.
    m_addSelectionToPlaylist->setVisible(selected > 0 && m_services.addToPlaylist);
    m_back->setEnabled(m_navigator.canGoBack());
    m_up->setEnabled(m_navigator.canGoUp());
    showToolbarChoices();
}

// Sets the icon and the tooltip together, so it depends on m_gridView, the theme and the language.
// retintToolbar calls it, and retranslateToolbar gets the tooltip in the new language by way of
// that call.
void LibraryScreen::showViewToggle()
{
    // The toggle shows the view it leads to.
    m_viewToggle->setIconSize(QSize(20, 20));
    m_viewToggle->setIcon(AppIcon::icon(m_gridView ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                                        QColor::fromRgb(installedRole(&AppSemanticColors::textPrimary)), 20));
    m_viewToggle->setToolTip(m_gridView ? lx(QStringLiteral("listView")) : lx(QStringLiteral("gridView")));
}

} // namespace tarvo
