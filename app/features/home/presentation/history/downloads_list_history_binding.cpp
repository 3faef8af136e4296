/*
 * Connects the downloads list and the history controller in both directions. Controller states
 * become rows and the pending-results mark, while scrolling, the top position, the selection and
 * the refresh button call back into the controller. Once everything is connected, the current
 * state is shown and the first query is sent.
 */
#include "features/home/presentation/history/downloads_list_history_binding.h"

#include "features/home/presentation/history/download_history_controller.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QPointer>

namespace tarvo {

void bindDownloadsListToHistory(DownloadsList& list, DownloadHistoryController& controller,
                                std::unique_ptr<DownloadHistoryRevisionStream> revisions)
{
    // The callbacks are stored in the list and may outlive the controller, so each one checks this
    // guarded pointer first.
    QPointer<DownloadHistoryController> history(&controller);
    auto show = [target = &list](const DownloadHistoryState& state) {
        target->setItems(buildPagedDownloadListItems(state.entries));
        target->setHasPendingResults(state.hasPendingResults);
    };
    QObject::connect(&controller, &DownloadHistoryController::stateChanged, &list, show);

    // Starts from the callbacks already set and replaces three, so the others survive
    // setCallbacks().
    DownloadsList::Callbacks callbacks = list.callbacks();
    callbacks.loadMore = [history] {
        if (!history)
            return;
        const DownloadHistoryState& state = history->state();
        // Only while more exists, nothing failed, and no newer results wait to be applied.
        if (state.hasMore && !state.loadMoreError && !state.hasPendingResults && !state.isLoadingMore)
            QCoro::connect(history->loadMore(), history.data(), [] {});
    };
    // The top position and the selection are reported separately; nullopt stands for the one this
    // event says nothing about.
    callbacks.atTopChanged = [history](bool atTop) {
        if (history)
            history->setInteractionContext(atTop, std::nullopt);
    };
    callbacks.applyPendingResults = [history]() -> QCoro::Task<> {
        if (!history)
            co_return;
        QCoro::Task<> apply = history->applyPendingResults();
        co_await apply;
    };
    list.setCallbacks(std::move(callbacks));
    QObject::connect(list.model(), &DownloadsListModel::selectionChanged, &controller,
                     [history](const QSet<qint64>& ids) {
                         if (history)
                             history->setInteractionContext(std::nullopt, !ids.isEmpty());
                     });

    if (revisions) {
        // Ownership passes from the unique pointer to the list as Qt parent, so the stream is
        // deleted with the list. It starts only after the connection is made, so no early revision
        // is missed.
        DownloadHistoryRevisionStream* stream = revisions.release();
        stream->setParent(&list);
        QObject::connect(stream, &DownloadHistoryRevisionStream::revision, &list, [history] {
            if (!history)
                return;
            const DownloadHistoryState& state = history->state();
            // A history with rows is left to the controller, and a running first load is not
            // doubled.
            if (state.entries.isEmpty() && !state.isInitialLoading)
                QCoro::connect(history->refresh(), history.data(), [] {});
        });
        stream->start();
    }

    // stateChanged reports only later changes, so the present state has to be shown once by hand.
    show(controller.state());
    // The first query; the list filters move it on from here.
    controller.updateQuery(controller.state().query, false);
}

} // namespace tarvo
