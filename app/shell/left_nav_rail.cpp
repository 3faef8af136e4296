/*
 * Builds the vertical navigation rail: brand header, destination rows, language picker and theme
 * toggle. Setters store a value and call refresh, which either rebuilds the whole content or marks
 * it stale until the first show. rebuild takes its rows from railItems, the lit one from
 * railSelectedCode and the colours from NavRailPalette, and makes each row through addItem. Taps
 * leave as signals and change nothing here; the look follows only when the matching setter is
 * called. Since a rebuild replaces every button, pointers to them do not outlive it.
 */
#include "shell/left_nav_rail.h"

#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/navigation/navigation_notifier.h"
#include "core/theme/app_colors.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "shell/shell_layout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tarvo {

namespace {

QString text(const QString& key) { return l10n(key); }

// Used for the row column's margins in rebuild and again for the row width in addItem; the two
// have to agree or the elided text and the trailing glyph land wrong.
constexpr int kRailColumnMargin = 8;
// Goes both into the style sheet as padding and into the sum for the text's room.
constexpr int kRailItemPadding = 12;
// The push button's own space between its icon and its text.
constexpr int kRailIconTextGap = 4;
constexpr int kRailTrailingGap = 4;
constexpr int kRailTrailingIconSize = 16;

// Replaces whatever alpha the value carries. White at 0.08 comes out with an alpha of about 20 of
// 255. The opacity has to lie between 0 and 1.
QColor withAlpha(QRgb rgb, double opacity)
{
    QColor colour = QColor::fromRgba(rgb);
    colour.setAlphaF(float(opacity));
    return colour;
}


// Only home has a second picture for the selected state. The settings row has no case of its own
// and takes the default, as would a code added to the rail without a case here.
QString iconFor(int code, bool selected)
{
    switch (code) {
    case destination::home:
        // The house is filled while home is the destination.
        return selected ? QStringLiteral("home") : QStringLiteral("home_outlined");
    case destination::explore:
        return QStringLiteral("explore");
    case destination::following:
        return QStringLiteral("subscriptions");
    case destination::converter:
        return QStringLiteral("movie_filter");
    case destination::browser:
        return QStringLiteral("public");
    case destination::support:
        return QStringLiteral("support_agent");
    case destination::assistant:
        return QStringLiteral("smart_toy");
    case destination::about:
        return QStringLiteral("info_rounded");
    case destination::libraryFolders:
        return QStringLiteral("folder");
    case destination::libraryPlaylists:
        return QStringLiteral("playlist_play");
    default:
        return QStringLiteral("settings");
    }
}

// The dynamic property that links readAsOneNode, which sets it, to the factory, which looks for
// it.
constexpr const char* kRailOneNode = "tarvoRailOneNode";

// What a screen reader meets of a rail row or the brand header: one button with its name, its
// state and a tap, as a pointer meets it. The pictures and marks drawn on it (the brand's mark and
// name, a row's trailing glyph, the selected row's indicator) are parts of that button, not nodes
// of their own.
class RailButtonAccessible : public QAccessibleWidget {
public:
    explicit RailButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // These three overrides belong together: a count of zero with a child still reachable would
    // give a reader a contradictory tree.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Adds the button's own facts to the widget's state. A checkable row is reported as both
    // checked and selected; the language picker and the theme toggle are made uncheckable and so
    // report neither.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
            s.selectable = true;
            s.selected = button()->isChecked();
        }
        return s;
    }

    // A tap, whether or not the row is checkable; the focus action as any widget has it.
    QStringList actionNames() const override
    {
        return button()->isEnabled() ? QStringList{pressAction()} + QAccessibleWidget::actionNames() : QStringList{};
    }

    // Does nothing on a disabled button, in step with the empty list from actionNames. A press
    // goes through click(), so it emits the same clicked signal as the pointer and runs the same
    // connections.
    void doAction(const QString& name) override
    {
        if (!button()->isEnabled())
            return;
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because the constructor accepts nothing but a QPushButton.
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

// Qt offers this factory objects from the whole application, so only buttons carrying the mark are
// answered. Null passes the object on to the other factories and Qt's default.
QAccessibleInterface* railButtonAccessible(const QString&, QObject* object)
{
    auto* button = qobject_cast<QPushButton*>(object);
    return button && button->property(kRailOneNode).toBool() ? new RailButtonAccessible(button) : nullptr;
}

// Marks a rail button to read as one node; called before anything asks for its accessible side,
// which is kept once made.
void readAsOneNode(QPushButton* button)
{
    // A static local is initialised once, so the factory is installed a single time however many
    // buttons are marked.
    static const bool installed = [] {
        QAccessible::installFactory(&railButtonAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(kRailOneNode, true);
}

} // namespace

// The values are given by position and must follow the order of the struct's fields. The navy
// palette is one fixed set for both brightnesses; other brands take theirs from the colour scheme.
NavRailPalette NavRailPalette::of(Brand brand, Brightness brightness)
{
    if (brandLook(brand).screens.railNavyPalette)
        return {QColor::fromRgb(0xFF061A47), withAlpha(0xFF42618F, 0.72), QColor::fromRgb(0xFF0756D9),
                withAlpha(0xFFFFFFFF, 0.08), withAlpha(0xFFFFFFFF, 0.10), QColor::fromRgb(0xFF18A0FB),
                QColor::fromRgb(0xFFF8FAFF), QColor::fromRgb(0xFFDCE6F7)};
    const AppColorScheme& scheme = brightness == Brightness::dark ? AppColorScheme::dark(brand) : AppColorScheme::light(brand);
    // Dark mode takes its background from the brand's colours, light mode from the scheme's
    // surface.
    const QColor background = brightness == Brightness::dark ? QColor::fromRgba(BrandColors::forBrand(brand).darkBg)
                                                              : QColor::fromRgba(scheme.surface);
    // Hover and splash share one colour here, so pressing a hovered row that is not selected
    // changes nothing in its background.
    return {background,
            ruleColorFor(brand, brightness),
            QColor::fromRgba(scheme.primaryContainer),
            QColor::fromRgba(scheme.surfaceContainerHighest),
            QColor::fromRgba(scheme.surfaceContainerHighest),
            QColor::fromRgba(scheme.primary),
            QColor::fromRgba(scheme.primary),
            QColor::fromRgba(scheme.onSurfaceVariant)};
}

// The navy palette brings its own rule colour and does not come through here.
QColor NavRailPalette::ruleColorFor(Brand brand, Brightness brightness)
{
    return brightness == Brightness::dark ? QColor::fromRgba(BrandColors::forBrand(brand).homeDarkBorderSubtle)
                                          : QColor::fromRgba(AppColorScheme::light(brand).outlineVariant);
}

// The list order is the order on screen. The last value of each entry places the row: true in the
// upper group, false between the two dividers near the bottom.
QList<RailItemSpec> railItems(Brand brand)
{
    const BrandConfig& config = BrandConfig::forBrand(brand);
    const bool helpPrimary = brandLook(brand).screens.railHelpItemsPrimary;
    QList<RailItemSpec> items{{QStringLiteral("navigation.home"), destination::home, true}};
    // Explore and following share one place in the rail, and explore wins: a brand with both gets
    // no following row, which is why railSelectedCode maps that code to explore.
    if (config.hasExploreTab())
        items.append({QStringLiteral("youtube.tabTitle"), destination::explore, true});
    else if (config.hasFollowing())
        items.append({QStringLiteral("navigation.following"), destination::following, true});
    items.append({QStringLiteral("navigation.converter"), destination::converter, true});
    items.append({QStringLiteral("navigation.browser"), destination::browser, true});
    if (config.keepsLibrary()) {
        items.append({QStringLiteral("navigation.folders"), destination::libraryFolders, true});
        items.append({QStringLiteral("navigation.playlist"), destination::libraryPlaylists, true});
    }
    // The three help rows move between the groups together.
    items.append({QStringLiteral("navigation.support"), destination::support, helpPrimary});
    items.append({QStringLiteral("navigation.assistant"), destination::assistant, helpPrimary});
    items.append({QStringLiteral("settingsSection.about"), destination::about, helpPrimary});
    items.append({QStringLiteral("navigation.settings"), destination::settings, false});
    return items;
}

// Maps the current destination to the row that should light up, since several destinations can
// stand behind one row. -1 means that no row is lit.
int railSelectedCode(Brand brand, int code)
{
    if (isHomeGroupDestination(code))
        return destination::home;
    // On the brand with the explore tab, the following destination lights that tab.
    if (code == destination::following && BrandConfig::forBrand(brand).hasExploreTab())
        return destination::explore;
    // Searches the rows this brand really has: libraryFolders answers itself on a brand with a
    // library and -1 on one without.
    for (const RailItemSpec& item : railItems(brand))
        if (item.code == code)
            return code;
    return -1;
}

// The order of the language menu. A code added here also needs a name in railLanguageName, or the
// menu shows the bare code.
const QList<QString>& railLanguageCodes()
{
    static const QList<QString> codes{"en", "id", "de", "es", "fr", "pt", "vi", "tr", "ru", "ar", "hi", "th", "zh", "ja", "ko"};
    return codes;
}

QString railLanguageName(const QString& code)
{
    static const QHash<QString, QString> names{
        {"en", "English"},          {"id", "Bahasa Indonesia"}, {"de", "Deutsch"},   {"es", "Español"},
        {"fr", "Français"},         {"pt", "Português"},        {"vi", "Tiếng Việt"}, {"tr", "Türkçe"},
        {"ru", "Русский"},          {"ar", "العربية"},          {"hi", "हिन्दी"},     {"th", "ไทย"},
        {"zh", "中文"},             {"ja", "日本語"},           {"ko", "한국어"}};
    // Names are written in their own language and not translated. A code outside the table comes
    // back unchanged, so "it" would read "it".
    return names.value(code, code);
}

// Sets up only the frame and the scroll area; the rows come from rebuild.
LeftNavRail::LeftNavRail(Brand brand, QWidget* parent) : QWidget(parent), m_brand(brand)
{
    setObjectName(QStringLiteral("left-nav-rail"));
    auto* outer = new QVBoxLayout(this);
    // The one pixel on the right keeps the scroll area off the border line that rebuild's style
    // sheet draws there.
    outer->setContentsMargins(0, 0, 1, 0);
    outer->setSpacing(0);
    // A QWidget subclass paints no style sheet background or border without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* scroll = new QScrollArea(this);
    // rebuild finds the scroll area again by this name.
    scroll->setObjectName(QStringLiteral("rail-scroll"));
    // Lets the content grow to the height of the viewport, which gives the stretch in the row
    // column something to fill; content taller than the viewport scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    // The width is right from the start, so a surrounding layout does not shift when the rows
    // arrive.
    setFixedWidth(m_expanded ? shell_layout::kRailExpandedWidth : shell_layout::kRailCollapsedWidth);
    // The rows are made when the rail is first shown: the shell sets the theme and the window's
    // size in between, and each would otherwise make every row again, icons and style sheets
    // included, before the first frame.
    m_stale = true;
}

void LeftNavRail::showEvent(QShowEvent* event)
{
    if (m_stale)
        rebuild();
    QWidget::showEvent(event);
}

// Once content exists, a change rebuilds at once, even while the rail is hidden. Before that it
// only sets the flag, and any number of changes ends in the single rebuild of the first show.
void LeftNavRail::refresh()
{
    if (m_content || isVisible())
        rebuild();
    else
        m_stale = true;
}

// Stores the code as given; the mapping to a row happens in rebuild. An unchanged code returns
// early and keeps the present buttons.
void LeftNavRail::setSelectedDestination(int code)
{
    if (code == m_selected)
        return;
    m_selected = code;
    refresh();
}

void LeftNavRail::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void LeftNavRail::setBrightness(Brightness brightness)
{
    if (brightness == m_brightness)
        return;
    m_brightness = brightness;
    refresh();
}

// A resize brings many heights, and only crossing the railShort threshold rebuilds. The height is
// stored either way, so the next call compares with the latest one. Whatever rebuild derives from
// the height has to change at that same threshold or be tested here too.
void LeftNavRail::setWindowHeight(int height)
{
    if (shell_layout::railShort(height) == shell_layout::railShort(m_windowHeight)) {
        m_windowHeight = height;
        return;
    }
    m_windowHeight = height;
    refresh();
}

// Builds stale rows first, so a caller gets buttons even before the rail is shown. The search is
// recursive and returns the brand header, the language picker and the theme toggle along with the
// destinations. The pointers hold until the next rebuild.
QList<QPushButton*> LeftNavRail::itemButtons() const
{
    if (m_stale)
        const_cast<LeftNavRail*>(this)->rebuild();
    return m_content ? m_content->findChildren<QPushButton*>() : QList<QPushButton*>{};
}

// Makes one row and appends it to the column; the caller connects the click. m_content must
// already be the new page, because it becomes the button's first parent.
QPushButton* LeftNavRail::addItem(QVBoxLayout* column, const QString& label, const QString& icon, bool selected, bool compact,
                                  const QString& trailingIcon)
{
    const NavRailPalette palette = NavRailPalette::of(m_brand, m_brightness);
    const ScreensLook& look = brandLook(m_brand).screens;
    auto* button = new QPushButton(m_content);
    readAsOneNode(button);
    button->setCursor(Qt::PointingHandCursor);
    // The checked state is what the accessible side reports as selected. The colours do not depend
    // on it; they are written into the style sheet from the selected argument.
    button->setCheckable(true);
    button->setChecked(selected);
    // The full label, since the visible text may be shortened and the narrow rail shows none.
    button->setAccessibleName(label);
    button->setFixedHeight(compact ? look.railItemCompactHeight : look.railItemHeight);
    const QColor foreground = selected ? palette.selectedForeground : palette.foreground;
    button->setIcon(AppIcon::icon(icon, foreground, look.railIconSize));
    button->setIconSize(QSize(look.railIconSize, look.railIconSize));
    const int itemHeight = compact ? look.railItemCompactHeight : look.railItemHeight;
    if (m_expanded) {
        // One line: a label longer than the row ends in an ellipsis (the button itself would clip).
        QFont font = button->font();
        // Size and weight repeat the style sheet's 16px and 600 or 500, so the text is measured as
        // it will be drawn. Change both places together.
        font.setPixelSize(16);
        font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        const QFontMetrics metrics(font);
        const int trailing = trailingIcon.isEmpty() ? 0 : kRailTrailingGap + kRailTrailingIconSize;
        // What the label may take: the rail's width less 16 for the column margins, 24 for the
        // padding, the icon, 4 for the gap and, with a trailing glyph, 20 more.
        const int room = shell_layout::kRailExpandedWidth - 2 * kRailColumnMargin - 2 * kRailItemPadding - look.railIconSize
                         - kRailIconTextGap - trailing;
        const QString shown = metrics.elidedText(label, Qt::ElideRight, room);
        button->setText(shown);
        if (!trailingIcon.isEmpty()) {
            // The button has a single icon slot, so the trailing glyph is a label placed by hand
            // on top of it; mouse events pass through to the button.
            auto* glyph = new QLabel(button);
            glyph->setObjectName(QStringLiteral("rail-item-trailing-icon"));
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            QColor faded = foreground;
            faded.setAlphaF(0.7f);
            glyph->setPixmap(AppIcon::icon(trailingIcon, faded, kRailTrailingIconSize).pixmap(kRailTrailingIconSize));
            // Puts the glyph right behind the text as shown, not at the row's end. With an icon of
            // 20 and a text 60 wide, x is 12 + 20 + 4 + 60 + 4 = 100.
            const int x = kRailItemPadding + look.railIconSize + kRailIconTextGap + metrics.horizontalAdvance(shown) + kRailTrailingGap;
            const QRect box(x, (itemHeight - kRailTrailingIconSize) / 2, kRailTrailingIconSize, kRailTrailingIconSize);
            const int width = shell_layout::kRailExpandedWidth - 2 * kRailColumnMargin;
            // Mirrors the box for right-to-left layouts: in a row 200 wide, x = 100 becomes 200 -
            // 100 - 16 = 84.
            glyph->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, itemHeight), box));
        }
    } else {
        // The narrow rail shows the icon alone, so the name moves to the tooltip.
        button->setToolTip(label);
    }
    // Held to half the row's height: a look asking for 30 on a row 40 high gets 20, fully rounded
    // ends.
    const int radius = std::min(look.railItemRadius, itemHeight / 2);
    // Each arg call fills the lowest marker left, so the arguments follow the numbers and not
    // their place in the text; the padding is %8 and comes last. A selected row keeps its
    // background on hover, and the pressed rule stands last so that it wins over hover.
    button->setStyleSheet(
        // No least width of the application's buttons: in the narrow rail it would push the column
        // past the rail's edge.
        QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: 0 %8px; min-width: 0px; text-align: %2; color: %3;"
                       " background: %4; font-size: 16px; font-weight: %5; }"
                       " QPushButton:hover, QPushButton:focus { background: %6; }"
                       " QPushButton:pressed { background: %7; }")
            .arg(radius)
            .arg(m_expanded ? QStringLiteral("left") : QStringLiteral("center"))
            .arg(foreground.name(QColor::HexArgb))
            .arg(selected ? palette.selectedBackground.name(QColor::HexArgb) : QStringLiteral("transparent"))
            .arg(selected ? 600 : 500)
            .arg(selected ? palette.selectedBackground.name(QColor::HexArgb) : palette.hoverOverlay.name(QColor::HexArgb))
            .arg(palette.splash.name(QColor::HexArgb))
            .arg(kRailItemPadding));
    // Centred by height at the row's edge: a row of 44 with an indicator of 20 puts it at y = 12.
    // The narrow rail marks the selected row by colour alone.
    if (selected && m_expanded) {
        auto* indicator = new QWidget(button);
        indicator->setObjectName(QStringLiteral("rail-selected-indicator"));
        indicator->setStyleSheet(QStringLiteral("background: %1; border-radius: 1.5px;").arg(palette.indicator.name()));
        indicator->setGeometry(0, (itemHeight - look.railIndicatorHeight) / 2, 3, look.railIndicatorHeight);
    }
    column->addWidget(button);
    return button;
}

