/*
 * Shows the support page as a title bar, a strip of two tabs and a scrolling body, and swaps the
 * strip or the body for a new widget when something changes. A tab click goes through
 * setShowProblems, which rebuilds the strip and, if the choice changed, the body. A change in the
 * recent failure groups goes through refreshCounts instead, which renews the strip and one text,
 * so the body keeps its state. Taps that lead to a rebuild are queued, because the clicked widget
 * is among those replaced. Member pointers into the body are cleared before a new one is built.
 */
#include "features/support/presentation/support_screen.h"

#include "core/l10n/l10n.h"
#include "core/navigation/navigation_notifier.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/destination_page.h"
#include "core/widgets/fade_slide.h"
#include "features/support/presentation/contact_support_dialog.h"
#include "features/support/presentation/create_ticket_dialog.h"
#include "features/support/presentation/recent_problems.h"
#include "features/support/presentation/support_faq_section.h"
#include "features/support/presentation/support_flow_layout.h"
#include "features/support/presentation/support_look.h"
#include "features/support/presentation/providers/support_providers.h"
#include "features/support/presentation/ticket_screens.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// One quick-help card: the whole card is one target; hover takes the accent.
class QuickHelpCard : public QFrame {
public:
    // Builds the card in one of two shapes: icon, texts and arrow side by side in the compact
    // look, otherwise a tile with icon and arrow on top and the texts below. Background, border
    // and arrow picture are left to applyHover, which sets them for each hover step. When bodyOut
    // is given it receives the body label, so that the screen can change the text later without
    // building the card again.
    QuickHelpCard(Brand brand, const QString& icon, const QString& title, const QString& body, std::function<void()> onTap,
                  QLabel** bodyOut, QWidget* parent)
        : QFrame(parent), m_brand(brand), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const AppThemeData theme = AppTheme::installed();
        const bool pelkin = supportCompactLook(brand);
        // The row card keeps its title to one line, cut at its end; the tile gives it its full width.
        QLabel* titleLabel = pelkin ? new OneLineLabel(title, this) : new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("support-quick-title"));
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        auto* bodyLabel = supportMutedLabel(body, this, 1.45);
        bodyLabel->setObjectName(QStringLiteral("support-quick-body"));
        if (bodyOut)
            *bodyOut = bodyLabel;
        m_arrow = new QLabel(this);
        m_arrow->setObjectName(QStringLiteral("support-quick-arrow"));
        auto* iconLabel = new QLabel(this);
        iconLabel->setAlignment(Qt::AlignCenter);
        if (pelkin) {
            setMinimumHeight(78);
            bodyLabel->setWordWrap(false);
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(16, 12, 16, 12);
            iconLabel->setPixmap(AppIcon::icon(icon, QColor::fromRgba(theme.roles.accent), 22).pixmap(22, 22));
            row->addWidget(iconLabel);
            auto* texts = new QVBoxLayout;
            texts->addWidget(titleLabel);
            texts->addWidget(bodyLabel);
            row->addLayout(texts, 1);
            row->addWidget(m_arrow);
        } else {
            auto* column = new QVBoxLayout(this);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(0);
            auto* top = new QHBoxLayout;
            iconLabel->setFixedSize(34, 34);
            iconLabel->setPixmap(AppIcon::icon(icon, QColor::fromRgba(theme.roles.accent), 18).pixmap(18, 18));
            const int badgeRadius = brandLook(brand).screens.supportBadgeRadius;
            iconLabel->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                         .arg(supportCss(theme.roles.accent, 0.12))
                                         .arg(badgeRadius));
            top->addWidget(iconLabel);
            top->addStretch(1);
            top->addWidget(m_arrow, 0, Qt::AlignTop);
            column->addLayout(top);
            column->addSpacing(12);
            column->addWidget(titleLabel);
            column->addSpacing(2);
            column->addWidget(bodyLabel);
            // Takes up spare height, so the texts stay under the icon when cards side by side are
            // stretched to the tallest one.
            column->addStretch(1);
        }
        // Comes last, because applyHover draws into m_arrow, which must exist by then.
        m_hover = new HoverBlend(this, 120, [this](double hover) { applyHover(hover); });
    }

