#pragma once

#include "core/utils/source_input_hint.h"

#include <QString>

namespace tarvo {

// The home input as the download start switches on it.
enum class SmartInputType { empty, multipleUrls, singleVideo, playlist, channel, searchKeyword, unsupportedUrl };

// Decides what an input is (nothing, several links, words to search, one media link, a channel or
// author page, a collection, or a link that cannot be taken) before anything else happens to it.
// Pure: no network, no disk; never fails.
class UrlClassifierService {
public:
    static SourceInputHint classifySource(const QString& input);
    static SmartInputType classify(const QString& input);
};

QString smartInputTypeName(SmartInputType type);

} // namespace tarvo
