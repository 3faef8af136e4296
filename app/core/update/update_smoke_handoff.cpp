#include "core/update/update_smoke_handoff.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/update/auto_update_providers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

} // namespace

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
    QFuture<QString> hashing = QtConcurrent::run([path] { return sha256OfFile(path); });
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

    // The stranded profile needs the source executions, which this build does not have: the run
    // goes on as without it (no admission is asked for either way).
    if (request.strandedProfile)
        appLogger().warning(QStringLiteral("Update smoke: the stranded profile is not available in this build"));

    AutoUpdateNotifier& notifier = container.read(autoUpdateProvider);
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
