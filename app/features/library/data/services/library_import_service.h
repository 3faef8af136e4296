#pragma once

#include "core/errors/result.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo {

enum class LibraryImportMode { copy, move };

struct LibraryImportReport {
    qint64 importedCount = 0;
    bool operator==(const LibraryImportReport&) const = default;
};

// Brings outside files, or a folder tree, into the Library Root or a collection's folder. It only
// touches the disk: the next discovery pass gives the files their rows. A file always arrives by a
// copy to a temporary name, synced, then claimed under its final name without replacing anything;
// a move removes the source only after that. The copying runs off the GUI thread.
class LibraryImportService {
public:
    static constexpr int kMaxDepth = 8;

    explicit LibraryImportService(std::shared_ptr<LibraryRepository> repository);

    QCoro::Task<Result<LibraryImportReport>> importFiles(std::optional<QString> collectionId, QString libraryRoot,
                                                         LibraryImportMode mode, QStringList files);
    QCoro::Task<Result<LibraryImportReport>> importFolder(std::optional<QString> collectionId, QString libraryRoot,
                                                          LibraryImportMode mode, QString folder);

    static QString toString(LibraryImportMode mode);

private:
    QCoro::Task<LibraryImportReport> doImportFiles(std::optional<QString> collectionId, QString libraryRoot,
                                                   LibraryImportMode mode, QStringList files);
    QCoro::Task<LibraryImportReport> doImportFolder(std::optional<QString> collectionId, QString libraryRoot,
                                                    LibraryImportMode mode, QString folder);
    QCoro::Task<QString> destination(std::optional<QString> collectionId, QString libraryRoot);

    std::shared_ptr<LibraryRepository> m_repository;
    LibraryPathPolicy m_paths;
};

} // namespace tarvo
