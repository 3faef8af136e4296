#pragma once

#include <QWidget>

namespace tarvo {

// An empty square of one extent: spaces children in a row and in a column alike.
class Gap : public QWidget {
    Q_OBJECT
public:
    explicit Gap(int extent, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(extent, extent); }
};

} // namespace tarvo
