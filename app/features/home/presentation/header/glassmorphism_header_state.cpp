// What the header shows for its inputs: the download button's label and width, the field's looks,
// the preview card in the field's place, the suggestions and the bar's layout.
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/header/command_bar_parts.h"
#include "features/home/presentation/header/clipboard_video_preview.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/turning_ring.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

// Carries new inputs, typed text and phase ticks to the widgets. setInputs stores the inputs,
// starts or stops the effects that depend on a change, and ends in refresh, which rewrites the
// button, field, preview card, badge and error line from current state. Label and widths all come
// from currentCta, so text and layout agree. m_inputs must be stored before the effects start,
// because the suggestions' isLoading source and refresh read it.
void GlassmorphismHeader::setInputs(const GlassmorphismHeaderInputs& next)
{
    const GlassmorphismHeaderInputs previous = m_inputs;
    m_inputs = next;
    if (m_disposed)
        return;
    // The request is a counter: a different number shakes the field once, and passing the same
    // number again does nothing.
    if (next.inputAttentionRequest != previous.inputAttentionRequest)
        triggerInputAttention();
    if (next.isAutoPasting && !previous.isAutoPasting)
        startAutoPasteFlash();
    if (next.isLoading && !previous.isLoading) {
        // Loading closes the suggestions and keeps them closed while it lasts.
        if (m_suggestions)
            m_suggestions->sync();
        m_extractionPhase = 0;
        m_phaseTimer->start();
        // Without animations the field keeps the loading look at rest instead of breathing.
        if (!DesktopAppearance::instance().animationsDisabled())
            m_glow->start();
    } else if (!next.isLoading && previous.isLoading) {
        // Stopping the animation does not bring the glow back to zero, so it is reset by hand. The
        // leading mark is repainted here because refresh repaints it only for a changed platform,
        // and it would keep its accent tint.
        m_phaseTimer->stop();
        m_extractionPhase = 0;
        m_glow->stop();
        m_field->glow = 0;
        paintLeadingIcon();
    }
    refresh();
}

// Keeps one result, keyed by everything computeCta reads except the brand. Any new input to
// computeCta must join CtaInputs, or a stale label would be returned.
HeaderCta GlassmorphismHeader::currentCta() const
{
    // Asked several times per change (label, widths, layout): the classification runs once per text.
    CtaInputs key{m_url ? m_url->text() : QString(), m_inputs.clipboardUrl, m_inputs.browserFallbackUrl,
                  m_inputs.isLoading, m_extractionPhase};
    if (m_ctaCache && m_ctaCache->first == key)
        return m_ctaCache->second;
    HeaderCta cta = computeCta(m_brand, key.text, key.clipboardUrl, key.browserFallbackUrl, key.isLoading, key.phase);
    // The key is moved from, so this has to follow the computeCta call that reads it.
    m_ctaCache.emplace(std::move(key), cta);
    return cta;
}

QString GlassmorphismHeader::labelText(const HeaderCta& cta) const
{
    if (cta.count)
        return l10n(cta.labelKey, {{QStringLiteral("count"), QString::number(*cta.count)}});
    return l10n(cta.labelKey);
}

QString GlassmorphismHeader::ctaLabel() const { return labelText(currentCta()); }

void GlassmorphismHeader::advanceExtractionPhase()
{
    if (m_disposed || !m_inputs.isLoading)
        return;
    // The last phase holds: once 3 is reached, further ticks change nothing and cause no refresh.
    if (m_extractionPhase < 3) {
        ++m_extractionPhase;
        refresh();
    }
}

// Also the preview card's callback, so the card's own code may still be running when its text is
// cleared; syncPreviewCard therefore retires the card with deleteLater instead of deleting it.
void GlassmorphismHeader::clearUrlInput()
{
    if (!m_url)
        return;
    m_url->clear();
    if (m_callbacks.onDismissClipboardPreview)
        m_callbacks.onDismissClipboardPreview();
    if (m_suggestions)
        m_suggestions->dismiss();
    m_url->setFocus(Qt::OtherFocusReason);
}

