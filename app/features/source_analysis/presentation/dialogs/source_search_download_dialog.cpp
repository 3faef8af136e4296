/*
 * Shows a modal dialog in which the user browses a source, picks media across pages, tabs and
 * child listings, sets download options and submits the whole. The constructor builds the widgets,
 * and refresh derives what they show from the last snapshot, the busy flags and the picks. Steps
 * that load run as coroutines: they raise a flag, refresh, wait on the navigation stack, check
 * that the dialog still exists and apply the new snapshot. Picks live in the current level's
 * session, in a copy for the root and in a saved list per child. Closing asks first if something
 * changed.
 */
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog.h"

#include "core/l10n/l10n.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/tappable_row.h"
#include "core/widgets/turning_ring.h"
#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "core/errors/general_errors.h"
#include "core/utils/formatters.h"
#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/reading_arrow.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {


// Keys are passed without their source_analysis prefix, which is added here.
QString pickerText(const char* key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("source_analysis.") + QLatin1String(key), named);
}

// The form of a counted text its number takes.
QString pickerCount(const char* key, qint64 count)
{
    // The count serves twice: it selects the plural form and is handed over as the named argument
    // count.
    return l10nPlural(QStringLiteral("source_analysis.") + QLatin1String(key), count,
                               {{QStringLiteral("count"), QString::number(count)}});
}

// These names go into the rows' object names and into childKey, so a changed name also changes the
// key under which a child's picks are saved. The return after the switch covers a value outside
// the enum.
QString pickerEntryKindName(SourceEntryKind kind)
{
    switch (kind) {
    case SourceEntryKind::media:
        return QStringLiteral("media");
    case SourceEntryKind::collection:
        return QStringLiteral("collection");
    case SourceEntryKind::publisher:
        return QStringLiteral("publisher");
    case SourceEntryKind::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("media");
}

// The default scope shares the name of the videos tab, just as refresh marks that tab as current
// for it.
QString pickerScopeName(SourceInputScope scope)
{
    switch (scope) {
    case SourceInputScope::shorts:
        return QStringLiteral("shorts");
    case SourceInputScope::streams:
        return QStringLiteral("streams");
    case SourceInputScope::playlists:
        return QStringLiteral("playlists");
    default:
        return QStringLiteral("videos");
    }
}

// Compared without regard to case or surrounding space; a missing status does not count as
// upcoming.
bool pickerIsUpcoming(const std::optional<QString>& liveStatus)
{
    return liveStatus.value_or(QString()).trimmed().toLower() == QLatin1String("is_upcoming");
}

// The width of the results' side column: a stream's status says more than a date or a type.
constexpr int kPickerSideWidth = 190;
constexpr int kPickerStreamSideWidth = 340;
constexpr int kPickerCheckWidth = 32;
// Used by the last cell of each row and by an empty cell in the heading, so that the side column
// stands under its label.
constexpr int kPickerActionWidth = 40;
constexpr int kPickerRowInset = 28;

// "Dec 17, 2026, 14:05" in local time.
QString pickerLocalDateTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return Formatters::formatDate(local) + QStringLiteral(", ") + Formatters::formatTime(local);
}

// A result row with the thin divider under it, kept clear of the table's sides.
class SourcePickerResultRow : public TappableRow {
public:
    using TappableRow::TappableRow;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first, so the line lies over whatever background it draws. The
        // line runs along the last pixel row inside the widget, height() - 1.
        TappableRow::paintEvent(event);
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12);
        painter.setPen(line);
        painter.drawLine(kPickerRowInset, height() - 1, width() - kPickerRowInset, height() - 1);
    }
};

// A TikTok output: a bordered, rounded tile that a tap anywhere on turns over.
class SourcePickerOutputTile : public TappableRow {
public:
    using TappableRow::TappableRow;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        TappableRow::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        // The inset of half a pixel puts the middle of the one pixel pen on the middle of a pixel.
        // The border then comes out sharp and is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The theme's error colour for the palette the widget is shown in.
QColor pickerErrorColour(const QWidget* widget)
{
    // A palette counts as dark by the lightness of its window colour, which runs from 0 to 255: 40
    // takes the dark scheme's error colour, 240 the light one's.
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    const Brand brand = BrandConfig::current().brand();
    return QColor::fromRgb((dark ? AppColorScheme::dark(brand) : AppColorScheme::light(brand)).error);
}

// A symbol on a filled box: what a picture shows while it has none.
QLabel* pickerPictureMark(const QString& icon, int width, int height, bool round, QWidget* parent)
{
    // The icon takes half of the shorter side: a box of 96 by 48 gets one of 24, a box of 76 by 76
    // one of 38. A round mark gets half its height as corner radius, which makes a circle when
    // both sides are equal.
    auto* mark = new QLabel(parent);
    mark->setFixedSize(width, height);
    mark->setAlignment(Qt::AlignCenter);
    const int side = std::min(width, height) / 2;
    mark->setPixmap(AppIcon::icon(icon, parent->palette().color(QPalette::PlaceholderText), side).pixmap(side, side));
    mark->setStyleSheet(QStringLiteral("background: palette(midlight); border-radius: %1px;").arg(round ? height / 2 : 4));
    return mark;
}

// A thin line from side to side between two parts of the dialog.
QFrame* pickerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

// A small turning ring that stands in a button's middle in place of its label while it works.
QWidget* pickerButtonRing(QPushButton* button)
{
    // A layout set on the button itself centres the ring on its face. The ring lets mouse events
    // through, so a press on it still reaches the button, and it starts hidden until
    // pickerShowWorking turns it on.
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* ring = new TurningRing(2, 2, button);
    ring->setFixedSize(16, 16);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->hide();
    inside->addWidget(ring, 0, Qt::AlignCenter);
    return ring;
}

// A button's label and icon, or, while it works, its ring alone (the button keeps its width).
void pickerShowWorking(QPushButton* button, QWidget* ring, bool working, const QString& text, const QIcon& icon)
{
    // The width is fixed before the label goes, and only on the change into working: on a later
    // call the text is already empty and the size hint would be too small. isVisibleTo asks for
    // the ring's state within the button, so the test also holds while the dialog is not on
    // screen.
    if (working && !ring->isVisibleTo(button))
        button->setMinimumWidth(button->sizeHint().width());
    button->setText(working ? QString() : text);
    button->setIcon(working ? QIcon() : icon);
    // Keeps the words for screen readers while the face shows the ring alone.
    button->setAccessibleName(text);
    ring->setVisible(working);
}

} // namespace

// What one result row shows; a row whose content is unchanged keeps its widget.
struct SourcePickerRowContent {
    SourceBrowseEntry entry;
    // Gives the row a check box and, unless the row opens a listing, a tap that turns the pick
    // over.
    bool selectable = false;
    bool openable = false;
    bool selected = false;
    // Part of the comparison, so a change of the busy state makes rows anew with their controls
    // off or on.
    bool busy = false;
    // Gives the row a download button of its own; off as soon as anything is picked for the whole.
    bool singleDownload = false;
    bool streamsTab = false;
    QString title;
    QString second;
    QString side;
    QString sideIcon;
    bool operator==(const SourcePickerRowContent&) const = default;
};

// What one row of the review list shows.
struct SourcePickerReviewContent {
    SourceSelectedEntry entry;
    bool busy = false;
    bool operator==(const SourcePickerReviewContent&) const = default;
};

namespace {

// Keeps the first position of a key and takes the later entry.
void pickerPut(QList<SourceSelectedEntry>& entries, const SourceSelectedEntry& entry)
{
    // With a and b in the list, putting a second a replaces the first in place, and the order
    // stays a, b.
    for (SourceSelectedEntry& existing : entries)
        if (existing.key == entry.key) {
            existing = entry;
            return;
        }
    entries.append(entry);
}

} // namespace

// Builds the parts from top to bottom in the order they take in the layout, then draws the opening
// state and starts the load. refresh reaches into widgets of each build step, so it must not run
// before the last of them. The option handlers that call it are therefore connected after their
// widgets have their first values.
SourceSearchDownloadDialog::SourceSearchDownloadDialog(SourcePickerConfig config, SourcePickerServices services,
                                                       QWidget* parent)
    : QDialog(parent), m_config(std::move(config)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("source-search-download-dialog"));
    setModal(true);
    // Called before the child widgets exist. That works because Qt holds back the resize event of
    // a hidden widget until it is about to be shown, and by then resizeEvent finds the footer,
    // band and tabs it arranges.
    resize(980, 760);

    // Start: the preset and outputs to submit, then the organisation fields.
    m_preset = m_config.initialSubmission ? m_config.initialSubmission->preset : m_services.activePreset;
    m_tiktokOptions = m_config.initialSubmission ? m_config.initialSubmission->tiktokOptions
                                                 : m_config.tiktokOptions.value_or(TikTokDownloadOptions{});

    // Each part keeps its own margins: the dividers between them run from side to side.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The font made for the title is used again for the heading of the failure view.
    const QFont titleFont = buildTitleBar(layout);

    // The top band: the source's header (a profile's identity at a channel or author root) and the
    // download options, side by side on a wide profile band, else one under the other.
    m_band = new QWidget(this);
    m_band->setObjectName(QStringLiteral("source-top-band"));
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
    // The stretches above and below centre the texts beside the source's picture, which
    // refreshHeaderMark later inserts at the front of this row.
    headerTexts->addStretch(1);
    headerTexts->addWidget(m_headerTitle);
    headerTexts->addWidget(m_headerLine);
    headerTexts->addWidget(m_headerCount);
    headerTexts->addStretch(1);
    headerRow->addLayout(headerTexts, 1);
    m_bandLayout->addWidget(m_headerRow, 0, Qt::AlignTop);
    layout->addWidget(m_band);

    buildOrganisationOptions(m_bandLayout);
    buildScopeTabs(layout);
    buildSelectionSummary(layout);
    buildBody(layout, titleFont);
    buildRetainedPageFailure(layout);
    buildFooter(layout);
    connectNavigation();
    connectRows();

    // There is no snapshot yet, so this draws the turning ring, and the dialog has a valid look
    // before the first load reports anything.
    refresh();
    startTask(openSource());
}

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
    // A font whose size was set in pixels reports a point size of -1, which must not be scaled.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("source-picker-close"));
    m_close->setText(QStringLiteral("✕"));
    // The button's face is a bare symbol, so its meaning is given in words for the tooltip and for
    // screen readers.
    m_close->setToolTip(pickerText("close"));
    m_close->setAccessibleName(pickerText("close"));
    titleBar->addWidget(m_back);
    titleBar->addWidget(m_title, 1);
    titleBar->addWidget(m_close);
    layout->addWidget(bar);
    layout->addWidget(pickerDivider(this));
    return titleFont;
}

