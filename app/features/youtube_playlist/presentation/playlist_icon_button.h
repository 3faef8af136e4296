#pragma once

#include "core/widgets/app_icon.h"

#include <QToolButton>

namespace tarvo {

// The flat icon buttons of the playlist sheet and the execution dialog: the key as object name,
// the tooltip also read out by assistive technology.
inline QToolButton* playlistIconButton(const QString& key, const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), 20));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}

} // namespace tarvo
