/*
 * Builds the browser's new tab page in one of two layouts chosen once from the brand look: a
 * centred hero with a search field and one grid of square tiles, or a left-aligned page with a
 * platform grid above the user's own bookmarks. The constructor creates the widgets, paintThemed
 * colours them, and rebuildGrid measures and fills the grids; a change in the bookmark service, a
 * palette change or a resize leads back to rebuildGrid. Tiles are thrown away and made anew on
 * each rebuild, so they hold nothing that must last. Clicks, typed text and the bookmark dialog
 * leave the page through the two callbacks and the bookmark service.
 */
#include "features/browser/presentation/widgets/new_tab_page.h"
#include "core/l10n/l10n.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/platform_style_helper.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/platform_icon.h"
#include "features/browser/domain/address_bar.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/new_tab_bookmark_grid.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvo {

namespace {

// The pixels a card rises under the pointer. The tile is taller than its card by this much, so the
// lifted card still lies within the tile's own rectangle.
constexpr int kNewTabTileLift = 4;
constexpr int kNewTabTileHoverMs = 180;

// Reads the installed theme at each call, so code that paints again after a theme change picks up
// the new colours without being told which theme is on.
bool newTabDark() { return AppTheme::installed().brightness == Brightness::dark; }

// Replaces the colour's alpha instead of scaling it: 0.4 gives 40 percent opacity whatever the
// alpha was before.
QColor newTabAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Mixes each channel in a straight line, alpha included, for t from 0 (from) to 1 (to). Halfway
// between a border of alpha 0.4 and one of 0.6 the alpha is 0.5, so a border can fade in strength
// as well as in hue.
QColor newTabMix(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

QColor newTabAccent() { return QColor::fromRgba(AppColors::roles().accent); }

// The titles' colour on the page: secondary in the tiles, primary in the headings.
QColor newTabSecondaryText()
{
    return newTabDark() ? QColor::fromRgba(AppColors::homeDarkTextSecondary()) : QColor::fromRgba(AppTheme::installed().scheme.onSurfaceVariant);
}

QColor newTabPrimaryText()
{
    return newTabDark() ? QColor::fromRgba(AppColors::darkLightText()) : QColor::fromRgba(AppTheme::installed().scheme.onSurface);
}

// The fill behind a tile's icon. The add tile on a square grid starts from it at rest and fades to
// a wash of the accent.
QColor newTabIconBoxFill()
{
    return QColor::fromRgba(newTabDark() ? AppColors::darkBg() : AppColors::surface1(Brightness::light));
}

// A tile: a click opens its address; its remove button (shown while the pointer is over it) only
// removes it. The pointer lifts the card and draws its border in the accent, in 180 ms.
class NewTabTile : public QWidget {
public:
    // An item without an address is the add tile.
    NewTabTile(const BookmarkGridItem& item, bool wide, QSize card, std::function<void()> open, std::function<void()> remove,
               QWidget* parent)
        : QWidget(parent), m_open(std::move(open)), m_wide(wide), m_addTile(item.bookmark.url.isEmpty())
    {
        // The add tile is tested for first, as its item has no address; then come platform
        // shortcuts, and an ordinary bookmark is named by its id.
        setObjectName(m_addTile            ? QStringLiteral("new-tab-add-tile")
                      : item.platformKey ? QStringLiteral("new-tab-platform-shortcut-") + *item.platformKey
                                         : QStringLiteral("new-tab-bookmark-") + item.bookmark.id);
        setCursor(Qt::PointingHandCursor);
        // Room above the card for its lift.
        setFixedSize(card.width(), card.height() + kNewTabTileLift);
        // The face holds only the icon and the title. The card's fill, border and shadow are drawn
        // by the tile's own paintEvent at the face's geometry, so moving the face moves the whole
        // card.
        m_face = new QWidget(this);
        m_face->setObjectName(QStringLiteral("new_tab_tile_card"));
        m_face->setGeometry(0, kNewTabTileLift, card.width(), card.height());
        // Lets the mouse through the face and its children, so that a release over the icon or the
        // title arrives at the tile, which is where mouseReleaseEvent opens the address.
        m_face->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString title = m_addTile ? l10n(QStringLiteral("newTab.addBookmark")) : bookmarkTileTitle(item.bookmark);
        const QString platform = newTabPlatformOfHost(QUrl(item.bookmark.url).host());
        m_iconBox = new QLabel(m_face);
        m_iconBox->setObjectName(QStringLiteral("new_tab_tile_icon"));
        m_iconBox->setAlignment(Qt::AlignCenter);
        m_iconBox->setFixedSize(wide ? QSize(36, 36) : QSize(42, 42));
        // Only the plus size is settled here. The pixmap is drawn in setHoverAmount, because its
        // colour changes with the hover amount.
        if (m_addTile) {
            m_plusSize = wide ? 24 : 23;
            // The wide add tile shows its plus without a box.
            if (wide)
                m_iconBox->setFixedSize(24, 24);
        } else if (!platform.isEmpty() && PlatformStyleHelper::hasSvgIcon(platform)) {
            auto* logo = new PlatformIcon(platform, wide ? 22 : 24, std::nullopt, m_iconBox);
            auto* centre = new QHBoxLayout(m_iconBox);
            centre->setContentsMargins(0, 0, 0, 0);
            centre->addWidget(logo, 0, Qt::AlignCenter);
        } else {
            // Without a known platform logo the box shows the title's first letter in upper case,
            // "?" for an empty title. m_initial makes setHoverAmount add the letter's colour and
            // font to the box's style sheet.
            m_iconBox->setText(title.isEmpty() ? QStringLiteral("?") : title.left(1).toUpper());
            m_iconBox->setTextFormat(Qt::PlainText);
            m_initial = true;
        }
        m_label = new QLabel(m_face);
        m_label->setObjectName(QStringLiteral("new_tab_tile_title"));
        // A bookmark keeps the title its page gave: shown as written, never read as markup.
        m_label->setTextFormat(Qt::PlainText);
        QFont font = m_label->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        m_label->setFont(font);
        m_title = title;
        // The rest of the row on a wide tile, the card less its margins on a square one.
        const int room = wide ? card.width() - 32 - m_iconBox->width() - 12 : card.width() - 32;
        // The title is cut once, for the room this card size leaves. A wide card of 211 leaves 211
        // - 32 - 36 - 12 = 131 pixels, a square one of 123 leaves 91. A new size needs a new tile,
        // which is what fillGrid makes. The font must be set before this, as the cut is measured
        // with it.
        m_label->setText(m_label->fontMetrics().elidedText(title, Qt::ElideRight, room));
        m_label->setToolTip(m_addTile ? QString() : item.bookmark.url);
        if (wide)
            followLayoutDirection(m_label);
        // Both kinds are held as a QBoxLayout so that the lines below serve either. A square tile
        // stacks icon over title with a stretch above and below, which centres the pair; a wide
        // one gives its title all the remaining width.
        QBoxLayout* box = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(m_face)) : static_cast<QBoxLayout*>(new QVBoxLayout(m_face));
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(12);
        if (!wide)
            box->addStretch(1);
        box->addWidget(m_iconBox, 0, wide ? Qt::AlignVCenter : Qt::AlignHCenter);
        box->addWidget(m_label, wide ? 1 : 0, wide ? Qt::AlignVCenter : Qt::AlignHCenter);
        if (!wide)
            box->addStretch(1);
        // An empty function means the tile cannot be removed. No button is made then, and m_remove
        // stays null, which is why its other uses test it.
        if (remove) {
            // A child of the tile and not of the face: the face passes mouse events through, and a
            // button inside it would get no clicks.
            m_remove = new QToolButton(this);
            m_remove->setObjectName(QStringLiteral("new_tab_tile_remove"));
            m_remove->setToolTip(l10n(QStringLiteral("newTab.removeBookmark")));
            m_remove->setAccessibleName(m_remove->toolTip());
            m_remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), Qt::white, 13));
            m_remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,128); border: 1.2px solid rgba(255,255,255,153);"
                                                   " border-radius: 11px; }"));
            auto* shade = new QGraphicsDropShadowEffect(m_remove);
            shade->setBlurRadius(6);
            shade->setOffset(0, 1);
            shade->setColor(QColor(0, 0, 0, 60));
            m_remove->setGraphicsEffect(shade);
            m_remove->hide();
            connect(m_remove, &QToolButton::clicked, this, std::move(remove));
        }
        m_hover.setDuration(kNewTabTileHoverMs);
        m_hover.setEasingCurve(QEasingCurve::OutCubic);
        m_hover.setStartValue(0.0);
        m_hover.setEndValue(1.0);
        connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setHoverAmount(value.toDouble()); });
        // Gives the first colours and places the face and the remove button. It has to come after
        // the widgets above are made, since it uses the face, the icon box and the title without
        // testing them.
        setHoverAmount(0);
    }

    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    // Opens on release, and only if the pointer is still within the tile, so a press can be called
    // off by dragging away. The remove button takes its own clicks, so removing does not open the
    // address.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
            m_open();
    }
    // The style sheets carry fixed colours, so a palette change has to write them again. It uses
    // the current amount, which leaves a running hover fade where it is.
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_repainting)
            setHoverAmount(m_amount);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = newTabDark();
        // Taken from the face's current place, so the drawn card rises together with the icon and
        // the title.
        const QRectF card = QRectF(m_face->geometry());
        const double radius = m_wide ? 8 : 16;
        // Light square tiles rest on a soft two-layer shadow that grows under the pointer; wide
        // ones only get it while lifted; the dark theme has none.
        if (!dark && (!m_wide || m_amount > 0)) {
            // A square tile's shadow runs from half strength at rest to full when lifted; a wide
            // tile's runs from nothing to full. At rest the wider layer of a square tile therefore
            // has alpha 0.05 * 0.5 = 0.025.
            const double strength = m_wide ? m_amount : 0.5 + 0.5 * m_amount;
            // Two layers: one whose spread grows from 2 to 8 pixels with the hover amount, and a
            // tight one that stays at 1. The offsets below push both downwards.
            for (const auto& [spread, alpha] : {std::pair{2.0 + 6 * m_amount, 0.05}, std::pair{1.0, 0.06}}) {
                QPainterPath shadow;
                shadow.addRoundedRect(card.adjusted(-spread / 2, spread / 2, spread / 2, spread), radius + spread / 2, radius + spread / 2);
                p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, float(alpha * strength)));
            }
        }
        const QColor fill = dark ? QColor::fromRgba(AppColors::homeDarkCardBg()) : QColor(Qt::white);
        const QColor outline = QColor::fromRgba(AppTheme::installed().scheme.outline);
        const QColor rest = (dark && !m_addTile) ? QColor::fromRgba(AppColors::homeDarkBorderStrong()) : newTabAlpha(outline, 0.4);
        const QColor lifted = newTabAlpha(newTabAccent(), m_addTile ? 0.5 : 0.6);
        const double width = 1.0 + 0.4 * m_amount;
        QPainterPath path;
        // The outline is stroked along its middle, so the path is inset by half the pen's width to
        // keep the stroke inside the card. At full lift the pen is 1.4 wide and the inset 0.7.
        path.addRoundedRect(card.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
        p.fillPath(path, fill);
        p.setPen(QPen(newTabMix(rest, lifted, m_amount), width));
        p.drawPath(path);
    }

