#pragma once

#include "core/errors/result.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo {

enum class LibraryImportMode { copy, move };

// A file or folder of a folder import that stayed where it was, and why.
struct LibraryImportSkip {
    enum class Reason {
        // The name's bytes are not UTF-8 text: the library could neither name nor list it.
        nameNotText,
        // Its transfer failed; detail holds the error's text.
        transferFailed,
        // More levels below the imported folder than the library keeps.
        tooDeep,
        // A link or a special file (pipe, socket, device): not a file's bytes to bring.
        notAFile,
    };
    // Relative to the imported folder; bytes that are not text show as U+FFFD.
    QString path;
    Reason reason = Reason::transferFailed;
    QString detail;
    bool operator==(const LibraryImportSkip&) const = default;
};

struct LibraryImportReport {
    qint64 importedCount = 0;
    QList<LibraryImportSkip> notImported;
    bool operator==(const LibraryImportReport&) const = default;
};

// Brings outside files, or a folder tree, into the Library Root or a collection's folder. It only
// touches the disk: the next discovery pass gives the files their rows. A file always arrives by a
// copy to a temporary name, synced, then claimed under its final name without replacing anything;
// a move removes the source only after that. The copying runs off the GUI thread. In a folder
// import one file that cannot come never stops the others: it is listed in the report instead.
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
