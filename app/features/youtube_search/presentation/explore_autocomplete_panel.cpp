#include "features/youtube_search/presentation/explore_autocomplete_panel.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/color_scheme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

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
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const AppColorScheme& scheme =
        dark ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
    const QString accent = QColor::fromRgb(scheme.primary).name();
    if (loadingOnly) {
        auto* loadingRow = new QLabel(l10n(QStringLiteral("common.loading")), this);
        loadingRow->setObjectName(QStringLiteral("explore-autocomplete-loading"));
        loadingRow->setAlignment(Qt::AlignCenter);
        m_column->addWidget(loadingRow);
    } else {
        auto* heading = new QLabel(suggestions.isEmpty() ? l10n(QStringLiteral("youtubeSearch.recentSearches"))
                                                         : l10n(QStringLiteral("youtubeSearch.suggestions")),
                                   this);
        heading->setObjectName(QStringLiteral("explore-autocomplete-heading"));
        heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
        m_column->addWidget(heading);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const QString text = m_entries.at(i);
            auto* tile = new QPushButton(text, this);
            tile->setObjectName(QStringLiteral("explore-autocomplete-entry"));
            tile->setFlat(true);
            tile->setCursor(Qt::PointingHandCursor);
            tile->setFocusPolicy(Qt::NoFocus);
            tile->setProperty("highlighted", i == m_highlighted);
            tile->setStyleSheet(i == m_highlighted
                                    ? QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; font-weight: 600;"
                                                     " border-left: 2px solid %1; background: %2; }")
                                          .arg(accent, QColor::fromRgb(scheme.primaryContainer).name())
                                    : QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; }"));
            connect(tile, &QPushButton::clicked, this, [this, text] { Q_EMIT chosen(text); });
            m_column->addWidget(tile);
        }
        auto* footer = new QLabel(l10n(QStringLiteral("search.autocompleteFooter")), this);
        footer->setObjectName(QStringLiteral("explore-autocomplete-footer"));
        footer->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(scheme.onSurfaceVariant).name()));
        m_column->addWidget(footer);
    }
    adjustSize();
    setMaximumHeight(400);
    show();
    raise();
}

} // namespace tarvo
