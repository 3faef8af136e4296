/*
 * Draws a floating panel of search suggestions under a line edit and turns keys and clicks on it
 * into a choice. Text, caret and focus changes on the field lead to sync, which closes the panel
 * or opens it and calls rebuild; changes in the suggestion or recent-search sources also call
 * rebuild while it is open. Rebuild throws the old panel away and makes a new one from the current
 * state, so the overlay, not the row widgets, holds the highlight and the row texts. Pointer and
 * arrow keys both go through setHighlight, and clicks and Enter both end in selectSuggestion. The
 * panel is a child of the field's window, so the overlay must remove it itself.
 */
#include "features/home/presentation/header/url_suggestions_overlay.h"

#include "core/l10n/localization.h"
#include "core/services/recent_searches_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

namespace {


QLabel* iconLabel(const QString& name, QRgb color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(AppIcon::icon(name, QColor::fromRgba(color), size).pixmap(size, size));
    return label;
}

// One row; the pointer entering it highlights it, a click takes it.
class SuggestionRowView : public QFrame {
public:
    // Both callbacks are called unchecked, so they must be set. The index is the row's place in
    // the overlay's list of visible texts and must match it.
    SuggestionRowView(int index, UrlSuggestionRow row, std::function<void(int)> hover, std::function<void(QString)> take,
                      QWidget* parent)
        : QFrame(parent), m_index(index), m_row(std::move(row)), m_hover(std::move(hover)), m_take(std::move(take))
    {
        // The overlay finds rows by this name and parses the index back out of it, so the prefix
        // must stay the same here, in rebuild and in setHighlight.
        setObjectName(QStringLiteral("home-search-suggestion-%1").arg(index));
        setCursor(Qt::PointingHandCursor);
        m_ease = new QVariantAnimation(this);
        // m_decoration is the eased strength of the highlight, from 0 to 1; each step of the
        // animation stores it and repaints.
        connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_decoration = value.toDouble();
            update();
        });
        // A row keeps the height its text needs (at least 40); the list scrolls instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(14, 6, 14, 6);
        line->setSpacing(0);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(18, 18);
        line->addWidget(m_icon);
        line->addSpacing(12);
        m_text = new QLabel(this);
        m_text->setTextFormat(Qt::PlainText);
        // The label's own text width is ignored, so a long suggestion can't widen the row;
        // setHighlighted shortens the text to the width the layout gives.
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(m_text, 1);
        line->addSpacing(8);
        m_arrow = new QLabel(this);
        m_arrow->setFixedSize(14, 14);
        line->addWidget(m_arrow);
        setHighlighted(false);
    }

    // Also serves as the row's refresh: resizeEvent calls it with an unchanged state to shorten
    // the text again, so a repeated call must leave a running ease alone.
    void setHighlighted(bool on)
    {
        const QRgb accent = installedRole(&AppSemanticColors::accent);
        const QRgb muted = installedRole(&AppSemanticColors::textMuted);
        const QString name = m_row.isRecent ? QStringLiteral("history_rounded") : QStringLiteral("search_rounded");
        m_icon->setPixmap(AppIcon::icon(name, QColor::fromRgba(on ? accent : muted), 18).pixmap(18, 18));
        m_arrow->setPixmap(AppIcon::icon(QStringLiteral("north_west_rounded"),
                                         QColor::fromRgba(on ? accent : AppColors::withOpacity(muted, 0.5)), 14)
                               .pixmap(14, 14));
        // The weight is set before the text is shortened, because the bolder font is wider and the
        // cut must be measured with the font that is drawn.
        QFont font = m_text->font();
        font.setWeight(on ? QFont::DemiBold : QFont::Normal);
        m_text->setFont(font);
        // Starts from the full text in m_row, not from the label, so a row that grows gets its cut
        // letters back. The floor of 40 covers a label that has next to no width yet.
        m_text->setText(m_text->fontMetrics().elidedText(m_row.text, Qt::ElideRight, qMax(40, m_text->width())));
        // The fill and the accent bar ease in and out; a row not yet shown takes its look at once.
        const double target = on ? 1.0 : 0.0;
        // Starts an ease when the row is neither at the target nor already running towards it. At
        // 0.4 on the way to 1.0, another call with on set changes nothing, while a call with it
        // cleared runs back from 0.4 to 0.0 without a jump.
        if (target != m_decoration && !(m_ease->state() == QAbstractAnimation::Running && m_ease->endValue().toDouble() == target)) {
            m_ease->stop();
            m_ease->setStartValue(m_decoration);
            m_ease->setEndValue(target);
            // Rebuild highlights its rows before the panel is shown, so they get a duration of 0
            // and the highlight doesn't fade in again at every rebuild.
            m_ease->setDuration(DesktopAppearance::instance().animationsDisabled() || !isVisible() ? 0 : 110);
            m_ease->start();
        }
        m_on = on;
    }
    double decoration() const { return m_decoration; }
    const UrlSuggestionRow& row() const { return m_row; }
    QSize sizeHint() const override
    {
        QSize hint = QFrame::sizeHint();
        hint.setHeight(std::max(40, hint.height()));
        return hint;
    }
    // The full height is also the minimum, so the resizable scroll area can't squeeze the rows
    // into its viewport and has to scroll them.
    QSize minimumSizeHint() const override { return QSize(QFrame::minimumSizeHint().width(), sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The painter lives in this block so that it ends before QFrame::paintEvent paints on the
        // same widget; two painters must not be active on it at once.
        if (m_decoration > 0) {
            QPainter painter(this);
            // The fill colour can be translucent itself, so its own alpha is scaled: alpha 128 at
            // half decoration gives an opacity of about 0.25.
            painter.fillRect(rect(), QColor::fromRgba(AppColors::withOpacity(installedRole(&AppSemanticColors::selectionBg),
                                                                             qAlpha(installedRole(&AppSemanticColors::selectionBg)) / 255.0 * m_decoration)));
            painter.fillRect(QRect(0, 0, 2, height()),
                             QColor::fromRgba(AppColors::withOpacity(installedRole(&AppSemanticColors::accent), m_decoration)));
        }
        QFrame::paintEvent(event);
    }
    // The row doesn't highlight itself: the callback reaches the overlay, which restyles this row
    // and the one that was highlighted before. Nothing happens on leaving, so the last row entered
    // stays highlighted.
    void enterEvent(QEnterEvent* event) override
    {
        QFrame::enterEvent(event);
        m_hover(m_index);
    }
    // A release outside the row takes nothing, so a press can be cancelled by dragging off. The
    // deferred call carries copies of the callback and the text, not this row, and is dropped if
    // the list widget is destroyed first.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        // Taking the row closes the panel that owns this view: leave the event first.
        QTimer::singleShot(0, parentWidget(), [take = m_take, text = m_row.text] { take(text); });
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        setHighlighted(m_on);
    }

