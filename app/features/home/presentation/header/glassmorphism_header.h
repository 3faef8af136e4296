#pragma once

#include "core/config/brand_config.h"
#include "core/utils/url_classifier_service.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/home/presentation/header/command_bar_layout.h"
#include "features/home/presentation/header/url_suggestions_overlay.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace tarvo {

class ClipboardVideoPreview;
class CommandBar;
class CommandFieldFrame;
class IconColumnButton;

// What the home screen passes the header about work in progress and the clipboard.
struct GlassmorphismHeaderInputs {
    bool isLoading = false;
    bool isAutoPasting = false;
    int inputAttentionRequest = 0;
    int pendingHistoryCount = 0;
    // The link the clipboard holds, trimmed; none when there is none.
    std::optional<QString> clipboardUrl;
    // The preview of the link, given only when it has a title and a thumbnail address.
    std::optional<VideoPreview> clipboardPreview;
    bool isClipboardPreviewLoading = false;
    // The link whose analysis last failed while it stood in the field.
    std::optional<QString> browserFallbackUrl;
    std::optional<QString> urlFieldError;

    bool operator==(const GlassmorphismHeaderInputs&) const = default;
};

// The header only calls back; the home screen does the work.
struct GlassmorphismHeaderCallbacks {
    std::function<void()> onDownload;
    std::function<void()> onPaste;
    std::function<void()> onHistoryTap;
    std::function<void()> onBatchDownload;
    std::function<void()> onOpenInBrowser;
    std::function<void()> onAutoPasteAnimationDone;
    std::function<void()> onDismissClipboardPreview;
    // Every change of the field's text (the home screen clears its field error then).
    std::function<void()> onUrlChanged;
    // Asks the home screen to look at the clipboard again: the pointer reached the download
    // button, or it is about to act (a clipboard change is not announced on every desktop).
    std::function<void()> onRefreshClipboard;
};

enum class HeaderCtaMode { download, browser, pasteAndDownload };

// What the download button shows and does for the current inputs.
struct HeaderCta {
    HeaderCtaMode mode = HeaderCtaMode::download;
    QString labelKey;
    // Filled for a count label ("Download {count}").
    std::optional<int> count;
    // Changes exactly when the label should cross-fade.
    QString switchKey;

    bool operator==(const HeaderCta&) const = default;
};

// The card at the top of the home screen through which a link enters the download road: the
// home screen's URL field, the download button whose label follows what the field (or the
// clipboard) holds, the clipboard-history and batch commands, and the field's error line.
class GlassmorphismHeader : public QWidget {
    Q_OBJECT
public:
    // From this width of the title row the copied-video note stands beside the title.
    static constexpr int kTitleNoteBesideWidth = 520;
    GlassmorphismHeader(QLineEdit* urlField, Brand brand, GlassmorphismHeaderCallbacks callbacks,
                        QWidget* parent = nullptr);
    ~GlassmorphismHeader() override;

    // The home screen rebuilds the header with new inputs; each is compared with the last.
    void setInputs(const GlassmorphismHeaderInputs& inputs);
    const GlassmorphismHeaderInputs& inputs() const { return m_inputs; }

    // ---- pure rules
    static bool shouldUsePasteAndDownloadCta(const std::optional<QString>& clipboardUrl, const QString& fieldText);
    // The platform a text names by its web domain ("youtube", "x", ...); empty for none.
    static QString detectPlatform(const QString& text);
    static QString effectiveActionInput(const QString& fieldText, const std::optional<QString>& clipboardUrl);
    static HeaderCta computeCta(Brand brand, const QString& fieldText, const std::optional<QString>& clipboardUrl,
                                const std::optional<QString>& browserFallbackUrl, bool isLoading, int extractionPhase);
    // widthOrUnbounded < 0 lays out as 1200.
    static CommandBarLayout layoutCommandBar(const CommandBarMetrics& metrics, int widthOrUnbounded, int ctaWidth,
                                             int historyWidth, int batchWidth);
    static QString extractionPhaseKey(int phase);
    static QString badgeText(int count);

