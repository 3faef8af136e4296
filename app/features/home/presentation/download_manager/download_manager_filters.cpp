// The download manager's menus (overflow, sort, batch actions) and its filter panel.
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/config/brand_look.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/playlist_library_view.h"
#include "core/widgets/platform_icon.h"
#include "core/utils/file_utils.h"

#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
namespace tarvo {

using download_manager_widgets::clearLayout;

namespace {

// Turns a status into its translated name by way of its label key.
QString statusLabel(DownloadStatus s) { return l10n(displayLabelKey(s)); }

QString platformLabel(VideoPlatform p) { return l10n(videoPlatformDisplayNameKey(p)); }

// The sort choices: rows 48 high, each option's icon before its name and the current option's
// check mark at the row's end, both in the focus colour. The style's own mark stands before the
// text, so the entries keep their checked state for assistive technology and the mark is drawn
// here instead.
class DmfSortMenu : public QMenu {
public:
    // Shared by the row padding, the mark's position and the drawn icon, which have to agree.
    static constexpr int kMarkSize = 18;

    DmfSortMenu(QColor focus, QWidget* parent) : QMenu(parent), m_focus(std::move(focus))
    {
        // The wide padding, 18 + 28 = 46, reserves the end of each row for the mark: 14 pixels on
        // either side of it. A smaller value would let long names run under the check.
        setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 %1px 0 12px; }").arg(kMarkSize + 28));
    }

    // Places the mark 14 pixels from the row's trailing edge and centres it vertically. For a row
    // from 0 to 199 that is 48 high, x is 199 - 14 - 18 + 1 = 168 and y is 23 - 9 + 1 = 15. The
    // const_cast is there because actionGeometry() takes a non-const pointer, though it only
    // reads.
    QRect markRect(const QAction* action) const
    {
        const QRect row = actionGeometry(const_cast<QAction*>(action));
        const int x = layoutDirection() == Qt::RightToLeft ? row.left() + 14 : row.right() - 14 - kMarkSize + 1;
        return QRect(x, row.center().y() - kMarkSize / 2 + 1, kMarkSize, kMarkSize);
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        // Set after the base call, which would otherwise fill these fields from the action. Only
        // the drawing option is changed; the action itself stays checkable and checked, and
        // paintEvent() reads it from there.
        option->checkType = QStyleOptionMenuItem::NotCheckable;
        option->checked = false;
        option->menuHasCheckableItems = false;
    }

    void paintEvent(QPaintEvent* event) override
    {
        // The rows are painted first, because their backgrounds would otherwise cover the marks.
        QMenu::paintEvent(event);
        QPainter painter(this);
        for (QAction* action : actions())
            if (action->isChecked())
                AppIcon::icon(QStringLiteral("check"), m_focus, kMarkSize).paint(&painter, markRect(action));
    }

private:
    QColor m_focus;
};

// The batch actions' rows are 48 high, as the sort menu's.
void dmfTallRows(QMenu* menu) { menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 12px; }")); }


} // namespace

// Builds a fresh menu on each call from the present state, with the panel as its parent. Refresh
// is offered in each case, retry only when at least one listed download can be retried.
QMenu* DownloadManagerPanel::buildHistoryOverflowMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("download_history_overflow_menu"));
    QAction* refreshEntry = menu->addAction(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::WindowText), 17),
                                            l10n(QStringLiteral("downloads.refresh")));
    // The data string identifies the entry independently of its translated text.
    refreshEntry->setData(QStringLiteral("refresh"));
    connect(refreshEntry, &QAction::triggered, this, [this] {
        // A port is an optional callback, tested when the entry is triggered, not when the menu is
        // built. An unset one makes the entry do nothing.
        if (m_ports.refreshHistory)
            QCoro::connect(m_ports.refreshHistory(), this, [] {});
    });
    // The ids are collected now and copied into the handler below, so a retry covers the downloads
    // that qualified when the menu was built, even if the list changes while it is open.
    QList<qint64> retryable;
    for (const DownloadEntity& d : std::as_const(m_region.selectableList))
        if (d.canRetry())
            retryable << d.id;
    if (!retryable.isEmpty()) {
        QAction* retry = menu->addAction(AppIcon::icon(QStringLiteral("replay"), palette().color(QPalette::WindowText), 17),
                                         l10n(QStringLiteral("downloads.retryFailed")));
        retry->setData(QStringLiteral("retryFailed"));
        connect(retry, &QAction::triggered, this, [this, retryable] {
            if (m_ports.retryDownloads)
                QCoro::connect(m_ports.retryDownloads(retryable), this, [] {});
        });
    }
    return menu;
}

