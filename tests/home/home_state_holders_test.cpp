/*
 * Checks two small state holders directly, without widgets: how often the error holder signals,
 * and that the batch draft is kept by its container.
 */
#include "features/home/presentation/history/home_state_holders.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(HomeStateHolders, TheUrlFieldErrorAnnouncesEveryShowButNoIdleClear)
{
    UrlFieldErrorNotifier error;
    int announced = 0;
    QObject::connect(&error, &UrlFieldErrorNotifier::stateChanged, [&] { ++announced; });
    error.clear();
    EXPECT_EQ(announced, 0);
    error.show("That link cannot be downloaded");
    error.show("That link cannot be downloaded");
    // The same message twice still counts as two announcements, so equal values are not merged.
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(error.state(), UrlFieldError{"That link cannot be downloaded"});
    error.clear();
    EXPECT_EQ(announced, 3);
    EXPECT_FALSE(error.state());
}

TEST(HomeStateHolders, TheBatchDraftOutlivesTheDialog)
{
    ProviderContainer container;
    auto& draft = container.read(batchUrlDraftProvider);
    draft.set("https://a.test\nhttps://b.test");
    // A second read from the same container must find the text set through the first.
    EXPECT_EQ(container.read(batchUrlDraftProvider).value(), "https://a.test\nhttps://b.test");
}

} // namespace
