/*
 * Gives the tool panels their card look, their prefixed texts and their colour swatches.
 * studioPanelCard styles a panel and attaches a caster to it, and the caster makes sure that the
 * parent widget has one shadow ground. The two meet in a dynamic property: the caster sets it on
 * the card, and the ground looks for it among its direct children whenever the parent paints. The
 * caster also asks the parent to repaint when the card moves, resizes, shows or hides, because the
 * shadow lies outside the card's own area.
 */
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n.h"
#include "core/config/brand_look.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/edit_panel_parts.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tarvo {

// The key is given without its prefix: "trim" is looked up as "converter.panels.trim".
QString studioPanelText(const QString& key, const TrNamedArgs& named)
{
    return l10n(QStringLiteral("converter.panels.") + key, named);
}

QString studioPanelPlural(const QString& key, qint64 count, const TrNamedArgs& named)
{
    return l10nPlural(QStringLiteral("converter.panels.") + key, count, named);
}

QString studioLeftToRight(const QString& text) { return leftToRightRun(text); }

void studioAlignLeading(QLabel* label, Qt::Alignment vertical)
{
    // Qt mirrors left and right by itself in a right-to-left layout. AlignAbsolute turns that off;
    // without it the AlignRight chosen here would be flipped back to the left. The direction is
    // read at the call, so a label keeps its side until this runs again.
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical);
}

namespace {

// Offset 0,2, blur 7, spread -3: the blur is laid as rings that fade outward.
constexpr int kStudioShadowOffsetY = 2;
constexpr int kStudioShadowBlur = 7;
constexpr int kStudioShadowSpread = -3;
// Marks a widget as a card, both for the ground that paints the shadows and for studioPanelCard,
// which uses it to avoid a second caster.
const char* const kStudioCastsShadow = "studioCastsShadow";

// The area to repaint for one card: 7 pixels more on the left, top and right and 9 below, for the
// offset. A 100 by 50 card gives 114 by 66. Rings drawn beyond this would leave traces behind when
// the card moves.
QRect studioShadowReach(const QRect& card)
{
    return card.adjusted(-kStudioShadowBlur, -kStudioShadowBlur, kStudioShadowBlur, kStudioShadowBlur + kStudioShadowOffsetY);
}

// The soft shadows cards cast on the widget they stand on, in a light theme. A card cannot paint
// outside itself, so the widget under it paints, after its own ground, the shadows of all its
// cards; the children then paint over them.
class StudioShadowGround : public QObject {
public:
    // One ground serves all cards of a host, found again by its object name; a second one would
    // paint each shadow twice. A card without a parent passes null and gets its ground later, on
    // ParentChange.
    static void ensure(QWidget* host)
    {
        if (host && !host->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
            new StudioShadowGround(host);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || event->type() != QEvent::Paint)
            return false;
        auto* host = static_cast<QWidget*>(watched);
        // The host paints itself first, since its background would otherwise cover the shadows.
        // The call goes through QObject because QWidget::event is protected, and it bypasses the
        // event filters, so it does not come back here. The event is then reported as handled, or
        // the host would paint a second time over the shadows.
        static_cast<QObject*>(host)->event(event);
        if (AppTheme::installed().brightness == Brightness::dark)
            return true;
        QPainter painter(host);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x0F, 0x17, 0x2A, 2));
        const double radius = currentBrandLook().screens.studioPanelRadius;
        for (QWidget* card : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden asks about the card's own state, so a card does not count as hidden merely
            // because an ancestor is.
            if (card->isHidden() || !card->property(kStudioCastsShadow).toBool())
                continue;
            // The negative spread shrinks the shadow: a 100 by 50 card at (10, 10) gives a base of
            // 94 by 44 at (13, 15).
            const QRectF base = QRectF(card->geometry())
                                    .translated(0, kStudioShadowOffsetY)
                                    .adjusted(-kStudioShadowSpread, -kStudioShadowSpread, kStudioShadowSpread, kStudioShadowSpread);
            // Rings from inside the shrunken card out to the blur's reach, each a share of the
            // colour's alpha of 13.
            for (int ring = 0; ring <= kStudioShadowBlur; ++ring) {
                // grow runs from -3.5 at ring 0 to 3.5 at ring 7. All eight rings overlap in the
                // middle and just the last reaches the rim, so the shade fades outward. The corner
                // radius grows along to keep the corners concentric, and is held at zero for a
                // small brand radius.
                const double grow = ring - kStudioShadowBlur / 2.0;
                painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), std::max(0.0, radius + grow), std::max(0.0, radius + grow));
            }
        }
        return true;
    }

