#pragma once

#include "core/providers/provider_container.h"
#include "features/library/data/services/library_download_destinations.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/repositories/library_root_reader.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"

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

// The recovery reads no player: at start-up nothing plays yet.
extern const Provider<LibraryFileOperationRecoveryService> libraryRecoveryServiceProvider;

extern const Provider<LibraryFolderDeletionService> libraryFolderDeletionServiceProvider;

extern const Provider<LibraryMediaMoveService> libraryMediaMoveServiceProvider;

// ffprobe is the one beside the ffmpeg the tool manager uses.
extern const Provider<LibraryMediaMetadataService> libraryMediaMetadataServiceProvider;

// Held by the program's start until the journal is replayed.
extern const Provider<LibraryRecoveryGate> libraryRecoveryGateProvider;

extern const Provider<LibraryDiscoveryService> libraryDiscoveryServiceProvider;

extern const Provider<LibraryImportService> libraryImportServiceProvider;

} // namespace tarvo