// Each tab is a flat button with a name and a badge laid out inside it, since a button's own text
// has no room for a second, coloured label. Which tab is checked, what the badges count and how
// wide the tabs are is left to refresh and fitTabs.
void SourceSearchDownloadDialog::buildScopeTabs(QVBoxLayout* layout)
{
    m_tabs = new QWidget(this);
    auto* tabsColumn = new QVBoxLayout(m_tabs);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    m_tabsRow = tabs;
    tabs->setContentsMargins(36, 0, 36, 0);
    tabs->setSpacing(28);
    tabsColumn->addLayout(tabs);
    tabsColumn->addWidget(pickerDivider(m_tabs));
    // This order is the order on screen and also that of m_tabButtons, by whose index fitTabs
    // hands out the widths. A tab added here needs a share there too.
    for (const SourceInputScope scope : {SourceInputScope::videos, SourceInputScope::shorts, SourceInputScope::streams,
                                         SourceInputScope::playlists}) {
        auto* tab = new QPushButton(m_tabs);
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
        // The name and the badge lie over the button, so both let the mouse through to it.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(name);
        auto* badge = new QLabel(tab);
        badge->setObjectName(QStringLiteral("channel-tab-count"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(20);
        badge->setFixedHeight(18);
        badge->setStyleSheet(QStringLiteral("background: palette(highlight); color: palette(highlighted-text); border-radius: 9px; "
                                            "padding: 1px 6px; font-size: 11px;"));
        badge->hide();
        inside->addWidget(badge, 0, Qt::AlignVCenter);
        tabs->addWidget(tab);
        m_tabButtons.append({scope, tab});
        connect(tab, &QPushButton::clicked, this, [this, scope] { startTask(switchScope(scope)); });
    }
    // This stretch is the layout item right after the last tab. fitTabs reaches it by that index
    // and turns it off when the tabs are to fill the row.
    tabs->addStretch(1);
    layout->addWidget(m_tabs);
}

// Works out the tabs' widths from the dialog's width, the names and the badges on show. It
// therefore runs on each resize and again from refresh, once names and badges are set.
void SourceSearchDownloadDialog::fitTabs()
{
    // Narrow, the four tabs share the row by the lengths of their names, each name cut to fit.
    // (The tabs, like the band, span the dialog, whose width is known first.)
    const bool compact = width() - 72 < 620;
    // The compact form begins below a dialog width of 692, as 72 is taken by the side margins of
    // 36 each: 691 leaves 619, which is under 620. The shares are stretch factors in the order of
    // the tabs. They add up to 28, so the last tab gets 9 parts in 28 of the room between the
    // gaps.
    static const int shares[] = {6, 6, 7, 9};
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QPushButton* tab = m_tabButtons.at(i).second;
        auto* name = tab->findChild<OneLineLabel*>(QStringLiteral("channel-tab-label"));
        auto* badge = tab->findChild<QLabel*>(QStringLiteral("channel-tab-count"));
        // The width of the whole name, plus the badge and a gap of 6 if it shows, plus 8 for the
        // two inner margins of 4. A name 50 wide with a badge of 20 needs 84. The full text is
        // measured because the label may be showing a cut one.
        const int natural = name->fontMetrics().horizontalAdvance(name->fullText())
                            + (badge->isVisibleTo(tab) ? badge->sizeHint().width() + 6 : 0) + 8;
        // Wide, each tab is as wide as its name (and badge): the underline spans just that.
        tab->setMinimumWidth(compact ? 0 : natural);
        // In the compact form the limit is lifted and the size hint ignored, so that the stretch
        // factors alone share out the row. In the wide form minimum and maximum are equal, which
        // fixes the tab at its natural width.
        tab->setMaximumWidth(compact ? QWIDGETSIZE_MAX : natural);
        tab->setSizePolicy(compact ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_tabsRow->setStretch(i, compact ? shares[i] : 0);
    }
    m_tabsRow->setSpacing(compact ? 4 : 28);
    // The stretch at the end takes the spare room in the wide form and none in the compact one.
    m_tabsRow->setStretch(int(m_tabButtons.size()), compact ? 0 : 1);
}

// Builds the options frame with the preset menu, the TikTok outputs and the folder and playlist
// choices. The preset line and the outputs are both made whatever the source is, because its
// platform may be known only after the probe; refresh then shows the one that fits.
void SourceSearchDownloadDialog::buildOrganisationOptions(QBoxLayout* layout)
{
    m_options = new QFrame(this);
    m_options->setObjectName(QStringLiteral("search-download-options"));
    m_options->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    // Bordered and rounded, known by the root it stands on (its name changes with it).
    m_options->setStyleSheet(QStringLiteral("QFrame#search-download-options, QFrame#channel-download-options,"
                                            " QFrame#author-download-options { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(14, 10, 14, 12);
    options->setSpacing(8);
    const QColor ink = palette().color(QPalette::WindowText);
    // Kept as a member because fitBand may move the advanced button into this row.
    m_optionsHeading = new QHBoxLayout;
    auto* heading = new QLabel(pickerText("downloadOptions"), m_options);
    heading->setObjectName(QStringLiteral("source-download-options-heading"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    m_optionsHeading->addWidget(heading, 1);
    options->addLayout(m_optionsHeading);
    m_advanced = new QPushButton(AppIcon::icon(QStringLiteral("tune"), ink, 18), pickerText("advancedOptions"), m_options);
    m_advanced->setObjectName(QStringLiteral("source-advanced-options"));
    m_advanced->setFlat(true);
    connect(m_advanced, &QPushButton::clicked, this, [this] { startTask(showAdvancedOptions()); });
    // The preset for the whole choice, beside "Advanced options"; at a TikTok author root its
    // outputs instead, and "Advanced options" moves to the heading.
    m_presetRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_presetRow->setSpacing(8);
    m_presetLine = new QWidget(m_options);
    auto* presetLine = new QHBoxLayout(m_presetLine);
    presetLine->setContentsMargins(0, 0, 0, 0);
    presetLine->setSpacing(8);
    auto* presetMark = new QLabel(m_presetLine);
    presetMark->setPixmap(AppIcon::icon(QStringLiteral("video_library"), palette().color(QPalette::PlaceholderText), 20).pixmap(20, 20));
    presetLine->addWidget(presetMark);
    m_presetMenu = new QComboBox(m_presetLine);
    m_presetMenu->setObjectName(QStringLiteral("search-preset-menu"));
    // One line each, cut with an ellipsis where the menu is narrower than a summary.
    m_presetMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_presetMenu->setMinimumContentsLength(24);
    m_presetMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_presetMenu->view()->setTextElideMode(Qt::ElideRight);
    // The presets are read once, when the dialog is built. Without the callback the list stays
    // empty, and refresh hides the preset line.
    if (m_services.availablePresets)
        m_presets = m_services.availablePresets();
    // Each item carries the preset's id, by which both the user's choice and refresh find it: two
    // presets can have the same summary text.
    for (const FormatPresetExtended& preset : m_presets)
        m_presetMenu->addItem(presetSummary(preset), preset.id);
    // findData gives -1 for a preset that is not in the list, which leaves the menu without a
    // current item.
    m_presetMenu->setCurrentIndex(m_presetMenu->findData(m_preset.id));
    // activated reports a choice made by the user and not a setCurrentIndex from the program. The
    // calls in refresh therefore do not mark the options as changed.
    connect(m_presetMenu, &QComboBox::activated, this, [this](int index) {
        const QString id = m_presetMenu->itemData(index).toString();
        for (const FormatPresetExtended& preset : m_presets)
            if (preset.id == id) {
                m_preset = preset;
                m_organizationChanged = true;
                break;
            }
        refresh();
    });
    presetLine->addWidget(m_presetMenu, 1);
    m_presetRow->addWidget(m_presetLine, 1);
    m_presetRow->addWidget(m_advanced, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    options->addLayout(m_presetRow);

    m_tiktokOutputs = new QWidget(m_options);
    m_tiktokGrid = new QGridLayout(m_tiktokOutputs);
    m_tiktokGrid->setContentsMargins(0, 0, 0, 0);
    m_tiktokGrid->setHorizontalSpacing(10);
    m_tiktokGrid->setVerticalSpacing(6);
    // One line per output: the object name, the icon, two texts and the option it stands for. The
    // pointer to member lets a single loop build the tiles, and lets refresh read the same option
    // back for the check mark.
    const struct {
        const char* key;
        const char* icon;
        const char* title;
        const char* description;
        bool TikTokDownloadOptions::*flag;
    } choices[] = {
        {"tiktok-output-hd-video", "high_quality", "HD video", "Best available", &TikTokDownloadOptions::hdVideo},
        {"tiktok-output-sd-video", "sd", "SD video", "No watermark", &TikTokDownloadOptions::sdVideo},
        {"tiktok-output-watermarked-video", "branding_watermark", "Watermarked video", "With watermark",
         &TikTokDownloadOptions::watermarkedVideo},
        {"tiktok-output-mp3-audio", "audiotrack", "MP3 audio", "Audio track", &TikTokDownloadOptions::mp3Audio},
        {"tiktok-output-photos", "photo_library", "Photos", "All slideshow images", &TikTokDownloadOptions::photos},
    };
    for (const auto& choice : choices) {
        const auto flag = choice.flag;
        QPointer<SourceSearchDownloadDialog> self(this);
        // The whole tile turns its output over; the check box sets it.
        auto* tile = new SourcePickerOutputTile(
            [self, flag] {
                if (!self)
                    return;
                // Works on a copy, because setTikTokOptions may refuse the change and must then
                // still have the old options.
                TikTokDownloadOptions next = self->m_tiktokOptions;
                next.*flag = !(next.*flag);
                self->setTikTokOptions(next);
            },
            m_tiktokOutputs);
        tile->setObjectName(QLatin1String(choice.key) + QStringLiteral("-tile"));
        tile->setMinimumHeight(68);
        // Every tile of a row is as wide as the others.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(8, 8, 12, 8);
        line->setSpacing(10);
        auto* box = new QCheckBox(tile);
        box->setObjectName(QLatin1String(choice.key));
        box->setAccessibleName(QString::fromUtf8(choice.title));
        box->setAccessibleDescription(QString::fromUtf8(choice.description));
        // clicked, unlike toggled, is not emitted by setChecked, so refresh can set the boxes
        // without calling back into this handler.
        connect(box, &QCheckBox::clicked, this, [this, flag](bool on) {
            TikTokDownloadOptions next = m_tiktokOptions;
            next.*flag = on;
            setTikTokOptions(next);
        });
        line->addWidget(box);
        auto* mark = new QLabel(tile);
        mark->setPixmap(AppIcon::icon(QLatin1String(choice.icon), ink, 22).pixmap(22, 22));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new OneLineLabel(QString::fromUtf8(choice.title), tile);
        QFont semiBold = title->font();
        semiBold.setWeight(QFont::DemiBold);
        title->setFont(semiBold);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* description = new OneLineLabel(QString::fromUtf8(choice.description), tile);
        description->setForegroundRole(QPalette::PlaceholderText);
        description->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        // The box and its option are kept for refresh, the tile for fitBand. The tiles are not
        // placed here: fitBand puts them into the grid once it knows how many columns fit.
        m_tiktokOutputChoices.append({box, flag});
        m_tiktokTiles.append(tile);
    }
    options->addWidget(m_tiktokOutputs);

    m_createFolder = new QCheckBox(pickerText("createLibraryFolder"), m_options);
    m_createFolder->setObjectName(QStringLiteral("search-create-folder"));
    m_folderName = new QLineEdit(m_options);
    m_folderName->setObjectName(QStringLiteral("source-folder-name"));
    // The player playlist is made in this program: the choice names it.
    m_createPlaylist = new QCheckBox(pickerText("createPlaylistInApp", {{QStringLiteral("app"), BrandConfig::current().displayName()}}),
                                     m_options);
    m_createPlaylist->setObjectName(QStringLiteral("search-create-player-playlist"));
    m_playlistName = new QLineEdit(m_options);
    m_playlistName->setObjectName(QStringLiteral("source-player-playlist-name"));
    // A choice, and while it is on its name below it: indented, without a frame, marked as editable.
    const auto choiceBlock = [this, ink](QCheckBox* choice, QLabel*& prefix, const char* key, QLineEdit* field) {
        auto* block = new QWidget(m_options);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(choice);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(28, 0, 0, 0);
        // Filled in through the reference to the caller's member, so that refresh can later hide
        // the prefix along with its field.
        prefix = new QLabel(pickerText(key), block);
        prefix->setBuddy(field);
        prefix->setForegroundRole(QPalette::PlaceholderText);
        field->setFrame(false);
        field->addAction(AppIcon::icon(QStringLiteral("edit"), palette().color(QPalette::PlaceholderText), 16),
                         QLineEdit::TrailingPosition);
        row->addWidget(prefix);
        row->addWidget(field, 1);
        column->addLayout(row);
        return block;
    };
    m_choicesRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_choicesRow->setSpacing(18);
    m_folderChoice = choiceBlock(m_createFolder, m_folderPrefix, "folderPrefix", m_folderName);
    m_playlistChoice = choiceBlock(m_createPlaylist, m_playlistPrefix, "playlistPrefix", m_playlistName);
    m_choicesRow->addWidget(m_folderChoice, 1, Qt::AlignTop);
    m_choicesRow->addWidget(m_playlistChoice, 1, Qt::AlignTop);
    options->addLayout(m_choicesRow);
    layout->addWidget(m_options);

    // Both choices start on. A reopened submission then brings its own values, or a TikTok author
    // the folder choice from its options, and at the end a missing library turns both off whatever
    // was set before.
    bool createFolder = true;
    bool createPlaylist = true;
    if (m_config.initialSubmission) {
        createFolder = m_config.initialSubmission->createFolder;
        createPlaylist = m_config.initialSubmission->createPlayerPlaylist;
        m_folderName->setText(m_config.initialSubmission->folderName);
        m_playlistName->setText(m_config.initialSubmission->playerPlaylistName);
    } else if (m_config.surface == SourcePickerSurface::author
               && PlatformDetector::detectPlatform(m_config.input) == VideoPlatform::tiktok) {
        // For a TikTok author the save location of its options takes the place of the preset's, as
        // it does again when the advanced options are answered.
        m_preset.saveLocation = m_tiktokOptions.saveLocation;
        createFolder = m_tiktokOptions.createLibraryFolder;
    }
    if (!m_services.libraryAvailable) {
        createFolder = false;
        createPlaylist = false;
    }
    m_createFolder->setChecked(createFolder);
    m_createPlaylist->setChecked(createPlaylist);
    // Connected after the states above are set, so that filling in the dialog does not count as a
    // change and closing an untouched dialog asks nothing.
    connect(m_createFolder, &QCheckBox::toggled, this, [this] { m_organizationChanged = true; refresh(); });
    connect(m_createPlaylist, &QCheckBox::toggled, this, [this] { m_organizationChanged = true; refresh(); });
    // textEdited reports typing but not setText, so a title filled in by applySnapshot does not
    // count as the user's change.
    connect(m_folderName, &QLineEdit::textEdited, this, [this] { m_organizationChanged = true; });
    connect(m_playlistName, &QLineEdit::textEdited, this, [this] { m_organizationChanged = true; });
}

// Arranges the band for the dialog's width and the kind of root. It runs on each resize and at the
// end of refresh, since a newly loaded result can settle the root's platform and with it the
// options that are shown.
void SourceSearchDownloadDialog::fitBand()
{
    const bool profile = isChannelRoot() || isAuthorRoot();
    // A wide profile band sets its identity beside the options.
    const bool beside = profile && width() - 72 >= 760;
    m_bandLayout->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_bandLayout->setSpacing(beside ? 22 : 14);
    if (beside)
        m_headerRow->setFixedWidth(280);
    else {
        // Undoes setFixedWidth, which had set both the minimum and the maximum.
        m_headerRow->setMinimumWidth(0);
        m_headerRow->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // At a dialog width of 980 a profile has 908 between the margins, so header and options stand
    // side by side and the options get 908 - 280 - 22 = 606. That is enough for one line of preset
    // and button, which needs 540, and gives two columns of outputs.
    const int optionsWidth = beside ? width() - 72 - 280 - 22 : width() - 72;
    // The indexOf tests below let the button change rows only when it is not yet in the right one,
    // so that repeated resizes leave both rows alone.
    const bool tiktok = isTikTokAuthorRoot();
    // "Advanced options" closes the heading at a TikTok author root and stands beside the menu
    // elsewhere (under it, at the end, when narrow).
    if (tiktok && m_optionsHeading->indexOf(m_advanced) < 0)
        m_optionsHeading->addWidget(m_advanced);
    else if (!tiktok && m_presetRow->indexOf(m_advanced) < 0)
        m_presetRow->addWidget(m_advanced, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    const bool wide = optionsWidth >= 540;
    m_presetRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_choicesRow->setDirection(wide && !tiktok ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_choicesRow->setSpacing(wide ? 18 : 6);
    // The outputs wrap: three to a row from 720, two from 400, else one.
    const int columns = optionsWidth >= 720 ? 3 : optionsWidth >= 400 ? 2 : 1;
    // The grid is filled anew only when the number of columns changes, with the tiles taken out
    // first so that none keeps its old cell. Tile 3 goes to row 1, column 0 with three columns and
    // to row 1, column 1 with two.
    if (columns != m_tiktokColumns) {
        m_tiktokColumns = columns;
        for (QWidget* tile : std::as_const(m_tiktokTiles))
            m_tiktokGrid->removeWidget(tile);
        for (int i = 0; i < m_tiktokTiles.size(); ++i)
            m_tiktokGrid->addWidget(m_tiktokTiles.at(i), i / columns, i % columns);
        // Runs over three columns, the most there can be, so that a column no longer in use gives
        // up its share of the width.
        for (int c = 0; c < 3; ++c)
            m_tiktokGrid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    // A new arrangement takes its height now, not one layout pass later.
    const int arrangement = (beside ? 1 : 0) | (wide ? 2 : 0) | (tiktok ? 4 : 0) | (columns << 3);
    // The arrangement is packed into one number: bit 0 for side by side, bit 1 for wide, bit 2 for
    // TikTok, and the columns from bit 3 up. Side by side, wide and two columns without TikTok
    // give 1 + 2 + 16 = 19. Comparing it keeps ordinary resizes from forcing a layout pass.
    if (arrangement != m_bandArrangement) {
        m_bandArrangement = arrangement;
        // The inner layouts go first, because the outer ones take their size hints from them.
        m_options->layout()->activate();
        m_bandLayout->activate();
        layout()->activate();
    }
}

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
    // The third state is there to display a partly picked page. A click's own next state does not
    // last: the handler below changes the picks, and refresh then sets the box from the session.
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
        // Read from the session and not from the box, whose state has already moved on when
        // clicked arrives. On a partly picked page the first press thus clears the page and a
        // second one picks all of it.
        const bool anyPicked = controller() && controller()->currentPageSelectionState() != SourcePageSelectionState::none;
        setCurrentPageSelected(!anyPicked);
    });
    connect(m_viewSelected, &QPushButton::clicked, this, [this] {
        if (isBusy())
            return;
        // Only the view changes; the page, the tab and the picks stay as they are, so the same
        // button leads back to the same listing.
        m_reviewing = !m_reviewing;
        refresh();
    });
    connect(m_clearAll, &QPushButton::clicked, this, &SourceSearchDownloadDialog::clearAll);
    connect(m_undo, &QPushButton::clicked, this, &SourceSearchDownloadDialog::undoClear);
}

// Stacks the views of the dialog's middle: progress, results, review, failure and the sign-in
// view. refresh names the one to show, so the handlers elsewhere change state and leave the stack
// alone.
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
    m_resultsPage = buildResultsTable();
    m_review = new QScrollArea(m_body);
    m_review->setObjectName(QStringLiteral("source-review"));
    m_review->setFrameShape(QFrame::NoFrame);
    m_review->setWidgetResizable(true);
    m_review->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown even for a short list, so that the width left for the rows does not depend on how many
    // there are.
    m_review->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* reviewList = new QWidget(m_review);
    auto* reviewColumn = new QVBoxLayout(reviewList);
    reviewColumn->setContentsMargins(0, 0, 0, 0);
    reviewColumn->setSpacing(0);
    reviewColumn->addStretch(1);
    m_review->setWidget(reviewList);
    m_reviewRows = std::make_unique<KeyedRows<SourcePickerReviewContent>>(reviewColumn);
    m_failure = new QWidget(m_body);
    m_failure->setObjectName(QStringLiteral("source-failure"));
    auto* failure = new QVBoxLayout(m_failure);
    m_failureTitle = new QLabel(m_failure);
    m_failureTitle->setObjectName(QStringLiteral("source-failure-title"));
    m_failureTitle->setFont(titleFont);
    m_failureMessage = new QLabel(m_failure);
    m_failureMessage->setObjectName(QStringLiteral("source-failure-message"));
    // The message can be an error's own words, so it is taken as plain text and not read as
    // markup.
    m_failureMessage->setTextFormat(Qt::PlainText);
    m_failureMessage->setWordWrap(true);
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
    m_body->addWidget(m_progress);
    m_body->addWidget(m_resultsPage);
    m_body->addWidget(m_review);
    m_body->addWidget(m_failure);
    m_body->addWidget(buildAuthenticationRecovery());
    layout->addWidget(m_body, 1);
    connect(m_failureRetry, &QPushButton::clicked, this, [this] { startTask(retry()); });
}

// Makes the heading, the empty state for an author and the scroll area. No rows are made here:
// m_rows gets the column they belong in, and rebuildRows fills it.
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
    // These side margins and the spacing below are the same as in makeResultRow. The two must
    // change together, or the labels no longer stand over their columns.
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
    rule->setStyleSheet(QStringLiteral("color: palette(mid);"));
    column->addWidget(rule);

    // An author without posts says so in place of an empty list.
    m_authorEmpty = new QWidget(page);
    m_authorEmpty->setObjectName(QStringLiteral("author-empty-state"));
    auto* empty = new QVBoxLayout(m_authorEmpty);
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
    auto* emptyHint = new QLabel(pickerText("noPostsHint"), m_authorEmpty);
    emptyHint->setWordWrap(true);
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
    rows->addStretch(1);
    m_results->setWidget(list);
    m_rows = std::make_unique<KeyedRows<SourcePickerRowContent>>(rows);
    column->addWidget(m_results, 1);
    return page;
}

// Gives the text of a row's side column. What it says depends on the root: a status on a channel's
// streams tab, a date in other channel and author listings, and the kind or the publisher
// elsewhere. On the streams tab it also writes an icon name through the pointer, which must not be
// null there; otherwise the name is left as it was.
QString SourceSearchDownloadDialog::sideText(const SourceBrowseEntry& entry, QString* icon) const
{
    const bool upcoming = pickerIsUpcoming(entry.liveStatus);
    const bool streamsTab = isChannelRoot() && m_snapshot && m_snapshot->current.scope == SourceInputScope::streams;
    if (streamsTab) {
        // Compared trimmed and in lower case. A value that is none of the three below, or none at
        // all, is shown as an archived stream.
        const QString status = entry.liveStatus.value_or(QString()).trimmed().toLower();
        if (status == QLatin1String("is_upcoming")) {
            *icon = QStringLiteral("schedule");
            return entry.releaseTimestamp ? pickerText("upcomingAt", {{QStringLiteral("time"), pickerLocalDateTime(*entry.releaseTimestamp)}})
                                          : pickerText("upcoming");
        }
        if (status == QLatin1String("is_live")) {
            *icon = QStringLiteral("sensors");
            return pickerText("liveNow");
        }
        if (status == QLatin1String("post_live")) {
            *icon = QStringLiteral("sync");
            return pickerText("archiveProcessing");
        }
        *icon = QStringLiteral("inventory_2");
        // The scheduled start, else the day it was published.
        QString when;
        if (entry.releaseTimestamp)
            when = pickerLocalDateTime(*entry.releaseTimestamp);
        else if (entry.uploadDate)
            when = Formatters::formatDate(entry.uploadDate->startOfDay());
        return when.isEmpty() ? pickerText("streamArchive") : pickerText("streamArchiveAt", {{QStringLiteral("time"), when}});
    }
    if (isChannelRoot() || isAuthorRoot()) {
        // Playlists and the like get an empty cell here, as this column is headed as a date.
        if (entry.kind != SourceEntryKind::media)
            return {};
        if (upcoming)
            return pickerText("scheduled");
        // The upload date wins; without it the release time is turned into a local day, so a
        // release at 23:30 UTC falls on the next day for a viewer two hours ahead. With neither, a
        // dash is shown.
        const std::optional<QDate> published = entry.uploadDate ? entry.uploadDate
                                                : entry.releaseTimestamp ? std::optional<QDate>(entry.releaseTimestamp->toLocalTime().date())
                                                                         : std::nullopt;
        return published ? QLocale().toString(*published, QLocale::ShortFormat) : QStringLiteral("\u2014");
    }
    switch (entry.kind) {
    case SourceEntryKind::unavailable:
        return pickerText("unavailable");
    case SourceEntryKind::publisher:
        return pickerText("channel");
    case SourceEntryKind::collection:
        return pickerText("playlist");
    case SourceEntryKind::media:
        break;
    }
    // A media row in a search or playlist names its publisher, and just says video when there is
    // none.
    return entry.publisher ? entry.publisher->name : pickerText("video");
}

// Builds a row from its content. A change of content makes a new row, so nothing here has to
// update one later. The handlers hold copies of the entry and a guarded pointer to the dialog, not
// a reference to the content, which need not last as long as the row.
QWidget* SourceSearchDownloadDialog::makeResultRow(const SourcePickerRowContent& content)
{
    const SourceBrowseEntry entry = content.entry;
    // A row that opens a listing does so on a tap, another that can be picked turns its pick over,
    // and one that can do neither keeps this empty function.
    std::function<void()> tap;
    QPointer<SourceSearchDownloadDialog> self(this);
    if (content.openable)
        tap = [self, entry] {
            if (self && !self->isBusy())
                self->startTask(self->openChild(entry));
        };
    else if (content.selectable)
        tap = [self, entry, picked = content.selected] {
            // The picked state is the one from when the row was built. It stays right because a
            // changed pick is changed content and so gives a new row.
            if (self)
                self->setSelected(entry, !picked);
        };
    // While the dialog is busy the row gets no tap at all; the end of the step changes the content
    // again and brings it back.
    auto* row = new SourcePickerResultRow(content.busy ? std::function<void()>() : tap, m_results->widget());
    row->setObjectName(QStringLiteral("source-row-") + pickerEntryKindName(entry.kind) + QLatin1Char('-') + entry.id);
    row->setFixedHeight(66);
    row->setAccessibleName(content.title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);

    // The cell is there even when the row has no check box, so that the pictures of all rows stand
    // in line.
    auto* checkCell = new QWidget(row);
    checkCell->setFixedWidth(kPickerCheckWidth);
    auto* checkLine = new QHBoxLayout(checkCell);
    checkLine->setContentsMargins(0, 0, 0, 0);
    if (content.selectable) {
        auto* check = new QCheckBox(checkCell);
        check->setObjectName(QStringLiteral("source-row-check"));
        check->setAccessibleName(content.title);
        check->setChecked(content.selected);
        check->setEnabled(!content.busy);
        // Passes on the state that the press has just given the box, where a tap on the row turns
        // the remembered one over.
        connect(check, &QCheckBox::clicked, this, [self, entry](bool on) {
            if (self)
                self->setSelected(entry, on);
        });
        checkLine->addWidget(check);
    }
    line->addWidget(checkCell);

    // Publishers get a round portrait, 48 by 48 with a radius of 24, and other entries a wide
    // picture. The height is the same for both, so the rows stay alike.
    const bool person = entry.kind == SourceEntryKind::publisher;
    const int pictureWidth = person ? 48 : 96;
    auto* picture = new AppCachedImage({.address = entry.thumbnailUrl.value_or(QString()).trimmed(),
                                        .width = double(pictureWidth),
                                        .height = 48,
                                        .fit = ImageFit::cover,
                                        .radius = person ? 24.0 : 4.0},
                                       pickerPictureMark(person ? QStringLiteral("person") : QStringLiteral("movie"), pictureWidth,
                                                         48, person, row),
                                       row);
    picture->setFixedSize(pictureWidth, 48);
    // The whole row is the target of the tap, so the picture lets the mouse through, as does the
    // side column further down.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(picture);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(content.title, 1, row);
    title->setObjectName(QStringLiteral("source-row-title"));
    // A title in the muted colour tells that the row can be neither picked nor opened.
    if (!content.selectable && !content.openable)
        title->setForegroundRole(QPalette::PlaceholderText);
    texts->addStretch(1);
    texts->addWidget(title);
    if (!content.second.isEmpty()) {
        auto* second = new ElidedLabel(content.second, 1, row);
        second->setObjectName(QStringLiteral("source-row-second"));
        second->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(second);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);

    auto* side = new QWidget(row);
    // Has to agree with the heading's width, which rebuildRows sets by the same test for the
    // streams tab.
    side->setFixedWidth(content.streamsTab ? kPickerStreamSideWidth : kPickerSideWidth);
    auto* sideLine = new QHBoxLayout(side);
    sideLine->setContentsMargins(0, 0, 0, 0);
    sideLine->setSpacing(6);
    if (!content.sideIcon.isEmpty()) {
        auto* mark = new QLabel(side);
        mark->setPixmap(AppIcon::icon(content.sideIcon, palette().color(QPalette::PlaceholderText), 16).pixmap(16, 16));
        sideLine->addWidget(mark);
    }
    auto* sideText = new ElidedLabel(content.side, 1, side);
    sideText->setObjectName(QStringLiteral("source-row-side"));
    if (content.streamsTab)
        sideText->setForegroundRole(QPalette::PlaceholderText);
    sideLine->addWidget(sideText, 1);
    side->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(side);

    auto* action = new QWidget(row);
    action->setFixedWidth(kPickerActionWidth);
    auto* actionLine = new QHBoxLayout(action);
    actionLine->setContentsMargins(0, 0, 0, 0);
    const QColor ink = palette().color(QPalette::WindowText);
    // A row that opens a listing gets an arrow, one that can be picked gets a download button
    // while nothing is picked for the whole, and any other keeps an empty cell of the same width.
    if (content.openable) {
        auto* open = new QToolButton(action);
        open->setObjectName(QStringLiteral("source-row-open"));
        open->setAutoRaise(true);
        open->setIcon(AppIcon::icon(QStringLiteral("chevron_right"), ink, 22));
        const QString tip = pickerText(entry.kind == SourceEntryKind::collection ? "openPlaylist" : "openChannel");
        open->setToolTip(tip);
        open->setAccessibleName(tip);
        open->setEnabled(!content.busy);
        connect(open, &QToolButton::clicked, this, [self, entry] {
            // Checked again at the moment of the press, as a tap on the row may have started an
            // opening that this button does not show yet.
            if (self && !self->isBusy())
                self->startTask(self->openChild(entry));
        });
        actionLine->addWidget(open);
    } else if (content.singleDownload) {
        // For a video that has yet to go live the button shows a bell and other words. What it
        // submits is the same single entry.
        const bool upcoming = pickerIsUpcoming(entry.liveStatus);
        auto* download = new QToolButton(action);
        download->setObjectName(QStringLiteral("source-row-download"));
        download->setAutoRaise(true);
        download->setIcon(AppIcon::icon(upcoming ? QStringLiteral("notifications") : QStringLiteral("download"), ink, 20));
        const QString tip = pickerText(upcoming ? "downloadWhenLiveOne" : "downloadThisVideo");
        download->setToolTip(tip);
        download->setAccessibleName(tip);
        download->setEnabled(!content.busy);
        connect(download, &QToolButton::clicked, this, [self, entry] {
            if (self)
                self->startTask(self->submitEntry(entry));
        });
        actionLine->addWidget(download);
    }
    line->addWidget(action);
    return row;
}

// Builds one line of the review list. The row has an empty tap, so its one action is the button
// that takes the pick away.
QWidget* SourceSearchDownloadDialog::makeReviewRow(const SourcePickerReviewContent& content)
{
    const SourceSelectedEntry& entry = content.entry;
    auto* row = new SourcePickerResultRow(std::function<void()>(), m_review->widget());
    row->setObjectName(QStringLiteral("source-review-row"));
    row->setFixedHeight(60);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);
    auto* picture = new AppCachedImage({.address = entry.thumbnailUrl.value_or(QString()).trimmed(),
                                        .width = 72,
                                        .height = 42,
                                        .fit = ImageFit::cover,
                                        .radius = 4.0},
                                       pickerPictureMark(QStringLiteral("movie"), 72, 42, false, row), row);
    picture->setFixedSize(72, 42);
    line->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    // A missing title and an empty one are treated alike.
    const QString title = entry.title.value_or(QString()).isEmpty() ? pickerText("unavailableMedia") : *entry.title;
    auto* titleLabel = new ElidedLabel(title, 1, row);
    titleLabel->setObjectName(QStringLiteral("source-review-title"));
    texts->addWidget(titleLabel);
    if (entry.publisherName && !entry.publisherName->isEmpty()) {
        auto* publisher = new ElidedLabel(*entry.publisherName, 1, row);
        publisher->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(publisher);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("source-review-remove"));
    remove->setAutoRaise(true);
    remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 20));
    remove->setToolTip(pickerText("removeFromSelection"));
    // The title is part of the spoken name, because the buttons of all lines look the same and
    // could not be told apart when read aloud.
    remove->setAccessibleName(pickerText("removeFromSelection") + QStringLiteral(": ") + title);
    remove->setEnabled(!content.busy);
    QPointer<SourceSearchDownloadDialog> self(this);
    // The key is enough: removeSelected finds the pick by it in the session, at the root and in
    // the saved children.
    const SourceSelectionKey key = entry.key;
    connect(remove, &QToolButton::clicked, this, [self, key] {
        if (self)
            self->removeSelected(key);
    });
    line->addWidget(remove);
    return row;
}

// Builds the strip for a further page that failed while an earlier one is still on show. The list
// stays where it is, and the strip says which page is missing and offers to ask for it again.
void SourceSearchDownloadDialog::buildRetainedPageFailure(QVBoxLayout* layout)
{
    m_retained = new QWidget(this);
    m_retained->setObjectName(QStringLiteral("source-retained-page-failure"));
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

// Builds the paging buttons and the main button. The main button is the same widget at the root
// and in a child listing: refresh gives it its name and words for the level, and its handler looks
// at the depth when it is pressed.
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
    // As the dialog's default button it is also pressed by Enter in one of the name fields,
    // provided it is enabled.
    m_primary->setDefault(true);
    // Keeps the button at least this wide while its label is empty and the ring shows.
    m_primary->setMinimumWidth(230);
    // While submitting, a small turning ring stands in place of the label.
    auto* primaryInside = new QHBoxLayout(m_primary);
    primaryInside->setContentsMargins(0, 0, 0, 0);
    auto* primaryRing = new TurningRing(2, 2, m_primary);
    primaryRing->setObjectName(QStringLiteral("source-submitting"));
    primaryRing->setFixedSize(18, 18);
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

// Below a width of 650 the paging buttons drop their words and say them in a tooltip. Their
// accessible names come from buildFooter and are the same in both forms.
void SourceSearchDownloadDialog::fitFooter()
{
    const bool compact = width() < 650;
    m_previous->setText(compact ? QString() : pickerText("previous"));
    m_next->setText(compact ? QString() : pickerText("next"));
    m_previous->setToolTip(compact ? pickerText("previous") : QString());
    m_next->setToolTip(compact ? pickerText("next") : QString());
    m_footerRow->setSpacing(compact ? 6 : 16);
}

// These three arrangements depend on the dialog's own width in steps that a layout cannot express,
// so each resize works them out again.
void SourceSearchDownloadDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitFooter();
    fitBand();
    fitTabs();
}

void SourceSearchDownloadDialog::connectNavigation()
{
    // Going back by the arrow saves nothing: picks made in the child since it was opened are
    // dropped, and those saved for it earlier stay.
    connect(m_back, &QToolButton::clicked, this, [this] { backFromChild(false); });
    connect(m_close, &QToolButton::clicked, this, [this] { startTask(requestClose()); });
    // The target is counted from the page in the snapshot and not from a counter of the dialog's
    // own, so after a failed load the next step still starts from the page on show.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_snapshot && m_snapshot->current.result)
            startTask(loadPage(m_snapshot->current.result->page.pageNumber - 1));
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_snapshot && m_snapshot->current.result)
            startTask(loadPage(m_snapshot->current.result->page.pageNumber + 1));
    });
    // In a child listing the button hands the picks over to the root and goes back; at the root it
    // submits the whole choice.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (depth() > 1)
            backFromChild(true);
        else
            startTask(submit());
    });
}

