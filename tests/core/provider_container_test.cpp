/*
 * Exercises a container that builds values from provider factories on first read, keeps them and
 * tears them down in reverse order. The factories log creation and disposal into one shared event
 * list, which the ordering tests clear, fill by driving a container, and compare with an exact
 * sequence. A factory reads other providers through the ref it is handed, and such a read makes
 * its value fall when the source is invalidated or overridden. Providers are file-wide constants,
 * but values and overrides belong to a single container.
 */
#include "core/providers/provider_container.h"
#include "support/await.h"
#include "core/services/secure_credential_providers.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace tarvo;

namespace {
// Outlives the single test, so a test that compares events has to clear it first or it sees those
// of earlier tests.
std::vector<std::string> g_events;

// The destructor runs when the last shared_ptr goes, so a "dispose" event shows that no owner is
// left, not merely that the container forgot the value.
struct Named {
    explicit Named(std::string n) : name(std::move(n)) { g_events.push_back("create " + name); }
    ~Named() { g_events.push_back("dispose " + name); }
    std::string name;
};

const Provider<Named> baseProvider{[](ProviderRef&) { return std::make_shared<Named>("base"); }};
// The base's name is copied while the value is built, so a changed base shows here only after a
// rebuild.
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
        // Equal addresses show one kept object. The derived factory has already built the base, so
        // these reads add no create event.
        EXPECT_EQ(&container.read(baseProvider), &container.read(baseProvider));
    }
    // The base is finished first because its factory runs inside the derived one. Reverse order
    // then frees the dependent while its source still lives.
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
    // Drops the derived value too, but not the override: the next read is built from the fake
    // again.
    container.invalidate(baseProvider);
    EXPECT_FALSE(container.exists(derivedProvider));
    EXPECT_EQ(container.read(derivedProvider).name, "derived of fake");
}

TEST(ProviderContainerTest, SecureStoreProviderCanBeOverridden)
{
    ProviderContainer container;
    auto memory = std::make_shared<InMemorySecureCredentialStore>();
    container.overrideWithValue<SecureCredentialStore>(secureCredentialStoreProvider, memory);
    tarvo::test::awaitTask(container.read(secureCredentialStoreProvider).write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(memory->values().at(QStringLiteral("k")), QStringLiteral("v"));
}

namespace {
const Provider<Named> aProvider{[](ProviderRef& ref) {
    ref.onDispose([] { g_events.push_back("onDispose a 1"); });
    ref.onDispose([] { g_events.push_back("onDispose a 2"); });
    return std::make_shared<Named>("a");
}};
const Provider<Named> bProvider{[](ProviderRef&) { return std::make_shared<Named>("b"); }};
const Provider<Named> cOfAProvider{[](ProviderRef& ref) { return std::make_shared<Named>("c of " + ref.read(aProvider).name); }};
const Provider<Named> dOfCProvider{[](ProviderRef& ref) { return std::make_shared<Named>("d of " + ref.read(cOfAProvider).name); }};

int g_attempts = 0;
// Registers its clean-up before throwing, so the failed attempt leaves a callback for the
// container to deal with.
const Provider<Named> flakyProvider{[](ProviderRef& ref) -> std::shared_ptr<Named> {
    ref.onDispose([] { g_events.push_back("onDispose flaky"); });
    if (++g_attempts == 1)
        throw std::runtime_error("first attempt fails");
    return std::make_shared<Named>("flaky");
}};

// Declared ahead because loopA's factory names it. The factory bodies run on read, when both
// constants have been built.
extern const Provider<Named> loopB;
const Provider<Named> loopA{[](ProviderRef& ref) { return std::make_shared<Named>("loop " + ref.read(loopB).name); }, "loopA"};
const Provider<Named> loopB{[](ProviderRef& ref) { return std::make_shared<Named>("loop " + ref.read(loopA).name); }, "loopB"};
} // namespace

TEST(ProviderContainerTest, DisposesInReverseCreationOrderWithCallbacksNewestFirst)
{
    g_events.clear();
    {
        ProviderContainer container;
        container.read(aProvider);
        container.read(bProvider);
        container.read(cOfAProvider);
        // Forgets the create events, so what follows holds nothing but the disposal.
        g_events.clear();
        container.dispose();
        container.dispose();  // a second dispose does nothing
        EXPECT_THROW(container.read(bProvider), std::logic_error);
    }
    // Creation went a, b, c, so disposal goes c, b, a. The callbacks of a run newest first and
    // before the object itself is destroyed.
    const std::vector<std::string> expected{"dispose c of a", "dispose b", "onDispose a 2", "onDispose a 1", "dispose a"};
    EXPECT_EQ(g_events, expected);
}

TEST(ProviderContainerTest, InvalidationReachesEveryValueBuiltFromItAndNothingElse)
{
    g_events.clear();
    ProviderContainer container;
    container.read(aProvider);
    // Builds d and c on the a already held, which makes the creation order a, c, d, b.
    container.read(dOfCProvider);
    container.read(bProvider);
    g_events.clear();
    container.invalidate(aProvider);
    // b is the newest value of all yet is missing here, since it never read a.
    const std::vector<std::string> disposed{"dispose d of c of a", "dispose c of a", "onDispose a 2", "onDispose a 1",
                                            "dispose a"};
    EXPECT_EQ(g_events, disposed);
    EXPECT_TRUE(container.exists(bProvider));
    EXPECT_FALSE(container.exists(cOfAProvider));
    EXPECT_EQ(container.read(dOfCProvider).name, "d of c of a");
}

TEST(ProviderContainerTest, OverridesApplyPerContainerAndReplaceAValueAlreadyRead)
{
    g_events.clear();
    ProviderContainer plain;
    ProviderContainer overridden;
    EXPECT_EQ(overridden.read(cOfAProvider).name, "c of a");
    auto fake = std::make_shared<Named>("fake a");
    overridden.overrideWithValue(aProvider, fake);  // after a read: the old value and its dependents go
    EXPECT_EQ(overridden.read(cOfAProvider).name, "c of fake a");
    EXPECT_EQ(&overridden.read(aProvider), fake.get());
    EXPECT_EQ(plain.read(cOfAProvider).name, "c of a");
    overridden.dispose();
    EXPECT_EQ(fake.use_count(), 1);  // the container let go of the value it was given
}

TEST(ProviderContainerTest, AFailedFactoryIsRetriedAndItsCleanUpDropped)
{
    g_events.clear();
    g_attempts = 0;
    {
        ProviderContainer container;
        EXPECT_THROW(container.read(flakyProvider), std::runtime_error);
        EXPECT_FALSE(container.exists(flakyProvider));
        EXPECT_EQ(container.read(flakyProvider).name, "flaky");
    }
    // Both attempts register the callback but one event is expected, that of the value actually
    // built, run as the container leaves its scope.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "onDispose flaky"), 1);
}

TEST(ProviderContainerTest, ACycleIsReportedAndLeavesTheContainerUsable)
{
    ProviderContainer container;
    // loopA reads loopB, which reads loopA while that is still being built; without detection the
    // factories would recurse without end.
    EXPECT_THROW(container.read(loopA), std::logic_error);
    EXPECT_FALSE(container.exists(loopA));
    EXPECT_FALSE(container.exists(loopB));
    // Replacing one link breaks the circle, so the same container can now build loopA as "loop "
    // plus "end".
    container.overrideWith(loopB, [](ProviderRef&) { return std::make_shared<Named>("end"); });
    EXPECT_EQ(container.read(loopA).name, "loop end");
}
