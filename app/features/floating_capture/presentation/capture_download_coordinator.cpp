/*
 * Turns a popup request into a background download and reports what became of it. A request fixes
 * its preset, waits its turn in the queue, then goes through analysis, quality choice, audio
 * language and start in that order. A step can end the run with a message to the popup, or with
 * false, which hands the request over without sending anything. A started download is registered
 * in the tracker under the request's operation id, so later changes of the download list can be
 * turned into further results. Results from both paths leave through sendResult, which also
 * releases the link when the result is a failure.
 */
#include "features/floating_capture/presentation/capture_download_coordinator.h"

#include "features/floating_capture/domain/entities/popup_result_delivery.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/validators.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/rules/gallery_video_info_builder.h"
#include "features/settings/domain/entities/preset_quality_matcher.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include <QPointer>

#include <vector>

namespace tarvo {

CaptureDownloadCoordinator::CaptureDownloadCoordinator(CaptureDownloadServices services)
    : m_services(std::move(services))
{
}

QCoro::Task<bool> CaptureDownloadCoordinator::tryStartDirectDownload(CaptureDownloadRequest request,
                                                                     std::optional<QString> proxyUrl)
{
    // The preset is read before queueing, so switching presets while earlier requests still run
    // does not change what this one uses. A snapshot already in the request is kept.
    if (!request.presetSnapshot && m_services.activePreset)
        request = request.withPresetSnapshot(m_services.activePreset());
    // The closure owns copies of the request and proxy because it may run long after this point,
    // once the earlier tasks have finished.
    std::function<QCoro::Task<bool>()> task = [this, request, proxyUrl]() {
        return runDirectDownload(request, proxyUrl);
    };
    QCoro::Task<bool> queued = m_queue.run<bool>(std::move(task));
    co_return co_await queued;
}

QCoro::Task<bool> CaptureDownloadCoordinator::runDirectDownload(CaptureDownloadRequest request,
                                                                std::optional<QString> proxyUrl)
{
    // Results carry the address exactly as the request gave it, while validation and analysis use
    // the trimmed form.
    const QString url = request.preview.rawUrl;
    const QString trimmed = url.trimmed();
    // The coordinator can be destroyed while the analysis or the start is awaited, so this pointer
    // must be checked after each of them before a member is touched.
    QPointer<CaptureDownloadCoordinator> self(this);
    // A catch block cannot contain co_await, so the message is kept here and sent once the handler
    // has ended.
    std::optional<QString> thrown;
    try {
        if (!Validators::isDownloadableUrl(trimmed)) {
            QCoro::Task<> sending = sendResult(
                PopupActionResult::failed(request.operationId, url, l10n(QStringLiteral("floatingCapture.invalidDownloadUrl"))));
            co_await sending;
            co_return true;
        }
        appLogger().info(QStringLiteral("[Capture] background direct download requested: ") + trimmed);

        QCoro::Task<Result<VideoInfo>> analysing = m_services.analyse(trimmed, proxyUrl);
        const Result<VideoInfo> analysed = co_await analysing;
        if (!self)
            co_return true;
        if (analysed.isFailure()) {
            QCoro::Task<> sending = sendFailure(request, url, analysed.exceptionOrNull());
            co_await sending;
            co_return true;
        }
        const VideoInfo info = *analysed.dataOrNull();
        // The platform is detected from the address the analysis returned, not from the one in the
        // request.
        if (PlatformDetector::detectPlatform(info.url) == VideoPlatform::tiktok) {
            appLogger().info(QStringLiteral("[Capture] TikTok download delegated to the profile-aware Home flow"));
            co_return false;
        }
        std::optional<CaptureSelection> selection = selectDownload(info, request.presetSnapshot);
        if (!selection) {
            appLogger().info(QStringLiteral("[Capture] direct download needs UI fallback: ") + info.url);
            co_return false;
        }
        // The policy works on a copy and may return none, so the selection has to be tested a
        // second time.
        selection = applyAudioLanguagePolicy(info, *selection);
        if (!selection) {
            appLogger().info(QStringLiteral("[Capture] audio-track fallback policy requires the Home flow"));
            co_return false;
        }
        // Popup downloads never go into the vault: it would have to be unlocked in front of the user.
        selection->saveLocation = VaultDownloadDestination::normalizeRuntimeOverride(selection->saveLocation);
        // The config has a path override of its own beside the selection's saveLocation, so both
        // need the same treatment.
        if (selection->config)
            selection->config->savePathOverride =
                VaultDownloadDestination::normalizeRuntimeOverride(selection->config->savePathOverride);

        QCoro::Task<CaptureStartOutcome> starting = m_services.start(info, *selection, proxyUrl);
        const CaptureStartOutcome outcome = co_await starting;
        if (!self)
            co_return true;
        if (outcome.result.isFailure()) {
            QCoro::Task<> sending = sendFailure(request, url, outcome.result.exceptionOrNull());
            co_await sending;
            co_return true;
        }
        const DownloadEntity& download = *outcome.result.dataOrNull();
        // Registered before the started message is awaited, so a list change arriving during that
        // wait already finds the download id in the tracker.
        m_tracker.registerDownload(download.id, request.operationId, url);
        QCoro::Task<> sending = sendResult(
            PopupActionResult::started(request.operationId, url, download.filename, outcome.containerNotice));
        co_await sending;
        co_return true;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Capture] background direct download failed"), exceptionText(e));
        thrown = readableMessage(e);
    }
    // Without the coordinator there are no services left to send through; the request still counts
    // as dealt with.
    if (self && thrown) {
        QCoro::Task<> sending = sendResult(PopupActionResult::failed(request.operationId, url, *thrown));
        co_await sending;
    }
    co_return true;
}

