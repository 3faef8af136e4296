#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvo {

enum class MissingSaveFolderChoice { cancel, recreate, useDefault };
enum class FileEntityType { directory, file, other, notFound };

// A file-system failure with the operating system's error number (0 when there is none).
class SaveFolderFileSystemError : public std::runtime_error {
public:
    SaveFolderFileSystemError(const QString& message, const QString& path, int osError = 0);
    const QString& path() const { return m_path; }
    int osError() const { return m_osError; }

private:
    QString m_path;
    int m_osError;
};

// Prepares the folder the system folder dialog opens in when the user changes the save location:
// an existing folder as it is, a missing one recreated (after asking) or the default instead, and
// the dialog retried once when it reports its folder as not found. Built by its caller for one use.
class SaveFolderPicker {
public:
    struct Functions {
        std::function<QCoro::Task<QString>()> resolveDefaultFolder;
        std::function<QCoro::Task<std::optional<QString>>(QString folder)> pickDirectory;
        std::function<QCoro::Task<std::optional<MissingSaveFolderChoice>>(QString folder)> askMissingFolder;
        // Whether the asking view is still shown; checked before each step and after each wait.
        std::function<bool()> isActive;
        // By default the file system's own answer, read off the UI thread.
        std::function<QCoro::Task<FileEntityType>(QString path)> entityType;
        // A failure met while preparing the chosen folder (the caller logs it as a warning).
        std::function<void(const SaveFolderFileSystemError&)> onFolderError;
    };

    explicit SaveFolderPicker(Functions functions);

    // The chosen folder, or none (cancelled, or the view went away).
    QCoro::Task<std::optional<QString>> choose(std::optional<QString> initialFolder);

    // The file system's answer for a path; "not found" is ENOENT or ENOTDIR, other failures throw.
    static QCoro::Task<FileEntityType> fileSystemEntityType(QString path);
    // Creates the folder with all missing parents, off the UI thread.
    static QCoro::Task<> createDirectory(QString path);
    static QString normalize(const QString& path);

private:
    QCoro::Task<std::optional<QString>> prepare(std::optional<QString> path);
    QCoro::Task<std::optional<QString>> prepareDefault();
    QCoro::Task<QString> resolveDefault();
    bool active() const { return !m_functions.isActive || m_functions.isActive(); }

    Functions m_functions;
    QStringList m_confirmed;
    std::optional<QString> m_default;
};

} // namespace tarvo
