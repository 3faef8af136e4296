#include "bridge/native_panic_recovery_service.h"

#include "core/errors/general_errors.h"
#include "core/config/brand_config.h"
#include "core/errors/result.h"
#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tarvo {

namespace {
QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}
} // namespace

NativePanicReport NativePanicReport::fromJson(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatException(QStringLiteral("The native panic payload must be a JSON object"));
    const QJsonObject object = document.object();
    NativePanicReport report;
    report.message = jsonText(object.value(QStringLiteral("message")));
    if (report.message.isEmpty())
        throw FormatException(QStringLiteral("The native panic payload has no message"));
    report.backtrace = jsonText(object.value(QStringLiteral("backtrace")));
    if (report.backtrace.isEmpty())
        report.backtrace = QString::fromLatin1(kNoBacktraceText);
    // Written by hand: the members keep this order.
    report.contextJson = QStringLiteral("{\"runtime\":\"%1\",\"recovered_from_disk\":true,\"panic\":%2}")
                             .arg(QString::fromLatin1(kRuntimeName),
                                  QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    return report;
}

const NativePanicRecoveryService& NativePanicRecoveryService::instance()
{
    static const NativePanicRecoveryService service;
    return service;
}

QCoro::Task<QString> NativePanicRecoveryService::resolvePanicDirectory() const
{
    const QString support = AppPaths::applicationSupportDir();
    if (support.isEmpty())
        throw StateError(QStringLiteral("No application-support folder is available"));
    const QString brand = BrandConfig::current().brandWord();
    QDir base(support);
    if (QFileInfo(support).fileName().toLower() == brand.toLower())
        co_return base.filePath(QString::fromLatin1(kPanicFolderName));
    co_return QDir(base.filePath(brand)).filePath(QString::fromLatin1(kPanicFolderName));
}

QCoro::Task<int> NativePanicRecoveryService::recoverPending(QString directory, Handler handler) const
{
    QDir dir(directory);
    if (!dir.exists())
        co_return 0;
    QStringList files;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System)) {
        if (entry.isFile() && !entry.isSymLink() && entry.absoluteFilePath().endsWith(QLatin1String(".json")))
            files.append(entry.absoluteFilePath());
    }
    std::sort(files.begin(), files.end()); // code-unit order
    int delivered = 0;
    for (const QString& path : files) {
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
            const QString text = QString::fromUtf8(file.readAll());
            file.close();
            const NativePanicReport report = NativePanicReport::fromJson(text);
            const bool accepted = co_await handler(report);
            if (!accepted)
                continue;
            if (!QFile::remove(path))
                throw Exception(QStringLiteral("delivered, but the file could not be deleted"));
            ++delivered;
        } catch (...) {
            const auto error = currentExceptionValue();
            appLogger().warning(QStringLiteral("[NativePanicRecovery] Native panic file %1 could not be recovered: %2")
                                    .arg(QFileInfo(path).fileName(), error->toString()));
        }
    }
    co_return delivered;
}

} // namespace tarvo
