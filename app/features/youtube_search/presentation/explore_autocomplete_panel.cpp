#include "features/youtube_search/presentation/explore_autocomplete_panel.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// A small drawn icon in a label.
QLabel* autocompleteMark(const QString& icon, const QColor& ink, int side, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setPixmap(AppIcon::icon(icon, ink, side).pixmap(side, side));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    return mark;
}

// A row of the panel: an icon, then its text.
QWidget* autocompleteIconRow(const QString& icon, const QColor& ink, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(8);
    line->addWidget(autocompleteMark(icon, ink, 16, row));
    text->setParent(row);
    line->addWidget(text, 1);
    return row;
}

// The scheme of the palette a widget is shown in.
const AppColorScheme& autocompleteScheme(const QWidget* widget)
{
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
}

// One suggestion: a search mark, the words on one line and the arrow that puts them in the field;
// lit while the mouse is over it (an accent fill, an accent bar at its start, heavier words).
class AutocompleteSuggestionRow : public QPushButton {
public:
    AutocompleteSuggestionRow(const QString& text, QWidget* parent) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("youtube-autocomplete-row"));
        setAccessibleName(text);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setMinimumHeight(40);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(14, 0, 12, 0);
        line->setSpacing(10);
        const QColor muted = QColor::fromRgb(autocompleteScheme(this).onSurfaceVariant);
        line->addWidget(autocompleteMark(QStringLiteral("search"), muted, 18, this));
        m_words = new ElidedLabel(text, 1, this);
        m_words->setObjectName(QStringLiteral("youtube-autocomplete-row-text"));
        m_words->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(m_words, 1);
        line->addWidget(autocompleteMark(QStringLiteral("north_west"), muted, 16, this));
    }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        setHovered(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        setHovered(false);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_hovered)
            return;
        const AppColorScheme& scheme = autocompleteScheme(this);
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(scheme.primaryContainer));
        const int bar = 3;
        const QRect edge = layoutDirection() == Qt::RightToLeft ? QRect(width() - bar, 0, bar, height()) : QRect(0, 0, bar, height());
        painter.fillRect(edge, QColor::fromRgb(scheme.primary));
    }

private:
    void setHovered(bool hovered)
    {
        if (m_hovered == hovered)
            return;
        m_hovered = hovered;
        QFont font = m_words->font();
        font.setWeight(hovered ? QFont::DemiBold : QFont::Normal);
        m_words->setFont(font);
        update();
    }
    ElidedLabel* m_words = nullptr;
    bool m_hovered = false;
};

// The loading box reads as one status node named "Loading": the ring and the words inside it are
// not read one by one. Qt widgets have no live-region property; the box's status role, and the
// alert it raises each time it appears, are what a screen reader hears instead.
class AutocompleteLoadingAccessible : public QAccessibleWidget {
public:
    explicit AutocompleteLoadingAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::StatusBar) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* autocompleteLoadingAccessibleFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("youtube-autocomplete-loading"))
        return new AutocompleteLoadingAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

