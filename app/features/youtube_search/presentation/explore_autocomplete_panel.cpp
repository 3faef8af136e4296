#include "features/youtube_search/presentation/explore_autocomplete_panel.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>

#include <QLabel>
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

} // namespace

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
