/*
 * Checks where a popup window is put, using made-up display lists, a fake clock and the
 * preferences store of a temporary environment. A test passes displays to the fixture, which
 * builds a new placement over the same window and store, so a position saved by one placement is
 * read by the next. The popup counts as 300 by 420, which makes the default corner on the single
 * display 1920 - 300 - 24 = 1596 and 1040 - 420 - 24 = 596.
 */
#include "core/storage/preferences_store.h"
#include "features/floating_capture/data/shared_preferences_window_position_store.h"
#include "features/floating_capture/presentation/popup_placement.h"

#include "popup_test_support.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace std::chrono_literals;

class PopupPlacementTest : public test::TempEnvTest {
protected:
    void SetUp() override { MethodChannel::resetAll(); }

    PopupPlacement& placement(PopupDisplays displays)
    {
        // Kept in a member because the placement reads the displays through a callback that
        // captures this fixture, not from the argument.
        m_displays = std::move(displays);
        // Replaces the placement of an earlier call, so a reference returned before must not be
        // used any more.
        m_placement = std::make_unique<PopupPlacement>(&window, 0, store, clock, [this] { return m_displays; });
        return *m_placement;
    }
    QPoint placeWith(PopupDisplays displays, std::vector<QRectF> avoid = {})
    {
        test::awaitTask(placement(std::move(displays)).restoreSavedPosition(std::move(avoid)));
        return window.pos();
    }
    // The raw JSON text under the store's key, empty while nothing has been saved.
    std::optional<QString> stored() const
    {
        return PreferencesStore::instance()->getString(SharedPreferencesWindowPositionStore::kKey);
    }

    // Declared ahead of the placement that holds its address, so it is destroyed after it.
    QWidget window;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<WindowPositionStore> store =
        std::make_shared<SharedPreferencesWindowPositionStore>(PreferencesStore::instance());
    PopupDisplays m_displays;
    std::unique_ptr<PopupPlacement> m_placement;
};

const QRectF kWorkArea(0, 0, 1920, 1040);
const PopupDisplays kOneDisplay{std::vector<QRectF>{kWorkArea}, kWorkArea};

TEST_F(PopupPlacementTest, TheFirstStartGoesTwentyFourPixelsInFromTheBottomRightOfTheWorkArea)
{
    EXPECT_EQ(placeWith(kOneDisplay), QPoint(1920 - 300 - 24, 1040 - 420 - 24));
    // A work area that does not start at the origin.
    const QRectF shifted(1920, 40, 1280, 984);
    // The far corner is 1920 + 1280 = 3200 across and 40 + 984 = 1024 down; 324 and 444 are the
    // popup's size plus the margin.
    EXPECT_EQ(placeWith({std::vector<QRectF>{kWorkArea, shifted}, shifted}), QPoint(3200 - 324, 1024 - 444));
    // No primary display and nothing saved: the window stays where it is.
    window.move(5, 6);
    EXPECT_EQ(placeWith({std::vector<QRectF>{kWorkArea}, std::nullopt}), QPoint(5, 6));
}

TEST_F(PopupPlacementTest, ASavedPositionIsUsedOnlyWhileTheWholePopupLiesOnADisplay)
{
    // At x 1621 the right edge would be 1921, one more than the display has. Each unusable text
    // leads to the default corner.
    const struct {
        const char* stored;
        QPoint expected;
    } cases[] = {
        {R"({"x":100.0,"y":200.0})", QPoint(100, 200)},
        // One pixel past the right edge of every display.
        {R"({"x":1621.0,"y":200.0})", QPoint(1596, 596)},
        {R"({"x":"10","y":20})", QPoint(1596, 596)},
        {R"({"x":10})", QPoint(1596, 596)},
        {R"(not json)", QPoint(1596, 596)},
        {R"([1,2])", QPoint(1596, 596)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PreferencesStore::instance()->setString(SharedPreferencesWindowPositionStore::kKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(placeWith(kOneDisplay), c.expected);
    }
    // Displays that cannot be listed: the saved position counts as on screen.
    PreferencesStore::instance()->setString(SharedPreferencesWindowPositionStore::kKey, R"({"x":5000,"y":5000})");
    EXPECT_EQ(placeWith({std::nullopt, kWorkArea}), QPoint(5000, 5000));
}

TEST_F(PopupPlacementTest, APictureInPictureWindowOverTheCornerMovesThePopupClearOfIt)
{
    const QRectF pip(1500, 700, 400, 300);
    const QPoint placed = placeWith(kOneDisplay, {pip});
    // The column stays at 1596; the popup rises until its bottom edge, 268 + 420 = 688, is 12
    // above the rectangle's top.
    EXPECT_EQ(placed, QPoint(1596, 700 - 420 - 12));
    EXPECT_FALSE(QRectF(QPointF(placed), QSizeF(300, 420)).intersects(pip));
    // A rectangle elsewhere changes nothing.
    EXPECT_EQ(placeWith(kOneDisplay, {QRectF(0, 0, 200, 200)}), QPoint(1596, 596));
}

TEST_F(PopupPlacementTest, ThePlacementsOwnMoveIsNotStoredAndAUserMoveAfterHalfASecondIs)
{
    // Right after a restore the next move counts as the placement's own.
    PopupPlacement& p = placement(kOneDisplay);
    test::awaitTask(p.restoreSavedPosition({}));
    EXPECT_TRUE(p.suppressNextMovePersist());
    p.onWindowMoved();
    EXPECT_FALSE(stored());

    test::awaitTask(p.restoreSavedPosition({}));
    // Exactly 500 ms is already late enough for a move to count as the user's.
    clock->advance(500ms);
    EXPECT_FALSE(p.suppressNextMovePersist());
    window.move(321, 123);
    p.onWindowMoved();
    EXPECT_EQ(stored(), QString(R"({"x":321,"y":123})"));
    // It survives a restart: the next placement reads it back.
    EXPECT_EQ(placeWith(kOneDisplay), QPoint(321, 123));
    const auto read = test::awaitTask(store->read());
    EXPECT_EQ(read, (WindowPosition{321, 123}));
    EXPECT_EQ(read->toString(), "WindowPosition(x: 321, y: 123)");
}

} // namespace
} // namespace tarvo