private:
    // Starts or turns round the hover fade. Starting from m_amount and not from 0 or 1 avoids a
    // jump when the pointer leaves in the middle: a tile left at 0.4 sinks from 0.4 to 0.
    void setHovered(bool hovered)
    {
        if (hovered == m_hovered)
            return;
        m_hovered = hovered;
        if (m_remove)
            m_remove->setVisible(hovered);
        m_hover.stop();
        m_hover.setStartValue(m_amount);
        m_hover.setEndValue(hovered ? 1.0 : 0.0);
        m_hover.start();
    }

    // 0 at rest, 1 lifted: the card's place, its border, the title's and the add tile's colours.
    void setHoverAmount(double amount)
    {
        // Kept so that setHovered can start from it and changeEvent can repeat it.
        m_amount = amount;
        // Set while the style sheets below are changed, so that a palette change arriving from
        // that work does not call this method again from changeEvent.
        m_repainting = true;
        const bool dark = newTabDark();
        // Rounded to whole pixels: an amount of 0.5 lifts the face by 2, an amount of 1 by 4,
        // which puts it at the tile's top edge.
        const int lift = int(std::lround(kNewTabTileLift * amount));
        m_face->move(0, kNewTabTileLift - lift);
        if (m_remove) {
            // The 22 pixel button sits 6 pixels from the end of the card: width() - 28 leaves 22
            // for the button and 6 beside it. In a right-to-left layout it moves to the left edge.
            // Its vertical place includes the lift, so it rides with the card.
            const int x = layoutDirection() == Qt::RightToLeft ? 6 : width() - 28;
            m_remove->setGeometry(x, kNewTabTileLift - lift + 6, 22, 22);
        }
        const QColor accent = newTabAccent();
        const QColor neutral = palette().color(QPalette::PlaceholderText);
        QColor titleColour;
        if (m_addTile) {
            titleColour = newTabMix(neutral, accent, amount);
            const QColor boxFill = m_wide ? QColor(Qt::transparent) : newTabMix(newTabIconBoxFill(), newTabAlpha(accent, 0.08), amount);
            m_iconBox->setStyleSheet(QStringLiteral("QLabel#new_tab_tile_icon { background: %1; border-radius: 12px; }")
                                         .arg(boxFill.name(QColor::HexArgb)));
            // Drawn again at each step of the fade, since the plus takes the same mixed colour as
            // the title.
            m_iconBox->setPixmap(AppIcon::icon(QStringLiteral("add"), titleColour, m_plusSize).pixmap(m_plusSize, m_plusSize));
        } else {
            const QColor lifted = dark ? QColor(Qt::white) : QColor::fromRgba(AppTheme::installed().scheme.onSurface);
            titleColour = newTabMix(newTabSecondaryText(), lifted, amount);
            m_iconBox->setStyleSheet(QStringLiteral("QLabel#new_tab_tile_icon { background: %1; border-radius: %2px;%3 }")
                                         .arg(newTabIconBoxFill().name())
                                         .arg(m_wide ? 7 : 12)
                                         .arg(m_initial ? QStringLiteral(" color: %1; font-size: 20px; font-weight: 600;").arg(accent.name())
                                                        : QString()));
        }
        m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(titleColour.name()));
        m_repainting = false;
        update();
    }

    std::function<void()> m_open;
    bool m_wide;
    bool m_addTile;
    bool m_initial = false;
    bool m_hovered = false;
    bool m_repainting = false;
    int m_plusSize = 24;
    double m_amount = 0;
    QString m_title;
    QWidget* m_face = nullptr;
    QLabel* m_iconBox = nullptr;
    QLabel* m_label = nullptr;
    // Null on a tile that cannot be removed.
    QToolButton* m_remove = nullptr;
    QVariantAnimation m_hover;
};

