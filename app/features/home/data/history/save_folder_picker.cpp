/*
 * Finds a usable starting folder for the directory dialog and runs that dialog. choose asks
 * prepare for a folder, opens the dialog there, and goes through prepare once more if the dialog
 * says the folder is missing. prepare checks the wanted folder and turns to prepareDefault when it
 * cannot be used. File-system calls run on a worker and hand back plain values, which the awaiting
 * coroutines turn into exceptions. An empty result at any stage ends the run quietly, while
 * trouble with the default folder is thrown to the caller.
 */
#include "features/home/data/history/save_folder_picker.h"

#include "core/utils/concurrent_run.h"

#include <QDir>
#include <QRegularExpression>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tarvo {

namespace {

// The outcome of a file-system call made off the UI thread (exceptions stay on this side).
struct FileSystemAnswer {
    FileEntityType type = FileEntityType::notFound;
    // Zero means the answer counts; any other value makes the awaiting coroutine throw, with
    // message as its text.
    int osError = 0;
    QString message;
};

// ENOTDIR means that a parent in the path is not a directory, so the path cannot exist either.
bool notFound(int osError) { return osError == ENOENT || osError == ENOTDIR; }

FileSystemAnswer statPath(const QString& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path.toStdString()), error);
    if (error) {
        // A missing path can arrive as an error code or as the not_found type below; both become
        // an answer with osError 0, not a failure.
        if (notFound(error.value()))
            return {FileEntityType::notFound, 0, {}};
        return {FileEntityType::other, error.value(), QString::fromStdString(error.message())};
    }
    switch (status.type()) {
    case std::filesystem::file_type::directory:
        return {FileEntityType::directory, 0, {}};
    case std::filesystem::file_type::regular:
        return {FileEntityType::file, 0, {}};
    case std::filesystem::file_type::not_found:
        return {FileEntityType::notFound, 0, {}};
    default:
        // Something exists here that is neither folder nor regular file, such as a device or
        // socket. That is still an answer, so osError stays 0.
        return {FileEntityType::other, 0, {}};
    }
}