void SourceSearchDownloadDialog::connectRows()
{

}

// A coroutine that is still waiting holds its own reference to the stack, so the stack may outlive
// the dialog. Its requests are therefore invalidated here and not left to its destructor.
SourceSearchDownloadDialog::~SourceSearchDownloadDialog()
{
    if (m_navigation)
        m_navigation->clear();
}

// Opens the dialog over the given widget, waits until it has finished and then deletes it. The
// pointer is guarded, because the dialog is a child of that widget and may be destroyed along with
// it during the wait.
QCoro::Task<> SourceSearchDownloadDialog::showDialog(QWidget* context, SourcePickerConfig config, SourcePickerServices services)
{
    QPointer<SourceSearchDownloadDialog> dialog = new SourceSearchDownloadDialog(std::move(config), std::move(services), context);
    // At most 1040 by 900, kept 28 from the window's sides and 24 from its top and bottom.
    if (QWidget* window = context ? context->window() : nullptr) {
        const QRect area = window->geometry();
        // A window of 1280 by 800 gives a dialog of 1040 by 752: the width meets the upper bound,
        // the height is 800 less 48. A window too small for the margins gives no positive size,
        // and the dialog keeps the one from its constructor.
        const QSize size(std::min(1040, area.width() - 56), std::min(900, area.height() - 48));
        if (size.width() > 0 && size.height() > 0) {
            dialog->resize(size);
            dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // open() returns at once, where exec() would run an event loop of its own. The coroutine goes
    // on when the finished signal arrives.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    co_await finished;
    if (dialog)
        dialog->deleteLater();
}

namespace {

// A step started by a press has nobody awaiting it: what it hands on ends here, in the log.
QCoro::Task<> ssdLoggingFailures(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        appLogger().warning(QStringLiteral("[SourceDialog] A step failed"), caughtErrorText(std::current_exception()));
    }
}

} // namespace

// Starts a coroutine that nobody awaits. Tying it to this object ends the callback with the dialog
// but not the coroutine itself, so a step that uses members after a wait has to check a QPointer
// first.
void SourceSearchDownloadDialog::startTask(QCoro::Task<> task)
{
    QCoro::connect(ssdLoggingFailures(std::move(task)), this, [] {});
}

// Null until a level is open. The stack exists before its first level does, and current() throws
// while it is empty, so both are tested.
SourceBrowseSessionController* SourceSearchDownloadDialog::controller() const
{
    return m_navigation && m_navigation->depth() > 0 ? &m_navigation->current() : nullptr;
}

// One test for the steps that exclude each other: the handlers turn back on it, and refresh
// disables controls by it. The first opening raises none of these flags; there refresh goes by the
// missing snapshot.
bool SourceSearchDownloadDialog::isBusy() const
{
    return m_submitting || m_openingChild || m_switchingScope || m_loadingPage || m_retrying;
}

// Platform, kind and id together, so that a playlist and a channel with the same id keep separate
// picks.
QString SourceSearchDownloadDialog::childKey(const SourceBrowseEntry& entry)
{
    return videoPlatformName(entry.platform) + QLatin1Char(':') + pickerEntryKindName(entry.kind) + QLatin1Char(':') + entry.id;
}

// Builds the coordinator factory and then opens the root from what the configuration offers: a
// submission's stored result, a submission's address, a result handed in, or the plain input. An
// exception on the way ends up in m_openError, while a source that merely failed to load comes
// back as a snapshot with its own status.
QCoro::Task<> SourceSearchDownloadDialog::openSource()
{
    QPointer<SourceSearchDownloadDialog> self(this);
    try {
        QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = m_services.factory();
        const std::shared_ptr<SourceProbeCoordinatorFactory> factory = co_await std::move(building);
        if (!self)
            co_return;
        // Held twice on purpose: the local keeps the stack alive through the wait, and comparing
        // it with the member afterwards tells whether this opening is still the one that counts.
        auto navigation = std::make_shared<SourceBrowseNavigationStack>(factory);
        m_navigation = navigation;
        refresh();
        SourceBrowseNavigationSnapshot snapshot;
        if (m_config.initialSubmission) {
            const SourceBrowseDownloadSubmission& submitted = *m_config.initialSubmission;
            if (submitted.browse.probed) {
                // The stored result is shown as it was: nothing is probed again.
                snapshot = navigation->openResolved(*submitted.browse.probed, submitted.selection, submitted.scope);
            } else {
                QCoro::Task<SourceBrowseNavigationSnapshot> opening =
                    navigation->open(submitted.browse.url, submitted.selection, submitted.scope);
                snapshot = co_await std::move(opening);
            }
        } else if (m_config.initialResult) {
            snapshot = navigation->openResolved(*m_config.initialResult);
        } else {
            QCoro::Task<SourceBrowseNavigationSnapshot> opening = navigation->open(m_config.input);
            snapshot = co_await std::move(opening);
        }
        if (!self || m_navigation != navigation)
            co_return;
        applySnapshot(snapshot);
    } catch (...) {
        if (!self)
            co_return;
        // If the factory failed, m_navigation is still empty, and by that retry knows that it has
        // to start from here again.
        m_openError = currentExceptionValue();
        refresh();
    }
}

// Takes over the state of the stack after a step and redraws. At the root it also keeps the
// level's picks and result, which are still needed while a child is open and the current session
// answers for the child.
void SourceSearchDownloadDialog::applySnapshot(const SourceBrowseNavigationSnapshot& snapshot)
{
    if (snapshot.depth == 1 && snapshot.current.result) {
        m_rootSelection = controller()->selection();
        const QString title = snapshot.current.result->title.value_or(QString()).trimmed();
        if (!title.isEmpty()) {
            // A name that was typed or came with a submission is kept; only a field that is blank
            // after trimming takes the source's title.
            if (m_folderName->text().trimmed().isEmpty())
                m_folderName->setText(title);
            if (m_playlistName->text().trimmed().isEmpty())
                m_playlistName->setText(title);
        }
    }
    // Left alone when the snapshot has no result, as after a tab that failed to load, so that the
    // header and the platform of the root stay known.
    if (snapshot.depth <= 1 && snapshot.current.result)
        m_rootResult = snapshot.current.result;
    m_snapshot = snapshot;
    m_openError.reset();
    refresh();
    QPointer<SourceSearchDownloadDialog> self(this);
    // Waits for the event loop to come round, because the scroll bar's range follows the new rows
    // only after they have been laid out. Set at once, the offset would be cut to the old range.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->restoreViewport();
    });
}

