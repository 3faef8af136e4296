#pragma once

namespace tarvo {

// How the video picture fits its box.
enum class AspectRatioMode { fit, fill, stretch, original };

} // namespace tarvo
