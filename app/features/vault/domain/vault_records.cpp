/*
 * Turns vault records into ordered JSON text, readable one-line text and hash seeds. The JSON path
 * builds text by hand: each entry lists its members in a fixed order, orderedVaultJson joins them,
 * and the metadata text embeds the finished entry texts unchanged. QJsonObject sorts its keys, so
 * the toJson methods come last, parsing that text back for callers who need values and not exact
 * bytes. The hash functions chain one seed through the fields, and nested records continue the
 * seed of the record that holds them. Nothing here keeps state between calls.
 */
#include "features/vault/domain/vault_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <utility>
#include <variant>
#include <vector>

namespace tarvo {

namespace {

// One member value: a plain JSON value, or the text of a nested value whose member order counts.
using VaultJsonMember = std::pair<QString, std::variant<QJsonValue, QByteArray>>;

// Also used for member names, so names and texts get the same JSON escaping.
QByteArray encodeVaultJsonValue(const QJsonValue& value)
{
    // QJsonDocument writes only arrays and objects; the value is cut out of a one-element array.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: the text a becomes ["a"], 5 bytes, and mid(1, 3) leaves "a" with its
    // quotes.
    return array.mid(1, array.size() - 2);
}

// Writes the members exactly in the order given, without sorting them or looking for duplicate
// names; an empty list gives {}. A QByteArray member goes in verbatim, so it must already be
// complete, valid JSON.
QByteArray orderedVaultJson(const std::vector<VaultJsonMember>& members)
{
    QByteArray out = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += encodeVaultJsonValue(members[i].first);
        out += ':';
        if (const auto* raw = std::get_if<QByteArray>(&members[i].second))
            out += *raw;
        else
            out += encodeVaultJsonValue(std::get<QJsonValue>(members[i].second));
    }
    out += '}';
    return out;
}

// A default QJsonValue is JSON null, so an absent text stays in the output as null and remains
// distinct from a present empty text, written as "".
QJsonValue optionalText(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue optionalNumber(const std::optional<qint64>& value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue();
}
// The describe overloads serve only the toString methods. Their output is for reading, not
// parsing: an absent value and a text spelled null look the same.
QString describe(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }
QString describe(const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("null"); }
// Items are joined without quotes, so a and b give [a, b], an empty list gives [], and an item
// that itself contains a comma reads like two.
QString describe(const QStringList& list) { return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']'); }
QString describe(const std::optional<QDateTime>& value)
{
    return value ? value->toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

// This order is the order of the written text. Moving a line changes the bytes of every entry, and
// through them the bytes of the metadata that lists it.
std::vector<VaultJsonMember> entryMembers(const VaultObjectManifestEntry& e)
{
    return {{QStringLiteral("objectId"), QJsonValue(e.objectId)},
            {QStringLiteral("role"), QJsonValue(e.role)},
            {QStringLiteral("restoreName"), QJsonValue(e.restoreName)},
            {QStringLiteral("mimeType"), optionalText(e.mimeType)},
            {QStringLiteral("plainSizeBytes"), QJsonValue(qint64(e.plainSizeBytes))},
            {QStringLiteral("sha256"), QJsonValue(e.sha256)}};
}

} // namespace

QByteArray VaultObjectManifestEntry::toJsonText() const { return orderedVaultJson(entryMembers(*this)); }

// The parsed object holds its keys sorted, mimeType before objectId, so writing it out again gives
// other bytes than toJsonText. Absent optional values are still there as null members.
QJsonObject VaultObjectManifestEntry::toJson() const { return QJsonDocument::fromJson(toJsonText()).object(); }

QString VaultObjectManifestEntry::toString() const
{
    // The multi-argument arg replaces all markers in one pass, so a restoreName that contains %1
    // is left as it is and not filled in again.
    return QStringLiteral("VaultObjectManifestEntry(objectId: %1, role: %2, restoreName: %3, mimeType: %4, "
                          "plainSizeBytes: %5, sha256: %6)")
        .arg(objectId, role, restoreName, describe(mimeType), QString::number(plainSizeBytes), sha256);
}

QByteArray VaultMetadata::toJsonText() const
{
    // The list is joined as text because a QJsonArray of objects would sort the members inside
    // each entry. Two entries give [{...},{...}], none give [].
    QByteArray objectsText = "[";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i > 0)
            objectsText += ',';
        objectsText += objects[i].toJsonText();
    }
    objectsText += ']';
    // Each name here is a key of the encrypted description, and the order is that of the struct's
    // fields. The objects member is passed as a QByteArray, which selects the verbatim branch; as
    // a QString it would come out as one quoted string. That is what happens to chaptersJson: it
    // is text to this code, so any JSON in it is escaped and not nested.
    return orderedVaultJson({
        {QStringLiteral("displayName"), QJsonValue(displayName)},
        {QStringLiteral("extension"), QJsonValue(extension)},
        {QStringLiteral("mimeType"), optionalText(mimeType)},
        {QStringLiteral("originalDirectory"), QJsonValue(originalDirectory)},
        {QStringLiteral("url"), QJsonValue(url)},
        {QStringLiteral("sourceUrl"), QJsonValue(sourceUrl)},
        {QStringLiteral("sourceKind"), optionalText(sourceKind)},
        {QStringLiteral("sourceId"), optionalText(sourceId)},
        {QStringLiteral("sourceSelectionId"), optionalText(sourceSelectionId)},
        {QStringLiteral("sourceCollectionUrl"), optionalText(sourceCollectionUrl)},
        {QStringLiteral("title"), optionalText(title)},
        {QStringLiteral("description"), optionalText(description)},
        {QStringLiteral("uploader"), optionalText(uploader)},
        {QStringLiteral("thumbnailUrl"), optionalText(thumbnailUrl)},
        {QStringLiteral("platform"), QJsonValue(platform)},
        {QStringLiteral("userNote"), QJsonValue(userNote)},
        {QStringLiteral("tags"), QJsonValue(QJsonArray::fromStringList(tags))},
        {QStringLiteral("playlistId"), optionalText(playlistId)},
        {QStringLiteral("playlistTitle"), optionalText(playlistTitle)},
        {QStringLiteral("playlistIndex"), optionalNumber(playlistIndex)},
        {QStringLiteral("chaptersJson"), optionalText(chaptersJson)},
        {QStringLiteral("duration"), optionalNumber(duration)},
        {QStringLiteral("viewCount"), optionalNumber(viewCount)},
        {QStringLiteral("uploadDate"), optionalText(uploadDate)},
        {QStringLiteral("userPlaylistIds"), QJsonValue(QJsonArray::fromStringList(userPlaylistIds))},
        {QStringLiteral("sha256Primary"), QJsonValue(sha256Primary)},
        {QStringLiteral("objects"), objectsText},
    });
}

