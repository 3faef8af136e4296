/*
 * Builds the modal dialog that lists what a source holds and lets the user pick entries from it,
 * and hands the user's acts to a SourcePickerController, which owns the state. Control runs in a
 * circle: a click starts a controller call, the controller changes its state and calls a hook, and
 * the hook brings the widgets up to date from that state. The constructor stacks the parts in one
 * column from title bar to footer, and must finish them before the source is opened. Sizes are
 * fitted apart from this, on each resize, from the dialog's own width. Closing is a controller act
 * as well, so the usual ways out of a dialog are turned into a close request.
 */
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_controller.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_options.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_recovery.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_rows.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/utils/platform_detector.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/turning_ring.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

// The order of the steps matters. The config and the services are moved into members first,
// because the controller keeps references to both and not copies. The hooks are handed over before
// any widget exists; they look the widgets up when called, so nothing may call one until the parts
// below are built.
SourceSearchDownloadDialog::SourceSearchDownloadDialog(SourcePickerConfig config, SourcePickerServices services,
                                                       QWidget* parent)
    : QDialog(parent), m_config(std::move(config)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("source-search-download-dialog"));
    setModal(true);
    // A starting size, which showDialog() replaces when it has a window to measure. Qt holds back
    // the resize event of a hidden widget until it is shown, so resizeEvent() does not run here,
    // where the parts it fits are still missing.
    resize(980, 760);

    // Start: the preset and outputs to submit (the controller's), then the organisation fields.
    m_controller = std::make_unique<SourcePickerController>(m_config, m_services, viewHooks(), this);

    // Each part keeps its own margins: the dividers between them run from side to side.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The font comes back because the failure page, built later by buildBody(), sets its title in
    // it too.
    const QFont titleFont = buildTitleBar(layout);

    // The top band: the source's header (a profile's identity at a channel or author root) and the
    // download options, side by side on a wide profile band, else one under the other.
    m_band = new QWidget(this);
    m_band->setObjectName(QStringLiteral("source-top-band"));
    // Top to bottom is only the starting direction; fitBand() turns it with the dialog's width and
    // the kind of root.
    m_bandLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_band);
    m_bandLayout->setContentsMargins(36, 14, 36, 14);
    m_bandLayout->setSpacing(14);
    m_headerRow = new QWidget(m_band);
    // The band's parts change their arrangement with its width: the widest one must not keep the
    // dialog from growing narrow enough to leave it.
    m_headerRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    auto* headerRow = new QHBoxLayout(m_headerRow);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    m_headerTitle = new ElidedLabel(QString(), 1, m_headerRow);
    m_headerTitle->setObjectName(QStringLiteral("source-header-title"));
    QFont headerBold = m_headerTitle->font();
    headerBold.setBold(true);
    m_headerTitle->setFont(headerBold);
    m_headerLine = new ElidedLabel(QString(), 1, m_headerRow);
    m_headerLine->setObjectName(QStringLiteral("source-header-line"));
    m_headerLine->setForegroundRole(QPalette::PlaceholderText);
    m_headerCount = new ElidedLabel(QString(), 1, m_headerRow);
    m_headerCount->setObjectName(QStringLiteral("source-header-count"));
    m_headerCount->setForegroundRole(QPalette::PlaceholderText);
    // The stretches above and below share the spare height, which keeps the three lines together
    // in the middle of the row.
    headerTexts->addStretch(1);
    headerTexts->addWidget(m_headerTitle);
    headerTexts->addWidget(m_headerLine);
    headerTexts->addWidget(m_headerCount);
    headerTexts->addStretch(1);
    headerRow->addLayout(headerTexts, 1);
    m_bandLayout->addWidget(m_headerRow, 0, Qt::AlignTop);
    layout->addWidget(m_band);

    // This needs both the controller and the band: the options panel starts from the controller's
    // preset and is added to the band's layout. The calls after it add their parts to the column
    // in the order they are seen, so swapping two of them swaps the parts on screen.
    buildOrganisationOptions();
    buildScopeTabs(layout);
    buildSelectionSummary(layout);
    buildBody(layout, titleFont);
    buildRetainedPageFailure(layout);
    buildFooter(layout);
    connectNavigation();
    connectRows();

    // Shows the controller's starting state before the source is asked for anything.
    refresh();
    // Stays last. A QCoro task runs at once up to its first wait, so the hooks may be called
    // before this constructor returns, and they use the option fields, the rows and the scroll
    // bar.
    startTask(m_controller->openSource());
}

// Adds the bar and the divider under it to the column, and returns the bold, enlarged title font
// for reuse. The title takes the stretch, so the back button keeps to the start of the bar and the
// close button to its end.
QFont SourceSearchDownloadDialog::buildTitleBar(QVBoxLayout* layout)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("source-picker-title-bar"));
    bar->setFixedHeight(60);
    auto* titleBar = new QHBoxLayout(bar);
    titleBar->setContentsMargins(16, 0, 16, 0);
    titleBar->setSpacing(8);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("source-picker-back"));
    showReadingArrow(m_back, ReadingArrow::arrowBack);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("source-picker-title"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // A font sized in pixels reports a point size of -1, which cannot be scaled; it then stays as
    // large as it was and is only bold. A font of 10 points becomes one of 12.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("source-picker-close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(pickerText("close"));
    m_close->setAccessibleName(pickerText("close"));
    titleBar->addWidget(m_back);
    titleBar->addWidget(m_title, 1);
    titleBar->addWidget(m_close);
    layout->addWidget(bar);
    layout->addWidget(pickerDivider(this));
    return titleFont;
}

