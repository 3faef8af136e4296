#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>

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
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical);
}

namespace {

// The soft shadow a card casts on what it stands on in a light theme. The card cannot paint
// outside itself, so the widget it stands on paints the shadow around it, under every child.
class StudioPanelShadow : public QObject {
public:
    explicit StudioPanelShadow(QWidget* card) : QObject(card), m_card(card)
    {
        card->installEventFilter(this);
        rehost();
    }

    // Offset 0,2, blur 7, spread -3: the blur is laid as rings that fade outward.
    static constexpr int kOffsetY = 2;
    static constexpr int kBlur = 7;
    static constexpr int kSpread = -3;

    static QRect reach(const QRect& card) { return card.adjusted(-kBlur, -kBlur, kBlur, kBlur + kOffsetY); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_card) {
            switch (event->type()) {
            case QEvent::ParentChange:
                rehost();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                if (m_host) {
                    m_host->update(reach(m_painted));
                    m_host->update(reach(m_card->geometry()));
                }
                break;
            default:
                break;
            }
            return false;
        }
        if (watched == m_host && event->type() == QEvent::Paint) {
            // The host draws itself first, so that the shadow lies on its ground.
            static_cast<QObject*>(m_host.data())->event(event);
            paintShadow();
            return true;
        }
        return false;
    }

private:
    void rehost()
    {
        QWidget* parent = m_card->parentWidget();
        if (parent == m_host)
            return;
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = parent;
        if (m_host)
            m_host->installEventFilter(this);
    }

    void paintShadow()
    {
        m_painted = m_card->geometry();
        if (m_card->isHidden() || AppTheme::installed().brightness == Brightness::dark)
            return;
        QPainter painter(m_host);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF base = QRectF(m_painted).translated(0, kOffsetY).adjusted(-kSpread, -kSpread, kSpread, kSpread);
        const double radius = currentBrandLook().screens.studioPanelRadius;
        // Rings from inside the shrunken card to the blur's reach, each a share of the colour's
        // alpha of 13, so that it fades outward.
        for (int ring = 0; ring <= kBlur; ++ring) {
            const double grow = ring - kBlur / 2.0;
            const QRectF shape = base.adjusted(-grow, -grow, grow, grow);
            painter.setBrush(QColor(0x0F, 0x17, 0x2A, 2));
            painter.drawRoundedRect(shape, std::max(0.0, radius + grow), std::max(0.0, radius + grow));
        }
    }

    QWidget* m_card;
    QPointer<QWidget> m_host;
    QRect m_painted;
};

} // namespace

QVBoxLayout* studioPanelCard(QWidget* panel)
{
    if (!panel->findChild<QObject*>(QStringLiteral("studio-panel-shadow"), Qt::FindDirectChildrenOnly))
        (new StudioPanelShadow(panel))->setObjectName(QStringLiteral("studio-panel-shadow"));
    const AppSemanticColors roles = AppColors::roles();
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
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
    swatch->setProperty("selected", chosen);
    // The program's sheet gives buttons a least size; a swatch keeps its own round one.
    swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2 solid %3; border-radius: 14px; padding: 0px; "
                                         "min-width: 28px; max-width: 28px; min-height: 28px; max-height: 28px; }")
                              .arg(AppColors::css(fill), chosen ? QStringLiteral("2.4px") : QStringLiteral("1px"),
                                   AppColors::css(chosen ? roles.accent : AppColors::withOpacity(roles.borderStrong, 0.4))));
}

} // namespace tarvo
