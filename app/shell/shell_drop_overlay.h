#pragma once

#include "core/theme/color_scheme.h"

#include <QWidget>

class QLabel;

namespace tarvo {

// What lies over the whole window while links or text files are dragged over it: a tinted wash
// and a card with the download mark and the hint. It lets the pointer through to the window.
class ShellDropOverlay : public QWidget {
public:
    explicit ShellDropOverlay(QWidget* host);

    // Shown over the host in the scheme's primary colour.
    void showOver(const AppColorScheme& scheme);
    // The hint in the language of the moment.
    void retranslate();

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace tarvo
