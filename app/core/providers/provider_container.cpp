/*
 * Builds provider values on first read and tears them down along their dependencies. A read goes
 * through readErased, which returns the stored entry or runs the override or the provider's own
 * factory, then records the reader as a dependent. Invalidating follows those records, so values
 * built from another go before it. Failure observers sit in a map keyed by container address,
 * guarded by one mutex.
 */
#include "core/providers/provider_container.h"
#include "core/providers/provider_failure_observer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <stdexcept>
#include <typeinfo>

namespace tarvo {

namespace {

std::mutex observersLock;

std::map<const ProviderContainer*, ProviderFailureObserver>& observers()
{
    static std::map<const ProviderContainer*, ProviderFailureObserver> map;
    return map;
}

void notifyFailure(const ProviderContainer* container, const ProviderBase& provider, std::exception_ptr error)
{
    // Copied under the lock but called after its release: the mutex is not recursive, so an
    // observer that calls setProviderFailureObserver would otherwise deadlock.
    ProviderFailureObserver observer;
    {
        std::lock_guard<std::mutex> hold(observersLock);
        auto it = observers().find(container);
        if (it == observers().end())
            return;
        observer = it->second;
    }
    // The reader gets the provider's own error, whatever the observer does.
    try {
        observer(provider, std::move(error));
    } catch (...) {
    }
}

} // namespace

void setProviderFailureObserver(const ProviderContainer& container, ProviderFailureObserver observer)
{
    std::lock_guard<std::mutex> hold(observersLock);
    if (observer)
        observers()[&container] = std::move(observer);
    else
        observers().erase(&container);
}

QString providerDisplayName(const ProviderBase& provider)
{
    // An unnamed provider answers the word "provider" for its name.
    if (std::strcmp(provider.name(), "provider") != 0)
        return QString::fromUtf8(provider.name());
    const char* mangled = typeid(provider).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString type = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return type;
}

// While the factory runs there is no entry yet, so callbacks wait in m_pendingDispose until
// readErased moves them into the new entry; later calls add to the entry directly.
void ProviderRef::onDispose(std::function<void()> callback)
{
    auto it = m_container.m_entries.find(m_self);
    if (it != m_container.m_entries.end())
        it->second.onDispose.push_back(std::move(callback));
    else
        m_container.m_pendingDispose[m_self].push_back(std::move(callback));
}

ProviderContainer::~ProviderContainer()
{
    // The observer stays until disposal is done, as clean-up may still read providers. Removing it
    // keeps a later container at the same address from inheriting it.
    dispose();
    setProviderFailureObserver(*this, {});
}

std::shared_ptr<void> ProviderContainer::readErased(const ProviderBase& provider, const ProviderBase* reader)
{
    if (m_disposed)
        throw std::logic_error(std::string("read of ") + provider.name() + " after the container was disposed");
    auto it = m_entries.find(&provider);
    if (it == m_entries.end()) {
        // Finding the provider here means its own factory led back to it: A reads B, B reads A,
        // and the second read of A throws instead of recursing endlessly.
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
            notifyFailure(this, provider, std::current_exception());
            throw;
        }
        m_creating.erase(&provider);
        Entry entry;
        entry.value = std::move(value);
        // Numbered after the factory returns, so dependencies get lower numbers: if A's factory
        // reads B, B gets 0 and A gets 1, and dispose takes A first.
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
    // Leaves the map before the recursion, so a second path to the same provider finds nothing and
    // returns. The local entry keeps the value alive while dependents and callbacks are handled.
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
        // Searched afresh each round, since one disposeEntry call can remove several entries.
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