private:
    static constexpr const char* kName = "studio-shadow-ground";
    explicit StudioShadowGround(QWidget* host) : QObject(host)
    {
        setObjectName(QLatin1String(kName));
        host->installEventFilter(this);
    }
};

// Keeps a card's shadow with it: the ground it stands on learns of it, and of each move.
class StudioShadowCaster : public QObject {
public:
    explicit StudioShadowCaster(QWidget* card) : QObject(card), m_card(card)
    {
        card->setProperty(kStudioCastsShadow, true);
        card->installEventFilter(this);
        StudioShadowGround::ensure(card->parentWidget());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_card)
            return false;
        switch (event->type()) {
        case QEvent::ParentChange:
            // After a move to another parent the new one needs a ground as well; the former
            // parent's ground no longer finds the card among its children.
            StudioShadowGround::ensure(m_card->parentWidget());
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (QWidget* host = m_card->parentWidget()) {
                // Both places are repainted, the one last recorded and the present one. m_shown
                // must be updated after this, or the old shadow would stay on the host.
                host->update(studioShadowReach(m_shown));
                host->update(studioShadowReach(m_card->geometry()));
            }
            m_shown = m_card->geometry();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_card;
    // The card's geometry at its last handled event; empty until the first one.
    QRect m_shown;
};

} // namespace

// The panel needs its object name before this call, because the sheet selects by it, which also
// keeps the border off the child widgets. It must not have a layout yet, as Qt refuses a second
// one.
QVBoxLayout* studioPanelCard(QWidget* panel)
{
    if (!panel->property(kStudioCastsShadow).toBool())
        new StudioShadowCaster(panel);
    const AppSemanticColors roles = AppColors::roles();
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    // Without this attribute a QWidget subclass does not paint the background and border its style
    // sheet gives it.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The brand's dark card on its strong border, or white on a faint outline.
    const QRgb fill = dark ? AppColors::homeDarkCardBg() : 0xFFFFFFFFu;
    const QRgb edge = dark ? AppColors::homeDarkBorderStrong() : AppColors::withOpacity(roles.borderStrong, 0.32);
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(panel->objectName(), AppColors::css(fill), AppColors::css(edge))
                             .arg(currentBrandLook().screens.studioPanelRadius));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return column;
}

QLayout* studioChipRows(const QList<QWidget*>& chips)
{
    QLayout* row = editWrappingRow(6);
    for (QWidget* chip : chips)
        row->addWidget(chip);
    return row;
}

QPushButton* studioColourSwatch(const QString& objectName, const QString& colour, std::function<void(QString)> onTap, QWidget* parent)
{
    auto* swatch = new QPushButton(parent);
    swatch->setObjectName(objectName);
    swatch->setProperty("colour", colour);
    swatch->setAccessibleName(colour);
    // The size is repeated in the sheet of studioShowSwatch, where the 14px radius is half of it
    // and makes the circle; the numbers have to change together.
    swatch->setFixedSize(28, 28);
    swatch->setCursor(Qt::PointingHandCursor);
    QObject::connect(swatch, &QPushButton::clicked, swatch, [colour, onTap = std::move(onTap)] {
        if (onTap)
            onTap(colour);
    });
    return swatch;
}

void studioShowSwatch(QPushButton* swatch, QRgb fill, bool chosen)
{
    const AppSemanticColors roles = AppColors::roles();
    // The choice is also kept as a property, so it can be read back without parsing the style
    // sheet.
    swatch->setProperty("selected", chosen);
    // The program's sheet gives buttons a least size; a swatch keeps its own round one.
    swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2 solid %3; border-radius: 14px; padding: 0px; "
                                         "min-width: 28px; max-width: 28px; min-height: 28px; max-height: 28px; }")
                              .arg(AppColors::css(fill), chosen ? QStringLiteral("2.4px") : QStringLiteral("1px"),
                                   AppColors::css(chosen ? roles.accent : AppColors::withOpacity(roles.borderStrong, 0.4))));
}

} // namespace tarvo
