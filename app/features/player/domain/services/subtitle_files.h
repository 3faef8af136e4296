#pragma once

#include "features/player/domain/entities/external_subtitle.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// The subtitle side of a video: files beside it and the names its tracks show.
class SubtitleFiles {
public:
    // The language name of a two-letter code ("en" -> English), none when the table has no entry.
    static QString languageName(const QString& code);
    // The entry for one file name beside a video whose name without extension is baseName; none
    // when the name does not start with it or does not end in a subtitle extension.
    static std::optional<ExternalSubtitle> fromFileName(const QString& folder, const QString& fileName, const QString& baseName);
    // Regular files of the folder (links and subfolders are passed over), in the order the file
    // system lists them. Stops, answering none, as soon as keepGoing says so.
    static std::optional<QList<ExternalSubtitle>> scan(const QString& folder, const QString& baseName,
                                                       const std::function<bool()>& keepGoing);

    // A three-letter track language as a name ("ENG" -> English); an unknown code as given.
    static QString isoToLanguageName(const QString& code);
    // "English (eng)", else the title, else "Track " + (index + 1).
    static QString audioTrackLabel(const QString& language, const QString& title, int index);
};

} // namespace tarvo