QJsonObject VaultMetadata::toJson() const { return QJsonDocument::fromJson(toJsonText()).object(); }

// Values are appended and not filled into markers, so a percent sign in a title or URL has no
// effect. The result holds names, URLs and notes in plain text, the same content that toJsonText
// hands over for encryption.
QString VaultMetadata::toString() const
{
    QStringList entries;
    for (const VaultObjectManifestEntry& e : objects)
        entries << e.toString();
    return QStringLiteral("VaultMetadata(displayName: ") + displayName + QStringLiteral(", extension: ") + extension
           + QStringLiteral(", mimeType: ") + describe(mimeType) + QStringLiteral(", originalDirectory: ")
           + originalDirectory + QStringLiteral(", url: ") + url + QStringLiteral(", sourceUrl: ") + sourceUrl
           + QStringLiteral(", sourceKind: ") + describe(sourceKind) + QStringLiteral(", sourceId: ") + describe(sourceId)
           + QStringLiteral(", sourceSelectionId: ") + describe(sourceSelectionId)
           + QStringLiteral(", sourceCollectionUrl: ") + describe(sourceCollectionUrl) + QStringLiteral(", title: ")
           + describe(title) + QStringLiteral(", description: ") + describe(description) + QStringLiteral(", uploader: ")
           + describe(uploader) + QStringLiteral(", thumbnailUrl: ") + describe(thumbnailUrl)
           + QStringLiteral(", platform: ") + platform + QStringLiteral(", userNote: ") + userNote
           + QStringLiteral(", tags: ") + describe(tags) + QStringLiteral(", playlistId: ") + describe(playlistId)
           + QStringLiteral(", playlistTitle: ") + describe(playlistTitle) + QStringLiteral(", playlistIndex: ")
           + describe(playlistIndex) + QStringLiteral(", chaptersJson: ") + describe(chaptersJson)
           + QStringLiteral(", duration: ") + describe(duration) + QStringLiteral(", viewCount: ") + describe(viewCount)
           + QStringLiteral(", uploadDate: ") + describe(uploadDate) + QStringLiteral(", userPlaylistIds: ")
           + describe(userPlaylistIds) + QStringLiteral(", sha256Primary: ") + sha256Primary
           + QStringLiteral(", objects: ") + describe(entries) + QLatin1Char(')');
}

