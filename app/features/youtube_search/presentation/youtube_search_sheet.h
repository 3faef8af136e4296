#pragma once

#include "features/youtube_search/presentation/youtube_results_view.h"

#include <QDialog>

#include <QList>

#include <functional>
#include <memory>

class QButtonGroup;
class QColor;
class QLabel;
class QPushButton;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo {

class AutocompleteSuggestions;
class RecentSearchesNotifier;
class SheetFollowing;
struct SheetFollowServices;
class YouTubeAutocompleteNotifier;
class YouTubeSearchNotifier;

// Words typed where a link was expected: a dialog that searches them on YouTube with a search of
// its own; a chosen video closes it and hands the video's page back, a chosen channel or author is
// handed back while it stays open.
class YouTubeSearchSheet : public QDialog {
    Q_OBJECT
public:
    // Another platform searched from the same field: its switch's label, and its pane with the
    // way to search words in it (blank words clear its search); a chosen author hands its
    // address back. In following mode the pane is given the sheet's following, whose buttons its
    // rows carry.
    struct PaneHooks {
        // A chosen author's profile page.
        std::function<void(QString url)> chosen;
        // Following mode's follow buttons; none outside it.
        SheetFollowing* following = nullptr;
        // Called whenever the pane's first page starts or stops loading: the sheet's search
        // button shows it while the pane is on show.
        std::function<void(bool searching)> searching;
        // The failed first page's Retry: the sheet searches the words now in its field.
        std::function<void()> retry;
    };

    struct PlatformPane {
        QString label;
        QString objectName;
        // The pane's view and its search, given what the sheet hands every pane.
        std::function<std::pair<QWidget*, std::function<void(QString words)>>(QWidget* parent, PaneHooks hooks)> create;
    };

    struct Inputs {
        std::shared_ptr<YouTubeSearchNotifier> search;
        // The chosen video's page.
        std::function<void(QString url)> onChosen;
        std::function<QCoro::Task<Result<void>>(ChannelInfo channel)> follow;
        std::function<QCoro::Task<bool>(QString sourceId)> isFollowed;
        // Looking for a channel to follow: the search lists channels only.
        bool channelsOnly = false;
        // Shown after YouTube, in this order; none: the sheet searches YouTube only.
        QList<PlatformPane> platforms;
        std::shared_ptr<const YouTubeResultDownloads> downloads;
        // Given with channelsOnly: every row carries its follow button.
        std::shared_ptr<SheetFollowServices> following;
        // The web views a video's preview plays in; none: the preview offers the browser only.
        std::function<QCoro::Task<WebViewFactory*>()> previewWebViews;
        // The searches the sheet adds to and offers while nothing is searched; none: no recent searches.
        std::shared_ptr<RecentSearchesNotifier> recentSearches;
        // The suggestions offered while typing on the YouTube tab; none: no suggestions.
        std::shared_ptr<YouTubeAutocompleteNotifier> autocomplete;
    };

    YouTubeSearchSheet(QString words, Inputs inputs, QWidget* parent = nullptr);
    ~YouTubeSearchSheet() override;

    // Opens the sheet over the context, searching the words at once; it deletes itself on close.
    static YouTubeSearchSheet* show(QWidget* context, QString words, Inputs inputs);

    QLineEdit* searchField() const { return m_field; }
    YouTubeResultsView* results() const { return m_results; }
    // 0 is YouTube, then the platforms in order.
    void setPlatform(int index);
    int platform() const;
    SheetFollowing* following() const { return m_following; }

    // The YouTube tab's content now: the results, the suggestions or the empty state.
    enum class YouTubeContent { results, suggestions, empty };
    YouTubeContent youtubeContent() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The sheet from top to bottom: its title and close, the platforms' tabs, the search field
    // and button, then the panes (YouTube's results, suggestions and empty state, and each
    // platform's), and last the searches' signals.
    void buildHeader(QVBoxLayout* column, const QString& heading, const QColor& ink);
    void buildPlatformTabs(QVBoxLayout* column);
    void buildSearchBar(QVBoxLayout* column, const QString& words, const QColor& ink);
    // What the YouTube results hand back: a chosen video or channel, a retry, the following buttons.
    YouTubeResultActions resultActions(bool following);
    void buildPanes(QVBoxLayout* column, YouTubeResultActions actions);
    void connectSearches();

    void search();
    void searchText(const QString& text);
    void choose(const QString& url, bool keepOpen);
    void onTextChanged(const QString& text);
    void showYouTubeContent();
    void rebuildEmptyState();
    void updateHint();
    bool followingMode() const;

    Inputs m_inputs;
    // What each tab last searched: switching back to one that searched the same words shows its
    // results without searching again.
    QStringList m_searched;
    QStackedWidget* m_youtube = nullptr;
    AutocompleteSuggestions* m_suggestions = nullptr;
    // The search button: disabled for blank words and while a search runs, its mark then a ring.
    QPushButton* m_go = nullptr;
    QWidget* m_goRing = nullptr;
    QLabel* m_goMark = nullptr;
    void refreshSearchButton();
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_emptyColumn = nullptr;
    QStackedWidget* m_panes = nullptr;
    QButtonGroup* m_switches = nullptr;
    QList<std::function<void(QString)>> m_platformSearches;
    // Whether each pane after YouTube is loading its first page, as it last reported.
    QList<bool> m_platformSearching;
    QLineEdit* m_field = nullptr;
    YouTubeResultsView* m_results = nullptr;
    SheetFollowing* m_following = nullptr;
};

} // namespace tarvo