// Has to run before a page, tab or level is left, while the list still shows it, because the
// session files the value under the page on show. The lower bound of 0 respects the memory's rule
// that an offset is not negative.
void SourceSearchDownloadDialog::recordViewport()
{
    if (SourceBrowseSessionController* current = controller())
        current->updateViewport(std::max(0, m_results->verticalScrollBar()->value()));
}

// Scrolls to the offset remembered for the current tab, within what the list allows: 900
// remembered with a maximum of 600 gives 600. The signal goes out once more here, as the position
// is settled only now.
void SourceSearchDownloadDialog::restoreViewport()
{
    SourceBrowseSessionController* current = controller();
    if (!current || !m_snapshot)
        return;
    QScrollBar* bar = m_results->verticalScrollBar();
    const double offset = current->viewportForScope(m_snapshot->current.scope).scrollOffset;
    bar->setValue(std::clamp(int(offset), 0, bar->maximum()));
    Q_EMIT refreshed();
}

// The order is shared with switchScope: note the scroll position, raise the flag, redraw with the
// controls off, wait, then draw the fresh snapshot. A source failure comes back in that snapshot.
// An exception lowers the flag, so the dialog does not stay locked, and goes on to the log in
// startTask.
QCoro::Task<> SourceSearchDownloadDialog::loadPage(int pageNumber)
{
    if (!m_navigation || isBusy() || pageNumber < 1)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    recordViewport();
    m_loadingPage = true;
    refresh();
    // A reference of the coroutine's own, so that the stack lasts through the wait even if the
    // dialog does not.
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    try {
        QCoro::Task<SourceBrowseSessionSnapshot> loading = navigation->current().loadPage(pageNumber);
        co_await std::move(loading);
    } catch (...) {
        if (self) {
            m_loadingPage = false;
            refresh();
        }
        throw;
    }
    if (!self)
        co_return;
    // Lowered before the snapshot is applied, as the refresh in there would otherwise draw the
    // controls as busy.
    m_loadingPage = false;
    applySnapshot(navigation->snapshot());
}

