/*
 * Builds the session and item records from their database rows, and reads and writes the JSON
 * lists those rows keep as text. The row functions copy plain columns as they are and send state
 * names, id lists and download ids through decoders that fall back instead of failing. Each
 * encoder writes a form that its decoder reads back.
 */
#include "features/youtube_playlist/domain/entities/playlist_execution_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace tarvo {

QStringList decodePlaylistExecutionIdList(const std::optional<QString>& json)
{
    QStringList ids;
    if (!json || json->isEmpty())
        return ids;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    // Broken JSON and a valid text that is not an array, such as an object, both give the empty
    // list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return ids;
    // Elements of other types are skipped one by one: ["a",5,"b"] gives a and b. Order and
    // duplicates are kept.
    for (const QJsonValue& v : doc.array())
        if (v.isString())
            ids << v.toString();
    return ids;
}

std::optional<QString> encodePlaylistExecutionIdList(const QStringList& ids)
{
    // The decoder reads a missing value as an empty list, so the empty list survives the round
    // trip.
    if (ids.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QList<qint64> decodePlaylistExecutionDownloadIds(const std::optional<qint64>& downloadId,
                                                 const std::optional<QString>& downloadIdsJson)
{
    // An item links one download, rarely a few: a list search beats a set.
    QList<qint64> ids;
    // Every id passes through here, which keeps the result positive and free of repeats: download
    // id 12 with "[12,15,0]" gives 12, 15.
    const auto add = [&](qint64 id) {
        if (id > 0 && !ids.contains(id))
            ids << id;
    };
    if (downloadId)
        add(*downloadId);
    if (downloadIdsJson && !downloadIdsJson->isEmpty()) {
        // The form this program writes ("[12,15]") is read without a JSON parser: it is read for
        // every linked item on every change of the download queue.
        const QString& text = *downloadIdsJson;
        if (text.size() >= 2 && text.front() == QLatin1Char('[') && text.back() == QLatin1Char(']')) {
            bool plain = true;
            // Collected apart from ids until the whole text has proved plain. With "[12,x]",
            // adding at once would keep the 12 although the text is not valid JSON and should
            // yield nothing.
            QList<qint64> parsed;
            const QStringView body = QStringView(text).mid(1, text.size() - 2);
            // An empty body, from "[]", counts as plain and adds nothing.
            if (!body.isEmpty()) {
                for (const QStringView part : body.split(QLatin1Char(','))) {
                    bool ok = false;
                    const qint64 v = part.toLongLong(&ok);
                    // toLongLong alone would accept leading spaces and signs. Demanding a digit
                    // first sends "[12, 15]" or "[-3]" to the JSON parser instead.
                    if (!ok || part.isEmpty() || !part.front().isDigit()) {
                        plain = false;
                        break;
                    }
                    parsed << v;
                }
            }
            if (plain) {
                for (const qint64 v : parsed)
                    add(v);
                return ids;
            }
        }
        // No error check is needed: a text that fails to parse, or holds an object, gives an empty
        // array here, and ids keeps what the single download id added.
        const QJsonDocument doc = QJsonDocument::fromJson(downloadIdsJson->toUtf8());
        for (const QJsonValue& v : doc.array()) {
            if (!v.isDouble())
                continue;
            // JSON numbers are compared as doubles. The upper bound lies below 2^53 (about
            // 9.007e15), up to which a double holds every whole number exactly, so the cast back
            // cannot change an accepted id.
            const double d = v.toDouble();
            // Only whole numbers are ids; 6.5 is not a download.
            if (std::floor(d) == d && d < 9.0e15)
                add(qint64(d));
        }
    }
    return ids;
}

// The compact output, such as "[12,15]", is the form the decoder reads without a parser. An empty
// list gives "[]", not a null as the string list encoder does. Ids are written as given; zero,
// negative and repeated ones drop out on reading.
QString encodePlaylistExecutionDownloadIds(const QList<qint64>& ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Copies field by field, so a field added to the session must also be added here or it silently
// keeps its default.
PlaylistExecutionSession playlistExecutionSessionFromRow(const db::PlaylistExecutionSessionRow& row)
{
    PlaylistExecutionSession s;
    s.id = row.id;
    s.sourcePlaylistId = row.sourcePlaylistId;
    s.sourceUrl = row.sourceUrl;
    s.title = row.title;
    s.thumbnail = row.thumbnail;
    s.uploader = row.uploader;
    s.reportedTotal = row.reportedTotal;
    s.resolvedTotal = row.resolvedTotal;
    // Unknown text never fails the read: here it gives failed, for the selection mode explicitIds
    // and for the control intent run.
    s.state = playlistExecutionStateFromName(row.state);
    s.selectionMode = playlistExecutionSelectionModeFromName(row.selectionMode);
    s.selectedVideoIds = decodePlaylistExecutionIdList(row.selectedVideoIdsJson);
    s.excludedVideoIds = decodePlaylistExecutionIdList(row.excludedVideoIdsJson);
    // Presets stay JSON text; they are not parsed or checked at this point.
    s.defaultPresetJson = row.defaultPresetJson;
    s.presetByVideoIdJson = row.presetByVideoIdJson;
    s.createFolder = row.createFolder;
    s.createPlayerPlaylist = row.createPlayerPlaylist;
    s.acceptedItemLimit = row.acceptedItemLimit;
    s.resolvedCollectionId = row.resolvedCollectionId;
    s.resolvedCollectionPath = row.resolvedCollectionPath;
    s.resolvedPlayerPlaylistId = row.resolvedPlayerPlaylistId;
    s.destinationPath = row.destinationPath;
    s.requestedCollectionName = row.requestedCollectionName;
    s.requestedPlayerPlaylistName = row.requestedPlayerPlaylistName;
    s.organizationState = row.organizationState;
    s.controlIntent = playlistExecutionControlIntentFromName(row.controlIntent);
    s.sourceKind = row.sourceKind;
    s.sourcePlatform = row.sourcePlatform;
    s.canonicalSourceUrl = row.canonicalSourceUrl;
    s.historyProjection = row.historyProjection;
    s.errorSummary = row.errorSummary;
    s.createdAt = row.createdAt;
    return s;
}

PlaylistExecutionItem playlistExecutionItemFromRow(const db::PlaylistExecutionItemRow& row)
{
    PlaylistExecutionItem i;
    i.executionId = row.executionId;
    i.videoId = row.videoId;
    i.canonicalUrl = row.canonicalUrl;
    i.position = row.position;
    i.state = playlistExecutionItemStateFromName(row.state);
    i.title = row.title;
    i.author = row.author;
    i.thumbnail = row.thumbnail;
    i.flatMetadataJson = row.flatMetadataJson;
    // Kept exactly as stored, even when zero or negative; downloadIds below holds the filtered
    // ids.
    i.downloadId = row.downloadId;
    i.downloadIds = decodePlaylistExecutionDownloadIds(row.downloadId, row.downloadIdsJson);
    i.sourcePlatform = row.sourcePlatform;
    i.canonicalMediaId = row.canonicalMediaId;
    i.rawUrl = row.rawUrl;
    i.requestedPresetJson = row.requestedPresetJson;
    i.triggerKind = row.triggerKind;
    i.liveStatus = row.liveStatus;
    i.scheduledStartAt = row.scheduledStartAt;
    i.probeLeaseOwnerId = row.probeLeaseOwnerId;
    i.archiveFallbackState = row.archiveFallbackState;
    i.runtimeOwnerId = row.runtimeOwnerId;
    i.runtimeAttemptId = row.runtimeAttemptId;
    return i;
}

} // namespace tarvo