// A piece of the hero column that asks for its full width where there is room and narrows with
// a narrow page instead of making it scroll sideways.
template <typename Base>
class UpToWidth : public Base {
public:
    // Adds a width limit to a widget of type Base. An aligned widget gets no more than its size
    // hint from its layout, so the hint names the full width; the maximum stops it there as well.
    UpToWidth(int most, QWidget* parent) : Base(parent), m_most(most)
    {
        Base::setMaximumWidth(most);
        Base::setMinimumWidth(0);
    }
    QSize sizeHint() const override { return {m_most, Base::sizeHint().height()}; }
    // A minimum width of 0 is what lets the piece shrink. With Base's own minimum the scrolled
    // content would demand that width and the scroll area would have to scroll sideways.
    QSize minimumSizeHint() const override { return {0, Base::minimumSizeHint().height()}; }

private:
    int m_most;
};

} // namespace

// The page keeps a reference to the bookmark service, which must therefore outlive it. Either
// callback may be empty: each is tested before it is called.
NewTabPage::NewTabPage(BrowserBookmarkService& bookmarks, Navigate onNavigate, QWidget* parent, WebSearch onWebSearch)
    : QWidget(parent), m_bookmarks(bookmarks), m_onNavigate(std::move(onNavigate)), m_onWebSearch(std::move(onWebSearch))
{
    setObjectName(QStringLiteral("browser_new_tab_page"));
    const bool hero = currentBrandLook().screens.newTabHero;
    // Both flags come from the same choice and stay fixed: the hero layout has square tiles, the
    // other wide ones. Members made in one branch below are not made in the other, so later code
    // must test for them or for m_hero.
    m_hero = hero;
    m_wideTiles = !hero;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("browser_new_tab_content"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    scroll->setWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(48, hero ? 48 : 44, 48, 48);
    column->setSpacing(0);
    const Qt::Alignment along = hero ? Qt::AlignHCenter : Qt::AlignLeft;
    // Collects each heading in m_headings so that paintThemed can colour them together.
    // paintThemed relies on the style having exactly these two declarations in front; a third one
    // added here would be cut off there.
    const auto heading = [this](const QString& key, int size) {
        auto* label = new QLabel(l10n(key), m_content);
        label->setObjectName(QStringLiteral("browser_new_tab_heading"));
        label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(size));
        m_headings << label;
        return label;
    };
    // A pill with a plus in the accent colour and its label.
    m_addButton = new QPushButton(l10n(QStringLiteral("newTab.addBookmark")), m_content);
    m_addButton->setObjectName(QStringLiteral("new_tab_add_bookmark"));
    m_addButton->setIconSize(QSize(18, 18));
    m_addButton->setFlat(true);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton#new_tab_add_bookmark { border-radius: 14px; padding: 4px 12px; }"));
    connect(m_addButton, &QPushButton::clicked, this, &NewTabPage::showAddBookmarkDialog);
    m_grid = new QWidget(m_content);
    m_grid->setObjectName(QStringLiteral("browser_new_tab_grid"));
    m_tiles = new QGridLayout(m_grid);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(16);
    if (hero) {
        auto* glyph = new QLabel(m_content);
        glyph->setObjectName(QStringLiteral("browser_new_tab_hero"));
        glyph->setFixedSize(60, 60);
        glyph->setAlignment(Qt::AlignCenter);
        // The fill comes from the palette's link role through the style sheet, so paintThemed does
        // not set it.
        glyph->setStyleSheet(QStringLiteral("background: palette(link); border-radius: 18px;"));
        glyph->setPixmap(AppIcon::icon(QStringLiteral("travel_explore"), QColor::fromRgba(AppColors::onDownloadAction()), 30).pixmap(30, 30));
        // A soft glow of the brand below the emblem.
        auto* glow = new QGraphicsDropShadowEffect(glyph);
        glow->setBlurRadius(22);
        glow->setOffset(0, 10);
        glow->setColor(newTabAlpha(QColor::fromRgba(AppColors::brand()), 0.28));
        glyph->setGraphicsEffect(glow);
        column->addSpacing(52);
        column->addWidget(glyph, 0, along);
        column->addSpacing(24);
        column->addWidget(heading(QStringLiteral("newTab.browserTitle"), 28), 0, along);
        column->addSpacing(12);
        auto* subtitle = new QLabel(l10n(QStringLiteral("newTab.browserSubtitle")), m_content);
        subtitle->setObjectName(QStringLiteral("browser_new_tab_subtitle"));
        subtitle->setStyleSheet(QStringLiteral("font-size: 16px;"));
        m_subtitle = subtitle;
        column->addWidget(subtitle, 0, along);
        column->addSpacing(30);
        m_search = new UpToWidth<QLineEdit>(640, m_content);
        m_search->setObjectName(QStringLiteral("browser_new_tab_search"));
        m_search->setFixedHeight(52);
        QFont large = m_search->font();
        large.setPixelSize(20);
        // The size is set through the font because paintSearch replaces the field's whole style
        // sheet and names no font size there.
        m_search->setFont(large);
        // Added with an empty icon; paintSearch supplies the picture in the colour that suits the
        // focus.
        m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
        // The engine's name at the field's end, on a faint wash of the accent.
        m_engineChip = new QLabel(m_search);
        m_engineChip->setObjectName(QStringLiteral("browser_new_tab_engine"));
        // The filter keeps the chip in place when the field changes size or direction, and
        // repaints the field when its focus changes, without a subclass that overrides those
        // events.
        m_search->installEventFilter(this);
        // The glow of the focused field fades in and out.
        m_searchGlow = new QGraphicsDropShadowEffect(m_search);
        m_searchGlow->setBlurRadius(25);
        m_searchGlow->setOffset(0, 0);
        // Transparent until the first focus, so the unfocused field shows no glow.
        m_searchGlow->setColor(Qt::transparent);
        m_search->setGraphicsEffect(m_searchGlow);
        m_glowFade = new QVariantAnimation(this);
        m_glowFade->setDuration(200);
        // The fade runs from 0 to 1 and is scaled to an alpha of at most 0.25; halfway the glow
        // has 0.125. The accent is read at each step.
        connect(m_glowFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_searchGlow->setColor(newTabAlpha(newTabAccent(), 0.25 * value.toDouble()));
        });
        column->addWidget(m_search, 0, along);
        connect(m_search, &QLineEdit::returnPressed, this, &NewTabPage::submitSearch);
        column->addSpacing(46);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(8);
        m_sectionMark = new QLabel(m_content);
        header->addWidget(m_sectionMark);
        header->addWidget(heading(QStringLiteral("newTab.bookmarks"), 14));
        header->addStretch(1);
        header->addWidget(m_addButton);
        auto* headerBox = new UpToWidth<QWidget>(680, m_content);
        headerBox->setObjectName(QStringLiteral("browser_new_tab_header"));
        headerBox->setLayout(header);
        column->addWidget(headerBox, 0, along);
        column->addSpacing(16);
        column->addWidget(m_grid, 0, along | Qt::AlignTop);
    } else {
        // The quick-access grid: the four platforms and the add tile, whatever is bookmarked.
        column->addWidget(heading(QStringLiteral("newTab.quickAccess"), 20), 0, along);
        column->addSpacing(24);
        column->addWidget(m_grid, 0, along | Qt::AlignTop);
        column->addSpacing(52);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(8);
        header->addWidget(heading(QStringLiteral("newTab.bookmarks"), 20));
        header->addStretch(1);
        header->addWidget(m_addButton);
        auto* headerBox = new QWidget(m_content);
        headerBox->setLayout(header);
        // The same limit that measureGrid sets for the room of the wide tiles, so the header grows
        // no wider than the fullest grid.
        headerBox->setMaximumWidth(1120);
        column->addWidget(headerBox);
        column->addSpacing(8);
        m_divider = new QFrame(m_content);
        m_divider->setObjectName(QStringLiteral("browser_new_tab_divider"));
        m_divider->setFixedHeight(1);
        m_divider->setMaximumWidth(1120);
        column->addWidget(m_divider);
        column->addSpacing(24);
        // The user's own bookmarks, every one removable, or an invitation to add the first.
        m_bookmarkGrid = new QWidget(m_content);
        m_bookmarkGrid->setObjectName(QStringLiteral("browser_new_tab_bookmark_grid"));
        m_bookmarkTiles = new QGridLayout(m_bookmarkGrid);
        m_bookmarkTiles->setContentsMargins(0, 0, 0, 0);
        m_bookmarkTiles->setSpacing(16);
        column->addWidget(m_bookmarkGrid, 0, along | Qt::AlignTop);
        m_emptyBookmarks = new QWidget(m_content);
        m_emptyBookmarks->setObjectName(QStringLiteral("browser_new_tab_no_bookmarks"));
        m_emptyBookmarks->setFixedHeight(220);
        m_emptyBookmarks->setMaximumWidth(1120);
        auto* empty = new QVBoxLayout(m_emptyBookmarks);
        empty->setSpacing(0);
        empty->addStretch(1);
        m_emptyMark = new QLabel(m_emptyBookmarks);
        empty->addWidget(m_emptyMark, 0, Qt::AlignHCenter);
        empty->addSpacing(12);
        m_emptyTitle = new QLabel(l10n(QStringLiteral("browser.noBookmarks")), m_emptyBookmarks);
        m_emptyTitle->setObjectName(QStringLiteral("browser_new_tab_no_bookmarks_title"));
        empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
        empty->addSpacing(16);
        m_emptyAdd = new QPushButton(l10n(QStringLiteral("newTab.addBookmarkTitle")), m_emptyBookmarks);
        m_emptyAdd->setObjectName(QStringLiteral("browser_new_tab_no_bookmarks_add"));
        m_emptyAdd->setIconSize(QSize(18, 18));
        m_emptyAdd->setMinimumHeight(44);
        connect(m_emptyAdd, &QPushButton::clicked, this, &NewTabPage::showAddBookmarkDialog);
        empty->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
        empty->addStretch(1);
        column->addWidget(m_emptyBookmarks);
    }
    column->addStretch(1);
    // Comes after both branches, when the widgets of the chosen layout exist. The first fill of
    // the grids follows the connection below and needs no signal to start it.
    paintThemed();
    connect(&m_bookmarks, &BrowserBookmarkService::changed, this, &NewTabPage::rebuildGrid);
    rebuildGrid();
}

