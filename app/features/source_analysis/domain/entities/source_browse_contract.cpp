/*
 * Implements the parts of the browse contract that need code: stored texts for source kinds, the
 * test for undownloadable entries, selection keys, and the failure type adapters report. A listed
 * entry becomes a pick through its key, and an explicit selection then uses that key to keep each
 * media once. Equality and hashing of keys have to agree for that to work.
 */
#include "features/source_analysis/domain/entities/source_browse_contract.h"

namespace tarvo {

QString sourceKindText(SourceKind kind)
{
    // There is no default case, so a compiler can warn when a new kind has no text. The return
    // after the switch covers values outside the enumeration.
    switch (kind) {
    case SourceKind::singleMedia: return QStringLiteral("single_media");
    case SourceKind::fixedCollection: return QStringLiteral("fixed_collection");
    case SourceKind::invocationSnapshot: return QStringLiteral("invocation_snapshot");
    case SourceKind::search: return QStringLiteral("search");
    case SourceKind::channel: return QStringLiteral("channel");
    case SourceKind::author: return QStringLiteral("author");
    case SourceKind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

bool isUnavailableAvailabilityText(const std::optional<QString>& text)
{
    // No text means nothing is known against the entry, so it does not count as unavailable.
    if (!text)
        return false;
    static const QSet<QString> unavailable{QStringLiteral("private"),         QStringLiteral("premium_only"),
                                           QStringLiteral("subscriber_only"), QStringLiteral("needs_auth"),
                                           QStringLiteral("unavailable"),     QStringLiteral("removed")};
    // The set holds lower-case words, so the text is normalised first: " Private " matches
    // "private".
    return unavailable.contains(text->trimmed().toLower());
}

SourceSelectionKey SourceSelectionKey::forUrl(VideoPlatform platform, const QString& url)
{
    // The prefix must stay the same as the one hasSiteId() looks for, otherwise link-based keys
    // would pass as site ids.
    return SourceSelectionKey{platform, QStringLiteral("url:") + url};
}

size_t qHash(const SourceSelectionKey& key, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(key.platform), key.mediaId);
}

SourceSelectedEntry SourceSelectedEntry::fromBrowseEntry(const SourceBrowseEntry& entry, SourceInputScope scope)
{
    SourceSelectedEntry selected;
    // The key takes the entry's id as it stands, and that is why the pick is marked below as
    // having a stable identity. The scope comes from the caller because an entry does not carry
    // one.
    selected.key = SourceSelectionKey{entry.platform, entry.id};
    selected.sourceUrl = entry.sourceUrl;
    selected.url = entry.url;
    selected.title = entry.title;
    selected.thumbnailUrl = entry.thumbnailUrl;
    if (entry.publisher)
        selected.publisherName = entry.publisher->name;
    selected.position = entry.position;
    selected.liveStatus = entry.liveStatus;
    selected.releaseTimestamp = entry.releaseTimestamp;
    selected.availabilityText = entry.availabilityText;
    selected.hasStableMediaIdentity = true;
    selected.scope = scope;
    return selected;
}

SourceExplicitSelection::SourceExplicitSelection(const QList<SourceSelectedEntry>& entries)
{
    // The set only answers whether a key was seen, while the list keeps the order. For keys A, B,
    // A the result is A, B with the first A's details.
    QSet<SourceSelectionKey> seen;
    for (const SourceSelectedEntry& entry : entries) {
        if (seen.contains(entry.key))
            continue;
        seen.insert(entry.key);
        m_entries.append(entry);
    }
}

SourceBrowseException::SourceBrowseException(SourceBrowseFailureKind kind, QString message)
    : Exception(std::move(message)), m_kind(kind)
{
}

QString SourceBrowseException::toString() const
{
    // Both values go into a single arg call, so a "%1" inside the message is not taken for a
    // placeholder.
    return QStringLiteral("SourceBrowseException(%1): %2")
        .arg(m_kind == SourceBrowseFailureKind::authenticationRequired ? QStringLiteral("authenticationRequired")
                                                                       : QStringLiteral("sourceUnavailable"),
             message());
}

bool SourceBrowseException::equals(const Exception& other) const
{
    // The cast yields null for another exception type, which then compares as unequal.
    auto* o = dynamic_cast<const SourceBrowseException*>(&other);
    return o && o->m_kind == m_kind && o->message() == message();
}

std::shared_ptr<const Exception> SourceBrowseException::clone() const
{
    return std::make_shared<SourceBrowseException>(*this);
}

// Throws a copy with this concrete type, so handlers for SourceBrowseException can catch it.
void SourceBrowseException::raise() const { throw *this; }

} // namespace tarvo