// Reads the text stored as a property on the filter toggle; when the property was never set the
// result is an empty string.
QString DownloadManagerPanel::filterBadge() const { return m_filterToggle->property("badge").toString(); }


QMenu* DownloadManagerPanel::buildSortMenu()
{
    const QColor focus = DownloadListStyle::focusColor(AppTheme::installed().brightness);
    const QColor secondary = QColor::fromRgb(installedRole(&AppSemanticColors::textSecondary));
    auto* menu = new DmfSortMenu(focus, this);
    menu->setObjectName(QStringLiteral("download_sort_menu_entries"));
    // The filter's option is first passed through shownSortOption(), and the entries are compared
    // with that result, not with the raw setting.
    const SortOption current = shownSortOption(m_inputs.filter.sortOption);
    for (SortOption option : offeredSortOptions()) {
        QAction* entry = menu->addAction(AppIcon::icon(sortOptionIcon(option), option == current ? focus : secondary, 17), displayName(option));
        // The checked state drives both the mark that DmfSortMenu paints and what assistive
        // technology reads.
        entry->setCheckable(true);
        entry->setChecked(option == current);
        // The option is captured by value, because the handler runs long after this loop has
        // ended.
        connect(entry, &QAction::triggered, this, [this, option] {
            if (m_ports.updateSort)
                m_ports.updateSort(option);
        });
    }
    return menu;
}

// Offers only the actions that have something to act on. The flags come from the full download
// list, not from the filtered view, so one failed download hidden by a filter still brings up its
// entry. With neither completed nor failed downloads the menu comes back empty.
QMenu* DownloadManagerPanel::buildBatchActionsMenu()
{
    auto* menu = new QMenu(this);
    dmfTallRows(menu);
    bool completed = false;
    bool failed = false;
    for (const DownloadEntity& d : std::as_const(m_inputs.downloads)) {
        completed = completed || d.status == DownloadStatus::completed;
        failed = failed || d.status == DownloadStatus::failed;
    }
    if (completed) {
        QAction* entry = menu->addAction(AppIcon::icon(QStringLiteral("check_circle_outline"), palette().color(QPalette::WindowText), 17),
                                         l10n(QStringLiteral("home.clearCompleted")));
        entry->setData(QStringLiteral("clearCompleted"));
        connect(entry, &QAction::triggered, this, [this] {
            if (m_ports.clearCompleted)
                QCoro::connect(m_ports.clearCompleted(), this, [] {});
        });
    }
    if (failed) {
        QAction* entry = menu->addAction(AppIcon::icon(QStringLiteral("error_outline"), palette().color(QPalette::WindowText), 17),
                                         l10n(QStringLiteral("home.clearFailed")));
        entry->setData(QStringLiteral("clearFailed"));
        connect(entry, &QAction::triggered, this, [this] {
            if (m_ports.clearFailed)
                QCoro::connect(m_ports.clearFailed(), this, [] {});
        });
    }
    return menu;
}