// Puts every colour that was written into a style sheet or drawn into an icon back in step with
// the theme. It runs once from the constructor and again on each palette change, so each step has
// to replace what it set before and not add to it.
void NewTabPage::paintThemed()
{
    const bool dark = newTabDark();
    const QColor accent = newTabAccent();
    const QColor primary = newTabPrimaryText();
    const QColor secondary = newTabSecondaryText();
    m_content->setStyleSheet(QStringLiteral("QWidget#browser_new_tab_content { background: %1; }")
                                 .arg(QColor::fromRgba(AppColors::surface1(AppTheme::installed().brightness)).name()));
    // Keeps the first two declarations and appends the colour: "font-size: 28px; font-weight: 700"
    // gains "; color: ...". Cutting back first keeps colours from piling up when the theme changes
    // repeatedly.
    for (QLabel* label : std::as_const(m_headings))
        label->setStyleSheet(label->styleSheet().section(u';', 0, 1) + QStringLiteral("; color: %1;").arg(primary.name()));
    if (m_subtitle)
        m_subtitle->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;").arg(secondary.name()));
    if (m_search)
        paintSearch();
    if (m_engineChip) {
        // The wash is written with its alpha, as #AARRGGBB; the plain name() would drop the alpha
        // and paint a solid accent.
        m_engineChip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 4px 12px; font-size: 13px;"
                                                   " font-weight: 600; }")
                                        .arg(newTabAlpha(accent, 0.12).name(QColor::HexArgb)));
    }
    if (m_sectionMark)
        m_sectionMark->setPixmap(AppIcon::icon(QStringLiteral("bookmark"), primary, 14).pixmap(14, 14));
    m_addButton->setIcon(AppIcon::icon(QStringLiteral("add"), accent, 18));
    if (m_divider)
        m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(AppColors::border(AppTheme::installed().brightness)).name()));
    // The mark, the title and the button inside are made together with this box, so one test
    // covers them all.
    if (m_emptyBookmarks) {
        const QColor muted = secondary;
        m_emptyMark->setPixmap(AppIcon::icon(QStringLiteral("bookmark_border"), muted, 34).pixmap(34, 34));
        m_emptyTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: %1;").arg(primary.name()));
        m_emptyAdd->setIcon(AppIcon::icon(QStringLiteral("add"), accent, 18));
        m_emptyAdd->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 7px; padding: 0 16px; color: %2;"
                                                 " background: transparent; }")
                                      .arg(newTabAlpha(accent, 0.64).name(QColor::HexArgb), accent.name()));
    }
    Q_UNUSED(dark);
}

