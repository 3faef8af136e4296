#pragma once

#include "core/providers/provider_container.h"

class QWidget;

namespace tarvo {

// The converter destination over the queue, the studio's stored state, the finished downloads
// and the player.
QWidget* makeStudioDestination(ProviderContainer& container, QWidget* parent);

} // namespace tarvo
