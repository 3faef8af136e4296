#include "features/downloads/domain/engines/download_native_data_source.h"

#include <QUuid>

namespace tarvo {

QString DownloadNativeDataSource::generateNativeId(const QString& url, const QString& filename)
{
    // The URL namespace of RFC 4122.
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(urlNamespace, url + QStringLiteral("::") + filename).toString(QUuid::WithoutBraces);
}

} // namespace tarvo
