/*
 * Lets the user choose quality, format and folder for one video or a batch, and yields a
 * DownloadConfig or nothing. The choices live in m_state; the frame is built once, while the basic
 * tab is thrown away and built again from m_state after a change. Its controls go through
 * applySelectionChange(), which alters m_state and then calls rebuild(). The advanced panel stays
 * in place: rebuild() hands it new parameters, and currentOverrides() reads its settings back.
 * Free space is looked up in the background and arrives as one more rebuild, and onDownload()
 * makes the result.
 */
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "core/utils/concurrent_run.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/label_direction.h"
#include "features/downloads/presentation/widgets/accessible_tap_target.h"
#include "features/downloads/presentation/widgets/widget_texts.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "features/settings/domain/entities/settings_enums.h"

#include <QCoroFuture>
#include <QFileDialog>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QEvent>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tarvo {

using widget_texts::l10n;
using widget_texts::plainLabel;
using widget_texts::wrappedPlainLabel;

namespace {

// A quality row's radio circle: a thin ring while the row is not chosen, a thick accent ring
// while it is.
class SheetRadioRing : public QWidget {
public:
    SheetRadioRing(bool selected, QColor on, QColor off, QWidget* parent)
        : QWidget(parent), m_selected(selected), m_on(on), m_off(off)
    {
        setFixedSize(18, 18);
        // Clicks on the circle pass through to the row underneath, which is the control that
        // reacts.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal ring = m_selected ? 5.0 : 1.5;
        QPen pen(m_selected ? m_on : m_off, ring);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Half the pen width is added because a pen draws to both sides of its path. A chosen ring
        // has an inset of 3.5 and covers 1 to 6 pixels from the edge, an unchosen one 1.75 and
        // covers 1 to 2.5, so both circles have the same outer size.
        const qreal inset = 1.0 + ring / 2.0;
        p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    bool m_selected;
    QColor m_on;
    QColor m_off;
};

// Keeps a quality row's title and trailing columns within what the row's width leaves them: the
// trailing column at most 32% of the row, the title the row less 60, less the trailing column and
// 12 when there is one, less 92 when the row has a tag, and never below 48.
class QualityRowColumns : public QObject {
public:
    // The row is the parent, so this object is deleted with it and needs no owner elsewhere. The
    // trailing label may be null; the title may not.
    QualityRowColumns(QWidget* row, QLabel* title, QLabel* trailing, bool hasTag, int titleColumn, int trailingColumn)
        : QObject(row), m_row(row), m_title(title), m_trailing(trailing), m_hasTag(hasTag), m_titleColumn(titleColumn),
          m_trailingColumn(trailingColumn)
    {
        row->installEventFilter(this);
        apply();
    }

    // Returns false so that the row still gets its resize event.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            apply();
        return false;
    }

private:
    // With a row 600 wide, a tag and a trailing column of 80, the trailing text keeps 80 and the
    // title may take 600 - 60 - 92 - 92 = 356. With a row 200 wide, the trailing text gets 64 and
    // the title's limit would be -28, so it is raised to 48.
    void apply()
    {
        const int width = m_row->width();
        bool changed = false;
        int trailing = 0;
        if (m_trailing) {
            trailing = std::min(m_trailingColumn, int(width * 0.32));
            // Widths are set only when they differ, so a resize that changes nothing does not
            // start another layout pass.
            if (m_trailing->width() != trailing || m_trailing->minimumWidth() != trailing) {
                m_trailing->setFixedWidth(trailing);
                changed = true;
            }
        }
        int limit = width - 60 - (m_trailing ? trailing + 12 : 0) - (m_hasTag ? 92 : 0);
        limit = std::max(limit, 48);
        const int column = std::min(m_titleColumn, limit);
        if (m_title->minimumWidth() != column || m_title->maximumWidth() != column) {
            m_title->setFixedWidth(column);
            changed = true;
        }
        // The row's first resize comes while it is being shown, after its layout has placed the
        // columns at their old widths; a title or size column set then would otherwise keep that
        // placement until some later layout pass, running into its neighbours meanwhile.
        if (changed && m_row->layout()) {
            m_row->layout()->invalidate();
            m_row->layout()->activate();
        }
    }

    QWidget* m_row;
    QLabel* m_title;
    QLabel* m_trailing;
    bool m_hasTag;
    int m_titleColumn;
    int m_trailingColumn;
};

// Product names, the same in each language, so they are not looked up as translations. A value
// outside the enum gives an empty text.
QString playbackTargetName(PlaybackPlatformTarget target)
{
    switch (target) {
    case PlaybackPlatformTarget::windows: return QStringLiteral("Windows");
    case PlaybackPlatformTarget::macos: return QStringLiteral("macOS");
    case PlaybackPlatformTarget::ios: return QStringLiteral("iOS");
    case PlaybackPlatformTarget::android: return QStringLiteral("Android");
    }
    return QString();
}

// The order here is the order of the items in the format menu.
const std::array<ContainerFormatPreference, 7> kContainers{
    ContainerFormatPreference::mp4, ContainerFormatPreference::mkv, ContainerFormatPreference::webm,
    ContainerFormatPreference::avi, ContainerFormatPreference::mov, ContainerFormatPreference::m4v,
    ContainerFormatPreference::flv};

} // namespace

// m_state is set up from the member m_services, because the parameter has been moved from by then;
// m_services must therefore be initialised first. A missing settings or preset callback is
// replaced by a default-constructed value.
QuickDownloadSheet::QuickDownloadSheet(QuickDownloadSheetInputs inputs, QuickDownloadSheetServices services, QWidget* parent)
    : DismissibleDialog(parent),
      m_services(std::move(services)),
      m_state(std::move(inputs), m_services.settings ? m_services.settings() : SettingsState{},
              m_services.activePresetInitial ? m_services.activePresetInitial() : FormatPresetExtended{},
              m_services.activePreset ? m_services.activePreset() : FormatPresetExtended{})
{
    setObjectName(QStringLiteral("quick-download-sheet"));
    setWindowTitle(l10n(QStringLiteral("qualityDialog.title")));
    setModal(true);
    setMaximumSize(760, 860);
    // The frame comes first: rebuild() puts the basic tab into the layout, the stack and the panel
    // created there.
    buildFrame();
    rebuild();
}

