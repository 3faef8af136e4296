/*
 * Builds a dark panel that slides in from the right over the video, with a header, one tool's
 * editor at a time and a row of tool buttons above Convert. Picking a tool goes through selectTool
 * to rebuildContent, which discards the old editor and seeds a new one from the shared conversion
 * settings. Edits are written back to those settings, so the overlay keeps no draft and exportEdit
 * queues whatever they contain. Convert stays disabled until checkFfmpeg has found the binary.
 * Both coroutines can outlast the widget and check for that after waiting.
 */
#include "features/player/presentation/widgets/player_edit_overlay.h"

#include "core/binaries/binary_providers.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/navigation/conversion_access.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/edit_panel_parts.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/player_edit_panels.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

namespace {

// One row per tool button. The label is also lowercased into the button's object name, by which
// rebuildContent finds it again, so labels have to stay distinct. A null sectionKey means the
// section title is fixed text instead of a translation.
struct EditToolInfo {
    PlayerEditTool tool;
    const char* label;
    const char* icon;
    const char* sectionKey;
};

// The order here is the order of the buttons in the grid. A new tool needs a row here and a case
// in rebuildContent's switch; the column limit of 4 in layoutPanel and in the constructor follows
// the length of this table.
constexpr EditToolInfo kEditTools[] = {{PlayerEditTool::trim, "Trim", "content_cut", nullptr},
                                       {PlayerEditTool::crop, "Crop", "crop", "player.crop"},
                                       {PlayerEditTool::adjust, "Adjust", "tune", "player.adjustments"},
                                       {PlayerEditTool::volume, "Volume", "volume_up", "player.volume"}};

// The same grey and white as the resting and hovered label colours in the tool buttons' style
// sheet. Change them together, or icon and label drift apart.
constexpr QRgb kEditToolMuted = 0xFF9E9E9E;
constexpr QRgb kEditToolLight = 0xFFFFFFFF;
// The narrowest a tool button may be before the row of tools wraps.
constexpr int kEditToolMinWidth = 76;

// The panel is black in every theme, so its accent is the one the dark look draws on black: the
// light look's deep accent would hardly read there.
AppSemanticColors playerEditOnBlack()
{
    // Brightness is pinned to dark, but high contrast still follows the installed theme.
    return AppColors::rolesFor(Brightness::dark, AppTheme::installed().highContrast);
}

} // namespace

// Below 820 px the panel covers the full width, since a side panel would leave too little of the
// video. From there on it takes 42% held between 360 and 520: 820 gives 344, raised to 360; 1000
// gives 420; 1300 gives 546, cut to 520.
int PlayerEditOverlay::panelWidth(int available)
{
    if (available < 820)
        return available;
    return std::clamp(int(available * 0.42), 360, 520);
}