void GlassmorphismHeader::setSuggestionSources(UrlSuggestionsOverlay::Sources sources)
{
    delete m_suggestions;
    m_suggestions = nullptr;
    if (!m_url)
        return;
    // These two sources are overwritten whatever the caller passed. They read the header at call
    // time, so later inputs and the current callback count without setting the sources again.
    sources.isLoading = [this] { return m_inputs.isLoading; };
    sources.onDownload = [this] {
        if (m_callbacks.onDownload)
            m_callbacks.onDownload();
    };
    m_suggestions = new UrlSuggestionsOverlay(m_url, std::move(sources),
                                              CommandBarMetrics::forBrand(m_brand, isLargeText()).controlHeight, this);
}

ClipboardVideoPreview* GlassmorphismHeader::previewCard() const { return m_previewCard; }

// Expects a live m_url, which refresh checks before calling.
void GlassmorphismHeader::syncPreviewCard()
{
    const QString text = m_url->text().trimmed();
    const std::optional<VideoPreview>& preview = m_inputs.clipboardPreview;
    // The card stands only while the field holds exactly the previewed link, blanks at the ends
    // aside; one more typed character brings the field back.
    const bool shown = preview && !text.isEmpty() && preview->rawUrl.trimmed() == text;
    if (!shown) {
        if (m_previewCard) {
            m_previewCard->hide();
            m_previewCard->deleteLater();
            // deleteLater leaves the object alive until the event loop runs, so the pointer is
            // cleared now; otherwise the next call would take the old card for one still shown.
            m_previewCard = nullptr;
            m_field->show();
        }
        m_clipboardRead->hide();
        return;
    }
    // An unchanged preview keeps its card, so the frequent refreshes do not rebuild it.
    if (!m_previewCard || m_previewCard->preview() != *preview) {
        if (m_previewCard) {
            m_previewCard->hide();
            m_previewCard->deleteLater();
        }
        const int height = CommandBarMetrics::forBrand(m_brand, isLargeText()).controlHeight;
        m_previewCard = new ClipboardVideoPreview(*preview, height, [this] { clearUrlInput(); }, m_bar);
        m_previewCard->setGeometry(m_bar->current.field);
        m_previewCard->show();
    }
    // The card stands in for the whole field (and so for the suggestions' anchor).
    m_field->hide();
    m_clipboardRead->setVisible(m_title->isVisible());
}


int GlassmorphismHeader::textWidth(const QString& text, const QFont& font) const
{
    // The separator keeps the font key and the text from running into each other, so two different
    // pairs do not share an entry.
    const QString key = font.key() + QLatin1Char('\x1f') + text;
    const auto cached = m_widthCache.constFind(key);
    if (cached != m_widthCache.constEnd())
        return *cached;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // The cache is emptied whole rather than trimmed, which bounds it at 257 entries while labels
    // and fonts change.
    if (m_widthCache.size() > 256)
        m_widthCache.clear();
    m_widthCache.insert(key, width);
    return width;
}

int GlassmorphismHeader::ctaWidthForLabel(const QString& label, int base) const
{
    // The brand's base is a minimum: with base 200, a label of 100 pixels stays at 200 and one of
    // 150 widens the button to 230.
    return std::max(base, textWidth(label, m_download->font()) + 80);
}

int GlassmorphismHeader::iconCommandWidthForLabel(const QString& label) const
{
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    // The minimum of 66 holds up to a text of 34 pixels; a text of 50 gives 82.
    return std::max(66, textWidth(label, small) + 32);
}