QuickDownloadSheet::~QuickDownloadSheet() = default;

// The lookup starts once the sheet has been opened, so opening does not wait for it. The answer
// comes in later through rebuild().
void QuickDownloadSheet::open()
{
    DismissibleDialog::open();
    refreshFreeSpace();
}

// Opens the sheet over the context's window and waits for its result. The inputs are taken by
// value and moved into the sheet, so nothing depends on the caller's objects while the coroutine
// waits.
QCoro::Task<std::optional<DownloadConfig>> QuickDownloadSheet::show(QWidget* context, VideoInfo info, VideoPlatform platform,
                                                                    QuickDownloadSheetServices services,
                                                                    std::optional<FormatPresetExtended> presetOverride,
                                                                    int remainingCount, std::optional<QString> sourceUrl)
{
    QuickDownloadSheetInputs inputs{std::move(info), platform, std::move(presetOverride), remainingCount, std::move(sourceUrl)};
    QWidget* host = context ? context->window() : nullptr;
    QPointer<QuickDownloadSheet> sheet = new QuickDownloadSheet(std::move(inputs), std::move(services), host);
    // Closing alone must not delete the sheet, since its result is still to be read after it has
    // closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    // Leaves 32 on each side of the host window, within fixed bounds. A host of 1000 x 700 gives a
    // sheet of 760 x 636; a host of 400 x 300 gives the lower bound of 480 x 420, which is larger
    // than the host.
    const QSize room = host ? host->size() - QSize(64, 64) : QSize(760, 860);
    sheet->resize(std::min(760, std::max(room.width(), 480)), std::min(860, std::max(room.height(), 420)));
    QCoro::Task<std::optional<DownloadConfig>> chosen = openAndAwaitResult(sheet.data());
    co_return co_await chosen;
}

// Builds what stays for the sheet's lifetime: header, tab strip, scrolling body with the advanced
// panel, and footer. The basic tab gets just an empty host here, which rebuild() fills.
void QuickDownloadSheet::buildFrame()
{
    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    const QuickDownloadSheetInputs& inputs = m_state.inputs();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* placeholder = new QLabel;
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setPixmap(AppIcon::icon(QStringLiteral("video_collection"), QColor::fromRgba(theme.roles.textMuted), 32).pixmap(32, 32));
    placeholder->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(AppColors::css(theme.roles.surface2)));
    AppCachedImage::Options image;
    image.address = inputs.info.thumbnail.value_or(QString());
    image.width = 96;
    image.height = 64;
    image.fit = ImageFit::cover;
    image.radius = 8;
    auto* thumbnail = new AppCachedImage(image, placeholder, this);
    thumbnail->setObjectName(QStringLiteral("quick-download-source-thumbnail"));
    thumbnail->setFixedSize(96, 64);
    header->addWidget(thumbnail, 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    auto* title = plainLabel(l10n(QStringLiteral("qualityDialog.title")), this);
    title->setFont(text.titleMedium.font(font()));
    facts->addWidget(title);
    auto* mediaTitle = plainLabel(inputs.info.title, this);
    mediaTitle->setObjectName(QStringLiteral("quick-download-source-title"));
    mediaTitle->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels more; a longer title is cut there, and the tooltip
    // carries the full text.
    mediaTitle->setMaximumHeight(QFontMetrics(mediaTitle->font()).lineSpacing() * 2 + 2);
    // A tooltip turns into rich text when its text looks like HTML. Escaping keeps characters such
    // as < in a title from being read as markup.
    mediaTitle->setToolTip(inputs.info.title.toHtmlEscaped());
    facts->addWidget(mediaTitle);
    auto* platform = plainLabel(platformDisplayName(inputs.platform), this);
    platform->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    facts->addWidget(platform);
    // The address the caller passed goes before the one in the video's info.
    const QString link = inputs.sourceUrl.value_or(inputs.info.url);
    auto* url = plainLabel(link, this);
    url->setObjectName(QStringLiteral("quick-download-source-url"));
    url->setToolTip(link.toHtmlEscaped());
    url->setMinimumWidth(1);
    url->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textMuted)));
    // The visible text is shortened to 520 pixels with an ellipsis, while the tooltip above holds
    // the whole address.
    url->setText(QFontMetrics(url->font()).elidedText(link, Qt::ElideRight, 520));
    facts->addWidget(url);
    for (QLabel* fact : {title, mediaTitle, platform, url})
        followLayoutDirection(fact);
    header->addLayout(facts, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("quick-download-close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.roles.textSecondary), 20));
    close->setToolTip(l10n(QStringLiteral("qualityDialog.cancel")));
    close->setAccessibleName(l10n(QStringLiteral("qualityDialog.cancel")));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Tab strip.
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    m_basicTab = new AccessibleTapTarget(QStringLiteral("quick-download-tab-basic"),
                                         l10n(QStringLiteral("home.downloadOptions.basicTitle")), this);
    m_advancedTab = new AccessibleTapTarget(QStringLiteral("quick-download-tab-advanced"),
                                            l10n(QStringLiteral("home.downloadOptions.advancedTitle")), this);
    for (AccessibleTapTarget* tab : {m_basicTab, m_advancedTab}) {
        tab->setInMutuallyExclusiveGroup(true);
        auto* mark = new QLabel(tab);
        mark->setPixmap(AppIcon::icon(tab == m_basicTab ? QStringLiteral("tune") : QStringLiteral("settings"),
                                      palette().color(QPalette::WindowText), 18)
                            .pixmap(18, 18));
        tab->contentLayout()->addWidget(mark);
        tab->setUnderlineLook(true);
        auto* label = new ElidedLabel(tab->label(), 2, tab);
        // updateTabs() finds the label by this name to set its weight, so the name must stay the
        // same in both places.
        label->setObjectName(QStringLiteral("title"));
        label->setAlignment(Qt::AlignCenter);
        tab->contentLayout()->addWidget(label, 1);
        tabs->addWidget(tab, 1);
    }
    connect(m_basicTab, &QAbstractButton::clicked, this,
            [this] { applySelectionChange([this] { m_state.selectOptionsTab(DownloadOptionsTab::basic); }); });
    connect(m_advancedTab, &QAbstractButton::clicked, this,
            [this] { applySelectionChange([this] { m_state.selectOptionsTab(DownloadOptionsTab::advanced); }); });
    column->addLayout(tabs);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.border)));
    column->addWidget(divider);

    // Body: both tabs stay built so that the advanced choices survive a visit to the basic tab.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("quick-download-body"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The bar is always there, so the width for the content does not change when a rebuild makes
    // the page longer or shorter.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tabs = new QStackedWidget;
    m_basicHost = new QWidget;
    m_basicLayout = new QVBoxLayout(m_basicHost);
    m_basicLayout->setContentsMargins(0, 0, 8, 0);
    // Added first and so index 0, the advanced page being index 1; rebuild() picks the page by
    // these numbers.
    m_tabs->addWidget(m_basicHost);
    auto* advanced = new QWidget;
    advanced->setObjectName(QStringLiteral("quick-download-advanced"));
    auto* advancedColumn = new QVBoxLayout(advanced);
    advancedColumn->setContentsMargins(0, 0, 8, 0);
    // The panel is created once and later gets new parameters through syncPanel(), which is how
    // the choices made in it outlast the rebuilds of the basic tab.
    m_panel = new ConfigPreferencesPanel(panelParams(), advanced);
    advancedColumn->addWidget(m_panel);
    advancedColumn->addStretch(1);
    m_tabs->addWidget(advanced);
    m_scroll->setWidget(m_tabs);
    column->addWidget(m_scroll, 1);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("qualityDialog.cancel")), this);
    cancel->setObjectName(QStringLiteral("quick-download-cancel"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    auto* download = new LeadingIconButton(l10n(QStringLiteral("qualityDialog.download")), this);
    download->setObjectName(QStringLiteral("quick-download-confirm"));
    download->setIcon(AppIcon::icon(QStringLiteral("download"), QColor::fromRgba(theme.roles.onCtaBg), 20));
    download->setIconSize(QSize(20, 20));
    download->setMinimumSize(172, 52);
    download->setAutoDefault(false);
    // The theme's button rule sets a minimum of its own that a widget's minimum size does not
    // outlast; the button's rule gives the 172 x 52 (its padding aside) back.
    download->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; font-weight: 600; "
                                           "min-width: 148px; min-height: 40px; }")
                                .arg(AppColors::css(theme.roles.ctaBg), AppColors::css(theme.roles.onCtaBg)));
    // The click cannot wait for the coroutine, so the task is handed to QCoro with the sheet as
    // its context. The empty continuation is enough, because onDownload() closes the sheet itself.
    connect(download, &QPushButton::clicked, this, [this] {
        QCoro::Task<> action = onDownload();
        QCoro::connect(std::move(action), this, [] {});
    });
    footer->addWidget(download);
    column->addLayout(footer);
    // Marks the sheet as closed for work that finishes later. Selection changes, free space
    // answers, the folder choice and onDownload() check the flag before they touch the state.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
}