// The order matters near the end: rebuildContent needs the accent, the section title, the content
// layout and the tool buttons, and checkFfmpeg needs m_convert, so both run after the widgets
// exist.
PlayerEditOverlay::PlayerEditOverlay(ProviderContainer& container, DownloadEntity download, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_container(container), m_download(std::move(download)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("player_edit_overlay"));
    const AppThemeData theme = AppTheme::installed();
    const AppSemanticColors onBlack = playerEditOnBlack();
    const QColor accent = QColor::fromRgba(onBlack.accent);
    // Kept as a member because paintToolIcon needs it on later hovers and tool changes, long after
    // this constructor's locals are gone.
    m_accent = onBlack.accent;
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("player_edit_panel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    // The studio's panels shown here draw their values in the accent that reads on black.
    editMarkBlackSurface(m_panel);
    // The panel is dark in every theme, so the studio's panels on it take light words and fields
    // rather than the light theme's dark ones, and their chips the accent drawn on black.
    m_panel->setStyleSheet(QStringLiteral("#player_edit_panel{background:rgba(0,0,0,235);border-left:1px solid rgba(%1,%2,%3,102);}"
                                          "QLabel{color:#E6E6E6;}"
                                          "QLineEdit,QAbstractSpinBox{color:#F5F5F5;background:rgba(255,255,255,18);}"
                                          "QPushButton{color:%4;background:rgba(255,255,255,18);}"
                                          "QPushButton:hover{background:rgba(255,255,255,30);}"
                                          "QPushButton:disabled{color:#9E9E9E;}")
                               .arg(accent.red())
                               .arg(accent.green())
                               .arg(accent.blue())
                               .arg(accent.name()));
    // The palette backs up the style sheet for parts that paint from palette roles, such as
    // placeholder text, which the rules above do not colour.
    QPalette dark = m_panel->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::PlaceholderText, QColor(0x9E, 0x9E, 0x9E));
    m_panel->setPalette(dark);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(m_panel);
    header->setObjectName(QStringLiteral("player_edit_header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#player_edit_header{border-bottom:1px solid rgba(255,255,255,30);}"));
    header->setFixedHeight(44);
    auto* headerRow = new QHBoxLayout(header);
    auto* bar = new QWidget(header);
    bar->setFixedSize(3, 18);
    bar->setStyleSheet(QStringLiteral("background:%1;").arg(accent.name()));
    headerRow->addWidget(bar);
    auto* title = new QLabel(l10n(QStringLiteral("player.editMode")), header);
    title->setStyleSheet(QStringLiteral("color:white;font-weight:600;"));
    headerRow->addWidget(title, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("player_edit_close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor(Qt::white), 20));
    close->setIconSize(QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setAccessibleName(close->toolTip());
    close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;border-radius:4px;}"
                                        "QToolButton:hover{background:rgba(255,255,255,30);}"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    headerRow->addWidget(close);
    column->addWidget(header);

    // Only the editor scrolls. The header and the toolbar are siblings of the scroll area, so
    // closing, switching tools and Convert stay in reach however tall an editor is.
    auto* scroll = new QScrollArea(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    m_sectionTitle = new QLabel(body);
    m_sectionTitle->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:16px;font-weight:800;"));
    // The fixed Latin title of the trim starts where the screen's lines start, in Arabic too.
    followLayoutDirection(m_sectionTitle);
    bodyColumn->addWidget(m_sectionTitle);
    m_content = new QWidget(body);
    m_content->setObjectName(QStringLiteral("player_edit_tool_content"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_content);
    // Takes up the spare height, so a short editor sits under its title instead of being spread
    // down the panel.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* toolbar = new QWidget(m_panel);
    toolbar->setObjectName(QStringLiteral("player_edit_toolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(QStringLiteral("#player_edit_toolbar{border-top:1px solid rgba(255,255,255,30);}"));
    auto* toolbarColumn = new QVBoxLayout(toolbar);
    m_tools = new QWidget(toolbar);
    m_toolGrid = new QGridLayout(m_tools);
    m_toolGrid->setContentsMargins(0, 0, 0, 0);
    m_toolGrid->setSpacing(6);
    for (const EditToolInfo& info : kEditTools) {
        auto* button = new QToolButton(m_tools);
        button->setObjectName(QStringLiteral("player_edit_tool_%1").arg(QString::fromLatin1(info.label).toLower()));
        button->setText(QString::fromLatin1(info.label));
        // The drawing's name travels with the button, so paintToolIcon can redraw it in another
        // colour without looking the tool up.
        button->setProperty("editIcon", QString::fromLatin1(info.icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(18, 18));
        button->setMinimumWidth(kEditToolMinWidth);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A style sheet's hover rule recolours the text but not an icon already drawn, so
        // eventFilter watches for the pointer and repaints the icon.
        button->installEventFilter(this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // QString::arg fills the lowest-numbered marker wherever it occurs, so the accent's red,
        // green and blue given once serve both the fill and the border.
        button->setStyleSheet(QStringLiteral("QToolButton{color:#9E9E9E;border:1px solid transparent;border-radius:6px;padding:4px 10px;background:transparent;}"
                                             "QToolButton:hover{color:white;}"
                                             "QToolButton:checked{color:%1;background:rgba(%2,%3,%4,38);border-color:rgba(%2,%3,%4,102);}")
                                  .arg(accent.name())
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue()));
        const PlayerEditTool tool = info.tool;
        connect(button, &QToolButton::clicked, this, [this, tool] { selectTool(tool); });
        m_toolButtons << button;
    }
    // m_toolColumns starts at 0, so this call is never skipped and puts the buttons into the grid
    // for the first time. layoutPanel corrects the column count once the width is known.
    placeTools(4);
    toolbarColumn->addWidget(m_tools);
    // Without the studio's panels there is nothing to pick.
    m_tools->setVisible(m_container.readShared(playerEditPanelsProvider) != nullptr);
    m_convert = new QPushButton(l10n(QStringLiteral("converter.convert")), toolbar);
    // Words in the colour that reads on the accent's fill.
    const QColor onAccent = QColor::fromRgba(onBlack.onAccent);
    m_convert->setIcon(AppIcon::icon(QStringLiteral("bolt"), onAccent, 18));
    m_convert->setCursor(Qt::PointingHandCursor);
    m_convert->setObjectName(QStringLiteral("player_edit_convert"));
    m_convert->setFixedHeight(34);
    // Disabled until checkFfmpeg reports, so an export cannot be started from the button while the
    // answer is pending.
    m_convert->setEnabled(false);
    m_convert->setStyleSheet(QStringLiteral("QPushButton{color:%3;background:%1;border:none;border-radius:%2px;text-align:center;}"
                                            "QPushButton:disabled{background:rgba(128,128,128,90);color:#BBBBBB;}")
                                 .arg(accent.name())
                                 .arg(theme.cardRadius)
                                 .arg(onAccent.name()));
    connect(m_convert, &QPushButton::clicked, this, [this] {
        // The QCoro task starts running at once and carries on after this handle is dropped.
        // exportEdit reports its own failures, so nobody has to await it here.
        QCoro::Task<> exporting = exportEdit();
        Q_UNUSED(exporting);
    });
    toolbarColumn->addWidget(m_convert);
    column->addWidget(toolbar);

    m_slide = new QVariantAnimation(this);
    // The floor of 1 ms keeps a real animation even if the theme's transition time comes out as
    // zero.
    m_slide->setDuration(std::max(1, AppTransitions::durationMs(300)));
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // The value is the share of the panel's width still hidden: 1 is wholly past the right edge, 0
    // is at rest.
    m_slide->setStartValue(1.0);
    m_slide->setEndValue(0.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { layoutPanel(v.toDouble()); });
    m_slide->start();
    rebuildContent();
    QCoro::Task<> checking = checkFfmpeg();
    Q_UNUSED(checking);
}

// Any exception while asking counts as ffmpeg being absent, which leaves Convert disabled.
QCoro::Task<> PlayerEditOverlay::checkFfmpeg()
{
    // The overlay may be closed while the check is waiting. The guarded pointer turns null then,
    // and m_convert must not be touched.
    QPointer<PlayerEditOverlay> self(this);
    bool available = false;
    try {
        QCoro::Task<bool> reading = m_container.read(binaryAvailableProvider(BinaryType::ffmpeg)).get();
        available = co_await reading;
    } catch (const std::exception&) {
        available = false;
    }
    if (self)
        m_convert->setEnabled(available);
}

// There is no early return for the tool already shown. Clicking a checked button unchecks it, and
// the rebuild is what checks it again.
void PlayerEditOverlay::selectTool(PlayerEditTool tool)
{
    m_tool = tool;
    rebuildContent();
}

// Brings the buttons, the title and the editor in line with m_tool. Without the studio's panels or
// the conversion settings it stops after the title and leaves the content empty.
void PlayerEditOverlay::rebuildContent()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. The editor dies
    // at once rather than through deleteLater, so an editor's callback must not lead back here.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const EditToolInfo& info : kEditTools) {
        if (auto* button = m_tools->findChild<QToolButton*>(QStringLiteral("player_edit_tool_%1").arg(QString::fromLatin1(info.label).toLower()))) {
            button->setChecked(info.tool == m_tool);
            paintToolIcon(button);
        }
        if (info.tool == m_tool)
            m_sectionTitle->setText(info.sectionKey ? l10n(QString::fromLatin1(info.sectionKey)) : QStringLiteral("TRIM / CUT"));
    }
    const std::shared_ptr<PlayerEditPanels> panels = m_container.readShared(playerEditPanelsProvider);
    std::shared_ptr<ConversionAccess> access;
    try {
        access = m_container.readShared(conversionAccessProvider);
    } catch (const std::exception&) {
    }
    if (!panels || !access)
        return;
    // A snapshot that fills the new editor's starting values. The editor does not follow later
    // changes to the settings until it is rebuilt.
    const ConversionConfig config = access->config();
    // The editors' callbacks hold the settings weakly, so an open editor does not keep them alive;
    // once they are gone, an edit is dropped.
    std::weak_ptr<ConversionAccess> weak = access;
    auto change = [weak](ConversionConfigChanges changes) {
        // Starts from the current settings, not the snapshot above, so an edit in one tool keeps
        // what was set in the others meanwhile.
        if (auto a = weak.lock())
            a->setConfig(a->config().copyWith(changes));
    };
    QWidget* panel = nullptr;
    switch (m_tool) {
    case PlayerEditTool::trim: {
        std::optional<std::chrono::seconds> duration;
        if (m_download.duration)
            duration = std::chrono::seconds(*m_download.duration);
        panel = panels->trimPanel(duration, config.trim, [change](std::optional<TrimRange> range) {
            ConversionConfigChanges c;
            c.trim = range;
            // An empty range has to remove the stored trim, and an unset field alone cannot say
            // that: the other fields of c are unset too and are not meant to be wiped. Hence the
            // separate clear flag, used the same way in the cases below.
            c.clearTrim = !range;
            change(c);
        }, m_content);
        break;
    }
    case PlayerEditTool::crop:
        panel = panels->cropPanel(config.crop, [change](std::optional<CropConfig> crop) {
            ConversionConfigChanges c;
            c.crop = crop;
            c.clearCrop = !crop;
            change(c);
        }, m_content);
        break;
    case PlayerEditTool::adjust:
        // This editor reports its four values together, so one change sets or clears all four:
        // brightness given and gamma empty stores the first and clears the second.
        panel = panels->adjustPanel(PlayerEditPanels::Adjustments{config.brightness, config.contrast, config.saturation, config.gamma},
                                    [change](PlayerEditPanels::Adjustments a) {
                                        ConversionConfigChanges c;
                                        c.brightness = a.brightness;
                                        c.clearBrightness = !a.brightness;
                                        c.contrast = a.contrast;
                                        c.clearContrast = !a.contrast;
                                        c.saturation = a.saturation;
                                        c.clearSaturation = !a.saturation;
                                        c.gamma = a.gamma;
                                        c.clearGamma = !a.gamma;
                                        change(c);
                                    },
                                    m_content);
        break;
    case PlayerEditTool::volume:
        panel = panels->volumePanel(config.volumeDb, [change](std::optional<double> gain) {
            ConversionConfigChanges c;
            c.volumeDb = gain;
            c.clearVolumeDb = !gain;
            change(c);
        }, m_content);
        break;
    }
    if (panel)
        m_contentLayout->addWidget(panel);
}

// Queues the playing file with the settings as they are now. Success closes the overlay; failure
// leaves it open with the edit intact for another try.
QCoro::Task<> PlayerEditOverlay::exportEdit()
{
    QPointer<PlayerEditOverlay> self(this);
    // The message is only recorded in the catch and shown further down, so success and failure
    // both pass the check that the overlay still exists.
    std::optional<QString> failure;
    try {
        std::shared_ptr<ConversionAccess> access = m_container.readShared(conversionAccessProvider);
        ConversionAccess::QueueOptions options;
        options.presetName = QStringLiteral("Quick Edit");
        const QString input = m_download.savePath + QStringLiteral("/") + m_download.filename;
        QCoro::Task<ConversionJob> queueing = access->addToQueue(access->config(), input, options);
        co_await queueing;
    } catch (const std::exception& e) {
        failure = readableMessage(e);
    }
    if (!self)
        co_return;
    // Messages go on the parent where there is one, because the overlay is masked down to its
    // panel and is about to close.
    QWidget* over = parentWidget() ? parentWidget() : this;
    if (failure) {
        AppSnackBar::error(over, l10n(QStringLiteral("converter.conversionError")) + QStringLiteral(": ") + *failure);
        co_return;
    }
    AppSnackBar::info(over, l10n(QStringLiteral("converter.startConversion")));
    // Last on purpose: the owner may destroy the overlay in this call, so no member is used after
    // it.
    if (m_onClose)
        m_onClose();
}

void PlayerEditOverlay::paintToolIcon(QToolButton* button)
{
    // The icon takes the label's colour: the accent when chosen, light under the pointer, muted otherwise.
    const QColor colour = button->isChecked() ? QColor::fromRgba(m_accent)
                                              : QColor::fromRgba(button->underMouse() ? kEditToolLight : kEditToolMuted);
    button->setIcon(AppIcon::icon(button->property("editIcon").toString(), colour, 18));
}

// Lays the buttons out row by row. With 3 columns, button 3 lands in row 1, column 0. The count
// must be at least 1, since it divides; layoutPanel's clamp sees to that.
void PlayerEditOverlay::placeTools(int columns)
{
    if (columns == m_toolColumns)
        return;
    m_toolColumns = columns;
    for (QToolButton* button : m_toolButtons)
        m_toolGrid->removeWidget(button);
    // Evenly spread in one row, or in as many rows as a narrow panel needs.
    for (int i = 0; i < m_toolButtons.size(); ++i)
        m_toolGrid->addWidget(m_toolButtons[i], i / columns, i % columns);
}

// Repaints on entering and leaving but never consumes the event, so the buttons still get their
// own hover handling.
bool PlayerEditOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto* button = qobject_cast<QToolButton*>(watched); button && m_toolButtons.contains(button))
            paintToolIcon(button);
    }
    return QWidget::eventFilter(watched, event);
}

// Places the panel for a slide value from 1 (hidden) to 0 (at rest), on each animation step and
// each resize.
void PlayerEditOverlay::layoutPanel(double slide)
{
    const int w = panelWidth(width());
    // The toolbar's own margins and the spacing between the buttons leave this much for them.
    const int room = w - 2 * 11;
    // n buttons need n * 76 + (n - 1) * 6 px, so adding one gap to the room makes the division
    // exact. A 360 px panel leaves 338, and 344 / 82 gives 4 columns; a 320 px one leaves 298, and
    // 304 / 82 gives 3, so the last tool wraps.
    placeTools(std::clamp((room + 6) / (kEditToolMinWidth + 6), 1, 4));
    m_panel->setGeometry(width() - w + int(slide * w), 0, w, height());
    // The video beside the panel stays the player's: clicks there reach its controls.
    setMask(QRegion(m_panel->geometry()));
}

void PlayerEditOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize during the slide keeps the panel at its current step instead of jumping to the end;
    // at other times it is laid out at rest.
    layoutPanel(m_slide && m_slide->state() == QAbstractAnimation::Running ? m_slide->currentValue().toDouble() : 0.0);
}

} // namespace tarvo
