/*
 * Gives each trim mode its lower-case text name.
 */
#include "features/player/domain/entities/trim_progress.h"

namespace tarvo {

QString trimModeName(TrimMode mode) { return mode == TrimMode::fast ? QStringLiteral("fast") : QStringLiteral("precise"); }

} // namespace tarvo
