// The home header assembles its title row, command bar (command_bar_parts.h) and error line, and
// the animations that ease them; what they show follows its inputs (glassmorphism_header_state.cpp).
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/header/command_bar_parts.h"
#include "features/home/presentation/header/clipboard_video_preview.h"
#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

// Builds in a fixed order: the bar before the controls parented to it, those before setControls,
// and the animations before the signals are connected. The caller supplies urlField, which must
// not be null because buildUrlField reparents and configures it.
GlassmorphismHeader::GlassmorphismHeader(QLineEdit* urlField, Brand brand, GlassmorphismHeaderCallbacks callbacks,
                                         QWidget* parent)
    : QWidget(parent), m_brand(brand), m_callbacks(std::move(callbacks)), m_url(urlField)
{
    setObjectName(QStringLiteral("home-header"));
    // Taken once, here. These metrics decide whether the title row shows and which batch button is
    // built, while the bar asks layoutFor again for the width it has.
    const CommandBarMetrics metrics = CommandBarMetrics::forBrand(brand, isLargeText());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    // Created first so that assistive technology meets the field before its title.
    // The title and, while a copied video stands in the field, the note that it was read: beside the
    // title on one line where the row is wide, under it on at most two where it is narrow.
    m_titleRow = new QWidget(this);
    m_titleRow->setObjectName(QStringLiteral("home-url-title-row"));
    auto* titleRow = new QBoxLayout(QBoxLayout::TopToBottom, m_titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(2);
    m_title = new QLabel(l10n(QStringLiteral("home.urlLabel")), m_titleRow);
    m_title->setObjectName(QStringLiteral("home-url-title"));
    // Plain text keeps Qt from reading characters in a translation as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setVisible(metrics.titleRow);
    titleRow->addWidget(m_title);
    auto* note = new ElidedLabel(l10n(QStringLiteral("home.advancedDefaults.clipboardReadVideo")), 2, m_titleRow);
    note->setObjectName(QStringLiteral("home-clipboard-read-video"));
    note->hide();
    m_clipboardRead = note;
    titleRow->addWidget(m_clipboardRead, 1);
    m_titleRow->setVisible(metrics.titleRow);
    m_titleRow->installEventFilter(this);
    column->addWidget(m_titleRow);

    m_bar = new CommandBar([this](int width) { return layoutFor(width); }, this);
    buildUrlField();

    buildActionButtons(metrics);
    // The preview card is passed as a function because it comes and goes after construction; the
    // function returns null while there is none. The other controls are fixed from here on, so
    // buildUrlField and buildActionButtons must have run by now.
    m_bar->setControls({m_field, [this]() -> QWidget* { return m_previewCard.data(); }, m_download, m_history, batchButton()});
    column->addWidget(m_bar);

    // The error line: an error mark and the message in the error colour, 12 below what is above it.
    m_errorRow = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 12, 0, 0);
    errorRow->setSpacing(6);
    const QColor errorColor = QColor::fromRgba(AppTheme::installed().scheme.error);
    auto* errorMark = new QLabel(m_errorRow);
    errorMark->setObjectName(QStringLiteral("home-url-error-icon"));
    errorMark->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), errorColor, 16).pixmap(16, 16));
    errorRow->addWidget(errorMark, 0, Qt::AlignTop);
    m_error = wrappedBodyLabel(QString(), m_errorRow);
    m_error->setObjectName(QStringLiteral("home-url-error"));
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor);
    m_error->setPalette(errorPalette);
    errorRow->addWidget(m_error, 1);
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    buildAnimations();

    // textChanged also fires when code sets the text, so pasting or clearing from code takes this
    // path as typing does. The callback runs before refresh(), so that whatever it changes in the
    // header's inputs is already there to be shown.
    connect(m_url, &QLineEdit::textChanged, this, [this] {
        if (m_callbacks.onUrlChanged)
            m_callbacks.onUrlChanged();
        refresh();
    });
    connect(m_url, &QLineEdit::returnPressed, this, &GlassmorphismHeader::submitFromField);
    connect(m_clear, &QToolButton::clicked, this, &GlassmorphismHeader::clearUrlInput);
    connect(m_pastePill, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onPaste)
            m_callbacks.onPaste();
    });
    connect(m_download, &QPushButton::clicked, this, &GlassmorphismHeader::onDownloadPressed);
    connect(m_history, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onHistoryTap)
            m_callbacks.onHistoryTap();
    });
    // The cast is unchecked: both forms of the batch button have to remain QToolButtons. Loading
    // is tested at the click, so a press during loading is dropped even if the button is still
    // enabled.
    connect(static_cast<QToolButton*>(batchButton()), &QToolButton::clicked, this, [this] {
        if (!m_inputs.isLoading && m_callbacks.onBatchDownload)
            m_callbacks.onBatchDownload();
    });
    // Decided once from the callback given at construction.
    m_history->setTapEnabled(static_cast<bool>(m_callbacks.onHistoryTap));
    refresh();
}