protected:
    bool event(QEvent* event) override
    {
        // The arrow is drawn once into a picture: drawn again, it points the new reading way.
        if (event->type() == QEvent::LayoutDirectionChange && m_hover)
            m_hover->reapply();
        return QFrame::event(event);
    }
    // A tap counts when the left button is released with the pointer still inside the card, so
    // dragging off before letting go cancels it. The row that holds the cards is the timer's
    // context: if it is gone before the queued call runs, the call is dropped. The timer holds its
    // own copy of the action, so it does not depend on this card.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // Queued: the tap may rebuild the screen that holds this card.
            QTimer::singleShot(0, parentWidget(), m_onTap);
        }
    }

private:
    // The card's look `hover` of the way from plain to hovered.
    void applyHover(double hover)
    {
        const AppThemeData theme = AppTheme::installed();
        const bool pelkin = supportCompactLook(m_brand);
        const int radius = brandLook(m_brand).screens.supportTileRadius;
        const QRgb accent = theme.roles.accent;
        const QColor hoveredBackground = pelkin ? QColor::fromRgba(theme.roles.surface3)
                                                : QColor(AppColors::blend(AppColors::withOpacity(accent, 0.06), theme.roles.surface2));
        const QColor background = HoverBlend::mix(QColor::fromRgba(theme.roles.surface2), hoveredBackground, hover);
        const QColor border = HoverBlend::mix(QColor::fromRgba(theme.roles.border), QColor::fromRgba(accent), hover);
        // The name and the rule belong together: the rule matches this card alone, so the labels
        // inside, which are frames as well, get no border from it. HexArgb keeps the alpha of the
        // blended colours, which the plain name would lose.
        setObjectName(QStringLiteral("support-quick-card"));
        setStyleSheet(QStringLiteral("QFrame#support-quick-card { background: %1; border: 1px solid %2; border-radius: %3px; }")
                          .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb))
                          .arg(radius));
        const int arrowSize = pelkin ? 18 : 16;
        const QColor arrow = HoverBlend::mix(QColor::fromRgba(theme.roles.textMuted), QColor::fromRgba(accent), hover);
        m_arrow->setPixmap(AppIcon::icon(QStringLiteral("arrow_forward"), arrow, arrowSize).pixmap(arrowSize, arrowSize));
    }
    Brand m_brand;
    // Null until the end of the constructor; event() tests it because events can arrive before
    // that.
    HoverBlend* m_hover = nullptr;
    std::function<void()> m_onTap;
    QLabel* m_arrow = nullptr;
};

// One tab of the strip: its label and, 4 after it, an optional count, centred together.
class SupportSegment : public QPushButton {
public:
    // The count is painted apart from the label and is missing from text(), so the accessible name
    // joins the two: label Help with count 3 reads as Help 3. Without a count it is the label
    // alone.
    SupportSegment(const QString& label, const QString& count, QWidget* parent) : QPushButton(label, parent), m_count(count)
    {
        setProperty("count", count);
        setAccessibleName(count.isEmpty() ? label : label + QLatin1Char(' ') + count);
    }
    // paintEvent draws the text with this colour itself, so a change needs an explicit repaint.
    void setTextColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }
    // The base hint covers the label only. A count adds the gap and its own width: 8 pixels of
    // digits make the button 12 wider.
    QSize sizeHint() const override
    {
        QSize size = QPushButton::sizeHint();
        if (!m_count.isEmpty())
            size.rwidth() += kCountGap + fontMetrics().horizontalAdvance(m_count);
        return size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr int kCountGap = 4;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // With the text cleared the style draws just the frame and background; both texts follow
        // by hand.
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QFontMetrics metrics(font());
        const int labelWidth = metrics.horizontalAdvance(text());
        const int countWidth = m_count.isEmpty() ? 0 : metrics.horizontalAdvance(m_count);
        // In a button 100 wide, a label of 50 and a count of 8 make 62 in all. The label then
        // starts at 19 and the count at 73, leaving 19 free on each side. Mirrored for right to
        // left, the count starts at 19 and the label at 31, with the same gap of 4 between.
        const int total = labelWidth + (m_count.isEmpty() ? 0 : kCountGap + countWidth);
        const QRect area = rect();
        // Laid out left to right, then mirrored where the screen reads the other way.
        const QRect labelBox(area.left() + (area.width() - total) / 2, area.top(), labelWidth, area.height());
        const QRect countBox(labelBox.right() + 1 + kCountGap, area.top(), countWidth, area.height());
        painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::ButtonText));
        painter.drawText(QStyle::visualRect(layoutDirection(), area, labelBox), Qt::AlignCenter, text());
        if (!m_count.isEmpty())
            painter.drawText(QStyle::visualRect(layoutDirection(), area, countBox), Qt::AlignCenter, m_count);
    }