// The status call needs its tarvo:: prefix, because inside this method the plain name toString
// finds the member and hides the free function. When metadata is present its full plain text
// becomes part of the result.
QString VaultItemEntity::toString() const
{
    return QStringLiteral("VaultItemEntity(id: %1, downloadId: %2, totalSizeBytes: %3, objectCount: %4, status: %5, "
                          "createdAt: %6, vaultedAt: %7, lastOpenedAt: %8, metadata: %9)")
        .arg(id, QString::number(downloadId), QString::number(totalSizeBytes), QString::number(objectCount),
             tarvo::toString(status), createdAt.toString(Qt::ISODateWithMs), vaultedAt.toString(Qt::ISODateWithMs),
             describe(lastOpenedAt), metadata ? metadata->toString() : QStringLiteral("null"));
}

namespace {

// An absent value hashes apart from every present one, the empty text included.
template <class T>
size_t hashVaultOptional(const std::optional<T>& value, size_t seed) noexcept
{
    // The flag is mixed in before the value, and the result serves as the seed for the next field,
    // so the same text in a neighbouring optional field feeds the hash differently.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

// Equal records must hash equally, so only fields that the defaulted equality compares may enter.
// A field added to the struct joins the equality by itself but has to be added here by hand;
// leaving it out costs extra collisions, not wrong lookups.
size_t qHash(const VaultObjectManifestEntry& e, size_t seed) noexcept
{
    seed = qHashMulti(seed, e.objectId, e.role, e.restoreName);
    seed = hashVaultOptional(e.mimeType, seed);
    return qHashMulti(seed, e.plainSizeBytes, e.sha256);
}

size_t qHash(const VaultMetadata& m, size_t seed) noexcept
{
    seed = qHashMulti(seed, m.displayName, m.extension);
    seed = hashVaultOptional(m.mimeType, seed);
    seed = qHashMulti(seed, m.originalDirectory, m.url, m.sourceUrl);
    // The list holds pointers, so the loop reads the optional texts in place instead of copying
    // them.
    for (const std::optional<QString>* text :
         {&m.sourceKind, &m.sourceId, &m.sourceSelectionId, &m.sourceCollectionUrl, &m.title, &m.description, &m.uploader,
          &m.thumbnailUrl})
        seed = hashVaultOptional(*text, seed);
    seed = qHashMulti(seed, m.platform, m.userNote, m.tags);
    seed = hashVaultOptional(m.playlistId, seed);
    seed = hashVaultOptional(m.playlistTitle, seed);
    seed = hashVaultOptional(m.playlistIndex, seed);
    seed = hashVaultOptional(m.chaptersJson, seed);
    seed = hashVaultOptional(m.duration, seed);
    seed = hashVaultOptional(m.viewCount, seed);
    seed = hashVaultOptional(m.uploadDate, seed);
    seed = qHashMulti(seed, m.userPlaylistIds, m.sha256Primary);
    // Each entry starts from the seed the previous one left, which makes the order of the list
    // count, as it does for equality.
    for (const VaultObjectManifestEntry& entry : m.objects)
        seed = qHash(entry, seed);
    return qHashMulti(seed, m.objects.size());
}

size_t qHash(const VaultItemEntity& item, size_t seed) noexcept
{
    // The status enters as its integer value.
    seed = qHashMulti(seed, item.id, item.downloadId, item.totalSizeBytes, item.objectCount, static_cast<int>(item.status), item.createdAt,
                      item.vaultedAt);
    seed = hashVaultOptional(item.lastOpenedAt, seed);
    // An item with metadata and the same item without it are unequal, and the presence flag feeds
    // that difference into the hash.
    return hashVaultOptional(item.metadata, seed);
}

} // namespace tarvo