// The field's row: the leading icon, the link field, the preview spinner, clear and paste.
void GlassmorphismHeader::buildUrlField()
{
    const Brand brand = m_brand;
    m_field = new CommandFieldFrame(m_bar);
    auto* row = new QHBoxLayout(m_field);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(0);
    m_leadingIcon = new QLabel(m_field);
    m_leadingIcon->setObjectName(QStringLiteral("home-url-leading-icon"));
    const int iconSize = brandLook(brand).home.urlLeadingIconSize;
    m_leadingIcon->setFixedSize(iconSize, iconSize);
    row->addWidget(m_leadingIcon);
    row->addSpacing(12);
    // From here the field is a child of the frame and is destroyed with it, unless its owner gives
    // it another parent first.
    m_url->setParent(m_field);
    // The line edit's own frame, clear button, focus ring and background are all switched off, so
    // that m_field's drawing shows through and m_clear is the one clear button.
    m_url->setFrame(false);
    m_url->setClearButtonEnabled(false);
    m_url->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_url->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_url->installEventFilter(this);
    row->addWidget(m_url, 1);
    row->addSpacing(8);
    // The preview's ring and the 8 after it come and go together.
    auto* spinner = new QWidget(m_field);
    spinner->setObjectName(QStringLiteral("home-clipboard-preview-loading"));
    auto* spinnerRow = new QHBoxLayout(spinner);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->setSpacing(0);
    auto* ring = new TurningRing(2, 2, spinner);
    ring->setObjectName(QStringLiteral("home-clipboard-preview-ring"));
    ring->setFixedSize(16, 16);
    spinnerRow->addWidget(ring);
    spinnerRow->addSpacing(8);
    spinner->hide();
    m_previewSpinner = spinner;
    row->addWidget(spinner);
    m_clear = new QToolButton(m_field);
    m_clear->setObjectName(QStringLiteral("home-url-clear"));
    m_clear->setFixedSize(36, 36);
    m_clear->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::Text), 18));
    m_clear->setToolTip(l10n(QStringLiteral("home.clear")));
    m_clear->setAccessibleName(l10n(QStringLiteral("home.clear")));
    m_clear->setAutoRaise(true);
    row->addWidget(m_clear);
    const int pill = brandLook(brand).home.pastePillSize;
    m_pastePill = new QToolButton(m_field);
    m_pastePill->setObjectName(QStringLiteral("home-paste-pill"));
    m_pastePill->setFixedSize(pill, pill);
    m_pastePill->setIcon(AppIcon::icon(QStringLiteral("content_paste"), palette().color(QPalette::Text),
                                       brandLook(brand).home.pasteIconSize));
    m_pastePill->setToolTip(l10n(QStringLiteral("home.pasteTooltip")));
    m_pastePill->setAccessibleName(l10n(QStringLiteral("home.pasteTooltip")));
    m_pastePill->setAutoRaise(true);
    // A QToolButton takes focus by Tab alone by default; StrongFocus adds the click.
    m_pastePill->setFocusPolicy(Qt::StrongFocus);
    {
        // Hover tints it and draws a soft accent edge; keyboard focus draws a full accent edge of 2.
        const QColor accent = header_look::accentColor();
        QColor tint = accent;
        tint.setAlphaF(0.08);
        QColor edge = accent;
        edge.setAlphaF(0.7);
        // The resting border is transparent rather than absent, so the content doesn't shift when
        // hover colours it. The focus rule comes last and wins over the hover edge while the hover
        // tint stays. The tint and edge need HexArgb because plain name() drops the alpha: 0.08
        // becomes the leading 14 in #14rrggbb, and 0.7 becomes b3.
        m_pastePill->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; border-radius: 8px; }"
                                                  "QToolButton:hover { background: %1; border: 1px solid %2; }"
                                                  "QToolButton:focus { border: 2px solid %3; }")
                                       .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb), accent.name()));
    }
    m_pastePill->installEventFilter(this);
    row->addWidget(m_pastePill);
    row->addSpacing(8);
}

