#pragma once

#include "core/providers/provider_container.h"
#include "features/library/data/services/library_download_destinations.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/entities/library_recovery_report.h"
#include "features/library/domain/repositories/library_root_reader.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class LibraryDiscoveryService;
class LibraryFileOperationRecoveryService;
class LibraryFolderDeletionService;
class LibraryImportService;
class LibraryLocalDatasource;
class LibraryMediaMetadataService;
class LibraryMediaMoveService;
class LibraryRecoveryGate;
class LibraryRootService;
class LibraryStartGate;

extern const Provider<LibraryLocalDatasource> libraryLocalDatasourceProvider;

// The path of the media the player has open; the composition root binds it to the playback core
// once there is one, and until then nothing counts as open.
extern const Provider<std::function<std::optional<QString>()>> libraryCurrentMediaProvider;

extern const Provider<LibraryRepository> libraryRepositoryProvider;

// A root change holds the gate's install lease, so no download, conversion or update runs meanwhile.
extern const Provider<LibraryRootService> libraryRootServiceProvider;

// The confirmed root as the download and execution roads read it: the root service itself.
extern const Provider<LibraryRootReader> libraryRootReaderProvider;

inline const Provider<LibraryDownloadCollectionChoice> downloadCollectionDestinationProvider{
    [](ProviderRef&) { return std::make_shared<LibraryDownloadCollectionChoice>(); },
    "downloadCollectionDestinationProvider"};

extern const Provider<LibraryDownloadDestinations> libraryDownloadDestinationsProvider;

// The confirmed root's gate for the starts that come without the user on home (a browser's
// hand-off, the capture popup); none for a brand that keeps no library.
extern const Provider<LibraryStartGate> libraryStartGateProvider;

// The recovery reads no player: at start-up nothing plays yet.
extern const Provider<LibraryFileOperationRecoveryService> libraryRecoveryServiceProvider;

extern const Provider<LibraryFolderDeletionService> libraryFolderDeletionServiceProvider;

extern const Provider<LibraryMediaMoveService> libraryMediaMoveServiceProvider;

// ffprobe is the one beside the ffmpeg the tool manager uses.
extern const Provider<LibraryMediaMetadataService> libraryMediaMetadataServiceProvider;

// The replay of the file-operation journal for the confirmed Library Root: the program's start
// reads it once, the library screen shows its unresolved count and runs it again on refresh and
// retry. Whoever asks while a replay runs shares that replay, so the journal is never replayed
// twice at once.
class LibraryRecovery : public QObject {
    Q_OBJECT
public:
    using Replay = std::function<QCoro::Task<LibraryRecoveryReport>()>;
    explicit LibraryRecovery(Replay replay, QObject* parent = nullptr);

    // The last report; the first ask replays.
    QCoro::Task<LibraryRecoveryReport> report();
    // Forgets the last report and replays again (joining a replay that already runs).
    QCoro::Task<LibraryRecoveryReport> rerun();
    const std::optional<LibraryRecoveryReport>& last() const { return m_last; }

Q_SIGNALS:
    void reportChanged(tarvo::LibraryRecoveryReport report);

private:
    QCoro::Task<LibraryRecoveryReport> replay();

    Replay m_replay;
    std::optional<LibraryRecoveryReport> m_last;
    bool m_running = false;
};

extern const Provider<LibraryRecovery> libraryRecoveryProvider;

// Held by the program's start until the journal is replayed.
extern const Provider<LibraryRecoveryGate> libraryRecoveryGateProvider;

extern const Provider<LibraryDiscoveryService> libraryDiscoveryServiceProvider;

extern const Provider<LibraryImportService> libraryImportServiceProvider;

} // namespace tarvo