private:
    int m_index;
    UrlSuggestionRow m_row;
    std::function<void(int)> m_hover;
    std::function<void(QString)> m_take;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_arrow = nullptr;
    QVariantAnimation* m_ease = nullptr;
    double m_decoration = 0.0;
    // The last state asked for; it differs from m_decoration while an ease runs.
    bool m_on = false;
};

} // namespace

QList<UrlSuggestionRow> urlSuggestionRows(const QStringList& online, const QStringList& recent, const QString& fieldText)
{
    QList<UrlSuggestionRow> rows;
    for (const QString& text : online.mid(0, 8))
        rows.append({false, text});
    if (!rows.isEmpty())
        return rows;
    // Every string contains the empty string, so without the check below a blank field would list
    // recent searches that match nothing typed.
    const QString query = fieldText.trimmed().toLower();
    if (query.isEmpty())
        return rows;
    for (const QString& text : recent) {
        if (rows.size() == 5)
            break;
        // Matches anywhere in the text, not just at the start: " Lo " becomes "lo" and finds both
        // "Lofi" and "hello".
        if (text.toLower().contains(query))
            rows.append({true, text});
    }
    return rows;
}

// With 5 rows, down from 4 gives 5 % 5 = 0 and down from -1 gives 0; up from 3 gives 2, and up
// from 0 or -1 gives 4.
int movedSuggestionHighlight(int highlight, int count, bool down)
{
    if (count <= 0)
        return -1;
    if (down)
        return (highlight + 1) % count;
    return highlight > 0 ? highlight - 1 : count - 1;
}

