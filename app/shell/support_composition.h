#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_entity.h"

#include <functional>

class QWidget;

namespace tarvo {

// Fills what the support screen takes from the queue, the settings, the tools and the browser.
void bindSupport(ProviderContainer& root);
QWidget* makeSupportDestination(ProviderContainer& root, Brand brand, QWidget* parent);

} // namespace tarvo