CommandBarLayout GlassmorphismHeader::layoutFor(int width) const
{
    const CommandBarMetrics metrics = CommandBarMetrics::forBrand(m_brand, isLargeText());
    // Mirrors the 1200 that layoutCommandBar assumes for a negative width, so an unbounded bar
    // gets the wide button base as well.
    const int effective = width < 0 ? 1200 : width;
    const int base = effective >= 1040 ? metrics.ctaBaseWide : metrics.ctaBaseNarrow;
    const int cta = ctaWidthForLabel(ctaLabel(), base);
    const int history = iconCommandWidthForLabel(l10n(QStringLiteral("home.clipboard")));
    const int batch = metrics.outlinedBatch ? 112 : iconCommandWidthForLabel(l10n(QStringLiteral("home.batchButton")));
    return layoutCommandBar(metrics, width, cta, history, batch);
}

void GlassmorphismHeader::relayoutBar()
{
    const int before = m_bar->current.height;
    m_bar->place();
    // Only a changed height concerns the surrounding layout, as when the bar goes from one row to
    // the stacked form; with controls of 48 that is 48 to 160.
    if (m_bar->current.height != before)
        m_bar->updateGeometry();
}

// Safe to repeat, since each value is set from current state rather than adjusted.
void GlassmorphismHeader::refresh()
{
    if (m_disposed || !m_url)
        return;
    const HeaderCta cta = currentCta();
    const QString label = labelText(cta);
    static_cast<CtaButton*>(m_download)->setLabel(label, cta.switchKey);
    m_download->setAccessibleName(label);
    m_download->setEnabled(!m_inputs.isLoading);
    if (m_inputs.isLoading) {
        // An empty picture keeps the icon's slot, where the ring turns.
        QPixmap blank(20, 20);
        blank.fill(Qt::transparent);
        m_download->setIcon(QIcon(blank));
    } else if (cta.mode == HeaderCtaMode::browser)
        m_download->setIcon(AppIcon::icon(QStringLiteral("public"), Qt::white, 20));
    else if (cta.mode == HeaderCtaMode::pasteAndDownload)
        m_download->setIcon(AppIcon::icon(QStringLiteral("content_paste_go"), Qt::white, 20));
    else
        m_download->setIcon(AppIcon::icon(QStringLiteral("download"), Qt::white, 20));
    m_downloadRing->setVisible(m_inputs.isLoading);
    // The ring is placed over the icon slot that the blank picture keeps open; eventFilter places
    // it again if the button is resized while the ring shows.
    if (m_inputs.isLoading)
        placeDownloadRing();
    m_lastSwitchKey = cta.switchKey;

    const QString text = m_url->text();
    const QString platform = detectPlatform(text);
    // m_lastPlatform has to be set before painting, because paintLeadingIcon reads it. The null
    // test covers the first pass, when both platforms may be empty.
    if (platform != m_lastPlatform || m_leadingIcon->pixmap().isNull()) {
        m_lastPlatform = platform;
        paintLeadingIcon();
    }
    m_url->setPlaceholderText(l10n(m_dragHovering ? QStringLiteral("home.dropUrlHint") : QStringLiteral("home.urlHint")));
    m_clear->setVisible(!text.isEmpty());
    m_pastePill->setVisible(text.isEmpty());
    // The spinner belongs to the clipboard's link, so it shows only while the field holds that
    // same link.
    const bool previewLoading = m_inputs.isClipboardPreviewLoading && !text.trimmed().isEmpty() && m_inputs.clipboardUrl &&
                                text.trimmed() == m_inputs.clipboardUrl->trimmed();
    m_previewSpinner->setVisible(previewLoading);
    syncPreviewCard();

    m_history->setBadgeCount(m_inputs.pendingHistoryCount);
    batchButton()->setEnabled(!m_inputs.isLoading);
    if (m_batch)
        m_batch->setTapEnabled(!m_inputs.isLoading);

    m_field->setStates(m_inputs.isLoading, m_dragHovering, m_url->hasFocus());
    m_field->update();
    m_errorRow->setVisible(m_inputs.urlFieldError.has_value());
    m_error->setText(m_inputs.urlFieldError.value_or(QString()));
    relayoutBar();
    // Repaints the card itself, whose border colour paintEvent takes from the error and loading
    // inputs.
    update();
}

} // namespace tarvo