UrlSuggestionsOverlay::UrlSuggestionsOverlay(QLineEdit* field, Sources sources, int controlHeight, QObject* parent)
    : QObject(parent), m_field(field), m_sources(std::move(sources)), m_controlHeight(controlHeight)
{
    // Losing focus closes the panel after a delay, and not if the field has focus again by then. A
    // click on a row that takes the focus away thus still has time to be released and taken.
    m_focusLoss = new QTimer(this);
    m_focusLoss->setSingleShot(true);
    m_focusLoss->setInterval(kFocusLossCloseMs);
    connect(m_focusLoss, &QTimer::timeout, this, [this] {
        if (m_field && !m_field->hasFocus())
            close();
    });
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &UrlSuggestionsOverlay::sync);
    connect(field, &QLineEdit::cursorPositionChanged, this, &UrlSuggestionsOverlay::sync);
    // Changes that arrive while the panel is closed are ignored; rebuild reads the current state
    // when it next opens.
    if (m_sources.suggestions)
        connect(m_sources.suggestions.get(), &HomeSearchSuggestionsNotifier::stateChanged, this, [this] {
            if (m_open)
                rebuild();
        });
    // A search added or removed elsewhere (the search sheet, the explore screen) shows at once.
    if (m_sources.recentSearches)
        connect(m_sources.recentSearches.get(), &RecentSearchesNotifier::changed, this, [this] {
            if (m_open)
                rebuild();
        });
}

// The window owns the panel, so it would outlive the overlay without this. If the window went
// first, the QPointer is already null and the delete does nothing.
UrlSuggestionsOverlay::~UrlSuggestionsOverlay() { delete m_panel; }

QFrame* UrlSuggestionsOverlay::panel() const { return m_panel && m_panel->isVisible() ? m_panel.data() : nullptr; }

// The field must have focus and no load may be running. A source callback that isn't set counts as
// false: not loading, and not a search keyword.
bool UrlSuggestionsOverlay::canShow() const
{
    if (!m_field || !m_field->hasFocus() || (m_sources.isLoading && m_sources.isLoading()))
        return false;
    const QString text = m_field->text();
    const bool keyword = m_sources.isSearchKeyword && m_sources.isSearchKeyword(text.trimmed());
    return HomeSearchSuggestionsNotifier::shouldFetchOnlineSuggestions(text, keyword);
}

void UrlSuggestionsOverlay::sync()
{
    if (canShow()) {
        // Only a changed query asks again (a caret move alone reopens with what is known).
        if (m_sources.suggestions && m_sources.suggestions->state().query != m_field->text().trimmed())
            m_sources.suggestions->updateQuery(m_field->text());
        // A fresh opening starts with no row highlighted; a sync of an open panel keeps the
        // highlight, which rebuild limits to the new row count.
        if (!m_open) {
            m_open = true;
            m_highlighted = -1;
        }
        rebuild();
    } else {
        if (m_sources.suggestions)
            m_sources.suggestions->clear();
        close();
    }
}