// Styles the field for its present focus and theme. The caller must know that m_search exists, as
// only the icon is tested here. Called by paintThemed and, on each focus change, by eventFilter.
void NewTabPage::paintSearch()
{
    const bool dark = newTabDark();
    const bool focused = m_search->hasFocus();
    const QColor accent = newTabAccent();
    const QColor muted = newTabSecondaryText();
    const QColor outline = QColor::fromRgba(AppTheme::installed().scheme.outline);
    const QColor border = focused ? (dark ? QColor::fromRgba(AppColors::homeDarkInputBorder()) : accent)
                                  : (dark ? QColor::fromRgba(AppColors::homeDarkBorderStrong()) : newTabAlpha(outline, 0.4));
    m_search->setStyleSheet(QStringLiteral("QLineEdit#browser_new_tab_search { background: %1; border: 1px solid %2; border-radius: 14px;"
                                           " padding: 0 8px; color: %3; }")
                                .arg(QColor::fromRgba(AppColors::surface2(AppTheme::installed().brightness)).name(),
                                     border.name(QColor::HexArgb), newTabPrimaryText().name()));
    // The style sheet sets the typed text's colour; the placeholder's goes through the palette,
    // taken from the field after the sheet is applied so that the other roles stay as they are.
    QPalette hint = m_search->palette();
    hint.setColor(QPalette::PlaceholderText, muted);
    m_search->setPalette(hint);
    if (m_searchIcon)
        m_searchIcon->setIcon(AppIcon::icon(QStringLiteral("search"), focused ? accent : muted, 22));
}

