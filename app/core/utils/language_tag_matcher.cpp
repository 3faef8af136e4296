#include "core/utils/language_tag_matcher.h"

#include <QStringList>

namespace tarvo {

bool LanguageTagMatcher::matches(const QString& trackTag, const std::optional<QString>& wantedTag)
{
    const QString wanted = wantedTag.value_or(QString()).trimmed().toLower();
    if (wanted.isEmpty())
        return false;
    const QString track = trackTag.trimmed().toLower();
    if (track == wanted)
        return true;
    const QStringList a = track.split(QLatin1Char('-'));
    const QStringList b = wanted.split(QLatin1Char('-'));
    return a.first() == b.first() && (a.size() == 1 || b.size() == 1);
}

} // namespace tarvo
