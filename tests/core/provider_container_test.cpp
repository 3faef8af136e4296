#include "core/providers/provider_container.h"
#include "core/storage/secure_credential_store.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace tarvo;

namespace {
std::vector<std::string> g_events;

struct Named {
    explicit Named(std::string n) : name(std::move(n)) { g_events.push_back("create " + name); }
    ~Named() { g_events.push_back("dispose " + name); }
    std::string name;
};

const Provider<Named> baseProvider{[](ProviderRef&) { return std::make_shared<Named>("base"); }};
const Provider<Named> derivedProvider{[](ProviderRef& ref) {
    return std::make_shared<Named>("derived of " + ref.read(baseProvider).name);
}};
} // namespace

TEST(ProviderContainerTest, CreatesLazilyOnceAndDisposesNewestFirst)
{
    g_events.clear();
    {
        ProviderContainer container;
        EXPECT_TRUE(g_events.empty());
        EXPECT_EQ(container.read(derivedProvider).name, "derived of base");
        EXPECT_EQ(&container.read(baseProvider), &container.read(baseProvider));
    }
    const std::vector<std::string> expected{"create base", "create derived of base", "dispose derived of base",
                                            "dispose base"};
    EXPECT_EQ(g_events, expected);
}

TEST(ProviderContainerTest, OverrideAndInvalidationRebuildDependents)
{
    g_events.clear();
    ProviderContainer container;
    container.overrideWith(baseProvider, [](ProviderRef&) { return std::make_shared<Named>("fake"); });
    EXPECT_EQ(container.read(derivedProvider).name, "derived of fake");
    container.invalidate(baseProvider);
    EXPECT_FALSE(container.exists(derivedProvider));
    EXPECT_EQ(container.read(derivedProvider).name, "derived of fake");
}

TEST(ProviderContainerTest, SecureStoreProviderCanBeOverridden)
{
    ProviderContainer container;
    auto memory = std::make_shared<InMemorySecureCredentialStore>();
    container.overrideWithValue<SecureCredentialStore>(secureCredentialStoreProvider, memory);
    QCoro::waitFor(container.read(secureCredentialStoreProvider).write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(memory->values().at(QStringLiteral("k")), QStringLiteral("v"));
}