// Makes the whole content anew from the stored brand, brightness, selection, width and height.
// m_content has to be replaced before the first addItem call, and the finished page goes into the
// scroll area last.
void LeftNavRail::rebuild()
{
    const NavRailPalette palette = NavRailPalette::of(m_brand, m_brightness);
    const ScreensLook& look = brandLook(m_brand).screens;
    // The two flags do different work: short only narrows the gap under the brand header, while
    // compact lowers the rows from the first divider down and picks the gap at the bottom.
    const bool shortWindow = shell_layout::railShort(m_windowHeight);
    const bool compact = shell_layout::railCompact(m_brand, m_windowHeight);
    setFixedWidth(m_expanded ? shell_layout::kRailExpandedWidth : shell_layout::kRailCollapsedWidth);
    setStyleSheet(QStringLiteral("#left-nav-rail { background: %1; border-right: 1px solid %2; }")
                      .arg(palette.background.name(QColor::HexArgb), palette.rule.name(QColor::HexArgb)));

    if (m_content)
        m_content->deleteLater();
    m_stale = false;
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("rail-scroll"), Qt::FindDirectChildrenOnly);
    m_content = new QWidget();
    // The image brands' header spans the rail's whole width: in the narrow rail their logo is wider
    // than the column the rows keep inside its margins.
    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(2);
    auto* rows = new QWidget(m_content);
    rows->setObjectName(QStringLiteral("rail_rows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(kRailColumnMargin, 0, kRailColumnMargin, 0);
    column->setSpacing(2);
    // The navy look keeps its header inside the column's margins; other looks put it straight on
    // the page.
    QVBoxLayout* headerColumn = look.railNavyPalette ? column : page;

    // Header.
    if (look.railHasBrandHeader) {
        auto* header = new QPushButton(m_content);
        header->setObjectName(QStringLiteral("rail_brand_header"));
        readAsOneNode(header);
        header->setCursor(Qt::PointingHandCursor);
        header->setAccessibleName(BrandConfig::forBrand(m_brand).displayName());
        // A look may fix the height and the logo size; without that they follow the width, 112 and
        // 64 in the wide rail, 104 and 58 in the narrow one.
        header->setFixedHeight(look.railHeaderHeight.value_or(m_expanded ? 112 : 104));
        // As wide as the rail shows, whatever a button's least width is: asking for more would
        // widen the column past the rail's edge and cut the logo there.
        header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const int logo = look.railHeaderLogoSize.value_or(m_expanded ? 64 : 58);
        const QString folder = brandName(m_brand);
        const QColor nameColour = look.railNavyPalette ? QColor::fromRgb(0xFFF8FAFF)
                                         : QColor::fromRgba((m_brightness == Brightness::dark ? AppColorScheme::dark(m_brand)
                                                                                               : AppColorScheme::light(m_brand))
                                                                .onSurface);
        // The mark and the name are pictures on the one button: the pointer and the reader meet
        // the header alone.
        auto* row = new QHBoxLayout(header);
        // The library brand's name reads from the start of the row; the image brands' is centred.
        const bool startAligned = look.railNavyPalette && m_expanded;
        row->setContentsMargins(startAligned ? 16 : 0, 0, startAligned ? 16 : 0, 0);
        row->setSpacing(12);
        auto* mark = new QLabel(header);
        mark->setObjectName(QStringLiteral("rail_brand_logo"));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setFixedSize(logo, logo);
        const qreal ratio = devicePixelRatioF();
        QPixmap image(QStringLiteral(":/assets/brands/%1/logo_mark.png").arg(folder));
        // Scales to device pixels and then sets the ratio: a logo of 64 on a display at 2 is drawn
        // from 128 pixels but still takes 64 in the layout. A missing picture, or a look without a
        // mark, gives the download icon instead.
        if (look.railHeaderShowsMark && !image.isNull()) {
            image = image.scaled(QSize(logo, logo) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(ratio);
            mark->setPixmap(image);
        } else {
            mark->setPixmap(AppIcon::icon(QStringLiteral("download"), QColor::fromRgb(0xFFF8FAFF), logo).pixmap(QSize(logo, logo), ratio));
        }
        mark->setAlignment(Qt::AlignCenter);
        // With this stretch and the one after the name the content is centred; without it the
        // content sits at the start.
        if (!startAligned)
            row->addStretch(1);
        row->addWidget(mark);
        // The narrow rail drops the name from view only, since the header keeps it as its
        // accessible name.
        if (m_expanded) {
            // One line: a name too long for the rail ends in an ellipsis.
            auto* name = new OneLineLabel(BrandConfig::forBrand(m_brand).displayName(), header);
            name->setObjectName(QStringLiteral("rail_brand_wordmark"));
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont font = name->font();
            font.setPixelSize(look.railHeaderNameSize);
            font.setWeight(QFont::Bold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            name->setFont(font);
            // Rounded up so the line is not cut: a size of 18 gives 21.6 and so 22.
            name->setFixedHeight(int(std::ceil(look.railHeaderNameSize * 1.2)));
            name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(nameColour.name()));
            row->addWidget(name, 0);
        }
        row->addStretch(1);
        // A faint veil on hover: the brand's own colours stay readable under it.
        const QColor hover = look.railNavyPalette
                                 ? palette.hoverOverlay
                                 : withAlpha((m_brightness == Brightness::dark ? AppColorScheme::dark(m_brand)
                                                                               : AppColorScheme::light(m_brand))
                                                 .surfaceContainerHighest,
                                             0.08);
        header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; min-width: 0px; padding: 0; }"
                                             " QPushButton:hover { background: %1; }")
                                  .arg(hover.name(QColor::HexArgb)));
        connect(header, &QPushButton::clicked, this, [this] { Q_EMIT destinationSelected(0); });
        headerColumn->addWidget(header);
        headerColumn->addSpacing(shortWindow ? 2 : 24);
    } else {
        column->addSpacing(8);
    }
    // The rows take all the height the header leaves, which the stretch inside the column depends
    // on.
    page->addWidget(rows, 1);

    const int lit = railSelectedCode(m_brand, m_selected);
    auto* primary = new QWidget(m_content);
    primary->setObjectName(QStringLiteral("rail_primary_destinations"));
    auto* primaryColumn = new QVBoxLayout(primary);
    primaryColumn->setContentsMargins(0, 0, 0, 0);
    primaryColumn->setSpacing(2);
    column->addWidget(primary);
    // Held back during the first pass so that these rows can follow the stretch and the divider,
    // whatever their place in the list.
    QList<RailItemSpec> secondary;
    for (const RailItemSpec& item : railItems(m_brand)) {
        if (!item.primary) {
            secondary.append(item);
            continue;
        }
        // The last argument keeps the upper rows at full height in a compact window as well.
        QPushButton* button = addItem(primaryColumn, text(item.labelKey), iconFor(item.code, lit == item.code), lit == item.code, false);
        // Copied because the click comes long after the temporary list behind item is gone.
        const int code = item.code;
        connect(button, &QPushButton::clicked, this, [this, code] { Q_EMIT destinationSelected(code); });
    }
    // Pushes everything below it to the bottom of the rail while there is height to spare.
    column->addStretch(1);
    const auto divider = [&] {
        auto* line = new QWidget(m_content);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(palette.rule.name(QColor::HexArgb)));
        column->addWidget(line);
    };
    divider();
    for (const RailItemSpec& item : secondary) {
        QPushButton* button = addItem(column, text(item.labelKey), iconFor(item.code, lit == item.code), lit == item.code, compact);
        const int code = item.code;
        connect(button, &QPushButton::clicked, this, [this, code] { Q_EMIT destinationSelected(code); });
    }
    divider();
    // Read at each rebuild and captured by the click handler, so the label and the check mark show
    // a new language only after the rail has been refreshed.
    const QString language = currentLanguage();
    const QString languageLabel = railLanguageName(language);
    QPushButton* picker =
        addItem(column, languageLabel, QStringLiteral("translate"), false, compact, QStringLiteral("expand_more"));
    picker->setObjectName(QStringLiteral("rail_language_picker"));
    // Undoes what addItem set: this row opens a menu and is no destination that could be selected.
    picker->setCheckable(false);
    // Replaces the tooltip from addItem, because a bare language name beside an icon would not say
    // what the row is for.
    if (!m_expanded)
        picker->setToolTip(text(QStringLiteral("settings.language")) + QStringLiteral(": ") + languageLabel);
    connect(picker, &QPushButton::clicked, this, [this, picker, language] {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("rail-language-menu"));
        // Tall rows, and the current language marked by an accent check in a slot every row keeps.
        const QColor accent = QColor::fromRgba(
            (m_brightness == Brightness::dark ? AppColorScheme::dark(m_brand) : AppColorScheme::light(m_brand)).primary);
        menu.setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 4px; }"
                                          " QMenu::icon { padding-left: 6px; }"));
        QPixmap emptySlot(32, 32);
        emptySlot.fill(Qt::transparent);
        const QIcon check = AppIcon::icon(QStringLiteral("check"), accent, 16);
        for (const QString& code : railLanguageCodes()) {
            QAction* action = menu.addAction(code == language ? check : QIcon(emptySlot), railLanguageName(code));
            action->setIconVisibleInMenu(true);
            action->setData(code);
            action->setProperty("current", code == language);
        }
        // Opens at the picker's right edge, 320 above its bottom: for a row 44 high that is y =
        // -276 in the picker's own coordinates. exec waits for the choice and returns null when
        // the menu is dismissed. The action belongs to the menu on the stack, so its data is read
        // before the handler ends.
        QAction* chosen = menu.exec(picker->mapToGlobal(QPoint(picker->width(), picker->height() - 320)));
        // Picking the current language again emits nothing.
        if (chosen && chosen->data().toString() != language)
            Q_EMIT languageChosen(chosen->data().toString());
    });
    const bool dark = m_brightness == Brightness::dark;
    // Label and icon name the theme a tap leads to, not the present one: in dark mode the row
    // offers light.
    QPushButton* toggle = addItem(column, text(dark ? QStringLiteral("settings.themeLight") : QStringLiteral("settings.themeDark")),
                                  dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), false, compact);
    toggle->setObjectName(QStringLiteral("rail_theme_toggle"));
    toggle->setCheckable(false);
    // Only asks for the change; the rail's own colours follow when setBrightness is called.
    connect(toggle, &QPushButton::clicked, this, &LeftNavRail::themeToggleRequested);
    column->addSpacing(compact ? look.railBottomCompactGap : look.railBottomGap);
    // The scroll area takes ownership of the page and deletes the one it held before. It comes
    // last because a page set before it has its layout may not show.
    scroll->setWidget(m_content);
}

} // namespace tarvo
