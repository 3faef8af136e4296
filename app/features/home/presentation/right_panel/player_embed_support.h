#pragma once

// What the right panel's player files share: the hand-over's parties (the full player screens and
// the panel's notifier), the waits and limits of its start, and how it runs a command on a player
// that may have gone. Only the player_embed_*.cpp files include this.

#include "core/utils/clock.h"
#include "features/player/presentation/providers/player_screens.h"
#include "features/player/presentation/providers/right_panel_notifier.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace tarvo {

class ShellMediaPlayer;

inline constexpr std::chrono::milliseconds kEmbedRetryDelay{180};
inline constexpr std::chrono::milliseconds kEmbedResumeSettle{90};
inline constexpr std::chrono::milliseconds kEmbedProgressEvery{5000};

QCoro::Task<> waitOnEmbedClock(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay);
QCoro::Task<> guardedEmbedStep(QCoro::Task<> step, const char* stage, std::chrono::milliseconds limit, std::shared_ptr<Clock> clock);
QString embedErrorText(const std::exception& e);
// Runs a control command on a player that may have gone; only a disposed player's error is swallowed.
void runEmbedCommand(QObject* owner, QCoro::Task<> task, std::function<void()> after = {});
QCoro::Task<> safeEmbedCall(std::shared_ptr<ShellMediaPlayer> player, std::function<QCoro::Task<>(ShellMediaPlayer&)> command);

} // namespace tarvo
