#include "features/youtube_search/presentation/youtube_search_sheet.h"

#include "core/l10n/localization.h"
#include "features/youtube_search/presentation/sheet_following.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

YouTubeSearchSheet::YouTubeSearchSheet(QString words, Inputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("youtube-search-sheet"));
    const bool followingMode = m_inputs.channelsOnly && m_inputs.following;
    const QString heading = l10n(followingMode ? QStringLiteral("search.findSource") : QStringLiteral("youtubeSearch.searchTitle"));
    setWindowTitle(heading);
    resize(760, 620);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(heading, this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    column->addWidget(title);
    auto* bar = new QHBoxLayout;
    m_field = new QLineEdit(words.trimmed(), this);
    m_field->setObjectName(QStringLiteral("youtube-search-sheet-input"));
    m_field->setPlaceholderText(m_inputs.channelsOnly ? l10n(QStringLiteral("youtubeSearch.searchChannelsPlaceholder"))
                                                      : l10n(QStringLiteral("youtubeSearch.searchPlaceholder")));
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->setMinimumHeight(40);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    bar->addWidget(m_field, 1);
    auto* go = new QPushButton(l10n(QStringLiteral("youtubeSearch.search")), this);
    go->setObjectName(QStringLiteral("youtube-search-sheet-submit"));
    go->setAutoDefault(false);
    connect(go, &QPushButton::clicked, this, [this] { search(); });
    bar->addWidget(go);
    column->addLayout(bar);
    if (!m_inputs.platforms.isEmpty()) {
        auto* switches = new QHBoxLayout;
        m_switches = new QButtonGroup(this);
        m_switches->setExclusive(true);
        QStringList labels{QStringLiteral("YouTube")};
        QStringList names{QStringLiteral("youtube-search-sheet-youtube")};
        for (const PlatformPane& pane : std::as_const(m_inputs.platforms)) {
            labels << pane.label;
            names << pane.objectName;
        }
        for (int i = 0; i < labels.size(); ++i) {
            auto* button = new QPushButton(labels.at(i), this);
            button->setObjectName(names.at(i));
            button->setCheckable(true);
            button->setChecked(i == 0);
            button->setAutoDefault(false);
            m_switches->addButton(button, i);
            switches->addWidget(button);
        }
        switches->addStretch(1);
        column->addLayout(switches);
        connect(m_switches, &QButtonGroup::idClicked, this, [this](int index) { setPlatform(index); });
    }

    YouTubeResultActions actions;
    QPointer<YouTubeSearchSheet> self(this);
    actions.download = [self](QString url) {
        if (self)
            self->choose(url);
    };
    actions.follow = m_inputs.follow;
    actions.isFollowed = m_inputs.isFollowed;
    actions.downloads = m_inputs.downloads;
    actions.previewWebViews = m_inputs.previewWebViews;
    if (followingMode) {
        m_following = new SheetFollowing(*m_inputs.following, this);
        QPointer<SheetFollowing> following(m_following);
        actions.trailing = [following](const YouTubeSearchResult& result, QWidget* parent) -> QWidget* {
            return following ? following->youtubeButton(result, parent) : nullptr;
        };
    }
    m_panes = new QStackedWidget(this);
    m_results = new YouTubeResultsView(m_inputs.search, std::move(actions), m_panes);
    if (m_following)
        connect(m_following, &SheetFollowing::changed, m_results, [this] { m_results->refresh(); });
    m_panes->addWidget(m_results);
    for (const PlatformPane& pane : std::as_const(m_inputs.platforms)) {
        auto [widget, searchWords] = pane.create(
            m_panes,
            [self](QString url) {
                if (self)
                    self->choose(url);
            },
            m_following);
        m_panes->addWidget(widget);
        m_platformSearches << searchWords;
    }
    column->addWidget(m_panes, 1);
    auto* close = new QPushButton(l10n(QStringLiteral("common.close")), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
}

YouTubeSearchSheet::~YouTubeSearchSheet()
{
    // Its search goes with it: a late answer changes nothing.
    if (m_inputs.search)
        m_inputs.search->dispose();
}

void YouTubeSearchSheet::choose(const QString& url)
{
    const std::function<void(QString)> chosen = m_inputs.onChosen;
    accept();
    if (chosen)
        chosen(url);
}

int YouTubeSearchSheet::platform() const
{
    return m_panes->currentIndex();
}

void YouTubeSearchSheet::setPlatform(int index)
{
    if (index < 0 || index >= m_panes->count() || index == m_panes->currentIndex())
        return;
    m_panes->setCurrentIndex(index);
    if (m_switches && m_switches->button(index))
        m_switches->button(index)->setChecked(true);
    search();
}

void YouTubeSearchSheet::search()
{
    if (m_field->text().trimmed().isEmpty())
        return;
    const int index = m_panes->currentIndex();
    if (index > 0 && index - 1 < m_platformSearches.size()) {
        if (m_platformSearches.at(index - 1))
            m_platformSearches.at(index - 1)(m_field->text());
        return;
    }
    m_inputs.search->search(m_field->text(), m_inputs.channelsOnly);
}

YouTubeSearchSheet* YouTubeSearchSheet::show(QWidget* context, QString words, Inputs inputs)
{
    auto* sheet = new YouTubeSearchSheet(std::move(words), std::move(inputs), context ? context->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    sheet->QDialog::show();
    sheet->search();
    return sheet;
}

} // namespace tarvo
