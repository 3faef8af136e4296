/*
 * Builds a search dialog that sits over its parent window and runs one search field against a
 * YouTube pane and optional platform panes. The constructor assembles header, tabs, field and
 * panes in that order, then connects the signals. Words from the field, a chip, a suggestion or a
 * retry all reach searchText(), which sends them to the tab on show. Changes in the notifiers come
 * back through showYouTubeContent(), which picks results, suggestions or the empty state. Tab 0 is
 * YouTube and platform n sits at tab n + 1, an offset that the per-tab lists depend on.
 */
#include "features/youtube_search/presentation/youtube_search_sheet.h"

#include "core/l10n/localization.h"
#include "core/services/recent_searches_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/button_text.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_search/presentation/explore_autocomplete_panel.h"
#include "features/youtube_search/presentation/search_platform_tab.h"
#include "features/youtube_search/presentation/providers/youtube_autocomplete_notifier.h"
#include "features/youtube_search/presentation/sheet_following.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// A button whose mark and words are laid out inside it: it asks for the room they take.
class SheetSearchButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QPushButton measures its own text and icon, and both are empty here, so its hint alone would
    // cut off the labels inside. The larger of the two hints wins; before a layout is set the
    // plain hint is used.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint().expandedTo(QPushButton::sizeHint()) : QPushButton::sizeHint(); }
    // Same as the hint, so a tight row cannot squeeze the button below its words.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

namespace {

// Empties a layout, nested ones included, while the layout itself stays usable. Widgets go through
// deleteLater() because a rebuild can start inside the click of a chip that is being removed;
// deleting it at once would destroy the sender while its signal is still running.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // takeAt() hands the item over to the caller. For a nested layout the item is the layout
        // itself, so this frees it after its contents were taken out; a stretch needs nothing more
        // than this.
        delete item;
    }
}

// A chip of the empty state: its text, and an optional delete mark beside it.
QWidget* sheetChip(const QString& text, const QString& objectName, const QString& icon, QWidget* parent,
                   std::function<void()> chosen, std::function<void()> removed = {})
{
    // The chip is a plain holder, so the search button and the delete mark stay two separate
    // targets for clicks and keys.
    auto* chip = new QWidget(parent);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor ink = chip->palette().color(QPalette::WindowText);
    auto* button = new QPushButton(AppIcon::icon(icon, ink, 16), asButtonText(text), chip);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // The chip is the connection's context, so the callback is dropped together with it.
    QObject::connect(button, &QPushButton::clicked, chip, [chosen] { chosen(); });
    row->addWidget(button);
    if (removed) {
        auto* remove = new QToolButton(chip);
        remove->setObjectName(objectName + QStringLiteral("-remove"));
        remove->setIcon(AppIcon::icon(QStringLiteral("close"), ink, 14));
        remove->setToolTip(l10n(QStringLiteral("common.delete")));
        // Names the words as well as the action, so the delete marks of several chips can be told
        // apart without seeing them.
        remove->setAccessibleName(remove->toolTip() + QStringLiteral(" ") + text);
        remove->setAutoRaise(true);
        QObject::connect(remove, &QToolButton::clicked, chip, [removed] { removed(); });
        row->addWidget(remove);
    }
    return chip;
}

// Chips in rows of at most four, so a long list stays inside the sheet.
void addChipRows(QVBoxLayout* column, const QList<QWidget*>& chips)
{
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < chips.size(); ++i) {
        // With ten chips, rows start at 0, 4 and 8 and get their closing stretch after 3, 7 and 9.
        // An empty list adds no row at all.
        if (i % 4 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            column->addLayout(row);
        }
        row->addWidget(chips.at(i));
        // The stretch keeps a short last row at the left instead of spreading its chips. With
        // exactly four chips both tests hold at i = 3, yet one stretch is added.
        if (i % 4 == 3 || i == chips.size() - 1)
            row->addStretch(1);
    }
}

} // namespace