// Keeps what the suggestions holder knows, unlike dismiss, so moving the caret after Escape can
// show the same rows again. Calling it while closed is harmless.
void UrlSuggestionsOverlay::close()
{
    m_open = false;
    m_highlighted = -1;
    m_visible.clear();
    if (m_panel) {
        // Deletion waits for the event loop, since a close can come from an event still being
        // handled; hiding makes the panel vanish now.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
}

void UrlSuggestionsOverlay::dismiss()
{
    if (m_sources.suggestions)
        m_sources.suggestions->clear();
    close();
}

void UrlSuggestionsOverlay::rebuild()
{
    if (!m_open || !m_field)
        return;
    // Without a suggestions holder the default state stands in, so recent searches alone can still
    // fill the panel.
    const HomeSearchSuggestionsState state =
        m_sources.suggestions ? m_sources.suggestions->state() : HomeSearchSuggestionsState{};
    const QStringList recent = m_sources.recentSearches ? m_sources.recentSearches->searches() : QStringList();
    const QList<UrlSuggestionRow> rows = urlSuggestionRows(state.suggestions, recent, m_field->text());
    // Kept in row order, so m_highlighted indexes this list and the row widgets alike.
    m_visible.clear();
    for (const UrlSuggestionRow& row : rows)
        m_visible.append(row.text);
    // When 6 rows shrink to 3, a highlight of 5 becomes 2; with no rows left, a highlight of 0 or
    // more becomes -1.
    if (m_highlighted >= rows.size())
        m_highlighted = int(rows.size()) - 1;

    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    QWidget* window = m_field->window();
    // The panel sits in the window; a new window size moves the field under it.
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        // A field without a parent is its own window and already has the filter from the
        // constructor.
        if (window != m_field)
            window->installEventFilter(this);
    }
    // Returns with m_open still set: the overlay is open but draws nothing, so a later change of
    // state can bring the panel up without another key press.
    if (rows.isEmpty() && !state.isLoading)
        return;
    // The field stands in for the anchor; without a laid-out field the panel is not drawn.
    if (!m_field->isVisible())
        return;

    // A child of the window rather than of the field, so the field's bounds don't clip it; raise()
    // later puts it above the window's other widgets.
    auto* panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("home-search-suggestions-surface"));
    panel->setAttribute(Qt::WA_StyledBackground);
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    // The selector names the panel, because the labels and rows inside are QFrames too and would
    // otherwise get the same border.
    panel->setStyleSheet(QStringLiteral("QFrame#home-search-suggestions-surface { background: %1; border: 1px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(AppColors::css(installedRole(&AppSemanticColors::surface1)), AppColors::css(installedRole(&AppSemanticColors::border))));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(dark ? 18 : 10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, dark ? 140 : 60));
    panel->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    const QRgb muted = installedRole(&AppSemanticColors::textMuted);
    // No rows without loading has already returned above, so this branch has at least one row.
    // Rows stay up while a new query loads; the spinner is for loading with nothing to show.
    if (!state.isLoading || !rows.isEmpty()) {
        auto* header = new QWidget(panel);
        header->setObjectName(QStringLiteral("home-search-suggestions-header"));
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(14, 4, 14, 4);
        // The first row can decide the heading for the whole list because the two kinds are never
        // mixed.
        const bool recentFirst = !rows.isEmpty() && rows.first().isRecent;
        line->addWidget(iconLabel(recentFirst ? QStringLiteral("history_rounded") : QStringLiteral("search_rounded"), muted, 16, header));
        auto* title = new QLabel(l10n(recentFirst ? QStringLiteral("youtubeSearch.recentSearches")
                                                  : QStringLiteral("youtubeSearch.suggestions")),
                                 header);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(muted)));
        line->addWidget(title, 1);
        column->addWidget(header);
        // The rows scroll within the panel's maximum height (large text, many rows).
        auto* scroll = new QScrollArea(panel);
        scroll->setObjectName(QStringLiteral("home-search-suggestions-rows"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("home-search-suggestions-list"));
        // The panel's own surface shows through.
        scroll->setStyleSheet(QStringLiteral("QScrollArea#home-search-suggestions-rows, QWidget#qt_scrollarea_viewport,"
                                             " QWidget#home-search-suggestions-list { background: transparent; }"));
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        // The row callbacks check this pointer, so one that runs after the overlay is gone does
        // nothing.
        QPointer<UrlSuggestionsOverlay> self(this);
        for (int i = 0; i < rows.size(); ++i) {
            auto* view = new SuggestionRowView(
                i, rows[i], [self](int index) { if (self) self->setHighlight(index); },
                [self](QString text) { if (self) self->selectSuggestion(text); }, list);
            view->setHighlighted(i == m_highlighted);
            listColumn->addWidget(view);
        }
        scroll->setWidget(list);
        const QMargins margins = column->contentsMargins();
        // With a 28 px header the rows get 360 - 6 - 6 - 28 = 320 px, which is eight rows of 40;
        // anything taller scrolls.
        const int room = kMaxHeight - margins.top() - margins.bottom() - header->sizeHint().height();
        scroll->setFixedHeight(std::max(0, std::min(list->sizeHint().height(), room)));
        column->addWidget(scroll);
    } else {
        auto* loading = new QWidget(panel);
        loading->setObjectName(QStringLiteral("home-search-suggestions-loading"));
        loading->setAccessibleName(l10n(QStringLiteral("common.loading")));
        auto* line = new QHBoxLayout(loading);
        line->setContentsMargins(14, 8, 14, 8);
        auto* spinner = new QProgressBar(loading);
        spinner->setObjectName(QStringLiteral("home-search-suggestions-progress"));
        // An empty range makes the bar show activity without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(18, 18);
        line->addWidget(spinner);
        line->addSpacing(10);
        line->addWidget(new QLabel(l10n(QStringLiteral("common.loading")), loading), 1);
        column->addWidget(loading);
    }
    // A field that has no size yet falls back to a width of 520 and the control height passed in;
    // the panel then starts 6 px below that height.
    const int width = m_field->width() > 0 ? m_field->width() : 520;
    const int height = m_field->height() > 0 ? m_field->height() : m_controlHeight;
    const QPoint at = m_field->mapTo(window, QPoint(0, height + 6));
    panel->setFixedWidth(width);
    panel->adjustSize();
    panel->setGeometry(at.x(), at.y(), width, qMin(panel->sizeHint().height(), kMaxHeight));
    panel->show();
    panel->raise();
    m_panel = panel;
    // A rebuild keeps the highlighted row in view.
    if (auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("home-search-suggestions-rows")))
        if (auto* row = panel->findChild<QFrame*>(QStringLiteral("home-search-suggestion-") + QString::number(m_highlighted)))
            scroll->ensureWidgetVisible(row, 0, 0);
}