// Makes one checkable button per scope, with a label and a badge laid out inside it in place of
// the button's own text. Names and counts start empty here. The buttons are kept with their scope
// in m_tabButtons, and fitTabs() later works on them by position.
void SourceSearchDownloadDialog::buildScopeTabs(QVBoxLayout* layout)
{
    m_tabs = new QWidget(this);
    auto* tabsColumn = new QVBoxLayout(m_tabs);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    // Kept because fitTabs() changes the spacing and the stretches of this row.
    m_tabsRow = tabs;
    tabs->setContentsMargins(36, 0, 36, 0);
    tabs->setSpacing(28);
    tabsColumn->addLayout(tabs);
    tabsColumn->addWidget(pickerDivider(m_tabs));
    // The order of this list is the order on screen, and fitTabs() pairs its width shares with it
    // by index: a scope added or moved here needs the same change there.
    for (const SourceInputScope scope : {SourceInputScope::videos, SourceInputScope::shorts, SourceInputScope::streams,
                                         SourceInputScope::playlists}) {
        auto* tab = new QPushButton(m_tabs);
        // The name is also the selector of the style sheet below, so it has to be set before that
        // sheet is built. It keeps the underline on this one button and off the label and badge
        // inside it.
        tab->setObjectName(QStringLiteral("channel-tab-") + pickerScopeName(scope));
        tab->setCheckable(true);
        tab->setFlat(true);
        tab->setFixedHeight(54);
        tab->setCursor(Qt::PointingHandCursor);
        // A selected tab is underlined in the accent colour; the others count their picks in a
        // small badge after the name.
        tab->setStyleSheet(QStringLiteral("#%1 { border: none; border-bottom: 3px solid transparent; border-radius: 0; }"
                                          "#%1:checked { border-bottom-color: palette(highlight); background: transparent; }")
                               .arg(tab->objectName()));
        auto* inside = new QHBoxLayout(tab);
        inside->setContentsMargins(4, 0, 4, 0);
        inside->setSpacing(6);
        auto* name = new OneLineLabel(QString(), tab);
        name->setObjectName(QStringLiteral("channel-tab-label"));
        // The label covers much of the button. Letting the mouse through, here and on the badge,
        // means that a press on the text still reaches the tab.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(name);
        auto* badge = new QLabel(tab);
        badge->setObjectName(QStringLiteral("channel-tab-count"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(20);
        badge->setFixedHeight(18);
        // The radius of 9 is half the fixed height of 18, which gives the badge round ends; the
        // minimum width of 20 keeps a single digit from making it narrower than it is high.
        badge->setStyleSheet(QStringLiteral("background: palette(highlight); color: palette(highlighted-text); border-radius: 9px; "
                                            "padding: 1px 6px; font-size: 11px;"));
        badge->hide();
        inside->addWidget(badge, 0, Qt::AlignVCenter);
        tabs->addWidget(tab);
        m_tabButtons.append({scope, tab});
        connect(tab, &QPushButton::clicked, this, [this, scope] { startTask(switchScope(scope)); });
    }
    // This stretch becomes the item right after the last tab. fitTabs() reaches it by that index
    // to switch it on and off.
    tabs->addStretch(1);
    layout->addWidget(m_tabs);
}

// Makes the options panel, wires its callbacks to the controller and gives it its first choices.
// The callbacks hold a guarded pointer to the dialog, so one that arrives after the dialog is gone
// does nothing.
void SourceSearchDownloadDialog::buildOrganisationOptions()
{
    SourcePickerOptionsActions actions;
    QPointer<SourceSearchDownloadDialog> self(this);
    actions.presetChosen = [self](const FormatPresetExtended& preset) {
        if (!self)
            return;
        self->m_controller->choosePreset(preset);
        self->refresh();
    };
    actions.outputsChosen = [self](const TikTokDownloadOptions& options) {
        if (self)
            self->setTikTokOptions(options);
    };
    actions.advanced = [self] {
        if (self)
            self->startTask(self->showAdvancedOptions());
    };
    actions.choiceToggled = [self] {
        if (!self)
            return;
        self->m_controller->markOrganisationChanged();
        self->refresh();
    };
    // Unlike a toggled choice, an edited name only marks the choices as changed and starts no
    // refresh, so typing does not redraw the dialog.
    actions.nameEdited = [self] {
        if (self)
            self->m_controller->markOrganisationChanged();
    };
    // A service that was not supplied gives an empty list of presets; calling an empty function
    // would throw.
    m_options = new SourcePickerOptions(m_services.availablePresets ? m_services.availablePresets() : std::vector<FormatPresetExtended>(),
                                        state().preset.id, std::move(actions), this);
    m_bandLayout->addWidget(m_options);

    // The choices as the dialog opens: those of the submission it reopens, else a TikTok
    // author's own, none without a library.
    bool createFolder = true;
    bool createPlaylist = true;
    std::optional<std::pair<QString, QString>> names;
    // A reopened submission wins, even for a TikTok author: its own folder and playlist choices
    // and both names come back. In the other cases the names stay unset, which setInitialChoices()
    // can tell apart from names that are given but blank.
    if (m_config.initialSubmission) {
        createFolder = m_config.initialSubmission->createFolder;
        createPlaylist = m_config.initialSubmission->createPlayerPlaylist;
        names = std::pair(m_config.initialSubmission->folderName, m_config.initialSubmission->playerPlaylistName);
    } else if (m_config.surface == SourcePickerSurface::author
               && PlatformDetector::detectPlatform(m_config.input) == VideoPlatform::tiktok) {
        // (Its save location is the controller's: the preset starts with it.)
        createFolder = state().tiktokOptions.createLibraryFolder;
    }
    // Comes after both branches, so it overrides them. A reopened submission that asked for a
    // folder and a playlist starts with both off when there is no library, while its names are
    // still passed on.
    if (!m_services.libraryAvailable) {
        createFolder = false;
        createPlaylist = false;
    }
    m_options->setInitialChoices(createFolder, createPlaylist, names);
}

// Arranges the top band for the current width. It reckons from the dialog's width less the band's
// two side margins of 36, not from the band's own size, which may not be laid out yet. Roots that
// are neither a channel nor an author stay stacked at any width.
void SourceSearchDownloadDialog::fitBand()
{
    const bool profile = isChannelRoot() || isAuthorRoot();
    // A wide profile band sets its identity beside the options.
    const bool beside = profile && width() - 72 >= 760;
    // With the margins taken off, the two parts stand side by side from a dialog width of 832,
    // since 832 - 72 is 760.
    m_bandLayout->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_bandLayout->setSpacing(beside ? 22 : 14);
    if (beside)
        m_headerRow->setFixedWidth(280);
    else {
        // Undoes setFixedWidth(280), which sets both the minimum and the maximum. If either were
        // left in place, the header would keep its narrow column after the band is stacked again.
        m_headerRow->setMinimumWidth(0);
        m_headerRow->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The options get what the header and the gap leave over. At a dialog width of 980 a profile
    // has 908 inside the margins, and 908 - 280 - 22 leaves 606. At 800 the band is stacked and
    // the options have the full 728.
    const int optionsWidth = beside ? width() - 72 - 280 - 22 : width() - 72;
    const bool tiktok = isTikTokAuthorRoot();
    const int options = m_options->fit(optionsWidth, tiktok);
    // A new arrangement takes its height now, not one layout pass later.
    const int arrangement = (beside ? 1 : 0) | options;
    // Resizes that keep the same arrangement skip the forced layout passes and leave the work to
    // Qt's usual one.
    if (arrangement != m_bandArrangement) {
        m_bandArrangement = arrangement;
        // The innermost layout goes first: the band measures the options and the dialog measures
        // the band, so in the other order the outer ones would work from old heights.
        m_options->layout()->activate();
        m_bandLayout->activate();
        layout()->activate();
    }
}

QString SourceSearchDownloadDialog::presetSummary(const FormatPresetExtended& preset) { return SourcePickerOptions::presetSummary(preset); }

void SourceSearchDownloadDialog::setTikTokOptions(const TikTokDownloadOptions& options)
{
    m_controller->setTikTokOptions(options);
}

// Switches the tab row between two ways of sharing width. Below a dialog width of 692 the tabs
// divide the whole row among themselves; from there on each is fixed to its natural width and the
// spare room goes to the stretch at the end.
void SourceSearchDownloadDialog::fitTabs()
{
    // Narrow, the four tabs share the row by the lengths of their names, each name cut to fit.
    // (The tabs, like the band, span the dialog, whose width is known first.)
    const bool compact = width() - 72 < 620;
    // In the order in which buildScopeTabs() made the tabs. In a dialog 500 wide, the margins
    // leave 428 and three gaps of 4 leave 416. The shares add up to 28, so the tabs come to about
    // 89, 89, 104 and 134.
    static const int shares[] = {6, 6, 7, 9};
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QPushButton* tab = m_tabButtons.at(i).second;
        auto* name = tab->findChild<OneLineLabel*>(QStringLiteral("channel-tab-label"));
        auto* badge = tab->findChild<QLabel*>(QStringLiteral("channel-tab-count"));
        // Measured from the full name and not from the cut text on show, so a tab can grow back
        // after it was narrow. The 8 is the two inner margins, and the 6 the gap before the badge.
        // A name of 50 with a badge of 24 gives 88. isVisibleTo() counts a badge that is set to
        // show even while the dialog itself is still hidden.
        const int natural = name->fontMetrics().horizontalAdvance(name->fullText())
                            + (badge->isVisibleTo(tab) ? badge->sizeHint().width() + 6 : 0) + 8;
        // Wide, each tab is as wide as its name (and badge): the underline spans just that.
        tab->setMinimumWidth(compact ? 0 : natural);
        tab->setMaximumWidth(compact ? QWIDGETSIZE_MAX : natural);
        tab->setSizePolicy(compact ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_tabsRow->setStretch(i, compact ? shares[i] : 0);
    }
    m_tabsRow->setSpacing(compact ? 4 : 28);
    // The index after the last tab is the trailing stretch. At 0 it leaves the whole row to the
    // tabs; at 1 it takes the spare width and keeps them together at the start.
    m_tabsRow->setStretch(int(m_tabButtons.size()), compact ? 0 : 1);
}

// Builds the bar between the tabs and the list: a check box for the whole page, the count of
// picks, the switch to the review, and clear with its undo. The texts that depend on the selection
// start empty.
void SourceSearchDownloadDialog::buildSelectionSummary(QVBoxLayout* layout)
{
    m_summaryBar = new QWidget(this);
    m_summaryBar->setObjectName(QStringLiteral("source-selection-summary"));
    auto* summaryColumn = new QVBoxLayout(m_summaryBar);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(0);
    m_summaryTopLine = pickerDivider(m_summaryBar);
    summaryColumn->addWidget(m_summaryTopLine);
    auto* summary = new QHBoxLayout;
    summary->setContentsMargins(28, 0, 28, 0);
    summaryColumn->addLayout(summary, 1);
    summaryColumn->addWidget(pickerDivider(m_summaryBar));
    m_summaryBar->setFixedHeight(52);
    m_pageCheck = new QCheckBox(this);
    m_pageCheck->setObjectName(QStringLiteral("source-page-check-all"));
    // The third state is for a page that is partly picked. It also puts that state in the cycle of
    // the user's clicks, which is why the click handler below does not use the box's own state.
    m_pageCheck->setTristate(true);
    m_pageCheck->setAccessibleName(pickerText("selectPage"));
    m_pageCheck->setToolTip(pickerText("selectPage"));
    m_selectedCount = new QLabel(this);
    m_selectedCount->setObjectName(QStringLiteral("source-selected-count"));
    m_viewSelected = new QPushButton(this);
    m_viewSelected->setObjectName(QStringLiteral("source-view-selected"));
    m_viewSelected->setFlat(true);
    m_clearAll = new QPushButton(pickerText("clearAll"), this);
    m_clearAll->setObjectName(QStringLiteral("source-clear-all"));
    m_clearAll->setFlat(true);
    m_undo = new QPushButton(AppIcon::icon(QStringLiteral("undo"), palette().color(QPalette::ButtonText), 18), pickerText("undo"), this);
    m_undo->setObjectName(QStringLiteral("source-undo-clear"));
    m_undo->setFlat(true);
    summary->addWidget(m_pageCheck);
    summary->addWidget(m_selectedCount);
    summary->addWidget(m_viewSelected);
    summary->addStretch(1);
    summary->addWidget(m_undo);
    summary->addWidget(m_clearAll);
    layout->addWidget(m_summaryBar);
    // A click offers the next state of the cycle; a page partly or wholly picked is deselected.
    connect(m_pageCheck, &QCheckBox::clicked, this, [this] {
        // Asks the selection and not the box, which has already moved on when clicked is sent.
        // With 3 of 20 entries picked the state is not none, so the click deselects the page; with
        // nothing picked, or with no controller yet, it asks for the page to be selected.
        const bool anyPicked = state().controller() && state().controller()->currentPageSelectionState() != SourcePageSelectionState::none;
        setCurrentPageSelected(!anyPicked);
    });
    connect(m_viewSelected, &QPushButton::clicked, this, [this] { m_controller->toggleReview(); });
    connect(m_clearAll, &QPushButton::clicked, this, &SourceSearchDownloadDialog::clearAll);
    connect(m_undo, &QPushButton::clicked, this, &SourceSearchDownloadDialog::undoClear);
}

// Fills a stack of five pages of which one is seen at a time: the opening ring, the results, the
// review, the failure and the sign-in recovery. The title font is the one that buildTitleBar()
// returned.
void SourceSearchDownloadDialog::buildBody(QVBoxLayout* layout, const QFont& titleFont)
{
    m_body = new QStackedWidget(this);
    // Opening: a turning ring alone in the middle.
    m_progress = new QWidget(m_body);
    m_progress->setObjectName(QStringLiteral("source-progress"));
    m_progress->setAccessibleName(pickerText("loading"));
    auto* progressCentre = new QGridLayout(m_progress);
    auto* progressRing = new TurningRing(3, 2, m_progress);
    progressRing->setFixedSize(32, 32);
    progressCentre->addWidget(progressRing, 0, 0, Qt::AlignCenter);
    // The results page is made as a child of m_body, so the stack has to exist before this call.
    m_resultsPage = buildResultsTable();
    m_review = new QScrollArea(m_body);
    m_review->setObjectName(QStringLiteral("source-review"));
    m_review->setFrameShape(QFrame::NoFrame);
    m_review->setWidgetResizable(true);
    m_review->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always shown bar keeps the viewport at one width, so the rows do not shift when the list
    // outgrows the view.
    m_review->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* reviewList = new QWidget(m_review);
    auto* reviewColumn = new QVBoxLayout(reviewList);
    reviewColumn->setContentsMargins(0, 0, 0, 0);
    reviewColumn->setSpacing(0);
    // Takes the spare height, so that a short list stays at the top and its rows are not spread
    // out.
    reviewColumn->addStretch(1);
    m_review->setWidget(reviewList);
    m_reviewRows = std::make_unique<KeyedRows<SourcePickerReviewContent>>(reviewColumn);
    m_failure = new QWidget(m_body);
    m_failure->setObjectName(QStringLiteral("source-failure"));
    auto* failure = new QVBoxLayout(m_failure);
    m_failureTitle = new QLabel(m_failure);
    m_failureTitle->setObjectName(QStringLiteral("source-failure-title"));
    m_failureTitle->setFont(titleFont);
    m_failureMessage = wrappedBodyLabel(QString(), m_failure);
    m_failureMessage->setObjectName(QStringLiteral("source-failure-message"));
    m_failureRetry = new QPushButton(pickerText("retry"), m_failure);
    m_failureRetry->setObjectName(QStringLiteral("source-retry"));
    m_failureRetry->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    m_failureMessage->setMaximumWidth(420);
    // A wrapping label asks for little width: the message takes a readable column.
    m_failureMessage->setMinimumWidth(360);
    m_failureMessage->setAlignment(Qt::AlignCenter);
    failure->addStretch(1);
    auto* failureMark = new QLabel(m_failure);
    failureMark->setObjectName(QStringLiteral("source-failure-icon"));
    failureMark->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), pickerErrorColour(this), 40).pixmap(40, 40));
    failure->addWidget(failureMark, 0, Qt::AlignHCenter);
    failure->addWidget(m_failureTitle, 0, Qt::AlignHCenter);
    failure->addWidget(m_failureMessage, 0, Qt::AlignHCenter);
    failure->addWidget(m_failureRetry, 0, Qt::AlignHCenter);
    m_failureRetryRing = pickerButtonRing(m_failureRetry);
    failure->addStretch(1);
    // A stacked widget shows the first page it is given, so adding the ring first makes it the
    // page on show until another one is chosen.
    m_body->addWidget(m_progress);
    m_body->addWidget(m_resultsPage);
    m_body->addWidget(m_review);
    m_body->addWidget(m_failure);
    // The recovery page knows nothing of the dialog: it gets callbacks, each of which starts a
    // task only while the dialog still lives.
    SourcePickerRecoveryActions recovery;
    QPointer<SourceSearchDownloadDialog> self(this);
    recovery.signIn = [self] {
        if (self)
            self->startTask(self->signInAndRetryAuthentication());
    };
    recovery.chooseBrowser = [self](const QString& browser) {
        if (self)
            self->startTask(self->selectBrowserAndRetry(browser));
    };
    recovery.retry = [self] {
        if (self)
            self->startTask(self->retryAuthentication());
    };
    recovery.detectedBrowsers = m_services.detectedBrowsers;
    // Signing in and choosing a browser are offered only when the service behind them was
    // supplied. Retrying has no such condition.
    recovery.signInOffered = bool(m_services.signInAndRetry);
    recovery.browserChoiceOffered = bool(m_services.selectBrowser);
    m_recovery = new SourcePickerRecovery(std::move(recovery), m_body);
    m_body->addWidget(m_recovery);
    // The body alone has a stretch in this column, so it takes the height that the other parts
    // leave.
    layout->addWidget(m_body, 1);
    connect(m_failureRetry, &QPushButton::clicked, this, [this] { startTask(retry()); });
}

