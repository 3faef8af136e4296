/*
 * Builds the parts of a settings screen: a rounded card, the rows stacked in it and a thin
 * divider. settingsCard puts an optional heading and the given widgets in one column, then lays an
 * overlay on top that repaints the corners and border. A SettingsRow sets icon, texts and trailing
 * widget on one line, with an optional widget below, and runs its stored action on a left click.
 * Colours are taken from the installed theme at construction, so existing cards and rows keep them
 * when the theme changes; only the overlay's corner fill is read again at each paint.
 */
#include "core/widgets/settings_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QLabel* settingsRowIcon(const QString& name, QRgb colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(AppIcon::icon(name, AppColors::qcolor(colour), size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// One line of the full text: it asks for the room of the whole text, so a card grows with it up
// to the width it is given, and takes any less, cut with an ellipsis.
class SettingsRowSubtitle : public ElidedLabel {
public:
    SettingsRowSubtitle(const QString& text, QWidget* parent) : ElidedLabel(text, 1, parent) { setWordWrap(false); }
    // Measured from the full text, not the shortened one; otherwise a line once cut would never
    // ask for its room back.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {fontMetrics().horizontalAdvance(fullText()) + margins.left() + margins.right() + 1,
                ElidedLabel::sizeHint().height()};
    }
    // A minimum width of zero lets the layout squeeze the line, so a long path does not set the
    // least width of the row.
    QSize minimumSizeHint() const override { return {0, ElidedLabel::minimumSizeHint().height()}; }
};

// Keeps what a card's rows draw inside its rounded shape: after they have painted it paints over
// the card's corners with what lies behind the card and draws the card's border again. A widget
// mask would cut the corners jagged, and a clipping effect would take the place of the card's
// shadow (which, faint as it is, then falls from the corners' few pixels too).
class SettingsCardCorners : public QWidget {
public:
    SettingsCardCorners(QFrame* card, QRgb border, double radius)
        : QWidget(card), m_card(card), m_border(border), m_radius(radius)
    {
        setObjectName(QStringLiteral("settings_card_corners"));
        // The overlay covers the whole card, so without this it would take the clicks meant for
        // the rows under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(card->rect());
        // The overlay is not in the card's layout, so it has to follow the card's size through
        // this filter.
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_card && event->type() == QEvent::Resize)
            setGeometry(m_card->rect());
        // A row added later would stand over the corners.
        if (watched == m_card && event->type() == QEvent::ChildAdded)
            raise();
        // The events are only observed; the card still handles them itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1 pixel pen is centred on its path, so the half pixel inset puts it on whole pixels:
        // in a 100 wide card the path runs from 0.5 to 99.5 and the right border fills 99 to 100.
        const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath corners;
        corners.addRect(QRectF(rect()));
        QPainterPath shape;
        shape.addRoundedRect(edge, m_radius, m_radius);
        // The full rectangle less the rounded shape leaves the four corners and a half pixel rim,
        // which the border drawn afterwards covers.
        corners = corners.subtracted(shape);
        // This matches only a card that lies directly on the scaffold background; on another
        // colour the corners would show as small patches.
        painter.fillPath(corners, AppColors::qcolor(AppTheme::installed().scaffoldBackground));
        painter.setPen(QPen(AppColors::qcolor(m_border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, m_radius, m_radius);
    }

private:
    QFrame* m_card;
    QRgb m_border;
    double m_radius;
};

} // namespace

// The children are stacked in list order and become the card's, since adding them to its layout
// reparents them. Pointers in the list must not be null.
QFrame* settingsCard(const QList<QWidget*>& children, const QString& title, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("settings_card"));
    const AppThemeData t = AppTheme::installed();
    const bool dark = t.brightness == Brightness::dark;
    const QRgb border = dark ? AppColors::homeDarkBorderStrong() : AppColors::border(Brightness::light);
    const QRgb fill = dark ? AppColors::surface2(Brightness::dark) : 0xFFFFFFFF;
    // The selector names the card, so its border and background do not spread to the labels and
    // dividers inside, which are QFrames as well.
    card->setStyleSheet(QStringLiteral("QFrame#settings_card { background: %1; border: 1px solid %2; border-radius: %3px; }")
                            .arg(AppColors::css(fill), AppColors::css(border))
                            .arg(t.cardRadius));
    if (!dark) {
        auto* shadow = new QGraphicsDropShadowEffect(card);
        shadow->setColor(QColor(0, 0, 0, 13));
        shadow->setOffset(0, 1);
        shadow->setBlurRadius(8);
        card->setGraphicsEffect(shadow);
    }
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, card);
        heading->setObjectName(QStringLiteral("settings_card_title"));
        AppTextStyle style = AppTypography::textTheme().labelLarge;
        style.weight = 700;
        style.letterSpacing = 0;
        heading->setFont(style.font(heading->font()));
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(t.scheme.onSurface)));
        heading->setContentsMargins(16, 12, 16, 8);
        column->addWidget(heading);
    }
    for (QWidget* child : children)
        column->addWidget(child);
    // Created after the heading and the children, so it starts out above them. The card owns it as
    // its parent, and no pointer needs keeping.
    new SettingsCardCorners(card, border, t.cardRadius);
    return card;
}

