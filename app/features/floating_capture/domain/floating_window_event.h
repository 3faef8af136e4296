#pragma once

#include "features/floating_capture/domain/snooze_duration.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

namespace tarvo {

// What the popup's calls become in the main window, one record per accepted call.
struct DownloadClicked {
    QString url;
    std::optional<QString> operationId;
    // Carried along with the request; no decision reads it.
    std::optional<QString> presetKey;
    bool directDownload = true;
    bool operator==(const DownloadClicked&) const = default;
};
struct SnoozeSelected {
    SnoozeDuration duration = SnoozeDuration::thirtyMinutes;
    bool operator==(const SnoozeSelected&) const = default;
};
struct MenuOpenAppRequested {
    bool operator==(const MenuOpenAppRequested&) const = default;
};
struct MenuOpenSettingsRequested {
    bool operator==(const MenuOpenSettingsRequested&) const = default;
};
struct PositionChanged {
    bool operator==(const PositionChanged&) const = default;
};
struct PopupDismissed {
    std::optional<QString> url;
    bool operator==(const PopupDismissed&) const = default;
};
struct ThumbnailClicked {
    QString url;
    bool operator==(const ThumbnailClicked&) const = default;
};
struct OpenInAppClicked {
    QString url;
    bool operator==(const OpenInAppClicked&) const = default;
};
struct OpenSavedFolderClicked {
    QString path;
    bool operator==(const OpenSavedFolderClicked&) const = default;
};
struct PlayFileClicked {
    QString path;
    bool operator==(const PlayFileClicked&) const = default;
};

using FloatingWindowEvent =
    std::variant<DownloadClicked, SnoozeSelected, MenuOpenAppRequested, MenuOpenSettingsRequested, PositionChanged,
                 PopupDismissed, ThumbnailClicked, OpenInAppClicked, OpenSavedFolderClicked, PlayFileClicked>;

// The event a call from the popup delivers; none for a method the main window does not handle or
// an argument that fails its checks (an argument that is no map reads as an empty map). A field
// of the wrong type throws FormatException.
std::optional<FloatingWindowEvent> readFloatingWindowEvent(const QString& method, const QVariant& argument);

// Whether the main window, besides delivering the event, takes the popup off the screen itself.
bool floatingWindowEventHidesPopup(const FloatingWindowEvent& event);

} // namespace tarvo