// The one place that keeps m_filterOpen, the reveal and the toolbar in step. The cast relies on
// buildFilterStrip() having created m_filterPanel as a DownloadFilterReveal, so that has to run
// first.
void DownloadManagerPanel::setFilterPanelOpen(bool open)
{
    m_filterOpen = open;
    static_cast<DownloadFilterReveal*>(m_filterPanel)->setOpen(open);
    // Rows are rebuilt only on opening. On closing the old rows stay in place, so the panel folds
    // away with its content still showing. New rows reach the reveal as a layout request, which
    // adjusts its height.
    if (open)
        rebuildFilterPanel();
    rebuildControls();
}

// The rule under the toolbar, the folding filter panel and the results announcer.
void DownloadManagerPanel::buildFilterStrip(QVBoxLayout* column)
{
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setFixedHeight(1);
    QPalette rulePalette = rule->palette();
    // A plain frame line is drawn in the WindowText colour, so giving that role the Mid colour
    // makes the rule subtle without a style sheet.
    rulePalette.setColor(QPalette::WindowText, rulePalette.color(QPalette::Mid));
    rule->setPalette(rulePalette);
    m_divider = rule;
    m_divider->setObjectName(QStringLiteral("download_manager_divider"));
    column->addWidget(m_divider);

    auto* reveal = new DownloadFilterReveal(this);
    m_filterPanel = reveal;
    m_filterPanel->setObjectName(QStringLiteral("download_filter_panel"));
    auto* filterContent = new QWidget(m_filterPanel);
    auto* filterMargin = new QVBoxLayout(filterContent);
    filterMargin->setContentsMargins(16, 4, 16, 4);
    // The rows sit in a frame: outlined in the pelkin layout, borderless in the standard one.
    const bool pelkinFrame = m_layout == DownloadManagerLayout::pelkin;
    auto* frame = new QFrame(filterContent);
    frame->setObjectName(pelkinFrame ? QStringLiteral("pelkin-filter-panel") : QStringLiteral("download_filter_frame"));
    const int radius = brandLook(m_brand).home.menuRadius;
    // The selector names this one frame. A bare QFrame rule would also reach the children, since
    // the row dividers are frames and QLabel derives from QFrame. The first arg() call fills %1
    // and %2 together, and the second fills %3.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: %2; border-radius: %3px; }")
                             .arg(frame->objectName(),
                                  pelkinFrame ? QStringLiteral("1px solid ") + QColor::fromRgb(AppTheme::installed().scheme.outline).name()
                                              : QStringLiteral("none"))
                             .arg(radius));
    filterMargin->addWidget(frame);
    // Kept as a member because rebuildFilterPanel() empties and refills this layout, while the
    // frame around it stays.
    m_filterRows = new QVBoxLayout(frame);
    if (pelkinFrame)
        m_filterRows->setContentsMargins(20, 12, 20, 12);
    else
        m_filterRows->setContentsMargins(12, 8, 12, 8);
    m_filterRows->setSpacing(0);
    // The reveal animates this outer widget, margins and frame included, so the whole panel
    // unfolds as one piece.
    reveal->setContent(filterContent);
    column->addWidget(m_filterPanel);

    m_announcer = new DownloadResultsAnnouncer(m_clock, this);
    column->addWidget(m_announcer);
}

// One entry for each row that addFilterRow() built, in display order. A skipped row leaves no gap:
// in the standard layout, index 0 is the platform row when it has something to show, and the date
// row otherwise.
QList<QStringList> DownloadManagerPanel::filterRowChips() const { return m_rowChips; }
// Uses the same indexes as filterRowChips(); a row without a further menu has an empty list here.
QList<QStringList> DownloadManagerPanel::filterRowMore() const { return m_rowMore; }

// One chip of a filter row: what it shows and what a press does.
struct DownloadManagerPanel::FilterChipSpec {
    QString label;
    QString icon;
    bool selected;
    // Called without a check when the chip or menu entry is pressed, so it must hold a callable.
    // Whether the port behind it is set gets tested inside.
    std::function<void()> tap;
    // Empty for chips that use the icon or have no mark at all.
    QString leadingPlatform = {};
};

