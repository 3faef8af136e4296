#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QVBoxLayout;

namespace tarvo {

// The drop-down under the explore search field: the query suggestions, or else the recent
// searches, one of them highlighted by the arrow keys; a row chosen asks for its search.
class ExploreAutocompletePanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 8;
    static constexpr int kMaxRecent = 5;
    static constexpr int kMaxWidth = 720;
    static constexpr int kMaxListHeight = 286;

    explicit ExploreAutocompletePanel(QWidget* parent = nullptr);

    // The entries shown: the first suggestions when there are any, else the first recent searches.
    static QStringList visibleEntries(const QStringList& suggestions, const QStringList& recent);
    void showEntries(const QStringList& suggestions, const QStringList& recent, bool loading, int highlighted);
    const QStringList& entries() const { return m_entries; }
    int highlighted() const { return m_highlighted; }

Q_SIGNALS:
    void chosen(const QString& text);

private:
    QStringList m_entries;
    int m_highlighted = -1;
    QVBoxLayout* m_column = nullptr;
};

// The suggestion list under a search sheet's field: while suggestions are asked for, a small
// loading box; a failure or no suggestions, nothing; else a panel of the first eight under a
// "Suggestions" heading, the row under the mouse lit. A row chosen asks for its search.
class AutocompleteSuggestions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 8;

    explicit AutocompleteSuggestions(QWidget* parent = nullptr);
    void showState(const QStringList& suggestions, bool loading, bool failed);
    // The suggestions the rows show, in order (none while loading or after a failure).
    const QStringList& entries() const { return m_entries; }

Q_SIGNALS:
    void chosen(const QString& text);

private:
    QStringList m_entries;
    QWidget* m_loading = nullptr;
    QFrame* m_surface = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace tarvo
