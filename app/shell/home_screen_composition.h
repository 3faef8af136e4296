#pragma once

#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "features/home/presentation/home/home_screen.h"
#include "shell/home_destination.h"

#include <memory>

namespace tarvo {

class BrandConfig;

// The home page the shell mounts: the home screen over the application's download services.
extern const Provider<HomeDestinationFactory> homeDestinationFactoryProvider;

// The home screen's view of the extraction history holder.
HomeExtractionHistory extractionHistoryFor(std::shared_ptr<ExtractionHistoryNotifier> history);
// The home screen's view of the queue's tracked batch.
HomeBatchSessions batchSessionsFor(std::shared_ptr<DownloadsNotifier> queue);
// The batch import the build offers: the mixed batch dialog for the brand that has it, once link
// analysis can give the dialog a draft; until then the plain batch import, never a dialog that
// can do nothing.
void bindBatchImport(HomeScreenDependencies& deps, const BrandConfig& brand, MixedBatchServices services);

using QuickSheetServices = std::function<QuickDownloadSheetServices()>;
// The quick download sheet's services, made anew each time a sheet opens.
QuickSheetServices quickSheetServicesOf(ProviderContainer& container);
// The recovery road: the queue's retries, fresh cookie files and the platforms' sign-in dialog.
HomeRecoveryServices homeRecoveryServicesOf(ProviderContainer& container);
// The browsers an analysis takes cookies from, as the settings name them now.
ExtractionCookieSources extractionCookieSourcesOf(ProviderContainer& container);

struct PlatformQualityPreference;
// The quick download sheet's answer as a platform's saved choice: its formats, subtitles,
// SponsorBlock and embedding. Its file type, quality intent and target are the caller's to add
// (a choice edited from a start's notice names its quality by its label and media type instead).
PlatformQualityPreference platformChoiceOfSheet(const DownloadConfig& config);

} // namespace tarvo
