// The home screen's clipboard road.
#include "features/home/presentation/home/home_clipboard_controller.h"

#include "features/home/presentation/home/home_recovery_controller.h"
#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"
#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_classifier_service.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/header/glassmorphism_header.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDialog>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>

namespace tarvo {


HomeClipboardController::HomeClipboardController(HomeRoadContext& context, HomeClipboardServices services)
    : m_context(context), m_services(std::move(services))
{
}

HomeClipboardController::~HomeClipboardController() = default;

// Connects the radar to the header and the paste logic once. `m_radarState` doubles as the
// "already armed" mark, so a second call returns early and does not connect the handler twice.
void HomeClipboardController::armClipboardRadar()
{
    const std::shared_ptr<ClipboardRadarNotifier> radar = m_context.services().clipboardRadar;
    if (!radar || m_radarState)
        return;
    const auto show = [this](const ClipboardRadarState& state) {
        if (!m_context.view().header())
            return;
        // The current inputs are read, two fields changed and the whole set written back, so the
        // header's other inputs keep their values.
        GlassmorphismHeaderInputs inputs = m_context.view().header()->inputs();
        inputs.clipboardPreview = state.hasRichInfo() ? state.preview : std::nullopt;
        inputs.isClipboardPreviewLoading = state.isLoading;
        m_context.view().header()->setInputs(inputs);
    };
    m_radarState = radar->state();
    // The state found at arming is only shown. It does not pass through
    // `handleClipboardRadarChange`, so text the radar already held is not pasted from here.
    show(*m_radarState);
    connect(radar.get(), &ClipboardRadarNotifier::stateChanged, this, [this, show](const ClipboardRadarState& next) {
        const std::optional<ClipboardRadarState> previous = m_radarState;
        // Stored before the handling below, which can paste and call the radar again: a state
        // emitted from inside it is then compared with this one and not with an older one.
        m_radarState = next;
        show(next);
        handleClipboardRadarChange(previous, next);
    });
}

// Reacts to differences between two states, not to the states themselves, since one change of the
// radar repeats all its other fields.
void HomeClipboardController::handleClipboardRadarChange(const std::optional<ClipboardRadarState>& previous,
                                            const ClipboardRadarState& next)
{
    // Reported on the change only: for unavailable values false, true, true the error shows once,
    // and again only after the monitor has recovered in between.
    if (next.monitorUnavailable && !(previous && previous->monitorUnavailable))
        AppSnackBar::error(m_context.surface(), l10n(QStringLiteral("settings.clipboardRadarUnavailable")));
    if (next.clipboardText && (!previous || previous->clipboardText != next.clipboardText))
        checkClipboard(next.clipboardText);
    if (next.hasRichInfo() && (!previous || previous->preview != next.preview)) {
        const VideoPreview& preview = *next.preview;
        m_context.extraction()->updateProvisionalMetadata(preview.rawUrl, {preview.thumbnailUrl, preview.title, preview.uploader},
                                                true);
        // Runs on by itself; the empty callback shows that nothing here waits for its result.
        QCoro::connect(m_context.recovery().enrichFailedDownloadFromPreview(preview), this, [] {});
    }
}

// Decides whether copied text may be pasted automatically, and returns its normalized form or
// nothing. Say link A was pasted last and still fills the focused field: copying link B gives B,
// because the field holds only the earlier paste. If the user has edited that text, it differs
// from A and B is refused. Without focus, B replaces even edited text.
std::optional<QString> HomeClipboardController::resolveHomeClipboardMediaUrl(const std::optional<QString>& clipboard,
                                                                 const QString& field, bool fieldFocused,
                                                                 const std::optional<QString>& lastApplied)
{
    const QString trimmed = clipboard ? clipboard->trimmed() : QString();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString normalized = Validators::normalizeDownloadableInput(trimmed);
    if (normalized.isEmpty())
        return std::nullopt;
    const QString current = field.trimmed();
    // Empty when nothing was pasted before; any text in a focused field then counts as the user's
    // own and blocks the paste.
    const QString last = lastApplied ? lastApplied->trimmed() : QString();
    // The same content is never pasted twice, nor over the same text.
    if ((lastApplied && normalized == last) || normalized == current)
        return std::nullopt;
    // The user is typing: a copied link does not overwrite their text, only an earlier paste.
    if (fieldFocused && !current.isEmpty() && current != last)
        return std::nullopt;
    if (!Validators::isLikelyMediaUrl(normalized))
        return std::nullopt;
    // The normalized form is returned because `applyClipboardText` remembers that form too, so the
    // next comparison with `lastApplied` is like with like.
    return normalized;
}

void HomeClipboardController::checkClipboard(std::optional<QString> observedClipboardText)
{
    // Automatic pastes follow the clipboard detection setting.
    if (!m_context.currentSettings().autoClipboardDetection)
        return;
    // Text passed in wins even when it is blank: the clipboard is read only when no text was
    // passed at all. Without a reader the candidate is empty and gets refused.
    const QString candidate = observedClipboardText ? observedClipboardText->trimmed()
                                                    : (m_services.clipboardText ? m_services.clipboardText().trimmed() : QString());
    const std::optional<QString> link =
        resolveHomeClipboardMediaUrl(candidate, m_context.view().urlField()->text(), m_context.view().urlField()->hasFocus(), m_lastClipboardText);
    if (link)
        applyClipboardText(*link);
}

// Shared by automatic and manual pastes. It makes no check of its own whether the text is a link
// or may overwrite the field; the callers decide that.
void HomeClipboardController::applyClipboardText(const QString& text)
{
    const QString normalized = Validators::normalizeDownloadableInput(text);
    m_context.view().setFieldText(normalized);
    // Manual pastes are remembered as well, so the automatic check does not paste the same link
    // again and may later replace it with a newly copied one.
    m_lastClipboardText = normalized;
    if (m_context.view().header()) {
        GlassmorphismHeaderInputs inputs = m_context.view().header()->inputs();
        inputs.isAutoPasting = true;
        m_context.view().header()->setInputs(inputs);
    }
    // The preview comes back through the radar's `stateChanged`, which fills the header if the
    // radar has been armed.
    if (m_context.services().clipboardRadar)
        m_context.services().clipboardRadar->previewUrl(normalized);
    rememberClipboardVideoUrl(normalized);
}

void HomeClipboardController::rememberClipboardVideoUrl(const QString& text)
{
    // Only a link is kept in the history; other copied text is never stored.
    const QString link = text.trimmed();
    if (!Validators::isDownloadableUrl(link) || !m_context.services().extractionHistory.rememberClipboard)
        return;
    m_context.services().extractionHistory.rememberClipboard(link);
}

// Does not look at `autoClipboardDetection`, so pasting by hand works with automatic detection
// switched off. Blank text counts as no clipboard.
std::optional<QString> HomeClipboardController::readClipboardForUserAction() const
{
    const QString text = m_services.clipboardText ? m_services.clipboardText().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Fills the field and the history like `applyClipboardText`, but neither marks the header as
// auto-pasting nor asks the radar for a preview. False means the clipboard was empty and the field
// is unchanged.
bool HomeClipboardController::pasteQuietly()
{
    const std::optional<QString> clipboard = readClipboardForUserAction();
    if (!clipboard)
        return false;
    const QString text = Validators::normalizeDownloadableInput(*clipboard);
    m_context.view().setFieldText(text);
    m_lastClipboardText = text;
    rememberClipboardVideoUrl(text);
    return true;
}

// Bypasses `resolveHomeClipboardMediaUrl`, so the user can paste the same link again, replace
// typed text or paste something that is no media link.
void HomeClipboardController::manualPaste()
{
    if (const std::optional<QString> text = readClipboardForUserAction())
        applyClipboardText(*text);
}

// True means the field has something to work with: existing text is kept and the clipboard is not
// even read. False is left for an empty field with an empty clipboard.
bool HomeClipboardController::pasteClipboardIntoField()
{
    if (!m_context.view().urlField()->text().trimmed().isEmpty())
        return true;
    const std::optional<QString> clipboard = readClipboardForUserAction();
    if (!clipboard)
        return false;
    applyClipboardText(*clipboard);
    return true;
}

void HomeClipboardController::refreshClipboardLink()
{
    // Only a link is held; other copied text is not looked at again.
    const QString clipboard = m_services.clipboardText ? m_services.clipboardText().trimmed() : QString();
    std::optional<QString> link;
    // The whole trimmed text is held, not the link found in it, so a sentence around a link stays
    // part of the value.
    if (!clipboard.isEmpty() && !home_road::uniqueWebLinks(clipboard).isEmpty())
        link = clipboard;
    // The header is refreshed only on a change. Going from a link to ordinary text counts as one,
    // as the held value becomes empty; going from one ordinary text to another does not.
    if (link == m_clipboardLink)
        return;
    m_clipboardLink = link;
    m_context.view().pushHeaderInputs();
}

} // namespace tarvo