// Builds the results page: a heading row, a rule, and below them both the notice for an author
// without posts and the scrolling list. The page is returned for buildBody() to put in the stack,
// while the parts that change later are kept as members.
QWidget* SourceSearchDownloadDialog::buildResultsTable()
{
    auto* page = new QWidget(m_body);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The heading row: the title spans the check box, the picture and the texts.
    auto* heading = new QWidget(page);
    heading->setObjectName(QStringLiteral("source-results-heading"));
    heading->setFixedHeight(44);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(16, 0, 16, 0);
    headingRow->setSpacing(12);
    auto* titleHeading = new QLabel(pickerText("columnTitle"), heading);
    QFont bold = titleHeading->font();
    bold.setWeight(QFont::DemiBold);
    titleHeading->setFont(bold);
    headingRow->addWidget(titleHeading, 1);
    m_sideHeading = new QLabel(heading);
    m_sideHeading->setObjectName(QStringLiteral("source-results-side-heading"));
    m_sideHeading->setFont(bold);
    // The side column has a fixed width from a shared constant, and the title takes the rest, so
    // only the title gives way when the dialog narrows.
    m_sideHeading->setFixedWidth(kPickerSideWidth);
    headingRow->addWidget(m_sideHeading);
    // A cell as wide as the rows' action column: a spacer would take no gap before it.
    auto* actionHeading = new QWidget(heading);
    actionHeading->setFixedWidth(kPickerActionWidth);
    headingRow->addWidget(actionHeading);
    column->addWidget(heading);
    // The rows stand beside an always shown scroll bar: the heading keeps its room, so that each
    // label stands over its column.
    // (Set with the direction the rows read in: a layout's margins do not turn with it.)
    auto* rule = new QFrame(page);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the widget's text colour, so setting that colour is what
    // tints the rule.
    rule->setStyleSheet(QStringLiteral("color: palette(mid);"));
    column->addWidget(rule);

    // An author without posts says so in place of an empty list.
    m_authorEmpty = new QWidget(page);
    m_authorEmpty->setObjectName(QStringLiteral("author-empty-state"));
    auto* empty = new QVBoxLayout(m_authorEmpty);
    // One stretch above against two below places the notice higher than the middle: of 300 spare
    // pixels, 100 go above it and 200 below.
    empty->addStretch(1);
    auto* emptyMark = new QLabel(m_authorEmpty);
    emptyMark->setPixmap(AppIcon::icon(QStringLiteral("insert_drive_file"), palette().color(QPalette::PlaceholderText), 56)
                             .pixmap(56, 56));
    empty->addWidget(emptyMark, 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(pickerText("noPostsFound"), m_authorEmpty);
    QFont strong = emptyTitle->font();
    strong.setBold(true);
    emptyTitle->setFont(strong);
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    QLabel* emptyHint = wrappedBodyLabel(pickerText("noPostsHint"), m_authorEmpty);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setForegroundRole(QPalette::PlaceholderText);
    empty->addWidget(emptyHint);
    empty->addStretch(2);
    column->addWidget(m_authorEmpty, 1);

    m_results = new QScrollArea(page);
    m_results->setObjectName(QStringLiteral("source-results"));
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setWidgetResizable(true);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(m_results);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Keeps a page of few entries at the top of the view, as in the review list.
    rows->addStretch(1);
    m_results->setWidget(list);
    m_rows = std::make_unique<KeyedRows<SourcePickerRowContent>>(rows);
    column->addWidget(m_results, 1);
    return page;
}

// Builds the strip for a page that failed while an earlier one stays on show. It stands under the
// body and is not a page of the stack, so the list remains usable above it. Its button starts the
// same retry as the full failure page.
void SourceSearchDownloadDialog::buildRetainedPageFailure(QVBoxLayout* layout)
{
    m_retained = new QWidget(this);
    m_retained->setObjectName(QStringLiteral("source-retained-page-failure"));
    // A minimum and not a fixed height: the message may run to two lines before it is cut, and the
    // strip can grow with it.
    m_retained->setMinimumHeight(58);
    auto* retainedColumn = new QVBoxLayout(m_retained);
    retainedColumn->setContentsMargins(0, 0, 0, 0);
    retainedColumn->setSpacing(0);
    retainedColumn->addWidget(pickerDivider(m_retained));
    auto* retained = new QHBoxLayout;
    retained->setContentsMargins(28, 8, 28, 8);
    retainedColumn->addLayout(retained, 1);
    auto* retainedMark = new QLabel(m_retained);
    retainedMark->setPixmap(AppIcon::icon(QStringLiteral("info_rounded"), palette().color(QPalette::PlaceholderText), 20).pixmap(20, 20));
    retained->addWidget(retainedMark);
    m_retainedText = new ElidedLabel(QString(), 2, m_retained);
    m_retainedRetry = new QPushButton(m_retained);
    m_retainedRetry->setObjectName(QStringLiteral("source-retry-failed-page"));
    m_retainedRetry->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    retained->addWidget(m_retainedText, 1);
    retained->addWidget(m_retainedRetry);
    m_retainedRetryRing = pickerButtonRing(m_retainedRetry);
    layout->addWidget(m_retained);
    connect(m_retainedRetry, &QPushButton::clicked, this, [this] { startTask(retry()); });
}

// Builds the paging buttons at the start of the bar and the primary button at its end. The primary
// button gets no text here, since its meaning depends on the level: submit at the root, save and
// go back in a child listing.
void SourceSearchDownloadDialog::buildFooter(QVBoxLayout* layout)
{
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("source-footer"));
    m_footer->setFixedHeight(64);
    auto* footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(pickerDivider(m_footer));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 0, 28, 0);
    footerColumn->addLayout(footer, 1);
    m_footerRow = footer;
    m_previous = new QPushButton(pickerText("previous"), this);
    m_previous->setObjectName(QStringLiteral("source-previous"));
    m_previous->setIcon(AppIcon::icon(QStringLiteral("chevron_left"), palette().color(QPalette::ButtonText), 18));
    // Given apart from the text because fitFooter() empties the text in a narrow dialog, which
    // would leave a screen reader with a bare icon.
    m_previous->setAccessibleName(pickerText("previous"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("source-page-label"));
    m_next = new QPushButton(pickerText("next"), this);
    m_next->setObjectName(QStringLiteral("source-next"));
    m_next->setIcon(AppIcon::icon(QStringLiteral("chevron_right"), palette().color(QPalette::ButtonText), 18));
    m_next->setAccessibleName(pickerText("next"));
    // The arrow follows the word, at the button's end.
    m_next->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("source-download-selected"));
    // Return presses this button unless another button has the focus.
    m_primary->setDefault(true);
    m_primary->setMinimumWidth(230);
    // While submitting, a small turning ring stands in place of the label.
    auto* primaryInside = new QHBoxLayout(m_primary);
    primaryInside->setContentsMargins(0, 0, 0, 0);
    auto* primaryRing = new TurningRing(2, 2, m_primary);
    primaryRing->setObjectName(QStringLiteral("source-submitting"));
    primaryRing->setFixedSize(18, 18);
    // The ring lies on top of the button, so the mouse has to pass through it to what is beneath.
    primaryRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    primaryRing->hide();
    primaryInside->addWidget(primaryRing, 0, Qt::AlignCenter);
    m_primaryRing = primaryRing;
    footer->addWidget(m_previous);
    footer->addWidget(m_pageLabel);
    footer->addWidget(m_next);
    footer->addStretch(1);
    footer->addWidget(m_primary);
    layout->addWidget(m_footer);
}