// The dialog reported that the folder it was to open does not exist.
bool isFolderNotFound(const std::exception& failure)
{
    // Our own error type is judged by its number first. Any other exception, or another number, is
    // judged by whether its message holds one of the two codes as a separate word.
    if (const auto* fs = dynamic_cast<const SaveFolderFileSystemError*>(&failure))
        if (notFound(fs->osError()))
            return true;
    static const QRegularExpression code(QStringLiteral("\\b0x8007000[23]\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return code.match(QString::fromUtf8(failure.what())).hasMatch();
}

} // namespace

// The text reads "message: path" in UTF-8, which is how isFolderNotFound reads it back.
SaveFolderFileSystemError::SaveFolderFileSystemError(const QString& message, const QString& path, int osError)
    : std::runtime_error((message + QStringLiteral(": ") + path).toStdString()), m_path(path), m_osError(osError)
{
}

SaveFolderPicker::SaveFolderPicker(Functions functions) : m_functions(std::move(functions))
{
    if (!m_functions.entityType)
        m_functions.entityType = [](QString path) { return fileSystemEntityType(std::move(path)); };
}

// Makes paths comparable as strings, which prepare needs for the default folder and the confirmed
// list: "/a/b/../c/" becomes "/a/c". Symbolic links are not resolved.
QString SaveFolderPicker::normalize(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// The path is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<FileEntityType> SaveFolderPicker::fileSystemEntityType(QString path)
{
    QFuture<FileSystemAnswer> stat = runConcurrently([path] { return statPath(path); });
    const FileSystemAnswer answer = co_await stat;
    if (answer.osError != 0)
        throw SaveFolderFileSystemError(QStringLiteral("Could not read folder (%1)").arg(answer.message), path,
                                        answer.osError);
    co_return answer.type;
}

QCoro::Task<> SaveFolderPicker::createDirectory(QString path)
{
    QFuture<FileSystemAnswer> create = runConcurrently([path] {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
        // A folder that already exists is no error. On success only osError is read, so the
        // default type in this answer means nothing.
        return error ? FileSystemAnswer{FileEntityType::other, error.value(), QString::fromStdString(error.message())}
                     : FileSystemAnswer{};
    });
    const FileSystemAnswer answer = co_await create;
    if (answer.osError != 0)
        throw SaveFolderFileSystemError(QStringLiteral("Could not create folder (%1)").arg(answer.message), path,
                                        answer.osError);
}

QCoro::Task<QString> SaveFolderPicker::resolveDefault()
{
    // Asked for once per choose, which clears it at the start; later steps of the same run compare
    // against the same folder.
    if (!m_default) {
        QCoro::Task<QString> resolving = m_functions.resolveDefaultFolder();
        const QString folder = co_await resolving;
        m_default = normalize(folder);
    }
    co_return QString(*m_default);
}

QCoro::Task<std::optional<QString>> SaveFolderPicker::choose(std::optional<QString> initialFolder)
{
    // Both are cleared per run, not per attempt, so that the second attempt neither asks about a
    // folder already agreed to nor looks up the default again.
    m_confirmed.clear();
    m_default.reset();
    QCoro::Task<std::optional<QString>> preparing = prepare(initialFolder);
    std::optional<QString> start = co_await preparing;
    // At most two dialogs are shown. The second pass either returns or throws; an empty start ends
    // the loop without a choice.
    for (int attempt = 0; attempt < 2 && start; ++attempt) {
        if (!active())
            co_return std::nullopt;
        // Carries the decision out of the handler, since co_await is not allowed inside a catch
        // block.
        bool retry = false;
        std::optional<QString> chosen;
        try {
            QCoro::Task<std::optional<QString>> picking = m_functions.pickDirectory(*start);
            chosen = co_await picking;
        } catch (const std::exception& failure) {
            // Only a missing folder on the first attempt earns a retry; everything else reaches
            // the caller.
            if (attempt > 0 || !isFolderNotFound(failure))
                throw;
            retry = true;
        }
        if (!retry) {
            if (!active())
                co_return std::nullopt;
            co_return chosen;
        }
        // The same folder is prepared again, so one that has vanished since is recreated or
        // replaced by the default.
        QCoro::Task<std::optional<QString>> again = prepare(start);
        start = co_await again;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SaveFolderPicker::prepare(std::optional<QString> path)
{
    if (!active())
        co_return std::nullopt;
    // A blank, home-relative or relative path goes straight to the default without a question.
    if (!path || path->trimmed().isEmpty() || path->startsWith(QLatin1String("~/")) || !QDir::isAbsolutePath(*path)) {
        QCoro::Task<std::optional<QString>> fallback = prepareDefault();
        co_return co_await fallback;
    }
    const QString p = normalize(*path);
    FileEntityType type = FileEntityType::other;
    bool failed = false;
    try {
        QCoro::Task<FileEntityType> reading = m_functions.entityType(p);
        type = co_await reading;
    } catch (const SaveFolderFileSystemError& error) {
        if (m_functions.onFolderError)
            m_functions.onFolderError(error);
        // An unreadable folder is reported and then replaced by the default; the user is not
        // asked, since it is not known to be missing.
        failed = true;
    }
    if (!active())
        co_return std::nullopt;
    if (!failed && type == FileEntityType::directory)
        co_return p;
    if (!failed) {
        QCoro::Task<QString> resolving = resolveDefault();
        const QString defaultFolder = co_await resolving;
        if (!active())
            co_return std::nullopt;
        // The question is only for a missing folder other than the default. A missing default is
        // created by prepareDefault without asking, and a file in the folder's place leads to the
        // default too.
        if (p != defaultFolder && type == FileEntityType::notFound) {
            if (!m_confirmed.contains(p)) {
                QCoro::Task<std::optional<MissingSaveFolderChoice>> asking = m_functions.askMissingFolder(p);
                const std::optional<MissingSaveFolderChoice> choice = co_await asking;
                // A question closed without an answer counts as cancel and ends the whole run, not
                // just this step.
                if (!active() || !choice || *choice == MissingSaveFolderChoice::cancel)
                    co_return std::nullopt;
                if (*choice == MissingSaveFolderChoice::useDefault) {
                    QCoro::Task<std::optional<QString>> fallback = prepareDefault();
                    co_return co_await fallback;
                }
                // Remembered for the retry: if the dialog then reports this folder as missing, it
                // is created again without a second question.
                m_confirmed << p;
            }
            bool created = false;
            try {
                QCoro::Task<> creating = createDirectory(p);
                co_await creating;
                // Read again so that only a real directory is handed to the dialog. The error
                // thrown here is caught just below, reported, and leads to the default.
                QCoro::Task<FileEntityType> rereading = m_functions.entityType(p);
                if (co_await rereading != FileEntityType::directory)
                    throw SaveFolderFileSystemError(QStringLiteral("Could not create folder"), p);
                created = true;
            } catch (const SaveFolderFileSystemError& error) {
                if (m_functions.onFolderError)
                    m_functions.onFolderError(error);
            }
            if (!active())
                co_return std::nullopt;
            if (created)
                co_return p;
        }
    }
    QCoro::Task<std::optional<QString>> fallback = prepareDefault();
    co_return co_await fallback;
}

// Nothing is caught here: with no further folder to turn to, a failure leaves choose as an
// exception.
QCoro::Task<std::optional<QString>> SaveFolderPicker::prepareDefault()
{
    QCoro::Task<QString> resolving = resolveDefault();
    const QString d = co_await resolving;
    if (!active())
        co_return std::nullopt;
    QCoro::Task<FileEntityType> reading = m_functions.entityType(d);
    FileEntityType type = co_await reading;
    if (type == FileEntityType::notFound) {
        QCoro::Task<> creating = createDirectory(d);
        co_await creating;
        QCoro::Task<FileEntityType> rereading = m_functions.entityType(d);
        type = co_await rereading;
    } else if (type != FileEntityType::directory) {
        throw SaveFolderFileSystemError(QStringLiteral("The default folder path is not a directory"), d);
    }
    // Can only fail after the creation above, when the second look still finds no directory.
    if (type != FileEntityType::directory)
        throw SaveFolderFileSystemError(QStringLiteral("Could not create the default folder"), d);
    if (!active())
        co_return std::nullopt;
    co_return d;
}

} // namespace tarvo