// The last build's chips by place: each one's look, and the place the keyboard was on.
struct DownloadManagerPanel::FilterChipMemory {
    // Keyed by place, which is the row's label, a # and the chip's index in the row. It identifies
    // a position, not a filter value.
    QHash<QString, bool> looks;
    // Empty when no chip had the keyboard focus, and then no new chip takes it.
    QString focusedPlace;
};

void DownloadManagerPanel::rebuildFilterPanel()
{
    // Each build makes new chips: a chip in the place of one of the last build eases from that
    // one's look, and the keyboard stays on the chip it was on.
    FilterChipMemory memory;
    // The looks and the focus must be read before the rows are cleared, as they live only in the
    // old chips. Entries of the further menus are not chips and are not remembered.
    for (CompactFilterChip* chip : m_filterPanel->findChildren<CompactFilterChip*>()) {
        const QString place = chip->property("place").toString();
        memory.looks.insert(place, chip->isSelected());
        if (chip->hasFocus())
            memory.focusedPlace = place;
    }
    clearLayout(m_filterRows);
    // Cleared together with the rows, because addFilterRow() appends to both lists and also uses
    // m_rowChips to tell whether a row came before.
    m_rowChips.clear();
    m_rowMore.clear();
    // The pelkin layout starts with a header and has a media row; the standard one has neither and
    // puts the platform first. The order of these calls is the order on screen.
    if (m_layout == DownloadManagerLayout::pelkin) {
        addPelkinFilterHeader();
        addMediaFilterRow(memory);
        addStatusFilterRow(memory);
        addPlatformFilterRow(memory);
        addDateFilterRow(memory);
    } else {
        addPlatformFilterRow(memory);
        addDateFilterRow(memory);
        addStatusFilterRow(memory);
    }
}

