/*
 * Builds the explore screen: a command bar with a search field, a header with tabs, and a stack
 * showing search results, a discovery view or the following workspace. Which one appears depends
 * on the notifier's mode and, outside results, on the chosen tab; rebuild reads both and restyles
 * the bar and header as it goes. On the subscriptions tab the field's text becomes the workspace's
 * query; otherwise it feeds suggestions and a search sent to the notifier, whose stateChanged
 * leads back to rebuild. Each tab remembers its own text, so the field must be set while the tab
 * and mode it is meant for are in force.
 */
#include "features/youtube_search/presentation/youtube_explore_screen.h"

#include "core/widgets/app_icon.h"

#include "core/config/brand_config.h"
#include "core/desktop/clipboard_service.h"
#include "core/l10n/localization.h"
#include "core/services/recent_searches_service.h"
#include "core/theme/app_typography.h"
#include "core/theme/color_scheme.h"
#include "features/youtube_search/presentation/explore_autocomplete_panel.h"
#include "features/youtube_search/presentation/providers/youtube_autocomplete_notifier.h"
#include "features/youtube_search/presentation/youtube_discovery_view.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Used both as the column's maximum width and in fitCommandBar's sum; the two must agree, or the
// bar would choose its arrangement from a width it doesn't have.
constexpr int kColumnMaxWidth = 1440;

// Picks the scheme from the widget's own palette, so the colours follow the theme the widget is
// really drawn in.
const AppColorScheme& exploreScheme(const QWidget* widget)
{
    // Lightness runs from 0 to 255, so the middle divides dark from light: a window of #202020 has
    // lightness 32 and gets the dark scheme, one of #f0f0f0 has 240 and gets the light one.
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
}

QPushButton* makeTabButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    // The chosen tab is drawn by the :checked rule that rebuild sets, which needs a checkable
    // button.
    button->setCheckable(true);
    button->setMinimumSize(150, 44);
    return button;
}

} // namespace

