#include "features/home/presentation/home/home_hero_start_controller.h"

#include "features/home/presentation/home/home_screen.h"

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

HomeHeroStartController::HomeHeroStartController(HomeScreen& screen, HomeHeroStartServices services)
    : m_screen(screen), m_services(std::move(services))
{
}

QCoro::Task<> HomeHeroStartController::startFromHeader()
{
    QPointer<HomeHeroStartController> self(this);
    QPointer<HomeScreen> screen(&m_screen);
    QCoro::Task<> running = m_admission.run(
        [self] { return hhsBody(self); },
        [screen] {
            if (screen)
                screen->refreshBusy();
        });
    co_await std::move(running);
}

QCoro::Task<> HomeHeroStartController::startBody()
{
    QPointer<HomeHeroStartController> self(this);
    if (!m_screen.clipboard().pasteClipboardIntoField()) {
        m_screen.requestUrlInputAttention();
        co_return;
    }
    const QString text = m_screen.urlField()->text();
    const HomePresetChoice preset = m_screen.currentPreset();
    std::optional<SourceBrowseDownloadSubmission> submission;
    if (m_services.accept)
        submission = heroAutoStartSubmission(m_screen.currentSettings().downloadPath, text, preset.config, preset.useManualMode,
                                             m_services.tiktokProfile ? m_services.tiktokProfile() : TikTokDownloadOptions{});
    if (!submission) {
        // A playlist's own video, chosen in its sheet, may still start in one click.
        QCoro::Task<> road = m_screen.start().startDownload(std::nullopt, m_services.accept && !preset.useManualMode);
        co_await std::move(road);
        co_return;
    }
    m_screen.services().history.revealForRequest(&m_screen);
    QCoro::Task<> accepting = acceptSubmission(std::move(*submission), text);
    co_await std::move(accepting);
}

QCoro::Task<bool> HomeHeroStartController::offerPrimaryVideo(QString videoUrl, HomePresetChoice preset, QString playlistText)
{
    if (!m_services.accept)
        co_return false;
    std::optional<SourceBrowseDownloadSubmission> submission =
        heroAutoStartSubmission(m_screen.currentSettings().downloadPath, videoUrl, preset.config, false);
    if (!submission)
        co_return false;
    m_screen.services().history.revealForRequest(&m_screen);
    QCoro::Task<> accepting = acceptSubmission(std::move(*submission), playlistText);
    co_await std::move(accepting);
    co_return true;
}

QCoro::Task<> HomeHeroStartController::acceptSubmission(SourceBrowseDownloadSubmission submission, QString fieldText)
{
    QPointer<HomeHeroStartController> self(this);
    QCoro::Task<bool> accepting = m_services.accept(&m_screen, std::move(submission));
    const bool accepted = co_await std::move(accepting);
    if (!self || !accepted)
        co_return;
    if (m_screen.urlField()->text().trimmed() == fieldText.trimmed())
        m_screen.urlField()->clear();
    // The execution's row shows at once; nothing waits for the history to follow.
    m_screen.services().history.startSynchronizingForHandoff(&m_screen, QStringLiteral("Hero history refresh failed"));
}

} // namespace tarvo