// The order of the steps matters: the panes use the m_following that resultActions() makes, the
// empty state needs the column that buildPanes() makes, and connectSearches() comes after the
// field has its opening words.
YouTubeSearchSheet::YouTubeSearchSheet(QString words, Inputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("youtube-search-sheet"));
    const bool following = followingMode();
    const QString heading = l10n(following ? QStringLiteral("search.findSource") : QStringLiteral("youtubeSearch.search"));
    setWindowTitle(heading);
    // At most 800 by 720, kept 32 from the window's edges.
    QSize size(800, 720);
    // A 1000 by 700 window gives 936 by 636, so the sheet becomes 800 by 636. In a 500 by 400
    // window the floor of 480 by 420 wins over the margin. Without a parent the full size stands.
    if (parent)
        size = size.boundedTo(parent->window()->size() - QSize(64, 64)).expandedTo(QSize(480, 420));
    resize(size);
    auto* column = new QVBoxLayout(this);
    const QColor ink = palette().color(QPalette::WindowText);
    buildHeader(column, heading, ink);
    if (!m_inputs.platforms.isEmpty())
        buildPlatformTabs(column);
    buildSearchBar(column, words, ink);
    // The argument is evaluated before buildPanes() starts, so m_following is already set when the
    // panes and their hooks look at it.
    buildPanes(column, resultActions(following));
    connectSearches();
    rebuildEmptyState();
    showYouTubeContent();
}

void YouTubeSearchSheet::buildHeader(QVBoxLayout* column, const QString& heading, const QColor& ink)
{
    auto* headerBar = new QWidget(this);
    headerBar->setObjectName(QStringLiteral("youtube-search-sheet-header"));
    headerBar->setFixedHeight(52);
    auto* header = new QHBoxLayout(headerBar);
    header->setContentsMargins(0, 0, 0, 0);
    auto* mark = new QLabel(this);
    mark->setPixmap(AppIcon::icon(QStringLiteral("search"), ink, 22).pixmap(22, 22));
    header->addWidget(mark);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("youtube-search-sheet-title"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("youtube-search-sheet-close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close"), ink, 20));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(close->toolTip());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addWidget(headerBar);
}

// Makes one tab for YouTube and one for each entry of m_inputs.platforms. A tab's id in the button
// group equals its page in m_panes, so the two must be filled in the same order.
void YouTubeSearchSheet::buildPlatformTabs(QVBoxLayout* column)
{
    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("search-platform-tabs"));
    auto* switches = new QHBoxLayout(tabs);
    switches->setContentsMargins(0, 0, 0, 0);
    m_switches = new QButtonGroup(this);
    m_switches->setExclusive(true);
    QStringList labels{l10n(QStringLiteral("platforms.youtube"))};
    QStringList names{QStringLiteral("search-platform-youtube")};
    QStringList icons{QStringLiteral("play_arrow")};
    for (const PlatformPane& pane : std::as_const(m_inputs.platforms)) {
        labels << pane.label;
        names << pane.objectName;
        // The icon is chosen by the end of the pane's object name; a name that does not end in
        // "tiktok" gets the camera.
        icons << (pane.objectName.endsWith(QLatin1String("tiktok")) ? QStringLiteral("music_note") : QStringLiteral("photo_camera"));
    }
    // The tab on show stands out: its words and icon in the accent, on a faint tint of it, over a
    // line of it; the others in the secondary text colour.
    const AppSemanticColors roles = AppTheme::installed().roles;
    QColor tint = QColor::fromRgba(roles.accent);
    // Alpha out of 255: 46 is about 18 percent and 26 about 10 percent, so the tint is stronger on
    // a dark theme.
    tint.setAlpha(AppTheme::installed().brightness == Brightness::dark ? 46 : 26);
    // The checked rule stands last on purpose: it weighs the same as the hover and focus rules, so
    // the later one wins and the chosen tab keeps its accent line when focused. Every state has a
    // 2px line, so nothing shifts between them.
    tabs->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; border-bottom: 2px solid %3;"
                                       " border-radius: 0; padding: 8px 12px; font-weight: 500; text-align: center; }"
                                       "QPushButton:hover { background: %4; }"
                                       "QPushButton:focus { border-bottom: 2px solid %5; }"
                                       "QPushButton:checked { color: %2; background: %6; border-bottom: 2px solid %2; font-weight: 600; }")
                            .arg(AppColors::css(roles.textSecondary), AppColors::css(roles.accent), AppColors::css(roles.border),
                                 AppColors::css(roles.surface3), AppColors::css(roles.focus), tint.name(QColor::HexArgb)));
    // Before the first tab is made: an accessible node once made for a tab is kept.
    installSearchPlatformTabs();
    for (int i = 0; i < labels.size(); ++i) {
        // Marked before its words and icon are given: giving them makes its accessible node.
        auto* button = new QPushButton(tabs);
        button->setObjectName(names.at(i));
        markSearchPlatformTab(button);
        // One icon carries both colours: Qt paints the On pixmap while the button is checked and
        // the Off one otherwise, so switching tabs needs no icon change.
        QIcon icon;
        icon.addPixmap(AppIcon::icon(icons.at(i), QColor::fromRgba(roles.textSecondary), 18).pixmap(18, 18), QIcon::Normal, QIcon::Off);
        icon.addPixmap(AppIcon::icon(icons.at(i), QColor::fromRgba(roles.accent), 18).pixmap(18, 18), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setText(labels.at(i));
        button->setCheckable(true);
        button->setChecked(i == 0);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field
        // could then press a tab.
        button->setAutoDefault(false);
        m_switches->addButton(button, i);
        switches->addWidget(button, 1);
    }
    column->addWidget(tabs);
    // idClicked comes from clicks, not from setChecked(), so setPlatform() can check a tab itself
    // without being called again.
    connect(m_switches, &QButtonGroup::idClicked, this, [this](int index) { setPlatform(index); });
}