// The order matters: the bar, header, stack and panel must all exist before the first rebuild,
// which uses them without null checks. Only the discovery tab, the preset chip and the optional
// inputs may be missing.
YouTubeExploreScreen::YouTubeExploreScreen(std::shared_ptr<YouTubeExploreNotifier> explore, YouTubeExploreInputs inputs,
                                           QWidget* parent)
    : QWidget(parent), m_explore(std::move(explore)), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("youtube-explore"));
    // Discovery needs both the explore feature and a request for it; with explore off, a request
    // for discovery still opens subscriptions, as no discovery tab is made.
    m_tab = (m_inputs.exploreEnabled && m_inputs.initialSection == ExploreSection::discovery) ? ExploreSection::discovery
                                                                                             : ExploreSection::subscriptions;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto* columnHost = new QWidget(this);
    columnHost->setMaximumWidth(kColumnMaxWidth);
    outer->addWidget(columnHost, 1);
    // Takes up the width beyond the column's maximum, so on a very wide screen the column stays at
    // the left.
    outer->addStretch(0);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The command bar: a card of one row, or of two below 820 (the field, then Search).
    auto* bar = new QFrame(columnHost);
    m_bar = bar;
    bar->setObjectName(QStringLiteral("explore-command-bar"));
    auto* barRows = new QVBoxLayout(bar);
    barRows->setContentsMargins(12, 12, 12, 12);
    barRows->setSpacing(12);
    m_barTop = new QHBoxLayout;
    m_barTop->setSpacing(0);
    m_barBottom = new QHBoxLayout;
    m_barBottom->setSpacing(0);
    barRows->addLayout(m_barTop);
    barRows->addLayout(m_barBottom);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("explore-back"));
    m_back->setAutoRaise(true);
    m_back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), palette().color(QPalette::WindowText), 22));
    m_back->setToolTip(l10n(QStringLiteral("youtubeSearch.back")));
    m_back->setAccessibleName(l10n(QStringLiteral("youtubeSearch.back")));
    m_back->setMinimumSize(32, 32);
    connect(m_back, &QToolButton::clicked, this, [this] { backToDiscovery(); });
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("explore-scope-search-input"));
    m_field->setMinimumHeight(52);
    m_field->addAction(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
    m_fieldAction = m_field->addAction(AppIcon::icon(QStringLiteral("content_paste"), palette().color(QPalette::PlaceholderText), 18),
                                       QLineEdit::TrailingPosition);
    m_fieldAction->setObjectName(QStringLiteral("explore-field-action"));
    // One action does two jobs, chosen at the moment of the click by the same emptiness test that
    // picks its icon in updateFieldAction.
    connect(m_fieldAction, &QAction::triggered, this, [this] {
        if (!m_field->text().isEmpty()) {
            m_field->clear();
            m_field->setFocus(Qt::OtherFocusReason);
        } else {
            pasteFromClipboard();
        }
    });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { onSearchTextChanged(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { performSearch(m_field->text()); });
    m_searchButton = new QPushButton(l10n(QStringLiteral("youtubeSearch.search")), bar);
    m_searchButton->setObjectName(QStringLiteral("explore-search-submit"));
    m_searchButton->setMinimumSize(140, 52);
    connect(m_searchButton, &QPushButton::clicked, this, [this] { performSearch(m_field->text()); });
    // The chip is optional twice over: the factory may be unset, and it may return null.
    // fitCommandBar then leaves out the chip and the gap before it.
    if (!m_inputs.followingOnly && m_inputs.presetChip) {
        if (QWidget* chip = m_inputs.presetChip(bar)) {
            chip->setFixedHeight(52);
            chip->setFixedWidth(210);
            m_presetChip = chip;
        }
    }
    column->addWidget(bar);
    // Places the back button, field, Search and chip, which until now are in no row. It must come
    // after the chip is made, because later calls rearrange only when the width crosses the limit.
    fitCommandBar();

    // The content header with its tabs; never on the following-only brand.
    m_header = new QFrame(columnHost);
    m_header->setObjectName(QStringLiteral("explore-content-header"));
    m_header->setFixedHeight(58);
    auto* tabs = new QHBoxLayout(m_header);
    tabs->setContentsMargins(0, 6, 0, 7);
    tabs->setSpacing(8);
    // Without explore m_discoveryTab stays null, which is why rebuild tests it, while
    // m_followingTab is made in every case and used untested.
    if (m_inputs.exploreEnabled) {
        m_discoveryTab = makeTabButton(l10n(QStringLiteral("followingWorkspace.discover")), m_header);
        m_discoveryTab->setObjectName(QStringLiteral("explore-tab-discovery"));
        connect(m_discoveryTab, &QPushButton::clicked, this, [this] { setActiveTab(ExploreSection::discovery); });
        tabs->addWidget(m_discoveryTab);
    }
    m_followingTab = makeTabButton(l10n(QStringLiteral("navigation.following")), m_header);
    m_followingTab->setObjectName(QStringLiteral("explore-tab-subscriptions"));
    connect(m_followingTab, &QPushButton::clicked, this, [this] { setActiveTab(ExploreSection::subscriptions); });
    tabs->addWidget(m_followingTab);
    tabs->addStretch();
    column->addWidget(m_header);

    m_content = new QStackedWidget(columnHost);
    column->addWidget(m_content, 1);

    // A child of the screen rather than of the column, so it floats over the content without
    // moving it. It has to exist before the field's text or focus changes, since those handlers
    // reach it without a null check.
    m_panel = new ExploreAutocompletePanel(this);
    connect(m_panel, &ExploreAutocompletePanel::chosen, this, [this](const QString& text) { onSuggestionTap(text); });
    m_field->installEventFilter(this);
    if (m_inputs.autocomplete)
        connect(m_inputs.autocomplete.get(), &YouTubeAutocompleteNotifier::stateChanged, this, [this] {
            // Suggestions that arrive once the panel is closed don't open it again, for example
            // the answer to a fetch still under way when the search was submitted.
            if (m_panelOpen)
                showAutocomplete();
        });
    // A recent search added, removed or cleared elsewhere while the panel lists them.
    if (m_inputs.recentSearches)
        connect(m_inputs.recentSearches.get(), &RecentSearchesNotifier::changed, this, [this] {
            if (m_panelOpen)
                showAutocomplete();
        });

    connect(m_explore.get(), &YouTubeExploreNotifier::stateChanged, this, [this] { rebuild(); });
    rebuild();
    // A screen made again (a switch of theme or language) over results shown before shows their words.
    if (m_explore->mode() == ExploreMode::searchResults && !m_explore->search().state().query.isEmpty()) {
        // setText emits textChanged at once; the flag keeps onSearchTextChanged from fetching
        // suggestions for words already searched, while the discovery query and the field's icon
        // are still updated.
        m_settingText = true;
        m_field->setText(m_explore->search().state().query);
        m_settingText = false;
    }
}

// Opens the panel or refreshes it from the current state, and so is called again for each change
// of suggestions, recent searches or selection. Missing notifiers count as empty lists and as not
// loading.
void YouTubeExploreScreen::showAutocomplete()
{
    m_panelOpen = true;
    syncAutocompleteGeometry();
    const QStringList suggestions = m_inputs.autocomplete ? m_inputs.autocomplete->state().suggestions : QStringList();
    const bool loading = m_inputs.autocomplete && m_inputs.autocomplete->state().isLoading;
    const QStringList recent = m_inputs.recentSearches ? m_inputs.recentSearches->searches() : QStringList();
    m_panel->showEntries(suggestions, recent, loading, m_selectedSuggestion);
    syncAutocompleteGeometry();
}

// Closes the panel by giving it empty lists; the widget itself is kept for the next opening. The
// selection goes back to -1, meaning no entry, so a reopened panel starts with none chosen.
void YouTubeExploreScreen::removeAutocomplete()
{
    m_panelOpen = false;
    m_selectedSuggestion = -1;
    m_panel->showEntries({}, {}, false, -1);
}

// The panel and the field have different parents, so the field's corner is mapped into the
// screen's coordinates first. It must run again whenever the field moves or changes width.
void YouTubeExploreScreen::syncAutocompleteGeometry()
{
    // Eight below the 52-high field, as wide as the field up to 720.
    const QPoint origin = m_field->mapTo(this, QPoint(0, 0));
    const int width = std::min(m_field->width(), ExploreAutocompletePanel::kMaxWidth);
    m_panel->setFixedWidth(width);
    m_panel->move(origin.x(), origin.y() + 60);
}

// Runs on every resize but rearranges only when the 820 limit is crossed. A screen 876 wide gives
// min(844, 1440) - 24 = 820 and one row; at 875 it gives 819 and two rows.
void YouTubeExploreScreen::fitCommandBar()
{
    // The width inside the card: the screen's, within its 1440 column, less both margins.
    const int inside = std::min(width() - 32, kColumnMaxWidth) - 24;
    const int wide = inside >= 820 ? 1 : 0;
    if (wide == m_barWideState)
        return;
    m_barWideState = wide;
    // Deleting a layout item frees only the item, not the widget it holds, so the same buttons and
    // field can be added again below.
    for (QHBoxLayout* row : {m_barTop, m_barBottom})
        while (QLayoutItem* item = row->takeAt(0))
            delete item;
    m_barTop->addWidget(m_back);
    m_barTop->addWidget(m_field, 1);
    QHBoxLayout* second = wide ? m_barTop : m_barBottom;
    if (wide)
        second->addSpacing(12);
    // In two rows Search stretches over the width the chip leaves; in one row the field has the
    // only stretch and Search keeps its own width.
    second->addWidget(m_searchButton, wide ? 0 : 1);
    if (m_presetChip) {
        second->addSpacing(8);
        second->addWidget(m_presetChip);
    }
    // The new arrangement takes its place now, not one layout pass later.
    m_bar->layout()->activate();
    if (QLayout* column = m_bar->parentWidget()->layout())
        column->activate();
}

void YouTubeExploreScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the base handler and before the panel is placed, because a new arrangement changes the
    // field's position and width, which the panel copies.
    fitCommandBar();
    if (m_panelOpen)
        syncAutocompleteGeometry();
}

