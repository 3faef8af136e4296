#include "core/providers/provider_container.h"

#include <algorithm>
#include <stdexcept>

namespace tarvo {

void ProviderRef::onDispose(std::function<void()> callback)
{
    auto it = m_container.m_entries.find(m_self);
    if (it != m_container.m_entries.end())
        it->second.onDispose.push_back(std::move(callback));
    else
        m_container.m_pendingDispose[m_self].push_back(std::move(callback));
}

ProviderContainer::~ProviderContainer() { dispose(); }

std::shared_ptr<void> ProviderContainer::readErased(const ProviderBase& provider, const ProviderBase* reader)
{
    if (m_disposed)
        throw std::logic_error(std::string("read of ") + provider.name() + " after the container was disposed");
    auto it = m_entries.find(&provider);
    if (it == m_entries.end()) {
        if (m_creating.count(&provider))
            throw std::logic_error(std::string("provider cycle through ") + provider.name());
        m_creating.insert(&provider);
        ProviderRef ref(*this, &provider);
        std::shared_ptr<void> value;
        try {
            auto ov = m_overrides.find(&provider);
            value = ov != m_overrides.end() ? ov->second(ref) : provider.createErased(ref);
        } catch (...) {
            m_creating.erase(&provider);
            m_pendingDispose.erase(&provider);
            throw;
        }
        m_creating.erase(&provider);
        Entry entry;
        entry.value = std::move(value);
        entry.order = m_nextOrder++;
        auto pending = m_pendingDispose.find(&provider);
        if (pending != m_pendingDispose.end()) {
            entry.onDispose = std::move(pending->second);
            m_pendingDispose.erase(pending);
        }
        it = m_entries.emplace(&provider, std::move(entry)).first;
    }
    if (reader)
        it->second.dependents.insert(reader);
    return it->second.value;
}

void ProviderContainer::setOverride(const ProviderBase& provider,
                                    std::function<std::shared_ptr<void>(ProviderRef&)> factory)
{
    m_overrides[&provider] = std::move(factory);
    if (m_entries.count(&provider))
        invalidate(provider);
}

void ProviderContainer::disposeEntry(const ProviderBase* provider)
{
    auto it = m_entries.find(provider);
    if (it == m_entries.end())
        return;
    Entry entry = std::move(it->second);
    m_entries.erase(it);
    for (const ProviderBase* dependent : entry.dependents)
        disposeEntry(dependent);
    for (auto cb = entry.onDispose.rbegin(); cb != entry.onDispose.rend(); ++cb)
        (*cb)();
    entry.value.reset();
}

void ProviderContainer::invalidate(const ProviderBase& provider) { disposeEntry(&provider); }

void ProviderContainer::dispose()
{
    if (m_disposed)
        return;
    while (!m_entries.empty()) {
        auto newest = std::max_element(m_entries.begin(), m_entries.end(),
                                       [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        disposeEntry(newest->first);
    }
    // Values handed in with overrideWithValue are held by their override: let go of them now, not
    // whenever the container object happens to be destroyed.
    m_overrides.clear();
    m_disposed = true;
}

} // namespace tarvo