void YouTubeSearchSheet::buildSearchBar(QVBoxLayout* column, const QString& words, const QColor& ink)
{
    auto* bar = new QHBoxLayout;
    m_field = new QLineEdit(words.trimmed(), this);
    m_field->setObjectName(QStringLiteral("youtube-search-field"));
    m_field->addAction(AppIcon::icon(QStringLiteral("search"), ink, 18), QLineEdit::LeadingPosition);
    // Its own clear button: it also gives the field the keyboard back.
    QAction* clear = m_field->addAction(AppIcon::icon(QStringLiteral("close"), ink, 18), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("youtube-search-clear"));
    clear->setToolTip(l10n(QStringLiteral("home.clear")));
    clear->setText(l10n(QStringLiteral("home.clear")));
    // Clearing emits textChanged, which takes onTextChanged() down its blank path and resets every
    // tab.
    connect(clear, &QAction::triggered, this, [this] {
        m_field->clear();
        m_field->setFocus();
    });
    // Set by hand once, because the words given to the constructor emit no textChanged.
    clear->setVisible(!m_field->text().isEmpty());
    connect(m_field, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    m_field->setFixedHeight(52);
    // m_panes does not exist yet at this point; updateHint() then takes the first tab as the one
    // on show.
    updateHint();
    // Enter searches in every state; the sheet ignores blank words.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    bar->addWidget(m_field, 1);
    // The button's mark and words are its own children, so that a ring can stand in the mark's place.
    m_go = new SheetSearchButton(this);
    m_go->setObjectName(QStringLiteral("youtube-search-submit"));
    m_go->setAccessibleName(l10n(QStringLiteral("youtubeSearch.search")));
    // Enter already searches through returnPressed. As the dialog's default button this one would
    // be clicked by the same key press and search a second time.
    m_go->setAutoDefault(false);
    m_go->setFixedHeight(52);
    auto* goInside = new QHBoxLayout(m_go);
    goInside->setContentsMargins(16, 0, 16, 0);
    goInside->setSpacing(8);
    m_goMark = new QLabel(m_go);
    m_goMark->setPixmap(AppIcon::icon(QStringLiteral("search"), ink, 18).pixmap(18, 18));
    auto* goRing = new TurningRing(2, 2, m_go);
    goRing->setObjectName(QStringLiteral("youtube-search-submit-progress"));
    // The same 18 by 18 as the mark, so swapping the two leaves the words where they are.
    goRing->setFixedSize(18, 18);
    goRing->hide();
    auto* goWords = new QLabel(l10n(QStringLiteral("youtubeSearch.search")), m_go);
    for (QWidget* part : {static_cast<QWidget*>(m_goMark), static_cast<QWidget*>(goRing), static_cast<QWidget*>(goWords)}) {
        // The mouse passes through to the button, so a press on the mark, the ring or the words is
        // a press on the button itself.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        goInside->addWidget(part, 0, Qt::AlignVCenter);
    }
    // Mark and words stay together in the middle of a wider button.
    goInside->insertStretch(0, 1);
    goInside->addStretch(1);
    m_goRing = goRing;
    connect(m_go, &QPushButton::clicked, this, [this] { search(); });
    connect(m_field, &QLineEdit::textChanged, m_go, [this] { refreshSearchButton(); });
    bar->addWidget(m_go);
    column->addLayout(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
}

// Collects the callbacks for the results view. They hold the sheet through a QPointer, so a call
// after the sheet is gone does nothing. In following mode this also creates m_following, so it has
// to run before buildPanes().
YouTubeResultActions YouTubeSearchSheet::resultActions(bool following)
{
    YouTubeResultActions actions;
    QPointer<YouTubeSearchSheet> self(this);
    actions.download = [self](QString url) {
        if (self)
            self->choose(url, false);
    };
    // Outside following mode a tap on a video does the same as its download and closes the sheet,
    // while a channel keeps it open. In following mode both picks stay empty.
    if (!following) {
        actions.pickVideo = actions.download;
        if (m_inputs.onChosen)
            actions.pickChannel = [self](QString url) {
                if (self)
                    self->choose(url, true);
            };
    }
    // Retry searches as the search bar does: the words now in the field, added to the recent searches.
    actions.retrySearch = [self] {
        if (self)
            self->search();
    };
    actions.follow = m_inputs.follow;
    actions.isFollowed = m_inputs.isFollowed;
    actions.downloads = m_inputs.downloads;
    actions.previewWebViews = m_inputs.previewWebViews;
    actions.channelsOnly = following;
    if (following) {
        // The dereference relies on followingMode(), which is true only when m_inputs.following is
        // set.
        m_following = new SheetFollowing(*m_inputs.following, this);
        QPointer<SheetFollowing> sheetFollowing(m_following);
        actions.trailing = [sheetFollowing](const YouTubeSearchResult& result, QWidget* parent) -> QWidget* {
            return sheetFollowing ? sheetFollowing->youtubeButton(result, parent) : nullptr;
        };
    }
    return actions;
}

// Nests two stacks: m_panes holds one page per tab, and its page 0, m_youtube, holds results,
// suggestions and the empty state in that order. showYouTubeContent() selects the empty state by
// its position, so the order of the addWidget() calls must stay.
void YouTubeSearchSheet::buildPanes(QVBoxLayout* column, YouTubeResultActions actions)
{
    QPointer<YouTubeSearchSheet> self(this);
    m_panes = new QStackedWidget(this);
    m_youtube = new QStackedWidget(m_panes);
    m_youtube->setObjectName(QStringLiteral("youtube-search-content"));
    m_results = new YouTubeResultsView(m_inputs.search, std::move(actions), m_youtube);
    if (m_following)
        connect(m_following, &SheetFollowing::changed, m_results, [this] { m_results->refresh(); });
    m_youtube->addWidget(m_results);
    m_suggestions = new AutocompleteSuggestions(m_youtube);
    m_suggestions->setObjectName(QStringLiteral("youtube-search-suggestions"));
    // setText() runs onTextChanged() first, which may ask for more suggestions. The search that
    // follows makes these words the query, and youtubeContent() leaves the suggestions once the
    // query matches the field.
    connect(m_suggestions, &AutocompleteSuggestions::chosen, this, [this](const QString& text) {
        m_field->setText(text);
        m_field->setCursorPosition(int(text.size()));
        search();
    });
    m_youtube->addWidget(m_suggestions);
    auto* emptyScroll = new QScrollArea(m_youtube);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    m_empty = new QWidget(emptyScroll);
    m_empty->setObjectName(QStringLiteral("youtube-search-empty-state"));
    m_emptyColumn = new QVBoxLayout(m_empty);
    m_emptyColumn->setContentsMargins(24, 24, 24, 24);
    m_emptyColumn->setSpacing(10);
    emptyScroll->setWidget(m_empty);
    m_youtube->addWidget(emptyScroll);
    m_panes->addWidget(m_youtube);
    for (const PlatformPane& pane : std::as_const(m_inputs.platforms)) {
        // Taken before anything is appended, so it is this pane's index in both
        // m_platformSearching and m_platformSearches.
        const int paneIndex = int(m_platformSearches.size());
        // The slot is added before create() runs, so a pane that reports a search while it is
        // being made already has a place to write to.
        m_platformSearching << false;
        PaneHooks hooks;
        hooks.chosen = [self](QString url) {
            if (self)
                self->choose(url, true);
        };
        // Set in following mode and null otherwise.
        hooks.following = m_following;
        hooks.searching = [self, paneIndex](bool searching) {
            if (!self || paneIndex >= self->m_platformSearching.size())
                return;
            self->m_platformSearching[paneIndex] = searching;
            self->refreshSearchButton();
        };
        hooks.retry = [self] {
            if (self)
                self->search();
        };
        auto [widget, searchWords] = pane.create(m_panes, std::move(hooks));
        m_panes->addWidget(widget);
        // The pane's search function is called with words to search and with an empty string to
        // clear.
        m_platformSearches << searchWords;
    }
    // One entry per tab, YouTube included. With two platforms m_searched has three entries and
    // m_platformSearches two, so the first is indexed by tab and the second by tab minus one.
    for (int i = 0; i < m_panes->count(); ++i)
        m_searched << QString();
    column->addWidget(m_panes, 1);
}

// The search notifier is required, while autocomplete and recent searches may be absent. With the
// sheet as context, these connections end with it even if the notifiers live on.
void YouTubeSearchSheet::connectSearches()
{
    connect(m_inputs.search.get(), &YouTubeSearchNotifier::stateChanged, this, [this] { showYouTubeContent(); });
    if (m_inputs.autocomplete)
        connect(m_inputs.autocomplete.get(), &YouTubeAutocompleteNotifier::stateChanged, this, [this] { showYouTubeContent(); });
    // A search added, removed or cleared here or in any other view shows at once.
    if (m_inputs.recentSearches)
        connect(m_inputs.recentSearches.get(), &RecentSearchesNotifier::changed, this, [this] { rebuildEmptyState(); });
    // Only now: the words the sheet opened with ask for no suggestions.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { onTextChanged(text); });
}

// Only the search is disposed; the autocomplete and the recent searches are left as they are.
YouTubeSearchSheet::~YouTubeSearchSheet()
{
    // Its search goes with it: a late answer changes nothing.
    if (m_inputs.search)
        m_inputs.search->dispose();
}

void YouTubeSearchSheet::updateHint()
{
    const int index = m_panes ? m_panes->currentIndex() : 0;
    // Tab 2 reads platforms.at(1). For YouTube the name stays empty, matches neither ending and
    // falls through to the channel or general placeholder.
    const QString pane = index > 0 && index - 1 < m_inputs.platforms.size() ? m_inputs.platforms.at(index - 1).objectName : QString();
    const char* key = pane.endsWith(QLatin1String("instagram")) ? "youtubeSearch.searchInstagramPlaceholder"
                      : pane.endsWith(QLatin1String("tiktok"))  ? "youtubeSearch.searchTikTokPlaceholder"
                      : m_inputs.channelsOnly                    ? "youtubeSearch.searchChannelsPlaceholder"
                                                                 : "youtubeSearch.searchPlaceholder";
    m_field->setPlaceholderText(l10n(QLatin1String(key)));
    m_field->setAccessibleName(m_field->placeholderText());
}

// Needs both parts. With channelsOnly alone the search is still limited to channels, but
// suggestions, popular searches and picks work as in the ordinary sheet.
bool YouTubeSearchSheet::followingMode() const
{
    return m_inputs.channelsOnly && m_inputs.following;
}

void YouTubeSearchSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window under the sheet is its barrier: a press there closes the sheet, and no pointer event
// reaches it while the sheet is open. Other windows, such as a dialog a chosen channel opened,
// keep their own clicks.
bool YouTubeSearchSheet::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // The filter is installed on the whole application, so everything but keys and pointer events
    // is let through before any further test.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        break;
    default:
        return QDialog::eventFilter(watched, event);
    }
    auto* target = qobject_cast<QWidget*>(watched);
    // The sheet is a window of its own, so its children fail the last comparison and keep their
    // events. Once the sheet is hidden, the window below gets its events again.
    if (!target || !isVisible() || !parentWidget() || target->window() != parentWidget()->window())
        return QDialog::eventFilter(watched, event);
    // A key meant for the window under the sheet is the sheet's: Escape closes it, the rest go
    // nowhere, as they would under a modal sheet.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        reject();
    if (event->type() == QEvent::MouseButtonPress)
        reject();
    // The press that closes the sheet is swallowed too, so it does not also hit whatever lies
    // under the pointer.
    return true;
}

