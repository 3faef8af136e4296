#pragma once

#include "core/desktop/notification_service.h"
#include "core/desktop/power_event_service.h"
#include "core/desktop/tray_service.h"
#include "core/providers/provider_container.h"

namespace tarvo {

// The desktop's notification and tray services of the root container. Each lives for the whole
// process, so the container only lends it; tests override these with services of their own.
inline const Provider<NotificationService> notificationServiceProvider{
    [](ProviderRef&) { return std::shared_ptr<NotificationService>(&NotificationService::instance(), [](NotificationService*) {}); },
    "notificationServiceProvider"};

inline const Provider<TrayService> trayServiceProvider{
    [](ProviderRef&) { return std::shared_ptr<TrayService>(&TrayService::instance(), [](TrayService*) {}); },
    "trayServiceProvider"};

inline const Provider<PowerEventService> powerEventServiceProvider{
    [](ProviderRef&) { return std::shared_ptr<PowerEventService>(&PowerEventService::instance(), [](PowerEventService*) {}); },
    "powerEventServiceProvider"};

} // namespace tarvo
