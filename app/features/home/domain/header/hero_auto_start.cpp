/*
 * Builds a one-item download submission straight from typed input, and guards the start so that
 * one runs at a time. The first half is a chain of early exits: manual mode, a vault destination
 * and input that is not a single media each give nullopt. What passes gets one final address, used
 * for the entry, its key and the browse summary alike. The guard wraps a coroutine and shares its
 * busy flag with the running start through a shared pointer.
 */
#include "features/home/domain/header/hero_auto_start.h"

#include "core/utils/direct_media_url.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/validators.h"
#include "features/source_execution/domain/entities/batch_draft_routing.h"
#include "features/vault/domain/entities/vault_download_destination.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

namespace tarvo {

namespace {

// Trims, and turns blank text into nullopt, so a folder made of spaces falls through to the next
// candidate.
std::optional<QString> hasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

} // namespace

std::optional<SourceBrowseDownloadSubmission> heroAutoStartSubmission(const QString& defaultSavePath, const QString& input,
                                                                      const FormatPresetExtended& presetConfig,
                                                                      bool useManualMode, TikTokDownloadOptions tiktokOptions)
{
    // A start into the vault asks for its passphrase and downloads through its inbox: the start
    // road's.
    if (useManualMode || presetConfig.saveToVault || VaultDownloadDestination::isMarker(presetConfig.saveLocation))
        return std::nullopt;
    QString url = Validators::normalizeDownloadableInput(input.trimmed());
    const SourceInputHint hint = UrlClassifierService::classifySource(url);
    // The classifier reports a plain file link as unsupported, so that one verdict gets a second
    // check; other kinds, such as a playlist, are still refused.
    const bool directFile = hint.inputKind == SourceInputKind::unsupported && looksLikeDirectMediaUrl(url);
    if (hint.inputKind != SourceInputKind::singleMedia && !directFile)
        return std::nullopt;
    if (hint.inputKind == SourceInputKind::singleMedia)
        url = hint.input;

    const std::optional<QString> videoId = YouTubeBatchPreview::videoIdForUrl(url);
    // Differently written links to one video end up with the same address and, below, the same
    // key.
    if (videoId)
        url = youTubeWatchUrl(*videoId);

    // The TikTok profile's folder, then the preset's, then the general one.
    std::optional<QString> saveLocation = hint.platform == VideoPlatform::tiktok ? hasText(tiktokOptions.saveLocation) : std::nullopt;
    if (!saveLocation)
        saveLocation = hasText(presetConfig.saveLocation);
    if (!saveLocation)
        saveLocation = defaultSavePath;

    const std::optional<QString> thumbnail =
        videoId ? std::optional<QString>(QStringLiteral("https://") + youTubeHosts().imageHost + QStringLiteral("/vi/") + *videoId +
                                         QStringLiteral("/hqdefault.jpg"))
                : std::nullopt;

    SourceSelectedEntry entry;
    entry.key.platform = hint.platform;
    // Without a video id the address itself serves as the id, prefixed with "url:", and
    // hasStableMediaIdentity is false.
    entry.key.mediaId = videoId ? *videoId : QStringLiteral("url:") + url;
    entry.sourceUrl = url;
    entry.url = url;
    entry.title = url;
    entry.position = 0;
    entry.thumbnailUrl = thumbnail;
    entry.hasStableMediaIdentity = videoId.has_value();
    entry.scope = SourceInputScope::defaultScope;

    SourceBrowseDownloadSubmission submission;
    submission.browse.platform = hint.platform;
    submission.browse.kind = SourceKind::singleMedia;
    submission.browse.url = url;
    submission.browse.title = url;
    submission.browse.thumbnailUrl = thumbnail;
    submission.selection = SourceExplicitSelection({entry}).entries();
    submission.preset = presetConfig;
    submission.preset.saveLocation = saveLocation;
    submission.createFolder = false;
    submission.createPlayerPlaylist = false;
    submission.scope = SourceInputScope::defaultScope;
    submission.tiktokOptions = std::move(tiktokOptions);
    // Must follow the move above, which would overwrite it. The preset and the TikTok options then
    // name the same resolved folder.
    submission.tiktokOptions.saveLocation = saveLocation;
    return submission;
}

QCoro::Task<> HeroDownloadAdmission::run(std::function<QCoro::Task<>()> action, std::function<void()> onChanged)
{
    // No suspension lies between this test and setting the flag, so a second call on the same
    // thread cannot slip in between.
    if (*m_busy)
        co_return;
    // This copy lives in the coroutine frame, so the flag stays valid after the guard object is
    // destroyed; nothing below touches a member.
    const std::shared_ptr<bool> busy = m_busy;
    *busy = true;
    if (onChanged)
        onChanged();
    try {
        // Calling the action inside the try also covers one that throws before it returns a task.
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (...) {
        *busy = false;
        if (onChanged)
            onChanged();
        throw;
    }
    *busy = false;
    // The flag is cleared first, so a callback that reads busy() sees the new state.
    if (onChanged)
        onChanged();
}

} // namespace tarvo
