#include "features/home/presentation/home/home_hero_start_controller.h"

#include "features/home/presentation/home/home_clipboard_controller.h"
#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "core/l10n/localization.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "core/widgets/app_snack_bar.h"

#include <QLineEdit>
#include <QPointer>

namespace tarvo {

namespace {

// The start's body in a frame of its own (a capturing coroutine lambda would read its captures
// from the lambda).
QCoro::Task<> hhsBody(QPointer<HomeHeroStartController> self)
{
    if (!self)
        co_return;
    QCoro::Task<> body = self->startBody();
    co_await std::move(body);
}

} // namespace

HomeHeroStartController::HomeHeroStartController(HomeRoadContext& context, HomeHeroStartServices services)
    : m_context(context), m_services(std::move(services))
{
}

QCoro::Task<> HomeHeroStartController::startFromHeader()
{
    QPointer<HomeHeroStartController> self(this);
    QPointer<QWidget> screen(m_context.surface());
    if (m_admission.busy()) {
        // The start already analyses its link (or waits for its download to show): the press is
        // told why it does nothing, as any other start of a link would be. A press while the start
        // is still deciding what the input is, or shows a dialog, is dropped.
        const ExtractionState& state = m_context.extraction()->state();
        if ((state.isExtracting || state.isAwaitingHandoff) && state.url && m_roadText
            && UrlNormalizer::same(*state.url, *m_roadText))
            AppSnackBar::info(screen, l10n(QStringLiteral("home.extractionInProgress")));
        co_return;
    }
    HomeRoadView* view = &m_context.view();
    QCoro::Task<> running = m_admission.run(
        [self] { return hhsBody(self); },
        [screen, view] {
            if (screen)
                view->refreshBusy();
        });
    co_await std::move(running);
}

QCoro::Task<> HomeHeroStartController::startBody()
{
    QPointer<HomeHeroStartController> self(this);
    if (!m_context.clipboard().pasteClipboardIntoField()) {
        m_context.view().requestUrlInputAttention();
        co_return;
    }
    const QString text = m_context.view().urlField()->text();
    m_roadText = Validators::normalizeDownloadableInput(text.trimmed());
    const HomePresetChoice preset = m_context.currentPreset();
    std::optional<SourceBrowseDownloadSubmission> submission;
    if (m_services.accept)
        submission = heroAutoStartSubmission(m_context.currentSettings().downloadPath, text, preset.config, preset.useManualMode,
                                             m_services.tiktokProfile ? m_services.tiktokProfile() : TikTokDownloadOptions{});
    if (!submission) {
        // A playlist's own video, chosen in its sheet, may still start in one click.
        QCoro::Task<> road = m_context.start().startDownload(std::nullopt, m_services.accept && !preset.useManualMode);
        co_await std::move(road);
        co_return;
    }
    m_context.services().history.revealForRequest(m_context.surface());
    QCoro::Task<> accepting = acceptSubmission(std::move(*submission), text);
    co_await std::move(accepting);
}

QCoro::Task<bool> HomeHeroStartController::offerPrimaryVideo(QString videoUrl, HomePresetChoice preset, QString playlistText)
{
    if (!m_services.accept)
        co_return false;
    std::optional<SourceBrowseDownloadSubmission> submission =
        heroAutoStartSubmission(m_context.currentSettings().downloadPath, videoUrl, preset.config, false);
    if (!submission)
        co_return false;
    m_context.services().history.revealForRequest(m_context.surface());
    QCoro::Task<> accepting = acceptSubmission(std::move(*submission), playlistText);
    co_await std::move(accepting);
    co_return true;
}

QCoro::Task<> HomeHeroStartController::acceptSubmission(SourceBrowseDownloadSubmission submission, QString fieldText)
{
    QPointer<HomeHeroStartController> self(this);
    QCoro::Task<bool> accepting = m_services.accept(m_context.surface(), std::move(submission));
    const bool accepted = co_await std::move(accepting);
    if (!self || !accepted)
        co_return;
    if (m_context.view().urlField()->text().trimmed() == fieldText.trimmed())
        m_context.view().urlField()->clear();
    // The execution's row shows at once; nothing waits for the history to follow.
    m_context.services().history.startSynchronizingForHandoff(m_context.surface(), QStringLiteral("Hero history refresh failed"));
}

} // namespace tarvo
