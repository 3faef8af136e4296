#pragma once

#include <QLayout>
#include <QWidget>

namespace tarvo {

// Empties a layout that is rebuilt in place: its widgets (also those of nested layouts) are hidden
// at once and deleted from the event loop, since one of them may be the sender of the signal that
// asked for the rebuild.
inline void resetLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            resetLayout(inner);
        delete item;
    }
}

} // namespace tarvo
