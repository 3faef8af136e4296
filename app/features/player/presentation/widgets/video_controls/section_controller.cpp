/*
 * Turns the A-B repeat and trim commands into changes of shared provider values and calls on the
 * player. It keeps no section state of its own: each method reads the points, the mode and the
 * playhead from the container, so whatever else reads those providers sees the same section. A-B
 * repeat also reports through the feedback callback and brings up the controls, while trim mode
 * works without messages.
 */
#include "features/player/presentation/widgets/video_controls/section_controller.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/localization.h"
#include "core/platform/shell_media_player.h"
#include "core/providers/provider_container.h"
#include "core/utils/formatters.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/widgets/player_commands.h"

namespace tarvo {

// Both callbacks are called without a check for empty, so pass real functions.
VideoSectionController::VideoSectionController(ProviderContainer& container, std::shared_ptr<ShellMediaPlayer> player,
                                               std::function<void(const QString&)> feedback, std::function<void()> showControls)
    : m_container(container), m_player(std::move(player)), m_feedback(std::move(feedback)), m_showControls(std::move(showControls))
{
}

void VideoSectionController::toggleAbRepeatPoint()
{
    auto& a = m_container.read(abRepeatPointAProvider);
    auto& b = m_container.read(abRepeatPointBProvider);
    const std::chrono::milliseconds position = m_container.read(playerPositionProvider).value();
    if (!a.value()) {
        a.set(position);
        m_feedback(QStringLiteral("A: ") + leftToRightRun(Formatters::formatDuration(position)));
    } else if (!b.value()) {
        // B must lie strictly after A. With A at 5000 ms, a playhead at 5000 is refused and A
        // stays; at 8000, B becomes 8000 and playback goes back to 5000.
        if (*a.value() >= position) {
            m_feedback(l10n(QStringLiteral("player.abLaterB")));
            return;
        }
        b.set(position);
        m_feedback(l10n(QStringLiteral("player.abPointB"), {{QStringLiteral("time"), leftToRightRun(Formatters::formatDuration(position))}}));
        const qint64 target = a.value()->count();
        runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
        // The position is written as well as sought, so a reader of the provider finds A here
        // rather than the playhead that has just become B.
        m_container.read(playerPositionProvider).set(*a.value());
    } else {
        clearAbRepeat();
        // clearAbRepeat() has already shown the controls, so returning here avoids a second call.
        return;
    }
    m_showControls();
}

void VideoSectionController::clearAbRepeat()
{
    m_container.read(abRepeatPointAProvider).set(std::nullopt);
    m_container.read(abRepeatPointBProvider).set(std::nullopt);
    m_feedback(l10n(QStringLiteral("player.abCleared")));
    m_showControls();
}

void VideoSectionController::toggleTrimMode()
{
    ValueHolder<bool>& trim = m_container.read(isTrimModeProvider);
    // Leaving drops both marks, so they do not carry over to the next session. The player is left
    // as it is: paused on entry, it is not resumed here.
    if (trim.value()) {
        trim.set(false);
        m_container.read(trimStartProvider).set(std::nullopt);
        m_container.read(trimEndProvider).set(std::nullopt);
        return;
    }
    trim.set(true);
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.pause(); });
    m_container.read(showControlsProvider).set(true);
}

void VideoSectionController::markTrimIn()
{
    m_container.read(trimStartProvider).set(m_container.read(playerPositionProvider).value());
}

void VideoSectionController::markTrimOut()
{
    m_container.read(trimEndProvider).set(m_container.read(playerPositionProvider).value());
}

void VideoSectionController::previewTrim()
{
    const auto in = m_container.read(trimStartProvider).value();
    // Without an in point there is nowhere to start, so the player is left alone.
    if (!in)
        return;
    const qint64 target = in->count();
    runOnPlayer(m_player, [target](ShellMediaPlayer& p) { return p.seek(target); });
    runOnPlayer(m_player, [](ShellMediaPlayer& p) { return p.play(); });
}

void VideoSectionController::resetTrim()
{
    // Clears the marks but stays in trim mode, unlike toggleTrimMode().
    m_container.read(trimStartProvider).set(std::nullopt);
    m_container.read(trimEndProvider).set(std::nullopt);
}

} // namespace tarvo
