#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>

#include <memory>

class QWidget;

namespace tarvo {

// The browser destination the shell mounts the first time the browser is opened.
QWidget* makeBrowserDestination(ProviderContainer& container, QWidget* parent);

struct DownloadConfig;
class SettingsNotifier;

// After a browser download started from the sheet: a config that asks to be kept as the global
// defaults updates them, the selection first, then each preference it sets; nothing without overrides.
QCoro::Task<> saveBrowserChoiceAsDefault(std::shared_ptr<SettingsNotifier> settings, DownloadConfig config);

} // namespace tarvo
