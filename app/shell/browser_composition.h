#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/video_platform.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

#include <memory>

class QWidget;

namespace tarvo {

// The browser destination the shell mounts the first time the browser is opened.
QWidget* makeBrowserDestination(ProviderContainer& container, QWidget* parent);

// The sign-in the browser offers when an analysis failed for want of a signed-in user, over the
// context; answers whether the user signed in.
std::function<QCoro::Task<bool>(VideoPlatform, QString)> browserLoginDialogOf(ProviderContainer& container,
                                                                           QPointer<QWidget> context);

struct DownloadConfig;
class SettingsNotifier;

// After a browser download started from the sheet: a config that asks to be kept as the global
// defaults updates them, the selection first, then each preference it sets; nothing without overrides.
QCoro::Task<> saveBrowserChoiceAsDefault(std::shared_ptr<SettingsNotifier> settings, DownloadConfig config);

} // namespace tarvo
