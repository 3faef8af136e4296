#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

struct AutocompleteState {
    // For currentQuery, or the previous query's while a new fetch is pending.
    QStringList suggestions;
    bool isLoading = false;
    std::optional<QString> error;
    QString currentQuery;

    bool operator==(const AutocompleteState&) const = default;
};

// Query suggestions for what the user types into a YouTube search field: asked 300 ms after the
// last change, and applied only while the text they were asked for is still the one wanted.
class YouTubeAutocompleteNotifier : public QObject {
    Q_OBJECT
public:
    using Lookup = std::function<QFuture<QStringList>(const QString& query)>;
    static constexpr std::chrono::milliseconds kDebounce{300};

    YouTubeAutocompleteNotifier(Lookup lookup, std::shared_ptr<Clock> clock = systemClock(), QObject* parent = nullptr);

    const AutocompleteState& state() const { return m_state; }
    void fetchSuggestions(const QString& text);
    void clear();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(AutocompleteState next);
    QCoro::Task<> performFetch(QString query);

    Lookup m_lookup;
    std::shared_ptr<Clock> m_clock;
    AutocompleteState m_state;
    std::unique_ptr<ScheduledCall> m_debounceTimer;
};

// The one autocomplete the explore screen and the search sheet share.
extern const Provider<YouTubeAutocompleteNotifier> youtubeAutocompleteProvider;

} // namespace tarvo