void YouTubeSearchSheet::choose(const QString& url, bool keepOpen)
{
    // A copy, because accept() closes a sheet that may be set to delete itself on close; nothing
    // after it may depend on the members.
    const std::function<void(QString)> chosen = m_inputs.onChosen;
    // A video is downloaded from home: the sheet closes first. A channel or author opens its own
    // dialog over the sheet, which stays for the next pick.
    if (!keepOpen)
        accept();
    // Without a callback the sheet still closes for a video, and the URL goes nowhere.
    if (chosen)
        chosen(url);
}

int YouTubeSearchSheet::platform() const
{
    return m_panes->currentIndex();
}

// Shows a tab and brings it up to date with the field. An index out of range or the tab already on
// show changes nothing, not even the focus.
void YouTubeSearchSheet::setPlatform(int index)
{
    if (index < 0 || index >= m_panes->count() || index == m_panes->currentIndex())
        return;
    m_panes->setCurrentIndex(index);
    // A click has already checked its tab; this covers a call from code. Without platforms there
    // is no button group.
    if (m_switches && m_switches->button(index))
        m_switches->button(index)->setChecked(true);
    // Suggestions are fetched for the YouTube tab alone, so those of the tab being left are
    // dropped.
    if (m_inputs.autocomplete)
        m_inputs.autocomplete->clear();
    updateHint();
    refreshSearchButton();
    const QString text = m_field->text().trimmed();
    // After "jazz" was searched on tab 0, a switch to tab 1 finds an empty entry and searches
    // there. Going back to tab 0 finds "jazz" and keeps its results without a second search.
    if (!text.isEmpty() && text != m_searched.value(index))
        search();
    m_field->setFocus(Qt::OtherFocusReason);
}

