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

// The sign-in offered when the browser's analysis or the home screen's download failed for want of
// a signed-in user: it first says what signing in does and keeps. Over the context (the active
// window without one); answers whether the user signed in.
std::function<QCoro::Task<bool>(VideoPlatform, QString)> explainedLoginDialogOf(ProviderContainer& container,
                                                                           QPointer<QWidget> context);

struct DownloadConfig;
class SettingsNotifier;

// After a browser download started from the sheet: a config that asks to be kept as the global
// defaults updates them, the selection first, then each preference it sets; nothing without overrides.
QCoro::Task<> saveBrowserChoiceAsDefault(std::shared_ptr<SettingsNotifier> settings, DownloadConfig config);

} // namespace tarvo
