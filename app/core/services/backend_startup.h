#pragma once

#include "core/services/ticket_poll_service.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

class ProviderContainer;
class PreferencesStore;

// What the entry point does for telemetry before anything can report: drops the retired ping
// preferences, makes the switch from the stored opt-in, makes the reporter (backend crash reports),
// keeps the reporter following the switch, installs the log scrubber and puts both into the
// container. Call before the first read of the providers involved.
void installTelemetry(ProviderContainer& container, const std::shared_ptr<PreferencesStore>& preferences);

// The backend part of start-up: credentials move into the secure store, the device registers when
// no API key is stored (a failed registration ends this for the launch), a heartbeat is sent, the
// ticket poll starts, flags, remote configuration and announcements are loaded, and the backend
// service is handed to the error reporter. Answers the ticket poll it started (none when the
// registration failed).
QCoro::Task<std::shared_ptr<TicketPollService>> runBackendStartup(ProviderContainer& container,
                                                                  TicketPollService::Notify notify);

} // namespace tarvo
