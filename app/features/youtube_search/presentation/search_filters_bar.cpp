/*
 * Shows three filter chips and a clear button, and reports the filters the user asks for through a
 * callback. Data runs one way: picking a choice or clearing only calls the callback, and the chips
 * change when setFilters() is called with the new value. A chip's click opens a dialog built from
 * the filters held at that moment. The numbers 0, 1 and 2 stand for sort, duration and upload date
 * in every list and branch here, so their order must stay the same throughout.
 */
#include "features/youtube_search/presentation/search_filters_bar.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/tappable_row.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The order of these three lists is the order of the radios in the dialog, and a value left out of
// them cannot be chosen there.
const QList<SearchSortBy> kFilterSortValues{SearchSortBy::relevance, SearchSortBy::uploadDate, SearchSortBy::viewCount,
                                            SearchSortBy::rating};
const QList<SearchDuration> kFilterDurationValues{SearchDuration::any, SearchDuration::short_, SearchDuration::medium,
                                                  SearchDuration::long_};
const QList<SearchUploadDate> kFilterUploadValues{SearchUploadDate::anytime, SearchUploadDate::today, SearchUploadDate::thisWeek,
                                                  SearchUploadDate::thisMonth, SearchUploadDate::thisYear};

// The chips' row, scrolled sideways where it is wider than the bar (the bar under it then).
class FiltersSideways : public QAbstractScrollArea {
public:
    explicit FiltersSideways(QWidget* parent) : QAbstractScrollArea(parent)
    {
        setObjectName(QStringLiteral("youtube-filters-scroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The strip must already be a child of the viewport: place() moves it in the viewport's
    // coordinates, and nothing here gives it a new parent.
    void setStrip(QWidget* strip)
    {
        m_strip = strip;
        fit();
    }
    // The height grows by the scroll bar only while that bar is visible: a strip 34 high with a
    // bar of 14 asks for 48, and for 34 without it.
    QSize sizeHint() const override
    {
        const int bar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0;
        return {m_strip ? m_strip->sizeHint().width() : 0, (m_strip ? m_strip->sizeHint().height() : 0) + bar};
    }
    // A minimum width of zero lets the window become narrower than the chips; the strip then
    // scrolls instead of holding the window wide.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        fit();
    }
    // The deltas are ignored because place() works out the position from the bar's current value,
    // so no rounding or missed step can add up.
    void scrollContentsBy(int, int) override { place(); }
    bool viewportEvent(QEvent* event) override
    {
        // A chip's text changing changes the row's width.
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return QAbstractScrollArea::viewportEvent(event);
    }

private:
    // Gives the strip its wanted width or the viewport's, whichever is larger, and sets the scroll
    // range to what sticks out. A strip of 500 in a viewport of 360 gets the range 0 to 140; in a
    // viewport of 600 it is widened to 600 and the range is 0 to 0, which hides the bar.
    void fit()
    {
        if (!m_strip)
            return;
        const QSize wanted = m_strip->sizeHint();
        const int width = std::max(wanted.width(), viewport()->width());
        m_strip->resize(width, wanted.height());
        const bool barShown = horizontalScrollBar()->isVisible();
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        // Needed even when the bar's value has not changed: in a right-to-left layout the position
        // also depends on both widths.
        place();
        if (barShown != horizontalScrollBar()->isVisible())
            updateGeometry();
        // Taken after the range is set, since that may have shown or hidden the bar that
        // sizeHint() counts. Once the height stays the same, no further resize follows and the
        // calls through resizeEvent() come to rest.
        setFixedHeight(sizeHint().height());
    }
    // Left to right, the strip moves left by the bar's value. Right to left, value 0 has to show
    // the right end: with a strip of 500 in a viewport of 360, value 0 gives x = -140 and value
    // 140 gives x = 0.
    void place()
    {
        if (m_strip)
            m_strip->move(layoutDirection() == Qt::RightToLeft ? horizontalScrollBar()->value() - (m_strip->width() - viewport()->width())
                                                               : -horizontalScrollBar()->value(),
                          0);
    }
    // Owned by the viewport as its child, not by this pointer. It is null until setStrip(), and
    // resize events can come before that, so its users test it.
    QWidget* m_strip = nullptr;
};

} // namespace

// The widgets are made once here and only restyled later. The callback may be empty; both places
// that call it test for that.
SearchFiltersBar::SearchFiltersBar(std::function<void(YouTubeSearchFilters)> onFiltersChanged, QWidget* parent)
    : QWidget(parent), m_onFiltersChanged(std::move(onFiltersChanged))
{
    setObjectName(QStringLiteral("youtube-filters"));
    // The chips stand in a row that scrolls sideways where the bar is narrower than they are.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new FiltersSideways(this);
    auto* strip = new QWidget(scroll->viewport());
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    const QStringList keys{QStringLiteral("youtube-filter-sort"), QStringLiteral("youtube-filter-duration"),
                           QStringLiteral("youtube-filter-upload-date")};
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QPushButton(strip);
        chip->setObjectName(keys.at(i));
        // Checkable only so that it can show an active filter. A click flips the state before
        // clicked() is sent, and choose() puts it back first.
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(chip);
        m_chips << chip;
    }
    m_clear = new QPushButton(strip);
    m_clear->setObjectName(QStringLiteral("youtube-filter-clear"));
    m_clear->setText(l10n(QStringLiteral("common.clear")));
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Only reports the defaults; the chips and this button keep their look until setFilters()
        // is called.
        if (m_onFiltersChanged)
            m_onFiltersChanged(kDefaultSearchFilters);
    });
    row->addWidget(m_clear);
    // Takes up the spare width when fit() widens the strip to the viewport, so the chips stay
    // together at the leading edge.
    row->addStretch();
    scroll->setStrip(strip);
    outer->addWidget(scroll);
    // Has to come after the chips and the clear button exist, since it gives them their texts,
    // icons and visibility.
    setFilters(kDefaultSearchFilters);
}