// Below a width of 650 the paging buttons keep only their arrows, and their words move into
// tooltips. Wider, the words come back and the tooltips are cleared, so that they do not repeat
// what the button says.
void SourceSearchDownloadDialog::fitFooter()
{
    const bool compact = width() < 650;
    m_previous->setText(compact ? QString() : pickerText("previous"));
    m_next->setText(compact ? QString() : pickerText("next"));
    m_previous->setToolTip(compact ? pickerText("previous") : QString());
    m_next->setToolTip(compact ? pickerText("next") : QString());
    m_footerRow->setSpacing(compact ? 6 : 16);
}

// width() already holds the new size when this event arrives, so the three steps can read it
// directly. They do not depend on one another, but they do need the parts that the constructor
// builds.
void SourceSearchDownloadDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitFooter();
    fitBand();
    fitTabs();
}

void SourceSearchDownloadDialog::connectNavigation()
{
    // Back leaves the child listing without saving; the primary button below is the way back that
    // saves.
    connect(m_back, &QToolButton::clicked, this, [this] { backFromChild(false); });
    connect(m_close, &QToolButton::clicked, this, [this] { startTask(requestClose()); });
    connect(m_previous, &QPushButton::clicked, this, [this] {
        // The page number is read at the moment of the click, so it belongs to the page on show
        // and not to the one that was there when the button was wired. Without a result there is
        // nothing to count from and the click does nothing. From page 3 this asks for page 2.
        if (state().snapshot && state().snapshot->current.result)
            startTask(loadPage(state().snapshot->current.result->page.pageNumber - 1));
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (state().snapshot && state().snapshot->current.result)
            startTask(loadPage(state().snapshot->current.result->page.pageNumber + 1));
    });
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // The root is level 1. In a child listing, at level 2 or deeper, the same button goes back
        // with the picks saved, and nothing is submitted until the user is at the root again.
        if (depth() > 1)
            backFromChild(true);
        else
            startTask(submit());
    });
}