// Restyles the existing rows instead of rebuilding, so the row under the pointer isn't replaced
// while it handles its enter event. If no panel is drawn, the index is just stored.
void UrlSuggestionsOverlay::setHighlight(int index)
{
    if (!m_open || index == m_highlighted)
        return;
    m_highlighted = index;
    if (!m_panel)
        return;
    for (auto* view : m_panel->findChildren<QFrame*>()) {
        // Filters out the other frames before the cast below. The scroll area's name has
        // "suggestions-" where a row has "suggestion-", so it doesn't match the prefix.
        if (!view->objectName().startsWith(QLatin1String("home-search-suggestion-")))
            continue;
        const int i = view->objectName().mid(int(qstrlen("home-search-suggestion-"))).toInt();
        static_cast<SuggestionRowView*>(view)->setHighlighted(i == m_highlighted);
        if (i == m_highlighted)
            if (auto* scroll = m_panel->findChild<QScrollArea*>(QStringLiteral("home-search-suggestions-rows")))
                scroll->ensureWidgetVisible(view, 0, 0);
    }
}

void UrlSuggestionsOverlay::selectSuggestion(const QString& text)
{
    // While a load runs the choice is ignored and the field keeps its text.
    if (!m_field || (m_sources.isLoading && m_sources.isLoading()))
        return;
    m_field->setText(text);
    m_field->setCursorPosition(int(text.size()));
    // Setting the text and the caret both trigger sync, which can open or refresh the panel while
    // the field has focus, so the close has to come after them.
    close();
    if (m_sources.suggestions)
        m_sources.suggestions->clear();
    // Without focus canShow is false, so later changes to the field's text don't bring the panel
    // back.
    m_field->clearFocus();
    close();
    // Runs last, when the field already holds the chosen text and the panel is closed.
    if (m_sources.onDownload)
        m_sources.onDownload();
}

// Returns true when the key was used, which keeps it from the field. While the panel has no rows,
// as during loading, every key passes through, Escape included.
bool UrlSuggestionsOverlay::handleKey(int key)
{
    if (!m_open || m_visible.isEmpty())
        return false;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const int next = movedSuggestionHighlight(m_highlighted, int(m_visible.size()), key == Qt::Key_Down);
        // With a single row, Down from 0 gives 0 again, and setHighlight would return early. No
        // move yields -2, so the row is always restyled and scrolled back into view.
        m_highlighted = -2;  // forces the restyle
        setHighlight(next);
        return true;
    }
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without a highlighted row is left to the field, so the typed text is submitted as
        // usual.
        if (m_highlighted >= 0 && m_highlighted < m_visible.size()) {
            selectSuggestion(m_visible.at(m_highlighted));
            return true;
        }
        return false;
    default: return false;
    }
}

bool UrlSuggestionsOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // By the time the deferred call runs the panel may have closed; rebuild checks m_open again
    // and then does nothing.
    if (watched == m_window && watched != m_field && event->type() == QEvent::Resize && m_open) {
        // After the window's layout has placed the field.
        QTimer::singleShot(0, this, [this] { rebuild(); });
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent*>(event)->key()))
                return true;
            break;
        case QEvent::ShortcutOverride: {
            // Escape and the arrows belong to the panel while it shows rows.
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Accepting the override makes Qt deliver the key to the field as a normal key press
            // instead of firing a shortcut bound to it; handleKey then receives it.
            if (m_open && !m_visible.isEmpty() && (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down))
                event->accept();
            break;
        }
        case QEvent::FocusIn:
            // Cancels a pending close, so leaving the field and coming back within the delay keeps
            // the panel.
            m_focusLoss->stop();
            sync();
            break;
        case QEvent::FocusOut: m_focusLoss->start(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvo
