/*
 * Shows the automatic-download switch beside five inline controls: media type, format, quality,
 * save location and advanced. setInputs() stores a snapshot and rebuild() pushes it into the
 * controls; a user's choice only leaves through a callback, and the drop-downs show it once new
 * inputs arrive. Control sizes come from the pure layoutInlineOptions(), fed with text widths that
 * are measured in the control font and cached. The save folder is tested through a future by
 * probe(), which repeats on a timer while the folder is missing and turns the location button to
 * its warning look.
 */
#include "features/home/presentation/header/command_bar_automation_row.h"
#include "core/widgets/elided_label.h"

#include "core/utils/concurrent_run.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include "core/config/brand_look.h"
#include "core/utils/platform_detector.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/brand_switch.h"
#include "features/home/domain/header/preset_display.h"
#include "features/home/presentation/header/glassmorphism_header.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace tarvo {

namespace {


constexpr int controlHeight = 40;
constexpr int advancedSize = 40;
// Only a folder found missing is tested again at this pace; one that was found present is not
// polled.
constexpr int recheckIntervalMs = 10000;

// Looks the colour up in the theme installed at the moment of the call, so code that paints gets
// the current one each time.
QColor role(QRgb AppSemanticColors::*member) { return QColor::fromRgba(AppTheme::installed().roles.*member); }

// Measuring and painting both go through this font. If they differed, a control sized for its text
// would still cut it.
QFont controlFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The expand-more chevron the drop-downs end with.
void paintChevron(QPainter& painter, const QRectF& box, const QColor& color)
{
    QPainterPath path;
    const QPointF c = box.center();
    // In an 18 px box this is about 5, so the mark is some 10 px wide and 5 px high around the
    // centre.
    const double w = box.width() * 0.28;
    path.moveTo(c.x() - w, c.y() - w / 2);
    path.lineTo(c.x(), c.y() + w / 2);
    path.lineTo(c.x() + w, c.y() - w / 2);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Tuning sliders: the advanced action's mark.
QIcon tuneIcon(const QColor& color, int size)
{
    // Twice the pixels with a ratio of 2: the drawing below still uses logical sizes, but stays
    // sharp on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    const double s = size;
    const std::array<double, 3> knobs{0.3, 0.65, 0.45};
    for (int i = 0; i < 3; ++i) {
        // The three tracks lie at a quarter, a half and three quarters of the height: 5.5, 11 and
        // 16.5 for a size of 22.
        const double y = s * (0.25 + 0.25 * i);
        painter.drawLine(QPointF(s * 0.12, y), QPointF(s * 0.88, y));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(s * knobs[size_t(i)], y), s * 0.09, s * 0.09);
    }
    return QIcon(pixmap);
}

void paintControlFrame(QPainter& painter, const QRectF& rect, const QColor& border, bool hovered)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 px border falls on whole pixels and is not clipped at
    // the widget's edge.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = role(&AppSemanticColors::surface1);
    if (hovered)
        fill = role(&AppSemanticColors::surface2);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, 10, 10);
}

// The save-location button: a frame whose border turns to the warning colour while the folder is missing.
class LocationButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // A plain field: whoever sets it must also call update(), as refreshLocationLook() does.
    bool missing = false;

protected:
    // Replaces the base painting altogether. The icon, text and chevron are child labels in the
    // button's own layout.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor border = missing ? QColor::fromRgba(AppColors::warning(AppTheme::installed().brightness))
                                      : role(&AppSemanticColors::border);
        paintControlFrame(painter, rect(), border, underMouse());
    }
};

// The five controls, placed by layoutInlineOptions for the width they are given.
class InlineOptionsRow : public QWidget {
public:
    InlineOptionsRow(CommandBarAutomationRow* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("home-inline-options-row"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The row grows taller when its controls wrap, so the parent layout has to ask for the
        // height that belongs to a width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // In the order media, format, quality, location, advanced, the same indices as in
    // InlineOptionsGeometry::items.
    std::array<QWidget*, 5> items{};
    // The widths the first four controls need for their current text. While unset, zeros are used
    // and the base widths decide.
    std::function<std::array<int, 4>()> contentWidths;
    bool labelsOptions = false;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return geometryFor(width).height; }
    // 376 is what the wide row takes without the save location: 96 + 96 + 120, the 40 of the
    // advanced action and four gaps of 6. The 176 is the widest the save location grows there.
    QSize sizeHint() const override { return {376 + 176, geometryFor(376 + 176).height}; }
    // Much smaller than the hint, so the parent may squeeze the row; the controls then wrap.
    QSize minimumSizeHint() const override { return {56, controlHeight}; }

    // Runs on a resize and also at the end of rebuild(), because new texts change the needed
    // widths while the row's size stays the same.
    void relayout()
    {
        const InlineOptionsGeometry geometry = geometryFor(width());
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i])
                items[i]->setGeometry(geometry.items[i]);
        // The parent is asked for a new layout pass only when the height really changed. The
        // starting value of -1 makes the first call report its height.
        if (geometry.height != m_lastHeight) {
            m_lastHeight = geometry.height;
            updateGeometry();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    InlineOptionsGeometry geometryFor(int width) const
    {
        return CommandBarAutomationRow::layoutInlineOptions(width, GlassmorphismHeader::isLargeText(), labelsOptions,
                                                            contentWidths ? contentWidths() : std::array<int, 4>{});
    }

    CommandBarAutomationRow* m_owner;
    int m_lastHeight = -1;
};

} // namespace

// ---- the drop-down

InlineDropdown::InlineDropdown(const QString& controlKey, const QString& supportingLabel, const QString& supportingKey,
                               QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(controlKey);
    setCursor(Qt::PointingHandCursor);
    // A click opens the menu at once; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setFixedHeight(controlHeight);
    setAutoRaise(true);
    m_menu = new QMenu(this);
    setMenu(m_menu);
    if (!supportingLabel.isEmpty()) {
        // Kept as a child label so that it carries its own key; the button paints the value beside it.
        m_supporting = new QLabel(supportingLabel, this);
        m_supporting->setObjectName(supportingKey);
        m_supporting->setTextFormat(Qt::PlainText);
        // Lets clicks on the label reach the button, which opens the menu.
        m_supporting->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette muted = m_supporting->palette();
        muted.setColor(QPalette::WindowText, role(&AppSemanticColors::textMuted));
        m_supporting->setPalette(muted);
        m_supporting->setFont(controlFont(font()));
        m_supporting->adjustSize();
        // The button has no layout, so the label is placed by hand, after its font and size are
        // final. valueRect() reads this geometry to find where the value starts.
        m_supporting->move(12, (controlHeight - m_supporting->height()) / 2);
    }
}

// Fills the menu anew, pairing values and labels by index; a value without a label shows its own
// text. `current` has to be among the values, because the shown text is taken from the entry that
// matches it.
void InlineDropdown::setOptions(const QVariantList& values, const QStringList& labels, const QVariant& current)
{
    m_current = current;
    m_menu->clear();
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString label = i < labels.size() ? labels[i] : values[i].toString();
        QAction* action = m_menu->addAction(label);
        action->setCheckable(true);
        // Only triggered is connected below, and setChecked() does not emit it, so refilling the
        // menu is not reported as a user's choice.
        action->setChecked(values[i] == current);
        action->setData(values[i]);
        group->addAction(action);
        if (values[i] == current)
            m_valueText = label;
        const QVariant value = values[i];
        connect(action, &QAction::triggered, this, [this, value] { choose(value); });
    }
    setAccessibleName(m_supporting ? m_supporting->text() + QStringLiteral(": ") + m_valueText : m_valueText);
    // A longer value may widen the control: the row lays itself out again.
    updateGeometry();
    update();
}

void InlineDropdown::choose(const QVariant& value)
{
    // Picking the entry already shown changes nothing.
    if (!value.isValid() || value == m_current)
        return;
    // m_current and the shown text stay as they are. They change when the owner answers with new
    // inputs and setOptions() runs again.
    if (m_onChange)
        m_onChange(value);
}

// The space for the value between the left padding, or the supporting label, and the chevron. At a
// width of 120 without a label it is 120 - 12 - 18 - 10 = 80.
QRect InlineDropdown::valueRect() const
{
    int left = 12;
    if (m_supporting)
        left = m_supporting->geometry().right() + 1 + 8;
    const int chevron = 18;
    return QRect(left, 0, std::max(0, width() - left - chevron - 10), height());
}

int InlineDropdown::supportingWidth() const
{
    // Zero without a label. For a label 30 wide it is 50 - 12 = 38, the label and its gap.
    return valueRect().left() - 12;
}

QString InlineDropdown::shownText() const
{
    return QFontMetrics(controlFont(font())).elidedText(m_valueText, Qt::ElideRight, valueRect().width());
}

void InlineDropdown::paintEvent(QPaintEvent*)
{
    // The base class paints nothing here, so the button's frame, value and chevron are all drawn
    // below; the supporting label draws itself as a child.
    QPainter painter(this);
    paintControlFrame(painter, rect(), role(&AppSemanticColors::border), underMouse());
    painter.setFont(controlFont(font()));
    const int chevron = 18;
    painter.setPen(role(&AppSemanticColors::textPrimary));
    painter.drawText(valueRect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    paintChevron(painter, QRectF(width() - chevron - 8, (height() - chevron) / 2.0, chevron, chevron),
                 role(&AppSemanticColors::textMuted));
}

// ---- pure rules

QList<int> CommandBarAutomationRow::videoQualityValues(int currentHeight)
{
    // The leading 0 stands for the best quality, as videoQualityLabel() shows it.
    static const QList<int> base{0, 4320, 2160, 1440, 1080, 720, 480, 360, 240, 144};
    if (base.contains(currentHeight))
        return base;
    // The 0 is left out before the descending sort, which would put it last, and goes back in
    // front afterwards. A height of 900 ends up between 1080 and 720.
    QList<int> heights = base.mid(1);
    heights << currentHeight;
    std::sort(heights.begin(), heights.end(), std::greater<int>());
    heights.prepend(0);
    return heights;
}

QString CommandBarAutomationRow::formatChoice(const FormatPresetExtended& config)
{
    // A playback target takes precedence over the container. The prefix lets both kinds share one
    // menu, and the format control's change handler tells them apart again.
    if (config.playbackTarget)
        return QStringLiteral("platform:") + toDbString(*config.playbackTarget);
    return config.containerFormat;
}

QStringList CommandBarAutomationRow::formatValues(const FormatPresetExtended& config)
{
    QStringList values = config.audioOnly
                             ? QStringList{"mp3", "m4a", "opus", "wav", "flac"}
                             : QStringList{"auto", "mp4", "webm", "mkv", "avi", "mov", "m4v", "flv"};
    values << "platform:windows" << "platform:macos" << "platform:ios" << "platform:android";
    const QString current = formatChoice(config);
    // A stored format outside the list, such as an audio container while the video list is shown,
    // goes first, so the menu still has an entry to check.
    if (!values.contains(current))
        values.prepend(current);
    return values;
}

QString CommandBarAutomationRow::videoQualityLabel(int height)
{
    return height == 0 ? l10n(QStringLiteral("home.preset.bestQualityShort")) : QString::number(height) + QLatin1Char('p');
}

QString CommandBarAutomationRow::audioQualityLabel(const AudioQualityChoice& choice)
{
    switch (choice.intent) {
    case AudioQualityIntent::bestAvailable:
        return l10n(QStringLiteral("home.preset.qualityBestAvailable"));
    case AudioQualityIntent::explicitBitrate:
        // An explicit choice without a bitrate reads "0 kbps".
        return QString::number(choice.bitrateKbps.value_or(0)) + QStringLiteral(" kbps");
    case AudioQualityIntent::boundedAutomatic:
        // Leaves the switch for the "automatic" text below it.
        break;
    }
    return l10n(QStringLiteral("home.advancedDefaults.automatic"));
}

QString CommandBarAutomationRow::formatLabel(const QString& choice)
{
    // Targets are tried first, since their prefixed choice would otherwise be shown in capitals
    // like a container name.
    if (const std::optional<PlaybackPlatformTarget> target = playbackTargetFromFormatChoice(choice))
        return playbackTargetDisplayName(*target);
    if (choice == QLatin1String("auto"))
        return l10n(QStringLiteral("home.preset.formatAuto"));
    return choice.toUpper();
}

// Works from its arguments alone, so heightForWidth() can ask about widths the row does not have.
// There are three outcomes: a wrapping flow for large text, narrow rows or controls that do not
// fit; weighted shares over the full width when the options carry labels; otherwise one line from
// the left with gaps of 6.
InlineOptionsGeometry CommandBarAutomationRow::layoutInlineOptions(int width, bool largeText, bool labelsOptions,
                                                                   const std::array<int, 4>& contentWidths)
{
    InlineOptionsGeometry geometry;
    const int w = std::max(0, width);
    geometry.narrow = w < 480;
    std::array<int, 5> widths{};
    if (largeText) {
        // Large text uses the measured widths without the base minimums; only the save location is
        // held to the row's width.
        widths = {contentWidths[0], contentWidths[1], contentWidths[2], std::min(w, contentWidths[3]), advancedSize};
    } else {
        // A drop-down is never narrower than its current value needs; the save location takes
        // what the others leave.
        const std::array<int, 3> base = geometry.narrow ? std::array<int, 3>{80, 80, 88} : std::array<int, 3>{96, 96, 120};
        // The advanced action and the four gaps, 64 in all, are spoken for before the drop-downs.
        int taken = advancedSize + 4 * 6;
        for (size_t i = 0; i < base.size(); ++i) {
            widths[i] = std::max(base[i], contentWidths[i]);
            taken += widths[i];
        }
        // With base widths 376 is taken: a row of 500 leaves 124 for the save location, and one of
        // 600 leaves 224, cut to 176. When less than 56 is left, the floor makes the total exceed
        // the row, and the wrap test below notices.
        widths[3] = std::clamp(w - taken, 56, geometry.narrow ? 132 : 176);
        widths[4] = advancedSize;
    }
    int total = 4 * 6;
    for (int width : widths)
        total += width;

    // A narrow row takes this branch even if everything fits; it is then a single centred line.
    // Labelled options at 480 or more do not wrap, because their shares are cut from the width
    // itself.
    if (largeText || geometry.narrow || (!labelsOptions && total > w)) {
        // A wrapping flow, each run centred.
        geometry.wraps = true;
        constexpr int gap = 6;
        // Starts with one empty run, so that back() is valid from the first control on.
        std::vector<std::vector<size_t>> runs(1);
        int runWidth = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            const int needed = runs.back().empty() ? widths[i] : runWidth + gap + widths[i];
            // A control wider than the whole row still goes into an empty run, so it gets a line
            // to itself and no run stays empty. With base widths and a row of 300, the widths are
            // 80, 80, 88, 56 and 40: three take 260, the fourth would need 322 and opens the
            // second run.
            if (!runs.back().empty() && needed > w) {
                runs.emplace_back();
                runWidth = widths[i];
            } else {
                runWidth = needed;
            }
            runs.back().push_back(i);
        }
        int y = 0;
        for (const std::vector<size_t>& run : runs) {
            int total = 0;
            for (size_t i : run)
                total += widths[i];
            total += gap * int(run.size() - 1);
            // In that example the first run starts at 20 and the second, 102 wide, at 99. A run
            // wider than the row starts at 0 and not left of it.
            int x = std::max(0, (w - total) / 2);
            for (size_t i : run) {
                geometry.items[i] = QRect(x, y, widths[i], controlHeight);
                x += widths[i] + gap;
            }
            y += controlHeight + gap;
        }
        // The loop adds a gap after the last run too, which is taken off here: two runs give 92 -
        // 6 = 86.
        geometry.height = y - gap;
        return geometry;
    }

    geometry.height = controlHeight;
    if (labelsOptions) {
        constexpr int gap = 8;
        constexpr std::array<int, 4> weights{38, 40, 40, 48};
        // What is left for four controls after the advanced action and four gaps. The weights add
        // up to 166, the divisor below.
        const int shared = std::max(0, w - advancedSize - gap * 4);
        int x = 0;
        int given = 0;
        std::array<int, 4> shares{};
        for (size_t i = 0; i < weights.size(); ++i) {
            // The last takes the rounding remainder so the advanced action ends flush.
            shares[i] = i + 1 == weights.size() ? shared - given : shared * weights[i] / 166;
            given += shares[i];
        }
        // A drop-down whose value needs more than its share takes it from the save location.
        for (size_t i = 0; i < 3; ++i) {
            // Width only moves between two shares, so the sum and the advanced action's place stay
            // the same. A media value needing 150 instead of 120 leaves the save location 124.
            // Earlier drop-downs are served first, and the save location is not pushed below 56.
            const int missing = std::max(0, contentWidths[i] - shares[i]);
            const int spare = std::max(0, shares[3] - 56);
            shares[i] += std::min(missing, spare);
            shares[3] -= std::min(missing, spare);
        }
        for (size_t i = 0; i < weights.size(); ++i) {
            geometry.items[i] = QRect(x, 0, shares[i], controlHeight);
            x += shares[i] + gap;
        }
        geometry.items[4] = QRect(x, 0, advancedSize, controlHeight);
        return geometry;
    }
    // Width the controls do not use stays empty at the end of the row.
    int x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        geometry.items[i] = QRect(x, 0, widths[i], controlHeight);
        x += widths[i] + 6;
    }
    return geometry;
}

// Each geometry request asks for the widths of all current texts, so the results are cached;
// changeEvent() empties the cache when the font changes.
int CommandBarAutomationRow::textWidth(const QString& text) const
{
    const QFont font = controlFont(this->font());
    // The separator keeps the font's key and the text apart, so two different pairs cannot join
    // into the same key.
    const QString key = font.key() + QLatin1Char('\x1f') + text;
    auto it = m_widthCache.constFind(key);
    if (it != m_widthCache.constEnd())
        return *it;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    m_widthCache.insert(key, width);
    return width;
}

int CommandBarAutomationRow::inlineControlWidth(const QString& text, int extra, int maximum, int minimum) const
{
    // `extra` is the padding and chevron around the text; note that the maximum comes before the
    // minimum. A text of 70 with 44 extra gives 114 between 96 and 200, while one of 300 stops at
    // 200 and is cut when drawn.
    return std::clamp(textWidth(text) + extra, minimum, maximum);
}

// ---- the row

CommandBarAutomationRow::CommandBarAutomationRow(Brand brand, AutomationRowCallbacks callbacks,
                                                 std::function<QString()> fieldText, DirectoryTest directoryExists,
                                                 QWidget* parent)
    : QWidget(parent), m_brand(brand), m_callbacks(std::move(callbacks)), m_fieldText(std::move(fieldText)),
      m_directoryExists(std::move(directoryExists))
{
    setObjectName(QStringLiteral("home-automation-section"));
    if (!m_directoryExists)
        m_directoryExists = [](QString path) { return runConcurrently([path] { return QFileInfo(path).isDir(); }); };
    // Chooses between the two looks of the row: labelled options that share the full width, or
    // compact ones with a divider and a line on top.
    const bool labelsOptions = brandLook(brand).home.automationRowLabelsOptions;

    m_arrangement = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_arrangement->setContentsMargins(0, 12, 0, 0);
    m_arrangement->setSpacing(0);

    m_autoControl = new QWidget(this);
    m_autoControl->setObjectName(QStringLiteral("home-auto-download-control"));
    auto* autoRow = new QHBoxLayout(m_autoControl);
    autoRow->setContentsMargins(0, 0, 0, 0);
    autoRow->setSpacing(12);
    m_switch = new BrandSwitch(true, [this](bool on) {
        // The switch shows "automatic" while the callback takes "manual", hence the negation;
        // rebuild() negates it the other way.
        if (m_callbacks.setManualMode)
            m_callbacks.setManualMode(!on);
    }, std::nullopt, std::nullopt, m_autoControl);
    m_switch->setObjectName(QStringLiteral("home-auto-download-switch"));
    autoRow->addWidget(m_switch);
    const QString label = l10n(brandLook(brand).home.autoDownloadLabelKey);
    // One line, cut with an ellipsis.
    m_autoLabel = new OneLineLabel(label, m_autoControl);
    autoRow->addWidget(m_autoLabel, 1);
    m_switch->setAccessibleName(label);
    m_autoControl->setToolTip(labelsOptions ? l10n(QStringLiteral("home.automaticDownloadOnDescription")) : label);

    // At most two lines (three in large text), the last cut with an ellipsis.
    m_guidance = new ElidedLabel(l10n(QStringLiteral("home.automaticDownloadOffDescription")), 2, this);
    m_guidance->setObjectName(QStringLiteral("home-auto-download-disabled-guidance"));
    m_guidance->hide();

    m_divider = new QWidget(this);
    m_divider->setFixedSize(1, controlHeight);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, role(&AppSemanticColors::border));
    m_divider->setPalette(dividerPalette);

    auto* inlineRow = new InlineOptionsRow(this, this);
    inlineRow->labelsOptions = labelsOptions;
    m_inline = inlineRow;
    const bool supporting = labelsOptions && !GlassmorphismHeader::isLargeText();
    // Wraps a control in the region that the row positions. The controls were created without a
    // parent and get one here; a layout then stretches each to fill its region.
    const auto wrapCursor = [&](QWidget* control, const char* cursorKey) {
        // The hover region carries its own key around the control.
        auto* region = new QWidget(m_inline);
        region->setObjectName(QString::fromLatin1(cursorKey));
        region->setCursor(Qt::PointingHandCursor);
        auto* fill = new QHBoxLayout(region);
        fill->setContentsMargins(0, 0, 0, 0);
        control->setParent(region);
        // The region's width is decided by the geometry, so the control's own hint must not resist
        // it.
        control->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        fill->addWidget(control);
        return region;
    };
    m_media = new InlineDropdown(QStringLiteral("home-basic-media-control"), supporting ? l10n(QStringLiteral("home.commandBar.type")) : QString(),
                                 QStringLiteral("home-basic-media-supporting-label"));
    m_media->setOnChange([this](const QVariant& value) {
        // The menu's values are false for video and true for audio, as rebuild() sets them.
        if (m_callbacks.setMediaType)
            m_callbacks.setMediaType(value.toBool());
    });
    m_format = new InlineDropdown(QStringLiteral("home-basic-format"), supporting ? l10n(QStringLiteral("home.commandBar.format")) : QString(),
                                  QStringLiteral("home-basic-format-supporting-label"));
    m_format->setToolTip(l10n(QStringLiteral("home.preset.format")));
    m_format->setOnChange([this](const QVariant& value) {
        const QString choice = value.toString();
        // Undoes formatChoice(): a prefixed choice becomes a playback target, anything else is a
        // container. A recognised target whose callback is unset is dropped and not passed on as a
        // container name.
        if (const std::optional<PlaybackPlatformTarget> target = playbackTargetFromFormatChoice(choice)) {
            if (m_callbacks.setPlaybackTarget)
                m_callbacks.setPlaybackTarget(*target);
        } else if (m_callbacks.setContainerFormat) {
            m_callbacks.setContainerFormat(choice);
        }
    });
    m_quality = new InlineDropdown(QStringLiteral("home-basic-quality"), supporting ? l10n(QStringLiteral("home.commandBar.quality")) : QString(),
                                   QStringLiteral("home-basic-quality-supporting-label"));
    m_quality->setToolTip(l10n(QStringLiteral("home.preset.quality")));
    m_quality->setOnChange([this](const QVariant& value) {
        // The same flag decided in rebuild() which kind of values went into the menu: pairs of
        // intent and bitrate for audio, plain heights for video.
        if (m_inputs.config.audioOnly) {
            const QVariantList pair = value.toList();
            AudioQualityChoice choice;
            choice.intent = AudioQualityIntent(pair.value(0).toInt());
            // An invalid second element means the choice has no bitrate, so the field stays unset
            // instead of becoming 0.
            if (pair.value(1).isValid())
                choice.bitrateKbps = pair.value(1).toInt();
            if (m_callbacks.setAudioQuality)
                m_callbacks.setAudioQuality(choice);
        } else if (m_callbacks.setVideoQuality) {
            m_callbacks.setVideoQuality(value.toInt());
        }
    });

    auto* location = new LocationButton();
    m_location = location;
    m_location->setObjectName(QStringLiteral("home-basic-location"));
    m_location->setFixedHeight(controlHeight);
    auto* locationRow = new QHBoxLayout(m_location);
    locationRow->setContentsMargins(12, 0, labelsOptions ? 6 : 12, 0);
    locationRow->setSpacing(0);
    // The button starts with either the folder icon or a "save to" label. The pointer of the one
    // not built stays null, which refreshLocationLook() checks for the icon.
    if (!supporting) {
        m_locationIcon = new QLabel(m_location);
        m_locationIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        locationRow->addWidget(m_locationIcon);
        locationRow->addSpacing(4);
    } else {
        m_locationSupporting = new QLabel(l10n(QStringLiteral("home.commandBar.saveTo")), m_location);
        m_locationSupporting->setObjectName(QStringLiteral("home-basic-location-supporting-label"));
        m_locationSupporting->setTextFormat(Qt::PlainText);
        m_locationSupporting->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_locationSupporting->setFont(controlFont(font()));
        QPalette muted = m_locationSupporting->palette();
        muted.setColor(QPalette::WindowText, role(&AppSemanticColors::textMuted));
        m_locationSupporting->setPalette(muted);
        locationRow->addWidget(m_locationSupporting);
        locationRow->addSpacing(8);
    }
    // One line, cut with an ellipsis where the chip is too narrow for the folder's name.
    m_locationText = new ElidedLabel(QString(), 1, m_location);
    m_locationText->setObjectName(QStringLiteral("home-basic-location-label"));
    m_locationText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_locationText->setFont(controlFont(font()));
    m_locationText->setMinimumWidth(0);
    // A long folder name is cut instead of widening the button. The width it would like is
    // measured from its full text in contentWidths.
    m_locationText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label starts where the screen's language starts its lines: a folder's Latin name
    // ("Downloads") in an Arabic screen stands beside the folder icon it names.
    locationRow->addWidget(m_locationText, 1);
    if (labelsOptions) {
        auto* more = new QLabel(m_location);
        // 36 pixels at a ratio of 2 make an 18 px chevron, the size the drop-downs paint.
        QPixmap chevron(36, 36);
        chevron.setDevicePixelRatio(2);
        chevron.fill(Qt::transparent);
        QPainter painter(&chevron);
        painter.setRenderHint(QPainter::Antialiasing);
        paintChevron(painter, QRectF(0, 0, 18, 18), role(&AppSemanticColors::textMuted));
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        more->setPixmap(chevron);
        more->setAttribute(Qt::WA_TransparentForMouseEvents);
        locationRow->addWidget(more);
    }
    connect(m_location, &QToolButton::clicked, this, [this] {
        if (m_callbacks.editSaveLocation)
            m_callbacks.editSaveLocation(m_location);
    });

    m_advanced = new QToolButton();
    m_advanced->setObjectName(QStringLiteral("home-basic-advanced"));
    m_advanced->setFixedSize(advancedSize, advancedSize);
    const int iconSize = labelsOptions ? 22 : 18;
    // Pelkin's mark is the tuning sliders; the other brands show the settings gear.
    m_advanced->setIcon(labelsOptions ? tuneIcon(role(&AppSemanticColors::textPrimary), iconSize)
                                      : AppIcon::icon(QStringLiteral("settings_rounded"), role(&AppSemanticColors::textPrimary), iconSize));
    m_advanced->setIconSize(QSize(iconSize, iconSize));
    m_advanced->setAutoRaise(labelsOptions);
    m_advanced->setToolTip(l10n(QStringLiteral("home.advancedDefaults.advancedShort")));
    m_advanced->setAccessibleName(l10n(QStringLiteral("home.advancedDefaults.advancedShort")));
    connect(m_advanced, &QToolButton::clicked, this, [this] {
        // The field is read at the moment of the click, so the callbacks get its current text,
        // trimmed and possibly empty.
        const QString text = m_fieldText ? m_fieldText().trimmed() : QString();
        // A TikTok link is downloaded by its own profile.
        if (m_callbacks.openTikTokProfile && !text.isEmpty() && PlatformDetector::detectPlatform(text) == VideoPlatform::tiktok)
            m_callbacks.openTikTokProfile(text);
        else if (m_callbacks.openAdvanced)
            m_callbacks.openAdvanced(text);
    });

    // The order has to match the indices layoutInlineOptions() uses: the fourth is the one that
    // gives and takes width, the fifth has a fixed size.
    inlineRow->items = {wrapCursor(m_media, "home-basic-media-cursor"), wrapCursor(m_format, "home-basic-format-cursor"),
                        wrapCursor(m_quality, "home-basic-quality-cursor"),
                        wrapCursor(m_location, "home-basic-location-cursor"),
                        wrapCursor(m_advanced, "home-basic-advanced-cursor")};
    // Without the advanced defaults there is nothing to open; the slot stays so the others keep their widths.
    inlineRow->items[4]->setVisible(bool(m_callbacks.openAdvanced));
    inlineRow->contentWidths = [this]() -> std::array<int, 4> {
        // A supporting label before the value counts as part of what the control needs.
        const auto needed = [this](const InlineDropdown* control, int extra, int maximum, int minimum) {
            const int supporting = control->supportingWidth();
            // The label's width is added to the maximum as well, so it does not use up the value's
            // allowance. A value of 70 beside a label that takes 38 needs 70 + 44 + 38 = 152 for
            // the media type.
            return inlineControlWidth(control->valueText(), extra + supporting, maximum + supporting, minimum);
        };
        return {needed(m_media, 44, 200, 96), needed(m_format, 44, 240, 96), needed(m_quality, 52, 220, 104),
                inlineControlWidth(m_locationText->fullText(), 48, 320, 120)};
    };

    m_recheck = nullptr;
    // Fills the controls from default inputs, so the row is complete before the first setInputs().
    rebuild();
}

CommandBarAutomationRow::~CommandBarAutomationRow()
{
    // From here on a folder test's answer is ignored by apply() in probe().
    m_disposed = true;
    if (m_recheck)
        m_recheck->stop();
}

// The whole name, even where the button shows it cut.
QString CommandBarAutomationRow::locationLabel() const { return m_locationText->fullText(); }

void CommandBarAutomationRow::setInputs(const AutomationRowInputs& inputs)
{
    // An equal snapshot would only rebuild menus and labels for nothing. m_hasInputs lets the
    // first one through even if it equals the defaults.
    if (m_hasInputs && inputs == m_inputs)
        return;
    m_inputs = inputs;
    m_hasInputs = true;
    rebuild();
}

// Writes the whole of m_inputs into the controls and can be repeated at will. Texts are set before
// the final relayout(), since the geometry is measured from them.
void CommandBarAutomationRow::rebuild()
{
    const FormatPresetExtended& config = m_inputs.config;
    const bool autoOn = !m_inputs.useManualMode;
    const bool largeText = GlassmorphismHeader::isLargeText();
    m_switch->setValue(autoOn);

    const QString videoLabel = l10n(QStringLiteral("configDialog.video"));
    const QString audioLabel = l10n(QStringLiteral("configDialog.audio"));
    m_media->setOptions({false, true}, {videoLabel, audioLabel}, config.audioOnly);
    m_media->setToolTip(config.audioOnly ? audioLabel : videoLabel);

    const QStringList formats = formatValues(config);
    QStringList formatLabels;
    QVariantList formatVariants;
    for (const QString& choice : formats) {
        formatVariants << choice;
        formatLabels << formatLabel(choice);
    }
    m_format->setOptions(formatVariants, formatLabels, formatChoice(config));

    QVariantList qualityValues;
    QStringList qualityLabels;
    QVariant currentQuality;
    // The options and the current choice both go through this, because setOptions() finds the
    // current entry by comparing the variants.
    const auto audioValue = [](const AudioQualityChoice& choice) {
        return QVariant(QVariantList{int(choice.intent), choice.bitrateKbps ? QVariant(*choice.bitrateKbps) : QVariant()});
    };
    if (config.audioOnly) {
        const AudioQualityChoice current = config.audioQualityChoice();
        for (const AudioQualityChoice& choice : AudioQualityChoice::optionsIncluding(current)) {
            qualityValues << audioValue(choice);
            qualityLabels << audioQualityLabel(choice);
        }
        currentQuality = audioValue(current);
    } else {
        for (int height : videoQualityValues(config.maxResolution)) {
            qualityValues << height;
            qualityLabels << videoQualityLabel(height);
        }
        currentQuality = config.maxResolution;
    }
    m_quality->setOptions(qualityValues, qualityLabels, currentQuality);

    // The preset's own folder comes first, then the download path. A collection's label replaces
    // only the shown name; the folder tested below is still the download path.
    const QString locationPath = config.saveLocation ? *config.saveLocation : m_inputs.downloadPath;
    if (!config.saveLocation && m_inputs.collectionDestinationLabel)
        m_locationText->setFullText(*m_inputs.collectionDestinationLabel);
    else
        m_locationText->setFullText(VaultDownloadDestination::isMarker(locationPath) ? l10n(QStringLiteral("vault.saveLocation"))
                                                                                 : PresetDisplay::popoverSaveLocation(locationPath));
    m_location->setAccessibleName(m_locationText->fullText());
    // Uses the last known result; the look is corrected once a test for the new folder has
    // answered.
    refreshLocationLook();
    // Watched whether or not the options show, so the warning is ready when they do.
    scheduleSaveLocationCheck(locationPath);

    arrange(largeText, autoOn);
    // arrange() often returns early, and a changed text need not resize the row, so the controls
    // are placed explicitly.
    static_cast<InlineOptionsRow*>(m_inline)->relayout();
}

// Puts the parts into the layout for one combination of text size and switch state. The
// combination is remembered, so that ordinary input changes do not take the layout apart.
void CommandBarAutomationRow::arrange(bool largeText, bool autoOn)
{
    const std::pair<bool, bool> key{largeText, autoOn};
    if (m_arranged == key)
        return;
    m_arranged = key;
    const bool labelsOptions = brandLook(m_brand).home.automationRowLabelsOptions;
    while (m_arrangement->count() > 0)
        delete m_arrangement->takeAt(0);
    m_arrangement->setDirection(largeText ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_autoLabel->setMaximumWidth(largeText ? QWIDGETSIZE_MAX : 192);
    m_guidance->setMaxLines(largeText ? 3 : 2);
    // Room for the allowed lines plus 2 px: two lines with a spacing of 17 give 36.
    m_guidance->setMaximumHeight(QFontMetrics(m_guidance->font()).lineSpacing() * (largeText ? 3 : 2) + 2);
    m_inline->setVisible(autoOn);
    m_guidance->setVisible(labelsOptions && !autoOn);
    // The divider separates things that stand side by side, so a column has none, and neither has
    // the look with labels.
    m_divider->setVisible(!largeText && autoOn && !labelsOptions);

    m_arrangement->addWidget(m_autoControl, 0, largeText ? Qt::Alignment() : Qt::AlignVCenter);
    if (autoOn) {
        if (largeText) {
            m_arrangement->addSpacing(12);
        } else if (labelsOptions) {
            m_arrangement->addSpacing(16);
        } else {
            m_arrangement->addSpacing(12);
            m_arrangement->addWidget(m_divider, 0, Qt::AlignVCenter);
            m_arrangement->addSpacing(4);
        }
        m_arrangement->addWidget(m_inline, 1);
    } else if (labelsOptions) {
        m_arrangement->addSpacing(largeText ? 12 : 20);
        m_arrangement->addWidget(m_guidance, 1);
    } else {
        // Takes up the free width, so that the switch stays at the start when nothing stands
        // beside it.
        m_arrangement->addStretch(1);
    }
}

// Shows m_saveLocationMissing in the border, tooltip, icon and text colour. rebuild() calls it,
// and so does a folder test whose answer changed the state.
void CommandBarAutomationRow::refreshLocationLook()
{
    const bool missing = m_saveLocationMissing;
    const QColor warning = QColor::fromRgba(AppColors::warning(AppTheme::installed().brightness));
    static_cast<LocationButton*>(m_location)->missing = missing;
    m_location->setToolTip(l10n(missing ? QStringLiteral("home.advancedDefaults.saveLocationMissing")
                                        : QStringLiteral("home.preset.saveLocation")));
    if (m_locationIcon) {
        const int size = brandLook(m_brand).home.automationRowLabelsOptions ? 18 : 16;
        const QColor color = missing ? warning : role(&AppSemanticColors::textMuted);
        m_locationIcon->setPixmap(
            AppIcon::icon(missing ? QStringLiteral("warning_rounded") : QStringLiteral("folder_open"), color, size)
                .pixmap(size, size));
    }
    QPalette palette = m_locationText->palette();
    palette.setColor(QPalette::WindowText, missing ? warning : role(&AppSemanticColors::textPrimary));
    m_locationText->setPalette(palette);
    // Setting `missing` triggers no repaint by itself, and the border depends on it.
    m_location->update();
}

// ---- the save folder watch

void CommandBarAutomationRow::scheduleSaveLocationCheck(const QString& path)
{
    // A folder already being watched keeps its running timer. The flag is needed for the first
    // call, where an empty path would equal the still empty m_probedPath.
    if (m_probeRequested && path == m_probedPath)
        return;
    m_probeRequested = true;
    // Set before probe(), whose answer is compared with it.
    m_probedPath = path;
    if (m_recheck) {
        // The old timer carries the previous path, so it cannot serve the new one.
        m_recheck->stop();
        m_recheck->deleteLater();
        m_recheck = nullptr;
    }
    probe(path);
}

void CommandBarAutomationRow::probe(const QString& path)
{
    const auto apply = [this, path](bool present) {
        // An answer counts only for the folder watched now: after a change from A to B, a late
        // result for A is dropped.
        if (m_disposed || path != m_probedPath)
            return;
        if (present) {
            if (m_recheck) {
                m_recheck->stop();
                m_recheck->deleteLater();
                m_recheck = nullptr;
            }
        } else if (!m_recheck) {
            m_recheck = new QTimer(this);
            m_recheck->setInterval(recheckIntervalMs);
            // The timer only starts further tests; it lives until the folder appears or another
            // one is watched.
            connect(m_recheck, &QTimer::timeout, this, [this, path] { probe(path); });
            m_recheck->start();
        }
        // Repainting happens only when the state flips, not on each repeated miss.
        if (m_saveLocationMissing != !present) {
            m_saveLocationMissing = !present;
            refreshLocationLook();
        }
    };
    // The vault is no folder that could be missing.
    if (path.trimmed().isEmpty() || VaultDownloadDestination::isMarker(path)) {
        apply(true);
        return;
    }
    // A test hanging on a dead mount is not joined by another for the same folder.
    if (m_probesInFlight.contains(path))
        return;
    m_probesInFlight.insert(path);
    ++m_probesStarted;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, path, apply] {
        // Cleared before the early return below, as the folder could otherwise not be tested
        // again.
        m_probesInFlight.remove(path);
        const QFuture<bool> result = watcher->future();
        watcher->deleteLater();
        // Without a result nothing is known about the folder, so the previous state stays.
        if (result.isCanceled() || result.resultCount() == 0)
            return;
        apply(result.result());
    });
    // Given to the watcher after the connection is made, so that a test finishing at once is still
    // reported.
    watcher->setFuture(m_directoryExists(path));
}

// ---- painting

void CommandBarAutomationRow::paintEvent(QPaintEvent*)
{
    // The line along the top belongs to the look without labels; it runs in the 12 px margin above
    // the controls.
    if (brandLook(m_brand).home.automationRowLabelsOptions)
        return;
    QPainter painter(this);
    painter.setPen(QPen(role(&AppSemanticColors::border), 1));
    painter.drawLine(0, 0, width(), 0);
}

void CommandBarAutomationRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        m_widthCache.clear();
        // The guidance's maximum height was worked out from the old font, so arrange() must not
        // skip its work this time.
        m_arranged.reset();
        // Before the first inputs there is nothing to restore; setInputs() will rebuild anyway.
        if (m_hasInputs)
            rebuild();
    }
}

} // namespace tarvo
