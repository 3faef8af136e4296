/*
 * Holds the batch draft and the steps that shape its entries. The routing service turns lines into
 * entries with ids and a first guess at their kind; the YouTube preview or a full probe then
 * replaces an entry with a better informed one under the same id. BatchDraft keeps a list in order
 * and a hash from id to list position, and each change to the list has to keep the two in step.
 * Adding, removing and resolving can mark the draft dirty, while replacing an entry with probe
 * results does not.
 */
#include "features/source_execution/domain/entities/batch_draft_routing.h"

#include "core/errors/general_errors.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

const QString kBdrWatchHost = QStringLiteral("www.youtube.com");

// Parameter names are lowered before comparing, so name must be given in lower case: "v" finds
// both v=x and V=x. The first match wins, and its value comes back decoded, possibly empty.
std::optional<QString> bdrQueryValue(const QUrl& url, const QString& name)
{
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& item : items)
        if (item.first.toLower() == name)
            return item.second;
    return std::nullopt;
}

// The dot keeps lookalikes out: m.youtube.com is under youtube.com, but notyoutube.com is not. The
// host must already be lower case.
bool bdrUnder(const QString& host, const QString& domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// Blank text becomes no value, while other text is returned as it is, without trimming.
std::optional<QString> bdrNonBlank(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

} // namespace

// Goes through add, so blank or repeated ids throw here too, but without marking the draft dirty.
BatchDraft BatchDraft::seed(QList<BatchDraftEntry> entries)
{
    BatchDraft draft;
    draft.m_entries.reserve(entries.size());
    draft.m_positions.reserve(entries.size());
    for (BatchDraftEntry& entry : entries)
        draft.add(std::move(entry), false);
    return draft;
}

int BatchDraft::indexOf(const QString& id) const { return m_positions.value(id, -1); }

// Gives null for an unknown id. The pointer leads into the list, so don't hold it across a change
// to the draft.
const BatchDraftEntry* BatchDraft::find(const QString& id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &m_entries.at(index);
}

void BatchDraft::validate(const BatchDraftEntry& entry)
{
    if (entry.id.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("id"), QStringLiteral("Must not be blank"), entry.id);
    if (entry.rawInput.trimmed().isEmpty())
        throw ArgumentError(entry.isSource() ? QStringLiteral("rawInput") : QStringLiteral("rawUrl"),
                            QStringLiteral("Must not be blank"), entry.rawInput);
}

void BatchDraft::add(BatchDraftEntry entry, bool markDirty)
{
    validate(entry);
    if (contains(entry.id))
        throw StateError(QStringLiteral("duplicate_batch_draft_entry:") + entry.id);
    // The size before the append is the new entry's index, so this line must stay ahead of it:
    // with two entries stored, the third gets 2.
    m_positions.insert(entry.id, int(m_entries.size()));
    m_entries.append(std::move(entry));
    if (markDirty)
        m_dirty = true;
}

// Keeps the entry's place in the order and leaves the dirty mark alone, so a finished probe
// doesn't count as an edit.
void BatchDraft::replace(const QString& id, BatchDraftEntry entry)
{
    const int index = indexOf(id);
    if (index < 0)
        throw StateError(QStringLiteral("batch_draft_entry_not_found:") + id);
    // The hash is keyed by id, so a changed id would leave the old key pointing at a differently
    // named entry.
    if (entry.id != id)
        throw StateError(QStringLiteral("batch_draft_entry_id_mismatch:") + id);
    validate(entry);
    m_entries[index] = std::move(entry);
}

bool BatchDraft::remove(const QString& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    m_entries.removeAt(index);
    m_positions.remove(id);
    // Entries after the gap move up by one: removing B from A, B, C leaves C at 1, where the hash
    // still said 2.
    for (int i = index; i < m_entries.size(); ++i)
        m_positions[m_entries.at(i).id] = i;
    m_dirty = true;
    return true;
}

// Accepts sources only and may be called again on a resolved one, replacing its earlier
// resolution.
void BatchDraft::resolveSource(const QString& id, BatchSourceResolution resolution)
{
    const int index = indexOf(id);
    if (index < 0 || !m_entries.at(index).isSource())
        throw StateError(QStringLiteral("batch_source_entry_not_found:") + id);
    BatchDraftEntry resolved = m_entries.at(index);
    // Has to be copied before the resolution is moved from on the next line.
    resolved.browse = resolution.browse;
    resolved.resolution = std::move(resolution);
    resolved.needsListing = false;
    m_entries[index] = std::move(resolved);
    m_dirty = true;
}

// An empty id function falls back to defaultEntryId.
BatchDraftRoutingService::BatchDraftRoutingService(Classifier classifier, EntryIdOf entryId)
    : m_classifier(std::move(classifier)), m_entryId(entryId ? std::move(entryId) : EntryIdOf(defaultEntryId))
{
}

// Ids count from one: index 0 gives batch-entry-1. They stay distinct as long as callers pass an
// offset that continues from the lines already routed.
QString BatchDraftRoutingService::defaultEntryId(int inputIndex, const SourceInputHint&)
{
    return QStringLiteral("batch-entry-") + QString::number(inputIndex + 1);
}

// Used for comparing, not for storing. Text that normalizes to nothing is compared in its trimmed
// form, so two different such lines aren't taken for duplicates.
QString BatchDraftRoutingService::comparisonForm(const QString& input)
{
    const QString trimmed = input.trimmed();
    const QString normalized = UrlNormalizer::normalize(trimmed);
    return normalized.isEmpty() ? trimmed : normalized;
}

// Routes the lines in order, or throws for the batch as a whole at the first bad line, with that
// line's index. A duplicate is counted and skipped but still uses up its index: with offset 3, the
// lines A, A, B get the default ids batch-entry-4 and batch-entry-6 and one duplicate.
BatchDraftRoutingResult BatchDraftRoutingService::route(const QStringList& inputs, int sourceIndexOffset,
                                                        const QStringList& excludedInputs) const
{
    QSet<QString> known;
    for (const QString& excluded : excludedInputs)
        known.insert(comparisonForm(excluded));
    QList<BatchDraftEntry> entries;
    entries.reserve(inputs.size());
    int duplicates = 0;
    for (int i = 0; i < inputs.size(); ++i) {
        const int index = sourceIndexOffset + i;
        const QString input = inputs.at(i).trimmed();
        if (input.isEmpty())
            throw BatchDraftRoutingException(QStringLiteral("empty_batch_entry"), index);
        const QString form = comparisonForm(input);
        if (known.contains(form)) {
            ++duplicates;
            continue;
        }
        known.insert(form);
        const SourceInputHint hint = m_classifier(input);
        BatchDraftEntry entry;
        entry.id = m_entryId(index, hint);
        entry.rawInput = input;
        entry.platform = hint.platform;
        entry.scopeOverride = hint.scope;
        switch (hint.inputKind) {
        case SourceInputKind::singleMedia:
            entry.kind = BatchDraftEntry::Kind::directMedia;
            break;
        // Unsupported input is kept as a source and not refused here, so one such line doesn't
        // reject the batch; its probe can report the state later.
        case SourceInputKind::collection:
        case SourceInputKind::search:
        case SourceInputKind::channel:
        case SourceInputKind::unsupported:
            entry.kind = BatchDraftEntry::Kind::source;
            break;
        case SourceInputKind::empty:
            throw BatchDraftRoutingException(QStringLiteral("empty_batch_entry"), index);
        case SourceInputKind::multipleUrls:
            throw BatchDraftRoutingException(QStringLiteral("nested_batch_entry_not_supported"), index);
        }
        entries.append(std::move(entry));
    }
    // Seeding also rejects repeated ids, which a custom id function could produce.
    return {BatchDraft::seed(std::move(entries)), duplicates};
}

SourceBrowseSummary BatchDraftProbeService::summaryOf(const SourceBrowseResult& result, const QString& fallbackUrl)
{
    SourceBrowseSummary summary;
    summary.platform = result.platform;
    summary.kind = result.kind;
    summary.url = result.sourceUrl.trimmed().isEmpty() ? fallbackUrl : result.sourceUrl;
    // Depends on the url set just above, which stands in when the result has no title.
    summary.title = result.title.value_or(summary.url);
    summary.thumbnailUrl = result.thumbnailUrl;
    return summary;
}

// Turns a probe outcome into a changed entry. Outcomes other than resolved return before the draft
// is touched, so a failed probe leaves the entry as it was.
BatchDraftProbeApplyResult BatchDraftProbeService::apply(BatchDraft& draft, const QString& entryId,
                                                         const SourceProbeOutcome& outcome)
{
    switch (outcome.state()) {
    case SourceProbeState::stale:
        return {BatchDraftProbeApplyState::stale, nullptr};
    case SourceProbeState::failed:
    // A result that needs an anchor fallback is reported as a failure, with whatever error the
    // outcome carries.
    case SourceProbeState::anchorFallbackRequired:
        return {BatchDraftProbeApplyState::failed, outcome.error()};
    case SourceProbeState::unsupported:
        return {BatchDraftProbeApplyState::unsupported, nullptr};
    case SourceProbeState::resolved:
        break;
    }
    const BatchDraftEntry* current = draft.find(entryId);
    if (!current || !outcome.result())
        return {BatchDraftProbeApplyState::stale, nullptr};
    const SourceBrowseResult& result = *outcome.result();
    // Listings may hold other kinds of entries, so the media are picked out before counting them.
    QList<SourceBrowseEntry> media;
    for (const SourceBrowseEntry& listed : result.page.entries)
        if (listed.kind == SourceEntryKind::media)
            media.append(listed);
    // Built afresh and not copied from the current entry, so an earlier preselected video or
    // resolution does not carry over.
    BatchDraftEntry next;
    next.id = entryId;
    // Both conditions matter: a playlist that happens to hold one video stays a source for the
    // user to pick from.
    if (result.kind == SourceKind::singleMedia && media.size() == 1) {
        const SourceBrowseEntry& listed = media.first();
        next.kind = BatchDraftEntry::Kind::directMedia;
        next.rawInput = listed.url.trimmed().isEmpty() ? current->rawInput : listed.url;
        next.platform = listed.platform;
        next.canonicalMediaId = listed.id;
        next.canonicalUrl = bdrNonBlank(listed.sourceUrl);
        next.title = bdrNonBlank(listed.title);
        next.author = listed.publisher ? bdrNonBlank(listed.publisher->name) : std::nullopt;
        next.thumbnailUrl = listed.thumbnailUrl;
        next.liveStatus = listed.liveStatus;
        next.scheduledStartAt = listed.releaseTimestamp;
        next.availability = listed.availabilityText;
        draft.replace(entryId, std::move(next));
        return {BatchDraftProbeApplyState::directResolved, nullptr};
    }
    next.kind = BatchDraftEntry::Kind::source;
    next.rawInput = current->rawInput;
    // The platform from the input hint wins unless it is unknown; then the one the probe found is
    // used.
    next.platform = outcome.hint().platform == VideoPlatform::unknown ? result.platform : outcome.hint().platform;
    next.scopeOverride = outcome.hint().scope;
    next.title = result.title;
    next.thumbnailUrl = result.thumbnailUrl;
    next.browse = summaryOf(result, current->rawInput);
    next.probed = result;
    draft.replace(entryId, std::move(next));
    return {BatchDraftProbeApplyState::sourceProbed, nullptr};
}

// Yields an id for links that name one video by their form, such as youtu.be/ID, /watch?v=ID or
// /shorts/ID. A playlist or channel page gives no value, which sends the entry on to a full probe.
std::optional<QString> YouTubeBatchPreview::videoIdForUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (PlatformDetector::detectPlatform(trimmed) != VideoPlatform::youtube)
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const bool shortHost = host == QStringLiteral("youtu.be") || host == QStringLiteral("www.youtu.be");
    if (!shortHost && !bdrUnder(host, QStringLiteral("youtube.com")) && !bdrUnder(host, QStringLiteral("youtube-nocookie.com")))
        return std::nullopt;
    // Empty parts are dropped, so a trailing slash as in /shorts/ID/ still counts as two segments.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::optional<QString> candidate;
    if (shortHost && segments.size() == 1)
        candidate = segments.first();
    else if (segments.size() == 1 && segments.first() == QStringLiteral("watch"))
        candidate = bdrQueryValue(url, QStringLiteral("v"));
    else if (segments.size() == 2
             && QStringList{QStringLiteral("shorts"), QStringLiteral("live"), QStringLiteral("embed"), QStringLiteral("v")}
                    .contains(segments.first()))
        candidate = segments.at(1);
    // The id must be exactly eleven letters, digits, underscores or hyphens, so a short or
    // overlong path segment is not mistaken for a video.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    if (!candidate || !pattern.match(*candidate).hasMatch())
        return std::nullopt;
    return candidate;
}

