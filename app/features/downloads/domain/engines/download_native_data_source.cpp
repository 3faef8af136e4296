/*
 * Computes the stable id of a direct job and turns a raw native status text into a progress
 * record, splitting a failure into the plain status and its message.
 */
#include "features/downloads/domain/engines/download_native_data_source.h"

#include <QUuid>

namespace tarvo {

QString DownloadNativeDataSource::generateNativeId(const QString& url, const QString& filename)
{
    // The URL namespace of RFC 4122.
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    // The same URL and filename give the same id on every run, so changing the separator or the
    // order would change the ids of existing downloads.
    return QUuid::createUuidV5(urlNamespace, url + QStringLiteral("::") + filename).toString(QUuid::WithoutBraces);
}

} // namespace tarvo

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace tarvo {

bool NativeDownloadProgress::isTerminal() const
{
    // Compares lower-case text only, which fromRawStatus guarantees through its toLower().
    return status == QLatin1String("completed") || status == QLatin1String("failed") || status == QLatin1String("cancelled");
}

NativeDownloadProgress NativeDownloadProgress::fromRawStatus(qint64 downloadedBytes, qint64 totalBytes, const QString& rawStatus)
{
    NativeDownloadProgress progress;
    progress.downloadedBytes = downloadedBytes;
    progress.totalBytes = totalBytes;
    progress.status = rawStatus.toLower();
    if (progress.status.startsWith(QLatin1String("failed(")))
        progress.status = QStringLiteral("failed");

    const QString trimmed = rawStatus.trimmed();
    if (!trimmed.toLower().startsWith(QLatin1String("failed(")) || !trimmed.endsWith(QLatin1Char(')')))
        return progress;
    // The first opening and the last closing parenthesis are taken, so parentheses inside the
    // message survive: "Failed(disk (C:) full)" gives "disk (C:) full".
    const qsizetype open = trimmed.indexOf(QLatin1Char('('));
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(')'));
    const QString inner = trimmed.mid(open + 1, close - open - 1).trimmed();
    if (inner.isEmpty())
        return progress;
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one.
    if (inner.size() >= 2 && inner.startsWith(QLatin1Char('"')) && inner.endsWith(QLatin1Char('"'))) {
        // A JSON string literal, decoded through a one-element array.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + inner.toUtf8() + QByteArray("]"));
        const QString decoded = document.isArray() ? document.array().at(0).toString() : QString();
        if (!decoded.trimmed().isEmpty()) {
            progress.errorMessage = decoded;
            return progress;
        }
        // Quoted text that is not valid JSON is used as it stands between the quotes; a blank one
        // leaves errorMessage unset.
        const QString between = inner.mid(1, inner.size() - 2).trimmed();
        if (!between.isEmpty())
            progress.errorMessage = between;
        return progress;
    }
    progress.errorMessage = inner;
    return progress;
}

} // namespace tarvo
