/*
 * Builds the two pop-up menus of the video controls and runs them at the pointer. Each call makes
 * a fresh menu on the stack, reads the current state from the container to set labels and ticks,
 * and blocks in exec() until the menu closes. A chosen entry acts through a callback, or for the
 * aspect ratio by writing its provider. Ticks are not kept between openings; the next call reads
 * them anew.
 */
#include "features/player/presentation/widgets/video_controls/menus.h"

#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "features/player/presentation/providers/player_providers.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QMenu>

#include <utility>

namespace tarvo {

void execVideoSettingsMenu(QWidget* parent, ProviderContainer& container, const std::function<void(double)>& changeSpeed)
{
    QMenu menu(parent);
    // Section headings are ordinary actions, bold and disabled so that they cannot be chosen.
    auto heading = [&menu](const QString& text) {
        QAction* action = menu.addAction(text);
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
        action->setEnabled(false);
    };
    heading(l10n(QStringLiteral("player.playbackSpeed")));
    const double speed = container.read(playbackSpeedProvider).value();
    // Each speed as written for it; normal speed by its name.
    const std::pair<double, const char*> speeds[] = {{0.25, "0.25x"}, {0.5, "0.5x"}, {0.75, "0.75x"}, {1.0, nullptr},
                                                     {1.25, "1.25x"}, {1.5, "1.5x"}, {2.0, "2.0x"}};
    // A null text selects the translated name, so 1.0 shows as the normal speed while 1.25 shows
    // as "1.25x".
    for (const auto& [value, written] : speeds) {
        const QString label = written ? QString::fromLatin1(written) : l10n(QStringLiteral("player.speedNormal"));
        QAction* action = menu.addAction(label);
        action->setCheckable(true);
        // Exact comparison works because all the listed speeds have exact binary values. A current
        // speed between them, such as 1.1, leaves every entry unticked; an added speed like 1.1
        // would match only the identical double.
        action->setChecked(speed == value);
        // The copy value = value is needed because a lambda cannot portably capture a structured
        // binding by name in C++17.
        QObject::connect(action, &QAction::triggered, parent, [changeSpeed, value = value] { changeSpeed(value); });
    }
    menu.addSeparator();
    heading(l10n(QStringLiteral("player.aspectRatio")));
    const AspectRatioMode mode = container.read(aspectRatioModeProvider).value();
    const std::pair<AspectRatioMode, const char*> modes[] = {{AspectRatioMode::fit, "player.aspectFit"},
                                                             {AspectRatioMode::fill, "player.aspectFill"},
                                                             {AspectRatioMode::stretch, "player.aspectStretch"},
                                                             {AspectRatioMode::original, "player.aspectOriginal"}};
    for (const auto& [value, key] : modes) {
        QAction* action = menu.addAction(l10n(QString::fromLatin1(key)));
        action->setCheckable(true);
        action->setChecked(mode == value);
        QObject::connect(action, &QAction::triggered, parent,
                         [&container, value = value] { container.read(aspectRatioModeProvider).set(value); });
    }
    menu.exec(QCursor::pos());
}

void execVideoOverflowMenu(QWidget* parent, ProviderContainer& container, const VideoOverflowActions& actions)
{
    QMenu menu(parent);
    const bool a = container.read(abRepeatPointAProvider).value().has_value();
    const bool b = container.read(abRepeatPointBProvider).value().has_value();
    // The label names the step the next click takes: no A offers setting A, A alone offers setting
    // B, both offer clearing. The tests follow the order of
    // VideoSectionController::toggleAbRepeatPoint(), so keep the two in step.
    QAction* ab = menu.addAction(l10n(!a ? QStringLiteral("player.abSetPointA") : (!b ? QStringLiteral("player.abSetPointB") : QStringLiteral("player.abClear"))));
    ab->setCheckable(true);
    // Ticked from the moment A is set, before B completes the loop.
    ab->setChecked(a);
    QObject::connect(ab, &QAction::triggered, parent, actions.toggleAbRepeatPoint);
    const bool trim = container.read(isTrimModeProvider).value();
    QAction* trimAction = menu.addAction(l10n(trim ? QStringLiteral("player.exitTrimMode") : QStringLiteral("player.trimVideo")));
    trimAction->setCheckable(true);
    trimAction->setChecked(trim);
    QObject::connect(trimAction, &QAction::triggered, parent, actions.toggleTrimMode);
    if (actions.toggleEdit) {
        QAction* edit = menu.addAction(l10n(QStringLiteral("player.controls.editTooltip")));
        edit->setCheckable(true);
        edit->setChecked(actions.editMode);
        QObject::connect(edit, &QAction::triggered, parent, actions.toggleEdit);
    }
    QAction* cinema = menu.addAction(l10n(QStringLiteral("player.controls.cinemaModeTooltip")));
    cinema->setCheckable(true);
    cinema->setChecked(container.read(cinemaModeProvider).value());
    // The entry is there even when no function was given; a click then does nothing.
    QObject::connect(cinema, &QAction::triggered, parent, [toggle = actions.toggleCinemaMode] {
        if (toggle)
            toggle();
    });
    QAction* info = menu.addAction(l10n(QStringLiteral("mediaInfo.title")));
    QObject::connect(info, &QAction::triggered, parent, actions.showMediaInfo);
    menu.exec(QCursor::pos());
}

} // namespace tarvo