void YouTubeSearchSheet::search()
{
    searchText(m_field->text().trimmed());
}

// Expects trimmed words; blank ones leave everything as it is, the recent searches included.
void YouTubeSearchSheet::searchText(const QString& text)
{
    if (text.isEmpty())
        return;
    const int index = m_panes->currentIndex();
    // Noted when the search starts, not when it succeeds, so coming back to a tab whose search
    // failed does not repeat it; a retry does.
    if (index >= 0 && index < m_searched.size())
        m_searched[index] = text;
    if (m_inputs.recentSearches) {
        m_inputs.recentSearches->addSearch(text);
    }
    // Tab 2 uses m_platformSearches.at(1). The return stands outside the inner test, so a platform
    // tab without a search function never starts a YouTube search instead.
    if (index > 0 && index - 1 < m_platformSearches.size()) {
        if (m_platformSearches.at(index - 1))
            m_platformSearches.at(index - 1)(text);
        return;
    }
    m_inputs.search->search(text, m_inputs.channelsOnly);
}

void YouTubeSearchSheet::onTextChanged(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Spaces alone count as cleared, since the test is on the trimmed words.
    if (trimmed.isEmpty()) {
        // The field was cleared: every tab goes back to its empty state.
        m_inputs.search->clear();
        if (m_inputs.autocomplete)
            m_inputs.autocomplete->clear();
        for (const std::function<void(QString)>& clear : std::as_const(m_platformSearches))
            if (clear)
                clear(QString());
        // Forgets what each tab searched, so the same words typed again are searched anew on a
        // switch of tabs.
        for (QString& searched : m_searched)
            searched.clear();
        showYouTubeContent();
        return;
    }
    if (m_panes->currentIndex() == 0 && !followingMode() && m_inputs.autocomplete)
        m_inputs.autocomplete->fetchSuggestions(trimmed);
    // Runs for every edit, even without autocomplete, because it also brings the search button up
    // to date.
    showYouTubeContent();
}

