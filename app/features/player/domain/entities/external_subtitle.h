#pragma once

#include <QString>

namespace tarvo {

// A subtitle file lying beside a video: "Clip.en.srt" gives language code en, label English and
// extension srt; a name without a language part is labelled "Subtitle".
struct ExternalSubtitle {
    QString path;
    QString languageCode;
    QString label;
    QString extension;

    bool operator==(const ExternalSubtitle&) const = default;
};

} // namespace tarvo