// Describes the panel as m_state wants it now. It is called when the panel is created and again on
// each rebuild, so what it returns must depend on the current state alone.
ConfigPreferencesPanelParams QuickDownloadSheet::panelParams()
{
    ConfigPreferencesPanelParams params;
    params.settings = m_state.dialogSettings();
    QPointer<QuickDownloadSheet> self(this);
    params.onChanged = [self](const PreferencesOverrides& overrides) {
        // Only the subtitle-only switch changes the sheet itself.
        if (self && overrides.subtitleOnly != self->m_state.subtitleOnly())
            self->applySelectionChange([self, overrides] { self->m_state.onPreferencesChanged(overrides); });
    };
    params.videoInfo = m_state.inputs().info;
    params.initialAudioLanguage = m_state.initialAudioLanguage();
    params.initialSubtitleIsAutoGenerated = m_state.initialSubtitleIsAutoGenerated();
    params.preferSourceAudio = m_state.openingPreset().audioLanguagePolicy == LanguagePreferencePolicy::sourceDefault;
    // Without the callback ffmpeg counts as not available.
    params.ffmpegAvailable = m_services.ffmpegAvailable && m_services.ffmpegAvailable();
    params.fileType = m_state.mode() == QuickDownloadMode::audio ? DownloadFileType::audio : DownloadFileType::video;
    // A chosen playback target hides the panel's format section, so the container is not chosen in
    // two places.
    params.showFormatSection = !m_state.playbackTarget().has_value();
    params.showSubtitleSection = m_state.mode() != QuickDownloadMode::audio;
    params.allowSubtitleOnly = m_state.hasSubtitles();
    return params;
}

void QuickDownloadSheet::syncPanel()
{
    if (m_panel)
        m_panel->setParams(panelParams());
}

// What the advanced tab holds at this moment, also while the basic tab is showing; nothing when
// there is no panel.
std::optional<PreferencesOverrides> QuickDownloadSheet::currentOverrides() const
{
    if (!m_panel)
        return std::nullopt;
    return m_panel->currentState();
}

// Called by the format menu right after the state has taken the new format, before the rebuild
// that follows, so the panel holds the new container by the time its parameters are renewed.
void QuickDownloadSheet::syncContainerToPanel()
{
    if (m_panel)
        m_panel->setContainerFormat(m_state.videoFormat());
}