// The two pointer tests keep out events that come before the button and the grid exist.
// m_repainting stops the style changes made in here from starting another round through this
// handler.
void NewTabPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme change paints the icons and the tiles again in its colours.
    if (event->type() == QEvent::PaletteChange && m_addButton && m_tiles && !m_repainting) {
        m_repainting = true;
        paintThemed();
        rebuildGrid();
        m_repainting = false;
    }
}

void NewTabPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The search box takes the keys as soon as the page is there.
    if (m_search)
        QTimer::singleShot(0, m_search, [search = QPointer<QLineEdit>(m_search)] {
            // The focus is set from the event loop, after the show event is over. By then the page
            // may have been hidden again, and the test keeps a hidden field from asking for the
            // focus.
            if (search && search->isVisible())
                search->setFocus(Qt::OtherFocusReason);
        });
}

// Names the search engine in the placeholder and in the chip. The layout without a hero has no
// search field, and the call does nothing there.
void NewTabPage::setSearchEngineLabel(const QString& label)
{
    if (!m_search)
        return;
    m_search->setPlaceholderText(l10nArgs(QStringLiteral("newTab.searchPlaceholder"), {label}));
    m_engineChip->setText(label);
    // The chip is in no layout, so it must be sized by hand, and before placeEngineChip, which
    // reckons with its width.
    m_engineChip->adjustSize();
    placeEngineChip();
}

