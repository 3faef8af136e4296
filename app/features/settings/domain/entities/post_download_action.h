#pragma once

#include "core/utils/enum_names.h"

namespace tarvo {

// What to do with a finished download's file; a setting stored by name.
enum class PostDownloadAction { none, openFile, openFolder, moveToFolder, deleteAfterMove };

inline constexpr std::array<EnumName<PostDownloadAction>, 5> kPostDownloadActionNames{{
    {PostDownloadAction::none, "none"},
    {PostDownloadAction::openFile, "openFile"},
    {PostDownloadAction::openFolder, "openFolder"},
    {PostDownloadAction::moveToFolder, "moveToFolder"},
    {PostDownloadAction::deleteAfterMove, "deleteAfterMove"},
}};

inline QString toDbString(PostDownloadAction action) { return enumName(kPostDownloadActionNames, action); }
// A missing or unrecognised name reads as none.
inline PostDownloadAction postDownloadActionFromDbString(QStringView text)
{
    return enumFromName(kPostDownloadActionNames, text).value_or(PostDownloadAction::none);
}

} // namespace tarvo
