#include "features/browser/presentation/providers/intercepted_media_notifier.h"

#include <QCoroCore>
#include <QDateTime>
#include <QPointer>

namespace tarvo {

InterceptedMediaNotifier::InterceptedMediaNotifier(Enricher enrich, QObject* parent) : QObject(parent), m_enrich(std::move(enrich)) {}

std::optional<InterceptedMedia> InterceptedMediaNotifier::processMessage(const QJsonValue& message)
{
    if (InterceptedMedia::messageType(message) == u"segment")
        return std::nullopt;
    const bool primary = InterceptedMedia::messageIsPrimary(message);
    const bool full = m_state.size() >= kMaxItems;
    if (full && (!primary || m_primaryBeyondCap >= kMaxPrimaryBeyondCap))
        return std::nullopt;
    std::optional<InterceptedMedia> item = InterceptedMedia::fromMessage(message, QDateTime::currentDateTime());
    if (!item)
        return std::nullopt;
    const QString key = item->deduplicationKey();
    if (m_seenKeys.contains(key))
        return std::nullopt;
    m_seenKeys.insert(key);
    if (full)
        ++m_primaryBeyondCap;
    m_state.append(*item);
    Q_EMIT stateChanged();
    probeInBackground(*item);
    return item;
}

void InterceptedMediaNotifier::clear()
{
    m_seenKeys.clear();
    m_primaryBeyondCap = 0;
    if (m_state.isEmpty())
        return;
    m_state.clear();
    Q_EMIT stateChanged();
}

void InterceptedMediaNotifier::probeInBackground(InterceptedMedia item)
{
    if (!m_enrich)
        return;
    QPointer<InterceptedMediaNotifier> self(this);
    auto run = [](QPointer<InterceptedMediaNotifier> self, Enricher enrich, InterceptedMedia item) -> QCoro::Task<> {
        InterceptedMedia enriched;
        try {
            auto asked = enrich(item);
            enriched = co_await asked;
        } catch (...) {
            co_return;
        }
        if (!self)
            co_return;
        if (enriched.size == item.size && enriched.supportsRanges == item.supportsRanges && enriched.mimeType == item.mimeType &&
            enriched.category == item.category)
            co_return;
        const QString key = item.deduplicationKey();
        bool replaced = false;
        for (InterceptedMedia& existing : self->m_state)
            if (existing.deduplicationKey() == key) {
                existing = enriched;
                replaced = true;
            }
        if (replaced)
            Q_EMIT self->stateChanged();
    };
    QCoro::connect(run(self, m_enrich, std::move(item)), this, [] {});
}

UnifiedMediaNotifier::UnifiedMediaNotifier(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs)) {}

QList<UnifiedMediaItem> UnifiedMediaNotifier::shownEntries() const
{
    QList<UnifiedMediaItem> shown;
    for (const UnifiedMediaItem& item : m_state)
        if (item.isShown())
            shown << item;
    return shown;
}

void UnifiedMediaNotifier::recompute()
{
    ++m_recomputes;
    const auto read = [](const auto& source) { return source ? source() : decltype(source()){}; };
    QList<UnifiedMediaItem> next =
        UnifiedMediaList::mergeAndClassify(read(m_inputs.pageUrl), read(m_inputs.links), read(m_inputs.intercepted), read(m_inputs.tabTitle));
    if (sameMediaList(next, m_state))
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

} // namespace tarvo