void SourceSearchDownloadDialog::connectRows()
{
}

// Makes the callbacks that a row calls when it is used. Each one carries its entry or key as an
// argument, so the same set serves any row, and the guarded pointer turns a late call into
// nothing.
SourcePickerRowActions SourceSearchDownloadDialog::rowActions()
{
    QPointer<SourceSearchDownloadDialog> self(this);
    SourcePickerRowActions actions;
    actions.open = [self](const SourceBrowseEntry& entry) {
        // Opening is the one act that is held back here while the controller is busy; the others
        // are passed on as they come.
        if (self && !self->isBusy())
            self->startTask(self->openChild(entry));
    };
    actions.select = [self](const SourceBrowseEntry& entry, bool selected) {
        if (self)
            self->setSelected(entry, selected);
    };
    actions.download = [self](const SourceBrowseEntry& entry) {
        if (self)
            self->startTask(self->submitEntry(entry));
    };
    actions.remove = [self](const SourceSelectionKey& key) {
        if (self)
            self->removeSelected(key);
    };
    return actions;
}

// The controller goes first: it clears the navigation, whose probes then answer stale.
SourceSearchDownloadDialog::~SourceSearchDownloadDialog() = default;

// Shows the dialog and finishes once it has closed. The guarded pointer is needed because the
// dialog is a child of the context: if the context is destroyed during the wait, the dialog goes
// with it.
QCoro::Task<> SourceSearchDownloadDialog::showDialog(QWidget* context, SourcePickerConfig config, SourcePickerServices services)
{
    QPointer<SourceSearchDownloadDialog> dialog = new SourceSearchDownloadDialog(std::move(config), std::move(services), context);
    // At most 1040 by 900, kept 28 from the window's sides and 24 from its top and bottom.
    if (QWidget* window = context ? context->window() : nullptr) {
        const QRect area = window->geometry();
        // A window of 1000 by 700 gives 944 by 652, while one of 1600 by 1000 reaches the limits
        // of 1040 by 900.
        const QSize size(std::min(1040, area.width() - 56), std::min(900, area.height() - 48));
        // A window smaller than the margins gives a negative size, as a width of 50 would give -6.
        // The dialog then keeps the size from its constructor and the place Qt chooses.
        if (size.width() > 0 && size.height() > 0) {
            dialog->resize(size);
            dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // open() shows the dialog as modal but returns at once, unlike exec(), so the wait below is a
    // coroutine's and no nested event loop runs.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    co_await finished;
    // The coroutine can resume while the dialog is still sending finished, so the dialog is
    // deleted later, from the event loop, and not in the middle of its own signal.
    if (dialog)
        dialog->deleteLater();
}

// Makes the controller's only link back to the widgets. The hooks capture a guarded pointer and
// nothing else, so they can be made before the widgets exist. The two that return a value give 0
// or an empty organisation once the dialog is gone.
SourcePickerViewHooks SourceSearchDownloadDialog::viewHooks()
{
    QPointer<SourceSearchDownloadDialog> self(this);
    SourcePickerViewHooks hooks;
    hooks.changed = [self] {
        if (self)
            self->refresh();
    };
    hooks.rootTitled = [self](const QString& title) {
        if (!self)
            return;
        self->m_options->nameAfter(title);
    };
    hooks.snapshotApplied = [self] {
        // A delay of zero runs this after the events already waiting, when the new rows have been
        // laid out. Done at once, the scroll bar would still have the old listing's range and the
        // position would be cut to it.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->restoreViewport();
        });
    };
    hooks.scrollOffset = [self] { return self ? self->m_results->verticalScrollBar()->value() : 0; };
    hooks.organisation = [self] { return self ? self->m_options->organisation() : SourcePickerOrganisation{}; };
    hooks.folderChosen = [self](bool createFolder) {
        if (!self)
            return;
        self->m_options->takeFolderChoice(createFolder);
    };
    hooks.rowNotOpened = [self](const QString& message) {
        if (self)
            AppSnackBar::error(self, message);
    };
    hooks.askDiscard = [self](std::function<void(bool)> answered) {
        if (self)
            self->askDiscard(std::move(answered));
    };
    // Calls the base class by name to get past this class's done(), which would turn the call into
    // another close request while the state is not yet closing.
    hooks.closed = [self] {
        if (self)
            self->QDialog::done(QDialog::Rejected);
    };
    return hooks;
}