// Gives nullptr for an index outside the list.
QPushButton* SearchFiltersBar::chip(int index) const { return m_chips.value(index); }

// Redraws the chips from the given value without calling the callback, so it can be called from
// inside that callback without a loop.
void SearchFiltersBar::setFilters(const YouTubeSearchFilters& filters)
{
    m_filters = filters;
    // Each pair holds a chip's text and whether its filter differs from the default. With sorting
    // by rating and the other two untouched, only the first chip is active and the clear button
    // shows. The defaults compared here must agree with kDefaultSearchFilters, or clearing would
    // leave a chip active.
    const QList<QPair<QString, bool>> shown{{label(filters.sortBy), filters.sortBy != SearchSortBy::relevance},
                                            {label(filters.duration), filters.duration != SearchDuration::any},
                                            {label(filters.uploadDate), filters.uploadDate != SearchUploadDate::anytime}};
    bool anyActive = false;
    // Lightness runs from 0 to 255, so a window colour below the middle counts as dark. The
    // palette is read anew at each call, and the colours then stay in the style sheet until the
    // next one.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme =
        dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
    const QColor ink = palette().color(QPalette::ButtonText);
    static const char* const icons[] = {"sort", "schedule", "calendar_today"};
    for (int i = 0; i < 3; ++i) {
        QPushButton* chip = m_chips.at(i);
        const bool active = shown.at(i).second;
        chip->setText(shown.at(i).first);
        chip->setChecked(active);
        chip->setIcon(AppIcon::icon(QLatin1String(icons[i]), active ? QColor::fromRgb(scheme.primary) : ink, 18));
        // An active chip stands out in the accent: its fill, its border and heavier words.
        chip->setStyleSheet(active ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px;"
                                                    " padding: 5px 12px; font-weight: 600; color: %3; }")
                                         .arg(QColor::fromRgb(scheme.primaryContainer).name(), QColor::fromRgb(scheme.primary).name(),
                                              QColor::fromRgb(scheme.onPrimaryContainer).name())
                                   : QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 8px; padding: 5px 12px; }"));
        anyActive = anyActive || active;
    }
    m_clear->setIcon(AppIcon::icon(QStringLiteral("clear"), ink, 18));
    m_clear->setVisible(anyActive);
}