// Decides the YouTube page from the field, the search state and the suggestions, without changing
// any of them.
YouTubeSearchSheet::YouTubeContent YouTubeSearchSheet::youtubeContent() const
{
    const YouTubeSearchState& state = m_inputs.search->state();
    const QString text = m_field->text().trimmed();
    // With "cats" searched and "cats d" in the field, suggestions show if there are some or they
    // are loading; otherwise the old results stay. Back at "cats" the results return.
    if (!followingMode() && m_inputs.autocomplete && !text.isEmpty() && text != state.query && !state.isLoading) {
        const AutocompleteState& suggested = m_inputs.autocomplete->state();
        if (!suggested.suggestions.isEmpty() || suggested.isLoading)
            return YouTubeContent::suggestions;
    }
    // A search that found nothing still has its query, and a failed one has its error, so both go
    // to the results view rather than the empty state.
    if (!state.isLoading && !state.error && state.query.isEmpty() && state.results.isEmpty())
        return YouTubeContent::empty;
    return YouTubeContent::results;
}

void YouTubeSearchSheet::refreshSearchButton()
{
    // Busy as the search of the tab on show is: another tab's search runs on unseen.
    const int index = m_panes ? m_panes->currentIndex() : 0;
    const bool loading = index > 0 ? m_platformSearching.value(index - 1)
                                   : m_inputs.search && m_inputs.search->state().isLoading;
    if (!m_go)
        return;
    // This holds back the button alone: Enter in the field goes straight to search(), even while a
    // search is running.
    m_go->setEnabled(!loading && !m_field->text().trimmed().isEmpty());
    // While a search runs a small ring stands where the search mark was.
    m_goMark->setVisible(!loading);
    m_goRing->setVisible(loading);
}

