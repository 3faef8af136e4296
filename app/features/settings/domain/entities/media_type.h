#pragma once

#include "core/utils/enum_names.h"

namespace tarvo {

// The media kind of a Quality or GalleryItem; stored by name.
enum class MediaType { video, audio, image, subtitle };

inline constexpr std::array<EnumName<MediaType>, 4> kMediaTypeNames{{
    {MediaType::video, "video"},
    {MediaType::audio, "audio"},
    {MediaType::image, "image"},
    {MediaType::subtitle, "subtitle"},
}};

inline QString toDbString(MediaType type) { return enumName(kMediaTypeNames, type); }
// Video for any name that is not one of the four.
inline MediaType mediaTypeFromDbString(QStringView text)
{
    return enumFromName(kMediaTypeNames, text).value_or(MediaType::video);
}

} // namespace tarvo
