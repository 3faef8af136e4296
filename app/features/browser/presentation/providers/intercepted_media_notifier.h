#pragma once

#include "features/browser/domain/entities/intercepted_media.h"
#include "features/browser/domain/entities/unified_media_list.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace tarvo {

// The media the active page's scripts reported, in arrival order: at most 40 per page, plus the
// page's declared ones (at most 16 more, as a page could declare them without end). Each accepted
// item is probed in the background and replaced in place by what the probe tells.
class InterceptedMediaNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxItems = 40;
    static constexpr int kMaxPrimaryBeyondCap = 16;
    using Enricher = std::function<QCoro::Task<InterceptedMedia>(InterceptedMedia)>;

    explicit InterceptedMediaNotifier(Enricher enrich = {}, QObject* parent = nullptr);

    const QList<InterceptedMedia>& state() const { return m_state; }
    // The added item, none when the message added nothing.
    std::optional<InterceptedMedia> processMessage(const QJsonValue& message);
    void clear();

Q_SIGNALS:
    void stateChanged();

private:
    void probeInBackground(InterceptedMedia item);

    Enricher m_enrich;
    QList<InterceptedMedia> m_state;
    QSet<QString> m_seenKeys;
    int m_primaryBeyondCap = 0;
};

// The unified media list of the active page, recomputed whenever one of its inputs changes and
// announced only when it came out different.
class UnifiedMediaNotifier : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<std::optional<QString>()> pageUrl;
        std::function<QList<DetectedVideoLink>()> links;
        std::function<QList<InterceptedMedia>()> intercepted;
        std::function<std::optional<QString>()> tabTitle;
    };
    explicit UnifiedMediaNotifier(Inputs inputs, QObject* parent = nullptr);

    const QList<UnifiedMediaItem>& state() const { return m_state; }
    // The entries the panel shows and the toolbar counts.
    QList<UnifiedMediaItem> shownEntries() const;
    void recompute();
    int recomputeCount() const { return m_recomputes; }

Q_SIGNALS:
    void stateChanged();

private:
    Inputs m_inputs;
    QList<UnifiedMediaItem> m_state;
    int m_recomputes = 0;
};

} // namespace tarvo