// The download button in the accent colour, the clipboard button and the batch button.
void GlassmorphismHeader::buildActionButtons(const CommandBarMetrics& metrics)
{
    const Brand brand = m_brand;
    auto* cta = new CtaButton(m_bar);
    m_download = cta;
    m_download->setObjectName(QStringLiteral("home-download-primary"));
    m_download->setCursor(Qt::PointingHandCursor);
    m_download->installEventFilter(this);
    QFont ctaFont = m_download->font();
    ctaFont.setPixelSize(brandLook(brand).home.ctaFontSize);
    ctaFont.setWeight(brandLook(brand).home.ctaFontWeight);
    m_download->setFont(ctaFont);
    m_download->setIconSize(QSize(20, 20));
    // Disabled while loading, yet it keeps the accent and white content.
    const QColor accent = header_look::accentColor();
    // darker() divides the colour's brightness, so an accent with value 220 gives 200 for hover
    // (110) and 176 for pressed (125). The disabled rule repeats %1, which arg() fills in both
    // places, and stands last so that it wins over the earlier rules.
    m_download->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                             " padding: 0 16px; }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:pressed { background: %3; }"
                                             "QPushButton:disabled { background: %1; color: white; }")
                                  .arg(accent.name(), accent.darker(110).name(), accent.darker(125).name()));
    // The same three shades as in the style sheet above; change both together, or the button's own
    // drawing and its style will disagree.
    cta->setShades(accent, accent.darker(110), accent.darker(125));

    auto* ring = new TurningRing(2, 2, m_download);
    ring->setObjectName(QStringLiteral("home-download-primary-spinner"));
    ring->setColor(Qt::white);
    ring->setFixedSize(18, 18);
    // The ring lies on top of the button, so without this it would take the clicks and hover meant
    // for the button.
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->hide();
    m_downloadRing = ring;
    // A brand whose colours give the button a top highlight draws it as a hairline along its top edge.
    if (const std::optional<QRgb> highlight = BrandColors::forBrand(brand).ctaHighlight) {
        // Exists only for a brand with a ctaHighlight, so code that places or recolours it must
        // allow for its absence.
        m_downloadHighlight = new QWidget(m_download);
        m_downloadHighlight->setObjectName(QStringLiteral("home-download-primary-highlight"));
        m_downloadHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_downloadHighlight->setAttribute(Qt::WA_StyledBackground);
        m_downloadHighlight->setStyleSheet(
            QStringLiteral("background: %1; border: none;").arg(QColor::fromRgba(*highlight).name(QColor::HexArgb)));
    }

    const QColor iconColor = palette().color(QPalette::Text);
    m_history = new IconColumnButton(QStringLiteral("home-clipboard-radar"),
                                     AppIcon::icon(QStringLiteral("content_paste"), iconColor, 22),
                                     l10n(QStringLiteral("home.clipboard")), l10n(QStringLiteral("home.clipboard")), m_bar);
    // Exactly one of m_outlinedBatch and m_batch is built, both under the same object name. Code
    // that doesn't care which one it is goes through batchButton().
    if (metrics.outlinedBatch) {
        m_outlinedBatch = new QToolButton(m_bar);
        m_outlinedBatch->setObjectName(QStringLiteral("home-batch-download"));
        m_outlinedBatch->setCursor(Qt::PointingHandCursor);
        const AppColorScheme& scheme = AppTheme::installed().scheme;
        QColor hover = QColor::fromRgba(scheme.primary);
        hover.setAlphaF(0.08);
        m_outlinedBatch->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 14px; }"
                                                      "QToolButton:hover { background: %2; }"
                                                      "QToolButton:focus { border: 2px solid %3; }")
                                           .arg(QColor::fromRgba(scheme.outlineVariant).name(QColor::HexArgb),
                                                hover.name(QColor::HexArgb), QColor::fromRgba(scheme.primary).name()));
        // The layers mark, a divider and the open-more arrow, drawn by children the pointer passes through.
        auto* inside = new QHBoxLayout(m_outlinedBatch);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->setSpacing(12);
        // This stretch and the one after the parts share the spare width equally, which keeps the
        // group centred however wide the bar makes the button.
        inside->addStretch(1);
        auto* layers = new QLabel(m_outlinedBatch);
        layers->setObjectName(QStringLiteral("home-batch-download-layers"));
        layers->setPixmap(AppIcon::icon(QStringLiteral("layers"), iconColor, 22).pixmap(22, 22));
        auto* rule = new QFrame(m_outlinedBatch);
        rule->setObjectName(QStringLiteral("home-batch-download-divider"));
        rule->setFixedSize(1, 34);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QColor::fromRgba(scheme.outlineVariant).name(QColor::HexArgb)));
        auto* more = new QLabel(m_outlinedBatch);
        more->setObjectName(QStringLiteral("home-batch-download-more"));
        more->setPixmap(AppIcon::icon(QStringLiteral("expand_more"), iconColor, 20).pixmap(20, 20));
        // The list type is spelled out because QLabel* and QFrame* have no common type the
        // compiler could deduce.
        for (QWidget* part : std::initializer_list<QWidget*>{layers, rule, more}) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            inside->addWidget(part, 0, Qt::AlignVCenter);
        }
        inside->addStretch(1);
        // This form shows pictures and no text, so the accessible name is what a screen reader has
        // to announce.
        m_outlinedBatch->setToolTip(l10n(QStringLiteral("home.batchButtonTooltip")));
        m_outlinedBatch->setAccessibleName(l10n(QStringLiteral("home.batchButtonTooltip")));
    } else {
        m_batch = new IconColumnButton(QStringLiteral("home-batch-download"),
                                       AppIcon::icon(QStringLiteral("layers"), iconColor, 22),
                                       l10n(QStringLiteral("home.batchButton")),
                                       l10n(QStringLiteral("home.batchButtonTooltip")), m_bar);
    }
}