// Without a trailing widget an empty one takes its place, so m_trailing is never null and the
// layout below needs no special case.
SettingsRow::SettingsRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                         std::function<void()> onTap, QWidget* below, QWidget* parent)
    : QWidget(parent), m_iconName(icon), m_trailing(trailing ? trailing : new QWidget(this)), m_onTap(std::move(onTap))
{
    const AppThemeData t = AppTheme::installed();
    const QRgb muted = AppColors::muted(t.brightness);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    // Kept so that setIconSize can draw the icon again in the same colour.
    m_iconColour = muted;
    m_icon = settingsRowIcon(icon, muted, 19, this);
    m_icon->setObjectName(QStringLiteral("settings_row_icon"));
    line->addWidget(m_icon);
    line->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("settings_row_title"));
    m_title->setFont(AppTypography::textTheme().labelLarge.font(m_title->font()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(t.scheme.onSurface)));
    // A product or brand name in an Arabic screen starts where the other titles do.
    followLayoutDirection(m_title);
    texts->addWidget(m_title);
    // A subtitle often names a folder or a file: shown as written, on one line cut with an
    // ellipsis, so a long path never widens the row. Assistive technology reads it whole.
    m_subtitle = new SettingsRowSubtitle(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("settings_row_subtitle"));
    m_subtitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_subtitle->setAccessibleName(subtitle);
    m_subtitle->setFont(AppTypography::textTheme().bodySmall.font(m_subtitle->font()));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(muted)));
    // A hidden widget takes no room in a layout, so a row without a subtitle has no blank second
    // line.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    // The stretch gives the texts the spare width and so pushes the trailing widget to the far
    // edge.
    line->addLayout(texts, 1);
    line->addSpacing(16);
    m_trailing->setParent(this);
    line->addWidget(m_trailing);
    outer->addLayout(line);
    if (below)
        outer->addWidget(below);
    setAccessibleName(title);
    // Goes through the setter so that the cursor matches the action from the start.
    setTapAction(m_onTap);
}

QString SettingsRow::title() const { return m_title->text(); }

void SettingsRow::setIconSize(int size)
{
    // Rendered anew from the icon's name instead of scaling the old pixmap, which would blur it.
    m_icon->setPixmap(AppIcon::icon(m_iconName, AppColors::qcolor(m_iconColour), size).pixmap(size, size));
    m_icon->setFixedSize(size, size);
}

void SettingsRow::showAsListTile()
{
    const AppThemeData t = AppTheme::installed();
    // The colour has to be stored before setIconSize, which draws with it.
    m_iconColour = t.scheme.onSurfaceVariant;
    setIconSize(20);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(t.roles.textPrimary)));
}

// The label's width is fixed to the icon's size, so it serves as the record of that size.
int SettingsRow::iconSize() const { return m_icon->width(); }
QString SettingsRow::subtitle() const { return m_subtitle->fullText(); }

void SettingsRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setFullText(subtitle);
    // The size hint depends on the full text, so the layout is told to ask for it again.
    m_subtitle->updateGeometry();
    m_subtitle->setAccessibleName(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsRow::setTapAction(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // An empty function makes the row inert: the arrow cursor returns and mouseReleaseEvent passes
    // the click on.
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the bounds check lets a user drag off the row to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The action runs from a copy because it may replace the row's action or delete the row,
        // which would destroy the function while it runs. The return right after it touches no
        // member.
        auto tap = m_onTap;
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

SettingsRowDivider::SettingsRowDivider(QWidget* parent) : QFrame(parent)
{
    setFixedHeight(1);
    // The side insets of 16 equal the rows' side margins, so the line starts and ends where the
    // row content does.
    setContentsMargins(16, 0, 16, 0);
    const QRgb border = AppColors::withOpacity(AppColors::border(AppTheme::installed().brightness), 0.06);
    setStyleSheet(QStringLiteral("background: transparent; border: none; border-top: 1px solid %1; margin: 0 16px;")
                      .arg(AppColors::css(border)));
}

} // namespace tarvo
