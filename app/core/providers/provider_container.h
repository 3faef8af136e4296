#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tarvo {

class ProviderContainer;
class ProviderBase;
template <class T> class Provider;

// Handed to a provider's factory: reads other providers (recording the dependency) and registers
// clean-up that runs when the value is disposed.
class ProviderRef {
public:
    template <class T> T& read(const Provider<T>& provider);
    template <class T> std::shared_ptr<T> readShared(const Provider<T>& provider);
    void onDispose(std::function<void()> callback);
    ProviderContainer& container() { return m_container; }

private:
    friend class ProviderContainer;
    ProviderRef(ProviderContainer& container, const ProviderBase* self) : m_container(container), m_self(self) {}
    ProviderContainer& m_container;
    const ProviderBase* m_self;
};

class ProviderBase {
public:
    explicit ProviderBase(const char* name = nullptr) : m_name(name) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;
    const char* name() const { return m_name ? m_name : "provider"; }

    virtual std::shared_ptr<void> createErased(ProviderRef& ref) const = 0;

private:
    const char* m_name;
};

// A provider: a factory that makes its value the first time it is read from a container. The
// provider object is the key; declare each one once, as an inline constant.
template <class T>
class Provider : public ProviderBase {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderRef&)>;
    explicit Provider(Factory factory, const char* name = nullptr) : ProviderBase(name), m_factory(std::move(factory)) {}

    std::shared_ptr<void> createErased(ProviderRef& ref) const override { return m_factory(ref); }

private:
    Factory m_factory;
};

// Holds the values of providers for one window (the root container of the main window, one per
// secondary window). Values are created lazily, can be overridden for tests or by the entry point,
// invalidated (with everything that was built from them) and are disposed in reverse creation order.
class ProviderContainer {
public:
    ProviderContainer() = default;
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;
    ~ProviderContainer();

    template <class T> T& read(const Provider<T>& provider) { return *readShared(provider); }
    template <class T> std::shared_ptr<T> readShared(const Provider<T>& provider)
    {
        return std::static_pointer_cast<T>(readErased(provider, nullptr));
    }

    // Replaces the provider's factory in this container. Must come before the first read.
    template <class T, class F>
    void overrideWith(const Provider<T>& provider, F factory)
    {
        setOverride(provider, [factory = std::move(factory)](ProviderRef& ref) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory(ref));
        });
    }
    template <class T> void overrideWithValue(const Provider<T>& provider, std::shared_ptr<T> value)
    {
        setOverride(provider, [value](ProviderRef&) -> std::shared_ptr<void> { return value; });
    }

    bool exists(const ProviderBase& provider) const { return m_entries.count(&provider) > 0; }
    // Disposes the value and every value built from it; the next read makes it anew.
    void invalidate(const ProviderBase& provider);
    // Disposes every value, newest first. Safe to call more than once.
    void dispose();

private:
    friend class ProviderRef;
    struct Entry {
        std::shared_ptr<void> value;
        std::vector<std::function<void()>> onDispose;
        std::set<const ProviderBase*> dependents;
        quint64 order = 0;
    };

    std::shared_ptr<void> readErased(const ProviderBase& provider, const ProviderBase* reader);
    void setOverride(const ProviderBase& provider, std::function<std::shared_ptr<void>(ProviderRef&)> factory);
    void disposeEntry(const ProviderBase* provider);

    std::map<const ProviderBase*, Entry> m_entries;
    std::map<const ProviderBase*, std::function<std::shared_ptr<void>(ProviderRef&)>> m_overrides;
    std::set<const ProviderBase*> m_creating;
    std::map<const ProviderBase*, std::vector<std::function<void()>>> m_pendingDispose;
    quint64 m_nextOrder = 0;
    bool m_disposed = false;
};

template <class T> T& ProviderRef::read(const Provider<T>& provider) { return *readShared(provider); }
template <class T> std::shared_ptr<T> ProviderRef::readShared(const Provider<T>& provider)
{
    return std::static_pointer_cast<T>(m_container.readErased(provider, m_self));
}

} // namespace tarvo