// Tries the choices from the most certain to the least: a sole quality, the all-images entry, a
// preset match, then the saved choice. The first two come before the manual-mode test, so they
// apply even when the user picks qualities by hand.
std::optional<CaptureSelection>
CaptureDownloadCoordinator::selectDownload(const VideoInfo& info, const std::optional<CapturePresetSnapshot>& snapshot) const
{
    const QList<Quality>& offered = info.availableQualities;
    if (offered.isEmpty())
        return std::nullopt;
    // The request's snapshot wins over the current preset. With neither available, an empty preset
    // in manual mode stands in, which leaves only the choices that need no preset.
    const CapturePresetSnapshot state =
        snapshot ? *snapshot : (m_services.activePreset ? m_services.activePreset() : CapturePresetSnapshot{{}, true});
    const std::optional<FormatPresetExtended> preset =
        state.manualMode ? std::nullopt : std::optional<FormatPresetExtended>(state.preset);
    // In manual mode the selection holds the bare quality, with no config and no save location.
    const auto fromPreset = [&](const Quality& quality) {
        CaptureSelection selection{quality, std::nullopt, std::nullopt};
        if (preset) {
            if (m_services.configFromPreset)
                selection.config = m_services.configFromPreset(*preset, quality);
            selection.saveLocation = preset->saveLocation;
        }
        return selection;
    };
    if (offered.size() == 1)
        return fromPreset(offered.first());
    if (const std::optional<Quality> images = GalleryDefaultQualitySelector::allImagesQuality(info))
        return fromPreset(*images);
    bool images = false;
    bool videos = false;
    // Whatever is not an image counts as video here, audio entries included: one image and one
    // audio entry set both flags and make the offer mixed.
    for (const Quality& quality : offered)
        (quality.mediaType == MediaType::image ? images : videos) = true;
    if (!preset || info.isCarousel() || (images && videos))
        return std::nullopt;
    const std::vector<Quality> candidates(offered.begin(), offered.end());
    const PresetMatchOutcome outcome =
        PresetQualityMatcher::match(candidates, *preset, PlatformDetector::detectPlatform(info.url));
    if (const auto* matched = std::get_if<PresetMatched>(&outcome)) {
        appLogger().info(QStringLiteral("[Capture] background auto-pick via active preset \"%1\" -> %2")
                             .arg(preset->name, matched->quality.qualityText));
        return fromPreset(matched->quality);
    }
    // A blocked match ends the search without consulting the saved choice; an outcome that is
    // neither matched nor blocked goes on to it.
    if (std::holds_alternative<PresetBlocked>(outcome))
        return std::nullopt;
    // The saved choice supplies quality and config only. Its save location is dropped, so one
    // stored with an earlier choice does not decide where this download goes.
    std::optional<CaptureSelection> saved = m_services.savedChoice ? m_services.savedChoice(info) : std::nullopt;
    if (saved)
        saved->saveLocation = std::nullopt;
    return saved;
}

namespace {

// Ignores case and outer spaces, and accepts a regional track for a plain language: "en-US"
// matches a preferred "en", but "en" does not match a preferred "en-US". Only a hyphen separates
// the region, so "en_US" does not match "en".
bool captureAudioCodeMatches(const QString& trackCode, const QString& preferred)
{
    // The test comes before trimming, so a blank preference must arrive already trimmed, as the
    // caller below passes it.
    if (preferred.isEmpty())
        return false;
    const QString code = trackCode.trimmed().toLower();
    const QString wanted = preferred.trimmed().toLower();
    return code == wanted || code.section(QLatin1Char('-'), 0, 0) == wanted;
}

} // namespace

