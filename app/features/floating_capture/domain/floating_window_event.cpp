/*
 * Turns a method name and its loosely typed argument into one typed event, and tells which events
 * take the popup off the screen. Each field is read through a helper that separates an absent
 * value from a wrongly typed one: the first yields none, the second throws. The branch for the
 * method then decides whether an absent field makes the call invalid or gets a default.
 */
#include "features/floating_capture/domain/floating_window_event.h"

#include "core/errors/general_errors.h"

#include <QVariantMap>

namespace tarvo {

namespace {

bool isTextValue(const QVariant& value) { return value.typeId() == QMetaType::QString; }

// Accepts the numeric types by their stored type, without conversion, so the text "12" is not a
// number here even though QVariant could convert it.
bool isNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Absent or null: none; text: the text; anything else is the sender's fault.
std::optional<QString> eventText(const QVariantMap& map, const QString& key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->isNull())
        return std::nullopt;
    if (!isTextValue(*it))
        throw FormatException(QStringLiteral("\"") + key + QStringLiteral("\" is not text"));
    return it->toString();
}

// Follows the same rule as eventText for booleans: the number 1 or the text "true" throws instead
// of being converted.
std::optional<bool> eventFlag(const QVariantMap& map, const QString& key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->isNull())
        return std::nullopt;
    if (it->typeId() != QMetaType::Bool)
        throw FormatException(QStringLiteral("\"") + key + QStringLiteral("\" is not a boolean"));
    return it->toBool();
}

} // namespace

std::optional<FloatingWindowEvent> readFloatingWindowEvent(const QString& method, const QVariant& argument)
{
    // With an empty map, methods that require a field return none, while the menu requests and a
    // dismissal without a link still succeed.
    const QVariantMap map = argument.typeId() == QMetaType::QVariantMap ? argument.toMap() : QVariantMap();
    if (method == QLatin1String("onDownloadClicked")) {
        // All four fields are read before the link is checked, so a wrongly typed optional field
        // throws even when "url" is missing.
        const auto url = eventText(map, QStringLiteral("url"));
        const auto operationId = eventText(map, QStringLiteral("operationId"));
        const auto presetKey = eventText(map, QStringLiteral("presetKey"));
        const auto direct = eventFlag(map, QStringLiteral("directDownload"));
        if (!url)
            return std::nullopt;
        // An absent "directDownload" counts as true, which also keeps the popup on screen in
        // floatingWindowEventHidesPopup.
        return DownloadClicked{*url, operationId, presetKey, direct.value_or(true)};
    }
    if (method == QLatin1String("onSnoozeSelected")) {
        const auto name = eventText(map, QStringLiteral("duration"));
        if (!name)
            return std::nullopt;
        // The older name of the one-day snooze.
        if (*name == QLatin1String("untilEndOfDay"))
            return SnoozeSelected{SnoozeDuration::oneDay};
        const auto duration = snoozeDurationFromName(*name);
        if (!duration)
            return std::nullopt;
        return SnoozeSelected{*duration};
    }
    if (method == QLatin1String("onMenuOpenApp"))
        return MenuOpenAppRequested{};
    if (method == QLatin1String("onMenuOpenSettings"))
        return MenuOpenSettingsRequested{};
    if (method == QLatin1String("onPositionChanged")) {
        // The coordinates and monitor id are checked but not carried on, as PositionChanged has no
        // fields. A missing key gives an invalid QVariant, which fails both type tests.
        if (!isNumberValue(map.value(QStringLiteral("x"))) || !isNumberValue(map.value(QStringLiteral("y")))
            || !isTextValue(map.value(QStringLiteral("monitorId"))))
            return std::nullopt;
        return PositionChanged{};
    }
    if (method == QLatin1String("onPopupDismissed"))
        return PopupDismissed{eventText(map, QStringLiteral("url"))};
    if (method == QLatin1String("onThumbnailClicked") || method == QLatin1String("onOpenInAppClicked")) {
        const auto url = eventText(map, QStringLiteral("url"));
        if (!url)
            return std::nullopt;
        if (method == QLatin1String("onThumbnailClicked"))
            return ThumbnailClicked{*url};
        return OpenInAppClicked{*url};
    }
    if (method == QLatin1String("onOpenSavedFolder") || method == QLatin1String("onPlayFile")) {
        const auto path = eventText(map, QStringLiteral("path"));
        // An empty path is refused like a missing one; the links in the branches above are only
        // required to be present.
        if (!path || path->isEmpty())
            return std::nullopt;
        if (method == QLatin1String("onOpenSavedFolder"))
            return OpenSavedFolderClicked{*path};
        return PlayFileClicked{*path};
    }
    return std::nullopt;
}

bool floatingWindowEventHidesPopup(const FloatingWindowEvent& event)
{
    // A download is the one event whose answer depends on its content: directDownload true leaves
    // the popup up, false hides it.
    if (const auto* download = std::get_if<DownloadClicked>(&event))
        return !download->directDownload;
    // Thumbnail clicks, the settings request and position changes are not listed and so leave the
    // popup in place. A new event type does the same until it is added here.
    return std::holds_alternative<PlayFileClicked>(event) || std::holds_alternative<OpenSavedFolderClicked>(event)
        || std::holds_alternative<OpenInAppClicked>(event) || std::holds_alternative<PopupDismissed>(event)
        || std::holds_alternative<MenuOpenAppRequested>(event) || std::holds_alternative<SnoozeSelected>(event);
}

} // namespace tarvo
