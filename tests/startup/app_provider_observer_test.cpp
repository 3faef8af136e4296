/*
 * Reads providers whose factories throw and checks that the failure reaches the app log while the
 * caller still gets the exception. The four providers at the top are the inputs: two fail by
 * themselves, one fails through a dependency and one succeeds. Each table row runs with its own
 * temporary environment and container, and the observer is installed before the read because it
 * has to be in place when the factory throws.
 */
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "startup/startup_providers.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;

namespace {

struct Value {
    int n = 0;
};

const Provider<Value> failingNamedProvider{
    [](ProviderRef&) -> std::shared_ptr<Value> { throw std::runtime_error("settings file unreadable"); }, "failingNamedProvider"};
const Provider<Value> failingUnnamedProvider{
    [](ProviderRef&) -> std::shared_ptr<Value> { throw std::runtime_error("no window yet"); }};
// The inner read throws before the addition, so no Value is made here and the exception leaves
// through both factories. That is why one read yields two log lines.
const Provider<Value> readsFailingProvider{
    [](ProviderRef& ref) { return std::make_shared<Value>(Value{ref.read(failingNamedProvider).n + 1}); }, "readsFailingProvider"};
const Provider<Value> healthyProvider{[](ProviderRef&) { return std::make_shared<Value>(Value{7}); }, "healthyProvider"};

class AppProviderObserver : public tarvo::test::TempEnvTest {};

} // namespace

TEST_F(AppProviderObserver, LogsEveryProviderThatFailsAndPassesTheErrorOn)
{
    struct Case {
        const Provider<Value>* provider;
        QStringList logged; // lines that must be in the log afterwards
    };
    const QList<Case> cases{
        {&failingNamedProvider, {QStringLiteral("Provider failingNamedProvider failed"), QStringLiteral("settings file unreadable")}},
        // Without a name the provider's type stands in for it.
        {&failingUnnamedProvider, {QStringLiteral("Provider tarvo::Provider<(anonymous namespace)::Value> failed"),
                                   QStringLiteral("no window yet")}},
        // A provider built on a failing one fails too, and both are named.
        {&readsFailingProvider,
         {QStringLiteral("Provider failingNamedProvider failed"), QStringLiteral("Provider readsFailingProvider failed")}},
    };
    for (const Case& c : cases) {
        // A new environment for each row keeps the lines of one row from satisfying the next,
        // since failingNamedProvider is expected in two rows.
        tarvo::test::TempEnvironment fresh;
        ProviderContainer container;
        installAppProviderObserver(container);
        EXPECT_THROW(container.read(*c.provider), std::runtime_error) << c.provider->name();
        const QString logs = appLogger().getRecentLogs(200);
        for (const QString& line : c.logged)
            EXPECT_TRUE(logs.contains(line)) << line.toStdString() << "\n" << logs.toStdString();
    }

    // A provider that comes up writes nothing, and a container without the observer stays quiet.
    tarvo::test::TempEnvironment fresh;
    {
        ProviderContainer container;
        installAppProviderObserver(container);
        EXPECT_EQ(container.read(healthyProvider).n, 7);
    }
    {
        ProviderContainer plain;
        EXPECT_THROW(plain.read(failingNamedProvider), std::runtime_error);
    }
    // Searches for the common start of the failure lines, so one check covers both blocks above.
    EXPECT_FALSE(appLogger().getRecentLogs(200).contains(QStringLiteral("Provider ")));
}