QCoro::Task<> SourceSearchDownloadDialog::switchScope(SourceInputScope scope)
{
    if (!m_navigation || isBusy() || !m_snapshot || m_snapshot->current.scope == scope)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    recordViewport();
    m_switchingScope = true;
    refresh();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    try {
        QCoro::Task<SourceBrowseSessionSnapshot> switching = navigation->current().switchScope(scope);
        co_await std::move(switching);
    } catch (...) {
        if (self) {
            m_switchingScope = false;
            refresh();
        }
        throw;
    }
    if (!self)
        co_return;
    // Copied here as well, because applySnapshot does so only when the snapshot has a result, and
    // a tab that failed may have none. The picks belong to the whole level and not to one tab.
    m_rootSelection = navigation->current().selection();
    // Turning to a tab leaves the review, so that its listing is what the user gets to see.
    m_reviewing = false;
    m_switchingScope = false;
    applySnapshot(navigation->snapshot());
}

QCoro::Task<> SourceSearchDownloadDialog::openChild(SourceBrowseEntry entry)
{
    // A child listing opens no further child: its picks could not be kept apart from the level
    // it was opened from.
    if (!m_navigation || isBusy() || depth() > 1)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    recordViewport();
    // Copied before the child is pushed: from then on controller() answers for the child, and the
    // root's picks are read from this copy.
    m_rootSelection = controller()->selection();
    m_activeChild = entry;
    m_openingChild = true;
    refresh();
    // Picks saved for this child on an earlier visit become its first selection, so that the user
    // finds them marked. backFromChild keeps one entry per key, so at most one matches.
    QList<SourceSelectedEntry> saved;
    for (const auto& [key, selection] : std::as_const(m_savedChildSelections))
        if (key == childKey(entry))
            saved = selection.entries();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    std::optional<SourceBrowseNavigationSnapshot> snapshot;
    try {
        QCoro::Task<SourceBrowseNavigationSnapshot> pushing = navigation->pushChild(entry, saved);
        snapshot = co_await std::move(pushing);
    } catch (const std::exception& error) {
        // The row stays where it was, and the user is told why it did not open: a refusal of the
        // listing's own (it opens no children, the row is gone or unavailable) names no cause a
        // user could read, so it says the row could not be opened.
        if (self) {
            m_openingChild = false;
            m_activeChild.reset();
            refresh();
            // These two types are what pushChild throws when it turns a row down. Any other
            // exception is shown in its own words.
            const bool refused = dynamic_cast<const StateError*>(&error) || dynamic_cast<const ArgumentError*>(&error);
            AppSnackBar::error(this, refused ? pickerText("rowNotOpened") : readableMessage(error));
        }
        co_return;
    } catch (...) {
        if (self) {
            m_openingChild = false;
            m_activeChild.reset();
            refresh();
        }
        co_return;
    }
    if (!self)
        co_return;
    // m_activeChild stays set from here on, because backFromChild and refresh need it to find the
    // picks saved for this child.
    m_openingChild = false;
    applySnapshot(*snapshot);
}

// Leaves the child listing. With save, its picks replace those stored under the child's key. An
// empty choice takes the stored entry away: a child saved with 3 picks, opened again, cleared and
// saved is gone from the list.
void SourceSearchDownloadDialog::backFromChild(bool save)
{
    if (isBusy() || !m_navigation || depth() < 2)
        return;
    if (save && m_activeChild) {
        const QString key = childKey(*m_activeChild);
        // Read before the pop, after which controller() is the root's session.
        const SourceExplicitSelection picked = controller()->selection();
        auto found = std::find_if(m_savedChildSelections.begin(), m_savedChildSelections.end(),
                                  [&](const auto& saved) { return saved.first == key; });
        if (!picked.isEmpty()) {
            if (found != m_savedChildSelections.end())
                found->second = picked;
            else
                m_savedChildSelections.append({key, picked});
        } else if (found != m_savedChildSelections.end()) {
            m_savedChildSelections.erase(found);
        }
        m_selectionChanged = true;
    }
    m_navigation->pop();
    m_activeChild.reset();
    applySnapshot(m_navigation->snapshot());
}

// Changes one pick in the current level. In a child listing m_rootSelection is left alone, as the
// child's picks join the whole only when backFromChild saves them.
void SourceSearchDownloadDialog::setSelected(const SourceBrowseEntry& entry, bool selected)
{
    if (!m_navigation || isBusy() || !SourceBrowseMemory::isSelectable(entry))
        return;
    controller()->setSelected(entry, selected);
    if (depth() <= 1)
        m_rootSelection = controller()->selection();
    m_selectionChanged = true;
    // A new change ends the offer to undo a clear, since bringing back the old lists would throw
    // the change away.
    m_clearedRootSelection.reset();
    m_clearedChildSelections.reset();
    refresh();
}

// Does for the page on show what setSelected does for one row, with the same upkeep of the root's
// copy and of the undo.
void SourceSearchDownloadDialog::setCurrentPageSelected(bool selected)
{
    if (!m_navigation || isBusy())
        return;
    controller()->setCurrentPageSelected(selected);
    if (depth() <= 1)
        m_rootSelection = controller()->selection();
    m_selectionChanged = true;
    m_clearedRootSelection.reset();
    m_clearedChildSelections.reset();
    refresh();
}

// Empties the whole choice, at the root and in the saved children, and keeps copies for one undo.
// The session is cleared as well, because the rows read their check marks from there and not from
// the dialog's copies.
void SourceSearchDownloadDialog::clearAll()
{
    if (isBusy() || !m_navigation || combinedSelection().isEmpty())
        return;
    m_clearedRootSelection = m_rootSelection;
    m_clearedChildSelections = m_savedChildSelections;
    controller()->clearSelection();
    m_rootSelection = SourceExplicitSelection();
    m_savedChildSelections.clear();
    m_selectionChanged = true;
    refresh();
}

// The session and the dialog each bring back their own share: the marks in the listing from the
// session's memory, the root's copy and the children's lists from here. They are cleared together
// and have to be restored together.
void SourceSearchDownloadDialog::undoClear()
{
    if (isBusy() || !m_navigation || !m_clearedRootSelection || !m_clearedChildSelections)
        return;
    controller()->undoClearSelection();
    m_rootSelection = *m_clearedRootSelection;
    m_savedChildSelections = *m_clearedChildSelections;
    m_clearedRootSelection.reset();
    m_clearedChildSelections.reset();
    m_selectionChanged = true;
    refresh();
}

// Takes the key out wherever it is picked: in the session, in the root's copy and in each child's
// list. The same media can be picked at the root and in a child, and one left behind would still
// show up in combinedSelection.
void SourceSearchDownloadDialog::removeSelected(const SourceSelectionKey& key)
{
    if (isBusy() || !m_navigation)
        return;
    controller()->removeSelected(key);
    QList<SourceSelectedEntry> root;
    for (const SourceSelectedEntry& entry : m_rootSelection.entries())
        if (entry.key != key)
            root.append(entry);
    m_rootSelection = SourceExplicitSelection(root);
    // Walks backwards, so that removing a list does not shift those still to be visited. A child
    // left without picks goes altogether.
    for (qsizetype i = m_savedChildSelections.size() - 1; i >= 0; --i) {
        QList<SourceSelectedEntry> kept;
        for (const SourceSelectedEntry& entry : m_savedChildSelections.at(i).second.entries())
            if (entry.key != key)
                kept.append(entry);
        if (kept.isEmpty())
            m_savedChildSelections.removeAt(i);
        else
            m_savedChildSelections[i].second = SourceExplicitSelection(kept);
    }
    m_selectionChanged = true;
    // Review ends with the last pick: there would be nothing left to go back from.
    if (combinedSelection().isEmpty())
        m_reviewing = false;
    refresh();
}