// Puts the chip at the trailing end of the field and keeps the text clear of it. With a field of
// 640 and a chip of 70 the chip starts at 640 - 70 - 8 = 562 and the text margin is 70 + 16 = 86:
// 8 pixels on either side of the chip. Right-to-left mirrors both.
void NewTabPage::placeEngineChip()
{
    if (!m_search || !m_engineChip)
        return;
    const int x = layoutDirection() == Qt::RightToLeft ? 8 : m_search->width() - m_engineChip->width() - 8;
    m_engineChip->move(x, (m_search->height() - m_engineChip->height()) / 2);
    const int room = m_engineChip->width() + 16;
    m_search->setTextMargins(layoutDirection() == Qt::RightToLeft ? room : 0, 0, layoutDirection() == Qt::RightToLeft ? 0 : room, 0);
}

// Decides between an address and a search by a simple test: a dot and no space means an address.
// "example.com" and also "node.js" are navigated to, "version 3.5" and "localhost" are searched
// for.
void NewTabPage::submitSearch()
{
    // The field keeps what was typed.
    const QString text = m_search ? m_search->text().trimmed() : QString();
    if (text.isEmpty())
        return;
    if (text.contains(u'.') && !text.contains(u' ')) {
        if (m_onNavigate)
            m_onNavigate(text);
    } else if (m_onWebSearch) {
        m_onWebSearch(text);
    } else if (m_onNavigate) {
        // Without a search callback the words go to the navigation callback as they are.
        m_onNavigate(text);
    }
}

// Watches the search field only, and passes each event on, so the field still handles its own
// resizing and focus.
bool NewTabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)
            placeEngineChip();
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool focused = event->type() == QEvent::FocusIn;
            // Qt has already moved the focus when it sends these events, so paintSearch can rely
            // on hasFocus() for the new state.
            paintSearch();
            m_glowFade->stop();
            // Goes on from where the last fade stood, so a quick change of focus does not make the
            // glow jump. Before the first run there is no current value, and 0 is used.
            m_glowFade->setStartValue(m_glowFade->currentValue().isValid() ? m_glowFade->currentValue().toDouble() : 0.0);
            m_glowFade->setEndValue(focused ? 1.0 : 0.0);
            m_glowFade->start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Empties a grid and fills it row by row with new tiles, using the column count and tile size
// measureGrid left behind; rebuildGrid therefore measures first. With 5 columns the item at
// position 7 lands in row 1, column 2.
void NewTabPage::fillGrid(QGridLayout* grid, const QList<BookmarkGridItem>& items, bool addTile)
{
    const int columns = m_gridColumns;
    const QSize card = m_tileSize;
    QWidget* host = grid->parentWidget();
    // takeAt hands over the layout item but not its widget, so the two are freed separately. The
    // widget is deleted later and not at once, because this may run from a click on that very
    // tile: its remove button changes the bookmarks, and their changed signal leads here.
    while (QLayoutItem* item = grid->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    int position = 0;
    for (const BookmarkGridItem& item : items) {
        const QString url = item.bookmark.url;
        const QString id = item.bookmark.id;
        // Stays empty for an item that is not removable, which tells the tile to leave out its
        // button.
        std::function<void()> remove;
        if (item.removable)
            remove = [this, id] { m_bookmarks.remove(id); };
        // The address is copied into the callback, since the tile outlives the item list it was
        // made from.
        auto* tile = new NewTabTile(item, m_wideTiles, card, [this, url] {
            if (m_onNavigate)
                m_onNavigate(url);
        }, remove, host);
        grid->addWidget(tile, position / columns, position % columns);
        ++position;
    }
    // The add tile takes the next free cell. Its bookmark has an id but no address, and the empty
    // address is what makes NewTabTile an add tile.
    if (addTile) {
        BrowserBookmark add;
        add.id = QStringLiteral("add");
        auto* tile = new NewTabTile({add, false, std::nullopt}, m_wideTiles, card, [this] { showAddBookmarkDialog(); }, {}, host);
        grid->addWidget(tile, position / columns, position % columns);
    }
}

// Works out the column count and tile size from the page's width without touching the tiles.
// rebuildGrid calls it before filling, and resizeEvent calls it to learn whether a rebuild is
// needed. The 96 it takes off are the content's side margins of 48 each.
void NewTabPage::measureGrid()
{
    // As many columns as tiles of the widest size fit, then each tile as wide as they share:
    // square tiles at most 132, wide ones at most 230 and 2.25 times as wide as high; 16 apart.
    const int widest = m_wideTiles ? 230 : 132;
    const double ratio = m_wideTiles ? 2.25 : 1.0;
    // The hero column is 680 wide until a page too narrow for it is known; a page not yet given a
    // size lays its tiles out for the full column.
    const int room = m_hero ? (testAttribute(Qt::WA_Resized) ? std::clamp(width() - 96, widest, 680) : 680)
                            : std::clamp(width() - 96, widest, 1120);
    // Rounding up gives one column more where the widest tiles do not fit evenly, so the shared
    // width never exceeds the widest. Room 680 with 132 gives ceil(696 / 148) = 5 columns of (680
    // - 64) / 5 = 123. Room 1120 with 230 gives ceil(1136 / 246) = 5 columns of 211, each 94 high.
    // The lower bound on the room keeps at least one full tile.
    const int columns = std::max(1, int(std::ceil(double(room + 16) / double(widest + 16))));
    const int width = (room - 16 * (columns - 1)) / columns;
    m_gridColumns = columns;
    m_tileSize = QSize(width, int(std::lround(width / ratio)));
}

void NewTabPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The old measurements are saved first because measureGrid overwrites them. A resize that
    // changes neither leaves the tiles alone.
    const QSize before = m_tileSize;
    const int columns = m_gridColumns;
    measureGrid();
    // A window dragged wider changes the size at every step: the tiles are made again once.
    if ((m_tileSize != before || m_gridColumns != columns) && !m_regridQueued) {
        m_regridQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so that a resize coming after this point can queue the
            // next one.
            m_regridQueued = false;
            rebuildGrid();
        });
    }
}