// Asks in a box of its own and returns at once; the answer comes through the callback when the box
// has finished.
void SourceSearchDownloadDialog::askDiscard(std::function<void(bool discard)> answered)
{
    // No standard buttons are asked for, so the two added below are the only ones.
    auto* question = new QMessageBox(QMessageBox::Question, pickerText("discardTitle"), pickerText("discardMessage"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("source-discard-question"));
    // As the only button with the reject role, this is the one Qt takes for Escape, so leaving the
    // box by the keyboard counts as keeping the picks.
    QPushButton* keep = question->addButton(pickerText("keepEditing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("source-discard-keep"));
    QPushButton* discard = question->addButton(pickerText("discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("source-discard-confirm"));
    // The box is made anew for each question, and this frees it when it closes instead of leaving
    // it with the dialog until the end.
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Answered through the box's own signal: only "Discard" closes, dismissing it keeps editing.
    connect(question, &QDialog::finished, this, [question, discard, answered] { answered(question->clickedButton() == discard); });
    question->open();
}

// Puts the scroll bar back where it was for the current level and tab. Runs from the timer in the
// snapshotApplied hook, so the level may have changed since then; it therefore reads the state
// afresh and stops when there is no controller or snapshot.
void SourceSearchDownloadDialog::restoreViewport()
{
    SourceBrowseSessionController* current = state().controller();
    if (!current || !state().snapshot)
        return;
    QScrollBar* bar = m_results->verticalScrollBar();
    const double offset = current->viewportForScope(state().snapshot->current.scope).scrollOffset;
    // The listing may be shorter than when the position was kept: a stored 900 with a new maximum
    // of 600 goes to 600, and a list that fits the view has a maximum of 0.
    bar->setValue(std::clamp(int(offset), 0, bar->maximum()));
    // Sent after the position is set, so a listener finds the listing already scrolled. The early
    // return above skips it.
    Q_EMIT refreshed();
}

void SourceSearchDownloadDialog::startTask(QCoro::Task<> task)
{
    startPickerTask(this, std::move(task));
}

// The dialog keeps no copy of the state. This reference, and those that the accessors below return
// into it, last only as long as the controller.
const SourcePickerState& SourceSearchDownloadDialog::state() const { return m_controller->state(); }
int SourceSearchDownloadDialog::depth() const { return state().depth(); }
bool SourceSearchDownloadDialog::isChannelRoot() const { return state().isChannelRoot(); }
bool SourceSearchDownloadDialog::isAuthorRoot() const { return state().isAuthorRoot(); }
bool SourceSearchDownloadDialog::isTikTokAuthorRoot() const { return state().isTikTokAuthorRoot(); }
bool SourceSearchDownloadDialog::isMixedMediaAuthorRoot() const { return state().isMixedMediaAuthorRoot(); }
bool SourceSearchDownloadDialog::hasRetainedPageFailure() const { return state().hasRetainedPageFailure(); }
SourceExplicitSelection SourceSearchDownloadDialog::countedSelection() const { return state().countedSelection(); }

// The acts, as the controller takes them.
bool SourceSearchDownloadDialog::isBusy() const { return state().isBusy(); }
SourceExplicitSelection SourceSearchDownloadDialog::combinedSelection() const { return state().combinedSelection(); }
const std::optional<SourceBrowseNavigationSnapshot>& SourceSearchDownloadDialog::navigationSnapshot() const { return state().snapshot; }
bool SourceSearchDownloadDialog::isConfirmingClose() const { return state().confirmingClose; }
const TikTokDownloadOptions& SourceSearchDownloadDialog::tiktokOptions() const { return state().tiktokOptions; }
const FormatPresetExtended& SourceSearchDownloadDialog::preset() const { return state().preset; }

SourceBrowseDownloadSubmission SourceSearchDownloadDialog::submissionFor(const SourceExplicitSelection& selection) const
{
    return m_controller->submissionFor(selection);
}

QString SourceSearchDownloadDialog::childKey(const SourceBrowseEntry& entry) { return sourcePickerChildKey(entry); }
// This and the forwards below hand back the controller's own task and add no coroutine of the
// dialog's, so the caller awaits the controller directly.
QCoro::Task<> SourceSearchDownloadDialog::loadPage(int pageNumber) { return m_controller->loadPage(pageNumber); }
QCoro::Task<> SourceSearchDownloadDialog::switchScope(SourceInputScope scope) { return m_controller->switchScope(scope); }
QCoro::Task<> SourceSearchDownloadDialog::showAdvancedOptions() { return m_controller->showAdvancedOptions(); }
QCoro::Task<> SourceSearchDownloadDialog::openChild(SourceBrowseEntry entry) { return m_controller->openChild(std::move(entry)); }
void SourceSearchDownloadDialog::backFromChild(bool save) { m_controller->backFromChild(save); }
void SourceSearchDownloadDialog::setSelected(const SourceBrowseEntry& entry, bool selected) { m_controller->setSelected(entry, selected); }
void SourceSearchDownloadDialog::setCurrentPageSelected(bool selected) { m_controller->setCurrentPageSelected(selected); }
void SourceSearchDownloadDialog::clearAll() { m_controller->clearAll(); }
void SourceSearchDownloadDialog::undoClear() { m_controller->undoClear(); }
void SourceSearchDownloadDialog::removeSelected(const SourceSelectionKey& key) { m_controller->removeSelected(key); }
QCoro::Task<> SourceSearchDownloadDialog::submit() { return m_controller->submit(); }
QCoro::Task<> SourceSearchDownloadDialog::submitEntry(SourceBrowseEntry entry) { return m_controller->submitEntry(std::move(entry)); }
QCoro::Task<> SourceSearchDownloadDialog::retry() { return m_controller->retry(); }
QCoro::Task<> SourceSearchDownloadDialog::requestClose() { return m_controller->requestClose(); }

// Does not call the base class, so Escape alone ends nothing: the dialog closes when the
// controller answers with the closed hook.
void SourceSearchDownloadDialog::reject()
{
    // Escape and the window's own close ask first when something would be lost.
    startTask(requestClose());
}

// accept() and other direct calls end up here. Until the state says that the dialog is closing,
// the call becomes a close request and its result code is dropped; after that it goes through to
// Qt.
void SourceSearchDownloadDialog::done(int result)
{
    if (state().closing)
        QDialog::done(result);
    else
        startTask(requestClose());
}

// True only at an author root and for a failure of the kind that asks for sign-in. A null error
// casts to null and gives false, as does an exception of another type. The same failure at a
// channel root gives false too.
bool SourceSearchDownloadDialog::needsAuthenticationRecovery(const std::shared_ptr<const Exception>& error) const
{
    const auto* browse = dynamic_cast<const SourceBrowseException*>(error.get());
    return isAuthorRoot() && browse && browse->kind() == SourceBrowseFailureKind::authenticationRequired;
}

bool SourceSearchDownloadDialog::isShowingAuthenticationRecovery() const
{
    // The recovery page is tested first because buildBody() makes it after the stack: once it
    // exists, m_body does too.
    return m_recovery && m_body->currentWidget() == m_recovery;
}

// Unlike the plain forwards above, the three recovery methods are coroutines of their own, and the
// controller's task lives in their frame until it ends. Nothing after the wait touches the dialog,
// so it may have closed by then.
QCoro::Task<> SourceSearchDownloadDialog::retryAuthentication()
{
    QCoro::Task<> recovering = m_controller->retryAuthentication();
    co_await std::move(recovering);
}

// The browser name is taken by value, since a coroutine may run on after its caller's string is
// gone, and is then moved along to the controller.
QCoro::Task<> SourceSearchDownloadDialog::selectBrowserAndRetry(QString browser)
{
    QCoro::Task<> recovering = m_controller->selectBrowserAndRetry(std::move(browser));
    co_await std::move(recovering);
}

QCoro::Task<> SourceSearchDownloadDialog::signInAndRetryAuthentication()
{
    QCoro::Task<> recovering = m_controller->signInAndRetryAuthentication();
    co_await std::move(recovering);
}

} // namespace tarvo
