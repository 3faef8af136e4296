#pragma once

class QLabel;

namespace tarvo {

// QLabel lines a plain text up by the text's own letters, so a Latin title, link or name in an
// Arabic screen sticks to the left. From this call on, a label that starts at the left starts
// where the screen's language starts its lines, also after a live switch of language. Centred or
// justified labels keep their alignment.
void followLayoutDirection(QLabel* label);

} // namespace tarvo
