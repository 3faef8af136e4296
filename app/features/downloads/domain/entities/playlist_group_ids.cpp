#include "features/downloads/domain/entities/playlist_group_ids.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace tarvo {

namespace {
const QString kSelectionMarker = QStringLiteral("__sel_");
} // namespace

QString batchDownloadGroupId(const QString& id) { return QStringLiteral("batch_") + id; }

bool isBatchDownloadGroupId(const QString& id) { return id.trimmed().startsWith(QStringLiteral("batch_")); }

bool isYouTubeSourcePlaylistId(const QString& id)
{
    const QString t = id.trimmed();
    return t.startsWith(QStringLiteral("yt_")) && t.size() > 3;
}

bool isSourcePlaylistSelectionId(const QString& id)
{
    return isYouTubeSourcePlaylistId(id) && id.trimmed().contains(kSelectionMarker);
}

bool isSourceExecutionGroupId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^.+__sel_[0-9a-f]{16}$"));
    return pattern.match(id.trimmed()).hasMatch();
}

bool isDownloadSourceGroupId(const QString& id)
{
    return isYouTubeSourcePlaylistId(id) || isBatchDownloadGroupId(id) || isSourceExecutionGroupId(id);
}

std::optional<QString> stableSourceIdForSelection(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^(yt_.+)__sel_[0-9a-f]{16}$"));
    const QRegularExpressionMatch match = pattern.match(id.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString canonicalYouTubeSourcePlaylistId(const QString& id)
{
    const QString t = id.trimmed();
    const qsizetype marker = t.indexOf(kSelectionMarker);
    if (isYouTubeSourcePlaylistId(t) && marker >= 0)
        return t.left(marker);
    return t;
}

QString sourcePlaylistSelectionId(const QString& sourcePlaylistId, const QStringList& urls)
{
    const QString id = sourcePlaylistId.trimmed();
    QStringList kept;
    for (const QString& url : urls) {
        const QString t = url.trimmed();
        if (!t.isEmpty())
            kept << t;
    }
    if (id.isEmpty() || kept.isEmpty() || id.contains(kSelectionMarker))
        return id;
    // Length-prefixed so that no two different selections can run together into the same text.
    // The separators are the literal characters, as stored ids were made with them.
    QString text;
    for (const QString& url : kept)
        text += QString::number(url.size()) + QStringLiteral("\\0") + url + QStringLiteral("\\x1f");
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return id + kSelectionMarker + QString::fromLatin1(digest.left(16));
}

} // namespace tarvo