// Opens the choices for one chip and returns at once, as open() does not wait; the answer comes
// later through a radio's clicked signal. The index must be 0, 1 or 2, since it is used unchecked
// to pick the title.
void SearchFiltersBar::choose(int chipIndex)
{
    // The chip's own checked state follows the filters, not the click.
    setFilters(m_filters);
    static const QStringList titles{QStringLiteral("youtubeSearch.filterSortBy"), QStringLiteral("youtubeSearch.filterDuration"),
                                    QStringLiteral("youtubeSearch.filterUploadDate")};
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("youtube-filter-choices"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumWidth(420);
    dialog->setWindowTitle(l10n(titles.at(chipIndex)));
    auto* outer = new QVBoxLayout(dialog);
    auto* heading = new ElidedLabel(l10n(titles.at(chipIndex)), 2, dialog);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    outer->addWidget(heading);
    // The choices scroll where the dialog is lower than they are.
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    // accept() sends signals whose handlers might delete the bar, so the callback is reached
    // through this guard and not through a bare this.
    QPointer<SearchFiltersBar> self(this);
    // The radios stand in rows of their own: one group keeps a single one chosen.
    auto* group = new QButtonGroup(dialog);
    const auto addChoice = [&](const QString& text, bool current, std::function<YouTubeSearchFilters()> next) {
        // The choice's name may take two lines: it stands beside its radio, and a tap on it chooses.
        auto* choice = new QRadioButton(list);
        QPointer<QRadioButton> radio(choice);
        auto* line = new TappableRow(
            [radio] {
                if (radio)
                    radio->click();
            },
            list);
        choice->setParent(line);
        choice->setObjectName(QStringLiteral("youtube-filter-choice"));
        choice->setAccessibleName(text);
        // setChecked() does not send clicked(), so marking the current value reports nothing.
        choice->setChecked(current);
        // Qt's own exclusiveness works among radios with the same parent, and here each has a
        // different one.
        group->addButton(choice);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(choice, 0, Qt::AlignTop);
        auto* name = new ElidedLabel(text, 2, line);
        // Lets a press on the text fall through to the row, which then clicks the radio.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name, 1);
        // clicked() also comes for the radio that is already chosen, so picking the current value
        // closes the dialog and reports the same filters again.
        connect(choice, &QRadioButton::clicked, dialog, [self, dialog, next] {
            const YouTubeSearchFilters chosen = next();
            dialog->accept();
            if (self && self->m_onFiltersChanged)
                self->m_onFiltersChanged(chosen);
        });
        column->addWidget(line);
    };
    // A copy, captured by each choice: the filters reported are those held when the dialog opened
    // with one field replaced, even if setFilters() is called while it is open.
    const YouTubeSearchFilters now = m_filters;
    if (chipIndex == 0)
        for (SearchSortBy v : kFilterSortValues)
            addChoice(label(v), v == now.sortBy, [now, v] { return now.copyWith(v); });
    else if (chipIndex == 1)
        for (SearchDuration v : kFilterDurationValues)
            addChoice(label(v), v == now.duration, [now, v] { return now.copyWith(std::nullopt, v); });
    else
        for (SearchUploadDate v : kFilterUploadValues)
            addChoice(label(v), v == now.uploadDate, [now, v] { return now.copyWith(std::nullopt, std::nullopt, v); });
    m_dialog = dialog;
    dialog->open();
}

} // namespace tarvo