// The analysis's phase texts, the field's glow while it runs, the shake of a refused link and the
// flash of an automatic paste.
void GlassmorphismHeader::buildAnimations()
{
    // Set up but not started here; each tick moves to the next phase text after 3 seconds.
    m_phaseTimer = new QTimer(this);
    m_phaseTimer->setInterval(3000);
    connect(m_phaseTimer, &QTimer::timeout, this, &GlassmorphismHeader::advanceExtractionPhase);

    // The glow breathes in over 2 s and out over 2 s, easing in and out each way.
    m_glow = new QVariantAnimation(this);
    m_glow->setObjectName(QStringLiteral("home-header-glow"));
    m_glow->setDuration(4000);
    // One loop goes 0, 1, 0, with the peak at half time. Starting and ending on the same value
    // lets the endless loop repeat without a jump.
    m_glow->setStartValue(0.0);
    m_glow->setKeyValueAt(0.5, 1.0);
    m_glow->setEndValue(0.0);
    // The easing applies to the whole loop's progress, before the key values are interpolated. A
    // plain InOutQuad would therefore be fastest at the peak, where the glow should turn gently.
    // This curve eases each half on its own: at p = 0.125 the half curve gets 0.25 and returns
    // 0.125, the result is 0.0625, and between the keys at 0 and 0.5 that is a glow of 0.125.
    QEasingCurve eachWay(QEasingCurve::Custom);
    // setCustomType takes a plain function pointer, so the lambda can't capture anything and makes
    // its InOutQuad curve itself.
    eachWay.setCustomType([](qreal p) {
        const QEasingCurve half(QEasingCurve::InOutQuad);
        return p < 0.5 ? 0.5 * half.valueForProgress(2 * p) : 0.5 + 0.5 * half.valueForProgress(2 * p - 1);
    });
    m_glow->setEasingCurve(eachWay);
    // Runs until it is stopped.
    m_glow->setLoopCount(-1);
    connect(m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_field->glow = value.toDouble();
        m_field->update();
        paintLeadingIcon();
        // The glow changes the header's border only; a whole-header repaint each frame repainted
        // every control in it (and the window beneath its translucent fill) while an analysis ran.
        update(borderRegion());
    });

    // Progress runs linearly from 0 to 1, so the form of the movement comes from shakeOffset
    // alone. place() then lays the bar's controls out again with the new offset.
    m_shake = new QVariantAnimation(this);
    m_shake->setDuration(240);
    m_shake->setStartValue(0.0);
    m_shake->setEndValue(1.0);
    connect(m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bar->shake = header_look::shakeOffset(value.toDouble());
        m_bar->place();
    });

    // The flash fades in over 600 ms, holds for 400 ms and fades out over 600 ms, about 1.6 s in
    // all. One animation does both fades by running forward and then backward.
    m_autoPaste = new QVariantAnimation(this);
    m_autoPaste->setDuration(600);
    m_autoPaste->setStartValue(0.0);
    m_autoPaste->setEndValue(1.0);
    m_autoPaste->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_autoPaste, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_field->flash = value.toDouble();
        m_field->update();
    });
    // Reached at the end of each fade, so the direction tells which one ended: forward starts the
    // hold, backward completes the flash. Calling stop() midway doesn't emit finished, so an
    // interrupted flash doesn't report that it is done.
    connect(m_autoPaste, &QVariantAnimation::finished, this, [this] {
        if (m_disposed)
            return;
        if (m_autoPaste->direction() == QAbstractAnimation::Forward) {
            // With this as the context object, Qt drops the call if the header is destroyed during
            // the hold.
            QTimer::singleShot(400, this, [this] {
                if (m_disposed)
                    return;
                // The direction stays Backward after the flash. Whoever starts the next one must
                // set it to Forward first, or the fade-in and the hold are skipped.
                m_autoPaste->setDirection(QAbstractAnimation::Backward);
                m_autoPaste->start();
            });
            return;
        }
        // Cleared before the callback, so the callback finds the field at rest.
        m_field->flash = 0;
        m_field->update();
        if (m_callbacks.onAutoPasteAnimationDone)
            m_callbacks.onAutoPasteAnimationDone();
    });
}

