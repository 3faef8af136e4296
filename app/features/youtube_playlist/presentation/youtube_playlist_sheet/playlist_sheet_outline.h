#pragma once

#include <functional>

class QWidget;

namespace tarvo {

class KeptTexts;

// The sheet's first loading: under its title bar, the outline of the playlist face, part for part
// where the cover, the titles, the download options, the count row, the table header and the first
// rows will stand, under one shimmer.
QWidget* buildPlaylistInitialLoading(QWidget* parent, KeptTexts& texts, std::function<void()> close);

} // namespace tarvo
