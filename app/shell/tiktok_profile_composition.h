#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/source_analysis/presentation/dialogs/tiktok_download_profile_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo {

// What the TikTok profile dialog reads of the program: the post catalogue through the current
// proxy, the saved default profile, the download folder and whether this brand keeps a library.
TikTokProfileDialogServices tiktokProfileDialogServicesOf(ProviderContainer& container);

// The home screen's profile of an analysed TikTok post: the saved default, or, when asked, the
// post dialog's choice for that post.
std::function<QCoro::Task<std::optional<TikTokDownloadOptions>>(QWidget* context, QString url, bool ask)>
homeTikTokProfileChooser(ProviderContainer& container);

// Home's start of a TikTok post's outputs inside the post's own library collection, where this
// brand keeps a library and the profile asks for one.
std::function<QCoro::Task<bool>(VideoInfo info, TikTokDownloadOptions profile, int outputs, DownloadCallContext context,
                                std::function<QCoro::Task<bool>(DownloadCallContext)> start)>
homeTikTokPostOrganizer(ProviderContainer& container);

// The header's advanced action on a TikTok link: the profile dialog in default-profile mode,
// over the view while it lives.
std::function<void(QString link)> headerTikTokProfileOpener(ProviderContainer& container, QPointer<QWidget> view);

} // namespace tarvo
