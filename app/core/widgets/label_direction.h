#pragma once

class QLabel;

namespace tarvo {

// QLabel lines a plain text up by the text's own letters, so a Latin title, link or name in an
// Arabic screen sticks to the left. From this call on, a label that starts at the left starts
// where the screen's language starts its lines, also after a live switch of language. Centred or
// justified labels keep their alignment.
void followLayoutDirection(QLabel* label);
// The same for a label that ends its lines where the screen's language ends them (a size or a
// count at the end of a row): at the right in a left-to-right screen, at the left in Arabic.
void followLayoutDirectionToLineEnd(QLabel* label);

} // namespace tarvo
