// The playlist preset selector over a window: it keeps 32 from the window's edges, at most 460
// wide, its height the window's less 64 within 360 to 540.
#include "features/youtube_playlist/presentation/playlist_preset_selector_dialog.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(PlaylistPresetSelector, ItKeepsItsDistanceFromTheWindow)
{
    for (const auto& [window, expected] : {std::pair{QSize(480, 500), QSize(416, 436)}, std::pair{QSize(1200, 900), QSize(460, 540)},
                                           std::pair{QSize(900, 380), QSize(460, 360)}}) {
        QWidget main;
        main.resize(window);
        PlaylistPresetSelectorDialog dialog(FormatPresetExtended{}, QStringLiteral("/music"), {}, &main);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.size(), expected) << window.width() << "x" << window.height();
    }
}

} // namespace
} // namespace tarvo
