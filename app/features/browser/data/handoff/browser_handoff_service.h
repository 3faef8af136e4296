#pragma once

// The companion browser's hand-off as the program starts it, over the parts the composition hands
// it: where its downloads land, the library's gate, the page's analysis and the one start of each
// road (the versioned envelope, the direct file, the page request).

#include "features/browser/data/handoff/download_inbox_handler.h"

#include <QFuture>

#include <functional>
#include <memory>

namespace tarvo {

class DownloadStarts;
struct ExtractVideoInfoOptions;
class LibraryStartGate;

struct BrowserHandoffParts {
    // The program's one start.
    std::shared_ptr<DownloadStarts> starts;
    // The program's one analysis of a link, inside the hand-off's call context.
    std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options,
                                             DownloadCallContext context)>
        analyse;
    // The records a direct file is made, started and failed in.
    std::shared_ptr<DownloadRepository> repository;
    // The settings and the active preset's options in force now.
    std::function<SettingsState()> settings;
    std::function<FormatPresetExtended()> preset;
    // The shared rotation the hand-off takes its route from.
    ProxyResolver proxy;
    std::shared_ptr<DownloadRefererMemory> referers = sharedDownloadRefererMemory();
    // The confirmed Library Root's gate; none: the brand keeps no library.
    std::shared_ptr<LibraryStartGate> library;
};

class BrowserHandoffService {
public:
    explicit BrowserHandoffService(BrowserHandoffParts parts);

    // What the versioned envelope's materialiser starts with; the browser's YouTube recovery uses it too.
    BrowserDownloadMaterializerDependencies materializerDependencies() const;
    // A direct file's record, its start and its folder, its request context kept in vault.
    DownloadInboxDirectFiles directFiles(std::shared_ptr<BrowserDirectRequestVault> vault) const;
    // A page request's route, analysis, options and start.
    DownloadInboxPageRequests pageRequests() const;
    // The library's folder and filing of a hand-off; none for a brand without a library.
    BrowserHandoffLibrary library() const;
    std::shared_ptr<DownloadRefererMemory> referers() const { return m_parts.referers; }

private:
    BrowserHandoffParts m_parts;
};

} // namespace tarvo
