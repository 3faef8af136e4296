#include "features/youtube_search/presentation/search_filters_bar.h"

#include "core/l10n/localization.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

const QList<SearchSortBy> kFilterSortValues{SearchSortBy::relevance, SearchSortBy::uploadDate, SearchSortBy::viewCount,
                                            SearchSortBy::rating};
const QList<SearchDuration> kFilterDurationValues{SearchDuration::any, SearchDuration::short_, SearchDuration::medium,
                                                  SearchDuration::long_};
const QList<SearchUploadDate> kFilterUploadValues{SearchUploadDate::anytime, SearchUploadDate::today, SearchUploadDate::thisWeek,
                                                  SearchUploadDate::thisMonth, SearchUploadDate::thisYear};

} // namespace

SearchFiltersBar::SearchFiltersBar(std::function<void(YouTubeSearchFilters)> onFiltersChanged, QWidget* parent)
    : QWidget(parent), m_onFiltersChanged(std::move(onFiltersChanged))
{
    setObjectName(QStringLiteral("youtube-filters"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QStringList keys{QStringLiteral("youtube-filter-sort"), QStringLiteral("youtube-filter-duration"),
                           QStringLiteral("youtube-filter-upload-date")};
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QPushButton(this);
        chip->setObjectName(keys.at(i));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(chip);
        m_chips << chip;
    }
    m_clear = new QPushButton(l10n(QStringLiteral("common.clear")), this);
    m_clear->setObjectName(QStringLiteral("youtube-filter-clear"));
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_onFiltersChanged)
            m_onFiltersChanged(kDefaultSearchFilters);
    });
    row->addWidget(m_clear);
    row->addStretch();
    setFilters(kDefaultSearchFilters);
}

QPushButton* SearchFiltersBar::chip(int index) const { return m_chips.value(index); }

void SearchFiltersBar::setFilters(const YouTubeSearchFilters& filters)
{
    m_filters = filters;
    const QList<QPair<QString, bool>> shown{{label(filters.sortBy), filters.sortBy != SearchSortBy::relevance},
                                            {label(filters.duration), filters.duration != SearchDuration::any},
                                            {label(filters.uploadDate), filters.uploadDate != SearchUploadDate::anytime}};
    bool anyActive = false;
    for (int i = 0; i < 3; ++i) {
        m_chips.at(i)->setText(shown.at(i).first);
        m_chips.at(i)->setChecked(shown.at(i).second);
        m_chips.at(i)->setStyleSheet(shown.at(i).second ? QStringLiteral("font-weight: 600;") : QString());
        anyActive = anyActive || shown.at(i).second;
    }
    m_clear->setVisible(anyActive);
}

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
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(l10n(titles.at(chipIndex)), dialog);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(heading);
    QPointer<SearchFiltersBar> self(this);
    const auto addChoice = [&](const QString& text, bool current, std::function<YouTubeSearchFilters()> next) {
        auto* choice = new QRadioButton(text, dialog);
        choice->setObjectName(QStringLiteral("youtube-filter-choice"));
        choice->setChecked(current);
        connect(choice, &QRadioButton::clicked, dialog, [self, dialog, next] {
            const YouTubeSearchFilters chosen = next();
            dialog->accept();
            if (self && self->m_onFiltersChanged)
                self->m_onFiltersChanged(chosen);
        });
        column->addWidget(choice);
    };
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