// Returns nothing when the link names no video, a direct entry for a plain video link, and a
// source with that video preselected when the link also has a list parameter. The entry's id is
// kept so the result can replace it in the draft.
QCoro::Task<std::optional<BatchDraftEntry>> YouTubeBatchPreview::prepare(BatchDraftEntry entry) const
{
    const QString input = entry.rawInput;
    const std::optional<QString> videoId = videoIdForUrl(input);
    if (!videoId)
        co_return std::nullopt;
    QUrl watch;
    watch.setScheme(QStringLiteral("https"));
    watch.setHost(kBdrWatchHost);
    watch.setPath(QStringLiteral("/watch"));
    QUrlQuery watchQuery;
    watchQuery.addQueryItem(QStringLiteral("v"), *videoId);
    watch.setQuery(watchQuery);
    const QString watchUrl = watch.toString();
    std::optional<VideoPreview> preview;
    if (m_fetch) {
        try {
            QCoro::Task<VideoPreview> fetching = m_fetch(watchUrl);
            preview = co_await std::move(fetching);
        } catch (...) {
            // Without a preview the video is still known by its id.
        }
    }
    const QString thumbnail = QStringLiteral("https://i.ytimg.com/vi/") + *videoId + QStringLiteral("/hqdefault.jpg");
    const std::optional<QString> previewTitle = preview ? bdrNonBlank(preview->title) : std::nullopt;
    BatchDraftEntry direct;
    direct.id = entry.id;
    direct.kind = BatchDraftEntry::Kind::directMedia;
    direct.rawInput = watchUrl;
    direct.canonicalUrl = watchUrl;
    direct.platform = VideoPlatform::youtube;
    direct.canonicalMediaId = *videoId;
    // With no usable preview title the id stands in, so the title is set from here on and can be
    // dereferenced below.
    direct.title = previewTitle.value_or(*videoId);
    direct.author = preview ? bdrNonBlank(preview->uploader) : std::nullopt;
    direct.thumbnailUrl = thumbnail;

    const QUrl inputUrl(input.trimmed());
    const QString list = bdrQueryValue(inputUrl, QStringLiteral("list")).value_or(QString()).trimmed();
    if (list.isEmpty())
        co_return direct;

    std::optional<int> index;
    bool numeric = false;
    // Missing, non-numeric and below-one values are dropped: index=3 is kept, while index=0 and
    // index=abc leave the index empty.
    const int indexValue = bdrQueryValue(inputUrl, QStringLiteral("index")).value_or(QString()).trimmed().toInt(&numeric);
    if (numeric && indexValue >= 1)
        index = indexValue;
    // Stands in for a real listing: it describes the playlist but has no page entries yet.
    SourceBrowseResult placeholder;
    placeholder.platform = VideoPlatform::youtube;
    placeholder.kind = SourceKind::fixedCollection;
    placeholder.stability = SourceStability::fixed;
    QUrl playlist = watch;
    QUrlQuery playlistQuery = watchQuery;
    playlistQuery.addQueryItem(QStringLiteral("list"), list);
    if (index)
        playlistQuery.addQueryItem(QStringLiteral("index"), QString::number(*index));
    playlist.setQuery(playlistQuery);
    // This rebuilt address carries v, list and a valid index, and drops the link's other
    // parameters. The controller's loadPlaylistForSelection probes it in preference to rawInput.
    placeholder.sourceUrl = playlist.toString();
    placeholder.title = direct.title;
    placeholder.thumbnailUrl = thumbnail;
    placeholder.anchor = SourceAnchor{*videoId, index};
    placeholder.page.pageSize = SourceBrowseRequest::kPageSize;
    placeholder.capabilities = {SourceCapability::page, SourceCapability::select};

    BatchDraftEntry source;
    source.id = entry.id;
    source.kind = BatchDraftEntry::Kind::source;
    // The input stays the link the user gave: its own playlist parameters decide the listing.
    source.rawInput = input;
    source.platform = VideoPlatform::youtube;
    source.title = direct.title;
    source.thumbnailUrl = thumbnail;
    source.browse = BatchDraftProbeService::summaryOf(placeholder, input);
    source.probed = placeholder;
    BatchDraftMedia preselected;
    preselected.platform = VideoPlatform::youtube;
    preselected.canonicalMediaId = *videoId;
    preselected.url = watchUrl;
    preselected.title = *direct.title;
    preselected.thumbnailUrl = thumbnail;
    preselected.uploader = direct.author;
    source.preselected = preselected;
    // Tells loadPlaylistForSelection to fetch the listing; if it were false, the placeholder
    // without entries would be returned as it is.
    source.needsListing = true;
    co_return source;
}

} // namespace tarvo