private:
    QString m_count;
    QColor m_colour;
};

// Three cards in one row from 720 wide, stacked below.
class QuickHelpRow : public QWidget {
public:
    explicit QuickHelpRow(QWidget* parent) : QWidget(parent)
    {
        m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
    }
    void add(QWidget* card) { m_layout->addWidget(card, 1); }
    bool isRow() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

protected:
    // Measures the row itself, not the window: 719 stacks the cards, 720 puts them side by side.
    // On the support page the side margins of 24 are taken off first, so the page has to be 768
    // wide.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_layout->setDirection(event->size().width() >= 720 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }

private:
    QBoxLayout* m_layout;
};

} // namespace

SupportScreen::SupportScreen(ProviderContainer& container, Brand brand, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand)
{
    setObjectName(QStringLiteral("support-screen"));
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#support-screen { background: %1; }").arg(supportPageBackgroundCss(brand)));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_column->addWidget(new DestinationBar(l10n(QStringLiteral("navigation.support")), {}, this));

    // The first tab is chosen once, from whether there are failure groups when the screen opens.
    // Later changes renew the counts and do not move the user to the other tab.
    m_showProblems = !container.read(recentFailureGroupsProvider).groups().isEmpty();
    connect(&container.read(recentFailureGroupsProvider), &RecentFailureGroups::changed, this, &SupportScreen::refreshCounts);
    // Order matters on this first run: each of the two appends its widget to the column, so the
    // tabs have to come before the body.
    rebuildTabs();
    rebuildContent();
}

// The strip is rebuilt even when the choice stays the same. The segments are checkable, so
// clicking the selected one unchecks it, and the new strip puts the right state back.
void SupportScreen::setShowProblems(bool problems)
{
    const bool same = m_showProblems == problems;
    m_showProblems = problems;
    rebuildTabs();
    // The tab already shown keeps its search, its open entries and its scroll.
    if (!same)
        rebuildContent();
}

