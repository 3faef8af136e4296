#pragma once

#include <memory>

namespace tarvo {

class DownloadsList;
class DownloadHistoryController;
class DownloadHistoryRevisionStream;

// Shows the paged history in the list: its rows, more pages as the user nears the end, the
// waiting results behind the refresh button; and tells the controller where the user is (at the
// top, selecting), so that it never reorders rows under them. Starts the first load when the
// controller has none. With a revision stream (kept by the list), an empty history loads again
// when the history changes: the controller itself only follows changes of rows it shows.
void bindDownloadsListToHistory(DownloadsList& list, DownloadHistoryController& controller,
                                std::unique_ptr<DownloadHistoryRevisionStream> revisions = nullptr);

} // namespace tarvo