    // ---- state, for tests and assistive technology
    HeaderCta currentCta() const;
    QString ctaLabel() const;
    int extractionPhase() const { return m_extractionPhase; }
    QPushButton* downloadButton() const { return m_download; }
    QWidget* downloadSpinner() const { return m_downloadRing; }
    QToolButton* pastePill() const { return m_pastePill; }
    QToolButton* clearButton() const { return m_clear; }
    QWidget* historyButton() const;
    QWidget* batchButton() const;
    QLabel* errorLine() const { return m_error; }
    QLineEdit* urlField() const { return m_url; }
    const CommandBarLayout& currentLayout() const;
    int shakeCount() const { return m_shakes; }
    bool isGlowing() const;
    // The field's look is easing to a new state, or the download button's label is crossing over.
    bool isEasingLooks() const;
    bool isDragHovering() const { return m_dragHovering; }
    QTimer* phaseTimer() const { return m_phaseTimer; }
    // Large-text mode: the application font is at least 1.5 times the theme's body size.
    static bool isLargeText();

    // Advances the extraction text (the phase timer's tick).
    void advanceExtractionPhase();
    // Clears the field, the preview and the suggestions, and focuses the field.
    void clearUrlInput();
    // Places the automation section (the automatic-download switch and the inline options) below
    // the command bar; the header owns it from then on.
    void setAutomationSection(QWidget* section);
    QWidget* automationSection() const { return m_automation; }
    // The search suggestions under the field while it holds search words; the header fills in
    // whether it is loading and its download action.
    void setSuggestionSources(UrlSuggestionsOverlay::Sources sources);
    UrlSuggestionsOverlay* suggestions() const { return m_suggestions; }
    // The preview card standing in place of the field; none while the field shows.
    ClipboardVideoPreview* previewCard() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUrlField();
    void buildActionButtons(const CommandBarMetrics& metrics);
    void buildAnimations();
    static constexpr int kCornerRadius = 20;
    // Where the border is drawn: all that the loading glow changes.
    QRegion borderRegion() const;
    void triggerInputAttention();
    void startAutoPasteFlash();
    void refresh();
    void onDownloadPressed();
    void submitFromField();
    int textWidth(const QString& text, const QFont& font) const;
    int ctaWidthForLabel(const QString& label, int base) const;
    int iconCommandWidthForLabel(const QString& label) const;
    QString labelText(const HeaderCta& cta) const;
    void relayoutBar();
    void syncPreviewCard();
    CommandBarLayout layoutFor(int width) const;

    Brand m_brand;
    GlassmorphismHeaderCallbacks m_callbacks;
    GlassmorphismHeaderInputs m_inputs;
    QPointer<QLineEdit> m_url;
    QWidget* m_titleRow = nullptr;
    QLabel* m_title = nullptr;
    CommandBar* m_bar = nullptr;
    CommandFieldFrame* m_field = nullptr;
    QLabel* m_leadingIcon = nullptr;
    QWidget* m_previewSpinner = nullptr;
    QToolButton* m_pastePill = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_download = nullptr;
    // Turns in the download button's icon slot while a start is loading.
    QWidget* m_downloadRing = nullptr;
    QWidget* m_downloadHighlight = nullptr;
    QWidget* m_errorRow = nullptr;
    void placeDownloadRing();
    void paintLeadingIcon();
    void arrangeTitleRow();
    IconColumnButton* m_history = nullptr;
    IconColumnButton* m_batch = nullptr;
    QToolButton* m_outlinedBatch = nullptr;
    QLabel* m_error = nullptr;
    QPointer<QWidget> m_automation;
    UrlSuggestionsOverlay* m_suggestions = nullptr;
    QPointer<ClipboardVideoPreview> m_previewCard;
    QLabel* m_clipboardRead = nullptr;
    QTimer* m_phaseTimer = nullptr;
    QVariantAnimation* m_glow = nullptr;
    QVariantAnimation* m_shake = nullptr;
    QVariantAnimation* m_autoPaste = nullptr;
    int m_extractionPhase = 0;
    int m_shakes = 0;
    bool m_dragHovering = false;
    // The ancestors a drag turned down by the field may go to, watched while it hovers.
    QList<QPointer<QWidget>> m_dropWatched;
    bool m_disposed = false;
    QString m_lastSwitchKey;
    QString m_lastPlatform;
    mutable QHash<QString, int> m_widthCache;
    struct CtaInputs {
        QString text;
        std::optional<QString> clipboardUrl, browserFallbackUrl;
        bool isLoading = false;
        int phase = 0;
        bool operator==(const CtaInputs&) const = default;
    };
    mutable std::optional<std::pair<CtaInputs, HeaderCta>> m_ctaCache;
};

} // namespace tarvo
