#pragma once

#include "core/utils/clock.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// The live region that tells screen readers how many results a search or filter left, once the
// typing pauses: it renames an invisible accessible label 350 ms after the last change.
class DownloadResultsAnnouncer : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{350};

    DownloadResultsAnnouncer(std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    void update(bool isFiltering, int resultCount);
    QString announcement() const { return m_announcement; }

Q_SIGNALS:
    // The accessible name changed to this text (empty: nothing to read).
    void announced(const QString& text);

private:
    void announce(const QString& text);

    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_pending;
    std::optional<bool> m_filtering;
    std::optional<int> m_count;
    QString m_announcement;
};

} // namespace tarvo
