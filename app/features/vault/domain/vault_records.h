#pragma once

#include "features/vault/domain/entities/vault_enums.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// One encrypted file of a stored item, as the item's encrypted description lists it.
struct VaultObjectManifestEntry {
    QString objectId;
    // The stored name of its VaultObjectRole.
    QString role;
    // The file's last path component before it entered the vault.
    QString restoreName;
    std::optional<QString> mimeType;
    qint64 plainSizeBytes = 0;
    // SHA-256 of the plaintext, 64 lowercase hexadecimal digits.
    QString sha256;

    bool operator==(const VaultObjectManifestEntry&) const = default;
    // The members in field order; absent optional values are written as null.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    QString toString() const;
};

// The plaintext description of one stored item; only its encrypted form is kept.
struct VaultMetadata {
    QString displayName;
    // With its leading "."; empty when the file has none.
    QString extension;
    std::optional<QString> mimeType;
    QString originalDirectory;
    QString url;
    QString sourceUrl;
    std::optional<QString> sourceKind;
    std::optional<QString> sourceId;
    std::optional<QString> sourceSelectionId;
    std::optional<QString> sourceCollectionUrl;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> uploader;
    std::optional<QString> thumbnailUrl;
    QString platform;
    QString userNote;
    QStringList tags;
    std::optional<QString> playlistId;
    std::optional<QString> playlistTitle;
    std::optional<qint64> playlistIndex;
    std::optional<QString> chaptersJson;
    std::optional<qint64> duration;
    std::optional<qint64> viewCount;
    std::optional<QString> uploadDate;
    QStringList userPlaylistIds;
    QString sha256Primary;
    // Primary first.
    QList<VaultObjectManifestEntry> objects;

    bool operator==(const VaultMetadata&) const = default;
    // The compact UTF-8 JSON text that is encrypted: members in field order, nulls kept.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    QString toString() const;
};

// The domain record of a stored item.
struct VaultItemEntity {
    QString id;
    qint64 downloadId = 0;
    qint64 totalSizeBytes = 0;
    qint64 objectCount = 0;
    VaultItemStatus status = VaultItemStatus::active;
    QDateTime createdAt;
    QDateTime vaultedAt;
    std::optional<QDateTime> lastOpenedAt;
    std::optional<VaultMetadata> metadata;

    bool operator==(const VaultItemEntity&) const = default;
    QString toString() const;
};

// Hashes that follow the equality above, field by field and lists in their order.
size_t qHash(const VaultObjectManifestEntry& entry, size_t seed = 0) noexcept;
size_t qHash(const VaultMetadata& metadata, size_t seed = 0) noexcept;
size_t qHash(const VaultItemEntity& item, size_t seed = 0) noexcept;

} // namespace tarvo
