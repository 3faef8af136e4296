#pragma once

#include <QHash>
#include <QObject>

#include <optional>

namespace tarvo {

// Which downloads are in a YouTube locator refresh right now, and which refresh (1 to 3): set when
// a refresh run starts, removed when it delivers bytes or ends. Every change replaces the map and
// is announced, so a card can show "retrying n/3" while the refreshed address is being tried.
class YouTubeHttpRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 3;

    const QHash<qint64, int>& active() const { return m_active; }
    // The refresh under way for the download, or none.
    std::optional<int> attemptFor(qint64 downloadId) const;

    // The attempt is kept within 1 to 3.
    void setActive(qint64 downloadId, int attempt);
    void clear(qint64 downloadId);

Q_SIGNALS:
    void activeChanged(const QHash<qint64, int>& active);

private:
    QHash<qint64, int> m_active;
};

} // namespace tarvo
