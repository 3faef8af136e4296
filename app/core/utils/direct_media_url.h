#pragma once

#include <QString>

namespace tarvo {

// A link whose path ends in a media file or stream manifest extension (the query is not read):
// such a link is the media itself, never an article about it.
bool looksLikeDirectMediaUrl(const QString& url);

} // namespace tarvo
