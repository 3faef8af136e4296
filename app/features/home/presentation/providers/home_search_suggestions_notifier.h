#pragma once

#include "core/utils/clock.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tarvo {

struct HomeSearchSuggestionsState {
    QString query;
    QStringList suggestions;
    bool isLoading = false;
    std::optional<QString> error;
    bool isOnlineQuery = false;

    bool operator==(const HomeSearchSuggestionsState&) const = default;
};

// Online search suggestions under the home input, for text that is words rather than a link.
class HomeSearchSuggestionsNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSuggestions = 8;
    static constexpr std::chrono::milliseconds kDebounce{300};

    // The suggestion service's lookup; a failed future carries the failure.
    using Lookup = std::function<QFuture<QStringList>(const QString& query)>;
    // Whether the input classifier sees the text as search words.
    using IsSearchKeyword = std::function<bool(const QString& text)>;

    // The clock times the debounce.
    HomeSearchSuggestionsNotifier(Lookup lookup, IsSearchKeyword isSearchKeyword,
                                  std::shared_ptr<Clock> clock = systemClock(), QObject* parent = nullptr);

    const HomeSearchSuggestionsState& state() const { return m_state; }

    void updateQuery(const QString& text);
    void clear();

    static bool shouldFetchOnlineSuggestions(const QString& text, bool isSearchKeyword);
    static bool looksLikeUrlFragment(const QString& text);

Q_SIGNALS:
    void stateChanged(const tarvo::HomeSearchSuggestionsState& state);

private:
    QCoro::Task<> performFetch(QString query);
    void setState(HomeSearchSuggestionsState next);

    Lookup m_lookup;
    IsSearchKeyword m_isSearchKeyword;
    std::shared_ptr<Clock> m_clock;
    HomeSearchSuggestionsState m_state;
    std::unique_ptr<ScheduledCall> m_debounceTimer;
};

} // namespace tarvo