void SupportScreen::rebuildTabs()
{
    const AppThemeData theme = AppTheme::installed();
    const bool pelkin = supportCompactLook(m_brand);
    const int groups = static_cast<int>(m_container.read(recentFailureGroupsProvider).groups().size());
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("support-tabs"));
    auto* row = new QHBoxLayout(strip);
    const int frameRadius = brandLook(m_brand).screens.supportSegmentFrameRadius;
    const int segmentRadius = brandLook(m_brand).screens.supportSegmentRadius;
    if (pelkin) {
        strip->setFixedHeight(47);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
    } else {
        strip->setFixedHeight(32);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(0);
        strip->setStyleSheet(QStringLiteral("#support-tabs { background: %1; border: 1px solid %2; border-radius: %3px; }")
                                 .arg(supportCss(theme.roles.surface2), supportCss(theme.roles.border))
                                 .arg(frameRadius));
    }
    // The tab the previous strip showed has to be read before the next line overwrites it; the
    // segments compare it with the new choice to see whether they must animate. It is empty on the
    // first build, which therefore appears without animation.
    const std::optional<bool> showedProblems = m_tabsShowedProblems;
    m_tabsShowedProblems = showsProblems();
    auto segment = [&](const QString& name, const QString& label, std::optional<int> count, bool selected, bool problems) {
        auto* button = new SupportSegment(label, count ? QString::number(*count) : QString(), strip);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setCursor(Qt::PointingHandCursor);
        const QColor plainColour = QColor::fromRgba(theme.roles.textMuted);
        const QColor selectedColour = QColor::fromRgba(pelkin ? theme.roles.textPrimary : theme.roles.onAccent);
        const QColor accent = QColor::fromRgba(theme.roles.accent);
        const QColor clear(0, 0, 0, 0);
        // The segment's look `s` of the way from plain (0) to selected (1).
        auto style = [=](double s) {
            const QString colour = HoverBlend::mix(plainColour, selectedColour, s).name(QColor::HexArgb);
            const QString fill = HoverBlend::mix(clear, accent, s).name(QColor::HexArgb);
            // Colours blend, but the weight has just two settings and switches halfway: 0.49 gives
            // 500, 0.5 gives 600.
            const QString weight = s >= 0.5 ? QStringLiteral("600") : QStringLiteral("500");
            button->setTextColour(HoverBlend::mix(plainColour, selectedColour, s));
            if (pelkin)
                button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-bottom: 2px solid %1; "
                                                     "border-radius: 0; color: %2; font-size: 14px; font-weight: %3; padding: 0 2px; min-height: 44px; }")
                                          .arg(fill, colour, weight));
            else
                button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; color: %3; "
                                                     "font-size: 14px; font-weight: %4; padding: 0 14px; min-height: 26px; }")
                                          .arg(fill)
                                          .arg(segmentRadius)
                                          .arg(colour, weight));
        };
        // Going from problems to help, the problems segment was selected and is not now, so it
        // runs from 1 to 0, and the help segment runs from 0 to 1. When only a count changed, old
        // and new agree for both and the final look is set at once.
        const bool wasSelected = showedProblems ? *showedProblems == problems : selected;
        if (wasSelected != selected) {
            // The colour and the background ease into the new choice.
            style(wasSelected ? 1.0 : 0.0);
            // The button owns the animation, so deleting a replaced strip also ends it.
            auto* change = new QVariantAnimation(button);
            change->setObjectName(QStringLiteral("support-tab-change"));
            change->setStartValue(wasSelected ? 1.0 : 0.0);
            change->setEndValue(selected ? 1.0 : 0.0);
            change->setDuration(140);
            change->setEasingCurve(QEasingCurve::OutCubic);
            // The style lambda holds copies of the locals it uses, because the animation calls it
            // after rebuildTabs has returned. With the button as context the calls end when the
            // button is deleted.
            connect(change, &QVariantAnimation::valueChanged, button, [style](const QVariant& v) { style(v.toDouble()); });
            change->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            style(selected ? 1.0 : 0.0);
        }
        QPointer<SupportScreen> self(this);
        // The rebuild waits for the event loop, so the strip is not replaced while its button is
        // still handling the click. The guarded pointer covers a screen deleted in between.
        connect(button, &QPushButton::clicked, this, [self, problems] {
            QTimer::singleShot(0, self.data(), [self, problems] {
                if (self)
                    self->setShowProblems(problems);
            });
        });
        row->addWidget(button);
    };
    segment(QStringLiteral("support-tab-problems"), l10n(QStringLiteral("support.tabProblems")),
            groups >= 1 ? std::optional<int>(groups) : std::nullopt, showsProblems(), true);
    segment(QStringLiteral("support-tab-help"), l10n(QStringLiteral("support.tabHelp")), std::nullopt, !showsProblems(), false);
    // The compact strip spans the full width; the stretch keeps the tabs together at its start.
    if (pelkin)
        row->addStretch(1);

    auto* holder = new QWidget(this);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(24, 16, 24, 0);
    auto* inner = new QWidget(holder);
    inner->setMaximumWidth(980);
    auto* innerRow = new QHBoxLayout(inner);
    innerRow->setContentsMargins(0, 0, 0, 0);
    if (pelkin) {
        // The full-width strip with its divider along the bottom edge.
        auto* underlined = new QWidget(inner);
        auto* stack = new QVBoxLayout(underlined);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(strip);
        auto* divider = new QWidget(underlined);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(supportCss(theme.roles.border)));
        stack->addWidget(divider);
        innerRow->addWidget(underlined, 1);
    } else {
        innerRow->addWidget(strip, 0);
        innerRow->addStretch(1);
    }
    // Centred at most 980 wide, the strip at its start.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // The stretch of 1000 against 1 and 1 gives the inner widget nearly all the width until it
    // reaches its maximum; what is left is then shared by the sides. With 1200 available it gets
    // 980 and each side 110.
    centre->addWidget(inner, 1000);
    centre->addStretch(1);
    holderColumn->addLayout(centre);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Replacing in place keeps the strip between the title bar and the body. The old strip is
    // hidden at once, as deleteLater leaves it alive until control is back in the event loop.
    if (m_tabs) {
        m_column->replaceWidget(m_tabs, holder);
        m_tabs->hide();
        m_tabs->deleteLater();
    } else {
        m_column->addWidget(holder);
    }
    m_tabs = holder;
}