// Builds one row: icon and label in a fixed column, then a scrollable line of chips, and a button
// with a menu when there are further choices. It also records the texts of both groups for
// filterRowChips() and filterRowMore().
void DownloadManagerPanel::addFilterRow(const QString& label, const QString& icon, const QList<FilterChipSpec>& chips,
                                        const QList<FilterChipSpec>& more, const FilterChipMemory& memory)
{
    const QHash<QString, bool>& before = memory.looks;
    const QString& focusedPlace = memory.focusedPlace;
    // A divider goes between rows, not above the first one: m_rowChips is still empty while the
    // first row is being built.
    if (!m_rowChips.isEmpty() && m_layout == DownloadManagerLayout::standard) {
        auto* divider = new QFrame(m_filterPanel);
        divider->setFrameShape(QFrame::HLine);
        m_filterRows->addWidget(divider);
    }
    auto* row = new QWidget(m_filterPanel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(8);
    // The label column is 116 wide with its icon: a longer label ends in an ellipsis.
    auto* name = new ElidedLabel(label, 1, row);
    name->setObjectName(QStringLiteral("filter_row_label"));
    // The 26 is the 18-pixel icon plus the line's spacing of 8, which leaves 90 for the label. The
    // fixed width makes the chips of all rows start at the same position.
    name->setFixedWidth(116 - 26);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(AppIcon::icon(icon, palette().color(QPalette::WindowText), 18).pixmap(18, 18));
    line->addWidget(glyph);
    line->addWidget(name);
    line->addSpacing(12);
    // The chips slide sideways on a narrow panel instead of squeezing their labels.
    auto* chipLine = new QWidget;
    auto* chipRow = new QHBoxLayout(chipLine);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    QStringList chipTexts;
    for (const FilterChipSpec& c : chips) {
        auto* chip = new CompactFilterChip(c.label, c.icon, c.selected, chipLine);
        if (!c.leadingPlatform.isEmpty())
            chip->setLeadingPlatform(c.leadingPlatform);
        // chipTexts grows by one for each chip, so its size is this chip's index: the first gets
        // label#0, the second label#1. The format must stay the same between builds, or the looks
        // and focus of the last build are no longer found.
        const QString place = label + QLatin1Char('#') + QString::number(chipTexts.size());
        chip->setProperty("place", place);
        // A place the last build did not have is left alone, and its chip appears in its final
        // look.
        if (const auto was = before.constFind(place); was != before.constEnd())
            chip->easeFrom(*was);
        if (place == focusedPlace)
            // After the new rows are shown, which the layouts do on the next turn.
            QTimer::singleShot(0, chip, [chip] { chip->takeFocusOver(); });
        // Copied out of the spec, because the lists belong to the caller and are gone by the time
        // the chip is pressed.
        std::function<void()> tap = c.tap;
        connect(chip, &QToolButton::clicked, this, [tap] { tap(); });
        chipRow->addWidget(chip);
        chipTexts << c.label;
    }
    QStringList moreTexts;
    if (!more.isEmpty()) {
        auto* button = new QToolButton(chipLine);
        button->setObjectName(QStringLiteral("filter_more"));
        button->setText(l10n(QStringLiteral("common.more")));
        button->setToolTip(l10n(QStringLiteral("common.more")));
        button->setMinimumWidth(68);
        button->setFixedHeight(38);
        // The button has no action of its own, so a press opens the menu at once.
        button->setPopupMode(QToolButton::InstantPopup);
        // The button owns the menu, so both disappear together when the rows are rebuilt.
        auto* menu = new QMenu(button);
        menu->setObjectName(QStringLiteral("filter_more_menu"));
        dmfTallRows(menu);
        for (const FilterChipSpec& c : more) {
            // A selected entry swaps its icon for a check in the focus colour, so a choice made
            // from the menu can be recognised there.
            const QColor mark = c.selected ? DownloadListStyle::focusColor(AppTheme::installed().brightness) : palette().color(QPalette::WindowText);
            QAction* entry = menu->addAction(AppIcon::icon(c.selected ? QStringLiteral("check") : c.icon, mark, 16), c.label);
            entry->setCheckable(true);
            entry->setChecked(c.selected);
            std::function<void()> tap = c.tap;
            connect(entry, &QAction::triggered, this, [tap] { tap(); });
            moreTexts << c.label;
        }
        button->setMenu(menu);
        chipRow->addWidget(button);
    }
    // Takes up the spare width, so the chips stay together at the leading side of the line.
    chipRow->addStretch(1);
    auto* chipScroll = new DownloadManagerControlsScroll(chipLine, row);
    chipScroll->setObjectName(QStringLiteral("filter_chip_line"));
    chipScroll->setPreserveLeading(true);
    line->addWidget(chipScroll, 1);
    m_filterRows->addWidget(row);
    m_rowChips << chipTexts;
    // Appended even when empty, so that both lists keep matching indexes.
    m_rowMore << moreTexts;
}

void DownloadManagerPanel::addPlatformFilterRow(const FilterChipMemory& memory)
{
    const FilterState f = m_inputs.filter;
    // Without downloads or known platforms there is nothing to choose from, so the row is left out
    // altogether.
    if (m_inputs.downloads.isEmpty() || m_counts.availablePlatforms.isEmpty())
        return;
    const PlatformFilterRow row = platformFilterRow(m_counts.availablePlatforms, m_counts.platformCounts, f.selectedPlatform);
    // The first chip stands for no platform filter: it is lit while selectedPlatform is empty, and
    // a press sends nullopt.
    QList<FilterChipSpec> chips{{l10n(QStringLiteral("downloads.allPlatforms")), QStringLiteral("public"), !f.selectedPlatform, [this] {
                           if (m_ports.selectPlatform)
                               m_ports.selectPlatform(std::nullopt);
                       }}};
    // The outer lambda may capture by reference since it is used only within this method. The
    // inner one outlives it and so takes the platform by value. A platform without a count is
    // labelled with 0.
    auto chipOf = [&](VideoPlatform p, const QString& icon) {
        return FilterChipSpec{countedLabel(platformLabel(p), m_counts.platformCounts.value(p, 0)), icon, f.selectedPlatform == p, [this, p] {
                        if (m_ports.selectPlatform)
                            m_ports.selectPlatform(p);
                    }};
    };
    for (VideoPlatform p : row.chips) {
        // These chips get no icon, as the platform's logo goes in front of the label. Menu entries
        // have no logo, so the ones below use the general icon instead.
        chips << chipOf(p, QString());
        chips.last().leadingPlatform = videoPlatformName(p);
    }
    QList<FilterChipSpec> more;
    for (VideoPlatform p : row.more)
        more << chipOf(p, QStringLiteral("public"));
    addFilterRow(l10n(QStringLiteral("sortingRules.platform")), QStringLiteral("public"), chips, more, memory);
}

// Unlike the platform row, this one is built even with no downloads. dateFilterRow() is given the
// chosen range and splits the ranges between chips and menu.
void DownloadManagerPanel::addDateFilterRow(const FilterChipMemory& memory)
{
    const FilterState f = m_inputs.filter;
    const DateFilterRow row = dateFilterRow(f.dateRange);
    auto chipOf = [&](DownloadDateRange r, const QString& icon) {
        return FilterChipSpec{displayName(r), icon, f.dateRange == r, [this, r] {
                        if (m_ports.setDateRange)
                            m_ports.setDateRange(r);
                    }};
    };
    QList<FilterChipSpec> chips, more;
    // The chips carry no icon until selected, when the check appears; the menu entries show a
    // calendar instead.
    for (DownloadDateRange r : row.chips)
        chips << chipOf(r, QString());
    for (DownloadDateRange r : row.more)
        more << chipOf(r, QStringLiteral("calendar_today"));
    addFilterRow(l10n(QStringLiteral("home.dateLabel")), QStringLiteral("calendar_month"), chips, more, memory);
}

void DownloadManagerPanel::addStatusFilterRow(const FilterChipMemory& memory)
{
    const FilterState f = m_inputs.filter;
    // A copy that the handler below keeps. Toggling a status may change the panel's inputs, and
    // looping over the live set while it changes would be unsafe.
    const QSet<DownloadStatus> selected = f.statusFilters;
    // There is no port that clears the statuses in one go, so this chip toggles off each selected
    // one. With completed and failed selected it makes two calls, and with none selected it makes
    // none.
    QList<FilterChipSpec> chips{{l10n(QStringLiteral("navigation.all")), QStringLiteral("check"), selected.isEmpty(), [this, selected] {
                           for (DownloadStatus s : selected)
                               if (m_ports.toggleStatusFilter)
                                   m_ports.toggleStatusFilter(s);
                       }}};
    // The watch state is a setting separate from the statuses: these two chips are lit by
    // watchFilter and have no effect on whether the first chip is lit.
    if (m_layout == DownloadManagerLayout::standard)
        for (WatchFilter w : {WatchFilter::watching, WatchFilter::unwatched})
            chips << FilterChipSpec{displayName(w), w == WatchFilter::watching ? QStringLiteral("play_circle_fill") : QStringLiteral("visibility_off"),
                          f.watchFilter == w, [this, w] {
                              if (m_ports.setWatchFilter)
                                  m_ports.setWatchFilter(w);
                          }};
    const StatusFilterRow row = statusFilterRow(f, m_counts.statusCounts, m_layout);
    // Several statuses can be selected together, so each chip checks whether its own is in the
    // set, and a press toggles just that one.
    auto chipOf = [&](DownloadStatus s) {
        return FilterChipSpec{countedLabel(statusLabel(s), m_counts.statusCounts.value(s, 0)), downloadStatusFilterIcon(s), selected.contains(s), [this, s] {
                        if (m_ports.toggleStatusFilter)
                            m_ports.toggleStatusFilter(s);
                    }};
    };
    for (DownloadStatus s : row.chips)
        chips << chipOf(s);
    QList<FilterChipSpec> more;
    for (DownloadStatus s : row.more)
        more << chipOf(s);
    addFilterRow(l10n(QStringLiteral("downloadFilter.statusFilter")), QStringLiteral("sync"), chips, more, memory);
}

void DownloadManagerPanel::addMediaFilterRow(const FilterChipMemory& memory)
{
    const FilterState f = m_inputs.filter;
    // The choices here are tabs themselves, and playlist is not among them, so the row is left out
    // while that tab is shown.
    if (f.selectedTab == FilterTab::playlist)
        return;
    QList<FilterChipSpec> chips;
    const QList<std::tuple<FilterTab, const char*, const char*>> tabs{{FilterTab::all, "navigation.all", "select_all"},
                                                                     {FilterTab::video, "navigation.video", "videocam"},
                                                                     {FilterTab::audio, "navigation.audio", "music_note"}};
    for (const auto& [tab, key, icon] : tabs) {
        // A plain copy for the handler to capture, as structured bindings cannot be captured by a
        // lambda before C++20.
        const FilterTab t = tab;
        chips << FilterChipSpec{l10n(QString::fromLatin1(key)), QString::fromLatin1(icon), f.selectedTab == t, [this, t] {
                          if (m_ports.selectTab)
                              m_ports.selectTab(t);
                      }};
    }
    // The further list is empty, so the row gets no menu button.
    addFilterRow(l10n(QStringLiteral("configDialog.fileType")), QStringLiteral("perm_media"), chips, {}, memory);
}

// The pelkin layout's panel opens with its title, a clear-all and a close.
void DownloadManagerPanel::addPelkinFilterHeader()
{
    // A snapshot that the clear handler keeps, so it undoes the filters that were set when this
    // header was built.
    const FilterState f = m_inputs.filter;
    auto* header = new QWidget(m_filterPanel);
    header->setFixedHeight(38);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new QLabel(header);
    glyph->setObjectName(QStringLiteral("pelkin-filter-icon"));
    glyph->setPixmap(AppIcon::icon(QStringLiteral("filter_list"), palette().color(QPalette::WindowText), 18).pixmap(18, 18));
    line->addWidget(glyph);
    auto* title = new QLabel(l10n(QStringLiteral("downloadFilter.title")), header);
    // The translated title is shown as written, and nothing in it is taken for markup.
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    line->addWidget(title, 1);
    auto* clear = new QToolButton(header);
    clear->setObjectName(QStringLiteral("pelkin-filter-clear"));
    clear->setText(l10n(QStringLiteral("downloadFilter.clearAll")));
    // True for the tabs the media row can narrow to. The playlist tab does not count as a filter,
    // so clearing never leaves it.
    const bool mediaTab = f.selectedTab != FilterTab::all && f.selectedTab != FilterTab::playlist;
    // Enabled when at least one of the four rows below differs from its default.
    clear->setEnabled(mediaTab || !f.statusFilters.isEmpty() || f.selectedPlatform || f.dateRange != DownloadDateRange::allTime);
    // Resets each filter through its own port. On the video tab with only failed selected, it
    // selects the all tab, toggles failed once, and then sends the empty platform and the full
    // date range, even though those already had these values.
    connect(clear, &QToolButton::clicked, this, [this, f, mediaTab] {
        if (mediaTab && m_ports.selectTab)
            m_ports.selectTab(FilterTab::all);
        for (DownloadStatus s : f.statusFilters)
            if (m_ports.toggleStatusFilter)
                m_ports.toggleStatusFilter(s);
        if (m_ports.selectPlatform)
            m_ports.selectPlatform(std::nullopt);
        if (m_ports.setDateRange)
            m_ports.setDateRange(DownloadDateRange::allTime);
    });
    line->addWidget(clear);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pelkin-filter-close"));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 18));
    // Goes through the same method as other changes of the panel's state, so the toolbar is
    // updated too.
    connect(close, &QToolButton::clicked, this, [this] { setFilterPanelOpen(false); });
    line->addWidget(close);
    m_filterRows->addWidget(header);
}

} // namespace tarvo