// Puts the whole entry into the field and searches it. The flag is on only around setText, so the
// chosen words don't fetch suggestions and reopen the panel that is closed next.
void YouTubeExploreScreen::onSuggestionTap(const QString& text)
{
    m_settingText = true;
    m_field->setText(text);
    m_field->setCursorPosition(int(text.size()));
    m_settingText = false;
    removeAutocomplete();
    performSearch(text);
}

bool YouTubeExploreScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            // Focus came back, so the hide left waiting by the last loss of focus is dropped.
            m_focusLossDelay.reset();
            if (!m_field->text().trimmed().isEmpty())
                showAutocomplete();
        } else if (event->type() == QEvent::FocusOut) {
            // A tap on an entry within the delay still chooses it.
            QPointer<YouTubeExploreScreen> self(this);
            m_focusLossDelay = m_inputs.results.clock->callAfter(std::chrono::milliseconds(200), this, [self] {
                // Checked again when the delay ends: the screen may be gone by then, or the field
                // may have its focus back, and then the panel stays.
                if (self && !self->m_field->hasFocus())
                    self->removeAutocomplete();
            });
        } else if (event->type() == QEvent::KeyPress) {
            // A key the panel used is swallowed here, so Enter on a chosen entry doesn't also emit
            // returnPressed and search the typed text as well.
            if (handleKey(static_cast<QKeyEvent*>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves through and picks from the open panel's entries, returning true when the key is used up.
// Keys it declines, and all keys while the panel is closed, hidden or empty, go on to the field.
bool YouTubeExploreScreen::handleKey(QKeyEvent* event)
{
    const QStringList entries = m_panel->entries();
    if (!m_panelOpen || entries.isEmpty() || !m_panel->isVisible())
        return false;
    const int count = int(entries.size());
    switch (event->key()) {
    case Qt::Key_Down:
        // From no selection, -1, the first press gives 0; with three entries, 2 wraps round to 0.
        m_selectedSuggestion = (m_selectedSuggestion + 1) % count;
        showAutocomplete();
        return true;
    case Qt::Key_Up:
        // Both the first entry and no selection go to the last one: with three entries, 0 and -1
        // each give 2.
        m_selectedSuggestion = m_selectedSuggestion > 0 ? m_selectedSuggestion - 1 : count - 1;
        showAutocomplete();
        return true;
    case Qt::Key_Escape:
        removeAutocomplete();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_selectedSuggestion >= 0 && m_selectedSuggestion < count) {
            onSuggestionTap(entries.at(m_selectedSuggestion));
            return true;
        }
        // Nothing is chosen, so the field handles Enter itself and its returnPressed searches the
        // typed words.
        return false;
    default:
        return false;
    }
}

// Submits the field's words; blank text does nothing. On the subscriptions tab outside results
// they only become the workspace's query, with no tracking, no recent search and no change of
// mode. Once results are showing, a search goes to the notifier whichever tab is chosen.
void YouTubeExploreScreen::performSearch(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    removeAutocomplete();
    m_field->clearFocus();
    if (m_tab == ExploreSection::subscriptions && m_explore->mode() != ExploreMode::searchResults) {
        m_followingQuery = text;
        rebuild();
        return;
    }
    if (m_inputs.track)
        m_inputs.track(QStringLiteral("search_performed"), {{QStringLiteral("platform"), QStringLiteral("youtube")}});
    // Recorded trimmed, so the same words with blanks around them are handed over as the same
    // text.
    if (m_inputs.recentSearches)
        m_inputs.recentSearches->addSearch(trimmed);
    m_explore->switchToSearch(trimmed, false);
}

void YouTubeExploreScreen::backToDiscovery()
{
    // Cleared before the mode changes: onSearchTextChanged still sees results, so it empties the
    // discovery query and leaves the following one alone.
    m_field->clear();
    if (m_inputs.autocomplete)
        m_inputs.autocomplete->clear();
    m_explore->backToDiscovery();
}

void YouTubeExploreScreen::setActiveTab(ExploreSection tab)
{
    if (tab == m_tab)
        return;
    removeAutocomplete();
    if (m_inputs.autocomplete)
        m_inputs.autocomplete->clear();
    m_field->clearFocus();
    // Set before the text is restored below, since onSearchTextChanged files the field's words
    // under the tab that is current at that moment.
    m_tab = tab;
    rebuild();
    // A copy rather than a reference, because the setText that follows writes to the remembered
    // member itself through onSearchTextChanged.
    const QString remembered = tab == ExploreSection::discovery ? m_discoveryQuery : m_followingQuery;
    m_field->setText(remembered);
    m_field->setCursorPosition(int(remembered.size()));
}

void YouTubeExploreScreen::updateFieldAction(const QString& text)
{
    // Blanks count as text: they can be cleared.
    m_fieldAction->setIcon(AppIcon::icon(text.isEmpty() ? QStringLiteral("content_paste") : QStringLiteral("close"),
                                         palette().color(QPalette::PlaceholderText), 18));
    m_fieldAction->setToolTip(text.isEmpty() ? l10n(QStringLiteral("home.pasteTooltip")) : l10n(QStringLiteral("common.clear")));
}

// Runs for typing and for every setText or clear that changes the text. The words go to the
// following query on the subscriptions tab, but to the discovery query while results are showing,
// even if that tab is the chosen one.
void YouTubeExploreScreen::onSearchTextChanged(const QString& text)
{
    updateFieldAction(text);
    if (m_tab == ExploreSection::subscriptions && m_explore->mode() != ExploreMode::searchResults) {
        m_followingQuery = text;
        removeAutocomplete();
        // The workspace is reached by method name at run time, so it must offer an invokable
        // setQuery taking a QString; a renamed method would still compile but no longer receive
        // the words.
        if (m_workspace)
            QMetaObject::invokeMethod(m_workspace, "setQuery", Q_ARG(QString, text));
    } else {
        m_discoveryQuery = text;
        if (m_inputs.autocomplete && !m_settingText) {
            // The old index pointed into the list for the previous text and could mark, or let
            // Enter pick, an unrelated entry.
            m_selectedSuggestion = -1;
            if (!text.trimmed().isEmpty()) {
                m_inputs.autocomplete->fetchSuggestions(text.trimmed());
                showAutocomplete();
            } else {
                m_inputs.autocomplete->clear();
                removeAutocomplete();
            }
        }
    }
}

QCoro::Task<> YouTubeExploreScreen::pasteFromClipboard()
{
    // The screen can be destroyed while the clipboard is being read, so after the co_await no
    // member may be touched until this pointer has been checked.
    QPointer<YouTubeExploreScreen> self(this);
    QCoro::Task<std::optional<QString>> reading = ClipboardService::getText();
    const std::optional<QString> text = co_await reading;
    if (!self || !text || text->trimmed().isEmpty())
        co_return;
    const QString trimmed = text->trimmed();
    // Only fills the field; the user still has to submit. Clipboard text that is missing or blank
    // leaves the field as it was.
    m_field->setText(trimmed);
    m_field->setCursorPosition(int(trimmed.size()));
    m_field->setFocus(Qt::OtherFocusReason);
}

// Brings every visible part in line with the mode and the tab, and may run any number of times.
// The results view and the workspace are made on first need and then reused, keeping their state;
// the discovery view is made afresh on each run that shows it.
void YouTubeExploreScreen::rebuild()
{
    const bool results = m_explore->mode() == ExploreMode::searchResults;
    m_back->setVisible(results);
    m_header->setVisible(!results && !m_inputs.followingOnly);
    if (m_discoveryTab)
        m_discoveryTab->setChecked(m_tab == ExploreSection::discovery);
    m_followingTab->setChecked(m_tab == ExploreSection::subscriptions);
    // Results always take the general wording, since a search from there goes to YouTube even with
    // the subscriptions tab chosen.
    m_field->setPlaceholderText(m_tab == ExploreSection::subscriptions && !results
                                    ? l10n(QStringLiteral("followingWorkspace.searchVideos"))
                                    : l10n(QStringLiteral("youtubeSearch.searchPlaceholder")));
    m_field->setAccessibleName(m_field->placeholderText());
    const AppColorScheme& scheme = exploreScheme(this);
    const QString accent = QColor::fromRgb(scheme.primary).name();
    QColor tint = QColor::fromRgb(scheme.primary);
    tint.setAlphaF(0.12);
    // The chosen tab: an accent-tinted fill, an accent border and a heavier label.
    const QString selected = QStringLiteral("QPushButton:checked { background: rgba(%1, %2, %3, %4); border: 1px solid %5;"
                                            " border-radius: 8px; font-weight: 600; }")
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue())
                                 .arg(tint.alphaF())
                                 .arg(accent);
    const QColor ink = palette().color(QPalette::ButtonText);
    if (m_discoveryTab) {
        m_discoveryTab->setStyleSheet(selected);
        m_discoveryTab->setIcon(AppIcon::icon(QStringLiteral("explore"), m_tab == ExploreSection::discovery ? QColor(accent) : ink, 20));
    }
    m_followingTab->setStyleSheet(selected);
    m_followingTab->setIcon(AppIcon::icon(QStringLiteral("subscriptions"), m_tab == ExploreSection::subscriptions ? QColor(accent) : ink, 20));
    // The header's line along its bottom; the bar a card on the theme's surface.
    m_header->setStyleSheet(QStringLiteral("QFrame#explore-content-header { border: none; border-bottom: 1px solid %1; }")
                                .arg(QColor::fromRgb(scheme.outlineVariant).name()));
    m_bar->setStyleSheet(QStringLiteral("QFrame#explore-command-bar { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(QColor::fromRgb(scheme.surfaceContainer).name(), QColor::fromRgb(scheme.outlineVariant).name()));
    // Search: filled in the brand's colour, darker under the pointer, its words in the colour made for it.
    const QColor brand = QColor::fromRgb(scheme.primary);
    m_searchButton->setIcon(AppIcon::icon(QStringLiteral("search"), QColor::fromRgb(scheme.onPrimary), 20));
    m_searchButton->setStyleSheet(QStringLiteral("QPushButton#explore-search-submit { background: %1; color: %2; border: none;"
                                                 " border-radius: 8px; padding: 6px 18px; min-width: 104px; min-height: 40px; font-weight: 600; }"
                                                 "QPushButton#explore-search-submit:hover { background: %3; }")
                                      .arg(brand.name(), QColor::fromRgb(scheme.onPrimary).name(), brand.darker(115).name()));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0 10px; }"
                                          "QLineEdit:focus { border: 1.5px solid %2; }")
                               .arg(QColor::fromRgb(scheme.outlineVariant).name(), accent));
    // Needed here too, as textChanged doesn't fire for a field that starts out empty, and the icon
    // is drawn in a palette colour.
    updateFieldAction(m_field->text());

    if (results) {
        if (!m_results) {
            // The following-only brand without explore lists channels alone.
            YouTubeResultActions actions = m_inputs.results;
            actions.channelsOnly = m_inputs.followingOnly && !m_inputs.exploreEnabled;
            // Made once, so the actions are taken from the inputs only the first time; later runs
            // show the same view again.
            m_results = new YouTubeResultsView(m_explore->sharedSearch(), actions, m_content, m_explore);
            m_content->addWidget(m_results);
        }
        showContent(m_results);
        return;
    }
    if (m_tab == ExploreSection::discovery) {
        showContent(makeDiscoveryView());
        return;
    }
    if (!m_workspace && m_inputs.followingWorkspace) {
        FollowingWorkspaceHost host;
        // Passes on only the words present at creation; later ones arrive through setQuery from
        // onSearchTextChanged.
        host.query = m_followingQuery;
        QPointer<YouTubeExploreScreen> self(this);
        host.onClearQuery = [self] {
            // With both already empty this does nothing, so a workspace that calls back while
            // being cleared can't start a loop. Both are tested because clearing an empty field
            // emits no signal that would empty the member.
            if (self && (!self->m_followingQuery.isEmpty() || !self->m_field->text().isEmpty())) {
                self->m_followingQuery.clear();
                self->m_field->clear();
            }
        };
        host.onFindSource = [self](QString query) {
            if (self && self->m_inputs.findChannel)
                self->m_inputs.findChannel(self, query.trimmed());
        };
        host.onOpenSource = [self](QString query) {
            if (self) {
                self->m_field->setText(query);
                self->performSearch(query);
            }
        };
        host.onAdmitFollowingDownload = m_inputs.onAdmitFollowingDownload;
        m_workspace = m_inputs.followingWorkspace(std::move(host), m_content);
        // A factory that returned null leaves m_workspace null, so the next rebuild on this tab
        // tries again, and until then the stack keeps what it shows.
        if (m_workspace)
            m_content->addWidget(m_workspace);
    }
    if (m_workspace)
        showContent(m_workspace);
}