// Renews the numbers without rebuilding the body, so search text, open questions and scroll
// position survive a new failure.
void SupportScreen::refreshCounts()
{
    rebuildTabs();
    // Null while the problems tab is shown, because rebuildContent clears it and only quickHelp
    // sets it.
    if (m_quickFailedBody) {
        const int groups = static_cast<int>(m_container.read(recentFailureGroupsProvider).groups().size());
        m_quickFailedBody->setText(groups == 0 ? l10n(QStringLiteral("support.quickFailedBody"))
                                               : l10nPlural(QStringLiteral("support.quickFailedBodyCount"), groups,
                                                                     {{QStringLiteral("count"), QString::number(groups)}}));
    }
}

// Makes a new scroll area for the chosen tab and swaps it in. What the user had typed, opened or
// scrolled in the old body goes with it, so call this only when the tab really changes.
void SupportScreen::rebuildContent()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(showsProblems() ? QStringLiteral("support-content-problems") : QStringLiteral("support-content-help"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the view, which is what lets the quick-help row see a resize
    // and choose between row and stack.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The old body lives on until its deferred deletion, but these pointers must no longer lead
    // into it. The tab being built fills in its own ones, so those of the other tab stay null.
    m_problems = nullptr;
    m_faq = nullptr;
    m_quickCards = nullptr;
    m_quickFailedBody = nullptr;
    QWidget* content = showsProblems() ? problemsContent() : helpContent();
    auto* page = new QWidget(scroll);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 20, 0, 32);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 0);
    // The content was made without a parent and gets its owner here. In a view wider than 1028,
    // which is 980 and the two margins, it stays at 980, centred.
    content->setParent(page);
    content->setMaximumWidth(980);
    row->addWidget(content, 1);
    pageColumn->addLayout(row);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    if (m_scroll) {
        m_column->replaceWidget(m_scroll, scroll);
        m_scroll->hide();
        m_scroll->deleteLater();
    } else {
        m_column->addWidget(scroll, 1);
    }
    m_scroll = scroll;
}

QWidget* SupportScreen::problemsContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!supportCompactLook(m_brand)) {
        column->addWidget(supportPageHeader(l10n(QStringLiteral("support.problemsTitle")), l10n(QStringLiteral("support.problemsSubtitle")), content));
        column->addSpacing(20);
    }
    m_problems = new RecentProblems(m_container, m_brand, content);
    column->addWidget(m_problems);
    return content;
}

QWidget* SupportScreen::helpContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!supportCompactLook(m_brand)) {
        column->addWidget(supportPageHeader(l10n(QStringLiteral("support.helpCentreTitle")),
                                            l10n(QStringLiteral("support.helpCentreSubtitle")), content));
        column->addSpacing(20);
    }
    column->addWidget(quickHelp(content));
    column->addSpacing(32);
    m_faq = new SupportFaqSection(content);
    column->addWidget(m_faq);
    column->addSpacing(32);
    column->addWidget(contactCard(content));
    return content;
}

