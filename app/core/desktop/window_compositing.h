#pragma once

namespace tarvo {

// Whether the desktop composites its windows, so that a window's transparent pixels show what lies
// under it: always on Wayland; on X11 while a compositing manager holds the screen's
// "_NET_WM_CM_S<n>" selection. Without one, an X11 window's transparent pixels show as black, so a
// popup that paints its own shadow around itself falls back to a plain edge. Asked anew on each
// call: a compositing manager may start or stop while the program runs.
bool windowSystemComposites();

} // namespace tarvo
