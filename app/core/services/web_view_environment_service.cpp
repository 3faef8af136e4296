#include "core/services/web_view_environment_service.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"
#include "core/utils/concurrent_run.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QLibrary>
#include <QDir>
#include <QOpenGLContext>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

// Qt's own setter of the context every context made with Qt::AA_ShareOpenGLContexts shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tarvo {

namespace {

// The web engine draws through the context that all of the process's contexts share (the one
// Qt::AA_ShareOpenGLContexts would make with the application object). Made when the engine is first
// opened instead: making one loads the OpenGL driver (tens of MiB resident with a software
// renderer), which a program that never opens a web view has no use for. The windows' contexts
// made from then on share with it.
void shareOpenGLContextsFromNow()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

// A file-system step that failed, with the entry it failed on.
struct FileSystemError {
    QString message;
    QString path;
    QString text() const { return path.isEmpty() ? message : message + QStringLiteral(", path = '") + path + QLatin1Char('\''); }
};

std::optional<FileSystemError> copyFolder(const QString& source, const QString& destination)
{
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = QDir(destination).filePath(entry.fileName());
        // Links are not followed: one could lead the copy anywhere on the disk.
        if (entry.isSymLink() || !(entry.isDir() || entry.isFile()))
            return FileSystemError{QStringLiteral("Unsupported entry in WebView2 profile migration"), entry.filePath()};
        if (entry.isDir()) {
            if (!QDir().mkpath(target))
                return FileSystemError{QStringLiteral("Cannot create folder"), target};
            if (auto failure = copyFolder(entry.filePath(), target))
                return failure;
        } else if (!QFile::copy(entry.filePath(), target)) {
            return FileSystemError{QStringLiteral("Cannot copy file"), entry.filePath()};
        }
    }
    return std::nullopt;
}

bool removeFolder(const QString& path) { return !QFileInfo::exists(path) || QDir(path).removeRecursively(); }

struct Prepared {
    QString path;
    std::optional<QString> failure;
};

Prepared prepareOnDisk(const WebViewProfileLayout& layout)
{
    if (QFileInfo(layout.targetPath).isDir()) {
        if (QFileInfo::exists(layout.verifiedMarkerPath()) && QFileInfo::exists(layout.legacyPath) &&
            !removeFolder(layout.legacyPath))
            appLogger().warning(QStringLiteral("Retained WebView2 profile cleanup deferred: ") +
                                FileSystemError{QStringLiteral("Cannot delete folder"), layout.legacyPath}.text());
        return {layout.targetPath, std::nullopt};
    }
    if (!QFileInfo(layout.legacyPath).isDir())
        return {layout.targetPath, std::nullopt};

    const QString staging = layout.stagingPath();
    std::optional<FileSystemError> failure;
    if (!removeFolder(staging))
        failure = FileSystemError{QStringLiteral("Cannot delete folder"), staging};
    else if (!QDir().mkpath(staging))
        failure = FileSystemError{QStringLiteral("Cannot create folder"), staging};
    else
        failure = copyFolder(layout.legacyPath, staging);
    if (!failure) {
        QDir().mkpath(QFileInfo(layout.targetPath).absolutePath());
        if (!QDir().rename(staging, layout.targetPath))
            failure = FileSystemError{QStringLiteral("Cannot rename folder"), staging};
    }
    if (failure) {
        removeFolder(staging);
        return {QString(), failure->text()};
    }
    return {layout.targetPath, std::nullopt};
}

WebViewEnvironmentService::Factory& defaultFactory()
{
    static WebViewEnvironmentService::Factory factory;
    return factory;
}

} // namespace

WebViewProfileLayout WebViewProfileLayout::forFolders(const QString& applicationSupport, const QString& localData,
                                                      const QString& brand)
{
    return {QDir(applicationSupport).filePath(QStringLiteral("webview_data/") + brand),
            QDir(localData).filePath(QStringLiteral("Pelkin/WebEngine/") + brand)};
}

QCoro::Task<QString> WebViewProfileMigrator::prepare()
{
    const WebViewProfileLayout layout = m_layout;
    QFuture<Prepared> work = runConcurrently([layout] { return prepareOnDisk(layout); });
    const Prepared prepared = co_await work;
    if (prepared.failure)
        throw StorageException(AppException::storage(*prepared.failure));
    co_return prepared.path;
}

QCoro::Task<> WebViewProfileMigrator::markVerified()
{
    if (!QFileInfo(m_layout.targetPath).isDir())
        co_return;
    QSaveFile marker(m_layout.verifiedMarkerPath());
    if (!marker.open(QIODevice::WriteOnly) || marker.write("verified\n") < 0 || !marker.commit())
        throw StorageException(AppException::storage(QStringLiteral("Cannot write ") + m_layout.verifiedMarkerPath()));
}

struct OneShotAsyncInitializer::Outcome {
    bool done = false;
    std::exception_ptr error;
    QPromise<void> promise;
};

