#pragma once

class QWidget;

namespace tarvo {

class HomeScreen;
class ProviderContainer;

// The home screen's download list over the application's services: rows from the paged history,
// live bytes from the progress registry, row actions and the batch bar through the queue holder.
void composeHomeDownloadList(ProviderContainer& container, HomeScreen& screen);

// The all-downloads screen over the queue holder: the page of every destination without one of
// its own.
QWidget* createDownloadsHistoryScreen(ProviderContainer& container, QWidget* parent);

} // namespace tarvo
