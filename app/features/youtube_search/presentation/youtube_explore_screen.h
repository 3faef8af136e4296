#pragma once

#include "core/navigation/following_admission.h"
#include "features/youtube_search/presentation/youtube_results_view.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tarvo {

class RecentSearchesNotifier;
class ExploreAutocompletePanel;
class YouTubeAutocompleteNotifier;
class YouTubeExploreFeeds;
class YouTubeExploreNotifier;

enum class ExploreSection { discovery, subscriptions };

// What the explore screen's creator fixes.
struct YouTubeExploreInputs {
    YouTubeResultActions results;
    FollowingDownloadAdmission onAdmitFollowingDownload;
    ExploreSection initialSection = ExploreSection::discovery;
    // The brand offers the discovery tab (explore) / is the brand whose page is following only.
    bool exploreEnabled = false;
    bool followingOnly = false;
    FollowingWorkspaceFactory followingWorkspace;
    // The download defaults' chip of the command bar; none: no chip.
    std::function<QWidget*(QWidget* parent)> presetChip;
    std::shared_ptr<RecentSearchesNotifier> recentSearches;
    // The discovery page's lists; none: the page shows the popular topics only.
    std::shared_ptr<YouTubeExploreFeeds> feeds;
    // The suggestions under the search field; none: no drop-down.
    std::shared_ptr<YouTubeAutocompleteNotifier> autocomplete;
    // The search of a channel to follow, over the context, from the following workspace.
    std::function<void(QWidget* context, QString query)> findChannel;
    // Records a usage event; none: nothing is recorded.
    std::function<void(QString event, QVariantMap data)> track;
};

// The page on which the user searches YouTube, browses discovery and, in a second tab, works with
// followed channels: a command bar, the content tabs and one content view at a time.
class YouTubeExploreScreen : public QWidget {
    Q_OBJECT
public:
    YouTubeExploreScreen(std::shared_ptr<YouTubeExploreNotifier> explore, YouTubeExploreInputs inputs,
                         QWidget* parent = nullptr);

    void performSearch(const QString& text);
    void backToDiscovery();
    void setActiveTab(ExploreSection tab);
    ExploreSection activeTab() const { return m_tab; }
    QLineEdit* searchField() const { return m_field; }
    QString followingQuery() const { return m_followingQuery; }
    ExploreAutocompletePanel* autocompletePanel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void onSearchTextChanged(const QString& text);
    void updateFieldAction(const QString& text);
    QWidget* makeDiscoveryView();
    void showContent(QWidget* view);
    QCoro::Task<> pasteFromClipboard();
    void showAutocomplete();
    void removeAutocomplete();
    void syncAutocompleteGeometry();
    void onSuggestionTap(const QString& text);
    bool handleKey(QKeyEvent* event);

    std::shared_ptr<YouTubeExploreNotifier> m_explore;
    YouTubeExploreInputs m_inputs;
    ExploreSection m_tab = ExploreSection::discovery;
    QString m_discoveryQuery;
    QString m_followingQuery;
    bool m_settingText = false;

    QToolButton* m_back = nullptr;
    QLineEdit* m_field = nullptr;
    QAction* m_fieldAction = nullptr;
    QPushButton* m_searchButton = nullptr;
    QWidget* m_header = nullptr;
    QFrame* m_bar = nullptr;
    QHBoxLayout* m_barTop = nullptr;
    QHBoxLayout* m_barBottom = nullptr;
    QWidget* m_presetChip = nullptr;
    int m_barWideState = -1;
    // One row from 820 inside the card, else the field over Search and the preset chip.
    void fitCommandBar();
    QPushButton* m_discoveryTab = nullptr;
    QPushButton* m_followingTab = nullptr;
    QStackedWidget* m_content = nullptr;
    QPointer<QWidget> m_shown;
    QPointer<QWidget> m_workspace;
    YouTubeResultsView* m_results = nullptr;
    ExploreAutocompletePanel* m_panel = nullptr;
    bool m_panelOpen = false;
    int m_selectedSuggestion = -1;
    std::unique_ptr<ScheduledCall> m_focusLossDelay;
};

} // namespace tarvo