AutocompleteSuggestions::AutocompleteSuggestions(QWidget* parent) : QWidget(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&autocompleteLoadingAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    // While asked for: a small box in the middle, a ring beside "Loading".
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("youtube-autocomplete-loading"));
    m_loading->setAccessibleName(l10n(QStringLiteral("common.loading")));
    auto* loadingLine = new QHBoxLayout(m_loading);
    auto* ring = new TurningRing(2, 2, m_loading);
    ring->setObjectName(QStringLiteral("youtube-autocomplete-progress"));
    ring->setFixedSize(16, 16);
    loadingLine->addWidget(ring);
    loadingLine->addWidget(new QLabel(l10n(QStringLiteral("common.loading")), m_loading));
    column->addWidget(m_loading, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The suggestions: a panel at the top, in the middle, at most 720 by 420.
    m_surface = new QFrame(this);
    m_surface->setObjectName(QStringLiteral("youtube-autocomplete-surface"));
    m_surface->setFrameShape(QFrame::StyledPanel);
    m_surface->setMaximumSize(720, 420);
    m_surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* surface = new QVBoxLayout(m_surface);
    surface->setContentsMargins(6, 8, 6, 8);
    surface->setSpacing(0);
    auto* heading = new QLabel(l10n(QStringLiteral("youtubeSearch.suggestions")));
    heading->setObjectName(QStringLiteral("youtube-autocomplete-heading"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    surface->addWidget(autocompleteIconRow(QStringLiteral("search"), QColor::fromRgb(autocompleteScheme(this).onSurfaceVariant),
                                           heading, m_surface));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    surface->addLayout(m_rows);
    // As wide as the sheet up to its 720, in the middle of a wider one.
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_surface, 1000);
    middle->addStretch(1);
    column->addLayout(middle);
    column->addStretch(1);
    showState({}, false, false);
}

void AutocompleteSuggestions::showState(const QStringList& suggestions, bool loading, bool failed)
{
    const QStringList shown = loading || failed ? QStringList() : suggestions.mid(0, kMaxRows);
    const bool appearing = loading && m_loading->isHidden();
    m_loading->setVisible(loading);
    if (appearing) {
        QAccessibleEvent announced(m_loading, QAccessible::Alert);
        QAccessible::updateAccessibility(&announced);
    }
    m_surface->setVisible(!shown.isEmpty());
    if (shown == m_entries)
        return;
    m_entries = shown;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const QString& text : std::as_const(m_entries)) {
        auto* row = new AutocompleteSuggestionRow(text, m_surface);
        connect(row, &QPushButton::clicked, this, [this, text] { Q_EMIT chosen(text); });
        m_rows->addWidget(row);
        // Shown at once: a row made on a shown panel would wait for the event loop.
        row->show();
    }
}

ExploreAutocompletePanel::ExploreAutocompletePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("explore-autocomplete"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(2);
    hide();
}

QStringList ExploreAutocompletePanel::visibleEntries(const QStringList& suggestions, const QStringList& recent)
{
    return suggestions.isEmpty() ? recent.mid(0, kMaxRecent) : suggestions.mid(0, kMaxSuggestions);
}

