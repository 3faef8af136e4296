#include "core/platform/shell_media_player.h"

namespace tarvo {

bool isDisposedPlayerError(const QString& error)
{
    return error.contains(QLatin1String("[Player] has been disposed")) || error.contains(QLatin1String("Player has been disposed"));
}

} // namespace tarvo