// Takes ownership of the section through the parent and replaces the previous one; null just
// removes it. The section passed in must not be the current one, because that is deleted first.
void GlassmorphismHeader::setAutomationSection(QWidget* section)
{
    delete m_automation;
    m_automation = section;
    if (!section)
        return;
    section->setParent(this);
    // The error line stays under the automation section.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Deleting the old section also took it out of the layout, so the index is current. With the
    // title row at 0, the bar at 1 and the error row at 2, the section goes in at 2 and the error
    // row moves to 3.
    column->insertWidget(column->indexOf(m_errorRow), section);
    // setParent() hides a widget, and a child added to a header already on screen stays hidden
    // until it is shown.
    section->show();
}

// The timer and animations are children that Qt deletes only after this body, when the header's
// own members are already gone. Setting the flag and stopping them here keeps their handlers from
// running against a half-destroyed header.
GlassmorphismHeader::~GlassmorphismHeader()
{
    m_disposed = true;
    m_phaseTimer->stop();
    m_glow->stop();
    m_autoPaste->stop();
    m_shake->stop();
    // The field belongs to the home screen: it leaves with the header only as the screen's child.
    if (m_url)
        m_url->removeEventFilter(this);
}

QWidget* GlassmorphismHeader::historyButton() const { return m_history; }

QWidget* GlassmorphismHeader::batchButton() const
{
    // Both sides are cast to QWidget* because the two button types differ. The result is valid
    // once buildActionButtons has run.
    return m_outlinedBatch ? static_cast<QWidget*>(m_outlinedBatch) : static_cast<QWidget*>(m_batch);
}

const CommandBarLayout& GlassmorphismHeader::currentLayout() const { return m_bar->current; }

// True while the glow loop is running; a paused or stopped animation counts as not glowing.
bool GlassmorphismHeader::isGlowing() const { return m_glow->state() == QAbstractAnimation::Running; }

bool GlassmorphismHeader::isEasingLooks() const
{
    // m_download is held by its base type, but buildActionButtons makes it a CtaButton, so the
    // cast holds as long as that does. Either the field or the button still easing is enough for
    // true.
    return m_field->easing() || static_cast<const CtaButton*>(m_download)->crossFading();
}

} // namespace tarvo
