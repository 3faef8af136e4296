#pragma once

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace tarvo {

class HomeSearchSuggestionsNotifier;
class RecentSearchesNotifier;

// One row of the panel: a recent search, or an online suggestion.
struct UrlSuggestionRow {
    bool isRecent = false;
    QString text;
    bool operator==(const UrlSuggestionRow&) const = default;
};

// The panel's rows: the first 8 online suggestions when there are any, else at most 5 recent
// searches that contain the typed text (case ignored); the two kinds never mix.
QList<UrlSuggestionRow> urlSuggestionRows(const QStringList& online, const QStringList& recent, const QString& fieldText);
// The highlight after an arrow key over count rows (-1: none): down wraps to the first row, up
// from none or the first row goes to the last.
int movedSuggestionHighlight(int highlight, int count, bool down);

// Search suggestions under the home URL field while it holds search words: a floating panel whose
// rows the arrow keys walk, Enter or a click takes, Escape closes. Taking a row puts its text into
// the field and runs the header's download action.
class UrlSuggestionsOverlay : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::shared_ptr<HomeSearchSuggestionsNotifier> suggestions;
        // The recent searches, newest first; an open panel follows their changes.
        std::shared_ptr<RecentSearchesNotifier> recentSearches;
        // Whether the text is search words (the input classifier's verdict).
        std::function<bool(const QString&)> isSearchKeyword;
        std::function<bool()> isLoading;
        // The header's download action.
        std::function<void()> onDownload;
    };

    static constexpr int kFocusLossCloseMs = 180;
    static constexpr int kMaxHeight = 360;

    UrlSuggestionsOverlay(QLineEdit* field, Sources sources, int controlHeight, QObject* parent = nullptr);
    ~UrlSuggestionsOverlay() override;

    // Opens or refreshes the panel when suggestions may show now, closes it otherwise.
    void sync();
    void close();
    // Closes the panel and drops what the suggestions holder knows (the field was cleared).
    void dismiss();
    void selectSuggestion(const QString& text);

    bool isOpen() const { return m_open; }
    int highlighted() const { return m_highlighted; }
    const QStringList& visibleSuggestions() const { return m_visible; }
    // The panel while it is drawn; none when closed or empty.
    QFrame* panel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool canShow() const;
    void rebuild();
    bool handleKey(int key);
    void setHighlight(int index);

    QPointer<QLineEdit> m_field;
    Sources m_sources;
    int m_controlHeight;
    bool m_open = false;
    int m_highlighted = -1;
    QStringList m_visible;
    QPointer<QFrame> m_panel;
    QPointer<QWidget> m_window;
    QTimer* m_focusLoss = nullptr;
};

} // namespace tarvo