// What a submission from the root contains: the root's picks, then each child's in the order they
// were saved. Root a, b and child b, c give a, b, c, with the child's version of b in second
// place. Picks in a child that is still open are not in it until they are saved.
SourceExplicitSelection SourceSearchDownloadDialog::combinedSelection() const
{
    QList<SourceSelectedEntry> entries;
    for (const SourceSelectedEntry& entry : m_rootSelection.entries())
        pickerPut(entries, entry);
    for (const auto& [key, selection] : m_savedChildSelections)
        for (const SourceSelectedEntry& entry : selection.entries())
            pickerPut(entries, entry);
    return SourceExplicitSelection(entries);
}

// The number shown in the summary and on the main button: in a child listing just that child's
// picks, at the root the whole choice.
SourceExplicitSelection SourceSearchDownloadDialog::countedSelection() const
{
    if (depth() > 1 && controller())
        return controller()->selection();
    return combinedSelection();
}

// Puts together what the caller receives. The source it describes is the root's, also for picks
// that came from child listings; preset, names and outputs are read from the dialog as they stand
// now.
SourceBrowseDownloadSubmission SourceSearchDownloadDialog::submissionFor(const SourceExplicitSelection& selection) const
{
    SourceBrowseDownloadSubmission submission;
    const std::optional<SourceBrowseResult>& root = m_rootResult;
    if (root) {
        submission.browse.platform = root->platform;
        submission.browse.kind = root->kind;
        submission.browse.url = root->sourceUrl;
        submission.browse.title = root->title.value_or(QString());
        submission.browse.thumbnailUrl = root->thumbnailUrl;
    } else {
        // Without a root result there is just the address to give. submitSelection stops such a
        // submission, as it has no probed result.
        submission.browse.url = m_config.input;
    }
    // With its page: reopened from a batch draft, the dialog shows that page without asking again.
    submission.browse.probed = depth() <= 1 && m_snapshot && m_snapshot->current.result ? m_snapshot->current.result : root;
    submission.selection = selection.entries();
    submission.preset = m_preset;
    submission.createFolder = m_services.libraryAvailable && m_createFolder->isChecked();
    // TikTok and Instagram authors have no player playlist, whatever the hidden choice holds.
    submission.createPlayerPlaylist = m_services.libraryAvailable && m_createPlaylist->isChecked() && !isMixedMediaAuthorRoot()
                                      && (!root || SourceBrowseDownloadSubmission::offersPlayerPlaylist(submission.browse));
    submission.folderName = m_folderName->text().trimmed();
    submission.playerPlaylistName = m_playlistName->text().trimmed();
    // The tab on show goes along, so that a submission opened again starts on it.
    submission.scope = m_snapshot ? m_snapshot->current.scope : SourceInputScope::defaultScope;
    submission.tiktokOptions = m_tiktokOptions;
    return submission;
}

// An MP4 preset with a maximum of 1080 reads Video, MP4, 1080p with a dot between the parts. A
// maximum of 0 or less reads Best quality.
QString SourceSearchDownloadDialog::presetSummary(const FormatPresetExtended& preset)
{
    const QString separator = QStringLiteral("  \u00B7  ");
    return (preset.audioOnly ? QStringLiteral("Audio") : QStringLiteral("Video")) + separator + preset.containerFormat.toUpper()
           + separator + (preset.maxResolution > 0 ? QString::number(preset.maxResolution) + QLatin1Char('p') : QStringLiteral("Best quality"));
}

// Takes the new outputs unless the dialog is busy or none of them would be left on. With HD video
// as the one output, turning it off is refused, and its check mark comes back with the refresh.
void SourceSearchDownloadDialog::setTikTokOptions(const TikTokDownloadOptions& options)
{
    const bool anyOutput = options.hdVideo || options.sdVideo || options.watermarkedVideo || options.mp3Audio || options.photos;
    if (!isBusy() && anyOutput) {
        m_tiktokOptions = options;
        m_organizationChanged = true;
    }
    // A refused change shows the outputs as they stay.
    refresh();
}

VideoPlatform SourceSearchDownloadDialog::rootPlatform() const
{
    // The probed root says which site the source is on (a short link's address may not); before
    // it is known, the address does.
    return m_rootResult && m_rootResult->platform != VideoPlatform::unknown ? m_rootResult->platform
                                                                            : PlatformDetector::detectPlatform(m_config.input);
}

bool SourceSearchDownloadDialog::isTikTokAuthorRoot() const
{
    return isAuthorRoot() && rootPlatform() == VideoPlatform::tiktok;
}

bool SourceSearchDownloadDialog::isMixedMediaAuthorRoot() const
{
    return isAuthorRoot() && (rootPlatform() == VideoPlatform::tiktok || rootPlatform() == VideoPlatform::instagram);
}

// A source that asks for a sign-in is titled as such, any other failure by the kind of root. A
// null error is allowed: the cast then gives null as well, and the ordinary title is used.
QString SourceSearchDownloadDialog::failureTitle(const std::shared_ptr<const Exception>& error) const
{
    const auto* browse = dynamic_cast<const SourceBrowseException*>(error.get());
    if (browse && browse->kind() == SourceBrowseFailureKind::authenticationRequired)
        return pickerText("signInRequired");
    return pickerText(isAuthorRoot() ? "authorFailed" : isChannelRoot() ? "channelFailed" : "searchFailed");
}

// Opens the caller's editor, for the TikTok profile or for the preset, and takes over its answer.
// If the user gives none, or the caller supplied no such editor, the options stay as they were.
QCoro::Task<> SourceSearchDownloadDialog::showAdvancedOptions()
{
    if (isBusy())
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    if (isTikTokAuthorRoot()) {
        if (!m_services.tiktokProfile)
            co_return;
        // The canonical address if the probe found one, else the source's own, else the text the
        // dialog was opened with.
        const QString url = m_rootResult ? m_rootResult->canonicalUrl.value_or(m_rootResult->sourceUrl) : m_config.input;
        QCoro::Task<std::optional<TikTokDownloadOptions>> editing = m_services.tiktokProfile(this, url, m_tiktokOptions);
        const std::optional<TikTokDownloadOptions> chosen = co_await std::move(editing);
        if (!self || !chosen)
            co_return;
        m_tiktokOptions = *chosen;
        m_preset.saveLocation = chosen->saveLocation;
        {
            // Taking the profile's choice is not an organisation change of the user's.
            const QSignalBlocker quiet(m_createFolder);
            m_createFolder->setChecked(m_services.libraryAvailable && chosen->createLibraryFolder);
        }
        // The blocked signal has not redrawn anything, so it is done here: the folder's name field
        // shows or hides with the box.
        refresh();
        co_return;
    }
    if (!m_services.advancedOptions)
        co_return;
    QCoro::Task<std::optional<FormatPresetExtended>> editing = m_services.advancedOptions(this, m_preset);
    const std::optional<FormatPresetExtended> chosen = co_await std::move(editing);
    if (!self || !chosen)
        co_return;
    m_preset = *chosen;
    refresh();
}

QCoro::Task<> SourceSearchDownloadDialog::submit()
{
    QCoro::Task<> submitting = submitSelection(combinedSelection());
    co_await std::move(submitting);
}

// Submits a single row at once, without adding it to the picks. It applies in download mode with
// nothing picked; with picks present it does nothing, so that a press on one row cannot pass over
// the choice made for the whole.
QCoro::Task<> SourceSearchDownloadDialog::submitEntry(SourceBrowseEntry entry)
{
    const SourceInputScope scope = m_snapshot ? m_snapshot->current.scope : SourceInputScope::defaultScope;
    if (m_config.mode != SourcePickerMode::download || !combinedSelection().isEmpty() || !SourceBrowseMemory::isSelectable(entry))
        co_return;
    QCoro::Task<> submitting = submitSelection(SourceExplicitSelection({SourceSelectedEntry::fromBrowseEntry(entry, scope)}));
    co_await std::move(submitting);
}

// Hands the submission to the caller and closes the dialog if it is accepted. An answer of false
// leaves the dialog open with its picks and options, ready for another attempt.
QCoro::Task<> SourceSearchDownloadDialog::submitSelection(SourceExplicitSelection selection)
{
    if (isBusy() || selection.isEmpty() || !m_config.onSubmit)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    // Kept in the coroutine for the whole wait, so the callback can refer to it until it has
    // answered.
    const SourceBrowseDownloadSubmission submission = submissionFor(selection);
    // Without a probed source the caller could file the picks under no source at all.
    if (!submission.browse.probed)
        co_return;
    m_submitting = true;
    refresh();
    bool accepted = false;
    try {
        QCoro::Task<bool> submitting = m_config.onSubmit(submission);
        accepted = co_await std::move(submitting);
    } catch (...) {
        // The caller's failure is its own to report: the dialog only becomes usable again, with
        // its picks and options as they were, and hands the failure on to whoever awaits it.
        if (self && !m_closing) {
            m_submitting = false;
            refresh();
        }
        throw;
    }
    if (!self || m_closing)
        co_return;
    m_submitting = false;
    refresh();
    if (accepted)
        closeNow();
}

