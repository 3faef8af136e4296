#pragma once

#include "core/providers/provider_container.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"
#include "features/source_execution/domain/entities/execution_commands.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

// What the home screen's source road needs once the screen exists: the commands of the runtime
// that runs the executions its submissions become.
struct HomeSourceRoad {
    ExecutionCommands executions;
    // Empties the home link field once its links became executions; none before home exists.
    std::function<void()> clearInput;

    // Hands a committed execution to the runtime; nothing before it exists.
    void wake(const QString& executionId) const
    {
        if (executions.wake)
            executions.wake(executionId);
    }
};

// How the home screen's acceptances file into the library (the library brand only; empty
// elsewhere): the Library Root's confirmation over a context (false: declined), and the folder
// new downloads go to, the Library Root or the chosen collection's folder (a failure throws).
struct HomeLibraryFiling {
    std::function<QCoro::Task<bool>(QWidget* context)> confirmRoot;
    std::function<QCoro::Task<QString>()> destination;
};
HomeLibraryFiling homeLibraryFilingOf(ProviderContainer& container);

// The home field's road for sources of many items: a YouTube channel or a TikTok or Instagram
// author opens its dialog, and a page of another site that lists two or more media opens the
// source dialog on that first page; the picks become one source execution. Any other link (and
// every link when nothing can be browsed) answers false and is analysed as one media.
// The source dialog's services over the program's adapters, advanced defaults and TikTok profile
// dialog; the caller sets the active preset when it opens the dialog.
SourcePickerServices homeSourcePickerServices(ProviderContainer& container);

std::function<QCoro::Task<bool>(QWidget* context, QString link)> homeSourceBrowsing(ProviderContainer& container,
                                                                                  std::shared_ptr<HomeSourceRoad> road);

} // namespace tarvo