// Brings the tiles in line with the bookmarks, the page's width and the theme. The header's add
// button is hidden while there are no bookmarks; the add tile in the first grid, and the
// invitation where there is one, still offer the dialog.
void NewTabPage::rebuildGrid()
{
    measureGrid();
    const QList<BrowserBookmark> bookmarks = m_bookmarks.bookmarks();
    m_addButton->setVisible(!bookmarks.isEmpty());
    const auto title = [](const QString& word) { return l10n(QStringLiteral("platforms.") + word); };
    // The hero has a single grid made from the bookmarks and the platforms together. It returns
    // here because the second grid and the invitation exist only in the other layout.
    if (m_hero) {
        fillGrid(m_tiles, composeBookmarkGridItems(bookmarks, title), true);
        return;
    }
    // Composed from an empty bookmark list, so this grid does not change with what the user has
    // saved.
    fillGrid(m_tiles, composeBookmarkGridItems({}, title), true);
    QList<BookmarkGridItem> own;
    for (const BrowserBookmark& bookmark : bookmarks)
        own.append({bookmark, true, std::nullopt});
    fillGrid(m_bookmarkTiles, own, false);
    // The grid and the invitation take turns: exactly one of them is meant to show, depending on
    // whether there are bookmarks.
    m_bookmarkGrid->setVisible(!bookmarks.isEmpty());
    m_emptyBookmarks->setVisible(bookmarks.isEmpty());
}

// Asks for an address in a modal dialog and saves it as a bookmark. Cancelling, an empty field and
// an address that is not a web address all end without a change and without a message. The dialog
// lives on the stack, so its widgets are gone when the method returns.
void NewTabPage::showAddBookmarkDialog()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("new_tab_add_bookmark_dialog"));
    dialog.setWindowTitle(l10n(QStringLiteral("newTab.addBookmarkTitle")));
    auto* column = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(l10n(QStringLiteral("newTab.addBookmarkTitle")), &dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    auto* address = new QLineEdit(&dialog);
    address->setObjectName(QStringLiteral("new_tab_add_bookmark_address"));
    address->setPlaceholderText(l10n(QStringLiteral("newTab.addBookmarkHint")));
    address->addAction(AppIcon::icon(QStringLiteral("link"), palette().color(QPalette::PlaceholderText), 20), QLineEdit::LeadingPosition);
    address->setMinimumWidth(360);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* add = buttons->addButton(l10n(QStringLiteral("newTab.addBookmark")), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("new_tab_add_bookmark_confirm"));
    add->setDefault(true);
    // The brand's dialog and field radii, the dialog never rounder than 12; the card's fill; the
    // add button in the brand colour.
    const bool dark = newTabDark();
    const QColor brand = QColor::fromRgba(AppColors::brand());
    // The field and the add button share one radius: %3 stands twice in the sheet and a single arg
    // call fills both.
    dialog.setStyleSheet(QStringLiteral("QDialog#new_tab_add_bookmark_dialog { background: %1; border-radius: %2px; }"
                                        "QLineEdit#new_tab_add_bookmark_address { border-radius: %3px; padding: 6px 8px; }"
                                        "QPushButton#new_tab_add_bookmark_confirm { background: %4; color: %5; border: none;"
                                        " border-radius: %3px; padding: 6px 16px; font-weight: 600; }")
                             .arg(dark ? QColor::fromRgba(AppColors::homeDarkCardBg()).name() : QStringLiteral("white"))
                             .arg(std::min(AppRadius::dialog(), 12.0))
                             .arg(AppRadius::input())
                             .arg(brand.name(), QColor::fromRgba(AppColors::readableForeground(brand.rgba())).name()));
    column->addWidget(heading);
    column->addWidget(address);
    column->addWidget(buttons);
    // Enter in the field answers like the add button.
    connect(address, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    address->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString url = address->text().trimmed();
    if (!url.isEmpty() && !url.contains(QStringLiteral("://")))
        url.prepend(QStringLiteral("https://"));
    // Only web addresses become bookmarks: a javascript:, file: or data: one would run in a page
    // or open local files when its tile is clicked.
    if (!isHttpWebAddress(url))
        return;
    // Named after its host without "www.", or the whole address when that leaves nothing.
    QString title = QUrl(url).host();
    if (title.startsWith(QStringLiteral("www.")))
        title = title.mid(4);
    // The tiles are not touched here: the service's changed signal runs rebuildGrid.
    m_bookmarks.add(url, title.isEmpty() ? url : title);
}

} // namespace tarvo