// Repeats the step that failed. Without a stack the failure came before one was built, so the
// opening starts again; with one, the session knows what to repeat. An exception ends here, and
// the dialog is drawn again from the state it has.
QCoro::Task<> SourceSearchDownloadDialog::retry()
{
    if (m_retrying)
        co_return;
    QPointer<SourceSearchDownloadDialog> self(this);
    m_retrying = true;
    refresh();
    std::shared_ptr<SourceBrowseNavigationStack> navigation = m_navigation;
    try {
        if (!navigation) {
            // Cleared after the refresh above, so the failure view stays up with its button at
            // work until openSource has its factory and refreshes.
            m_openError.reset();
            co_await openSource();
        } else {
            QCoro::Task<SourceBrowseSessionSnapshot> retrying = navigation->current().retry();
            co_await std::move(retrying);
            if (self && m_navigation == navigation)
                applySnapshot(navigation->snapshot());
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    m_retrying = false;
    refresh();
}

// The close button, Escape and calls of done lead here. It does nothing while a submission runs or
// the question is already open, closes at once if neither picks nor options were changed, and
// otherwise asks.
QCoro::Task<> SourceSearchDownloadDialog::requestClose()
{
    if (m_submitting || m_closing || m_confirmingClose)
        co_return;
    if (!m_selectionChanged && !m_organizationChanged) {
        closeNow();
        co_return;
    }
    m_confirmingClose = true;
    auto* question = new QMessageBox(QMessageBox::Question, pickerText("discardTitle"), pickerText("discardMessage"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("source-discard-question"));
    QPushButton* keep = question->addButton(pickerText("keepEditing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("source-discard-keep"));
    QPushButton* discard = question->addButton(pickerText("discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("source-discard-confirm"));
    // The box deletes itself once it is closed, so its pointer must not be used after the finished
    // handler below.
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Answered through the box's own signal: only "Discard" closes, dismissing it keeps editing.
    connect(question, &QDialog::finished, this, [this, question, discard] {
        const bool confirmed = question->clickedButton() == discard;
        m_confirmingClose = false;
        if (confirmed)
            closeNow();
    });
    question->open();
}

// Sets m_closing first, without which done would lead back to the question. The result code is
// Rejected after an accepted submission too, so it does not tell what happened; the caller learns
// that through onSubmit.
void SourceSearchDownloadDialog::closeNow()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_navigation)
        m_navigation->clear();
    QDialog::done(QDialog::Rejected);
}

void SourceSearchDownloadDialog::reject()
{
    // Escape and the window's own close ask first when something would be lost.
    startTask(requestClose());
}

// Catches whatever ends the dialog by its result code, such as QDialog's accept. Only after
// closeNow has set the flag does the call reach the base class.
void SourceSearchDownloadDialog::done(int result)
{
    if (m_closing)
        QDialog::done(result);
    else
        startTask(requestClose());
}

// True when a further page failed and the tab still has a result to show. refresh then keeps the
// listing and adds the strip, where a failure without a result takes over the body.
bool SourceSearchDownloadDialog::hasRetainedPageFailure() const
{
    return m_snapshot && m_snapshot->current.status == SourceBrowseSessionStatus::failed
        && m_snapshot->current.failureScope == SourceBrowseFailureScope::page && m_snapshot->current.result.has_value();
}

// Takes the first part of the path that starts with an at sign and has something after it: a path
// of /@name/videos gives @name, one of /channel/x gives none. A missing or invalid address gives
// none either.
std::optional<QString> SourceSearchDownloadDialog::channelHandle(const std::optional<QString>& url)
{
    const QUrl parsed(url.value_or(QString()), QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    for (const QString& segment : parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment.startsWith(QLatin1Char('@')) && segment.size() > 1)
            return segment;
    return std::nullopt;
}

// Builds the address anew from scheme, host and port, so that path, query and any user name in the
// source's address are left out. A scheme other than http or https, or a missing host, gives none.
std::optional<QString> SourceSearchDownloadDialog::sourceFaviconUrl(const SourceBrowseResult& result)
{
    const QUrl parsed(result.canonicalUrl.value_or(result.sourceUrl));
    const QString scheme = parsed.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
        return std::nullopt;
    QUrl icon;
    icon.setScheme(scheme);
    icon.setHost(parsed.host());
    icon.setPort(parsed.port());
    icon.setPath(QStringLiteral("/favicon.ico"));
    return icon.toString();
}

// Replaces the picture beside the header when it should show something else. The string describes
// what it shows; while that is unchanged the widget stays, so the many calls from refresh do not
// build and load it again.
void SourceSearchDownloadDialog::refreshHeaderMark(const SourceBrowseResult& result, bool profile)
{
    const bool youtube = result.platform == VideoPlatform::youtube;
    const QString shows = profile ? QStringLiteral("avatar:") + result.thumbnailUrl.value_or(QString())
                          : youtube ? QStringLiteral("youtube")
                                    : QStringLiteral("site:") + sourceFaviconUrl(result).value_or(QString());
    if (m_headerMark && shows == m_headerMarkShows)
        return;
    m_headerMarkShows = shows;
    // Deleting the widget also takes it out of the row's layout, which leaves the front free for
    // the new one. On the first call the pointer is null, and nothing happens.
    delete m_headerMark.data();
    const QColor muted = palette().color(QPalette::PlaceholderText);
    QWidget* mark = nullptr;
    if (profile) {
        auto* avatar = new AppCachedImage({.address = result.thumbnailUrl.value_or(QString()).trimmed(),
                                           .width = 76,
                                           .height = 76,
                                           .fit = ImageFit::cover,
                                           .radius = 38},
                                          pickerPictureMark(QStringLiteral("person"), 76, 76, true, m_headerRow), m_headerRow);
        avatar->setFixedSize(76, 76);
        mark = avatar;
    } else if (youtube) {
        // The red play box of a YouTube source.
        auto* box = new QLabel(m_headerRow);
        box->setFixedSize(52, 38);
        box->setAlignment(Qt::AlignCenter);
        box->setPixmap(AppIcon::icon(QStringLiteral("play_arrow"), Qt::white, 26).pixmap(26, 26));
        box->setStyleSheet(QStringLiteral("background: #ff0000; border-radius: 9px;"));
        mark = box;
    } else {
        auto* frame = new QFrame(m_headerRow);
        frame->setFixedSize(40, 40);
        frame->setObjectName(QStringLiteral("source-header-site"));
        frame->setStyleSheet(QStringLiteral("#source-header-site { border: 1px solid palette(mid); border-radius: 8px; }"));
        auto* inside = new QHBoxLayout(frame);
        inside->setContentsMargins(8, 8, 8, 8);
        auto* globe = new QLabel;
        globe->setAlignment(Qt::AlignCenter);
        globe->setPixmap(AppIcon::icon(QStringLiteral("public"), muted, 22).pixmap(22, 22));
        auto* icon = new AppCachedImage({.address = sourceFaviconUrl(result).value_or(QString()), .width = 24, .height = 24,
                                         .fit = ImageFit::contain},
                                        globe, frame);
        icon->setFixedSize(24, 24);
        inside->addWidget(icon, 0, Qt::AlignCenter);
        mark = frame;
    }
    // The site's frame keeps the name it was given, because its style sheet selects it by that
    // name.
    mark->setObjectName(mark->objectName().isEmpty() ? QStringLiteral("source-header-mark") : mark->objectName());
    // The cast holds because the constructor gives this row a QHBoxLayout. The picture goes to the
    // front, before the texts added there.
    static_cast<QHBoxLayout*>(m_headerRow->layout())->insertWidget(0, mark, 0, Qt::AlignTop);
    m_headerMark = mark;
}

QString SourceSearchDownloadDialog::kindLine(const SourceBrowseResult& result) const
{
    switch (result.kind) {
    case SourceKind::search:
        return pickerText("kindYouTubeSearch");
    case SourceKind::fixedCollection:
        return pickerText(result.platform == VideoPlatform::youtube ? "kindYouTubePlaylist" : "kindMediaCollection");
    case SourceKind::channel:
        return pickerText("kindYouTubeChannel");
    case SourceKind::author:
        return pickerText("kindAuthor");
    default:
        return pickerText("kindSourceResults");
    }
}

// A child listing comes first, whatever the root is, then the kind of root. In a batch draft the
// kind of the current result decides between the rest, and until there is one the general title is
// used.
QString SourceSearchDownloadDialog::titleText() const
{
    const bool batch = m_config.mode == SourcePickerMode::batchDraft;
    if (depth() > 1)
        return pickerText("selectMedia");
    if (isChannelRoot())
        return pickerText(batch ? "selectFromChannel" : "downloadFromChannel");
    if (isAuthorRoot())
        return pickerText(batch ? "selectFromAuthor" : "downloadFromAuthor");
    if (!batch)
        return pickerText("downloadSearchResults");
    const std::optional<SourceBrowseResult> result = m_snapshot ? m_snapshot->current.result : std::nullopt;
    const SourceKind kind = result ? result->kind : SourceKind::unknown;
    if (kind == SourceKind::fixedCollection)
        return pickerText("selectPlaylistVideos");
    if (kind == SourceKind::search)
        return pickerText("selectSearchResults");
    if (kind == SourceKind::author)
        return pickerText("selectAuthorMedia");
    return pickerText("selectSourceMedia");
}

// If each pick has yet to go live, the button promises a download when it does; one ordinary video
// among them brings the usual label back. The empty choice is tested apart, because all_of is true
// for an empty list.
QString SourceSearchDownloadDialog::primaryActionLabel(const SourceExplicitSelection& selection) const
{
    const TrNamedArgs count{{QStringLiteral("count"), QString::number(selection.entries().size())}};
    if (m_config.mode == SourcePickerMode::batchDraft)
        return pickerText("addToBatch", count);
    const bool allUpcoming = !selection.isEmpty()
        && std::all_of(selection.entries().begin(), selection.entries().end(),
                       [](const SourceSelectedEntry& entry) { return pickerIsUpcoming(entry.liveStatus); });
    return pickerText(allUpcoming ? "downloadWhenLive" : "downloadSelected", count);
}

// Works out the content of each result row and each pick and leaves it to KeyedRows to bring the
// widgets in line. Both lists are brought up to date whichever of them is on show, so a change of
// view needs no work of its own.
void SourceSearchDownloadDialog::rebuildRows()
{
    m_applyingRows = true;
    const SourceBrowseSessionSnapshot* session = m_snapshot ? &m_snapshot->current : nullptr;
    QList<KeyedRows<SourcePickerRowContent>::Row> rows;
    const bool busy = isBusy();
    const bool streamsTab = isChannelRoot() && session && session->scope == SourceInputScope::streams;
    // One row alone is downloaded from its own button while nothing is picked for the whole.
    const bool offersSingle = m_config.mode == SourcePickerMode::download && combinedSelection().isEmpty();
    if (session && session->result) {
        for (const SourceBrowseEntry& entry : session->result->page.entries) {
            SourcePickerRowContent content;
            content.entry = entry;
            content.selectable = SourceBrowseMemory::isSelectable(entry);
            content.openable = entry.kind == SourceEntryKind::collection || entry.kind == SourceEntryKind::publisher;
            content.selected = content.selectable && controller()
                               && controller()->isSelected(SourceSelectionKey{entry.platform, entry.id});
            content.busy = busy;
            content.singleDownload = content.selectable && offersSingle;
            content.streamsTab = streamsTab;
            content.title = entry.title.isEmpty() ? pickerText("unavailableMedia") : entry.title;
            // Either mark is enough: the entry's kind or its availability. The source's own reason
            // is then preferred to the general word.
            const bool unavailable = entry.kind == SourceEntryKind::unavailable || entry.availability == SourceEntryAvailability::unavailable;
            // On the streams tab the side column already tells the status, so the second line
            // stays empty there.
            if (!streamsTab) {
                if (unavailable)
                    content.second = entry.unavailableReason.value_or(pickerText("unavailable"));
                else if (pickerIsUpcoming(entry.liveStatus))
                    content.second = pickerText("upcoming");
                else if (entry.kind == SourceEntryKind::collection)
                    content.second = pickerText("playlist");
                else if (entry.kind == SourceEntryKind::publisher)
                    content.second = pickerText("channel");
            }
            content.side = sideText(entry, &content.sideIcon);
            rows.append({QStringLiteral("source-row-") + pickerEntryKindName(entry.kind) + QLatin1Char('-') + entry.id, content});
        }
    }
    m_rows->apply(rows, [this](const SourcePickerRowContent& content) { return makeResultRow(content); });
    const bool authorEmpty = isAuthorRoot() && session && session->result && session->result->page.entries.isEmpty();
    m_authorEmpty->setVisible(authorEmpty);
    m_results->setVisible(!authorEmpty);
    m_sideHeading->setText(pickerText(streamsTab                          ? "columnStatus"
                                      : isChannelRoot() || isAuthorRoot() ? "columnPublished"
                                                                          : "columnTypeChannel"));
    m_sideHeading->setFixedWidth(streamsTab ? kPickerStreamSideWidth : kPickerSideWidth);
    // The bar is on the left in a right-to-left layout, so its width is added to the heading's
    // margin on that side. A bar of 14 gives margins of 16 and 30 in a left-to-right layout, and
    // 30 and 16 in the other.
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_results);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_sideHeading->parentWidget()->layout()->setContentsMargins(rightToLeft ? 16 + barWidth : 16, 0,
                                                                rightToLeft ? 16 : 16 + barWidth, 0);
    QList<KeyedRows<SourcePickerReviewContent>::Row> picks;
    // The selection is built on each call: keep it alive for the whole walk.
    const SourceExplicitSelection selection = combinedSelection();
    for (const SourceSelectedEntry& entry : selection.entries())
        picks.append({videoPlatformName(entry.key.platform) + QLatin1Char(':') + entry.key.mediaId, {entry, busy}});
    m_reviewRows->apply(picks, [this](const SourcePickerReviewContent& content) { return makeReviewRow(content); });
    m_applyingRows = false;
}

// Brings the widgets in line with the state and asks nothing of the source, so it may run as often
// as needed. Handlers change flags or picks and call it instead of setting widgets themselves. The
// order matters in places: a prefix follows the visibility of its field, and the fit functions
// need the labels and badges to be set.
void SourceSearchDownloadDialog::refresh()
{
    const bool busy = isBusy();
    const SourceBrowseSessionSnapshot* session = m_snapshot ? &m_snapshot->current : nullptr;
    const std::optional<SourceBrowseResult> result = session ? session->result : std::nullopt;

    m_title->setText(titleText());
    m_back->setVisible(depth() > 1);
    m_back->setEnabled(!busy);
    m_back->setToolTip(pickerText(m_config.surface == SourcePickerSurface::author    ? "backToAuthor"
                                  : m_config.surface == SourcePickerSurface::channel ? "backToChannel"
                                                                                     : "backToSearch"));
    // Closing stays possible during a load; a running submission is what blocks it, in line with
    // requestClose.
    m_close->setEnabled(!m_submitting);

    for (const auto& [scope, button] : m_tabButtons) {
        // The default scope has no tab of its own and counts as the videos tab.
        const bool current = session && (session->scope == scope
                                         || (scope == SourceInputScope::videos && session->scope == SourceInputScope::defaultScope));
        const int picks = controller() ? controller()->selectedCountForScope(scope) : 0;
        QString label = pickerText(scope == SourceInputScope::shorts      ? "tabShorts"
                                   : scope == SourceInputScope::streams   ? "tabStreams"
                                   : scope == SourceInputScope::playlists ? "tabPlaylists"
                                                                          : "tabVideos");
        auto* name = button->findChild<OneLineLabel*>(QStringLiteral("channel-tab-label"));
        auto* badge = button->findChild<QLabel*>(QStringLiteral("channel-tab-count"));
        name->setFullText(label);
        QFont font = name->font();
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        name->setFont(font);
        badge->setText(QString::number(picks));
        badge->setVisible(!current && picks > 0);
        // The badge is a label apart from the button, so its number is repeated in the name that
        // is read aloud.
        button->setAccessibleName(!current && picks > 0 ? label + QStringLiteral(" (%1)").arg(picks) : label);
        button->setChecked(current);
        button->setEnabled(!busy);
        // A hand only over a tab that can be chosen.
        button->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    // Comes after the loop, as the widths depend on the names, their weight and the badges set in
    // it.
    fitTabs();

    const bool profileRoot = isChannelRoot() || isAuthorRoot();
    // The options hold for the whole download and not for a part of it, so a child listing hides
    // them.
    m_options->setVisible(depth() <= 1);
    // The options and their two choices are known by the surface they stand on.
    const QString surfaceName = isChannelRoot()  ? QStringLiteral("channel")
                                : isAuthorRoot() ? QStringLiteral("author")
                                                 : QStringLiteral("search");
    // The style sheet selects the frame by its object name, so the two have to change together.
    // The test spares Qt from restyling the frame on each refresh.
    if (m_options->objectName() != surfaceName + QStringLiteral("-download-options")) {
        m_options->setObjectName(surfaceName + QStringLiteral("-download-options"));
        m_options->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid palette(mid); border-radius: 8px; }")
                                     .arg(m_options->objectName()));
    }
    m_createFolder->setObjectName(surfaceName + QStringLiteral("-create-folder"));
    m_createPlaylist->setObjectName(surfaceName + QStringLiteral("-create-player-playlist"));
    m_options->setEnabled(!busy);
    // Offered only if the caller supplied the editor that this kind of root needs.
    m_advanced->setVisible(isTikTokAuthorRoot() ? bool(m_services.tiktokProfile) : bool(m_services.advancedOptions));
    m_presetLine->setVisible(!isTikTokAuthorRoot() && !m_presets.empty());
    m_presetMenu->setEnabled(!busy);
    m_presetMenu->setCurrentIndex(m_presetMenu->findData(m_preset.id));
    m_tiktokOutputs->setVisible(isTikTokAuthorRoot());
    m_tiktokOutputs->setEnabled(!busy);
    for (const auto& [box, flag] : std::as_const(m_tiktokOutputChoices))
        box->setChecked(m_tiktokOptions.*flag);
    const bool library = m_services.libraryAvailable;
    m_createFolder->setVisible(library);
    // A channel, an author or a fixed collection names the folder itself; any other result is a
    // search, and the folder takes the search's name.
    const bool namedBySource = profileRoot || (m_rootResult && m_rootResult->kind == SourceKind::fixedCollection);
    m_createFolder->setText(pickerText(namedBySource ? "createLibraryFolder" : "createLibraryFolderNamedAfterSearch"));
    m_folderName->setVisible(library && m_createFolder->isChecked());
    // isVisibleTo tells whether the field would show within the frame. isVisible would say no
    // until the dialog itself is on screen, and the first refresh runs before that.
    m_folderPrefix->setVisible(m_folderName->isVisibleTo(m_options));
    // Offered until the root is known, then by its platform and kind.
    const bool offersPlaylist = library && !isMixedMediaAuthorRoot() && (!m_rootResult || SourceBrowseDownloadSubmission::offersPlayerPlaylist(
                                                     SourceBrowseSummary{m_rootResult->platform, m_rootResult->kind, {}, {}, {}}));
    m_createPlaylist->setVisible(offersPlaylist);
    m_playlistName->setVisible(offersPlaylist && m_createPlaylist->isChecked());
    m_playlistPrefix->setVisible(m_playlistName->isVisibleTo(m_options));

    // A profile band names the root's result, also while one of its tabs failed to load.
    const std::optional<SourceBrowseResult> headed = profileRoot && m_rootResult ? m_rootResult : result;
    if (headed) {
        const std::optional<SourceBrowseResult>& result = headed;
        // A profile counts what its tab has loaded, any other source the rows of the page on show.
        // session is not null for a profile here, since applySnapshot sets the root result and the
        // snapshot together.
        const int loaded = profileRoot && controller() ? controller()->loadedEntryCountForScope(session->scope)
                                                       : int(result->page.entries.size());
        // Only a definite false ends the results; anything else reads as more to come. The next
        // button goes by the same test.
        const QString more = result->page.hasMore == false ? pickerText("endOfResults") : pickerText("moreAvailable");
        // A label takes its direction from its first letters: the mark of the dialog's own keeps a
        // Latin title from turning an Arabic summary around (and the other way round).
        const QChar direction = layoutDirection() == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E);
        // A search or a child level says what it lists; a channel or author names itself, its handle
        // and how many of the tab's entries are loaded.
        QString second;
        QString counted;
        if (profileRoot) {
            if (const std::optional<QString> handle = channelHandle(result->canonicalUrl))
                second = direction + *handle;
            const SourceInputScope scope = session->scope;
            counted = pickerCount(isAuthorRoot()                             ? "loadedPosts"
                                  : scope == SourceInputScope::shorts        ? "loadedShorts"
                                  : scope == SourceInputScope::streams       ? "loadedStreams"
                                  : scope == SourceInputScope::playlists     ? "loadedPlaylists"
                                                                             : "loadedVideos",
                                  loaded);
        } else {
            second = direction + kindLine(*result);
            counted = pickerCount("resultsLoaded", loaded);
        }
        // A profile's name may take two lines beside its round picture; a source's title one.
        m_headerTitle->setMaxLines(profileRoot ? 2 : 1);
        // Beside the round picture the count may need a second line in a longer language.
        m_headerCount->setMaxLines(profileRoot ? 2 : 1);
        m_headerTitle->setFullText(direction + result->title.value_or(QString()));
        m_headerLine->setFullText(second);
        m_headerLine->setVisible(!second.isEmpty());
        m_headerCount->setFullText(direction + counted + QStringLiteral("  ·  ") + more);
        refreshHeaderMark(*result, profileRoot);
    }
    m_headerRow->setVisible(headed.has_value());

    const SourceExplicitSelection counted = countedSelection();
    const int count = int(counted.entries().size());
    const SourcePageSelectionState pageState =
        controller() ? controller()->currentPageSelectionState() : SourcePageSelectionState::none;
    m_pageCheck->setCheckState(pageState == SourcePageSelectionState::all       ? Qt::Checked
                               : pageState == SourcePageSelectionState::partial ? Qt::PartiallyChecked
                                                                                : Qt::Unchecked);
    // The check box for the page is switched off when no row on it can be picked.
    const bool pageHasSelectable = result && std::any_of(result->page.entries.begin(), result->page.entries.end(),
                                                         SourceBrowseMemory::isSelectable);
    m_pageCheck->setEnabled(!busy && pageHasSelectable);
    m_pageCheck->setVisible(!(isAuthorRoot() && result && result->page.entries.isEmpty()));
    m_selectedCount->setText(pickerText("selectedCount", {{QStringLiteral("count"), QString::number(count)}}));
    const bool root = depth() <= 1;
    const bool anyCombined = !combinedSelection().isEmpty();
    m_viewSelected->setVisible(root && anyCombined);
    m_viewSelected->setText(m_reviewing ? pickerText("backToResults")
                                        : pickerCount("viewSelected", count));
    m_viewSelected->setEnabled(!busy);
    m_clearAll->setVisible(root && anyCombined);
    m_clearAll->setEnabled(!busy);
    // Offered from a clear until it is undone or a pick is changed in a listing.
    m_undo->setVisible(root && m_clearedRootSelection.has_value());
    m_undo->setEnabled(!busy);

    rebuildRows();
    QWidget* shown = m_resultsPage;
    // The dialog's frame (band, tabs, summary, footer) stands around a listing, and around a
    // channel or author root's failure once the root is known; any other failure, and the
    // opening, fill the body alone.
    bool framed = true;
    // Chooses between the sign-in view and the plain failure view, so the branches below need not
    // tell them apart. The message is used by the plain view alone.
    const auto showFailure = [&](const std::shared_ptr<const Exception>& error, const QString& message) {
        if (needsAuthenticationRecovery(error)) {
            shown = m_recovery;
            refreshAuthenticationRecovery();
            return;
        }
        shown = m_failure;
        m_failureTitle->setText(failureTitle(error));
        m_failureMessage->setText(message);
    };
    // The first match wins: an exception while opening, the opening itself, an unsupported source,
    // a failure with nothing left to show, and then the review. A page that is loading, or one
    // that failed beside a listing, matches no failure branch and keeps the listing or the review
    // on show.
    if (m_openError) {
        framed = false;
        // The error's own words where it has any; a bare failure asks to check the connection.
        const QString said = readableMessage(*m_openError).trimmed();
        showFailure(m_openError, said.isEmpty() ? pickerText("checkConnection") : said);
    } else if (!session || session->status == SourceBrowseSessionStatus::loadingInitial
               || session->status == SourceBrowseSessionStatus::idle) {
        framed = false;
        shown = m_progress;
    } else if (session->status == SourceBrowseSessionStatus::unsupported) {
        framed = false;
        showFailure(nullptr, pickerText("unsupported"));
    } else if ((session->status == SourceBrowseSessionStatus::failed && !hasRetainedPageFailure())
               || session->status == SourceBrowseSessionStatus::anchorFallbackRequired) {
        // With the frame kept, a channel whose tab failed still shows its tabs, and the user can
        // turn to another one.
        framed = session->status == SourceBrowseSessionStatus::failed && profileRoot && m_rootResult.has_value();
        // A browse exception brings a message meant for showing; for any other error the general
        // hint about the connection is used.
        const auto* browse = dynamic_cast<const SourceBrowseException*>(session->error.get());
        showFailure(session->error, browse ? browse->message() : pickerText("checkConnection"));
    } else if (m_reviewing) {
        shown = m_review;
    }
    m_body->setCurrentWidget(shown);
    m_band->setVisible(framed);
    m_tabs->setVisible(framed && isChannelRoot());
    m_summaryBar->setVisible(framed);
    // Under the channel tabs their own line stands above the summary.
    m_summaryTopLine->setVisible(!m_tabs->isVisibleTo(this));
    m_footer->setVisible(framed);
    pickerShowWorking(m_failureRetry, m_failureRetryRing, m_retrying, pickerText("retry"),
                      AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    m_failureRetry->setEnabled(!m_retrying);

    const bool retained = hasRetainedPageFailure();
    m_retained->setVisible(retained);
    if (retained) {
        // With page 3 on show and page 4 failed, the text names both and the button asks for page
        // 4. The result is there because a retained failure requires one.
        const int failed = session->failedPageNumber.value_or(result->page.pageNumber);
        m_retainedText->setFullText(pickerText("pageNotLoaded", {{QStringLiteral("failed"), QString::number(failed)},
                                                                 {QStringLiteral("shown"), QString::number(result->page.pageNumber)}}));
        pickerShowWorking(m_retainedRetry, m_retainedRetryRing, m_retrying,
                          pickerText("retryPage", {{QStringLiteral("page"), QString::number(failed)}}),
                          AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
        m_retainedRetry->setEnabled(!m_retrying);
    }

    // Paging belongs to the listing alone, so the review, the progress ring and the failure views
    // go without it.
    const bool paging = !m_reviewing && result && shown == m_resultsPage;
    const bool pageLoading = m_loadingPage || (session && session->status == SourceBrowseSessionStatus::loadingPage);
    m_previous->setVisible(paging);
    m_next->setVisible(paging);
    m_pageLabel->setVisible(paging);
    if (result) {
        m_pageLabel->setText(pickerText("page", {{QStringLiteral("page"), QString::number(result->page.pageNumber)}}));
        // Page 1 has none before it. While a failed page is pending, both directions are off and
        // the strip's retry is the way on.
        m_previous->setEnabled(!busy && result->page.pageNumber >= 2 && !pageLoading && !retained);
        m_next->setEnabled(!busy && result->page.hasMore != false && !pageLoading && !retained);
    }
    // Covers a child whose picks were saved before and have now all been taken away. The main
    // button then offers to remove the saved choice; by the count alone it would be off, and the
    // old picks would stay in the whole.
    bool canRemoveSaved = false;
    if (depth() > 1 && m_activeChild && counted.isEmpty()) {
        const QString key = childKey(*m_activeChild);
        canRemoveSaved = std::any_of(m_savedChildSelections.begin(), m_savedChildSelections.end(),
                                     [&](const auto& saved) { return saved.first == key && !saved.second.isEmpty(); });
    }
    if (depth() > 1) {
        // The object name follows what the button does at this depth, adding to the root or
        // submitting.
        m_primary->setObjectName(QStringLiteral("source-add-child"));
        m_primary->setText(canRemoveSaved ? pickerText("removePlaylistSelection")
                                          : pickerCount("addItems", count));
    } else {
        m_primary->setObjectName(QStringLiteral("source-download-selected"));
        // The label is empty while the ring shows, so the accessible name below carries the state
        // in words.
        m_primary->setText(m_submitting ? QString() : primaryActionLabel(counted));
        m_primary->setAccessibleName(m_submitting ? pickerText("submitting") : primaryActionLabel(counted));
    }
    m_primary->setEnabled((!counted.isEmpty() || canRemoveSaved) && !busy);
    m_primaryRing->setVisible(m_submitting && depth() <= 1);
    // Run at the end, once the texts are set and the root's kind and platform are settled, as the
    // arrangement depends on them. A resize alone would not bring these changes about.
    fitFooter();
    fitBand();
    Q_EMIT refreshed();
}

} // namespace tarvo