std::optional<CaptureSelection> CaptureDownloadCoordinator::applyAudioLanguagePolicy(const VideoInfo& info,
                                                                                     CaptureSelection selection)
{
    // Without a config or a policy, or for an image, there is no audio language to settle and the
    // selection passes unchanged.
    if (!selection.config || !selection.config->audioLanguagePolicy || selection.quality.mediaType == MediaType::image)
        return selection;
    DownloadConfig& config = *selection.config;
    if (*config.audioLanguagePolicy == LanguagePreferencePolicy::sourceDefault) {
        config.audioLanguage = std::nullopt;
        return selection;
    }
    // A missing preference becomes empty text, which matches no track and so leads straight to the
    // fallback.
    const QString preferred = config.preferredAudioLanguage.value_or(QString()).trimmed();
    std::optional<QString> found;
    // The first match in list order wins, even over a later exact one: with tracks "en-GB" and
    // "en" and a preferred "en", the result is "en-GB".
    for (const AudioTrack& track : info.availableAudioTracks)
        if (captureAudioCodeMatches(track.code, preferred)) {
            found = track.code;
            break;
        }
    if (!found) {
        // An unset fallback behaves like original. Block returns none, which makes the caller hand
        // the request over; any leaves the language open; original takes the first track marked
        // so, or leaves the language open when there is none.
        switch (config.audioTrackFallback.value_or(AudioTrackFallback::original)) {
        case AudioTrackFallback::block:
            return std::nullopt;
        case AudioTrackFallback::any:
            break;
        case AudioTrackFallback::original:
            for (const AudioTrack& track : info.availableAudioTracks)
                if (track.isOriginal) {
                    found = track.code;
                    break;
                }
            break;
        }
    }
    // Stores the track's own code rather than the preference, and overwrites an earlier value even
    // when nothing was found.
    config.audioLanguage = found;
    return selection;
}

// The parameters are references and a plain pointer into the caller's frame, so the caller must
// await this task before letting them go.
QCoro::Task<> CaptureDownloadCoordinator::sendFailure(const CaptureDownloadRequest& request, const QString& url,
                                                      const Exception* error)
{
    const QString message = error ? readableMessage(*error) : l10n(QStringLiteral("floatingCapture.downloadFailed"));
    // The kind of failure is judged from the readable message text alone. A login failure becomes
    // authRequired, which does not carry that message.
    PopupActionResult result = DownloadErrorClassifier::classifyMessage(message) == DownloadErrorCode::loginRequired
                                   ? PopupActionResult::authRequired(request.operationId, url)
                                   : PopupActionResult::failed(request.operationId, url, message);
    QCoro::Task<> sending = sendResult(std::move(result));
    co_await sending;
}

QCoro::Task<> CaptureDownloadCoordinator::sendResult(PopupActionResult result)
{
    const bool releases =
        result.kind == PopupActionResult::Kind::failed || result.kind == PopupActionResult::Kind::authRequired;
    // Has to happen before the result is moved into the delivery below, since it still reads the
    // source address. A result without an address releases nothing.
    if (releases && result.sourceUrl)
        releaseCaptureRetry(m_services.releaseRetry, *result.sourceUrl);
    QCoro::Task<> sending = deliverPopupResult(m_services.sendToPopup, std::move(result),
                                               QStringLiteral("[Capture] setActionResult from coordinator failed"));
    co_await sending;
}

void CaptureDownloadCoordinator::handleDownloadsStateChange(const std::optional<DownloadList>& previous,
                                                            const DownloadList& next)
{
    // A missing previous list counts as empty, so the tracker compares the new list against
    // nothing.
    const QList<PopupActionResult> results =
        m_tracker.update(previous.value_or(DownloadList()), next, l10n(QStringLiteral("downloadStatus.cancelled")),
                         l10n(QStringLiteral("downloads.startFailedGeneric")), m_services.pendingRecovery);
    // Dropping a QCoro task does not cancel it: each send starts at once and runs on by itself,
    // with its own copy of the result. A slow delivery therefore does not hold up the next one.
    for (const PopupActionResult& result : results) {
        QCoro::Task<> sending = sendResult(result);
        Q_UNUSED(sending);
    }
}

} // namespace tarvo