// Makes the given view current and retires the last one. The first view, a repeated view and a
// change made while the old view is hidden all appear without a fade.
void YouTubeExploreScreen::showContent(QWidget* view)
{
    // A change of view cross-fades in 300 ms: the view going out, as it was last drawn, fades out
    // over the one coming in, which fades in (unless the desktop asks for no animations).
    if (m_shown && m_shown != view && m_shown->isVisible() && AppTransitions::durationMs() > 0) {
        auto* outgoing = new QLabel(m_content);
        outgoing->setObjectName(QStringLiteral("explore-outgoing-view"));
        outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
        outgoing->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // A picture is enough for the fade, and it lets the old view be removed from the stack
        // below while the fade is still running.
        outgoing->setPixmap(m_shown->grab());
        outgoing->setGeometry(m_content->rect());
        auto* fadingOut = new QGraphicsOpacityEffect(outgoing);
        outgoing->setGraphicsEffect(fadingOut);
        // Owned by the label, so the animation and the effect both go when the label deletes
        // itself at the end.
        auto* out = new QPropertyAnimation(fadingOut, "opacity", outgoing);
        out->setDuration(300);
        out->setStartValue(1.0);
        out->setEndValue(0.0);
        out->setEasingCurve(QEasingCurve::InCubic);
        connect(out, &QAbstractAnimation::finished, outgoing, &QObject::deleteLater);
        auto* fadingIn = new QGraphicsOpacityEffect(view);
        fadingIn->setOpacity(0.0);
        view->setGraphicsEffect(fadingIn);
        // Owned by the effect. If the view starts another fade before this one ends, the new
        // effect replaces this one and deletes it with its animation, whose end could otherwise
        // strip the new effect.
        auto* in = new QPropertyAnimation(fadingIn, "opacity", fadingIn);
        in->setDuration(300);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        in->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<QWidget> coming(view);
        // A finished fade leaves no effect behind: plain painting is cheaper.
        connect(in, &QAbstractAnimation::finished, view, [coming] {
            if (coming)
                coming->setGraphicsEffect(nullptr);
        });
        outgoing->show();
        outgoing->raise();
        out->start();
        in->start();
    }
    // Only a discovery view is thrown away here; the other two are kept for reuse. Deletion waits
    // for the event loop, because the change may come from a click inside that very view, such as
    // one that leads to onSearch.
    if (m_shown && m_shown != view && m_shown != m_results && m_shown != m_workspace) {
        m_content->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    // Results and workspace are already in the stack, added by rebuild; a new discovery view so
    // far only has the stack as its parent and becomes a page here.
    if (m_content->indexOf(view) < 0)
        m_content->addWidget(view);
    m_content->setCurrentWidget(view);
    m_shown = view;
}

// Makes a new view each time, owned by the stack until showContent replaces it. Clock, downloads
// and previews come from the results inputs, so both views work with the same ones.
QWidget* YouTubeExploreScreen::makeDiscoveryView()
{
    YouTubeDiscoveryInputs discovery;
    discovery.feeds = m_inputs.feeds;
    discovery.recentSearches = m_inputs.recentSearches;
    QPointer<YouTubeExploreScreen> self(this);
    discovery.onSearch = [self](QString query) {
        if (!self)
            return;
        // Setting the text may open the suggestions panel; performSearch right after closes it
        // again, so the order of the two matters.
        self->m_field->setText(query);
        self->m_field->setCursorPosition(int(query.size()));
        self->performSearch(query);
    };
    discovery.onDownloadUrl = m_inputs.results.download;
    discovery.clock = m_inputs.results.clock;
    discovery.downloads = m_inputs.results.downloads;
    discovery.previewWebViews = m_inputs.results.previewWebViews;
    return new YouTubeDiscoveryView(std::move(discovery), m_content);
}

} // namespace tarvo
