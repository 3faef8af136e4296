#include "core/update/update_smoke_handoff.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/services/process_work_admission_gate.h"
#include "core/update/auto_update_providers.h"
#include "core/update/source_execution_activity.h"
#include "core/utils/concurrent_run.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QCoroFuture>
#include <QtConcurrent>

namespace tarvo {

namespace {

// A host under the top-level domain reserved for invalid names: it never resolves.
const QString kPlaceholderOrigin = QStringLiteral("https://update-smoke.invalid");

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

const QString kStrandedExecutionId = QStringLiteral("update-smoke-stranded");

// Admits the install only while no execution counts as active; the seeded leftover must not.
QCoro::Task<ProcessWorkAdmissionGate::Lease> smokeAdmission(std::shared_ptr<SourceExecutionActivity> executions,
                                                            std::shared_ptr<ProcessWorkAdmissionGate> gate)
{
    if (!executions)
        co_return gate->tryAcquireInstall();
    QFuture<SourceExecutionActivitySnapshot> reading = executions->getActivitySnapshot();
    const SourceExecutionActivitySnapshot snapshot = co_await reading;
    if (snapshot.activeExecutionCount == 0)
        co_return gate->tryAcquireInstall();
    appLogger().error(QStringLiteral("Update smoke: active-work gate refused the install with %1 execution(s) counted")
                          .arg(snapshot.activeExecutionCount));
    co_return ProcessWorkAdmissionGate::Lease{};
}

} // namespace

QFuture<int> UpdateSmokeHandoff::seedStrandedExecution(db::AppDatabase& database)
{
    return database.transaction<int>([](db::SqliteConnection& c) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString folder = QDir::tempPath();
        QList<qint64> ids;
        for (const char* status : {"completed", "cancelled"}) {
            const QString name = QStringLiteral("stranded-") + QLatin1String(status);
            c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status, created_at) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {kPlaceholderOrigin + QLatin1Char('/') + name, name + QStringLiteral(".mp4"), folder,
                       QString::fromLatin1(status), now});
            ids << c.lastInsertRowId();
        }
        c.execute(QStringLiteral(
                      "INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, "
                      "default_preset_json, control_intent, created_at, updated_at) VALUES (?, ?, ?, 'active', 'all', "
                      "'{}', 'run', ?, ?) ON CONFLICT(id) DO UPDATE SET source_url = excluded.source_url, "
                      "title = excluded.title, state = excluded.state, selection_mode = excluded.selection_mode, "
                      "default_preset_json = excluded.default_preset_json, control_intent = excluded.control_intent, "
                      "updated_at = excluded.updated_at"),
                  {kStrandedExecutionId, kPlaceholderOrigin + QStringLiteral("/stranded-playlist"),
                   QStringLiteral("Update smoke stranded playlist"), now, now});
        for (int index = 0; index < ids.size(); ++index) {
            const QString video = QStringLiteral("stranded-%1").arg(index);
            c.execute(QStringLiteral(
                          "INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state, "
                          "download_id, created_at, updated_at) VALUES (?, ?, ?, ?, 'queued', ?, ?, ?) "
                          "ON CONFLICT(execution_id, video_id) DO UPDATE SET canonical_url = excluded.canonical_url, "
                          "position = excluded.position, state = excluded.state, download_id = excluded.download_id, "
                          "updated_at = excluded.updated_at"),
                      {kStrandedExecutionId, video, kPlaceholderOrigin + QLatin1Char('/') + video, qint64(index),
                       ids[index], now, now});
        }
        return int(ids.size());
    });
}

std::optional<UpdateSmokeRequest> UpdateSmokeHandoff::parse(const QStringList& arguments,
                                                            const QProcessEnvironment& environment)
{
    if (environment.value(QStringLiteral("TARVO_UPDATE_SMOKE")) != QLatin1String("1"))
        return std::nullopt;
    static const QString installPrefix = QStringLiteral("--update-smoke-install=");
    static const QString versionPrefix = QStringLiteral("--update-smoke-version=");
    static const QRegularExpression plainVersion(QStringLiteral("^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)$"));
    UpdateSmokeRequest request;
    for (const QString& argument : arguments) {
        if (argument.startsWith(installPrefix))
            request.installerPath = argument.mid(installPrefix.size()).trimmed();
        else if (argument.startsWith(versionPrefix))
            request.version = argument.mid(versionPrefix.size()).trimmed();
        else if (argument == QLatin1String("--update-smoke-stranded-profile"))
            request.strandedProfile = true;
    }
    if (request.installerPath.isEmpty() || !plainVersion.match(request.version).hasMatch())
        return std::nullopt;
    return request;
}

QCoro::Task<void> UpdateSmokeHandoff::run(ProviderContainer& container, UpdateSmokeRequest request,
                                          std::function<void(int)> exitWith)
{
    if (!exitWith)
        exitWith = [](int code) { QCoreApplication::exit(code); };
    const QString path = request.installerPath;
    if (!QFileInfo(path).isFile()) {
        appLogger().error(QStringLiteral("Update smoke: installer not found at ") + path);
        exitWith(4);
        co_return;
    }
    QFuture<QString> hashing = runConcurrently([path] { return sha256OfFile(path); });
    const QString digest = co_await hashing;
    const qint64 size = QFileInfo(path).size();

    UpdateCheckResponse offer;
    offer.updateAvailable = true;
    offer.authoritative = false;
    offer.latestVersion = request.version;
    offer.currentVersion = AppConstants::appVersion();
    offer.isMandatory = false;
    offer.downloadUrl = kPlaceholderOrigin + QLatin1Char('/') + QFileInfo(path).fileName();
    offer.fileSize = size;
    offer.checksum = digest;
    container.read(appUpdateProvider).setOffer(offer);

    AutoUpdateNotifier& notifier = container.read(autoUpdateProvider);
    if (request.strandedProfile) {
        std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
        try {
            QFuture<int> seeding = seedStrandedExecution(*database);
            const int items = co_await seeding;
            appLogger().warning(QStringLiteral("Update smoke: seeded a stranded execution with %1 queued item(s)").arg(items));
        } catch (const std::exception& e) {
            appLogger().error(QStringLiteral("Update smoke: could not seed"), QString::fromUtf8(e.what()));
            throw;
        }
        std::shared_ptr<ProcessWorkAdmissionGate> gate = container.readShared(processWorkAdmissionGateProvider);
        std::shared_ptr<SourceExecutionActivity> executions = container.readShared(sourceExecutionActivityProvider);
        notifier.setInstallAdmission([executions, gate] { return smokeAdmission(executions, gate); });
    } else {
        // Without the profile running work does not hold the install back.
        notifier.setInstallAdmission({});
    }

    notifier.seedReadyInstallerForSmoke(path, digest, size, request.version);
    appLogger().warning(QStringLiteral("Update smoke: driving installAndRestart for ") + request.version +
                        QStringLiteral(" from ") + path);
    try {
        QCoro::Task<void> install = notifier.installAndRestart();
        co_await install;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Update smoke: install entry threw"), QString::fromUtf8(e.what()));
    }
    if (notifier.state().status == UpdateStatus::installing && !notifier.state().error)
        // The hand-off went through: the process is ending with code 0.
        co_return;
    appLogger().error(QStringLiteral("Update smoke: handoff did not occur: ") +
                      notifier.state().error.value_or(QStringLiteral("no error recorded")));
    exitWith(3);
}

} // namespace tarvo