// Builds the three shortcuts and records the row and the failed card's body label in members. The
// wording of that body is chosen by the same test as in refreshCounts, so a change to one belongs
// in the other too: 0 groups give the general text, 1 or more the counted plural.
QWidget* SupportScreen::quickHelp(QWidget* parent)
{
    auto* row = new QuickHelpRow(parent);
    row->setObjectName(QStringLiteral("support-quick-help"));
    m_quickCards = row;
    const int groups = static_cast<int>(m_container.read(recentFailureGroupsProvider).groups().size());
    QPointer<SupportScreen> self(this);
    const QString failedBody = groups == 0 ? l10n(QStringLiteral("support.quickFailedBody"))
                                           : l10nPlural(QStringLiteral("support.quickFailedBodyCount"), groups,
                                                               {{QStringLiteral("count"), QString::number(groups)}});
    auto* failed = new QuickHelpCard(m_brand, QStringLiteral("error_outline"), l10n(QStringLiteral("support.quickFailedTitle")), failedBody,
                                     [self] {
                                         if (self)
                                             self->setShowProblems(true);
                                     },
                                     &m_quickFailedBody, row);
    failed->setProperty("quickHelp", QStringLiteral("failed"));
    row->add(failed);
    ProviderContainer* container = &m_container;
    auto* settings = new QuickHelpCard(m_brand, QStringLiteral("tune"), l10n(QStringLiteral("support.quickSettingsTitle")),
                                       l10n(QStringLiteral("support.quickSettingsBody")),
                                       [container] { container->read(navigationProvider).navigateToTab(destination::settings); }, nullptr, row);
    settings->setProperty("quickHelp", QStringLiteral("settings"));
    row->add(settings);
    auto* tickets = new QuickHelpCard(m_brand, QStringLiteral("confirmation_number"), l10n(QStringLiteral("support.yourTickets")),
                                      l10n(QStringLiteral("support.newTicketDesc")),
                                      [self] {
                                          if (self)
                                              self->openTickets();
                                      },
                                      nullptr, row);
    tickets->setProperty("quickHelp", QStringLiteral("tickets"));
    row->add(tickets);
    return row;
}

QWidget* SupportScreen::contactCard(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("support-contact-card"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(supportSectionHeading(l10n(QStringLiteral("support.stillStuck")), {}, box));
    auto* card = new SupportCard(m_brand, 16, box);
    card->column()->addWidget(supportMutedLabel(l10n(QStringLiteral("support.newTicketDesc")), card));
    card->column()->addSpacing(12);
    auto* buttons = new QWidget(card);
    auto* flow = new SupportFlowLayout(buttons, 8);
    QPushButton* create = supportCompactButton(l10n(QStringLiteral("support.newTicket")), SupportButtonKind::filled, QStringLiteral("add"), buttons);
    create->setObjectName(QStringLiteral("support-contact-new-ticket"));
    connect(create, &QPushButton::clicked, this, &SupportScreen::openNewTicket);
    flow->addWidget(create);
    QPushButton* tickets = supportCompactButton(l10n(QStringLiteral("support.yourTickets")), SupportButtonKind::outlined, QStringLiteral("inbox"), buttons);
    tickets->setObjectName(QStringLiteral("support-contact-tickets"));
    connect(tickets, &QPushButton::clicked, this, &SupportScreen::openTickets);
    flow->addWidget(tickets);
    QPushButton* write = supportCompactButton(l10n(QStringLiteral("support.writeToUs")), SupportButtonKind::mutedText, QStringLiteral("mail"), buttons);
    write->setObjectName(QStringLiteral("support-contact-write"));
    connect(write, &QPushButton::clicked, this, &SupportScreen::writeToUs);
    flow->addWidget(write);
    card->column()->addWidget(buttons);
    column->addWidget(card);
    return box;
}

void SupportScreen::openTickets() { pushSupportPage(m_container, new TicketsListScreen(m_container)); }

void SupportScreen::openNewTicket()
{
    // The callback invalidates ticketsProvider, and holds the container rather than the screen, so
    // it does not depend on this widget still being there.
    ProviderContainer* container = &m_container;
    CreateTicketDialog::open(this, m_container.readShared(backendServiceProvider),
                             [container] { container->read(ticketsProvider).invalidate(); });
}

// The report is read at the moment of the click, not when the button is built, so it describes the
// current state.
void SupportScreen::writeToUs() { ContactSupportDialog::show(this, readSupportReport(m_container, supportLocaleKey())); }

} // namespace tarvo