QCoro::Task<> OneShotAsyncInitializer::run(std::function<QCoro::Task<>()> work)
{
    std::shared_ptr<Outcome> outcome = m_outcome;
    if (!outcome) {
        outcome = std::make_shared<Outcome>();
        m_outcome = outcome;
        outcome->promise.start();
        try {
            QCoro::Task<> first = work();
            co_await first;
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
        outcome->promise.finish();
    } else if (!outcome->done) {
        QFuture<void> finished = outcome->promise.future();
        co_await finished;
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

WebViewEnvironmentInitializationException::WebViewEnvironmentInitializationException(QString message, std::optional<QString> cause)
    : Exception(std::move(message)), m_cause(std::move(cause))
{
}

QString WebViewEnvironmentInitializationException::toString() const
{
    return QStringLiteral("WebViewEnvironmentInitializationException: ") + message();
}

WebViewEnvironmentService& WebViewEnvironmentService::instance()
{
    static WebViewEnvironmentService service(
        [] {
            return Folders{AppPaths::applicationSupportDir(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                           BrandConfig::current().brandWord()};
        },
        [](const QString& folder) -> std::shared_ptr<WebViewEnvironment> {
            static const Factory engine = engineFactory();
            return defaultFactory() ? defaultFactory()(folder) : engine(folder);
        });
    return service;
}

void WebViewEnvironmentService::setDefaultFactory(Factory factory) { defaultFactory() = std::move(factory); }

WebViewEnvironmentService::Factory WebViewEnvironmentService::engineFactory(QString libraryPath)
{
    return [libraryPath](const QString& folder) -> std::shared_ptr<WebViewEnvironment> {
        const QString path = libraryPath.isEmpty()
                                 ? QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kWebEngineLibraryFile))
                                 : libraryPath;
        shareOpenGLContextsFromNow();
        // Opened once and kept for the life of the process: the environments it makes run its code.
        QLibrary library(path);
        const auto open = reinterpret_cast<OpenWebViewEnvironment>(library.resolve(kOpenWebViewEnvironmentSymbol));
        if (!open)
            throw std::runtime_error(QStringLiteral("The web engine could not be loaded: %1").arg(library.errorString()).toStdString());
        QString error;
        WebViewEnvironment* environment = open(folder, &error);
        if (!environment)
            throw std::runtime_error(error.toStdString());
        return std::shared_ptr<WebViewEnvironment>(environment);
    };
}

WebViewEnvironmentService::WebViewEnvironmentService(std::function<Folders()> folders, Factory factory)
    : m_folders(std::move(folders)), m_factory(std::move(factory))
{
}

bool WebViewEnvironmentService::hasProfile() const
{
    if (m_environment)
        return true;
    const Folders folders = m_folders();
    const WebViewProfileLayout layout = WebViewProfileLayout::forFolders(
        folders.applicationSupport, folders.localData.value_or(QString()), folders.brand);
    return (folders.localData && !folders.localData->trimmed().isEmpty() && QFileInfo(layout.targetPath).isDir()) ||
           QFileInfo(layout.legacyPath).isDir();
}

QCoro::Task<> WebViewEnvironmentService::init()
{
    if (m_environment)
        co_return;
    QCoro::Task<> run = m_initializer.run([this] { return initialize(); });
    co_await run;
}

QCoro::Task<> WebViewEnvironmentService::initialize()
{
    const Folders folders = m_folders();
    if (!folders.localData || folders.localData->trimmed().isEmpty())
        throw WebViewEnvironmentInitializationException(
            QStringLiteral("LOCALAPPDATA is unavailable; persistent WebView2 storage cannot open"));
    const WebViewProfileLayout layout = WebViewProfileLayout::forFolders(folders.applicationSupport, *folders.localData, folders.brand);
    WebViewProfileMigrator migrator(layout);
    QString chosen;
    try {
        QCoro::Task<QString> prepare = migrator.prepare();
        chosen = co_await prepare;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("WebView2 profile migration failed"), QString::fromUtf8(e.what()));
        if (!QFileInfo(layout.legacyPath).isDir())
            throw WebViewEnvironmentInitializationException(
                QStringLiteral("WebView2 profile migration failed and no previous profile exists"), QString::fromUtf8(e.what()));
        chosen = layout.legacyPath;
    }

    std::optional<QString> failure;
    try {
        m_environment = m_factory(chosen);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure) {
        if (chosen == layout.targetPath) {
            QCoro::Task<> mark = migrator.markVerified();
            co_await mark;
        }
        appLogger().info(QStringLiteral("WebView2 persistent environment ready"));
        co_return;
    }
    if (chosen != layout.legacyPath && QFileInfo(layout.legacyPath).isDir()) {
        appLogger().warning(QStringLiteral("New WebView2 profile could not open; retaining the previous profile"), *failure);
        try {
            m_environment = m_factory(layout.legacyPath);
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Previous WebView2 environment initialization failed"), QString::fromUtf8(e.what()));
            throw WebViewEnvironmentInitializationException(QStringLiteral("Neither the new nor previous WebView2 profile could open"),
                                                            QString::fromUtf8(e.what()));
        }
        appLogger().info(QStringLiteral("Previous WebView2 persistent environment ready"));
        co_return;
    }
    appLogger().error(QStringLiteral("WebView2 persistent environment initialization failed"), *failure);
    throw WebViewEnvironmentInitializationException(QStringLiteral("Persistent WebView2 environment initialization failed"), *failure);
}

} // namespace tarvo