void ExploreAutocompletePanel::showEntries(const QStringList& suggestions, const QStringList& recent, bool loading,
                                           int highlighted)
{
    m_entries = visibleEntries(suggestions, recent);
    m_highlighted = highlighted;
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool loadingOnly = loading && suggestions.isEmpty();
    if (m_entries.isEmpty() && !loadingOnly) {
        // Open but empty: nothing is drawn, and keys go to the field.
        hide();
        return;
    }
    // A row made while the panel is open stays hidden until the event loop shows it, and a hidden
    // row takes no room: shown at once, it counts when the panel takes its size below.
    const auto place = [this](QWidget* row) {
        m_column->addWidget(row);
        row->show();
    };
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme =
        dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
    const QString accent = QColor::fromRgb(scheme.primary).name();
    const QColor muted = QColor::fromRgb(scheme.onSurfaceVariant);
    // A raised card: its own surface, a thin border and a shadow, in either theme.
    setStyleSheet(QStringLiteral("#explore-autocomplete { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(QColor::fromRgb(scheme.surfaceContainerLow).name(), QColor::fromRgb(scheme.outlineVariant).name()));
    if (!graphicsEffect()) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, dark ? 120 : 40));
        setGraphicsEffect(shadow);
    }
    if (loadingOnly) {
        auto* loadingRow = new QWidget(this);
        loadingRow->setObjectName(QStringLiteral("explore-autocomplete-loading"));
        auto* line = new QHBoxLayout(loadingRow);
        line->addStretch(1);
        auto* ring = new TurningRing(2, 2, loadingRow);
        ring->setFixedSize(16, 16);
        line->addWidget(ring);
        line->addWidget(new QLabel(l10n(QStringLiteral("common.loading")), loadingRow));
        line->addStretch(1);
        place(loadingRow);
    } else {
        const bool recentOnly = suggestions.isEmpty();
        auto* heading = new QLabel(recentOnly ? l10n(QStringLiteral("youtubeSearch.recentSearches"))
                                              : l10n(QStringLiteral("youtubeSearch.suggestions")));
        heading->setObjectName(QStringLiteral("explore-autocomplete-heading"));
        heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
        place(autocompleteIconRow(recentOnly ? QStringLiteral("history") : QStringLiteral("auto_awesome"), muted,
                                                heading, this));
        // The entries scroll within a list of at most kMaxListHeight, between heading and footer.
        auto* list = new QScrollArea(this);
        list->setObjectName(QStringLiteral("explore-autocomplete-list"));
        list->setFrameShape(QFrame::NoFrame);
        list->setWidgetResizable(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFocusPolicy(Qt::NoFocus);
        list->viewport()->setAutoFillBackground(false);
        auto* tiles = new QWidget(list);
        auto* tileColumn = new QVBoxLayout(tiles);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(m_column->spacing());
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const QString text = m_entries.at(i);
            auto* tile = new QPushButton(tiles);
            tile->setObjectName(QStringLiteral("explore-autocomplete-entry"));
            tile->setAccessibleName(text);
            tile->setMinimumHeight(34);
            tile->setFlat(true);
            tile->setCursor(Qt::PointingHandCursor);
            tile->setFocusPolicy(Qt::NoFocus);
            tile->setProperty("highlighted", i == m_highlighted);
            tile->setStyleSheet(i == m_highlighted
                                    ? QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; font-weight: 600;"
                                                     " border-left: 2px solid %1; background: %2; }")
                                          .arg(accent, QColor::fromRgb(scheme.primaryContainer).name())
                                    : QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; }"));
            // Its icon, its text cut to one line, and the arrow that puts it into the field.
            const bool lit = i == m_highlighted;
            const QColor ink = lit ? QColor::fromRgb(scheme.primary) : muted;
            auto* line = new QHBoxLayout(tile);
            line->setContentsMargins(lit ? 10 : 12, 0, 12, 0);
            line->setSpacing(10);
            line->addWidget(autocompleteMark(recentOnly ? QStringLiteral("history") : QStringLiteral("search"), ink, 18, tile));
            auto* words = new ElidedLabel(text, 1, tile);
            words->setObjectName(QStringLiteral("explore-autocomplete-entry-text"));
            words->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (lit)
                words->setStyleSheet(QStringLiteral("font-weight: 600;"));
            line->addWidget(words, 1);
            line->addWidget(autocompleteMark(QStringLiteral("north_west"), ink, 16, tile));
            connect(tile, &QPushButton::clicked, this, [this, text] { Q_EMIT chosen(text); });
            tileColumn->addWidget(tile);
        }
        list->setWidget(tiles);
        list->setFixedHeight(std::min(tiles->sizeHint().height(), kMaxListHeight));
        place(list);
        // The highlighted entry stays in view as the arrows move it past the list's end; the list
        // knows its rows' places once it has been laid out.
        if (m_highlighted >= 0 && m_highlighted < tileColumn->count())
            if (QWidget* lit = tileColumn->itemAt(m_highlighted)->widget())
                QMetaObject::invokeMethod(list, [list = QPointer<QScrollArea>(list), lit = QPointer<QWidget>(lit)] {
                    if (list && lit)
                        list->ensureWidgetVisible(lit, 0, 0);
                }, Qt::QueuedConnection);
        auto* footer = new QLabel(l10n(QStringLiteral("search.autocompleteFooter")));
        footer->setObjectName(QStringLiteral("explore-autocomplete-footer"));
        footer->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        place(autocompleteIconRow(QStringLiteral("keyboard"), muted, footer, this));
    }
    adjustSize();
    setMaximumHeight(400);
    show();
    raise();
}

} // namespace tarvo
