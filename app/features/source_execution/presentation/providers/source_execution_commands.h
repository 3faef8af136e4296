#pragma once

#include "core/providers/provider_container.h"
#include "features/source_execution/data/source_execution_command_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tarvo {

// The command service of the home screen's source acceptances: the program's execution
// repository and admission gate, the destination preflight over a real write probe, and the
// given hand-over of each committed execution (its failures logged).
std::shared_ptr<SourceExecutionCommandService> sourceExecutionCommandServiceOf(ProviderContainer& container,
                                                                               std::function<void(QString executionId)> dispatch);

// A watched live stream is only caught while the program runs: an acceptance that watches one
// reads the start-at-login status anew, and a program that does not start at login asks the user
// to turn it on instead of telling the success.
struct LiveWatchStartup {
    // The status read anew; true when the program does not start at login.
    std::function<QCoro::Task<bool>()> refreshedDisabled;
    // The settings at their general section, where start at login is turned on.
    std::function<void()> openStartupSettings;
};
LiveWatchStartup liveWatchStartupOf(ProviderContainer& container);

// Whether any of the acceptances waits for a scheduled live stream.
bool acceptsLiveWatch(const QList<SourceExecutionAcceptance>& acceptances);

// True when the accepted executions watch a live stream and the program does not start at login
// (the status read anew); false at once when none watches.
QCoro::Task<bool> liveWatchNeedsStartup(LiveWatchStartup startup, bool watchesLive);

// Over the context: the prompt that opens the start-up settings when needsStartup, else the
// success text.
void showAcceptedExecutionsNotice(const LiveWatchStartup& startup, QWidget* context, bool needsStartup,
                                  const QString& successText);

} // namespace tarvo
