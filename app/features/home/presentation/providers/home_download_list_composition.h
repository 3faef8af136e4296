#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace tarvo {

class DownloadHistoryController;
class DownloadHistoryQuerySource;
struct DownloadItemMenuServices;
class DownloadsNotifier;
struct DownloadListQueue;
class DownloadsListModel;
class FilterNotifier;
class HomeScreen;
class ProviderContainer;

// What the download lists take from the window's composition.
struct HomeDownloadListHooks {
    // Fills the row menus' entries: those of the other subsystems and the dialogs they open; an
    // unset entry stays out of the menus.
    std::function<void(DownloadItemMenuServices& menu)> menuEntries;
    // After a sign-in, a link's cookie file is made anew from the signed-in sessions.
    std::function<void(QString url)> invalidateCookiesFile;
    // The paged history's query, read only by the layout that pages.
    std::function<DownloadHistoryQuerySource&()> historyQuery;
};

// The home screen's download list over the application's services: rows from the paged history,
// live bytes from the progress registry, row actions and the batch bar through the queue holder.
void composeHomeDownloadList(ProviderContainer& container, HomeScreen& screen, const HomeDownloadListHooks& hooks);

// The all-downloads screen over the queue holder: the page of every destination without one of
// its own.
QWidget* createDownloadsHistoryScreen(ProviderContainer& container, const HomeDownloadListHooks& hooks,
                                      QWidget* parent);

// The queue holder's parts the home list calls, for other views over the same downloads.
DownloadListQueue homeDownloadListQueue(const std::shared_ptr<DownloadsNotifier>& downloads);

// The list's selection and keyboard focus are the shared ones of the batch selection and focus
// providers, in both directions.
void bindDownloadListSelection(ProviderContainer& container, DownloadsListModel& model);

// The history's rows follow the download list's filter (tab, search, statuses, platform, dates,
// sort), from its current state on, for as long as context lives.
void followListFilter(DownloadHistoryController& history, FilterNotifier& filter, QObject* context);

} // namespace tarvo