// Can run while a platform tab is on show: it changes the page inside m_youtube, not the tab.
void YouTubeSearchSheet::showYouTubeContent()
{
    refreshSearchButton();
    switch (youtubeContent()) {
    case YouTubeContent::suggestions: {
        // No null test is needed, as youtubeContent() answers suggestions only when autocomplete
        // is set.
        const AutocompleteState& suggested = m_inputs.autocomplete->state();
        m_suggestions->showState(suggested.suggestions, suggested.isLoading, suggested.error.has_value());
        m_youtube->setCurrentWidget(m_suggestions);
        break;
    }
    case YouTubeContent::empty:
        // Chosen by position because the page is the scroll area around m_empty, not m_empty
        // itself.
        m_youtube->setCurrentIndex(2);
        break;
    case YouTubeContent::results:
        m_youtube->setCurrentWidget(m_results);
        break;
    }
}

// Builds the page anew from the current recent searches: once at construction and again whenever
// they change. That change can come from a chip on this very page, which is why clearLayout()
// defers deletion.
void YouTubeSearchSheet::rebuildEmptyState()
{
    clearLayout(m_emptyColumn);
    const bool following = followingMode();
    const QColor ink = palette().color(QPalette::WindowText);
    QPointer<YouTubeSearchSheet> self(this);
    const auto searchChip = [self](const QString& text) {
        // Captures the words by value, since the chip outlives the list it was made from. Setting
        // the field first keeps it in step with what search() reads.
        return [self, text] {
            if (!self)
                return;
            self->m_field->setText(text);
            self->m_field->setCursorPosition(int(text.size()));
            self->search();
        };
    };
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(AppIcon::icon(following ? QStringLiteral("person_search") : QStringLiteral("manage_search"), ink, 48).pixmap(48, 48));
    icon->setAlignment(Qt::AlignHCenter);
    m_emptyColumn->addWidget(icon);
    auto* title = new QLabel(l10n(following ? QStringLiteral("subscriptions.findChannels") : QStringLiteral("youtubeSearch.searchTitle")), m_empty);
    title->setObjectName(following ? QStringLiteral("youtube-following-empty-title") : QStringLiteral("youtube-search-empty-title"));
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    m_emptyColumn->addWidget(title);
    if (!following) {
        QLabel* hint = wrappedBodyLabel(l10n(QStringLiteral("youtubeSearch.searchHint")), m_empty);
        hint->setAlignment(Qt::AlignHCenter);
        m_emptyColumn->addWidget(hint);
    }
    // Without the service the list is empty and the whole recent section is left out, so the
    // callbacks made below can use the service untested.
    const QStringList recent = m_inputs.recentSearches ? m_inputs.recentSearches->searches() : QStringList();
    if (!recent.isEmpty()) {
        auto* heading = new QHBoxLayout;
        auto* label = new QLabel(l10n(QStringLiteral("youtubeSearch.recentSearches")), m_empty);
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        heading->addWidget(label, 1);
        auto* clearAll = new QPushButton(l10n(QStringLiteral("common.clearAll")), m_empty);
        clearAll->setObjectName(QStringLiteral("youtube-search-recent-clear"));
        clearAll->setFlat(true);
        clearAll->setAutoDefault(false);
        connect(clearAll, &QPushButton::clicked, this, [this] {
            m_inputs.recentSearches->clearAll();
        });
        heading->addWidget(clearAll);
        m_emptyColumn->addLayout(heading);
        QList<QWidget*> chips;
        for (const QString& text : recent)
            chips << sheetChip(text, QStringLiteral("youtube-search-recent"), QStringLiteral("history"), m_empty, searchChip(text),
                               [self, text] {
                                   if (!self)
                                       return;
                                   self->m_inputs.recentSearches->removeSearch(text);
                               });
        addChipRows(m_emptyColumn, chips);
        auto* divider = new QFrame(m_empty);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        m_emptyColumn->addWidget(divider);
    }
    if (!following) {
        // The fixed chips are headed as popular searches when there is no history, and as
        // suggestions when they stand below recent ones.
        auto* label = new QLabel(l10n(recent.isEmpty() ? QStringLiteral("youtubeSearch.popularSearches")
                                                       : QStringLiteral("youtubeSearch.suggestions")),
                                 m_empty);
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        m_emptyColumn->addWidget(label);
        QList<QWidget*> chips;
        for (const char* key : {"suggestionMusic", "suggestionTutorials", "suggestionGaming", "suggestionNews"}) {
            // The translated text is both the chip's label and the words it searches for.
            const QString text = l10n(QStringLiteral("youtubeSearch.") + QLatin1String(key));
            chips << sheetChip(text, QStringLiteral("youtube-search-suggestion-chip"), QStringLiteral("trending_up"), m_empty,
                               searchChip(text));
        }
        addChipRows(m_emptyColumn, chips);
    }
    // Takes the spare height, so a short page stays at the top.
    m_emptyColumn->addStretch(1);
}

// Creates, shows and starts the sheet. It deletes itself on close, so a caller that keeps the
// returned pointer should hold it in a QPointer.
YouTubeSearchSheet* YouTubeSearchSheet::show(QWidget* context, QString words, Inputs inputs)
{
    auto* sheet = new YouTubeSearchSheet(std::move(words), std::move(inputs), context ? context->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Held by the barrier over its window rather than by the window system's modality, which would
    // swallow the click outside that closes it.
    sheet->setModal(false);
    // Without a parent there is no window to guard. Qt drops the filter by itself when the sheet
    // is destroyed.
    if (sheet->parentWidget())
        qApp->installEventFilter(sheet);
    // Qualified because the static show() of this class hides the one inherited from QWidget.
    sheet->QDialog::show();
    // Without the window system's modality nothing hands the sheet the keyboard: it takes it.
    sheet->activateWindow();
    sheet->m_field->setFocus(Qt::OtherFocusReason);
    sheet->m_field->setCursorPosition(int(sheet->m_field->text().size()));
    // The opening words emitted no textChanged, so the first search has to be started here. Blank
    // words return at once and leave the empty state on show.
    sheet->search();
    return sheet;
}

} // namespace tarvo