// Reads the settings anew on each call, so a download folder changed while the sheet is open is
// taken up. Without the callback the settings held in m_state serve instead.
QString QuickDownloadSheet::currentDownloadPath() const
{
    return m_services.settings ? m_services.settings().downloadPath : m_state.globalSettings().downloadPath;
}

// The common way for a control to change the state: it runs the change, rebuilds the basic tab
// from the result and scrolls up if the tab is a different one. After closing it does nothing, so
// a late click cannot alter the state.
void QuickDownloadSheet::applySelectionChange(const std::function<void()>& change)
{
    if (m_closed)
        return;
    const DownloadOptionsTab before = m_state.optionsTab();
    change();
    rebuild();
    if (before != m_state.optionsTab()) {
        // After the next frame the body scrolls to its top.
        QPointer<QuickDownloadSheet> self(this);
        // Deferred to the event loop so that the new page has its place before the scrolling
        // starts. The sheet may be destroyed in between, hence the QPointer.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            auto* animation = new QPropertyAnimation(self->m_scroll->verticalScrollBar(), "value", self);
            animation->setDuration(240);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            // With no start value set, the animation begins at the bar's current position. It
            // deletes itself when it ends.
            animation->setEndValue(0);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
}

// Replaces the basic tab with one built from m_state, then brings the tab strip, the visible page
// and the panel in line with it. It is called after each change and after each free space answer.
void QuickDownloadSheet::rebuild()
{
    // Keyboard focus stays on the control of the same key across a rebuild.
    QWidget* focused = focusWidget();
    // The object name serves as the key because the control itself is about to go. With the focus
    // on quick-download-mode-audio, the new control of that name gets it back; a focus outside the
    // basic tab is left alone.
    const QString focusKey = focused && m_basic && m_basic->isAncestorOf(focused) ? focused->objectName() : QString();
    if (m_basic) {
        // Out of the tree at once, so that nothing finds the old controls before they are gone.
        m_basic->hide();
        m_basic->setParent(nullptr);
        // Deleted later and not at once, because the rebuild is often started by a click on one of
        // these controls, whose signal is still being delivered.
        m_basic->deleteLater();
    }
    m_basic = buildBasicTab();
    m_basicLayout->addWidget(m_basic);
    m_basic->show();
    m_tabs->setCurrentIndex(m_state.optionsTab() == DownloadOptionsTab::basic ? 0 : 1);
    updateTabs();
    syncPanel();
    // If the new page has no control of that name, for example because the subtitle notice
    // replaced the quality rows, the focus is not restored.
    if (!focusKey.isEmpty()) {
        if (auto* again = m_basic->findChild<QWidget*>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
    // Emitted last, when the new controls, the tabs, the panel and the focus are in place.
    Q_EMIT rebuilt();
}

void QuickDownloadSheet::updateTabs()
{
    for (AccessibleTapTarget* tab : {m_basicTab, m_advancedTab}) {
        // True when both sides agree: the basic tab while basic is chosen, and the advanced tab
        // while it is not. So one of the two is selected at a time.
        const bool visible = (tab == m_basicTab) == (m_state.optionsTab() == DownloadOptionsTab::basic);
        tab->setSelected(visible);
        auto* label = tab->findChild<QLabel*>(QStringLiteral("title"));
        QFont f = label->font();
        f.setBold(visible);
        label->setFont(f);
    }
}

// Builds the page top to bottom from m_state: batch banner, then either the subtitle notice or
// mode, quality and format, then the folder and the remember box. It changes no choice; it merely
// notes which mode and remember value were drawn, for the next build to compare.
QWidget* QuickDownloadSheet::buildBasicTab()
{
    const AppThemeData theme = AppTheme::installed();
    // Has no parent yet; rebuild() adds it to the layout, which gives it one.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("quick-download-basic"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);

    if (m_state.isBatch()) {
        auto* box = new QWidget(page);
        box->setObjectName(QStringLiteral("quick-download-batch-box"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The rule names the box by its object name, so the background is not passed on to the
        // icon and the text inside it.
        box->setStyleSheet(QStringLiteral("#quick-download-batch-box { background: %1; border-radius: 8px; }")
                               .arg(AppColors::css(theme.roles.surface2)));
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(8);
        auto* mark = new QLabel(box);
        mark->setObjectName(QStringLiteral("quick-download-batch-icon"));
        mark->setPixmap(AppIcon::icon(QStringLiteral("playlist_add_check"), QColor::fromRgba(theme.roles.accent), 20).pixmap(20, 20));
        line->addWidget(mark, 0, Qt::AlignVCenter);
        auto* banner = wrappedPlainLabel(l10n(QStringLiteral("configDialog.applyToAll"),
                                              {{QStringLiteral("count"), QString::number(m_state.inputs().remainingCount)}}),
                                         box);
        banner->setObjectName(QStringLiteral("quick-download-batch-banner"));
        line->addWidget(banner, 1);
        column->addWidget(box);
    }
    // With subtitles alone there is no mode, quality or format to pick, so a notice takes the
    // place of those controls.
    if (m_state.subtitleOnly()) {
        auto* notice = new QWidget(page);
        notice->setObjectName(QStringLiteral("quick-download-subtitle-only"));
        auto* lines = new QVBoxLayout(notice);
        lines->setContentsMargins(8, 8, 8, 8);
        auto* titleLine = new QHBoxLayout;
        auto* caption = new QLabel(notice);
        caption->setPixmap(AppIcon::icon(QStringLiteral("closed_caption"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
        titleLine->addWidget(caption);
        auto* noticeTitle = plainLabel(l10n(QStringLiteral("configDialog.subtitleOnly")), notice);
        QFont bold = noticeTitle->font();
        bold.setBold(true);
        noticeTitle->setFont(bold);
        titleLine->addWidget(noticeTitle, 1);
        lines->addLayout(titleLine);
        QString hint = l10n(QStringLiteral("configDialog.subtitleOnlyHint"));
        // Which track will be fetched depends on the panel's settings, so they are read here. The
        // track's name is added to the hint only when one is found.
        const std::optional<PreferencesOverrides> overrides = currentOverrides();
        if (const std::optional<Quality> track = m_state.resolveSubtitleTrack(overrides))
            hint += QStringLiteral(" · ") + track->qualityText;
        auto* hintLabel = wrappedPlainLabel(hint, notice);
        hintLabel->setObjectName(QStringLiteral("quick-download-subtitle-hint"));
        lines->addWidget(hintLabel);
        column->addWidget(notice);
    } else {
        // A source without video has no choice between the two modes, so the toggle is left out.
        if (m_state.hasVideo()) {
            auto* toggle = new QHBoxLayout;
            toggle->setSpacing(8);
            const std::array<std::pair<QuickDownloadMode, const char*>, 2> modes{
                {{QuickDownloadMode::video, "video"}, {QuickDownloadMode::audio, "audio"}}};
            for (const auto& [mode, name] : modes) {
                const QString key = QString::fromLatin1(name);
                auto* segment = new AccessibleTapTarget(QStringLiteral("quick-download-mode-") + key,
                                                        l10n(QStringLiteral("configDialog.") + key), page);
                segment->setInMutuallyExclusiveGroup(true);
                segment->setSelected(m_state.mode() == mode);
                auto* mark = new QLabel(segment);
                mark->setPixmap(AppIcon::icon(mode == QuickDownloadMode::video ? QStringLiteral("videocam") : QStringLiteral("music_note"),
                                              palette().color(QPalette::WindowText), 18)
                                    .pixmap(18, 18));
                segment->contentLayout()->addStretch(1);
                segment->contentLayout()->addWidget(mark);
                auto* label = plainLabel(segment->label(), segment);
                label->setAlignment(Qt::AlignCenter);
                segment->contentLayout()->addWidget(label);
                segment->contentLayout()->addStretch(1);
                // A plain copy for the click handler to capture, as mode is a structured binding
                // of the loop.
                const QuickDownloadMode chosen = mode;
                connect(segment, &QAbstractButton::clicked, this,
                        [this, chosen] { applySelectionChange([this, chosen] { m_state.selectMode(chosen); }); });
                // Compares with the mode drawn by the previous build, so the first build shows no
                // change. After a switch from video to audio, the video segment is told that it
                // was selected before and the audio segment that it was not.
                if (m_modeShown && *m_modeShown != m_state.mode())
                    segment->showChangeFrom(*m_modeShown == mode);
                toggle->addWidget(segment, 1);
            }
            // Updated after the loop, because both segments need the earlier value.
            m_modeShown = m_state.mode();
            column->addLayout(toggle);
        }
        addQualityRows(column, page);
        addFormatRow(column, page);
    }
    addSaveLocationRow(column, page);
    // Offered for a single download of the media itself; a batch and a subtitle-only download have
    // no remember box.
    if (!m_state.isBatch() && !m_state.subtitleOnly()) {
        auto* remember = new AccessibleTapTarget(
            QStringLiteral("quick-download-remember-choice"),
            l10n(QStringLiteral("qualityDialog.rememberChoice"), {{QStringLiteral("platform"), platformDisplayName(m_state.inputs().platform)}}),
            page);
        remember->setCheckState(m_state.rememberChoice());
        remember->setContentDrawsLook(true);
        const bool on = m_state.rememberChoice();
        // The second argument is true when the box was drawn before with the other value. A
        // rebuild for some other reason, such as a new format, passes false.
        remember->contentLayout()->addWidget(new TapCheckBox(on, m_rememberShown && *m_rememberShown != on, remember));
        m_rememberShown = on;
        remember->contentLayout()->addWidget(plainLabel(remember->label(), remember), 1);
        connect(remember, &QAbstractButton::clicked, this, [this] { applySelectionChange([this] { m_state.toggleRemember(); }); });
        column->addWidget(remember);
    }
    column->addStretch(1);
    return page;
}

// Makes one selectable row. Its object name is built from the title, which is what lets rebuild()
// find the same row again for the focus, so two rows of one list need different titles. Widths are
// left to addQualityRows(), which sees the whole list.
AccessibleTapTarget* QuickDownloadSheet::optionRow(QWidget* parent, const QString& title, const std::optional<QString>& tag,
                                                   const std::optional<QString>& trailing, bool selected, bool enabled,
                                                   std::function<void()> action)
{
    const AppThemeData theme = AppTheme::installed();
    auto* row = new AccessibleTapTarget(QStringLiteral("quick-download-quality-") + title, title, parent);
    QStringList value;
    if (tag)
        value << *tag;
    if (trailing)
        value << *trailing;
    // Tag and trailing text are joined with a comma as the row's value; with neither of them the
    // row has no value at all, as opposed to an empty one.
    row->setValue(value.isEmpty() ? std::nullopt : std::optional<QString>(value.join(QStringLiteral(", "))));
    row->setCheckState(selected);
    row->setInMutuallyExclusiveGroup(true);
    row->setEnabled(enabled);
    auto* radio = new SheetRadioRing(selected, QColor::fromRgba(theme.roles.accent), QColor::fromRgba(theme.roles.textSecondary), row);
    radio->setObjectName(QStringLiteral("row-radio"));
    row->contentLayout()->addWidget(radio, 0, Qt::AlignVCenter);
    // The title in one line and the tag in at most two, each cut with an ellipsis where the row ends.
    auto* titleLabel = new ElidedLabel(title, 1, row);
    titleLabel->setWordWrap(false);
    titleLabel->setObjectName(QStringLiteral("row-title"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    row->contentLayout()->addWidget(titleLabel);
    // Created even without a tag: it takes the stretch between title and trailing text, which
    // keeps the trailing text at the row's end.
    auto* tagLabel = new ElidedLabel(tag.value_or(QString()), 2, row);
    tagLabel->setMinimumWidth(1);
    tagLabel->setObjectName(QStringLiteral("row-tag"));
    tagLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    row->contentLayout()->addWidget(tagLabel, 1);
    if (trailing) {
        auto* trailingLabel = plainLabel(*trailing, row);
        trailingLabel->setObjectName(QStringLiteral("row-trailing"));
        trailingLabel->setAlignment(Qt::AlignVCenter);
        // A size is Latin text: without this it would end at the right in Arabic too.
        followLayoutDirectionToLineEnd(trailingLabel);
        row->contentLayout()->addWidget(trailingLabel);
    }
    // Rows that cannot be chosen pass an empty function and get no click handler.
    if (action)
        connect(row, &QAbstractButton::clicked, this, [this, action] { applySelectionChange(action); });
    return row;
}

// Fills the list for the current mode and then lines up its columns. Video has either one fixed
// row or a best-available row followed by the heights; audio has either one lossless row or the
// quality choices. Video without a best entry and without options adds no row.
void QuickDownloadSheet::addQualityRows(QVBoxLayout* column, QWidget* parent)
{
    QList<AccessibleTapTarget*> rows;
    bool bestAvailableRow = false;
    if (m_state.mode() == QuickDownloadMode::video) {
        if (const std::optional<Quality>& best = m_state.bestVideo()) {
            const std::optional<QString> size = best->size.isEmpty() ? std::nullopt : std::optional<QString>(best->size);
            // The one possible choice is drawn as selected but disabled, since there is nothing to
            // switch to.
            rows << optionRow(parent, best->qualityText, std::nullopt, size, true, false, {});
        } else if (!m_state.videoOptions().isEmpty()) {
            bestAvailableRow = true;
            // Stands for no particular height: it is selected while m_state has none, and choosing
            // it clears the height.
            rows << optionRow(parent, l10n(QStringLiteral("configDialog.bestAvailable")),
                              l10n(QStringLiteral("home.preset.qualityBestSubtitle")), std::nullopt,
                              !m_state.selectedHeight(), true, [this] { m_state.selectVideoHeight(std::nullopt); });
            for (const QuickDownloadVideoOption& option : m_state.videoOptions()) {
                const int height = option.height;
                // The size is shown only when the byte count is known; otherwise the row has no
                // trailing text.
                const std::optional<QString> size = option.quality.filesizeBytes
                                                        ? std::optional(QuickDownloadSheetState::formatBytes(*option.quality.filesizeBytes))
                                                        : std::nullopt;
                rows << optionRow(parent, QStringLiteral("%1p").arg(height), QuickDownloadSheetState::heightTag(height), size,
                                  m_state.selectedHeight() == height, true, [this, height] { m_state.selectVideoHeight(height); });
            }
        }
    } else if (m_state.isLosslessAudio()) {
        rows << optionRow(parent, l10n(QStringLiteral("configDialog.audioLosslessLabel")), std::nullopt, std::nullopt, true,
                          false, {});
    } else {
        for (const AudioQualityChoice& choice : AudioQualityChoice::optionsIncluding(m_state.audioQuality())) {
            std::optional<QString> trailing;
            // An estimate needs a bitrate, so choices without one have no trailing text. The
            // leading ~ marks the figure as an estimate.
            if (choice.bitrateKbps) {
                if (const std::optional<qint64> estimate = QuickDownloadDefaults::estimateMp3Bytes(
                        *choice.bitrateKbps, m_state.inputs().info.duration, m_state.audioFormat()))
                    trailing = QStringLiteral("~ ") + QuickDownloadSheetState::formatBytes(*estimate);
            }
            // Both parts must match, since either one alone could fit more than one choice.
            const bool selected = choice.intent == m_state.audioQuality().intent &&
                                  choice.bitrateKbps == m_state.audioQuality().bitrateKbps;
            const AudioQualityChoice picked = choice;
            rows << optionRow(parent, QuickDownloadSheetState::audioQualityLabel(choice), std::nullopt, trailing, selected,
                              true, [this, picked] { m_state.selectAudioQuality(picked); });
        }
    }
    // Titles and trailing texts line up in columns across the list; the best-available row's title
    // keeps its own width, held within its row.
    AccessibleTapTarget* unmeasured = bestAvailableRow ? rows.value(0) : nullptr;
    // Measures by the whole text: an elided label may be showing a shortened one, and a column
    // based on that would stay too narrow.
    const auto fullTextOf = [](QLabel* label) {
        if (auto* elided = dynamic_cast<ElidedLabel*>(label))
            return elided->fullText();
        return label->text();
    };
    int titleWidth = 0;
    int trailingWidth = 0;
    for (AccessibleTapTarget* row : rows) {
        // The widest title sets the column, plus 1 pixel. With titles 44 and 36 wide, both rows
        // get a column of 45, so what follows them starts at the same place. The best-available
        // title is left out, as its long text would widen the column for the rest.
        if (auto* t = row->findChild<QLabel*>(QStringLiteral("row-title")); t && row != unmeasured)
            titleWidth = std::max(titleWidth, QFontMetrics(t->font()).horizontalAdvance(fullTextOf(t)) + 1);
        if (auto* t = row->findChild<QLabel*>(QStringLiteral("row-trailing")))
            trailingWidth = std::max(trailingWidth, t->sizeHint().width());
    }
    for (AccessibleTapTarget* row : rows) {
        auto* title = row->findChild<QLabel*>(QStringLiteral("row-title"));
        auto* tag = row->findChild<QLabel*>(QStringLiteral("row-tag"));
        // The object made here belongs to its row, so no pointer is kept. It works from the shared
        // column widths but holds them within the width of its own row, now and after each resize.
        if (title)
            new QualityRowColumns(row, title, row->findChild<QLabel*>(QStringLiteral("row-trailing")),
                                  tag && !fullTextOf(tag).isEmpty(),
                                  row == unmeasured ? QFontMetrics(title->font()).horizontalAdvance(fullTextOf(title)) + 1
                                                    : titleWidth,
                                  trailingWidth);
        column->addWidget(row);
    }
}

namespace {

// The device each playback platform is watched on.
QString platformMenuIconName(PlaybackPlatformTarget target)
{
    switch (target) {
    case PlaybackPlatformTarget::windows: return QStringLiteral("desktop_windows");
    case PlaybackPlatformTarget::macos: return QStringLiteral("laptop_mac");
    case PlaybackPlatformTarget::ios: return QStringLiteral("phone_iphone");
    case PlaybackPlatformTarget::android: return QStringLiteral("android");
    }
    // Reached by a value outside the enum, which gets a general device icon.
    return QStringLiteral("devices");
}

} // namespace

// Adds the format button with its menu. In video mode the menu offers playback platforms first and
// containers below them, in audio mode the audio formats.
void QuickDownloadSheet::addFormatRow(QVBoxLayout* column, QWidget* parent)
{
    const bool video = m_state.mode() == QuickDownloadMode::video;
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(l10n(video ? QStringLiteral("configDialog.videoFormat") : QStringLiteral("configDialog.audioFormat")), parent));
    row->addStretch(1);
    auto* button = new SelectedMenuButton(parent);
    button->setObjectName(QStringLiteral("quick-download-format-menu"));
    QString current;
    // A playback target goes before the container on the button, because the two share this one
    // menu and the target is what the user picked.
    if (video)
        current = m_state.videoPlaybackTarget() ? playbackTargetName(*m_state.videoPlaybackTarget())
                                                : toDbString(m_state.visibleVideoFormat()).toUpper();
    else
        current = m_state.audioFormat().toUpper();
    button->setText(current);
    button->setAccessibleName(current);
    button->setIcon(AppIcon::icon(QStringLiteral("expand_more"), palette().color(QPalette::ButtonText), 18));
    button->setIconSize(QSize(18, 18));
    button->setIconAfterText(true);
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("quick-download-format-popup"));
    // Every item 48 high: 12 above and below a 24-high line.
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 24px; padding: 12px 16px; }"));
    // Adds one entry whose choice runs through applySelectionChange(). That rebuilds the menu too,
    // so the check marks come from m_state and the entries need no exclusive group.
    auto addItem = [this, menu](const QString& text, const QString& value, bool checked, std::function<void()> choose,
                                const QIcon& icon = QIcon()) {
        QAction* action = menu->addAction(icon, text);
        action->setObjectName(QStringLiteral("quick-download-format-") + value);
        action->setData(value);
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [this, choose] { applySelectionChange(choose); });
    };
    if (video) {
        for (PlaybackPlatformTarget target : {PlaybackPlatformTarget::windows, PlaybackPlatformTarget::macos,
                                              PlaybackPlatformTarget::ios, PlaybackPlatformTarget::android}) {
            // Platforms and containers go through the same selectVideoFormat() as text. The
            // platform: prefix is what tells a platform's value from a container's, such as
            // platform:ios from mp4.
            const QString value = QStringLiteral("platform:") + toDbString(target);
            addItem(playbackTargetName(target), value, m_state.videoPlaybackTarget() == target,
                    [this, value] { m_state.selectVideoFormat(value); syncContainerToPanel(); },
                    AppIcon::icon(platformMenuIconName(target), palette().color(QPalette::WindowText), 20));
        }
        menu->addSeparator();
        for (ContainerFormatPreference container : kContainers) {
            const QString value = toDbString(container);
            // A container is checked only while no playback target is set, so the menu does not
            // show a platform and a container as chosen together.
            addItem(l10n(QStringLiteral("settingsContainer.") + value), value,
                    !m_state.videoPlaybackTarget() && m_state.visibleVideoFormat() == container,
                    [this, value] { m_state.selectVideoFormat(value); syncContainerToPanel(); });
        }
    } else {
        for (const QString& format : QuickDownloadSheetState::audioFormats)
            addItem(format.toUpper(), format, m_state.audioFormat() == format, [this, format] { m_state.selectAudioFormat(format); });
    }
    // The menu is a child of the button and goes away with it at the next rebuild.
    button->setMenu(menu);
    row->addWidget(button);
    column->addLayout(row);
}

// Adds the target folder with its change button and, when something is known about it, a line on
// space below.
void QuickDownloadSheet::addSaveLocationRow(QVBoxLayout* column, QWidget* parent)
{
    const AppThemeData theme = AppTheme::installed();
    auto* row = new QHBoxLayout;
    const QString base = m_state.baseSavePath(currentDownloadPath());
    auto* folder = new QLabel(parent);
    folder->setPixmap(AppIcon::icon(QStringLiteral("folder"), palette().color(QPalette::WindowText), 18).pixmap(18, 18));
    row->addWidget(folder);
    // A dash stands in for an empty path, so the row does not look blank.
    auto* path = new OneLineLabel(base.isEmpty() ? QStringLiteral("—") : base, parent);
    path->setObjectName(QStringLiteral("quick-download-save-path"));
    path->setToolTip(base.toHtmlEscaped());
    followLayoutDirection(path);
    row->addWidget(path, 1);
    auto* change = new QPushButton(l10n(QStringLiteral("configDialog.changeFolder")), parent);
    change->setObjectName(QStringLiteral("quick-download-change-folder"));
    change->setFlat(true);
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, &QuickDownloadSheet::pickSaveFolder);
    row->addWidget(change);
    column->addLayout(row);

    QStringList facts;
    if (m_state.freeBytes())
        facts << l10n(QStringLiteral("configDialog.freeSpace")) + QStringLiteral(": ") + QuickDownloadSheetState::formatBytes(*m_state.freeBytes());
    if (const std::optional<qint64> estimate = m_state.estimatedBytes())
        facts << l10n(QStringLiteral("configDialog.estimatedSize")) + QStringLiteral(": ") + QuickDownloadSheetState::formatBytes(*estimate);
    // The line is left out when neither size is known and there is no shortage to warn about.
    if (facts.isEmpty() && !m_state.spaceIsShort())
        return;
    auto* line = new QHBoxLayout;
    if (m_state.spaceIsShort()) {
        auto* mark = new QLabel(parent);
        mark->setObjectName(QStringLiteral("quick-download-space-warning-icon"));
        mark->setPixmap(AppIcon::icon(QStringLiteral("warning_amber_rounded"), QColor::fromRgba(theme.roles.danger), 16).pixmap(16, 16));
        line->addWidget(mark);
        auto* warning = plainLabel(l10n(QStringLiteral("configDialog.notEnoughSpace")), parent);
        warning->setObjectName(QStringLiteral("quick-download-space-warning"));
        warning->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.danger)));
        line->addWidget(warning);
    }
    auto* known = plainLabel(facts.join(QStringLiteral("  ·  ")), parent);
    known->setObjectName(QStringLiteral("quick-download-space-facts"));
    known->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    line->addWidget(known, 1);
    column->addLayout(line);
}

// Finds out how much room the current target folder has and rebuilds with the answer. It has to be
// called again whenever the folder changes, as pickSaveFolder() does.
void QuickDownloadSheet::refreshFreeSpace()
{
    const QString path = m_state.baseSavePath(currentDownloadPath());
    // Raised before the early return below, so that an earlier lookup still under way is outdated
    // in that case as well. If lookup 3 for one folder answers after lookup 4 has begun for
    // another, 3 is not 4 and its answer is dropped.
    const int generation = ++m_freeSpaceGeneration;
    m_freeSpacePath = path;
    // An empty path or a vault marker is no folder whose space could be measured, so the figure is
    // cleared.
    if (path.trimmed().isEmpty() || VaultDownloadDestination::isMarker(path)) {
        m_state.setFreeBytes(std::nullopt);
        rebuild();
        return;
    }
    QPointer<QuickDownloadSheet> self(this);
    auto* watcher = new QFutureWatcher<std::optional<qint64>>(this);
    // Connected before the future is set, so that even a lookup that finishes at once is noticed.
    // The watcher removes itself first, whether or not its answer is used.
    connect(watcher, &QFutureWatcher<std::optional<qint64>>::finished, this, [self, watcher, path, generation] {
        watcher->deleteLater();
        // An answer for a folder that has since been replaced is dropped.
        if (!self || self->m_closed || generation != self->m_freeSpaceGeneration || self->m_freeSpacePath != path)
            return;
        self->m_state.setFreeBytes(watcher->result());
        self->rebuild();
    });
    // The path is copied into the task, which then does not touch the sheet while it runs.
    watcher->setFuture(runConcurrently([path] { return FileUtils::getAvailableBytes(path); }));
}

// Asks for a folder, through the service when there is one and otherwise with Qt's own dialog. The
// choice is taken over only if the sheet is still open and the folder can be written to.
void QuickDownloadSheet::pickSaveFolder()
{
    QPointer<QuickDownloadSheet> self(this);
    const QString title = l10n(QStringLiteral("configDialog.downloadLocation"));
    const QString start = m_state.baseSavePath(currentDownloadPath());
    std::optional<QString> picked;
    if (m_services.pickFolder) {
        picked = m_services.pickFolder(this, title, start);
    } else {
        const QString chosen = QFileDialog::getExistingDirectory(this, title, start);
        // Qt's dialog returns an empty text when it is cancelled; picked then stays without a
        // value, as for a service that returns none.
        if (!chosen.isEmpty())
            picked = chosen;
    }
    // The folder dialog runs its own event loop, so the sheet may have been closed or destroyed
    // meanwhile. The QPointer is tested before a member is read.
    if (!self || m_closed || !picked || picked->isEmpty())
        return;
    // Checked before the state changes: a folder that cannot be written to leaves the earlier one
    // in place.
    if (!FileUtils::canWriteToDirectory(*picked)) {
        AppSnackBar::error(this, l10n(QStringLiteral("downloadPath.permissionError")));
        return;
    }
    applySelectionChange([this, folder = *picked] { m_state.setSavePathOverride(folder); });
    // Follows the change because it reads the target folder back from m_state.
    refreshFreeSpace();
}

// Turns the choices into a config, saves them as a preset when asked to, and closes the sheet with
// the result. A warning or a missing config leaves the sheet open.
QCoro::Task<> QuickDownloadSheet::onDownload()
{
    if (m_closed || m_downloading)
        co_return;
    QPointer<QuickDownloadSheet> self(this);
    // Read once and used for both the config and the remembered preset, so the two describe the
    // same settings even if the panel changes during the wait.
    const std::optional<PreferencesOverrides> overrides = currentOverrides();
    const QuickDownloadAction action = m_state.buildDownload(overrides);
    if (action.warningKey) {
        AppSnackBar::warning(this, l10n(*action.warningKey));
        co_return;
    }
    if (!action.config)
        co_return;
    // Set before the wait, so a second click on the download button does not start the same work
    // again.
    m_downloading = true;
    if (m_state.rememberChoice() && m_services.rememberPreset) {
        // The base is the active preset's working copy, also when the sheet opened with another.
        const FormatPresetExtended base = m_services.activePreset ? m_services.activePreset() : m_state.openingPreset();
        if (std::optional<FormatPresetExtended> remembered = m_state.rememberedPreset(base, overrides)) {
            QCoro::Task<> remember = m_services.rememberPreset(*remembered);
            co_await remember;
        }
    }
    // The sheet may have been destroyed while the preset was being saved, so this test has to come
    // before the next use of a member.
    if (!self)
        co_return;
    m_downloading = false;
    // Closed during the wait means cancelled: no result is set, although the preset has been saved
    // by then.
    if (m_closed)
        co_return;
    // Set before accept(), whose finished signal tells listeners that the result can be read.
    m_result = action.config;
    accept();
}

void QuickDownloadSheet::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the focused row; only Escape closes the sheet from the keyboard.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Escape is handled by QDialog, which rejects the sheet just as the cancel button does.
    QDialog::keyPressEvent(event);
}

} // namespace tarvo
